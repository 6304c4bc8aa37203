#include "MeetingNotifier.h"

#include "base/Log.h"
#include "base/Tasks.h"

#include <QSet>

namespace vesmar {

MeetingNotifier::MeetingNotifier(NotificationCenterClient& client, std::function<Switches()> settings,
                                 std::function<NotifiedMeeting(const MeetingFiles&)> meetingInfo, QObject* parent)
    : QObject(parent)
    , client_(client)
    , settings_(std::move(settings))
    , meetingInfo_(std::move(meetingInfo))
{
}

MeetingNotifier::~MeetingNotifier()
{
    *alive_ = false;
}

void MeetingNotifier::recordingEnded(const SavedRecording& saved)
{
    if (!settings_().recordingEnded || !saved.stop)
        return;
    deliver({MeetingNotification::RecordingEnded{saved.stop->duration, saved.stop->reason},
             NotifiedMeeting{saved.files, saved.title, saved.startedAt}});
}

void MeetingNotifier::transcriptReady(const MeetingFiles& files)
{
    if (!settings_().transcriptReady)
        return;
    // Read now, so the title is the one the meeting has at this moment.
    deliver({MeetingNotification::TranscriptReady{}, meetingInfo_(files)});
}

void MeetingNotifier::extractsReady(const MeetingFiles& files, const QList<ExtractDefinition>& definitions)
{
    if (!settings_().extractsReady || definitions.isEmpty())
        return;
    deliver({MeetingNotification::ExtractsReady{definitions}, meetingInfo_(files)});
}

void MeetingNotifier::deliver(MeetingNotification notification)
{
    ++inFlight_;
    queue_.push_back(std::move(notification));
    if (!running_)
        startNext();
}

void MeetingNotifier::startNext()
{
    if (queue_.empty()) {
        running_ = false;
        return;
    }
    running_ = true;
    const auto alive = alive_;
    thenOn(client_.authorizationStatus(), this, [this, alive](NotificationPermission status) {
        if (!*alive)
            return;
        if (status.kind != NotificationPermission::Kind::notAsked) {
            afterStatus(status, false);
            return;
        }
        // The first notification of a run where the user was never asked brings up the
        // question; the answer itself is read back as the status.
        thenOn(client_.requestAuthorization(), this, [this, alive](bool) {
            if (!*alive)
                return;
            thenOn(client_.authorizationStatus(), this, [this, alive](NotificationPermission again) {
                if (*alive)
                    afterStatus(again, true);
            });
        });
    });
}

void MeetingNotifier::afterStatus(NotificationPermission status, bool)
{
    setPermission(status);
    const MeetingNotification notification = queue_.front();
    if (status.kind != NotificationPermission::Kind::allowed || !status.showsAlerts) {
        addReadyNotice(notification);
        finishDelivery();
        return;
    }
    const auto alive = alive_;
    thenOn(client_.post(notification), this, [this, alive, notification](std::expected<void, NotificationPostError> posted) {
        if (!*alive)
            return;
        if (!posted) {
            qCWarning(notificationsLog).noquote() << "Notification not posted:" << errorLogText(posted.error());
            addReadyNotice(notification);
        }
        finishDelivery();
    });
}

void MeetingNotifier::finishDelivery()
{
    queue_.pop_front();
    --inFlight_;
    startNext();
}

void MeetingNotifier::addReadyNotice(const MeetingNotification& notification)
{
    if (std::holds_alternative<MeetingNotification::RecordingEnded>(notification.kind))
        return;
    // The meeting may have been renamed while the delivery waited.
    const MeetingFiles followed = followMoves(notification.meeting.files);
    notices_.removeIf([&](const ReadyNotice& notice) { return notice.notification.meeting.files.sameMeeting(followed); });
    MeetingNotification kept = notification;
    kept.meeting.files = followed;
    notices_.append({kept});
    Q_EMIT noticesChanged();
}

MeetingFiles MeetingNotifier::followMoves(const MeetingFiles& files) const
{
    MeetingFiles current = files;
    QSet<QString> reached;
    for (;;) {
        const auto next = moves_.constFind(notificationKey(current));
        if (next == moves_.constEnd())
            return current;
        const QString key = notificationKey(*next);
        if (reached.contains(key))
            return current;
        reached.insert(key);
        current = *next;
    }
}

void MeetingNotifier::meetingMoved(const MeetingFiles& from, const MeetingFiles& to)
{
    // Renamed back to an earlier name: nothing may lead away from it any more.
    moves_.remove(notificationKey(to));
    moves_.insert(notificationKey(from), to);
    bool changed = false;
    for (ReadyNotice& notice : notices_) {
        if (notice.notification.meeting.files.sameMeeting(from)) {
            notice.notification.meeting.files = to;
            changed = true;
        }
    }
    if (changed)
        Q_EMIT noticesChanged();
}

void MeetingNotifier::meetingDeleted(const MeetingFiles& files)
{
    dismissNotices(files);
    moves_.remove(notificationKey(files));
    moves_.removeIf([&](const auto& entry) { return entry.value().sameMeeting(files); });
}

void MeetingNotifier::openFromNotification(const MeetingFiles& files, MeetingPlace place)
{
    const MeetingFiles followed = followMoves(files);
    dismissNotices(followed);
    openRequest_ = MeetingOpenRequest{followed, place, QUuid::createUuid()};
    Q_EMIT openRequestChanged();
}

void MeetingNotifier::openRequestHandled(const QUuid& id)
{
    if (!openRequest_ || openRequest_->id != id)
        return;
    openRequest_.reset();
    Q_EMIT openRequestChanged();
}

void MeetingNotifier::dismissNotices(const MeetingFiles& files)
{
    if (notices_.removeIf([&](const ReadyNotice& notice) { return notice.notification.meeting.files.sameMeeting(files); }) > 0)
        Q_EMIT noticesChanged();
}

void MeetingNotifier::dismissNoticesForStem(const QString& stem)
{
    if (notices_.removeIf([&](const ReadyNotice& notice) { return notice.notification.meeting.files.stem() == stem; }) > 0)
        Q_EMIT noticesChanged();
}

void MeetingNotifier::refreshPermission()
{
    const auto alive = alive_;
    thenOn(client_.authorizationStatus(), this, [this, alive](NotificationPermission status) {
        if (*alive)
            setPermission(status);
    });
}

void MeetingNotifier::setPermission(NotificationPermission permission)
{
    if (permission_ == permission)
        return;
    permission_ = permission;
    Q_EMIT permissionChanged();
}

} // namespace vesmar
