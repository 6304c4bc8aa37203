#include "audio/AudioSpan.h"
#include "audio/InputLimits.h"
#include "audio/SignalWatch.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesmar;
using Seconds = InputLimits::Seconds;

TEST(InputLimits, ClampsEachValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        InputLimits given;
        double noData, reconnect, zero, quiet, callSilence;
    } cases[] = {
        {{Seconds(3), Seconds(5), 10, 40, 60}, 3, 5, 10, 40, 60},
        {{Seconds(0), Seconds(0), 10, 40, 60}, 0.01, 0.01, 10, 40, 60},
        {{Seconds(3), Seconds(1), 10, 40, 60}, 3, 3, 10, 40, 60},
        {{Seconds(3), Seconds(5), nan, -5, inf}, 3, 5, 10, 0.1, 60},
        {{Seconds(3), Seconds(5), 0.1, 0.05, -inf}, 3, 5, 0.1, 0.1, 60},
        {{Seconds(nan), Seconds(5), 10, 40, 60}, 0.01, 5, 10, 40, 60},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.given.noData().count(), c.noData);
        EXPECT_DOUBLE_EQ(c.given.reconnect().count(), c.reconnect);
        EXPECT_DOUBLE_EQ(c.given.zero(), c.zero);
        EXPECT_DOUBLE_EQ(c.given.quiet(), c.quiet);
        EXPECT_DOUBLE_EQ(c.given.callSilence(), c.callSilence);
        EXPECT_EQ(c.given.clamped(), c.given);
    }
}

TEST(InputLimits, TextNamesEveryValue)
{
    const InputLimits limits(Seconds(0), Seconds(0), 10, 40.5, 60);
    EXPECT_EQ(limits.text(),
              "noData 0.01 seconds, reconnect 0.01 seconds, zero 10.0, quiet 40.5, callSilence 60.0");
}

TEST(AudioSpan, JsonRoundTripAndStrictReading)
{
    const AudioGap gap{1.5, 3, GapReason::deviceChanged};
    const QJsonObject object = toJson(gap);
    EXPECT_EQ(object.value("reason").toString(), "deviceChanged");
    EXPECT_EQ(audioGapFromJson(object), gap);
    EXPECT_EQ(audioSpanFromJson(toJson(AudioSpan{2, 12})), (AudioSpan{2, 12}));

    const char* const bad[] = {
        R"({"start": 1, "end": 2, "reason": "DeviceChanged"})",
        R"({"start": 1, "end": 2, "reason": "other"})",
        R"({"start": 1, "end": 2})",
        R"({"start": 1, "reason": "noData"})",
        R"({"start": "1", "end": 2, "reason": "noData"})",
    };
    for (const char* text : bad)
        EXPECT_FALSE(audioGapFromJson(QJsonDocument::fromJson(text).object())) << text;
}

namespace {

// A block whose RMS level lies at the given dBFS.
void feedLevel(SignalWatch& watch, float db, std::int64_t start)
{
    const float level = std::pow(10.0f, db / 20.0f);
    watch.update(level * 1.4f, level, start);
}

} // namespace

TEST(SignalWatch, ZeroRunsAreKeptWhenLongEnough)
{
    SignalWatch watch;
    watch.keepZeroRuns = 10;
    std::int64_t at = 0;
    auto feed = [&](int blocks, float peak) {
        for (int i = 0; i < blocks; ++i, at += 1600)
            watch.update(peak, peak, at);
    };
    feed(20, 0.1f);      // up to 32000
    feed(100, 6.1e-05f); // 10 s of zero blocks from sample 32000
    EXPECT_EQ(watch.zeroSamples, 160000);
    EXPECT_EQ(watch.quietSamples, 0);
    feed(1, 6.2e-05f);
    ASSERT_EQ(watch.zeroRuns.size(), 1u);
    EXPECT_EQ(watch.zeroRuns[0], (AudioSpan{2, 12}));
    feed(99, 0.0f);
    feed(1, 0.1f);
    EXPECT_EQ(watch.zeroRuns.size(), 1u); // 99 blocks are too short
    feed(100, 0.0f);
    watch.closeZeroRun(); // the end of the recording closes an open run
    EXPECT_EQ(watch.zeroRuns.size(), 2u);
    EXPECT_EQ(watch.zeroSamples, 0);
}

TEST(SignalWatch, FlatRunsStayWithinTenDecibels)
{
    SignalWatch watch;
    std::int64_t at = 0;
    for (const float db : {-50.0f, -45.0f, -40.5f})
        feedLevel(watch, db, at += 1600);
    EXPECT_EQ(watch.quietSamples, 4800);
    feedLevel(watch, -39.9f, at += 1600);
    EXPECT_EQ(watch.quietSamples, 1600);

    // A band of exactly 10 dB continues the run.
    SignalWatch exact;
    exact.update(1.0f, 1.0f, 0);
    exact.update(0.5f, 0.31622776f, 1600);
    ASSERT_LE(exact.quietHigh - exact.quietLow, 10.0f);
    EXPECT_EQ(exact.quietSamples, 3200);

    // A zero block ends the run; the next block starts a new one.
    watch.update(0.0f, 0.0f, at += 1600);
    EXPECT_EQ(watch.quietSamples, 0);
    feedLevel(watch, -20.0f, at += 1600);
    EXPECT_EQ(watch.quietSamples, 1600);

    // Silence measured as level 0 counts as the lowest level, never minus infinity.
    SignalWatch silent;
    silent.update(0.01f, 0.0f, 0);
    EXPECT_TRUE(std::isfinite(silent.quietLow));
    EXPECT_LT(silent.quietLow, -758.0f);
}
