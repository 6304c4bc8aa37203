#pragma once

#include "dbus/FreedesktopNotifications.h"
#include "notifications/MeetingNotification.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

namespace vesmar {

// The meeting notifier's way to the desktop: freedesktop notifications over D-Bus. A
// reachable notification service counts as permission granted, none as denied. A click on
// one of our notifications raises the window and opens the meeting at the notice's place.
class SystemNotificationCenter final : public QObject, public NotificationCenterClient {
    Q_OBJECT
public:
    // The texts of a notification, made by the interface's text layer.
    struct Texts {
        QString summary;
        QString body;
        QString openAction; // the label of the click action
    };
    using TextsOf = std::function<Texts(const MeetingNotification&)>;

    explicit SystemNotificationCenter(TextsOf texts, QObject* parent = nullptr);
    // For tests: a given bus instead of the session bus.
    SystemNotificationCenter(QDBusConnection bus, TextsOf texts, QObject* parent = nullptr);

    // The notifications' icon: a name in the desktop's icon theme or a file URI; set by the
    // composition root.
    QString appIcon;
    // Set by the composition root; called on the main thread on a click.
    std::function<void()> onActivate;
    std::function<void(const MeetingFiles&, MeetingPlace)> onOpen;

    QFuture<NotificationPermission> authorizationStatus() override;
    QFuture<bool> requestAuthorization() override;
    QFuture<std::expected<void, NotificationPostError>> post(const MeetingNotification& notification) override;

    // The desktop's notification settings tool, when one is installed (program, arguments).
    static std::optional<std::pair<QString, QStringList>> notificationSettingsCommand();
    // Opens it; false when there is none, so the link can be hidden.
    static bool openNotificationSettings();

private:
    void actionInvoked(uint id, const QString& actionKey);
    void closed(uint id);

    struct Posted {
        QString identifier;
        MeetingFiles files;
        MeetingPlace place;
    };

    FreedesktopNotifications service_;
    TextsOf texts_;
    QHash<QString, uint> idsByIdentifier_; // the id to replace when the same event comes again
    QHash<uint, Posted> posted_;
};

} // namespace vesmar
