#pragma once

#include "base/Tasks.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace vesmar {

// A coroutine that runs on the main thread and suspends only while it awaits a future or
// a pause; a step written as straight code keeps its order. Lazy: it starts when awaited
// or started. The object owns the frame, so destroying the owner's task (or the task that
// awaits it) ends the work where it waits; its continuations are bound to a context
// object and are dropped once that object is gone, so nothing resumes into a destroyed
// owner.
template <class T>
class MainTask {
public:
    struct promise_type {
        std::optional<T> value;
        std::coroutine_handle<> continuation;
        std::function<void()> onDone;

        MainTask get_return_object() { return MainTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept
            {
                promise_type& p = h.promise();
                if (p.continuation)
                    return p.continuation;
                if (p.onDone)
                    p.onDone();
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_value(T v) { value = std::move(v); }
        void unhandled_exception() { std::terminate(); }
    };

    MainTask(MainTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    MainTask& operator=(MainTask&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    MainTask(const MainTask&) = delete;
    MainTask& operator=(const MainTask&) = delete;
    ~MainTask() { reset(); }

    // Runs the task up to its first suspension; onDone is called when it has finished,
    // from inside its last step, so it must only post further work.
    void start(std::function<void()> onDone)
    {
        handle_.promise().onDone = std::move(onDone);
        handle_.resume();
    }
    bool done() const { return handle_ && handle_.done(); }
    T& result() { return *handle_.promise().value; }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() { return std::move(*handle_.promise().value); }

private:
    explicit MainTask(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    void reset()
    {
        if (handle_)
            handle_.destroy();
        handle_ = {};
    }

    std::coroutine_handle<promise_type> handle_;
};

// Awaits a future's result on the context's thread; a future that ended without one reads
// as a cancellation.
template <class T>
struct FutureAwaiter {
    QFuture<T> future;
    QObject* context;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        whenDone(future, context, [h](const QFuture<T>&) { h.resume(); });
    }
    T await_resume() { return resultOrCancelled(future); }
};

template <class T>
FutureAwaiter<T> resultOf(QFuture<T> future, QObject* context)
{
    return {std::move(future), context};
}

// A pause on the context's thread, timed by the event loop's monotonic timers.
struct PauseAwaiter {
    std::chrono::milliseconds duration;
    QObject* context;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        QTimer::singleShot(duration, Qt::PreciseTimer, context, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

inline PauseAwaiter pause(std::chrono::milliseconds duration, QObject* context)
{
    return {duration, context};
}

} // namespace vesmar
