#pragma once

#include "pages/shared/Recorder.h"
#include "recording/SessionTimer.h"
#include "recording/SleepHold.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vesmar {

// Keeps a recording safe from the system's sleep: while a recording starts, runs or
// stops, logind's sleep is delayed; when the system is about to sleep the recording is
// stopped and saved, and the sleep goes on once that ended or the hold time ran out.
class SleepWatch : public QObject {
    Q_OBJECT
public:
    SleepWatch(Recorder& recorder, SystemSleep& sleep, SessionTimer& timer, QObject* parent = nullptr);

    bool holdsLock() const { return lock_ != nullptr; }

private:
    void follow();
    void aboutToSleep();

    Recorder& recorder_;
    SystemSleep& sleep_;
    SessionTimer& timer_;
    std::unique_ptr<SleepLock> lock_;
    // The hold was asked for the recording under way (granted or not): it is asked once.
    bool asked_ = false;
    bool stopping_ = false;
};

// Turns SIGTERM, SIGINT and SIGHUP into bytes on a pipe for the rest of the process, so a
// signal that comes before anything watches it is kept, not fatal. False if no pipe.
bool catchTerminationSignals();

// The end of the user's session: logind's PrepareForShutdown (a shutdown delay is held
// while a recording is busy) and the termination signals SIGTERM, SIGINT and SIGHUP. Each
// calls onQuit once it arrives; the quit flow stops and saves a recording before the end.
class EndOfSessionWatch : public QObject {
    Q_OBJECT
public:
    EndOfSessionWatch(Recorder& recorder, QDBusConnection systemBus, std::function<void()> onQuit,
                      QObject* parent = nullptr);
    ~EndOfSessionWatch() override;

    // Calls onQuit for the termination signals, also those caught before this watched.
    void watchSignals();
    bool holdsShutdownLock() const { return shutdownLock_ >= 0; }

private Q_SLOTS:
    void prepareForShutdown(bool starting);

private:
    void follow();
    void releaseLock();

    Recorder& recorder_;
    QDBusConnection bus_;
    std::function<void()> onQuit_;
    int shutdownLock_ = -1;
    bool asked_ = false;
    QSocketNotifier* signals_ = nullptr;
};

} // namespace vesmar
