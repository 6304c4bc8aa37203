#include "SystemNotificationCenter.h"

#include "base/Log.h"
#include "base/Tasks.h"

#include <QProcess>
#include <QStandardPaths>

namespace vesmar {

namespace {

const QString kAppName = QStringLiteral("Vesmar");
const QString kDefaultAction = QStringLiteral("default");

template <class T>
QFuture<T> ready(T value)
{
    return readyFuture(std::move(value));
}

} // namespace

SystemNotificationCenter::SystemNotificationCenter(TextsOf texts, QObject* parent)
    : SystemNotificationCenter(QDBusConnection::sessionBus(), std::move(texts), parent)
{
}

SystemNotificationCenter::SystemNotificationCenter(QDBusConnection bus, TextsOf texts, QObject* parent)
    : QObject(parent)
    , service_(std::move(bus))
    , texts_(std::move(texts))
{
    connect(&service_, &FreedesktopNotifications::actionInvoked, this, &SystemNotificationCenter::actionInvoked);
    connect(&service_, &FreedesktopNotifications::notificationClosed, this,
            [this](uint id, uint) { closed(id); });
}

QFuture<NotificationPermission> SystemNotificationCenter::authorizationStatus()
{
    return ready(service_.isAvailable() ? NotificationPermission::allowed(true) : NotificationPermission::denied());
}

QFuture<bool> SystemNotificationCenter::requestAuthorization()
{
    // Nothing to ask on this desktop: a service that is there shows what it is given.
    return ready(service_.isAvailable());
}

QFuture<std::expected<void, NotificationPostError>> SystemNotificationCenter::post(const MeetingNotification& notification)
{
    using Result = std::expected<void, NotificationPostError>;
    if (!service_.isAvailable())
        return ready(Result(std::unexpected(NotificationPostError{NotificationPostError::Kind::noService,
                                                                  QStringLiteral("no notification service")})));
    const Texts texts = texts_(notification);
    const bool attention = notification.wantsAttention();

    FreedesktopNotifications::Notification request;
    request.appName = kAppName;
    request.appIcon = appIcon;
    request.replacesId = idsByIdentifier_.value(notification.identifier(), 0);
    request.summary = texts.summary;
    request.body = texts.body;
    if (service_.capabilities().contains(QStringLiteral("actions")))
        request.actions = {kDefaultAction, texts.openAction};
    // The installed desktop entry's id, so the desktop groups the notifications with the window.
    request.hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.example.vesmar"));
    // Low urgency stays in the list; normal may show a banner. Sound only for attention.
    request.hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(attention ? 1 : 0));
    if (attention)
        request.hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        request.hints.insert(QStringLiteral("suppress-sound"), true);

    const QString identifier = notification.identifier();
    const Posted posted{identifier, notification.meeting.files, notification.place()};
    return thenOn(service_.notify(request), this, [this, posted](std::expected<uint, QString> id) -> Result {
        if (!id)
            return std::unexpected(NotificationPostError{NotificationPostError::Kind::refused, id.error()});
        // A replaced notification keeps or changes its id; forget the old one either way.
        if (const auto old = idsByIdentifier_.constFind(posted.identifier); old != idsByIdentifier_.constEnd())
            posted_.remove(*old);
        idsByIdentifier_.insert(posted.identifier, *id);
        posted_.insert(*id, posted);
        return {};
    });
}

void SystemNotificationCenter::actionInvoked(uint id, const QString& actionKey)
{
    // Other applications' notifications share the signal; only ours are acted on.
    const auto entry = posted_.constFind(id);
    if (entry == posted_.constEnd() || actionKey != kDefaultAction)
        return;
    const Posted posted = *entry;
    if (onActivate)
        onActivate();
    if (onOpen)
        onOpen(posted.files, posted.place);
}

void SystemNotificationCenter::closed(uint id)
{
    const auto entry = posted_.constFind(id);
    if (entry == posted_.constEnd())
        return;
    if (idsByIdentifier_.value(entry->identifier) == id)
        idsByIdentifier_.remove(entry->identifier);
    posted_.erase(entry);
}

std::optional<std::pair<QString, QStringList>> SystemNotificationCenter::notificationSettingsCommand()
{
    const std::pair<const char*, const char*> tools[] = {
        {"gnome-control-center", "notifications"},
        {"systemsettings", "kcm_notifications"},
        {"xfce4-notifyd-config", nullptr},
    };
    for (const auto& [program, argument] : tools) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty())
            return std::pair{path, argument ? QStringList{QString::fromLatin1(argument)} : QStringList{}};
    }
    return std::nullopt;
}

bool SystemNotificationCenter::openNotificationSettings()
{
    const auto command = notificationSettingsCommand();
    return command && QProcess::startDetached(command->first, command->second);
}

} // namespace vesmar
