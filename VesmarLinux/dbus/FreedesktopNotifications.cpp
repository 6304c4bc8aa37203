#include "FreedesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QPromise>

#include <memory>

namespace vesmar {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A notification server answers at once; a hung one must not hold the interface for long.
constexpr int kCallTimeoutMs = 5000;

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QObject* parent)
    : FreedesktopNotifications(QDBusConnection::sessionBus(), parent)
{
}

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
    if (!bus_.isConnected())
        return;
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

bool FreedesktopNotifications::isAvailable() const
{
    if (!bus_.isConnected() || !bus_.interface())
        return false;
    if (bus_.interface()->isServiceRegistered(kService).value())
        return true;
    const QDBusReply<QStringList> activatable = bus_.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kService);
}

QStringList FreedesktopNotifications::capabilities()
{
    if (capabilities_ || !bus_.isConnected())
        return capabilities_.value_or(QStringList{});
    const auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    const QDBusReply<QStringList> reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid())
        return {};
    capabilities_ = reply.value();
    return *capabilities_;
}

QFuture<std::expected<uint, QString>> FreedesktopNotifications::notify(const Notification& n)
{
    auto promise = std::make_shared<QPromise<std::expected<uint, QString>>>();
    promise->start();
    QFuture<std::expected<uint, QString>> future = promise->future();
    if (!bus_.isConnected()) {
        promise->addResult(std::unexpected(QStringLiteral("no session bus")));
        promise->finish();
        return future;
    }
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << n.appName << n.replacesId << n.appIcon << n.summary << n.body << n.actions << n.hints << n.expireTimeout;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [promise](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            promise->addResult(std::unexpected(reply.error().name() + QStringLiteral(": ") + reply.error().message()));
        else
            promise->addResult(reply.value());
        promise->finish();
        finished->deleteLater();
    });
    return future;
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    Q_EMIT actionInvoked(id, actionKey);
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    Q_EMIT notificationClosed(id, reason);
}

} // namespace vesmar
