#include "Staging.h"

#include "app/SystemEvents.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QScopeGuard>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// A private bus with a service holding logind's name, and the application's connection to it.
class EndOfSession : public testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start";
        service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("logind"));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
    }
    // Named connections outlive the test: a repeat must not find this bus's, long gone.
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    }
    QDBusConnection client() const { return QDBusConnection::connectToBus(bus.address(), QStringLiteral("app")); }

    test::PrivateBus bus;
    QDBusConnection service{QString()};
};

// logind's PrepareForShutdown reaches the quit flow; a shutdown that is merely cancelled
// (the signal with false) does not.
TEST_F(EndOfSession, ShutdownNoticeQuits)
{
    StubRecorder recorder;
    int quits = 0;
    EndOfSessionWatch watch(recorder, client(), [&] { ++quits; });
    EXPECT_FALSE(watch.holdsShutdownLock());

    for (bool starting : {false, true}) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                 QStringLiteral("org.freedesktop.login1.Manager"),
                                                 QStringLiteral("PrepareForShutdown"));
        signal << starting;
        service.send(signal);
    }
    EXPECT_TRUE(test::waitUntil([&] { return quits == 1; }));
    EXPECT_EQ(quits, 1);
}

// A logind that refuses every lock it is asked for, and counts the asks. It answers on a
// thread of its own, since the watch's call blocks the main thread.
class RefusingLogind final : public QDBusVirtualObject {
public:
    std::atomic<int> inhibits = 0;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QStringLiteral("Inhibit"))
            return false;
        ++inhibits;
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                 QStringLiteral("not allowed")));
        return true;
    }
};

// The shutdown lock is a blocking call: asked once per recording, however often the recorder
// changes (its level ticks), and not again while refused; a new recording asks again.
TEST_F(EndOfSession, TheShutdownLockIsAskedOnceARecording)
{
    QThread answering;
    answering.start();
    const auto stop = qScopeGuard([&] {
        answering.quit();
        answering.wait();
    });
    RefusingLogind logind;
    logind.moveToThread(&answering);
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind));

    StubRecorder recorder;
    recorder.setState(test::idleState());
    EndOfSessionWatch watch(recorder, client(), [] {});
    for (int recording = 1; recording <= 2; ++recording) {
        recorder.setState(test::recordingState());
        for (int tick = 0; tick < 20; ++tick)
            recorder.update();
        EXPECT_TRUE(test::waitUntil([&] { return logind.inhibits == recording; }));
        EXPECT_FALSE(watch.holdsShutdownLock());
        recorder.setState(test::idleState());
    }
    EXPECT_EQ(logind.inhibits, 2);
}

} // namespace
} // namespace vesmar
