#include "common/ThreadPool.h"

#include <algorithm>
#include <chrono>

#include <sched.h>

#include <immintrin.h>

namespace vesmar::engines {

namespace {

// Loops come in quick succession while decoding. A thread that sleeps has to be woken by a
// system call, and waking an idle core takes tens of microseconds on a virtual machine, more
// than a small loop lasts: so a waiting thread spins for a while, from the first tenth of a
// millisecond on letting anything else that wants the core have it, before it sleeps. With
// more threads than the cores the process may use, a spinning thread would hold the core a
// working one needs: such a pool spins only briefly.
constexpr auto briefSpin = std::chrono::microseconds(100);
constexpr auto longSpin = std::chrono::milliseconds(2);
constexpr int chunksPerThread = 4;

template <class Condition>
bool spinUntil(const Condition& condition, std::chrono::steady_clock::duration limit)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (condition())
                return true;
            _mm_pause();
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent > limit)
            return condition();
        if (spent > briefSpin)
            sched_yield();
    }
}

} // namespace

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int threadsFor(int requested)
{
    return requested > 0 ? requested : usableCores();
}

ThreadPool::ThreadPool(int threadCount)
    : spin_(std::clamp(threadCount, 1, 4096) <= usableCores() ? std::chrono::steady_clock::duration(longSpin)
                                                                : std::chrono::steady_clock::duration(briefSpin)),
      shares_(static_cast<std::size_t>(std::clamp(threadCount, 1, 4096)))
{
    const int extra = std::clamp(threadCount, 1, 4096) - 1;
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

void ThreadPool::runChunks(std::uint32_t generation, int thread)
{
    std::uint64_t word = claim_.load();
    for (;;) {
        if (static_cast<std::uint32_t>(word >> 32) != generation)
            return;
        const auto chunks = static_cast<std::int64_t>((word >> 16) & 0xffff);
        const auto chunk = static_cast<std::int64_t>(word & 0xffff);
        if (chunk >= chunks)
            return;
        if (!claim_.compare_exchange_weak(word, word + 1))
            continue;
        // A claimed chunk holds the loop open, so body_ and count_ are this generation's.
        const std::int64_t begin = count_ * chunk / chunks;
        const std::int64_t end = count_ * (chunk + 1) / chunks;
        if (begin < end)
            (*body_)(begin, end, thread);
        if (completed_.fetch_add(1) + 1 == chunks) {
            std::lock_guard lock(mutex_);
            done_.notify_one();
        }
        word = claim_.load();
    }
}

void ThreadPool::parallelFor(std::int64_t count, std::int64_t grain,
                             const std::function<void(std::int64_t, std::int64_t, int)>& body)
{
    if (count <= 0)
        return;
    const std::int64_t byGrain = std::max<std::int64_t>(1, count / std::max<std::int64_t>(1, grain));
    const int chunks = static_cast<int>(std::min<std::int64_t>(std::int64_t{threadCount()} * chunksPerThread, byGrain));
    if (chunks <= 1 || threadCount() == 1) {
        body(0, count, 0);
        return;
    }
    std::uint32_t generation;
    {
        std::lock_guard lock(mutex_);
        body_ = &body;
        count_ = count;
        completed_ = 0;
        generation = generation_.load() + 1;
        claim_ = (std::uint64_t{generation} << 32) | (static_cast<std::uint64_t>(chunks) << 16);
        generation_ = generation;
    }
    wake_.notify_all();
    runChunks(generation, 0);
    if (!spinUntil([&] { return completed_.load() == chunks; }, spin_)) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return completed_.load() == chunks; });
    }
    body_ = nullptr;
}

void ThreadPool::parallelRuns(std::int64_t count, std::int64_t step,
                              const std::function<void(std::int64_t, std::int64_t, int)>& body)
{
    if (count <= 0)
        return;
    step = std::max<std::int64_t>(step, (count + 0x7fffffff) / 0x80000000); // steps fit 32 bits
    const std::int64_t steps = (count + step - 1) / step;
    const int shares = static_cast<int>(std::min<std::int64_t>(threadCount(), steps));
    if (shares <= 1) {
        body(0, count, 0);
        return;
    }
    for (int s = 0; s < shares; ++s) {
        const auto first = static_cast<std::uint64_t>(steps * s / shares);
        const auto last = static_cast<std::uint64_t>(steps * (s + 1) / shares);
        shares_[static_cast<std::size_t>(s)].open.store(first | last << 32, std::memory_order_relaxed);
    }
    auto run = [&](std::uint64_t taken, int thread) {
        const std::int64_t begin = static_cast<std::int64_t>(taken) * step;
        body(begin, std::min(count, begin + step), thread);
    };
    // The loop's start publishes the shares to the other threads.
    parallelFor(shares, 1, [&](std::int64_t own, std::int64_t ownEnd, int thread) {
        for (std::int64_t s = own; s < ownEnd; ++s) {
            auto& open = shares_[static_cast<std::size_t>(s)].open;
            std::uint64_t word = open.load(std::memory_order_relaxed);
            while ((word & 0xffffffff) < word >> 32)
                if (open.compare_exchange_weak(word, word + 1, std::memory_order_relaxed)) {
                    run(word & 0xffffffff, thread);
                    word = open.load(std::memory_order_relaxed);
                }
        }
        // Then the others' leftovers, nearest share first, each from its far end.
        for (int k = 1; k < shares; ++k) {
            auto& open = shares_[static_cast<std::size_t>((ownEnd - 1 + k) % shares)].open;
            std::uint64_t word = open.load(std::memory_order_relaxed);
            while ((word & 0xffffffff) < word >> 32)
                if (open.compare_exchange_weak(word, word - (std::uint64_t{1} << 32), std::memory_order_relaxed)) {
                    run((word >> 32) - 1, thread);
                    word = open.load(std::memory_order_relaxed);
                }
        }
    });
}

void ThreadPool::work(int index)
{
    std::uint32_t seen = 0;
    for (;;) {
        if (!spinUntil([&] { return stopping_.load() || generation_.load() != seen; }, spin_)) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_.load() || generation_.load() != seen; });
        }
        if (stopping_)
            return;
        seen = generation_.load();
        runChunks(seen, index);
    }
}

} // namespace vesmar::engines
