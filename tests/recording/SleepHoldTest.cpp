#include "recording/SleepHold.h"

#include "SessionDoubles.h"
#include "support/TestSupport.h"

#include <QPromise>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace std::chrono_literals;

TEST(SleepHold, ReleasesOnceWhicheverComesFirst)
{
    struct Case {
        std::chrono::seconds stopTakes;
        std::chrono::seconds released;
    } cases[] = {{3s, 3s}, {25s, 20s}};
    for (const auto& c : cases) {
        FixedClock clock;
        test::ManualTimer timer(clock);
        QObject context;
        auto stop = std::make_shared<QPromise<void>>();
        stop->start();
        const auto begin = clock.monotonic();
        std::vector<std::chrono::nanoseconds> allowed;
        SleepHold::hold(SleepHold::holdTime, [stop] { return stop->future(); },
                        [&] { allowed.push_back(clock.monotonic() - begin); }, timer, &context);
        timer.after(c.stopTakes, &context, [stop] { stop->finish(); });
        timer.advance(30s);
        ASSERT_EQ(allowed.size(), 1u) << c.stopTakes.count();
        EXPECT_EQ(allowed[0], std::chrono::nanoseconds(c.released));
    }
}

TEST(SleepHold, TimeTheMachineSleepsCountsTowardTheHold)
{
    FixedClock clock;
    QtSessionTimer timer(clock, 5ms);
    QObject context;
    auto stop = std::make_shared<QPromise<void>>();
    stop->start();
    int allowed = 0;
    SleepHold::hold(SleepHold::holdTime, [stop] { return stop->future(); }, [&] { ++allowed; }, timer, &context);
    EXPECT_FALSE(test::waitUntil([&] { return allowed > 0; }, 50ms));
    clock.sleep(SleepHold::holdTime); // boot time moves on, monotonic time stands still
    EXPECT_TRUE(test::waitUntil([&] { return allowed > 0; }));
    EXPECT_EQ(allowed, 1);
    stop->finish();
}

} // namespace
} // namespace vesmar
