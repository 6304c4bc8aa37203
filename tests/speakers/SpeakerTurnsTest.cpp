#include "speakers/MeetingSpeakers.h"

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

using Turn = MeetingSpeakers::Turn;
using Voices = std::vector<std::optional<int>>;
using Sides = std::vector<std::optional<CallSide>>;

MeetingSpeakers record(const QList<Turn>& turns, int voices, const std::map<int, CallSide>& sides = {},
                       const std::map<int, QString>& names = {})
{
    MeetingSpeakers r;
    r.createdAt = QDateTime(QDate(2026, 3, 5), QTime(15, 0), Qt::UTC);
    for (int id = 1; id <= voices; ++id) {
        MeetingSpeakers::Voice v;
        v.id = id;
        if (const auto s = sides.find(id); s != sides.end())
            v.side = s->second;
        if (const auto n = names.find(id); n != names.end())
            v.name = n->second;
        r.voices.append(v);
    }
    r.turns = turns;
    return r;
}

QList<Segment> segments(std::initializer_list<std::pair<double, double>> spans)
{
    QList<Segment> out;
    for (const auto& [start, end] : spans)
        out.append(Segment{start, end, "x"});
    return out;
}

TEST(SpeakerTurns, Flattening)
{
    struct Case {
        const char* name;
        QList<Turn> turns;
        QList<Turn> flat;
    };
    const std::vector<Case> cases = {
        {"partial overlap splits at its middle", {{0, 10, 1, {}}, {5, 15, 2, {}}}, {{0, 7.5, 1, {}}, {7.5, 15, 2, {}}}},
        {"a short turn cuts a long one in three",
         {{0, 20, 1, {}}, {5, 10, 2, {}}},
         {{0, 5, 1, {}}, {5, 10, 2, {}}, {10, 20, 1, {}}}},
        {"identical turns go to the smaller id", {{3, 6, 2, {}}, {3, 6, 1, {}}}, {{3, 6, 1, {}}}},
        {"touching turns of one voice join; empty ones drop",
         {{0, 5, 1, {}}, {5, 8, 1, {}}, {9, 9, 2, {}}},
         {{0, 8, 1, {}}}},
        {"a gap stays a gap", {{0, 2, 1, {}}, {4, 6, 2, {}}}, {{0, 2, 1, {}}, {4, 6, 2, {}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerTurns::flattenTurns(c.turns), c.flat) << c.name;
}

TEST(SpeakerTurns, SegmentsNeedMoreThanSixtyPercentOfOnePerson)
{
    struct Case {
        const char* name;
        QList<Turn> turns;
        std::map<int, QString> names;
        QList<Segment> segments;
        Voices expected;
    };
    const std::vector<Case> cases = {
        {"no turns", {}, {}, segments({{0, 1}}), {std::nullopt}},
        {"halves", {{0, 10, 1, {}}, {5, 15, 2, {}}}, {}, segments({{6, 9}, {0, 8}}), {std::nullopt, 1}},
        {"70 and 30", {{0, 7, 1, {}}, {7, 10, 2, {}}}, {}, segments({{0, 10}}), {1}},
        {"exactly 60", {{0, 6, 1, {}}, {6, 10, 2, {}}}, {}, segments({{0, 10}}), {std::nullopt}},
        {"in a gap", {{0, 2, 1, {}}, {4, 6, 2, {}}}, {}, segments({{2.5, 3.5}}), {std::nullopt}},
        {"one person of two voices",
         {{0, 3, 1, {}}, {3, 6, 2, {}}, {6, 10, 3, {}}},
         {{1, "Ann"}, {3, " ann "}},
         segments({{0, 10}}),
         {3}},
        {"equal weights take the smaller id",
         {{0, 3.5, 1, {}}, {3.5, 7, 3, {}}, {7, 10, 2, {}}},
         {{1, "Ann"}, {3, "ANN"}},
         segments({{0, 10}}),
         {1}},
        {"point segments", {{3, 5, 2, {}}, {5, 6, 1, {}}}, {}, segments({{4, 4}, {5, 5}, {8, 8}}), {2, 1, std::nullopt}},
    };
    for (const Case& c : cases) {
        const MeetingSpeakers r = record(c.turns, 3, {}, c.names);
        EXPECT_EQ(r.assignSegments(c.segments, {}), c.expected) << c.name;
    }
}

TEST(SpeakerTurns, CallSidesAndGapFilling)
{
    const std::map<int, CallSide> sides = {{1, CallSide::me}, {2, CallSide::them}, {3, CallSide::them}};
    // Voice 2 speaks in the first and fourth segments only.
    const QList<Turn> turns = {{0, 2, 2, {}}, {6, 8, 2, {}}, {10, 11, 3, {}}};
    const QList<Segment> segs = segments({{0, 2}, {2, 4}, {4, 6}, {6, 8}});
    const Sides them(4, CallSide::them);
    EXPECT_EQ(record(turns, 3, sides).assignSegments(segs, them), (Voices{2, 2, 2, 2}));

    // A turn of the side speaks in the third segment, but no voice holds it: no fill.
    QList<Turn> marked = turns;
    marked.append({{4.5, 5.0, 2, {}}, {5.0, 5.5, 3, {}}});
    EXPECT_EQ(record(marked, 3, sides).assignSegments(segs, them), (Voices{2, std::nullopt, std::nullopt, 2}));

    // Voices 2 and 3 named alike around the gap: the gap takes the voice before it.
    const QList<Turn> alike = {{0, 2, 2, {}}, {6, 8, 3, {}}};
    EXPECT_EQ(record(alike, 3, sides, {{2, "Bo"}, {3, "bo"}}).assignSegments(segs, them), (Voices{2, 2, 2, 3}));
    EXPECT_EQ(record(alike, 3, sides).assignSegments(segs, them), (Voices{2, std::nullopt, std::nullopt, 3}));

    // The one voice of a side takes every segment of that side.
    const Sides mixed = {CallSide::me, CallSide::them, CallSide::me, std::nullopt};
    EXPECT_EQ(record(turns, 3, sides).assignSegments(segs, mixed), (Voices{1, std::nullopt, 1, 2}));

    // A gap at the end, or before the other side, stays empty; past the sides list the base
    // result holds and nothing is filled.
    EXPECT_EQ(record(turns, 3, sides).assignSegments(segs, Sides{CallSide::them, CallSide::them}),
              (Voices{2, std::nullopt, std::nullopt, 2}));
    const Sides gapBeforeMe = {CallSide::them, CallSide::them, CallSide::me, CallSide::them};
    EXPECT_EQ(record(turns, 3, sides).assignSegments(segs, gapBeforeMe), (Voices{2, std::nullopt, 1, 2}));
}

TEST(SpeakerTurns, HeadsAndNames)
{
    const MeetingSpeakers r = record({}, 3, {}, {{1, "Ann"}, {2, "ann"}});
    const Voices voices = {1, std::nullopt, 2, 3, 3, 1};
    EXPECT_EQ(r.speakerHeads(voices), (Voices{1, std::nullopt, std::nullopt, 3, std::nullopt, 1}));
    const auto names = r.speakerNames(voices, [](int v) { return QStringLiteral("Speaker %1").arg(v); });
    const std::vector<std::optional<QString>> expected = {"Ann", std::nullopt, "ann", "Speaker 3", "Speaker 3", "Ann"};
    EXPECT_EQ(names, expected);
}

} // namespace
