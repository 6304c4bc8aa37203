/*
 * Runs one index range at a time across a fixed set of threads. The caller publishes the body and
 * its split under the mutex, bumps a generation counter, wakes the workers and takes share 0
 * itself. A worker compares the counter with the last value it saw, runs the share of its own
 * index and counts down; the caller returns once the count is zero.
 */
#include "whisper/WhisperThreadPool.h"

#include <algorithm>

#include <immintrin.h>

namespace vesmar::whisper {

namespace {

// Loops come in quick succession while decoding; a short spin saves a sleep and a wake-up.
constexpr int spinRounds = 4000;

template <class Condition>
bool spinUntil(const Condition& condition)
{
    for (int i = 0; i < spinRounds; ++i) {
        if (condition())
            return true;
        _mm_pause();
    }
    return condition();
}

} // namespace

ThreadPool::ThreadPool(int threadCount)
{
    // The caller is thread 0, so a threadCount of 4 starts workers 1 to 3, and 1 or less starts
    // none.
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
    // Multiplying before dividing spreads the remainder: 10 items in 3 shares give [0, 3), [3, 6)
    // and [6, 10).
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
    // Rounded down so that no share falls below the grain: 100 items with grain 30 give at most 3
    // shares.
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
    if (!spinUntil([this] { return pending_.load() == 0; })) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return pending_.load() == 0; });
    }
    body_ = nullptr;
}

void ThreadPool::work(int index)
{
    std::uint64_t seen = 0;
    for (;;) {
        if (!spinUntil([&] { return stopping_.load() || generation_.load() != seen; })) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_.load() || generation_.load() != seen; });
        }
        if (stopping_)
            return;
        seen = generation_.load();
        if (index >= shares_)
            continue;
        runShare(index);
        // Taking the mutex before notifying keeps the wake-up from falling between the caller's
        // check of pending_ and its sleep.
        if (pending_.fetch_sub(1) == 1) {
            std::lock_guard lock(mutex_);
            done_.notify_one();
        }
    }
}

} // namespace vesmar::whisper
