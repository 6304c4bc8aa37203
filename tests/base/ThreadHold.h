#pragma once

#include <functional>
#include <thread>

namespace vesmar::test {

// Where a thread can be held: between a future's finish and the run of its continuation
// (QFutureInterfaceBase::runContinuation), as a call is posted to an object
// (QMetaObject::invokeMethod), or as it starts to wait for a future (waitForFinished). This
// test program interposes those calls and forwards them to Qt.
enum class HoldPoint { continuation, post, wait };

// Holds the thread that is armed the next time it reaches the point, until release().
// One at a time.
class ThreadHold {
public:
    explicit ThreadHold(HoldPoint point);
    ~ThreadHold(); // releases
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;

    // On the thread to hold, before it reaches the point.
    void arm();
    // Waits until the armed thread is held; false when `ended` says it went on without.
    bool waitUntilHeld(const std::function<bool()>& ended = {});
    void release();

private:
    int generation_;
};

} // namespace vesmar::test
