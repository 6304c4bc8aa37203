#include "whisper/WhisperThreadPool.h"

#include <algorithm>

namespace vesmar::whisper {

ThreadPool::ThreadPool(int threadCount)
{
    const int extra = std::max(1, threadCount) - 1;
    workers_.reserve(static_cast<std::size_t>(extra));
    for (int i = 0; i < extra; ++i)
        workers_.emplace_back([this, i] { work(i + 1); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_)
        t.join();
}

void ThreadPool::runShare(int index)
{
    if (index >= shares_)
        return;
    const std::int64_t begin = count_ * index / shares_;
    const std::int64_t end = count_ * (index + 1) / shares_;
    if (begin < end)
        (*body_)(begin, end, index);
}

void ThreadPool::parallelFor(std::int64_t count, std::int64_t grain,
                             const std::function<void(std::int64_t, std::int64_t, int)>& body)
{
    if (count <= 0)
        return;
    const std::int64_t byGrain = std::max<std::int64_t>(1, count / std::max<std::int64_t>(1, grain));
    const int shares = static_cast<int>(std::min<std::int64_t>(threadCount(), byGrain));
    if (shares <= 1) {
        body(0, count, 0);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        body_ = &body;
        count_ = count;
        shares_ = shares;
        pending_ = shares - 1;
        ++generation_;
    }
    wake_.notify_all();
    runShare(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    body_ = nullptr;
}

void ThreadPool::work(int index)
{
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            if (index >= shares_)
                continue;
        }
        runShare(index);
        {
            std::lock_guard lock(mutex_);
            --pending_;
        }
        done_.notify_one();
    }
}

} // namespace vesmar::whisper
