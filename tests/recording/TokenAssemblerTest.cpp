#include "recording/TokenAssembler.h"

#include "FakeSpeechEngine.h"

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using test::tok;

TEST(TokenAssembler, TextLeavesOutSpecialTokensAndTurnsWordMarksIntoBlanks)
{
    const std::vector<TimedToken> tokens{tok("\u2581Hello", 0, 1), tok("<unk>", 1, 1), tok("", 1, 1),
                                         tok("\u2581wor", 1, 2), tok("ld\t", 2, 3), tok("<pad>", 3, 3)};
    EXPECT_EQ(TokenAssembler::text(tokens), QStringLiteral("Hello world"));
}

TEST(TokenAssembler, SpecialTokensAloneSettleNothing)
{
    TokenAssembler a;
    const std::vector<TimedToken> tokens{tok("<blank>", 0, 1), tok("<unk>", 1, 2)};
    EXPECT_EQ(a.update(0, tokens, 2, false), (TokenAssembler::Output{{}, QString()}));
}

TEST(TokenAssembler, WordsAreBuiltFromPiecesAndBareBoundaries)
{
    TokenAssembler a;
    const std::vector<TimedToken> tokens{tok("\u2581", 0.0, 0.1), tok("one", 0.2, 0.4), tok("\u2581tw", 0.5, 0.6),
                                         tok("o.", 0.6, 0.8)};
    const auto out = a.update(0, tokens, 4, true);
    ASSERT_EQ(out.settled.size(), 1u);
    EXPECT_EQ(out.settled[0], (Segment{0.2, 0.8, QStringLiteral("one two.")}));
    EXPECT_EQ(out.volatileText, QString());
}

TEST(TokenAssembler, LastStableWordStaysVolatileUntilTheFinalUpdate)
{
    TokenAssembler a;
    std::vector<TimedToken> tokens{tok("\u2581Good", 0, 0.3), tok("\u2581morning.", 0.3, 0.8), tok("\u2581All", 0.9, 1.0),
                                   tok("\u2581here", 1.1, 1.3)};
    auto out = a.update(0, tokens, 3, false);
    ASSERT_EQ(out.settled.size(), 1u);
    EXPECT_EQ(out.settled[0].text, QStringLiteral("Good morning."));
    EXPECT_EQ(out.volatileText, QStringLiteral("All here"));
    EXPECT_EQ(a.consumedWords(), 2);

    // A revision below the stable count keeps the stable tokens; a lower stable count is ignored.
    const std::vector<TimedToken> revised{tok("\u2581there", 1.1, 1.4)};
    out = a.update(1, revised, 1, false);
    EXPECT_EQ(a.stableCount(), 3);
    EXPECT_EQ(a.tokens().size(), 4u);
    EXPECT_EQ(out.volatileText, QStringLiteral("All there"));

    out = a.update(4, {}, 0, true);
    ASSERT_EQ(out.settled.size(), 1u);
    EXPECT_EQ(out.settled[0], (Segment{0.9, 1.4, QStringLiteral("All there")}));
    EXPECT_EQ(out.volatileText, QString());
}

TEST(TokenAssembler, FromBeyondTheEndAppends)
{
    TokenAssembler a;
    a.update(0, std::vector<TimedToken>{tok("\u2581a", 0, 0.1)}, 0, false);
    a.update(7, std::vector<TimedToken>{tok("\u2581b", 0.2, 0.3)}, 0, false);
    EXPECT_EQ(a.tokens().size(), 2u);
}

struct GroupCase {
    const char* name;
    std::vector<TimedWord> words;
    int segments; // closed by add alone
};

class SegmentGrouperCases : public testing::TestWithParam<GroupCase> {};

TEST_P(SegmentGrouperCases, ClosesWhereExpected)
{
    SegmentGrouper g;
    int closed = 0;
    for (const auto& w : GetParam().words)
        closed += int(g.add(w).size());
    EXPECT_EQ(closed, GetParam().segments);
}

std::vector<TimedWord> manyWords(int n)
{
    std::vector<TimedWord> words;
    for (int i = 0; i < n; ++i)
        words.push_back({QStringLiteral("w"), i * 0.1, i * 0.1 + 0.05});
    return words;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentGrouperCases,
    testing::Values(GroupCase{"gapOfExactlyOneSecondKeeps", {{"a", 0, 1}, {"b", 2.0, 2.5}}, 0},
                    GroupCase{"gapAboveOneSecondCloses", {{"a", 0, 1}, {"b", 2.01, 2.5}}, 1},
                    GroupCase{"ellipsisCloses", {{"so...", 0, 1}}, 1},
                    GroupCase{"quoteAfterStopDoesNot", {{"end.\"", 0, 1}}, 0},
                    GroupCase{"questionCloses", {{"why?", 0, 1}}, 1},
                    GroupCase{"fortyWordsClose", manyWords(40), 1},
                    GroupCase{"thirtyNineDoNot", manyWords(39), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SegmentGrouper, FlushJoinsPendingWords)
{
    SegmentGrouper g;
    g.add({QStringLiteral("a"), 0, 1});
    g.add({QStringLiteral("b"), 1.5, 2});
    EXPECT_EQ(g.flush(), (Segment{0, 2, QStringLiteral("a b")}));
    EXPECT_FALSE(g.flush());
}

} // namespace
} // namespace vesmar
