// The correctable transcript's presenter on meeting folders written to disk.
#include "PresenterFixture.h"
#include "RenderSupport.h"

#include "knowledgebase/MeetingFixtures.h"
#include "meetings/MeetingTestFiles.h"
#include "pages/meeting/CorrectableTranscript.h"
#include "pages/shared/CorrectionPreview.h"
#include "texts/Texts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

const QList<Segment> kSegments{{0, 4, "Good morning."}, {5, 9, "The relase is on Friday."}, {20, 25, "Thanks."}};

// A test starts with a meeting written to its own temporary folder, opens presenters on it with
// open(), and checks both what the presenter shows and what reached the files. A test that needs
// another state on disk calls writeMeeting again before opening, reloading or committing.
class CorrectableTranscriptTest : public ::testing::Test {
protected:
    CorrectableTranscriptTest() { vesmar::test::writeMeeting(files, meeting()); }

    // The creation time tells one final transcript from another: the same three lines with a later
    // finalAt count as a different transcript, which is how a commit gets refused below.
    QJsonObject meeting(const QString& finalAt = QStringLiteral("2025-03-04T10:00:00Z"),
                        const QList<Segment>& segments = kSegments) const
    {
        QJsonObject object = meetingWithFinal(segments, "Weekly");
        object.insert("audioFile", QString(files.stem() + ".wav"));
        // value() returns a copy of the nested object, so the new time reaches the meeting only
        // through the insert of "final" that follows.
        QJsonObject final = object.value("final").toObject();
        final.insert("createdAt", finalAt);
        object.insert("final", final);
        return object;
    }

    // Reads the folder afresh on every call, so a second presenter sees what an earlier one saved.
    // The presenter keeps pointers into the fixture and must not outlive the test body.
    std::unique_ptr<CorrectableTranscript> open(bool editable = true, std::shared_ptr<const CorrectionPreview> preview = {})
    {
        auto document = CorrectionDocument::load(files, std::nullopt);
        EXPECT_TRUE(document);
        PageEnvironment environment;
        environment.correctionPreview = std::move(preview);
        // The flag is read when the files are asked for, not when the presenter is opened, so a
        // test can switch between failure and success on one presenter.
        environment.revealFiles = [this](const QStringList& paths, std::function<void()> failed) {
            revealed = paths;
            if (revealFails)
                failed();
        };
        // The fixed clock and UTC keep results independent of the machine's time and zone.
        return std::make_unique<CorrectableTranscript>(
            CorrectableTranscript::Services{.environment = environment, .clock = &clock, .zone = QTimeZone::utc()},
            *document, editable, std::nullopt);
    }

    static QStringList texts(const CorrectableTranscript& transcript)
    {
        QStringList result;
        for (const QVariant& row : transcript.rows())
            result.append(row.toMap().value("text").toString());
        return result;
    }
    // An empty head means that the line continues the run of the person above it or has no known
    // person.
    static QStringList heads(const CorrectableTranscript& transcript)
    {
        QStringList result;
        for (const QVariant& row : transcript.rows())
            result.append(row.toMap().value("head").toString());
        return result;
    }
    // Read from disk on each call, so it shows what was really written and not what the presenter
    // holds in memory.
    QString markdown() const { return QString::fromUtf8(readFile(files.transcript())); }

    // Must stay declared before files, which is built from its path; being destroyed after files,
    // it then removes the folder and its contents.
    QTemporaryDir dir;
    MeetingFiles files{dir.path(), QStringLiteral("2025-03-04_0930_Weekly")};
    FixedClock clock;
    QStringList revealed;
    bool revealFails = false; // nothing shows the files: the failure is reported
};

// A final pass that found no speech leaves a transcript without lines: the box says so.
TEST_F(CorrectableTranscriptTest, AnEmptyFinalTranscriptSaysSo)
{
    // The temporary presenter is gone at the end of this statement, before the meeting is
    // rewritten beneath it.
    EXPECT_EQ(open()->emptyText(), QString()) << "lines to show: no empty text";
    vesmar::test::writeMeeting(files, meeting(QStringLiteral("2025-03-04T10:00:00Z"), {}));
    const std::pair<InterfaceLanguage, QString> cases[] = {
        {InterfaceLanguage::en, "The final transcript is empty."},
        {InterfaceLanguage::pl, "Końcowa transkrypcja jest pusta."},
    };
    for (const auto& [language, text] : cases) {
        // The language is switched before opening, so the presenter reads its text in that
        // language from the start.
        switchInterfaceLanguage(language);
        const auto transcript = open();
        EXPECT_TRUE(transcript->rows().isEmpty());
        EXPECT_EQ(transcript->emptyText(), text);
    }
    // The loaded texts outlast this test's objects, while other tests expect bare keys such as
    // "correction.hintNoAudio", so they have to be removed here.
    removeInterfaceTexts();
}

TEST_F(CorrectableTranscriptTest, EditsPutBackAndUndoReachTheDiskAndSurviveAReload)
{
    auto transcript = open();
    ASSERT_TRUE(transcript->canEdit());
    // With no interface texts loaded, a text comes out as its key, and that is what the tests
    // compare.
    EXPECT_EQ(transcript->hint(), "correction.hintNoAudio");

    // An edit: white space folded, recorded in the journal and written into the Markdown.
    transcript->beginEdit(1);
    EXPECT_EQ(transcript->draft(), "The relase is on Friday.");
    EXPECT_FALSE(transcript->undoEnabled()) << "no undo while the editor is open";
    // The doubled space becomes one and the trailing one goes: "The  release is on Friday. " is
    // stored as "The release is on Friday."
    transcript->setDraft("The  release is on Friday. ");
    ASSERT_TRUE(transcript->commitEdit());
    EXPECT_EQ(transcript->editingIndex(), -1);
    EXPECT_EQ(texts(*transcript)[1], "The release is on Friday.");
    EXPECT_TRUE(transcript->rows()[1].toMap().value("changed").toBool());
    EXPECT_TRUE(markdown().contains("The release is on Friday.")) << markdown().toStdString();
    EXPECT_TRUE(readMeetingObject(files).contains("corrections"));

    // A draft that differs only in white space records nothing.
    transcript->beginEdit(1);
    transcript->setDraft(" The release is on Friday.");
    ASSERT_TRUE(transcript->commitEdit());
    EXPECT_TRUE(transcript->undoEnabled());

    // Undo and redo across a reload from disk.
    transcript->reload();
    // One undo reaches the original spelling, so the white-space commit added no step of its own.
    // It also works right after a reload, so the history comes from disk.
    transcript->undo();
    EXPECT_EQ(texts(*transcript)[1], "The relase is on Friday.");
    // Reloading between undo and redo shows that the undo itself was saved and that the step can
    // still be redone.
    transcript->reload();
    EXPECT_EQ(texts(*transcript)[1], "The relase is on Friday.");
    transcript->redo();
    EXPECT_EQ(texts(*transcript)[1], "The release is on Friday.");

    // Typing back the original puts the line back; clearing it records an empty line.
    transcript->beginEdit(1);
    transcript->setDraft("The relase is on Friday.");
    ASSERT_TRUE(transcript->commitEdit());
    // "changed" compares with the original text, not with the previous edit, so a line corrected
    // and then typed back counts as unchanged.
    EXPECT_FALSE(transcript->rows()[1].toMap().value("changed").toBool());
    transcript->beginEdit(2);
    // Three spaces fold to nothing; the line stays in the list, marked empty, until reset() brings
    // its own text back.
    transcript->setDraft("   ");
    ASSERT_TRUE(transcript->commitEdit());
    EXPECT_TRUE(transcript->rows()[2].toMap().value("empty").toBool());
    transcript->reset(2);
    EXPECT_EQ(texts(*transcript)[2], "Thanks.");

    // Opening another line records the open edit first.
    transcript->beginEdit(0);
    transcript->setDraft("Morning.");
    transcript->beginEdit(2);
    EXPECT_EQ(transcript->editingIndex(), 2);
    EXPECT_EQ(texts(*transcript)[0], "Morning.");
    // Closing the view records the open edit too.
    transcript->setDraft("Thanks, all.");
    transcript->close();
    EXPECT_TRUE(markdown().contains("Thanks, all.")) << markdown().toStdString();
}

TEST_F(CorrectableTranscriptTest, ARefusedEditKeepsTheTypedTextUntilCancelled)
{
    auto transcript = open();
    transcript->beginEdit(0);
    transcript->setDraft("Hello there.");
    // The meeting now holds another final transcript: the journal is not saved.
    vesmar::test::writeMeeting(files, meeting(QStringLiteral("2025-03-05T10:00:00Z")));

    EXPECT_FALSE(transcript->commitEdit());
    EXPECT_EQ(transcript->editingIndex(), 0);
    EXPECT_EQ(transcript->draft(), "Hello there.");
    EXPECT_EQ(symbols(transcript->notices()), QStringList{"exclamationmark.triangle"});
    EXPECT_EQ(noticeTexts(transcript->notices().first()), QStringList{"correction.notSaved"});
    // Another line cannot be opened while the refused edit stays.
    transcript->beginEdit(2);
    EXPECT_EQ(transcript->editingIndex(), 0);

    // Cancelling is the way out of a refused edit: it drops the draft and takes the notice away
    // with it.
    transcript->cancelEdit();
    EXPECT_EQ(transcript->editingIndex(), -1);
    EXPECT_TRUE(transcript->notices().isEmpty());
}

// The Markdown edited by hand is shown on request; when nothing shows it, its notice says so.
TEST_F(CorrectableTranscriptTest, AMarkdownNothingShowedIsSaid)
{
    {
        // The inner scope closes the file, so the text is flushed to disk before the presenter
        // opens the folder.
        QFile md(files.transcript());
        ASSERT_TRUE(md.open(QIODevice::WriteOnly));
        md.write("# Mine\nMy note\n");
    }
    auto transcript = open();
    transcript->beginEdit(0);
    transcript->setDraft("Good morning, all.");
    // Markdown edited by hand does not refuse the commit; it leads to a notice instead.
    ASSERT_TRUE(transcript->commitEdit());
    ASSERT_FALSE(transcript->notices().isEmpty());
    const QStringList edited = noticeTexts(transcript->notices().last());
    ASSERT_EQ(edited, QStringList{"correction.markdownEdited"});
    revealFails = true;
    transcript->act(QStringLiteral("revealMarkdown"), {});
    EXPECT_EQ(revealed, QStringList{files.transcript()});
    // The failure is added as a second text of the same notice, and the next successful attempt
    // takes it off again.
    EXPECT_EQ(noticeTexts(transcript->notices().last()), (QStringList{"correction.markdownEdited", "files.openFailed"}));
    revealFails = false;
    transcript->act(QStringLiteral("revealMarkdown"), {});
    EXPECT_EQ(noticeTexts(transcript->notices().last()), edited);
}

TEST_F(CorrectableTranscriptTest, UnreadableFilesAndSwitchedOffCorrectionsStopEditing)
{
    auto transcript = open();
    transcript->beginEdit(1);
    transcript->setDraft("Dropped");
    // Switching corrections off discards the open draft, unlike opening another line or closing
    // the view, which record it.
    transcript->setEditable(false);
    EXPECT_EQ(transcript->editingIndex(), -1);
    EXPECT_FALSE(transcript->canEdit());
    EXPECT_EQ(texts(*transcript)[1], "The relase is on Friday.");
    transcript->beginEdit(1);
    EXPECT_EQ(transcript->editingIndex(), -1);

    transcript->setEditable(true);
    ASSERT_TRUE(transcript->canEdit());
    // Without the meeting's JSON the reload fails: editing stops even though corrections are
    // switched on, and the lines read earlier stay on show.
    QFile::remove(files.json());
    transcript->reload();
    EXPECT_FALSE(transcript->canEdit());
    EXPECT_EQ(noticeTexts(transcript->notices().first()), QStringList{"correction.filesUnreadable"});
    EXPECT_EQ(texts(*transcript).size(), 3) << "the last transcript read stays";
}

TEST_F(CorrectableTranscriptTest, PeopleOfALineAndTheHeadsThatFollow)
{
    auto transcript = open();
    EXPECT_EQ(heads(*transcript), (QStringList{"", "", ""}));

    // A new person for two lines in a row: one head over the run.
    transcript->openChooser(0, true);
    EXPECT_EQ(transcript->choosingPerson(), 0);
    EXPECT_TRUE(transcript->choosingNewPerson());
    // Names are folded like line texts: "  Anna   Nowak " becomes "Anna Nowak". Choosing also
    // closes the chooser.
    transcript->chooseNew(0, "  Anna   Nowak ");
    EXPECT_EQ(transcript->choosingPerson(), -1);
    const QVariantList people = transcript->people(1);
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people.first().toMap().value("name"), "Anna Nowak");
    EXPECT_FALSE(people.first().toMap().value("current").toBool());
    // A person is chosen by key, not by name or place in the list.
    transcript->choose(1, people.first().toMap().value("key").toInt());
    EXPECT_TRUE(transcript->people(1).first().toMap().value("current").toBool());
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "", ""}));
    EXPECT_EQ(transcript->rows()[1].toMap().value("personText"), "person.byHand");

    // Nobody is an assignment too; restoring goes back to the analysis (here: nobody known).
    transcript->chooseNobody(2);
    // An assignment to nobody differs from no assignment: both leave the line without a name, but
    // only the first is a choice that restore() can take back.
    EXPECT_TRUE(transcript->isAssigned(2));
    EXPECT_TRUE(transcript->nobodyIsCurrent(2));
    transcript->restore(2);
    EXPECT_FALSE(transcript->isAssigned(2));

    // Another person on the middle line starts a new run and a head after it.
    transcript->chooseNew(1, "Piotr");
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "Piotr", ""}));
    transcript->undo();
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "", ""}));

    // The choices are on disk: a reload keeps them.
    transcript->reload();
    EXPECT_EQ(heads(*transcript), (QStringList{"Anna Nowak", "", ""}));
    EXPECT_TRUE(transcript->isAssigned(0));
}

TEST_F(CorrectableTranscriptTest, TheToursForcedStateOpensALineOnlyInsideTheTranscript)
{
    struct Case {
        std::optional<qsizetype> editing;
        std::optional<QString> draft;
        int opened;
        QString shown;
    };
    // With three lines the valid indexes are 0 to 2, so 3 and -1 test both edges. A forced index
    // without a draft opens with the line's own text.
    const Case cases[] = {
        {1, std::nullopt, 1, "The relase is on Friday."},
        {2, QStringLiteral("Thanks to all"), 2, "Thanks to all"},
        {3, std::nullopt, -1, ""},
        {-1, std::nullopt, -1, ""},
    };
    for (const Case& c : cases) {
        auto preview = std::make_shared<CorrectionPreview>();
        preview->editing = c.editing;
        preview->draft = c.draft;
        auto transcript = open(true, preview);
        EXPECT_EQ(transcript->editingIndex(), c.opened) << (c.editing ? *c.editing : -99);
        EXPECT_EQ(transcript->draft(), c.shown);
        // The forced edit is not recorded when the view goes.
        transcript.reset();
        EXPECT_FALSE(readMeetingObject(files).contains("corrections"));
    }
}

// The view over a long transcript: the list stays where the person scrolled while lines are
// corrected, put back, given a person, undone and redone, and an opened line's editor is the
// one that takes the typing.
TEST_F(CorrectableTranscriptTest, ALongTranscriptKeepsItsPlaceWhileCorrected)
{
    QList<Segment> lines;
    for (int i = 0; i < 200; ++i)
        lines.append({i * 5.0, i * 5.0 + 4, QStringLiteral("Line %1 of a long meeting.").arg(i)});
    vesmar::test::writeMeeting(files, meeting(QStringLiteral("2025-03-04T10:00:00Z"), lines));
    // Declared before the view, which holds a bare pointer to it, so the view is destroyed first.
    auto transcript = open();
    ShownView view(QStringLiteral("CorrectableTranscriptView.qml"),
                   {{"transcript", QVariant::fromValue(transcript.get())}}, QSize(700, 500));
    const QList<QQuickItem*> lists = view.find(QStringLiteral("QQuickListView"));
    ASSERT_EQ(lists.size(), 1);
    QQuickItem* list = lists.first();
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 150), Q_ARG(int, 0)));
    view.settle();
    const double place = list->property("contentY").toDouble();
    // A list that never scrolled would sit at 0 and make the later comparisons prove little.
    ASSERT_GT(place, 0);

    // The text of the editor that has the focus, when it shows inside the list.
    const auto focusedEditor = [&]() -> QString {
        QQuickItem* focused = view.window().activeFocusItem();
        if (!focused || !focused->isVisible() || !focused->inherits("QQuickTextArea"))
            return QStringLiteral("(no editor)");
        // The editor's vertical middle in the list's coordinates: between 0 and the list's height
        // it counts as in sight, even if its edges are cut off.
        const double middle = focused->mapToItem(list, QPointF(0, focused->height() / 2)).y();
        if (middle < 0 || middle > list->height())
            return QStringLiteral("(out of sight)");
        return focused->property("text").toString();
    };

    struct Step {
        const char* name;
        std::function<void()> act;
        QString editor;
    };
    const QString none = QStringLiteral("(no editor)");
    // The steps run in order on one transcript and build on each other: undo needs the correction
    // before it, and redo needs the undo.
    const Step steps[] = {
        {"open line 150", [&] { transcript->beginEdit(150); }, lines[150].text},
        {"correct it",
         [&] {
             transcript->setDraft(QStringLiteral("Line 150, corrected."));
             // Inside a lambda a failed ASSERT leaves only the lambda; the loop still goes on to
             // its checks and the next step.
             ASSERT_TRUE(transcript->commitEdit());
         },
         none},
        {"undo", [&] { transcript->undo(); }, none},
        {"redo", [&] { transcript->redo(); }, none},
        {"put it back", [&] { transcript->reset(150); }, none},
        {"say who spoke it", [&] { transcript->chooseNew(150, QStringLiteral("Anna Nowak")); }, none},
        {"open line 151 while 150 is open",
         [&] {
             transcript->beginEdit(150);
             view.settle();
             transcript->setDraft(QStringLiteral("Line 150 once more."));
             transcript->beginEdit(151);
         },
         lines[151].text},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        view.settle();
        // Compared exactly: even a small shift of the list counts as losing the place.
        EXPECT_EQ(list->property("contentY").toDouble(), place);
        EXPECT_EQ(focusedEditor(), step.editor);
    }
    EXPECT_EQ(texts(*transcript)[150], QStringLiteral("Line 150 once more."));
}

} // namespace
} // namespace vesmar
