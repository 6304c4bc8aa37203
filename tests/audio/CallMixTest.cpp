#include "audio/CallMix.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace vesmar;

namespace {

std::vector<float> ramp(int n, float from = 1)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), from);
    return v;
}

} // namespace

TEST(CallMix, PushOfNothingLeavesItUnstarted)
{
    CallMix mix;
    mix.append(ramp(10));
    EXPECT_TRUE(mix.push(0, false).empty());
    EXPECT_TRUE(mix.push(-5, true).empty());
    EXPECT_FALSE(mix.started());
    mix.append({});
    EXPECT_EQ(mix.queued(), 10);
}

TEST(CallMix, FirstTakeDropsTheOldBacklog)
{
    CallMix mix;
    mix.append(ramp(20000));
    const auto taken = mix.push(1600, false);
    EXPECT_TRUE(mix.started());
    EXPECT_EQ(taken, ramp(1600, 12001));
    EXPECT_EQ(mix.queued(), 6400);
}

TEST(CallMix, ShortQueuePadsWithZerosOnTheRightSide)
{
    for (const bool forGap : {false, true}) {
        CallMix mix;
        mix.append(ramp(1000));
        const auto taken = mix.push(1600, forGap);
        std::vector<float> expected = ramp(1000);
        const std::vector<float> zeros(600, 0.0f);
        expected.insert(forGap ? expected.begin() : expected.end(), zeros.begin(), zeros.end());
        EXPECT_EQ(taken, expected) << forGap;
        EXPECT_EQ(mix.queued(), 0);
        EXPECT_EQ(mix.push(1600, forGap), std::vector<float>(1600, 0.0f));
    }
}

TEST(CallMix, BacklogAndQueueLimits)
{
    CallMix mix;
    mix.push(1, false);
    mix.append(ramp(10600));
    mix.push(1600, false); // 9000 left, trimmed to the newest 8000
    EXPECT_EQ(mix.queued(), 8000);
    EXPECT_EQ(mix.push(1, false), std::vector<float>{2601});

    CallMix idle;
    idle.append(std::vector<float>(5279999, 0.1f));
    idle.append(ramp(1));
    EXPECT_EQ(idle.queued(), 5280000);
    idle.append(ramp(1, 7));
    EXPECT_EQ(idle.queued(), 4800000);
}
