// Voice headings, the person picker's names and the naming form of a voice, on meeting
// folders written to disk and a scripted speaker engine.
#include "PresenterFixture.h"

#include "knowledgebase/MeetingFixtures.h"
#include "meetings/MeetingTestFiles.h"
#include "pages/meeting/CorrectableTranscript.h"
#include "pages/meeting/NameVoiceForm.h"
#include "pages/meeting/VoiceNames.h"
#include "speakers/RememberedVoices.h"
#include "speakers/ScriptedSpeakerEngine.h"
#include "speakers/SpeakersModel.h"
#include "texts/Texts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;
using Assignment = TranscriptCorrections::Assignment;

// The time of an analysis also tells one analysis from the next: the tests store a later one to
// play a meeting analysed again, and a page that still knows this one may then not write.
const QDateTime kAnalysis(QDate(2025, 3, 4), QTime(10, 30), Qt::UTC);

// Stores the name exactly as given, blanks included, so the tests can check where it is cleaned.
MeetingSpeakers::Voice voice(int id, std::optional<QString> name = std::nullopt,
                             std::optional<CallSide> side = std::nullopt)
{
    MeetingSpeakers::Voice v;
    v.id = id;
    v.name = std::move(name);
    v.side = side;
    return v;
}

// Dates the analysis kAnalysis; writeSpeakers() below replaces the date with its own.
MeetingSpeakers record(QList<MeetingSpeakers::Voice> voices)
{
    MeetingSpeakers speakers;
    speakers.model = SpeakersModel::defaultModelRecord();
    speakers.createdAt = kAnalysis;
    speakers.voices = std::move(voices);
    return speakers;
}

// Texts in English, so numbers and names show inside them.
class EnglishTexts : public ::testing::Test {
protected:
    // Done in the base constructor, so the texts are in place before a derived fixture creates its
    // members.
    EnglishTexts() { switchInterfaceLanguage(InterfaceLanguage::en); }
    // The language is shared by the whole test program; without this, tests that expect bare text
    // IDs would see English.
    ~EnglishTexts() override { removeInterfaceTexts(); }
};

using DisplayNames = EnglishTexts;

TEST_F(DisplayNames, VoicesAndAssignmentsFollowTheNamingRules)
{
    // Four ways a voice can stand in the record: a name with stray blanks, a name of blanks alone,
    // no name on the user's side of the call, and no name at all.
    const MeetingSpeakers plain =
        record({voice(1, "  Anna   Nowak "), voice(2, "   "), voice(3, std::nullopt, CallSide::me), voice(4)});
    const MeetingSpeakers namedMe = record({voice(1, "Ola Kowalska", CallSide::me), voice(2, std::nullopt, CallSide::them)});
    const std::optional<QString> ola = QStringLiteral("Ola");

    struct VoiceCase {
        MeetingSpeakers::Voice voice;
        const MeetingSpeakers* speakers;
        std::optional<QString> me;
        QString shown;
    };
    // The voice passed in carries no name; its id looks up the record. So voice(1) shows the
    // cleaned name stored there, and the last row shows that a stored name wins over the user's
    // own name, which in turn wins over "Me".
    const VoiceCase voices[] = {
        {voice(1), &plain, ola, "Anna Nowak"},                          // the stored name, cleaned
        {voice(2), &plain, ola, "Voice 2"},                             // blank counts as unnamed
        {voice(3, std::nullopt, CallSide::me), &plain, ola, "Ola"},     // the user's own voice
        {voice(3, std::nullopt, CallSide::me), &plain, std::nullopt, "Me"},
        {voice(9), &plain, ola, "Voice 9"},                             // not in the record
        {voice(1, std::nullopt, CallSide::me), &namedMe, ola, "Ola Kowalska"},
    };
    for (const VoiceCase& c : voices)
        EXPECT_EQ(voiceDisplayName(c.voice, *c.speakers, c.me), c.shown) << c.shown.toStdString();

    struct AssignmentCase {
        Assignment assignment;
        const MeetingSpeakers* speakers;
        std::optional<QString> me;
        QString shown;
    };
    // The record may be missing here, which leaves the numbered label. A name typed by hand comes
    // back untouched with its blanks, unlike a voice's stored name. For a side of the call, the
    // user's side looks for a named voice in the record first, then takes the user's name, then
    // "Me".
    const AssignmentCase assignments[] = {
        {Assignment::voice(7, kAnalysis), nullptr, ola, "Voice 7"},
        {Assignment::voice(1, kAnalysis.addDays(1)), &plain, ola, "Anna Nowak"}, // the date is not compared
        {Assignment::voice(8, kAnalysis), &plain, ola, "Voice 8"},
        {Assignment::named("  two   words "), &plain, ola, "  two   words "},
        {Assignment::side(CallSide::them), &namedMe, ola, "Others"},
        {Assignment::side(CallSide::me), &namedMe, ola, "Ola Kowalska"}, // the analysis's name wins
        {Assignment::side(CallSide::me), &plain, ola, "Ola"},            // an unnamed voice of mine
        {Assignment::side(CallSide::me), nullptr, std::nullopt, "Me"},
        {Assignment::nobody(), &plain, ola, "Nobody"},
    };
    for (const AssignmentCase& c : assignments)
        EXPECT_EQ(assignmentName(c.assignment, c.speakers, c.me), c.shown) << c.shown.toStdString();
}

// Five lines: Anna twice, an unnamed voice with guesses, a voice whose name is blank, the
// unnamed voice again.
const QList<Segment> kSegments{{0, 4, "Good morning."},
                               {5, 9, "The release is on Friday."},
                               {10, 14, "Two bugs are open."},
                               {15, 19, "I take the first one."},
                               {20, 24, "Then we ship."}};

// Each test gets a meeting on disk with five lines and three voices, one remembered voice, and a
// speaker engine answered by script. Pages come from open(); what they write is read back through
// stored().
class VoiceHeadingsTest : public EnglishTexts {
protected:
    // The voice is remembered first because writeSpeakers() puts its id among the suggestions. The
    // recording lasts 25 seconds at 16000 samples each, enough for the last turn, which ends at
    // 24.
    VoiceHeadingsTest()
    {
        writeFile(files.audio(), appWav(16000 * 25));
        piotr = *remembered.remember("Piotr", {1, 0}, clock.now());
        writeSpeakers(kAnalysis);
    }

    // Writes the whole meeting anew, so names given since are gone too. A call with a later date
    // plays a second analysis that an open page has not seen.
    void writeSpeakers(const QDateTime& createdAt)
    {
        // Ids count from 1 and the list from 0: voices[1] is voice 2 here and in the checks on
        // stored().
        MeetingSpeakers speakers = record({voice(1, "  Anna   Nowak "), voice(2), voice(3, "   ")});
        speakers.createdAt = createdAt;
        // The second id belongs to no remembered voice, so a page must show one guess for voice 2
        // and not two.
        speakers.voices[1].suggestions = QStringList{piotr.id, QStringLiteral("00000000-GONE")};
        speakers.voices[2].suggestions = QStringList{piotr.id};
        // Voice 1's longest turn is its second; voice 2's two turns are as long.
        speakers.turns = {{0, 4, 1}, {5, 9.5, 1}, {10, 14, 2}, {15, 19, 3}, {20, 24, 2}};
        QJsonObject object = meetingWithFinal(kSegments, "Weekly");
        object.insert("audioFile", QString(files.stem() + ".wav"));
        object.insert("speakers", speakers.toJson());
        vesmar::test::writeMeeting(files, object);
    }

    // The page knows the meeting as it was on disk at this moment; a later writeSpeakers() reaches
    // it through reload(). It is given pointers to the fixture's model and clock, which outlive
    // the page held by the test. Without the model the environment's speakers stay unset.
    std::unique_ptr<CorrectableTranscript> open(bool withModel = true)
    {
        auto document = CorrectionDocument::load(files, std::nullopt);
        EXPECT_TRUE(document);
        PageEnvironment environment;
        if (withModel)
            environment.speakers = &model;
        return std::make_unique<CorrectableTranscript>(
            CorrectableTranscript::Services{.environment = environment, .clock = &clock, .zone = QTimeZone::utc()},
            *document, true, std::nullopt);
    }

    // A row without a heading gives an empty map, whose values then read as empty text, zero or
    // false.
    static QVariantMap heading(const CorrectableTranscript& transcript, int row)
    {
        return transcript.rows().at(row).toMap().value("heading").toMap();
    }
    // One entry per line; it is empty where the line continues the run above or is assigned to
    // nobody.
    static QStringList heads(const CorrectableTranscript& transcript)
    {
        QStringList result;
        for (const QVariant& row : transcript.rows())
            result.append(row.toMap().value("head").toString());
        return result;
    }
    static QStringList guesses(const CorrectableTranscript& transcript, int row)
    {
        QStringList result;
        for (const QVariant& guess : heading(transcript, row).value("guesses").toList())
            result.append(guess.toMap().value("title").toString());
        return result;
    }
    // Reads the file anew each time, so a check sees what was really written and not what a page
    // remembers. A failed read is reported and gives an empty record instead of dereferencing
    // nothing.
    MeetingSpeakers stored() const
    {
        const auto read = MeetingSpeakers::Stored::load(files);
        EXPECT_TRUE(read && read->speakers());
        return read && read->speakers() ? *read->speakers() : MeetingSpeakers{};
    }

    // The order matters: the files and the remembered voices take their paths from the folder, and
    // the model is built on the engine, the remembered voices and the clock.
    QTemporaryDir dir;
    MeetingFiles files{dir.path(), QStringLiteral("2025-03-04_0930_Weekly")};
    FixedClock clock;
    ScriptedSpeakerEngine engine;
    RememberedVoices remembered{dir.path() + "/voices.json"};
    SpeakersModel model{engine, remembered, nullptr, clock};
    RememberedVoice piotr;
};

TEST_F(VoiceHeadingsTest, HeadingsStandOverRunsAndFollowTheAssignments)
{
    auto transcript = open();
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "", "Voice 2", "Voice 3", "Voice 2"}));
    const QVariantMap anna = heading(*transcript, 0);
    EXPECT_EQ(anna.value("kind"), "voice");
    EXPECT_EQ(anna.value("voice"), 1);
    EXPECT_EQ(anna.value("symbol"), "person.fill");
    // Voice 1 speaks from 0 to 4 and from 5 to 9.5, so 4.5 seconds beat 4 and the sample starts at
    // 5. Voice 2 has 4 seconds twice, at 10 and at 20, and the earlier one is taken.
    EXPECT_EQ(anna.value("sample").toDouble(), 5.0) << "the longest turn";
    EXPECT_EQ(heading(*transcript, 2).value("sample").toDouble(), 10.0) << "of two as long, the first";
    // Guesses only for unnamed voices, without remembered voices that are gone.
    EXPECT_EQ(guesses(*transcript, 0), QStringList{});
    EXPECT_EQ(guesses(*transcript, 2), QStringList{"Piotr?"});
    EXPECT_EQ(guesses(*transcript, 3), QStringList{"Piotr?"}) << "a blank name counts as none";
    // Guesses are checked against the remembered voices when the rows are read, so the removal
    // shows without a reload.
    ASSERT_TRUE(remembered.remove(piotr.id));
    EXPECT_EQ(guesses(*transcript, 2), QStringList{});

    // The picker offers the voices by their names; a typed name is cleaned.
    QStringList offered;
    for (const QVariant& person : transcript->people(0))
        offered.append(person.toMap().value("name").toString());
    // Each voice appears once, however many lines it has, and a blank name is offered as the
    // numbered label.
    EXPECT_EQ(offered, (QStringList{"Anna Nowak", "Voice 2", "Voice 3"}));
    EXPECT_FALSE(transcript->nameAssignable("  \t "));
    transcript->chooseNew(4, "   ");
    EXPECT_FALSE(transcript->isAssigned(4)) << "a blank name is not assigned";

    // Anna's name on the third line joins her run; a new person starts their own.
    transcript->chooseNew(2, "Anna   Nowak");
    // The typed name has extra blanks and still equals the cleaned name of the voice above, so the
    // line needs no heading of its own. The fourth line keeps its heading because the speaker
    // changes there.
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "", "", "Voice 3", "Voice 2"}));
    transcript->chooseNew(4, "  Ola   Kowalska ");
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "", "", "Voice 3", "Ola Kowalska"}));
    // A name that belongs to no voice of the analysis makes a heading of kind "person" instead of
    // "voice".
    EXPECT_EQ(heading(*transcript, 4).value("kind"), "person");
    EXPECT_EQ(transcript->rows()[4].toMap().value("personText"), "Ola Kowalska (set by hand)");
    // Nobody leaves the line without a heading; back to the analysis brings it back.
    transcript->chooseNobody(3);
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "", "", "", "Ola Kowalska"}));
    // Each restore() takes back one line's correction. The third line gets its voice's heading
    // again, while the last keeps the name set by hand.
    transcript->restore(3);
    transcript->restore(2);
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "", "Voice 2", "Voice 3", "Ola Kowalska"}));
}

TEST_F(VoiceHeadingsTest, WithoutASpeakersModelHeadingsOfferNoNamingAndNoGuesses)
{
    auto transcript = open(false);
    EXPECT_FALSE(transcript->namesVoices());
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "", "Voice 2", "Voice 3", "Voice 2"}));
    EXPECT_EQ(guesses(*transcript, 2), QStringList{});
    // Without a model the request is ignored and no form appears, so callers must expect null from
    // nameForm().
    transcript->openNaming(2);
    EXPECT_EQ(transcript->nameForm(), nullptr);
}

TEST_F(VoiceHeadingsTest, AnAcceptedGuessNamesTheVoiceAndAFailedOneSaysSo)
{
    auto transcript = open();
    // The meeting was analysed again behind the page's back: nothing is written.
    writeSpeakers(kAnalysis.addSecs(60));
    // The page still holds 10:30:00 as the analysis time while the file now says 10:31:00, so the
    // write is refused. The failure marks this voice's heading and leaves the next one alone.
    transcript->acceptGuess(2, piotr.id);
    EXPECT_TRUE(heading(*transcript, 2).value("acceptFailed").toBool());
    EXPECT_FALSE(heading(*transcript, 3).value("acceptFailed").toBool());
    EXPECT_EQ(stored().voices[1].name, std::nullopt);

    // Reads the new analysis time, after which the same guess is accepted.
    transcript->reload();
    transcript->acceptGuess(2, piotr.id);
    EXPECT_EQ(stored().voices[1].name, "Piotr");
    EXPECT_EQ(stored().voices[1].remembered, piotr.id);
    // The page read the speakers again: the voice is named and offers no guesses.
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "", "Piotr", "Voice 3", "Piotr"}));
    // One naming changed both headings of the voice, on the third and the fifth line, and a named
    // voice offers no guesses.
    EXPECT_EQ(guesses(*transcript, 2), QStringList{});
    EXPECT_FALSE(heading(*transcript, 2).value("acceptFailed").toBool());
}

TEST_F(VoiceHeadingsTest, NamingAndRememberingAVoiceWritesTheMeetingAndTheRememberedVoices)
{
    auto transcript = open();
    transcript->openNaming(2);
    NameVoiceForm* form = transcript->nameForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(transcript->namingVoice(), 2);
    EXPECT_EQ(form->name(), "");
    EXPECT_EQ(form->placeholder(), "Voice 2");
    EXPECT_FALSE(form->rememberEnabled()) << "nothing typed yet";
    EXPECT_EQ(form->note(), localizedText("speakers.rememberNote"));

    form->setName(" Piotr   Zieliński ");
    EXPECT_TRUE(form->rememberEnabled());
    form->setRemember(true);
    // Queued before save(), which asks the engine for the voice's print; the scripted engine takes
    // its answer from this queue.
    engine.printReplies.push_back(std::vector<float>{0.6f, 0.8f});
    form->save();
    form->save(); // a second Return while saving starts nothing
    // A successful save closes the form, so the old pointer is not used after this; the test
    // fetches the form again once it is reopened.
    ASSERT_TRUE(waitUntil([&] { return transcript->nameForm() == nullptr; }));
    // A single call shows that the second save() was ignored while the first was under way.
    EXPECT_EQ(engine.printCalls.size(), 1u);

    // The remembered voices' file is the core's own form of its list.
    ASSERT_EQ(remembered.voices().size(), 2);
    // The fixture's own remembered voice comes first, so the last one is the voice just added.
    const RememberedVoice added = remembered.voices().last();
    EXPECT_EQ(added.name, "Piotr Zieliński");
    EXPECT_EQ(added.print, (std::vector<float>{0.6f, 0.8f}));
    QFile file(remembered.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), RememberedVoices::encode(remembered.voices()).value());
    // A second object on the same path proves that the list survives a restart, not just that
    // memory holds it.
    RememberedVoices reread(remembered.path());
    EXPECT_EQ(reread.voices(), remembered.voices());
    // The meeting names the voice and links it to the remembered one; the heading follows.
    EXPECT_EQ(stored().voices[1].name, "Piotr Zieliński");
    EXPECT_EQ(stored().voices[1].remembered, added.id);
    EXPECT_EQ(heads(*transcript)[2], "Piotr Zieliński");

    // Opened again the form starts from the stored name; a blank name takes it away.
    transcript->openNaming(2);
    form = transcript->nameForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->name(), "Piotr Zieliński");
    // The switch starts off even though this voice is already linked to a remembered one, so
    // saving a name does not ask for a print again by itself.
    EXPECT_FALSE(form->remember());
    form->setName("  ");
    EXPECT_FALSE(form->rememberEnabled());
    // Saving a blank name clears both the name and the link in the meeting, since a link without a
    // name would still tie the voice to a person.
    form->save();
    ASSERT_TRUE(waitUntil([&] { return transcript->nameForm() == nullptr; }));
    EXPECT_EQ(stored().voices[1].name, std::nullopt);
    EXPECT_EQ(stored().voices[1].remembered, std::nullopt);
    EXPECT_EQ(heads(*transcript)[2], "Voice 2");
    EXPECT_EQ(remembered.voices().size(), 2) << "a remembered voice stays remembered";
}

TEST_F(VoiceHeadingsTest, TheFormSaysWhyAVoiceCannotBeRememberedOrNamed)
{
    auto transcript = open();
    transcript->openNaming(1);
    NameVoiceForm* form = transcript->nameForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->name(), "Anna Nowak");

    // The speaker model goes away while the switch is on.
    form->setRemember(true);
    // The form follows the model by itself: checkModel() alone turns the switch off and changes
    // the note.
    engine.present = false;
    model.checkModel();
    EXPECT_FALSE(form->remember());
    EXPECT_FALSE(form->rememberEnabled());
    EXPECT_EQ(form->note(), localizedText("speakers.rememberNoModel"));
    // The model's return leaves the switch as it is.
    engine.present = true;
    model.checkModel();
    // The typed name is still there, so the switch can be used again, but the user has to turn it
    // on anew.
    EXPECT_TRUE(form->rememberEnabled());
    EXPECT_FALSE(form->remember());

    // Without the recording no print can be made.
    QFile::remove(files.audio());
    // The check follows the file itself: nothing tells the form that the recording is gone, yet
    // the answer changes.
    EXPECT_FALSE(form->rememberEnabled());
    EXPECT_EQ(form->note(), localizedText("speakers.rememberNoRecording"));

    // Analysed again while the form is open: the name is not written, the text stays.
    writeSpeakers(kAnalysis.addSecs(60));
    form->setName("Anna K");
    form->save();
    // Waits for the end of the save and not for the form to close, because a failed save keeps it
    // open. The switch is off, so no print is involved and the changed analysis time is what stops
    // the write.
    ASSERT_TRUE(waitUntil([&] { return !form->saving(); }));
    EXPECT_EQ(transcript->nameForm(), form) << "the form stays open";
    EXPECT_EQ(form->failureText(), localizedText("speakers.nameFailed"));
    EXPECT_EQ(form->name(), "Anna K");
    // The stored name keeps its stray blanks: the cleaned form shown on the page was never written
    // back.
    EXPECT_EQ(stored().voices[0].name, "  Anna   Nowak ");
}

TEST_F(VoiceHeadingsTest, AFailedPrintKeepsTheFormOpenAndCancelDoesNotStopASave)
{
    auto transcript = open();
    transcript->openNaming(2);
    NameVoiceForm* form = transcript->nameForm();
    ASSERT_NE(form, nullptr);
    form->setName("Piotr");
    form->setRemember(true);
    // One answer is queued for two saves. The first save takes it and fails; the second finds the
    // queue empty and waits until the test answers its call by hand.
    engine.printReplies.push_back(std::unexpected(SpeakerEngineFailure{SpeakerModelError::engineFailed("no")}));
    form->save();
    ASSERT_TRUE(waitUntil([&] { return !form->saving(); }));
    EXPECT_EQ(form->failureText(), localizedText("speakers.rememberFailed"));
    // The print comes before the name, so a failed print leaves the meeting unchanged instead of
    // naming a voice that was not remembered.
    EXPECT_EQ(stored().voices[1].name, std::nullopt);

    // A save under way goes on after the form is cancelled.
    form->save();
    // The form may be cancelled once the engine has been asked, since the save is then truly under
    // way.
    ASSERT_TRUE(waitUntil([&] { return engine.printCalls.size() == 2; }));
    form->cancel();
    EXPECT_EQ(transcript->nameForm(), nullptr);
    EXPECT_EQ(transcript->namingVoice(), -1);
    // Answered after the form is gone: the name must still reach the meeting file.
    engine.printCalls.back().answer(std::vector<float>{0, 1});
    ASSERT_TRUE(waitUntil([&] { return stored().voices[1].name == "Piotr"; }));
    // The fixture's voice and the one from the second save; the failed first save added nothing.
    EXPECT_EQ(remembered.voices().size(), 2);
}

TEST_F(VoiceHeadingsTest, TheFormsPlaceholderIsTheVoicesDefaultLabel)
{
    struct Case {
        std::optional<CallSide> side;
        std::optional<QString> me;
        QString placeholder;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("Ola"), "Voice 4"},
        {CallSide::them, QStringLiteral("Ola"), "Voice 4"},
        {CallSide::me, QStringLiteral("Ola"), "Ola"},
        {CallSide::me, std::nullopt, "Me"},
    };
    // The form is built directly for voice 4, without a page. The user's name or "Me" replaces the
    // numbered label on the user's side alone; the other side is labelled like a voice with no
    // side.
    for (const Case& c : cases) {
        NameVoiceForm form(model, files, 4, kAnalysis, c.side, c.me, {});
        EXPECT_EQ(form.placeholder(), c.placeholder);
    }
}

} // namespace
} // namespace vesmar
