#include "support/PrivateBus.h"
#include "dbus/SystemNotificationCenter.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// A stand-in for the desktop's notification server: records every Notify with its hints
// and hands out increasing ids (or the id it replaces). Lives on its own thread, so the
// client's blocking calls are answered.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QStringList caps{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};

    QList<Call> calls() const
    {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return caps; }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int)
    {
        QMutexLocker lock(&mutex_);
        calls_.append({appName, replacesId, appIcon, summary, body, actions, hints});
        return replacesId ? replacesId : ++lastId_;
    }

private:
    mutable QMutex mutex_;
    QList<Call> calls_;
    uint lastId_ = 0;
};

using test::PrivateBus;

const MeetingFiles weekly(QStringLiteral("/home/me/Meetings/"), QStringLiteral("2025-03-05_0930_weekly"));

MeetingNotification transcriptReady()
{
    return {MeetingNotification::TranscriptReady{}, {weekly, QStringLiteral("Weekly"), QDateTime::currentDateTimeUtc()}};
}

MeetingNotification stoppedBySleep()
{
    return {MeetingNotification::RecordingEnded{600, StopReason::sleep}, {weekly, std::nullopt, QDateTime::currentDateTimeUtc()}};
}

SystemNotificationCenter::Texts texts(const MeetingNotification& n)
{
    return {n.meeting.title.value_or(QStringLiteral("Untitled")), n.kindName(), QStringLiteral("Open")};
}

class NotificationCenter : public ::testing::Test {
protected:
    PrivateBus bus;
    QThread serverThread;
    FakeNotificationServer* server = nullptr;
    std::optional<QDBusConnection> service;
    static inline int serverConnections = 0;

    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start";
        service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("notifications-server-%1").arg(++serverConnections));
        ASSERT_TRUE(service->isConnected());
        server = new FakeNotificationServer;
        server->moveToThread(&serverThread);
        serverThread.start();
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/Notifications"), server,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    void TearDown() override
    {
        if (service) {
            service->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(service->name());
        }
        serverThread.quit();
        serverThread.wait();
        delete server;
    }
    void sendSignal(const QString& name, const QVariantList& arguments)
    {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                 QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(arguments);
        service->send(signal);
    }
    // A connection of its own per test: a name used before would give the old bus's connection.
    QDBusConnection client()
    {
        static int made = 0;
        return QDBusConnection::connectToBus(bus.address(), QStringLiteral("notifications-client-%1").arg(++made));
    }
    template <class T>
    static T result(const QFuture<T>& future)
    {
        EXPECT_TRUE(test::waitForFuture(future));
        return future.result();
    }
};

TEST_F(NotificationCenter, PostsWithTheNoticesHintsAndReplacesTheSameEvent)
{
    SystemNotificationCenter center(client(), texts);
    center.appIcon = QStringLiteral("com.example.vesmar");
    EXPECT_EQ(result(center.authorizationStatus()), NotificationPermission::allowed(true));
    EXPECT_TRUE(result(center.requestAuthorization()));

    ASSERT_TRUE(result(center.post(transcriptReady())).has_value());
    ASSERT_TRUE(result(center.post(stoppedBySleep())).has_value());
    ASSERT_TRUE(result(center.post(transcriptReady())).has_value());

    const auto calls = server->calls();
    ASSERT_EQ(calls.size(), 3);
    const auto& quiet = calls[0];
    EXPECT_EQ(quiet.appName, QStringLiteral("Vesmar"));
    EXPECT_EQ(quiet.appIcon, QStringLiteral("com.example.vesmar"));
    EXPECT_EQ(quiet.replacesId, 0u);
    EXPECT_EQ(quiet.summary, QStringLiteral("Weekly"));
    EXPECT_EQ(quiet.body, QStringLiteral("transcriptReady"));
    EXPECT_EQ(quiet.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    EXPECT_EQ(quiet.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.example.vesmar"));
    EXPECT_EQ(quiet.hints.value(QStringLiteral("urgency")).toInt(), 0);
    EXPECT_TRUE(quiet.hints.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_FALSE(quiet.hints.contains(QStringLiteral("sound-name")));

    const auto& loud = calls[1];
    EXPECT_EQ(loud.summary, QStringLiteral("Untitled"));
    EXPECT_EQ(loud.hints.value(QStringLiteral("urgency")).toInt(), 1);
    EXPECT_EQ(loud.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    EXPECT_FALSE(loud.hints.contains(QStringLiteral("suppress-sound")));

    // The same event of the same meeting replaces its earlier notification.
    EXPECT_EQ(calls[2].replacesId, 1u);
}

TEST_F(NotificationCenter, AClickOnOurNotificationOpensTheMeetingAtItsPlace)
{
    SystemNotificationCenter center(client(), texts);
    int activated = 0;
    QList<std::pair<MeetingFiles, MeetingPlace>> opened;
    center.onActivate = [&] { ++activated; };
    center.onOpen = [&](const MeetingFiles& files, MeetingPlace place) { opened.append({files, place}); };
    ASSERT_TRUE(result(center.post(transcriptReady())).has_value()); // id 1
    ASSERT_TRUE(result(center.post(stoppedBySleep())).has_value());  // id 2

    sendSignal(QStringLiteral("ActionInvoked"), {99u, QStringLiteral("default")}); // another application's
    sendSignal(QStringLiteral("ActionInvoked"), {1u, QStringLiteral("other")});    // not the click itself
    sendSignal(QStringLiteral("ActionInvoked"), {1u, QStringLiteral("default")});
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(opened[0].first, weekly);
    EXPECT_EQ(opened[0].second, MeetingPlace::transcript);

    // A closed notification is forgotten: a late click on it opens nothing, and the next
    // post of that event is a new notification.
    sendSignal(QStringLiteral("NotificationClosed"), {2u, 2u});
    sendSignal(QStringLiteral("ActionInvoked"), {2u, QStringLiteral("default")});
    sendSignal(QStringLiteral("ActionInvoked"), {1u, QStringLiteral("default")});
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1].second, MeetingPlace::transcript);
    ASSERT_TRUE(result(center.post(stoppedBySleep())).has_value());
    EXPECT_EQ(server->calls().last().replacesId, 0u);
}

TEST_F(NotificationCenter, WithoutActionsTheServerGetsNone)
{
    server->caps = {QStringLiteral("body")};
    SystemNotificationCenter center(client(), texts);
    ASSERT_TRUE(result(center.post(transcriptReady())).has_value());
    EXPECT_TRUE(server->calls().first().actions.isEmpty());
}

TEST(NotificationCenterWithoutService, CountsAsDeniedAndPostsFail)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon did not start";
    SystemNotificationCenter center(QDBusConnection::connectToBus(bus.address(), QStringLiteral("lonely")), texts);
    const auto status = center.authorizationStatus();
    ASSERT_TRUE(test::waitForFuture(status));
    EXPECT_EQ(status.result(), NotificationPermission::denied());
    const auto asked = center.requestAuthorization();
    ASSERT_TRUE(test::waitForFuture(asked));
    EXPECT_FALSE(asked.result());
    const auto posted = center.post(transcriptReady());
    ASSERT_TRUE(test::waitForFuture(posted));
    ASSERT_FALSE(posted.result().has_value());
    EXPECT_EQ(posted.result().error().kind, NotificationPostError::Kind::noService);

    // No session bus at all behaves the same.
    SystemNotificationCenter nowhere(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                   QStringLiteral("nowhere")),
                                     texts);
    const auto none = nowhere.authorizationStatus();
    ASSERT_TRUE(test::waitForFuture(none));
    EXPECT_EQ(none.result(), NotificationPermission::denied());
}

} // namespace
} // namespace vesmar

#include "SystemNotificationCenterTest.moc"
