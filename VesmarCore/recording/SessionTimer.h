#pragma once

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

class QtSessionTimer final : public SessionTimer {
public:
    void after(std::chrono::nanoseconds delay, QObject* context, std::function<void()> f) override;
};

} // namespace vesmar
