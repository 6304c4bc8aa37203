#pragma once

#include "audio/AudioSource.h"
#include "base/Clock.h"
#include "base/Tasks.h"
#include "recording/SessionTimer.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <map>
#include <memory>
#include <vector>

namespace vesmar::test {

// A microphone or call source the test drives: it delivers what the test pushes, on the
// test's thread, and reports the events the test raises.
class StubSource final : public AudioSource {
public:
    Result prepareResult;
    Result startResult;
    bool stopHangs = false;
    int starts = 0;
    int stops = 0;

    QFuture<Result> prepare() override { return readyFuture(prepareResult); }
    QFuture<Result> start(Deliver deliver, OnEvent onEvent) override
    {
        ++starts;
        if (startResult) {
            deliver_ = std::move(deliver);
            onEvent_ = std::move(onEvent);
        }
        return readyFuture(startResult);
    }
    QFuture<void> stop() override
    {
        ++stops;
        if (stopHangs) {
            hung_.push_back(std::make_shared<QPromise<void>>());
            hung_.back()->start();
            return hung_.back()->future();
        }
        deliver_ = nullptr;
        onEvent_ = nullptr;
        return readyFuture();
    }
    bool running() const { return bool(deliver_); }
    void push(const std::vector<float>& chunk)
    {
        if (deliver_)
            deliver_(chunk);
    }
    void raise(const AudioSourceEvent& event)
    {
        if (onEvent_)
            onEvent_(event);
    }

private:
    Deliver deliver_;
    OnEvent onEvent_;
    std::vector<std::shared_ptr<QPromise<void>>> hung_;
};

// Timers that fire as the test moves the fixed clock on.
class ManualTimer final : public SessionTimer {
public:
    explicit ManualTimer(FixedClock& clock) : clock_(clock) {}

    void after(std::chrono::nanoseconds delay, QObject* context, std::function<void()> f) override
    {
        pending_.emplace(clock_.monotonic() + delay, Entry{context, std::move(f)});
    }

    // Moves the clock on by the duration, firing every timer that falls due, in order.
    void advance(std::chrono::nanoseconds by)
    {
        const auto target = clock_.monotonic() + by;
        for (;;) {
            QCoreApplication::processEvents();
            auto next = pending_.begin();
            if (next == pending_.end() || next->first > target)
                break;
            if (next->first > clock_.monotonic())
                clock_.advance(next->first - clock_.monotonic());
            Entry entry = std::move(next->second);
            pending_.erase(next);
            if (entry.context)
                entry.f();
        }
        if (target > clock_.monotonic())
            clock_.advance(target - clock_.monotonic());
        QCoreApplication::processEvents();
    }

private:
    struct Entry {
        QPointer<QObject> context;
        std::function<void()> f;
    };
    FixedClock& clock_;
    std::multimap<std::chrono::nanoseconds, Entry> pending_;
};

} // namespace vesmar::test
