#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vesmar {

// An unbounded stream of values from any thread to one reader: either a thread that
// blocks in next(), or a listener whose handlers run on a context object's thread in order.
template <class T>
class AsyncChannel : public std::enable_shared_from_this<AsyncChannel<T>> {
public:
    static std::shared_ptr<AsyncChannel> make() { return std::shared_ptr<AsyncChannel>(new AsyncChannel); }

    // False once finished: the value is dropped.
    bool yield(T value)
    {
        {
            std::lock_guard lock(mutex_);
            if (finished_)
                return false;
            items_.push_back(std::move(value));
        }
        wake();
        return true;
    }

    void finish()
    {
        {
            std::lock_guard lock(mutex_);
            if (finished_)
                return;
            finished_ = true;
        }
        wake();
    }

    bool isFinished() const
    {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    // Blocks until a value arrives, or gives nothing once the channel is finished and drained.
    std::optional<T> next()
    {
        std::optional<T> value;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return finished_ || !items_.empty(); });
        if (items_.empty())
            return value;
        value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

    // Delivers every value, then the end, on the context's thread. Nothing is delivered
    // once the context is gone or stopListening() was called; a context that may go while
    // values still come from other threads calls stopListening() before it goes.
    void listen(QObject* context, std::function<void(T)> onValue, std::function<void()> onEnd)
    {
        {
            std::lock_guard lock(mutex_);
            context_ = context;
            onValue_ = std::move(onValue);
            onEnd_ = std::move(onEnd);
            listening_ = true;
        }
        wake();
    }

    void stopListening()
    {
        std::lock_guard lock(mutex_);
        listening_ = false;
        onValue_ = nullptr;
        onEnd_ = nullptr;
    }

private:
    AsyncChannel() = default;

    void wake()
    {
        changed_.notify_all();
        // Posted under the lock: once stopListening() has returned on the context's thread,
        // nothing more is posted to it, so a listener that stops before it goes never gets
        // a call after it has gone. Qt drops what was posted before.
        std::lock_guard lock(mutex_);
        if (!listening_ || drainPosted_ || !context_)
            return;
        drainPosted_ = true;
        auto self = this->shared_from_this();
        QMetaObject::invokeMethod(context_.data(), [self] { self->drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        for (;;) {
            std::optional<T> value;
            std::function<void(T)> onValue;
            std::function<void()> onEnd;
            {
                std::lock_guard lock(mutex_);
                if (!listening_) {
                    drainPosted_ = false;
                    return;
                }
                if (!items_.empty()) {
                    value = std::move(items_.front());
                    items_.pop_front();
                    onValue = onValue_;
                } else {
                    drainPosted_ = false;
                    if (finished_ && !endDelivered_) {
                        endDelivered_ = true;
                        onEnd = onEnd_;
                    }
                }
            }
            if (value) {
                if (onValue)
                    onValue(std::move(*value));
                continue;
            }
            if (onEnd)
                onEnd();
            return;
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    bool finished_ = false;
    bool listening_ = false;
    bool drainPosted_ = false;
    bool endDelivered_ = false;
    QPointer<QObject> context_;
    std::function<void(T)> onValue_;
    std::function<void()> onEnd_;
};

} // namespace vesmar
