#include "Staging.h"

#include "app/SystemEvents.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// logind's PrepareForShutdown reaches the quit flow; a shutdown that is merely cancelled
// (the signal with false) does not.
TEST(EndOfSession, ShutdownNoticeQuits)
{
    test::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon did not start";
    // Named connections outlive the test: a repeat must not find this bus's, long gone.
    const auto forget = qScopeGuard([] {
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    });
    auto service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("logind"));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
    auto client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("app"));

    StubRecorder recorder;
    int quits = 0;
    EndOfSessionWatch watch(recorder, client, [&] { ++quits; });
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

} // namespace
} // namespace vesmar
