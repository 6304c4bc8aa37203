#include "MeetingNotification.h"

#include "base/Log.h"
#include "meetings/MeetingRecord.h"
#include "meetings/MeetingsFolder.h"

namespace vesmar {

QString rawValue(MeetingPlace place)
{
    switch (place) {
    case MeetingPlace::page: return QStringLiteral("page");
    case MeetingPlace::transcript: return QStringLiteral("transcript");
    case MeetingPlace::extracts: return QStringLiteral("extracts");
    }
    return QStringLiteral("page");
}

std::optional<MeetingPlace> meetingPlaceFromRaw(const QString& raw)
{
    for (const auto place : {MeetingPlace::page, MeetingPlace::transcript, MeetingPlace::extracts}) {
        if (rawValue(place) == raw)
            return place;
    }
    return std::nullopt;
}

QString notificationKey(const MeetingFiles& files)
{
    // The stored path has no trailing "/" (but the root), so a folder given either way
    // yields one key.
    QString folder = MeetingsFolder::storedPath(files.folder());
    if (folder.size() >= 2 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/') + files.stem();
}

QString MeetingNotification::kindName() const
{
    if (std::holds_alternative<RecordingEnded>(kind))
        return QStringLiteral("recordingEnded");
    if (std::holds_alternative<ExtractsReady>(kind))
        return QStringLiteral("extractsReady");
    return QStringLiteral("transcriptReady");
}

MeetingPlace MeetingNotification::place() const
{
    if (std::holds_alternative<RecordingEnded>(kind))
        return MeetingPlace::page;
    if (std::holds_alternative<ExtractsReady>(kind))
        return MeetingPlace::extracts;
    return MeetingPlace::transcript;
}

bool MeetingNotification::wantsAttention() const
{
    if (const auto* ended = std::get_if<RecordingEnded>(&kind))
        return ended->stopReason.has_value();
    return std::holds_alternative<ExtractsReady>(kind);
}

QString MeetingNotification::identifier() const
{
    return kindName() + QLatin1Char(':') + notificationKey(meeting.files);
}

QString MeetingNotification::threadIdentifier() const
{
    return notificationKey(meeting.files);
}

NotifiedMeeting NotifiedMeeting::read(const MeetingFiles& files)
{
    const auto record = MeetingRecord::read(files.json());
    if (record)
        return {files, record->title, record->startedAt};
    qCWarning(notificationsLog).noquote() << "A notified meeting does not read:" << errorLogText(record.error());
    // The stem names the start to the minute; far better than the time of the event.
    const auto stem = StemName::parse(files.stem(), QTimeZone::systemTimeZone());
    return {files, std::nullopt, stem ? stem->startedAt : QDateTime::currentDateTimeUtc()};
}

} // namespace vesmar
