#include "speakers/SpeakerLabels.h"

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

SpeakerLabel voice(int v) { return SpeakerLabel{SpeakerLabel::Voice{v}}; }
SpeakerLabel person(const QString& n) { return SpeakerLabel{SpeakerLabel::Person{n}}; }
const SpeakerLabel me{SpeakerLabel::Me{}};
const SpeakerLabel them{SpeakerLabel::Them{}};

MeetingSpeakers speakers()
{
    MeetingSpeakers record = MeetingSpeakers::makeCall({}, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC),
                                                       std::nullopt, {{0, 1, "a"}, {1, 2, "b"}}, {{2, 3, "m"}});
    record.voices[0].name = "  Ann   Lee ";
    return record; // 1 Ann Lee (them), 2 unnamed (them), 3 unnamed (me)
}

TEST(SpeakerLabels, Names)
{
    const MeetingSpeakers record = speakers();
    const std::vector<std::optional<SpeakerLabel>> labels = {std::nullopt, them, me, person(" Zed "), voice(1),
                                                             voice(2),     voice(3), voice(7)};
    const auto unnamed = [](int v) { return QStringLiteral("Speaker %1").arg(v); };
    const auto side = [](CallSide s) { return s == CallSide::me ? QStringLiteral("Me") : QStringLiteral("Them"); };
    using Names = std::vector<std::optional<QString>>;
    EXPECT_EQ(CallSides::labelNames(labels, &record, unnamed, QStringLiteral("Kim"), side),
              (Names{std::nullopt, "Them", "Kim", " Zed ", "Ann Lee", "Speaker 2", "Kim", "Speaker 7"}));
    EXPECT_EQ(CallSides::labelNamesWithoutMe(labels, &record, unnamed, side),
              (Names{std::nullopt, "Them", "Me", " Zed ", "Ann Lee", "Speaker 2", "Me", "Speaker 7"}));
    EXPECT_EQ(CallSides::labelNames(labels, nullptr, unnamed, std::nullopt, side),
              (Names{std::nullopt, "Them", "Me", " Zed ", "Speaker 1", "Speaker 2", "Speaker 3", "Speaker 7"}));
    EXPECT_TRUE(CallSides::labelNames({}, &record, unnamed, std::nullopt, side).empty());
}

TEST(SpeakerLabels, KeysAndHeadings)
{
    const MeetingSpeakers record = speakers();
    using Key = CallSides::LabelKey;
    EXPECT_EQ(CallSides::labelKey(person("ANN LEE"), &record, std::nullopt), (Key{QStringLiteral("ann lee")}));
    EXPECT_EQ(CallSides::labelKey(voice(1), &record, std::nullopt), (Key{QStringLiteral("ann lee")}));
    EXPECT_EQ(CallSides::labelKey(voice(3), &record, QStringLiteral("Kim")), (Key{QStringLiteral("kim")}));
    EXPECT_EQ(CallSides::labelKey(me, &record, std::nullopt), std::nullopt);
    EXPECT_EQ(CallSides::labelKey(voice(2), nullptr, std::nullopt), (Key{2}));

    const std::vector<std::optional<SpeakerLabel>> labels = {voice(1), person("ann lee"), std::nullopt, voice(1),
                                                             them,     them,              me,           voice(3)};
    const std::vector<std::optional<SpeakerLabel>> expected = {voice(1), std::nullopt, std::nullopt, std::nullopt,
                                                               them,     std::nullopt, me,           std::nullopt};
    EXPECT_EQ(CallSides::segmentLabels(labels, &record, QStringLiteral("Kim")), expected);

    // Without an own name the user's side is still a speaker: the first such label is a heading.
    using Labels = std::vector<std::optional<SpeakerLabel>>;
    const struct {
        Labels labels;
        Labels headings;
    } unidentified[] = {
        {{me, me, them, std::nullopt, them}, {me, std::nullopt, them, std::nullopt, std::nullopt}},
        {{std::nullopt, voice(3), me, voice(1)}, {std::nullopt, voice(3), std::nullopt, voice(1)}},
    };
    for (const auto& c : unidentified)
        EXPECT_EQ(CallSides::segmentLabels(c.labels, &record, std::nullopt), c.headings);
}

} // namespace
