#pragma once

#include "base/Tasks.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vesmar {

// An unbounded stream of values from any thread to one reader: either a thread that
// blocks in next(), or a listener whose handlers run on its own thread in order.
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

    // Delivers every value, then the end, on the listener's thread, through its link: nothing
    // is delivered once the listener is gone or stopListening() was called (on the listener's
    // thread).
    template <class L>
    void listen(std::shared_ptr<PostLink<L>> listener, std::function<void(L&, T)> onValue, std::function<void(L&)> onEnd)
    {
        {
            std::lock_guard lock(mutex_);
            deliver_ = [listener, onValue = std::move(onValue), onEnd = std::move(onEnd)](std::shared_ptr<AsyncChannel> self) {
                listener->post([self, onValue, onEnd](L& l) {
                    self->drain([&](T value) { onValue(l, std::move(value)); }, [&] { onEnd(l); });
                });
            };
        }
        wake();
    }

    void stopListening()
    {
        std::lock_guard lock(mutex_);
        deliver_ = nullptr;
    }

private:
    AsyncChannel() = default;

    void wake()
    {
        changed_.notify_all();
        std::lock_guard lock(mutex_);
        if (!deliver_ || drainPosted_)
            return;
        drainPosted_ = true;
        deliver_(this->shared_from_this());
    }

    void drain(const std::function<void(T)>& onValue, const std::function<void()>& onEnd)
    {
        for (;;) {
            std::optional<T> value;
            bool end = false;
            {
                std::lock_guard lock(mutex_);
                if (!deliver_) {
                    drainPosted_ = false;
                    return;
                }
                if (!items_.empty()) {
                    value = std::move(items_.front());
                    items_.pop_front();
                } else {
                    drainPosted_ = false;
                    end = finished_ && !std::exchange(endDelivered_, true);
                }
            }
            if (value) {
                onValue(std::move(*value));
                continue;
            }
            if (end)
                onEnd();
            return;
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    bool finished_ = false;
    bool drainPosted_ = false;
    bool endDelivered_ = false;
    // Posts a drain through the listener's link.
    std::function<void(std::shared_ptr<AsyncChannel>)> deliver_;
};

} // namespace vesmar
