#pragma once

#include "meetings/MeetingFiles.h"
#include "recording/RecordingSession.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>
#include <variant>

namespace vesmar {

// Whether the system shows this application's notifications.
struct NotificationPermission {
    enum class Kind { allowed, notAsked, denied };
    Kind kind = Kind::notAsked;
    bool showsAlerts = false; // allowed only: false when the user chose no alerts

    static NotificationPermission allowed(bool showsAlerts) { return {Kind::allowed, showsAlerts}; }
    static NotificationPermission notAsked() { return {Kind::notAsked, false}; }
    static NotificationPermission denied() { return {Kind::denied, false}; }
    friend bool operator==(const NotificationPermission&, const NotificationPermission&) = default;
};

// The meeting a notification is about.
struct NotifiedMeeting {
    MeetingFiles files;
    std::optional<QString> title;
    QDateTime startedAt;

    // Title and start from the meeting JSON. When it does not read, the failure is logged
    // and the start comes from the stem (the current time only for a stem that says none).
    static NotifiedMeeting read(const MeetingFiles& files);
    friend bool operator==(const NotifiedMeeting&, const NotifiedMeeting&) = default;
};

// The place on a meeting's page an opened notification lands on.
enum class MeetingPlace { page, transcript, extracts };
QString rawValue(MeetingPlace place);
std::optional<MeetingPlace> meetingPlaceFromRaw(const QString& raw);

struct MeetingNotification {
    struct RecordingEnded {
        double duration = 0; // seconds
        std::optional<StopReason> stopReason; // absent when the user stopped it
        friend bool operator==(const RecordingEnded&, const RecordingEnded&) = default;
    };
    struct TranscriptReady {
        friend bool operator==(const TranscriptReady&, const TranscriptReady&) = default;
    };
    using Kind = std::variant<RecordingEnded, TranscriptReady>;

    Kind kind;
    NotifiedMeeting meeting;

    QString kindName() const; // "recordingEnded", ...
    MeetingPlace place() const;
    // The event wants to be seen now: a recording that stopped for a reason, extracts.
    bool wantsAttention() const;
    // The kind name, ":" and the meeting's key: one notification per kind and meeting.
    QString identifier() const;
    // The meeting's key, so one meeting's notifications form one thread.
    QString threadIdentifier() const;
    friend bool operator==(const MeetingNotification&, const MeetingNotification&) = default;
};

// A meeting inside the notifier: the standardised folder path without a trailing "/", "/",
// the stem.
QString notificationKey(const MeetingFiles& files);

// One in-window notice of a ready transcript or ready extracts.
struct ReadyNotice {
    MeetingNotification notification;
    QString id() const { return notificationKey(notification.meeting.files); }
    friend bool operator==(const ReadyNotice&, const ReadyNotice&) = default;
};

// A request to show a meeting at a place; every request is new, even for the same place.
struct MeetingOpenRequest {
    MeetingFiles files;
    MeetingPlace place = MeetingPlace::page;
    QUuid id;
    friend bool operator==(const MeetingOpenRequest&, const MeetingOpenRequest&) = default;
};

// Why the system did not take a notification; the text is the system's own.
struct NotificationPostError {
    enum class Kind { noService, refused };
    Kind kind = Kind::refused;
    QString text;
    friend bool operator==(const NotificationPostError&, const NotificationPostError&) = default;
};
inline ErrorIdentity errorIdentity(const NotificationPostError& e)
{
    return coreErrorIdentity("Notifications.NotificationPostError", static_cast<int>(e.kind));
}

// The system's notification service. Every operation runs on the main thread.
class NotificationCenterClient {
public:
    virtual ~NotificationCenterClient() = default;
    virtual QFuture<NotificationPermission> authorizationStatus() = 0;
    // Asks the user; a failure answers false.
    virtual QFuture<bool> requestAuthorization() = 0;
    // Hands the notification over for immediate delivery; fails with the system's error.
    virtual QFuture<std::expected<void, NotificationPostError>> post(const MeetingNotification& notification) = 0;
};

} // namespace vesmar
