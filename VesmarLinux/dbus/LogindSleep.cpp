#include "LogindSleep.h"

#include "base/Log.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace vesmar {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// logind keeps the inhibitor while any copy of its descriptor is open.
class LogindLock final : public SleepLock {
public:
    explicit LogindLock(int fd) : fd_(fd) {}
    ~LogindLock() override { release(); }
    void release() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

} // namespace

LogindSleep::LogindSleep(QObject* parent)
    : LogindSleep(QDBusConnection::systemBus(), parent)
{
}

LogindSleep::LogindSleep(QDBusConnection bus, QObject* parent)
    : SystemSleep(parent)
    , bus_(std::move(bus))
{
    if (bus_.isConnected())
        bus_.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void LogindSleep::prepareForSleep(bool starting)
{
    if (starting)
        Q_EMIT aboutToSleep();
    else
        Q_EMIT resumed();
}

std::expected<std::unique_ptr<SleepLock>, SleepHoldFailure> LogindSleep::delaySleep(const QString& why)
{
    if (!bus_.isConnected()) {
        // The bus does not come back during the run: said once.
        if (!toldNoBus_)
            qCWarning(sleepLog, "No system bus; the sleep cannot be held, the recording goes on");
        toldNoBus_ = true;
        return std::unexpected(SleepHoldFailure{SleepHoldFailure::Kind::noSystemBus, bus_.lastError().message()});
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Vesmar") << why << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus_.call(call, QDBus::Block, 5000);
    if (!reply.isValid() || !reply.value().isValid()) {
        qCWarning(sleepLog, "The sleep cannot be held: %s", qUtf8Printable(logPrivate(reply.error().message())));
        return std::unexpected(SleepHoldFailure{SleepHoldFailure::Kind::refused, reply.error().message()});
    }
    const int fd = ::dup(reply.value().fileDescriptor());
    if (fd < 0)
        return std::unexpected(SleepHoldFailure{SleepHoldFailure::Kind::refused, describe(PosixError{errno})});
    return std::make_unique<LogindLock>(fd);
}

} // namespace vesmar
