/*
 * Checks how a flat list of meetings is split into sections for today, yesterday and calendar
 * months. The tests build summaries that hold little more than a stem and a start, and pass them
 * to MeetingSection::group with a "now" and a time zone. Because "now" is an argument, the outcome
 * does not depend on the day the tests run. Whole layouts are reduced to kinds with stems, so one
 * comparison covers the sections, their order and the order inside them.
 */
#include "meetings/MeetingSection.h"

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

using Kind = MeetingSection::Kind;

const QTimeZone kZone(QByteArrayLiteral("Europe/Warsaw"));

// State, duration and transcript keep their defaults; the sections expected below follow from the
// start and the stem alone.
MeetingSummary meeting(const QString& stem, const QDateTime& startedAt)
{
    MeetingSummary summary{MeetingFiles(QStringLiteral("/m"), stem)};
    summary.startedAt = startedAt;
    return summary;
}

QDateTime at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kZone);
}

// Kinds with the stems of each section.
QList<std::pair<Kind, QStringList>> shape(const QList<MeetingSection>& sections)
{
    QList<std::pair<Kind, QStringList>> out;
    for (const MeetingSection& section : sections) {
        QStringList stems;
        for (const MeetingSummary& summary : section.meetings)
            stems.append(summary.id());
        out.append({section.kind, stems});
    }
    return out;
}

} // namespace

TEST(MeetingSection, GroupsTodayYesterdayAndMonths)
{
    EXPECT_TRUE(MeetingSection::group({}, at(2025, 3, 10, 15, 0), kZone).isEmpty());

    // The input is deliberately out of order: "d" of February stands first but must end up below
    // "a", "b" and "c".
    const QList<MeetingSummary> meetings{
        meeting("d", at(2025, 2, 28, 10, 0)),
        meeting("b", at(2025, 3, 9, 23, 59)),
        meeting("a", at(2025, 3, 10, 9, 0)),
        meeting("c", at(2025, 3, 8, 10, 0)),
        meeting("e", at(2024, 3, 8, 10, 0)),
    };
    const auto sections = MeetingSection::group(meetings, at(2025, 3, 10, 15, 0), kZone);
    // 8 March is two days before "now", so it falls to its month although that month is the
    // current one. March 2024 stays apart from March 2025.
    EXPECT_EQ(shape(sections), (QList<std::pair<Kind, QStringList>>{{Kind::today(), {"a"}},
                                                                    {Kind::yesterday(), {"b"}},
                                                                    {Kind::monthOf(2025, 3), {"c"}},
                                                                    {Kind::monthOf(2025, 2), {"d"}},
                                                                    {Kind::monthOf(2024, 3), {"e"}}}));
    EXPECT_EQ(sections[2].id(), Kind::monthOf(2025, 3));
    EXPECT_NE(qHash(Kind::monthOf(2025, 3)), qHash(Kind::monthOf(2024, 3)));
}

TEST(MeetingSection, DayBoundariesAreThoseOfTheZone)
{
    // The first of a month: the last day of the month before is yesterday.
    const auto first = MeetingSection::group(
        {meeting("a", at(2025, 2, 28, 18, 0)), meeting("b", at(2025, 2, 3, 8, 0)), meeting("c", at(2025, 3, 1, 0, 0)),
         meeting("d", at(2025, 2, 28, 23, 59, 59))},
        at(2025, 3, 1, 12, 0), kZone);
    // A start at exactly 00:00 belongs to the new day, and one at 23:59:59 to the day before. "b"
    // gets a February section although yesterday is in February too.
    EXPECT_EQ(shape(first), (QList<std::pair<Kind, QStringList>>{{Kind::today(), {"c"}},
                                                                 {Kind::yesterday(), {"d", "a"}},
                                                                 {Kind::monthOf(2025, 2), {"b"}}}));

    // New Year's Day: the last day of the year before is yesterday, its December a month.
    const auto newYear = MeetingSection::group(
        {meeting("a", at(2024, 12, 31, 23, 0)), meeting("b", at(2024, 12, 5, 9, 0)), meeting("c", at(2025, 1, 1, 8, 0))},
        at(2025, 1, 1, 12, 0), kZone);
    EXPECT_EQ(shape(newYear), (QList<std::pair<Kind, QStringList>>{{Kind::today(), {"c"}},
                                                                   {Kind::yesterday(), {"a"}},
                                                                   {Kind::monthOf(2024, 12), {"b"}}}));

    // 23:30 UTC on the 9th is already the 10th in Warsaw.
    const QDateTime lateUtc(QDate(2025, 3, 9), QTime(23, 30), QTimeZone::utc());
    const auto inWarsaw = MeetingSection::group({meeting("a", lateUtc)}, at(2025, 3, 10, 15, 0), kZone);
    EXPECT_EQ(inWarsaw[0].kind, Kind::today());
    // 15:00 in Warsaw is 14:00 UTC on the 10th, so in UTC the same meeting on the 9th is one day
    // back.
    const auto inUtc = MeetingSection::group({meeting("a", lateUtc)}, at(2025, 3, 10, 15, 0), QTimeZone::utc());
    EXPECT_EQ(inUtc[0].kind, Kind::yesterday());
}

TEST(MeetingSection, LaterMeetingsComeFirstAndEqualStartsByGreaterStem)
{
    const auto sections = MeetingSection::group(
        {meeting("2025-03-02_1000", at(2025, 3, 2, 10, 0)), meeting("2025-03-10_0900", at(2025, 3, 10, 9, 0)),
         meeting("2025-03-25_1000", at(2025, 3, 25, 10, 0)), meeting("2025-03-10_0900-2_x", at(2025, 3, 10, 9, 0))},
        at(2025, 3, 10, 15, 0), kZone);
    // March occurs twice because a meeting later than "now" goes above today, so a kind alone does
    // not identify a section in the list. Of the two 09:00 starts, the longer stem is the greater,
    // as the other is its prefix.
    EXPECT_EQ(shape(sections),
              (QList<std::pair<Kind, QStringList>>{{Kind::monthOf(2025, 3), {"2025-03-25_1000"}},
                                                   {Kind::today(), {"2025-03-10_0900-2_x", "2025-03-10_0900"}},
                                                   {Kind::monthOf(2025, 3), {"2025-03-02_1000"}}}));
}
