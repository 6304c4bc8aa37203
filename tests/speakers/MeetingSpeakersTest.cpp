/*
 * Checks how a meeting's speaker record is built from diarized turns, turned into JSON, kept in
 * the meeting's file and asked about its voices. Most tests start from model(), analysedAt and
 * either sample() or a fresh make() or makeCall(). The storage tests then work on a temporary
 * meeting folder and compare the file before and after a call. Voice ids count from 1 while the
 * voices list counts from 0, so voices[1] is the voice with id 2.
 */
#include "speakers/MeetingSpeakers.h"

#include "SpeakerTestFiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

using Turn = Diarization::Turn;

// On a whole second, because JSON keeps no fraction; otherwise records that went through a file
// would not equal sample().
const QDateTime analysedAt(QDate(2026, 3, 5), QTime(15, 0, 0), Qt::UTC);

MeetingRecord::Model model()
{
    return MeetingRecord::Model("speaker model", "CC-BY-4.0", "credits");
}

// B speaks first and becomes voice 1, A becomes voice 2. Voice 1 has a name and a link but no
// suggestions, voice 2 the reverse, so comparing the whole record covers optional fields both set
// and unset.
MeetingSpeakers sample()
{
    MeetingSpeakers record = MeetingSpeakers::make(model(), analysedAt, 3,
                                                   {{0, 4, "B"}, {4, 9, "A"}, {9, 12, "B"}});
    record.voices[0].name = "Ann";
    record.voices[0].remembered = "1D6A3E2C-0000-4000-8000-000000000001";
    record.voices[1].suggestions = QStringList{"X", "Y"};
    return record;
}

TEST(MeetingSpeakers, CleanedNames)
{
    // Outer white space goes and inner runs become one plain space. The em space and the no-break
    // space count as white space too, and a name with nothing else in it becomes nullopt, not an
    // empty string.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"  Ann   Lee \n", "Ann Lee"},
        {"\t\n \u2003", std::nullopt},
        {"", std::nullopt},
        {"Zoë\u00a0Kowalska", "Zoë Kowalska"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(cleanedSpeakerName(name), expected) << name.toStdString();
}

TEST(MeetingSpeakers, NumbersVoicesByTheirFirstSortedTurn)
{
    // Invalid turns are dropped; equal starts order by end, then the diarizer's order.
    const MeetingSpeakers record = MeetingSpeakers::make(
        model(), analysedAt, std::nullopt,
        {{5, 5, "Z"}, {3, 8, "A"}, {3, 6, "B"}, {1, 2, "C"}, {3, 8, "D"}, {9, 7, "E"}});
    ASSERT_EQ(record.voices.size(), 4);
    const QList<MeetingSpeakers::Turn> expected = {{1, 2, 1, {}}, {3, 6, 2, {}}, {3, 8, 3, {}}, {3, 8, 4, {}}};
    EXPECT_EQ(record.turns, expected);
    for (const auto& voice : record.voices)
        EXPECT_FALSE(voice.side || voice.name || voice.suggestions);

    // With no valid turn left the result is a record without voices, not a failure.
    EXPECT_TRUE(MeetingSpeakers::make(model(), analysedAt, 2, {{4, 4, "A"}, {5, 1, "B"}}).voices.isEmpty());
}

TEST(MeetingSpeakers, CallRecordPutsTheMicrophoneLast)
{
    // The first list is the other side, the second the user's. There y starts at 0 and gets id 1,
    // x gets 2. The labels a and b on the user's side fold into the single voice 3, whatever the
    // diarizer called them.
    const MeetingSpeakers record = MeetingSpeakers::makeCall(model(), analysedAt, 2, {{2, 5, "x"}, {0, 3, "y"}},
                                                             {{0, 3, "a"}, {6, 7, "b"}});
    ASSERT_EQ(record.voices.size(), 3);
    EXPECT_EQ(record.voices[0].side, CallSide::them);
    EXPECT_EQ(record.voices[1].side, CallSide::them);
    EXPECT_EQ(record.voices[2].side, CallSide::me);
    // The two turns from 0 to 3 tie on both start and end, and the one of the lower voice id
    // stands first.
    const QList<MeetingSpeakers::Turn> expected = {{0, 3, 1, {}}, {0, 3, 3, {}}, {2, 5, 2, {}}, {6, 7, 3, {}}};
    EXPECT_EQ(record.turns, expected);
    EXPECT_EQ(record.myVoice()->id, 3);

    // A turn from 3 to 3 is dropped here as well, so the user gets no voice and myVoice() is null.
    // Callers must test it before use.
    const MeetingSpeakers silentMic = MeetingSpeakers::makeCall(model(), analysedAt, 2, {{2, 5, "x"}}, {{3, 3, "a"}});
    EXPECT_EQ(silentMic.voices.size(), 1);
    EXPECT_EQ(silentMic.myVoice(), nullptr);
}

TEST(MeetingSpeakers, JsonRoundTripLosesOnlyTheFractionOfASecond)
{
    MeetingSpeakers record = sample();
    record.createdAt = analysedAt.addMSecs(400);
    auto read = MeetingSpeakers::fromJson(record.toJson());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->createdAt, analysedAt);
    // The 400 ms are the one expected loss. Putting them back lets a single comparison cover the
    // rest of the record.
    read->createdAt = record.createdAt;
    EXPECT_EQ(*read, record);
    // An unset name is left out of the JSON, not written as null.
    EXPECT_FALSE(record.toJson().value("voices").toArray()[1].toObject().contains("name"));
}

TEST(MeetingSpeakers, StoredReading)
{
    QJsonObject good = sample().toJson();
    QJsonObject noTurns = good;
    noTurns.remove("turns");
    QJsonObject badSide = good;
    // QJson containers are values: voices and voice are copies, so each changed level has to be
    // put back into the one above it. For the same reason good stays untouched.
    QJsonArray voices = badSide["voices"].toArray();
    QJsonObject voice = voices[0].toObject();
    voice["side"] = "left";
    voices[0] = voice;
    badSide["voices"] = voices;
    QJsonObject fractional = good;
    // toJson() writes whole seconds, and the reader refuses a date with a fraction instead of
    // rounding it.
    fractional["createdAt"] = "2026-03-05T15:00:00.250Z";

    struct Case {
        const char* name;
        std::optional<QJsonValue> value;
        // These numbers are positions in the variant that Stored holds, so changing the order of
        // its alternatives changes their meaning here.
        int expected; // 0 speakers, 1 none, 2 unreadable
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, 1},    {"null", QJsonValue(), 1},          {"record", good, 0},
        {"number", QJsonValue(4), 2},     {"without turns", noTurns, 2},     {"bad side", badSide, 2},
        {"fractional date", fractional, 2},
    };
    for (const Case& c : cases) {
        LogCapture log;
        QJsonObject meeting{{"final", QJsonObject{}}};
        if (c.value)
            meeting.insert("speakers", *c.value);
        const auto stored = MeetingSpeakers::Stored::read(meeting);
        EXPECT_EQ(int(stored.value.index()), c.expected) << c.name;
        // A missing key and null both mean that no speakers were stored and are silent; only a
        // value that does not read is logged, once.
        EXPECT_EQ(log.count("A meeting's speakers do not read; ignored: "), c.expected == 2 ? 1 : 0) << c.name;
    }
}

TEST(MeetingSpeakers, WriteNeedsAFinalTranscriptAndKeepsOtherKeys)
{
    MeetingFolder folder;
    QJsonObject meeting = folder.baseJSON();
    // A null "final" counts as no transcript. The refusal comes before any write, so the file must
    // stay the same byte for byte.
    meeting.insert("final", QJsonValue());
    folder.writeJSON(meeting);
    const QByteArray before = fileBytes(folder.files().json());
    const auto refused = sample().write(folder.files());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<MeetingSpeakers::NoFinalTranscript>(refused.error()));
    EXPECT_EQ(fileBytes(folder.files().json()), before);

    meeting.insert("final", finalJson({}));
    // A full write replaces speakers that do not read, unlike renameStored() below, which refuses
    // them. The neighbouring "extracts" must survive it.
    meeting.insert("speakers", "damaged");
    meeting.insert("extracts", QJsonArray{1});
    folder.writeJSON(meeting);
    ASSERT_TRUE(sample().write(folder.files()));
    const QJsonObject written = folder.readJSON();
    EXPECT_EQ(written.value("extracts"), QJsonArray{1});
    const auto stored = MeetingSpeakers::Stored::load(folder.files());
    ASSERT_TRUE(stored && stored->speakers());
    EXPECT_EQ(*stored->speakers(), sample());
}

TEST(MeetingSpeakers, UpdateKeepsUnknownKeysAndNeedsReadableSpeakers)
{
    MeetingFolder folder;
    QJsonObject speakers = sample().toJson();
    // Unknown keys are planted at two depths, in the speakers object and in one voice. An update
    // that rebuilt the JSON from the parsed record would lose them both.
    speakers.insert("future", "kept");
    QJsonArray voices = speakers["voices"].toArray();
    QJsonObject first = voices[0].toObject();
    first.insert("colour", "blue");
    voices[0] = first;
    speakers["voices"] = voices;
    QJsonObject meeting = folder.baseJSON();
    meeting.insert("speakers", speakers); // no "final": an update does not need it
    folder.writeJSON(meeting);

    // The given time equals the stored createdAt, so the rename applies to the analysis the caller
    // saw. The name is cleaned on the way, and the suggestions stay.
    auto renamed = MeetingSpeakers::renameStored(folder.files(), analysedAt, 2, "  Bo \t Ek ", "R2");
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->voices[1].name, "Bo Ek");
    EXPECT_EQ(renamed->voices[1].remembered, "R2");
    EXPECT_EQ(renamed->voices[1].suggestions, (QStringList{"X", "Y"}));
    const QJsonObject written = folder.readJSON().value("speakers").toObject();
    EXPECT_EQ(written.value("future"), "kept");
    EXPECT_EQ(written.value("voices").toArray()[0].toObject().value("colour"), "blue");

    // A blank name drops the name and the link.
    renamed = MeetingSpeakers::renameStored(folder.files(), std::nullopt, 1, " \n ", "R9");
    ASSERT_TRUE(renamed.has_value());
    EXPECT_FALSE(renamed->voices[0].name || renamed->voices[0].remembered);

    // Another analysis, or a voice that is gone: nothing written.
    const QByteArray before = fileBytes(folder.files().json());
    // The first pair has a time one second off with a voice that exists, the second the right time
    // with an unknown voice. Both give the same error.
    for (const auto& [analysis, voice] : std::vector<std::pair<QDateTime, int>>{{analysedAt.addSecs(1), 1}, {analysedAt, 7}}) {
        const auto refused = MeetingSpeakers::renameStored(folder.files(), analysis, voice, "X", std::nullopt);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(std::holds_alternative<MeetingSpeakers::NoSuchVoice>(refused.error()));
    }
    EXPECT_EQ(fileBytes(folder.files().json()), before);

    // meeting still holds the JSON from before the renames; only its speakers become an array,
    // which is not a record.
    meeting.insert("speakers", QJsonArray{});
    folder.writeJSON(meeting);
    LogCapture log;
    const auto unreadable = MeetingSpeakers::renameStored(folder.files(), std::nullopt, 1, "X", std::nullopt);
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(std::holds_alternative<MeetingSpeakers::NotReadable>(unreadable.error()));
}

TEST(MeetingSpeakers, PersonsAndTheUsersVoice)
{
    MeetingSpeakers record = MeetingSpeakers::makeCall(model(), analysedAt, std::nullopt,
                                                       {{0, 1, "a"}, {1, 2, "b"}, {2, 3, "c"}}, {{3, 4, "m"}});
    record.voices[0].name = " ann  LEE";
    record.voices[1].name = "Ann Lee ";
    // Names are compared without regard to case or extra spaces, so " ann  LEE" and "Ann Lee " are
    // one person. Voices 3 and 4 have no names and stay apart, each a person of its own.
    EXPECT_EQ(record.person(1), record.person(2));
    EXPECT_NE(record.person(3), record.person(4));
    // An id that no voice has still gives a person, the one for that bare id.
    EXPECT_EQ(record.person(9), (MeetingSpeakers::Person{MeetingSpeakers::Person::Voice{9}}));
    EXPECT_TRUE(record.isUnnamedMe(4));
    EXPECT_FALSE(record.isUnnamedMe(3));
    // Any name ends the unnamed state, even "Me". Voice 3 never had it, being on the other side.
    record.voices[3].name = "Me";
    EXPECT_FALSE(record.isUnnamedMe(4));
}

TEST(MeetingSpeakers, PrintTurnsTakeTheLongestWithinTheBudget)
{
    MeetingSpeakers record = MeetingSpeakers::make(model(), analysedAt, std::nullopt,
                                                   {{0, 10, "a"}, {20, 120, "a"}, {200, 230, "a"}, {300, 301, "b"}});
    // Voice 1 has turns of 10, 100 and 30 seconds, taken longest first. A budget of 0 still gives
    // the longest. With 120, the 30 would make 130 and the search stops there, although the 10
    // would fit. With 130 the sum meets the budget exactly and is allowed.
    const auto lengths = [&](double seconds) {
        std::vector<double> out;
        for (const auto& t : record.printTurns(1, seconds))
            out.push_back(t.end - t.start);
        return out;
    };
    EXPECT_EQ(lengths(0), std::vector<double>{100});
    EXPECT_EQ(lengths(120), std::vector<double>{100});
    EXPECT_EQ(lengths(130), (std::vector<double>{100, 30}));
    EXPECT_EQ(lengths(1000), (std::vector<double>{100, 30, 10}));
    EXPECT_TRUE(record.printTurns(5, 120).isEmpty());
}

} // namespace
