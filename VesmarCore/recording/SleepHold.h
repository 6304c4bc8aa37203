#pragma once

#include "base/ErrorLog.h"
#include "recording/SessionTimer.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace vesmar {

// Why the system's sleep could not be held: the recording goes on without the hold.
struct SleepHoldFailure {
    enum class Kind { noSystemBus, refused };
    Kind kind = Kind::refused;
    QString text;
    friend bool operator==(const SleepHoldFailure&, const SleepHoldFailure&) = default;
};
inline ErrorIdentity errorIdentity(const SleepHoldFailure& e)
{
    return coreErrorIdentity("SleepHoldFailure", static_cast<int>(e.kind));
}

// A held delay of the system's sleep; sleep may go on once it is released or destroyed.
class SleepLock {
public:
    virtual ~SleepLock() = default;
    virtual void release() = 0;
};

// The system's sleep as a recording needs it: a lock that delays sleep while a recording
// runs, and the notice that the system is about to sleep.
class SystemSleep : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::expected<std::unique_ptr<SleepLock>, SleepHoldFailure> delaySleep(const QString& why) = 0;

Q_SIGNALS:
    void aboutToSleep();
    void resumed();
};

// Holds the system's sleep while a recording stops, at most for the hold time.
namespace SleepHold {

inline constexpr std::chrono::seconds holdTime{20};

// Returns at once. allowSleep is called once: when the stop ends or when the hold time
// passes, whichever comes first; the stop is never abandoned.
void hold(std::chrono::nanoseconds holdTime, std::function<QFuture<void>()> stop, std::function<void()> allowSleep,
          SessionTimer& timer, QObject* context);

} // namespace SleepHold

} // namespace vesmar
