#include "texts/NotificationMessages.h"

#include "texts/Formats.h"
#include "texts/Texts.h"

namespace vesmar {

QString notifiedMeetingName(const NotifiedMeeting& meeting, const QTimeZone& zone)
{
    if (meeting.title)
        return *meeting.title;
    return localizedFormat(QStringLiteral("row.untitledName"), dayMonthText(meeting.startedAt, zone),
                           timeText(meeting.startedAt, zone));
}

QString readyNoticeText(const MeetingNotification& notification, const QTimeZone& zone)
{
    // Recording-ended events never become notices, but name the meeting all the same.
    return localizedFormat(QStringLiteral("notify.notice.transcript"), notifiedMeetingName(notification.meeting, zone));
}

QString notificationBody(const MeetingNotification::Kind& kind)
{
    if (const auto* ended = std::get_if<MeetingNotification::RecordingEnded>(&kind)) {
        QString key = QStringLiteral("notify.recordingEnded.body");
        if (ended->stopReason == StopReason::sleep)
            key = QStringLiteral("notify.recordingEnded.sleep");
        else if (ended->stopReason == StopReason::failed)
            key = QStringLiteral("notify.recordingEnded.failed");
        return localizedFormat(key, lengthText(ended->duration));
    }
    return localizedText(QStringLiteral("notify.transcriptReady.body"));
}

} // namespace vesmar
