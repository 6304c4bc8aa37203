#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <mutex>

namespace vesmar {

// Time as the system reads it; models take a Clock so tests can fix it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;                     // wall time, UTC
    virtual std::chrono::nanoseconds monotonic() const = 0; // stops while the machine sleeps
    virtual std::chrono::nanoseconds sinceBoot() const = 0; // counts sleep too

    static Clock& system();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::chrono::nanoseconds monotonic() const override;
    std::chrono::nanoseconds sinceBoot() const override;
};

// A clock that moves only when told to.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(9, 30), Qt::UTC));
    QDateTime now() const override;
    std::chrono::nanoseconds monotonic() const override;
    std::chrono::nanoseconds sinceBoot() const override;

    void setNow(const QDateTime& now);
    // Moves all three readings forward.
    void advance(std::chrono::nanoseconds by);
    // A sleep of the machine: wall time and boot time move, monotonic time does not.
    void sleep(std::chrono::nanoseconds by);

private:
    mutable std::mutex mutex_;
    QDateTime now_;
    std::chrono::nanoseconds monotonic_{std::chrono::seconds(1000)};
    std::chrono::nanoseconds sinceBoot_{std::chrono::seconds(1000)};
};

} // namespace vesmar
