#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vesmar::engines {

// The cores this process may run on (its affinity mask, which a pinned run narrows).
int usableCores();
// The threads an engine asked for `requested` runs: that many, or with 0 (or less) one per
// usable core.
int threadsFor(int requested);

// A fixed set of worker threads that split index ranges between them. One parallel loop at a
// time; the calling thread works too. The range is cut into a few chunks per thread that the
// threads claim one by one, so a worker the system does not schedule in time only means more
// chunks for the others, never a wait for it.
class ThreadPool {
public:
    explicit ThreadPool(int threadCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threadCount() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls body(begin, end, thread) on disjoint chunks covering [0, count); chunks are at
    // least `grain` long. Returns when all are done.
    void parallelFor(std::int64_t count, std::int64_t grain,
                     const std::function<void(std::int64_t, std::int64_t, int)>& body);

    // Calls body(begin, end, thread) on disjoint steps of `step` covering [0, count) (the
    // last may be shorter). Each thread takes the steps of its own contiguous share in order,
    // so that it streams one long run of memory, then takes what is left of the others'
    // shares from their far ends: a thread the system schedules late leaves its work to the
    // others without breaking their runs. For loops that read large matrices row by row.
    void parallelRuns(std::int64_t count, std::int64_t step,
                      const std::function<void(std::int64_t, std::int64_t, int)>& body);

private:
    void work(int index);
    void runChunks(std::uint32_t generation, int thread);

    const std::chrono::steady_clock::duration spin_; // how long a waiting thread spins before it sleeps
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::int64_t, std::int64_t, int)>* body_ = nullptr;
    std::int64_t count_ = 0;
    // generation (32 bits) | chunk count (16 bits) | next chunk to claim (16 bits)
    std::atomic<std::uint64_t> claim_ = 0;
    std::atomic<int> completed_ = 0;
    std::atomic<std::uint32_t> generation_ = 0;
    std::atomic<bool> stopping_ = false;

    // parallelRuns' shares, one per thread: next step to take from the front (low 32 bits)
    // and one past the last step not yet taken from the back (high 32 bits).
    struct alignas(64) Share {
        std::atomic<std::uint64_t> open = 0;
    };
    std::vector<Share> shares_;
};

} // namespace vesmar::engines
