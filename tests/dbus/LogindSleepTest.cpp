#include "dbus/LogindSleep.h"

#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace vesmar {
namespace {

// A stand-in for logind's manager: hands out the read end of a pipe per inhibitor and
// sees it released when the write end reports the reader gone.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList calls;
    std::vector<int> writeEnds;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        calls << what + QLatin1Char('|') + who + QLatin1Char('|') + why + QLatin1Char('|') + mode;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        writeEnds.push_back(fds[1]);
        QDBusUnixFileDescriptor fd(fds[0]);
        ::close(fds[0]);
        return fd;
    }
};

using test::PrivateBus;

bool readerGone(int writeEnd)
{
    const char byte = 0;
    ::signal(SIGPIPE, SIG_IGN);
    return ::write(writeEnd, &byte, 1) < 0 && errno == EPIPE;
}

TEST(LogindSleep, WithoutASystemBusItCannotHold)
{
    LogindSleep sleep(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
    auto lock = sleep.delaySleep(QStringLiteral("Recording"));
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, SleepHoldFailure::Kind::noSystemBus);
}

TEST(LogindSleep, TakesADelayInhibitorAndForwardsPrepareForSleep)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon did not start";
    auto service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("logind"));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
    FakeLogind logind;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots));

    auto client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
    LogindSleep sleep(client);
    QSignalSpy about(&sleep, &SystemSleep::aboutToSleep);
    QSignalSpy resumed(&sleep, &SystemSleep::resumed);

    // The call blocks; the fake service answers on this thread's event loop.
    std::shared_ptr<SleepLock> held;
    auto taken = QtConcurrent::run([&] {
        auto lock = sleep.delaySleep(QStringLiteral("Recording"));
        if (lock)
            held = std::move(*lock);
    });
    ASSERT_TRUE(test::waitForFuture(taken));
    ASSERT_TRUE(held);
    ASSERT_EQ(logind.calls, QStringList{QStringLiteral("sleep|Vesmar|Recording|delay")});
    EXPECT_FALSE(readerGone(logind.writeEnds[0]));
    held->release();
    EXPECT_TRUE(readerGone(logind.writeEnds[0]));

    for (bool starting : {true, false}) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                 QStringLiteral("org.freedesktop.login1.Manager"),
                                                 QStringLiteral("PrepareForSleep"));
        signal << starting;
        service.send(signal);
    }
    EXPECT_TRUE(test::waitUntil([&] { return about.count() == 1 && resumed.count() == 1; }));
}

} // namespace
} // namespace vesmar

#include "LogindSleepTest.moc"
