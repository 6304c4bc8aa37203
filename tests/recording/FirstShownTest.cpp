#include "recording/FirstShown.h"

#include <gtest/gtest.h>

namespace vesmar {
namespace {

TEST(FirstShown, SummaryLines)
{
    EXPECT_EQ(FirstShown::Summary::of({}).line(), QStringLiteral("first shown: median n/a, p90 n/a, max n/a (0 tokens)"));
    EXPECT_EQ(FirstShown::Summary::of({2.5, 0.4, 1.0}).line(),
              QStringLiteral("first shown: median 1.00 s, p90 2.50 s, max 2.50 s (3 tokens)"));
    std::vector<double> ten;
    for (int i = 1; i <= 10; ++i)
        ten.push_back(i);
    const auto s = FirstShown::Summary::of(ten);
    EXPECT_EQ(*s.median, 5.5);
    EXPECT_EQ(*s.p90, 9.0);
}

TEST(FirstShown, PreviewReachingATokenFirstGivesItsLag)
{
    FirstShown shown;
    shown.recordShown({2.2}, 3.0);
    shown.recordTokens(0, {2.2}, 5.0);
    ASSERT_EQ(shown.lags().size(), 1u);
    EXPECT_NEAR(shown.lags()[0], 0.8, 1e-9);
}

TEST(FirstShown, RevisedPositionKeepsItsFirstTimeAndLargeRetainedAppends)
{
    FirstShown shown;
    shown.recordTokens(0, {1.0}, 4.0);
    shown.recordTokens(0, {1.1}, 6.0);
    EXPECT_EQ(shown.firstSeen(), (std::vector<double>{4.0}));
    shown.recordTokens(9, {2.0}, 7.0);
    EXPECT_EQ(shown.starts(), (std::vector<double>{1.1, 2.0}));
}

TEST(FirstShownLog, CountsPreviewResults)
{
    FirstShownLog log;
    log.onPreview(1.0, {});
    log.onPreview(2.0, {1.5});
    const auto state = log.snapshot();
    EXPECT_EQ(state.previewResults, 2);
    EXPECT_EQ(state.previewResultsWithWords, 1);
    EXPECT_EQ(state.shown.steps().size(), 1u);
}

} // namespace
} // namespace vesmar
