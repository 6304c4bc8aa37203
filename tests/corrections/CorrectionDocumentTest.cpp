/*
 * Loads a correction document from a meeting folder's JSON and checks what it makes of the stored
 * journal, speakers, sides and own name. The fixture writes a base meeting with a three-segment
 * final transcript, lays extra keys over it and loads the result, so the data goes through its
 * stored JSON form. The tests then follow one order of precedence: whether the journal applies to
 * this transcript, which assignments still hold, and which label, text and choices come out for
 * each segment.
 */
#include "corrections/CorrectionDocument.h"

#include "speakers/SpeakerTestFiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

using Assignment = TranscriptCorrections::Assignment;
using Labels = CorrectionDocument::Labels;

// The same instant as stored text and as a time value. A journal applies when its "final" equals
// it. analysedAt is twenty minutes later and is what a voice assignment must name to stay valid.
const QString finalAt = "2026-03-05T14:40:00Z";
const QDateTime finalTime(QDate(2026, 3, 5), QTime(14, 40, 0), Qt::UTC);
const QDateTime analysedAt(QDate(2026, 3, 5), QTime(15, 0, 0), Qt::UTC);

SpeakerLabel voice(int v) { return SpeakerLabel{SpeakerLabel::Voice{v}}; }
const SpeakerLabel me{SpeakerLabel::Me{}};
const SpeakerLabel them{SpeakerLabel::Them{}};

// The operations below name a segment by index and start together, so their "start" values have to
// repeat 0, 2.5 and 5.
QJsonArray threeSegments()
{
    return {segmentJson(0, 2, "one"), segmentJson(2.5, 4, "two"), segmentJson(5, 6, "three")};
}

// A call: voice 1 and 2 on the far side, voice 3 the user's microphone.
QJsonObject callSpeakers(const QString& name1 = {}, const QString& name3 = {})
{
    // The turns have the same times as the three segments: "a" covers segment 0, "b" segment 2 and
    // "m" segment 1. Each segment therefore has exactly one voice speaking in it.
    MeetingSpeakers record = MeetingSpeakers::makeCall(MeetingRecord::Model("m", "l", "a"), analysedAt, std::nullopt,
                                                       {{0, 2, "a"}, {5, 6, "b"}}, {{2.5, 4, "m"}});
    // An empty name leaves the voice unnamed. The list counts from 0 and the voices from 1, so
    // index 2 is voice 3.
    if (!name1.isEmpty())
        record.voices[0].name = name1;
    if (!name3.isEmpty())
        record.voices[2].name = name3;
    return record.toJson();
}

class CorrectionDocumentTest : public ::testing::Test {
protected:
    MeetingFolder folder;

    // Every call replaces the meeting JSON in the same folder, so a test can load several
    // documents in turn. The parameter "me" hides the label of that name inside this method.
    std::optional<CorrectionDocument> load(const QJsonObject& extra, const std::optional<QString>& me = std::nullopt,
                                           const std::optional<QJsonArray>& sides = std::nullopt)
    {
        QJsonObject meeting = folder.baseJSON();
        meeting.insert("final", finalJson(threeSegments(), finalAt, sides));
        // The extra keys go in last and replace keys of the same name, "final" included.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            meeting.insert(it.key(), it.value());
        folder.writeJSON(meeting);
        return CorrectionDocument::load(folder.files(), me);
    }
};

TEST_F(CorrectionDocumentTest, LoadingAndWhichJournalApplies)
{
    // A missing file and a meeting without a final transcript are ordinary states and must stay
    // quiet. JSON that is cut off after "{" is damage, and is logged.
    LogCapture log;
    EXPECT_FALSE(CorrectionDocument::load(folder.files(), std::nullopt)); // no file
    folder.writeJSON(folder.baseJSON());
    EXPECT_FALSE(CorrectionDocument::load(folder.files(), std::nullopt)); // no final transcript
    EXPECT_TRUE(log.texts().isEmpty());
    putBytes(folder.files().json(), "{");
    EXPECT_FALSE(CorrectionDocument::load(folder.files(), std::nullopt));
    EXPECT_EQ(log.count("Cannot read a meeting JSON for corrections: "), 1);

    const QJsonObject edit{{"op", "edit"}, {"segment", 0}, {"start", 0}, {"text", "uno"}};
    // earlier, incomplete and writable are separate results. A null logLine means that loading may
    // log nothing at all.
    struct Case {
        const char* name;
        QJsonObject corrections;
        bool earlier;
        bool incomplete;
        bool writable;
        QString firstText;
        const char* logLine;
    };
    // A journal for 14:40:01 is set aside as earlier and the document stays writable. If that
    // journal is also damaged, here by an edit without "segment", it counts as incomplete and is
    // read only. With the unknown "split" the edit beside it still applies, so the text is "uno".
    // Segments 3 and 9 do not exist among three, which gives the count of 2.
    const std::vector<Case> cases = {
        {"this transcript's", {{"final", finalAt}, {"operations", QJsonArray{edit}}}, false, false, true, "uno", nullptr},
        {"one second off", {{"final", "2026-03-05T14:40:01Z"}, {"operations", QJsonArray{edit}}}, true, false, true, "one",
         "The meeting's corrections belong to an earlier final transcript"},
        {"earlier and damaged",
         {{"final", "2026-03-05T14:40:01Z"}, {"operations", QJsonArray{QJsonObject{{"op", "edit"}, {"start", 0}}}}},
         false, true, false, "one", "The meeting's corrections do not read in full; they are kept read only"},
        {"an operation this version cannot take",
         {{"final", finalAt}, {"operations", QJsonArray{edit, QJsonObject{{"op", "split"}, {"segment", 1}, {"start", 2.5}}}}},
         false, true, false, "uno", "The meeting's corrections hold an operation this version does not know; they are kept read only"},
        {"two past the end",
         {{"final", finalAt},
          {"operations", QJsonArray{QJsonObject{{"op", "reset"}, {"segment", 3}, {"start", 0}},
                                    QJsonObject{{"op", "reset"}, {"segment", 9}, {"start", 0}}}}},
         false, false, true, "one", "Corrections that match no segment are skipped: 2"},
    };
    for (const Case& c : cases) {
        LogCapture caseLog;
        const auto document = load({{"corrections", c.corrections}});
        ASSERT_TRUE(document) << c.name;
        EXPECT_EQ(document->earlierCorrections, c.earlier) << c.name;
        EXPECT_EQ(document->correctionsIncomplete, c.incomplete) << c.name;
        EXPECT_EQ(document->journal.isWritable(), c.writable) << c.name;
        // This holds for the 14:40:01 journals too: the document's journal carries the time of the
        // transcript that was loaded.
        EXPECT_EQ(document->journal.final, finalTime) << c.name;
        EXPECT_EQ(document->correctedSegments()[0].text, c.firstText) << c.name;
        if (c.logLine)
            EXPECT_EQ(caseLog.count(c.logLine), 1) << c.name;
        else
            EXPECT_TRUE(caseLog.texts().isEmpty()) << c.name;
    }
}

TEST_F(CorrectionDocumentTest, SpeakersSidesAndOwnName)
{
    QJsonObject badSpeakers = callSpeakers();
    // QJsonObject and QJsonArray hand out copies, so the voice is taken out, changed and put back
    // level by level.
    QJsonArray voices = badSpeakers["voices"].toArray();
    QJsonObject first = voices[0].toObject();
    first.remove("id");
    voices[0] = first;
    badSpeakers["voices"] = voices;
    // Runs of white space in the own name shrink to one space. Two sides for three segments cannot
    // be matched up, so the whole list is dropped.
    auto document = load({{"speakers", badSpeakers}}, QString("  Kim   Lee "), QJsonArray{"them", "me"});
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->speakers);
    EXPECT_TRUE(document->speakersUnreadable);
    EXPECT_TRUE(document->sides.isEmpty()); // one side fewer than segments
    EXPECT_EQ(document->me, "Kim Lee");
    // With nothing to label by, the list is empty rather than three empty entries.
    EXPECT_TRUE(document->speakerLabels().empty());

    // A JSON null counts as no speakers, not as unreadable ones, and a name of white space alone
    // is no name.
    document = load({{"speakers", QJsonValue()}}, QString(" \n"));
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->speakersUnreadable);
    EXPECT_EQ(document->me, std::nullopt);
}

TEST_F(CorrectionDocumentTest, LabelsOfACall)
{
    // Segment 0 them with voice 1, segment 1 me (voice 3), segment 2 them without a voice of
    // its own turns... voice 2 speaks there.
    auto document = load({{"speakers", callSpeakers()}}, QString("Kim"), QJsonArray{"them", "me", "them"});
    ASSERT_TRUE(document);
    EXPECT_EQ(document->speakerLabels(), (Labels{voice(1), voice(3), voice(2)}));
    // The own name appears at segment 1 alone, the one on the user's side.
    EXPECT_EQ(document->ownNames(), (std::vector<std::optional<QString>>{std::nullopt, "Kim", std::nullopt}));

    // Without turns for the far side: "them"; on the user's side a voice that is not the
    // user's: "me".
    MeetingSpeakers plain = MeetingSpeakers::makeCall(MeetingRecord::Model("m", "l", "a"), analysedAt, std::nullopt,
                                                      {{2.5, 4, "x"}, {9, 10, "y"}}, {{20, 21, "m"}});
    document = load({{"speakers", plain.toJson()}}, std::nullopt, QJsonArray{"them", "me", "them"});
    ASSERT_TRUE(document);
    // Voice 1 speaks all through segment 1, yet voice 3 is expected there although its one turn
    // runs from 20 to 21: the segment's side outweighs the overlap.
    EXPECT_EQ(document->speakerLabels(), (Labels{them, voice(3), them}));

    // Assignments: a name equal to a voice's shows that voice; an older analysis lapses.
    const QJsonArray operations = {
        QJsonObject{{"op", "assign"}, {"segment", 0}, {"start", 0}, {"name", "ann lee"}},
        QJsonObject{{"op", "assign"}, {"segment", 2}, {"start", 5}, {"voice", 1}, {"analysis", "2026-03-05T14:59:00Z"}},
        QJsonObject{{"op", "assign"}, {"segment", 1}, {"start", 2.5}, {"side", "them"}},
    };
    document = load({{"speakers", callSpeakers("Ann  Lee")}, {"corrections", QJsonObject{{"final", finalAt}, {"operations", operations}}}},
                    QString("Kim"), QJsonArray{"them", "me", "them"});
    ASSERT_TRUE(document);
    // The voice assignment names the analysis of 14:59, but the speakers are from 15:00, so it
    // lapses and two of three remain. Segment 2 falls back to voice 2.
    EXPECT_EQ(document->validAssignments().size(), 2u);
    EXPECT_EQ(document->speakerLabels(), (Labels{voice(1), them, voice(2)}));
    EXPECT_TRUE(document->isChosen(Assignment::named("ANN LEE"), 0));
    EXPECT_TRUE(document->isChosen(Assignment::side(CallSide::them), 1));
    // A lapsed assignment is not a choice of nobody.
    EXPECT_FALSE(document->isChosen(Assignment::nobody(), 2));
    EXPECT_EQ(document->headingLabels(), (Labels{voice(1), them, voice(2)}));

    const auto texts = document->labelTexts([](int v) { return QString("Speaker %1").arg(v); },
                                            [](CallSide s) { return s == CallSide::me ? QString("Me") : QString("Them"); });
    // The result is optional and has to be checked before it is read. Voice 2 has no name, so its
    // text comes from the callback.
    ASSERT_TRUE(texts);
    EXPECT_EQ(*texts, (QList<std::optional<QString>>{"Ann Lee", "Them", "Speaker 2"}));
}

TEST_F(CorrectionDocumentTest, ChoicesAndNobody)
{
    const QJsonArray operations = {
        QJsonObject{{"op", "assign"}, {"segment", 0}, {"start", 0}, {"name", "KIM"}},
        QJsonObject{{"op", "assign"}, {"segment", 1}, {"start", 2.5}, {"name", "Zed"}},
        QJsonObject{{"op", "assign"}, {"segment", 2}, {"start", 5}},
    };
    auto document = load({{"speakers", callSpeakers("Ann")}, {"corrections", QJsonObject{{"final", finalAt}, {"operations", operations}}}},
                         QString("Kim"), QJsonArray{"them", "me", "them"});
    ASSERT_TRUE(document);
    // Voice 1 is offered by its name, and voice 2, which has none, by number and analysis time.
    // "KIM" matches the own name and gets no entry, and neither does voice 3.
    EXPECT_EQ(document->choices(), (QList<Assignment>{Assignment::named("Ann"), Assignment::voice(2, analysedAt),
                                                       Assignment::named("Zed"), Assignment::side(CallSide::me),
                                                       Assignment::side(CallSide::them)}));
    EXPECT_TRUE(document->isChosen(Assignment::nobody(), 2));

    document = load({}, std::nullopt);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->speakerLabels().empty());
    EXPECT_TRUE(document->choices().isEmpty());
    // Having no assignment differs from being assigned to nobody.
    EXPECT_FALSE(document->isChosen(Assignment::nobody(), 0));
    const QJsonArray one = {QJsonObject{{"op", "assign"}, {"segment", 1}, {"start", 2.5}, {"name", "Zed"}}};
    document = load({{"corrections", QJsonObject{{"final", finalAt}, {"operations", one}}}});
    ASSERT_TRUE(document);
    // One assignment is enough to give the list an entry for each segment, empty where nothing is
    // known.
    EXPECT_EQ(document->speakerLabels(),
              (Labels{std::nullopt, SpeakerLabel{SpeakerLabel::Person{"Zed"}}, std::nullopt}));
}

} // namespace
