#pragma once

#include "notifications/MeetingNotification.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vesmar {

// Turns a saved recording or a written transcript into a system notification, one
// delivery after another, keeps an in-window ready notice when the system shows no alert,
// follows renames and deletions of notified meetings, and turns a click into a request to
// open the meeting. Main thread only.
class MeetingNotifier : public QObject {
    Q_OBJECT
public:
    // The user's notification switches, read again at every event.
    struct Switches {
        bool recordingEnded = true;
        bool transcriptReady = true;
        bool extractsReady = true;
        friend bool operator==(const Switches&, const Switches&) = default;
    };
    // What a saved recording tells the notifier; no stop record for a recording finished
    // later from the journal.
    struct SavedRecording {
        MeetingFiles files;
        std::optional<QString> title;
        QDateTime startedAt;
        struct Stop {
            double duration = 0;
            std::optional<StopReason> reason;
        };
        std::optional<Stop> stop;
    };

    MeetingNotifier(NotificationCenterClient& client, std::function<Switches()> settings,
                    std::function<NotifiedMeeting(const MeetingFiles&)> meetingInfo, QObject* parent = nullptr);
    ~MeetingNotifier() override;

    const std::optional<NotificationPermission>& permission() const { return permission_; }
    const QList<ReadyNotice>& notices() const { return notices_; }
    const std::optional<MeetingOpenRequest>& openRequest() const { return openRequest_; }
    // Deliveries asked for and not finished, including those waiting their turn.
    bool isDelivering() const { return inFlight_ > 0; }

    void recordingEnded(const SavedRecording& saved);
    void transcriptReady(const MeetingFiles& files);
    void meetingMoved(const MeetingFiles& from, const MeetingFiles& to);
    void meetingDeleted(const MeetingFiles& files);
    void openFromNotification(const MeetingFiles& files, MeetingPlace place);
    void openRequestHandled(const QUuid& id);
    void dismissNotices(const MeetingFiles& files);
    void dismissNoticesForStem(const QString& stem);
    // Reads the status without asking the user; does not wait for deliveries.
    void refreshPermission();

    // The files after every recorded rename, stopping at a loop.
    MeetingFiles followMoves(const MeetingFiles& files) const;

Q_SIGNALS:
    void permissionChanged();
    void noticesChanged();
    void openRequestChanged();

private:
    void deliver(MeetingNotification notification);
    void startNext();
    void afterStatus(NotificationPermission status, bool asked);
    void finishDelivery();
    void addReadyNotice(const MeetingNotification& notification);
    void setPermission(NotificationPermission permission);

    NotificationCenterClient& client_;
    std::function<Switches()> settings_;
    std::function<NotifiedMeeting(const MeetingFiles&)> meetingInfo_;

    std::optional<NotificationPermission> permission_;
    QList<ReadyNotice> notices_;
    std::optional<MeetingOpenRequest> openRequest_;
    QHash<QString, MeetingFiles> moves_;
    // Deliveries in the order asked for; the front one is under way when running_.
    std::deque<MeetingNotification> queue_;
    bool running_ = false;
    int inFlight_ = 0;
    // Continuations check it: the notifier may be gone when the client answers.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vesmar
