#pragma once

#include <QDBusConnection>
#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <expected>
#include <optional>

namespace vesmar {

// The desktop's notification service, org.freedesktop.Notifications on the session bus:
// Notify, GetCapabilities, and the ActionInvoked and NotificationClosed signals.
class FreedesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit FreedesktopNotifications(QObject* parent = nullptr);
    // For tests: a given bus instead of the session bus.
    explicit FreedesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);

    // A service owns the name now or can be started for it.
    bool isAvailable() const;
    // The service's capabilities ("actions", "body", "sound", ...); empty when unreachable.
    // Asked once and kept: they do not change while the service runs.
    QStringList capabilities();

    struct Notification {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions; // pairs of action key and label
        QVariantMap hints;
        int expireTimeout = -1; // the server's default
    };
    // The id the server gave, or the bus error's text; answered on this object's thread
    // without blocking it.
    QFuture<std::expected<uint, QString>> notify(const Notification& notification);

Q_SIGNALS:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    std::optional<QStringList> capabilities_;
};

} // namespace vesmar
