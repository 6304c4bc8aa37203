#include "app/SystemEvents.h"

#include "app/AppLog.h"
#include "base/Log.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vesmar {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

SleepWatch::SleepWatch(Recorder& recorder, SystemSleep& sleep, SessionTimer& timer, QObject* parent)
    : QObject(parent)
    , recorder_(recorder)
    , sleep_(sleep)
    , timer_(timer)
{
    connect(&recorder_, &Recorder::changed, this, &SleepWatch::follow);
    connect(&sleep_, &SystemSleep::aboutToSleep, this, &SleepWatch::aboutToSleep);
    follow();
}

void SleepWatch::follow()
{
    if (stopping_)
        return;
    // Called at every change of the recorder, level ticks included: the system is asked
    // once per recording, not again while a refused hold stays refused.
    const bool busy = isBusy(recorder_.phase());
    if (busy && !asked_) {
        asked_ = true;
        if (auto lock = sleep_.delaySleep(QStringLiteral("A recording is stopped and saved before the computer sleeps")))
            lock_ = std::move(*lock);
    } else if (!busy) {
        asked_ = false;
        if (lock_) {
            lock_->release();
            lock_.reset();
        }
    }
}

void SleepWatch::aboutToSleep()
{
    if (!isBusy(recorder_.phase())) {
        if (lock_) {
            lock_->release();
            lock_.reset();
        }
        return;
    }
    stopping_ = true;
    QPointer<SleepWatch> self(this);
    SleepHold::hold(
        SleepHold::holdTime, [self] { return self ? self->recorder_.stopForSleep() : QFuture<void>(); },
        [self] {
            if (!self)
                return;
            self->stopping_ = false;
            if (self->lock_) {
                self->lock_->release();
                self->lock_.reset();
            }
        },
        timer_, this);
}

EndOfSessionWatch::EndOfSessionWatch(Recorder& recorder, QDBusConnection systemBus, std::function<void()> onQuit,
                                     QObject* parent)
    : QObject(parent)
    , recorder_(recorder)
    , bus_(std::move(systemBus))
    , onQuit_(std::move(onQuit))
{
    if (bus_.isConnected())
        bus_.connect(kService, kPath, kManager, QStringLiteral("PrepareForShutdown"), this,
                     SLOT(prepareForShutdown(bool)));
    connect(&recorder_, &Recorder::changed, this, &EndOfSessionWatch::follow);
    follow();
}

EndOfSessionWatch::~EndOfSessionWatch()
{
    releaseLock();
}

bool catchTerminationSignals()
{
    if (signalPipe[0] >= 0)
        return true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

void EndOfSessionWatch::watchSignals()
{
    if (signals_ || !catchTerminationSignals())
        return;
    signals_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signals_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        qCInfo(appLog, "A termination signal arrived; quitting");
        onQuit_();
    });
}

void EndOfSessionWatch::prepareForShutdown(bool starting)
{
    if (!starting)
        return;
    qCInfo(appLog, "The system is shutting down or the session ends; quitting");
    onQuit_();
    // The lock goes once the recording is stopped and saved (follow) or with the process.
}

void EndOfSessionWatch::follow()
{
    // Called at every change of the recorder, level ticks included: logind is asked once
    // per recording (a blocking call), not again while a refused lock stays refused.
    const bool busy = isBusy(recorder_.phase());
    if (!busy) {
        asked_ = false;
        releaseLock();
        return;
    }
    if (asked_ || !bus_.isConnected())
        return;
    asked_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown") << QStringLiteral("Vesmar")
         << QStringLiteral("A recording is stopped and saved before the computer shuts down") << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus_.call(call, QDBus::Block, 5000);
    if (reply.isValid() && reply.value().isValid())
        shutdownLock_ = ::dup(reply.value().fileDescriptor());
    else
        qCWarning(appLog, "The shutdown cannot be delayed for a recording: %s",
                  qUtf8Printable(logPrivate(reply.error().message())));
}

void EndOfSessionWatch::releaseLock()
{
    if (shutdownLock_ >= 0) {
        ::close(shutdownLock_);
        shutdownLock_ = -1;
    }
}

} // namespace vesmar
