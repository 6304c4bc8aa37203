#include "texts/NotificationMessages.h"

#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

namespace vesmar {

QString notifiedMeetingName(const NotifiedMeeting& meeting, const QTimeZone& zone)
{
    return meetingName(meeting.title, meeting.startedAt, zone);
}

QString readyNoticeText(const MeetingNotification& notification, const QTimeZone& zone)
{
    const QString name = notifiedMeetingName(notification.meeting, zone);
    if (const auto* extracts = std::get_if<MeetingNotification::ExtractsReady>(&notification.kind))
        return localizedFormat(QStringLiteral("notify.notice.extracts"), extractNamesText(extracts->definitions), name);
    // Recording-ended events never become notices, but name the meeting all the same.
    return localizedFormat(QStringLiteral("notify.notice.transcript"), name);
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
    if (const auto* extracts = std::get_if<MeetingNotification::ExtractsReady>(&kind))
        return localizedCount(QStringLiteral("notify.extractsReady.body"), QStringLiteral("notify.extractsReady.body"),
                              extracts->definitions.size(), {extractNamesText(extracts->definitions)});
    return localizedText(QStringLiteral("notify.transcriptReady.body"));
}

} // namespace vesmar
