/*
 * Checks how ThreadPool::parallelRuns splits a loop: each index is visited once, in runs of whole
 * steps, and idle threads take over work from one that is held up. The callbacks record what they
 * were given, and the checks follow once parallelRuns has returned.
 */
#include "common/ThreadPool.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace vesmar::engines {
namespace {

struct Visit {
    std::int64_t begin, end;
    int thread;
};

TEST(EngineThreadPool, RunsCoverEveryIndexOnceInWholeSteps)
{
    struct Case {
        int threads;
        std::int64_t count, step;
    };
    // Includes fewer indexes than one step (2 by 16), more threads than steps (8 for 5), and short
    // last runs: 33 by 32 leaves one index, 12288 by 455 leaves three.
    const Case cases[] = {
        {1, 100, 16}, {3, 100, 16}, {3, 2, 16},  {8, 5, 1},   {8, 1000, 7},
        {4, 4096, 64}, {6, 1, 1},   {2, 33, 32}, {8, 12288, 455},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " by " << c.step);
        ThreadPool pool(c.threads);
        std::mutex mutex;
        std::vector<Visit> visits;
        std::vector<int> seen(static_cast<std::size_t>(c.count));
        for (int round = 0; round < 3; ++round) { // the shares are set anew for every loop
            visits.clear();
            std::fill(seen.begin(), seen.end(), 0);
            pool.parallelRuns(c.count, c.step, [&](std::int64_t b, std::int64_t e, int thread) {
                // Callbacks run at the same time on several threads and share visits and seen.
                std::lock_guard lock(mutex);
                visits.push_back({b, e, thread});
                for (std::int64_t i = b; i < e; ++i)
                    ++seen[static_cast<std::size_t>(i)];
            });
            for (std::int64_t i = 0; i < c.count; ++i)
                ASSERT_EQ(seen[static_cast<std::size_t>(i)], 1) << i;
            for (const auto& v : visits) {
                EXPECT_EQ(v.begin % c.step, 0);
                // Only the run that ends at count may be shorter than a step: 100 by 16 ends with
                // 96 to 100.
                EXPECT_TRUE(v.end - v.begin == c.step || v.end == c.count) << v.begin << " " << v.end;
                EXPECT_GE(v.thread, 0);
                EXPECT_LT(v.thread, c.threads);
            }
        }
    }
}

TEST(EngineThreadPool, TheOthersTakeTheShareOfAThreadThatStalls)
{
    // The thread that takes step 0 stalls there until every other step is done: the rest of
    // its own share must be taken from the far end by the other threads.
    constexpr std::int64_t steps = 60;
    ThreadPool pool(3);
    std::atomic<int> done = 0;
    std::atomic<bool> heldToTheEnd = false;
    std::vector<std::atomic<int>> seen(steps);
    pool.parallelRuns(steps, 1, [&](std::int64_t b, std::int64_t, int) {
        // With a step of 1, b is the step's number. Step 0 waits for 59 others, not 60, since it
        // counts itself only after the wait.
        if (b == 0)
            heldToTheEnd = test::holdUntil([&] { return done.load() == steps - 1; }, test::kHoldLimit);
        seen[static_cast<std::size_t>(b)] += 1;
        done += 1;
    });
    EXPECT_TRUE(heldToTheEnd);
    for (std::int64_t i = 0; i < steps; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)].load(), 1) << i;
}

} // namespace
} // namespace vesmar::engines
