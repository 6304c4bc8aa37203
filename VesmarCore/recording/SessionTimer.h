#pragma once

#include "base/Clock.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace vesmar {

// Waits of the recording session (time limits, the no-audio watch's ticks), replaced in
// tests by a timer that moves with a fixed clock.
class SessionTimer {
public:
    virtual ~SessionTimer() = default;
    // Calls f on the context's thread after the delay, unless the context is gone.
    virtual void after(std::chrono::nanoseconds delay, QObject* context, std::function<void()> f) = 0;
};

// Counts the delay on the clock's time since boot, which goes on while the machine sleeps:
// Qt's timers stand still then, so they only wake the wait up at least once per step.
class QtSessionTimer final : public SessionTimer {
public:
    explicit QtSessionTimer(const Clock& clock = Clock::system(),
                            std::chrono::milliseconds step = std::chrono::seconds(1));
    void after(std::chrono::nanoseconds delay, QObject* context, std::function<void()> f) override;

private:
    const Clock& clock_;
    std::chrono::milliseconds step_;
};

} // namespace vesmar
