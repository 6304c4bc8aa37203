/*
 * Checks the small value types of the recorder with literal inputs: the mapping of a level to a
 * meter fraction, the key built from folder and stem, equality, and the clean-up of a meeting's
 * plan.
 */
#include "recorder/RecorderTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesmar {
namespace {

TEST(InputLevelMeter, Fraction)
{
    // The fraction is linear in decibels from -60 to 0 and clamped outside that range: 0.0316228
    // is -30 dB, so (-30 + 60) / 60 = 0.5. NaN counts as silence.
    const std::pair<float, double> cases[] = {
        {0.0f, 0},   {-0.5f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {0.001f, 0}, {0.0001f, 0},
        {1.0f, 1},   {2.0f, 1},  {0.0316228f, 0.5},
    };
    for (const auto& [level, fraction] : cases)
        EXPECT_NEAR(InputLevelMeter::fraction(level), fraction, 1e-6) << level;
}

TEST(RecorderTypes, FinishProblemKey)
{
    EXPECT_EQ(finishProblemKey(MeetingFiles("/", "s")), "//s");
    EXPECT_EQ(finishProblemKey(MeetingFiles("/m/", "s")), "/m/s");
    EXPECT_EQ(finishProblemKey(MeetingFiles("/m", "s")), "/m/s");
}

TEST(RecorderTypes, ValuesCompareByEveryPart)
{
    EXPECT_NE(ModelState::preparing(), ModelState::preparing(0.0));
    EXPECT_EQ(ModelState::downloading(0.5), ModelState::downloading(0.5));
    EXPECT_NE(ModelState::failed(), ModelState::failed(DownloadProblem::refused));
    const RecordingJournal::Entry entry("/m", "s", QDateTime(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc()), "pl");
    const InterruptedRecording a{entry, 1.0}, b{entry, 2.0};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a.id(), "/m/s.wav");
}

TEST(MeetingExtractsPlan, GoalTrimmedAndOldIdentifiersRenamed)
{
    EXPECT_EQ(MeetingExtractsPlan::make(" \n\t ", std::nullopt), MeetingExtractsPlan{});
    const auto plan = MeetingExtractsPlan::make("  Decide the budget\n", QStringList{"zadania", "summary", "template:x"});
    EXPECT_EQ(plan.goal, "Decide the budget");
    EXPECT_EQ(plan.chosen, (QStringList{"tasks", "summary", "template:x"}));
    // An empty choice stays an empty list; it does not fall back to the absent choice that the
    // default plan has.
    EXPECT_EQ(MeetingExtractsPlan::make("", QStringList{}).chosen, QStringList{});
}

} // namespace
} // namespace vesmar
