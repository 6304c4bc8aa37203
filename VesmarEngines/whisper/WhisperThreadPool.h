#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vesmar::whisper {

// A fixed set of worker threads that split index ranges between them. One parallel loop at a
// time; the calling thread takes a share of the work too.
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

private:
    void work(int index);
    void runShare(int index);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::int64_t, std::int64_t, int)>* body_ = nullptr;
    std::int64_t count_ = 0;
    int shares_ = 0;
    std::atomic<int> pending_ = 0;
    std::atomic<std::uint64_t> generation_ = 0;
    std::atomic<bool> stopping_ = false;
};

} // namespace vesmar::whisper
