#include "Clock.h"

#include <QTimeZone>

#include <time.h>

namespace vesmar {
namespace {

std::chrono::nanoseconds read(clockid_t id)
{
    timespec ts {};
    clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::chrono::nanoseconds SystemClock::monotonic() const
{
    return read(CLOCK_MONOTONIC);
}

std::chrono::nanoseconds SystemClock::sinceBoot() const
{
    return read(CLOCK_BOOTTIME);
}

FixedClock::FixedClock(QDateTime start)
    : now_(start.toUTC())
{
}

QDateTime FixedClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

std::chrono::nanoseconds FixedClock::monotonic() const
{
    std::lock_guard lock(mutex_);
    return monotonic_;
}

std::chrono::nanoseconds FixedClock::sinceBoot() const
{
    std::lock_guard lock(mutex_);
    return sinceBoot_;
}

void FixedClock::setNow(const QDateTime& now)
{
    std::lock_guard lock(mutex_);
    now_ = now.toUTC();
}

void FixedClock::advance(std::chrono::nanoseconds by)
{
    std::lock_guard lock(mutex_);
    now_ = now_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(by).count());
    monotonic_ += by;
    sinceBoot_ += by;
}

void FixedClock::sleep(std::chrono::nanoseconds by)
{
    std::lock_guard lock(mutex_);
    now_ = now_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(by).count());
    sinceBoot_ += by;
}

} // namespace vesmar
