/*
 * Checks how a meeting's title is saved and how its files are then renamed, put off or repaired to
 * match it. The first fixture surrounds the editor with stubs for the recorder, both pass queues
 * and the rename steps; the second uses the real renames on a folder. A save writes the title into
 * the JSON first and renames afterwards, unless a pass is using the files, in which case the
 * queue's pass-ended handler starts the rename later. A rename cut short leaves a "pendingStem"
 * record in the JSON, and finishPendingRename deals with it when the page opens. The tests follow
 * this through the files, the problems, the last move and the change count.
 */
#include "meetings/MeetingTitleEditor.h"

#include "base/Json.h"
#include "meetings/MeetingTitle.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "MeetingTestFiles.h"
#include "importing/ImportTestFiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vesmar;
using vesmar::test::LogCapture;
using vesmar::test::readFile;
using vesmar::test::writeFile;
using Problem = MeetingTitleEditor::Problem;
using RenameFailure = MeetingTitleEditor::RenameFailure;
using Kind = RenameFailure::Kind;

namespace {

// Whether the core log holds the line at the level (critical for errors, info for the default level).
bool logged(const LogCapture& log, QtMsgType type, const QString& text)
{
    // The whole line must match, not just a part of it, so the wording of the log is tested too.
    return log.texts(type).contains(text);
}

// The three stubs append to one shared list through "calls", which lets a test check the order
// across all of them. The fixture has to set the pointer before a rename is followed.
struct StubRecorder : MeetingTitleEditor::Recorder {
    std::optional<MeetingFiles> recording;
    std::vector<std::pair<MeetingFiles, MeetingFiles>> follows;
    QStringList* calls = nullptr;

    // Compares the meeting and not the path text, so a folder written with a trailing "/" still
    // matches.
    bool isRecording(const MeetingFiles& files) const override { return recording && recording->sameMeeting(files); }
    void followRename(const MeetingFiles& from, const MeetingFiles& to) override
    {
        follows.emplace_back(from, to);
        calls->append(QStringLiteral("recorder.follow"));
    }
};

struct StubFinals : MeetingTitleEditor::FinalPasses {
    bool uses = false;
    std::optional<QString> recordFailure;
    std::vector<std::pair<MeetingFiles, MeetingFiles>> recorded;
    std::vector<MeetingFiles> cleared;
    MeetingTitleEditor::PassEnded onPassEnded;
    QStringList* calls = nullptr;

    // The answer is the same for any meeting; a test switches it on and off around a call.
    bool usesFiles(const MeetingFiles&) const override { return uses; }
    std::expected<void, QString> recordRename(const MeetingFiles& from, const MeetingFiles& to) override
    {
        // Noted before the failure check, so "calls" holds attempts while "recorded" holds only
        // the successful ones.
        calls->append(QStringLiteral("finals.record"));
        if (recordFailure)
            return std::unexpected(*recordFailure);
        recorded.emplace_back(from, to);
        return {};
    }
    void clearRename(const MeetingFiles& files) override { cleared.push_back(files); }
    void followRename(const MeetingFiles&, const MeetingFiles&) override { calls->append(QStringLiteral("finals.follow")); }
    // Only the latest handler is kept, so a second editor on the same stub replaces the first
    // one's.
    void setOnPassEnded(MeetingTitleEditor::PassEnded handler) override { onPassEnded = std::move(handler); }
};

struct StubExtracts : MeetingTitleEditor::Extracts {
    bool working = false;
    MeetingTitleEditor::PassEnded onPassEnded;
    QStringList* calls = nullptr;

    bool isWorkingOn(const MeetingFiles&) const override { return working; }
    void followRename(const MeetingFiles&, const MeetingFiles&) override { calls->append(QStringLiteral("extracts.follow")); }
    void setOnPassEnded(MeetingTitleEditor::PassEnded handler) override { onPassEnded = std::move(handler); }
};

// Renames that move only the JSON to a stem chosen by the test, or fail as told; the
// rename steps themselves are tested with the renames.
struct StubRenames {
    // When unset, the stem stays as it is and the rename has nothing to do.
    std::optional<QString> nextStem;
    std::optional<RenameFailure> failure;
    // One entry for each rename after a title, with nullopt for a removed title. An empty list
    // proves that the editor never started such a rename.
    std::vector<std::optional<QString>> titles;
    std::vector<QString> finishTargets;
    bool repairs = false;
    std::optional<MeetingJSON::Failure> clearFailure;
    int clears = 0;

    // The order matters to the tests. An unchanged stem returns before anything is recorded;
    // otherwise beforeMove runs first, so a failure set by the test strikes when the queue has
    // already noted the rename.
    std::expected<MeetingFiles, RenameFailure> moveTo(const MeetingFiles& files, const QString& stem,
                                                      const MeetingTitleEditor::BeforeMove& beforeMove)
    {
        const MeetingFiles target(files.folder(), stem);
        if (stem == files.stem())
            return files;
        // A refusal by the queue takes the form of an intent that was not written, which is why it
        // is logged as Failure 3 below.
        if (const auto before = beforeMove(target); !before)
            return std::unexpected(RenameFailure{Kind::intentNotWritten, before.error()});
        if (failure)
            return std::unexpected(*failure);
        // QFile::rename does not overwrite, so a JSON already present under the target name makes
        // this fail.
        if (!QFile::rename(files.json(), target.json()))
            return std::unexpected(RenameFailure{Kind::moveFailed, QStringLiteral("stub")});
        return target;
    }

    // The functions hold a pointer to this stub, so it has to outlive the editor that receives
    // them.
    MeetingTitleEditor::Renames functions()
    {
        return {
            .renameAfterTitle = [this](const MeetingFiles& files, const std::optional<QString>& title,
                                       const MeetingTitleEditor::FileMove&, const MeetingTitleEditor::BeforeMove& before) {
                titles.push_back(title);
                return moveTo(files, nextStem.value_or(files.stem()), before);
            },
            .finishRename = [this](const MeetingFiles& files, const QString& target, const MeetingTitleEditor::FileMove&,
                                   const MeetingTitleEditor::BeforeMove& before) {
                finishTargets.push_back(target);
                return moveTo(files, target, before);
            },
            .clearPendingStem = [this](const MeetingFiles& files) -> std::expected<void, MeetingJSON::Failure> {
                ++clears;
                if (clearFailure)
                    return std::unexpected(*clearFailure);
                // Unlike the other stub steps this one really edits the JSON, so tests can look
                // for the record afterwards.
                const auto edited = MeetingJSON::edit(files.json(), [](QJsonObject& object) {
                    object.remove(QStringLiteral("pendingStem"));
                    return true;
                });
                if (!edited)
                    return std::unexpected(edited.error());
                return {};
            },
            .repairRecordingNames = [this](const MeetingFiles&) -> std::expected<bool, MeetingJSON::Failure> {
                return repairs;
            },
        };
    }
};

const QDateTime kStart = QDateTime(QDate(2025, 3, 4), QTime(10, 30), Qt::UTC);

MeetingSummary listed(const MeetingFiles& files, MeetingSummary::State state, const QDateTime& start = kStart)
{
    return {.files = files, .state = state, .startedAt = start};
}

MeetingSummary finished(const MeetingFiles& files, const QDateTime& start = kStart)
{
    return listed(files, MeetingSummary::State::finished, start);
}

class MeetingTitleEditorTest : public ::testing::Test {
protected:
    // The editor comes last, when the stubs already share the list. It is also the last member, so
    // it is destroyed before the stubs it refers to.
    MeetingTitleEditorTest()
    {
        recorder.calls = &calls;
        finals.calls = &calls;
        extracts.calls = &calls;
        editor = std::make_unique<MeetingTitleEditor>(recorder, finals, &extracts, renames.functions());
    }

    MeetingFiles files(const QString& stem) const { return MeetingFiles(dir.path(), stem); }

    // A finished meeting's JSON with the given extra members.
    MeetingFiles meeting(const QString& stem, const QJsonObject& extra = {}, const QDateTime& start = kStart)
    {
        QJsonObject object{{"startedAt", json::formatDate(start)}, {"language", "pl"}, {"audioFile", QString(stem + ".wav")}};
        // Inserting replaces a key that is already there, so a test can override the defaults as
        // well as add members.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        writeFile(files(stem).json(), json::serialize(object, json::Style::pretty));
        return files(stem);
    }


    // A JSON that is missing or does not read gives an empty object instead of stopping the test.
    QJsonObject jsonOf(const MeetingFiles& files) const { return MeetingJSON::read(files.json()).value_or(QJsonObject{}); }

    QTemporaryDir dir;
    QStringList calls;
    StubRecorder recorder;
    StubFinals finals;
    StubExtracts extracts;
    StubRenames renames;
    std::unique_ptr<MeetingTitleEditor> editor;
};

} // namespace

TEST_F(MeetingTitleEditorTest, SavingATitleStoresItRenamesAndPublishesTheMove)
{
    const MeetingFiles old = meeting("2025-03-04_1030");
    renames.nextStem = "2025-03-04_1030_Weekly-sync";
    QSignalSpy moves(editor.get(), &MeetingTitleEditor::lastMoveChanged);
    QSignalSpy changes(editor.get(), &MeetingTitleEditor::changesChanged);

    // The outer spaces are cut and the tab becomes a single space, which gives "Weekly sync".
    ASSERT_TRUE(editor->saveTitle("  Weekly\tsync ", finished(old)));

    const MeetingFiles renamed = files("2025-03-04_1030_Weekly-sync");
    // The title is read under the new name: it was written into the JSON before that file was
    // moved.
    const QJsonObject object = jsonOf(renamed);
    EXPECT_EQ(object.value("title").toString(), "Weekly sync");
    EXPECT_EQ(object.value("titleSource").toString(), "user");
    EXPECT_EQ(renames.titles, (std::vector<std::optional<QString>>{"Weekly sync"}));
    // The queue records the rename before anything moves; everyone follows it after.
    EXPECT_EQ(calls, (QStringList{"finals.record", "finals.follow", "extracts.follow", "recorder.follow"}));
    ASSERT_EQ(finals.recorded.size(), 1u);
    EXPECT_EQ(finals.recorded[0].second, renamed);
    EXPECT_EQ(editor->lastMove(), (MeetingTitleEditor::Move{old, renamed}));
    // One change for the stored title and one for the move. The last move itself is announced
    // once.
    EXPECT_EQ(editor->changes(), 2);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(changes.count(), 2);
    // Views read the same through the properties.
    EXPECT_EQ(editor->property("changes").toLongLong(), 2);
    EXPECT_EQ(editor->property("lastMove").value<std::optional<MeetingTitleEditor::Move>>(), editor->lastMove());
    EXPECT_TRUE(editor->property("problems").value<MeetingTitleEditor::Problems>().isEmpty());
    // Neither the old nor the new name keeps a problem after a rename that went through.
    EXPECT_FALSE(editor->problem(old));
    EXPECT_FALSE(editor->problem(renamed));
}

TEST_F(MeetingTitleEditorTest, TheAutomaticTitleStaysAutomatic)
{
    const MeetingFiles m = meeting("2025-03-04_1030_Plan", {{"title", "Plan"}, {"titleSource", "auto"}});
    const QByteArray before = readFile(m.json());

    EXPECT_TRUE(editor->saveTitle(" Plan ", finished(m)));

    // After trimming, the title equals the stored one, so the file is not rewritten and its source
    // stays "auto". A rewrite would have turned it into "user".
    EXPECT_EQ(readFile(m.json()), before);
    EXPECT_EQ(editor->changes(), 0);
    // The rename step still runs and finds nothing to do.
    EXPECT_EQ(renames.titles, (std::vector<std::optional<QString>>{"Plan"}));
    EXPECT_FALSE(editor->lastMove());
}

TEST_F(MeetingTitleEditorTest, AnEmptyTitleRemovesTheTitleAndTheStemLosesIt)
{
    const MeetingFiles m = meeting("2025-03-04_1030_Plan", {{"title", "Plan"}, {"titleSource", "auto"}});
    renames.nextStem = "2025-03-04_1030";

    // Nothing is left of this title after trimming, which means removal and not an empty title.
    EXPECT_TRUE(editor->saveTitle(" \n ", finished(m)));

    const QJsonObject object = jsonOf(files("2025-03-04_1030"));
    EXPECT_FALSE(object.contains("title"));
    // The source remains without a title. It tells a title removed by the user from one that was
    // never set, and the end of a pass relies on that difference.
    EXPECT_EQ(object.value("titleSource").toString(), "user");
    EXPECT_EQ(renames.titles, (std::vector<std::optional<QString>>{std::nullopt}));
    EXPECT_EQ(editor->changes(), 2);
}

TEST_F(MeetingTitleEditorTest, RefusesMeetingsThatAreNotFinishedOrBeingRecorded)
{
    const MeetingFiles m = meeting("2025-03-04_1030");
    const QByteArray before = readFile(m.json());
    struct Case { const char* name; MeetingSummary::State state; bool recording; };
    const Case cases[] = {
        {"interrupted", MeetingSummary::State::interrupted, false},
        {"incomplete", MeetingSummary::State::incomplete, false},
        {"being recorded", MeetingSummary::State::finished, true},
    };
    for (const auto& c : cases) {
        // The recorder's files are written with a trailing "/": the same meeting.
        recorder.recording = c.recording ? std::optional(MeetingFiles(dir.path() + "/", m.stem())) : std::nullopt;
        const MeetingSummary subject = listed(m, c.state);
        // canEdit and saveTitle must agree, since saving repeats the check instead of relying on
        // the page to have asked.
        EXPECT_FALSE(editor->canEdit(subject)) << c.name;
        EXPECT_FALSE(editor->saveTitle("Plan", subject)) << c.name;
    }
    EXPECT_EQ(readFile(m.json()), before);
    EXPECT_TRUE(renames.titles.empty());
    // A refusal is not a problem to show: nothing was tried, so nothing is recorded for the
    // meeting.
    EXPECT_TRUE(editor->problems().isEmpty());
    recorder.recording.reset();
    EXPECT_TRUE(editor->canEdit(finished(m)));
}

TEST_F(MeetingTitleEditorTest, APageShowingTheOldStemSavesIntoTheRenamedMeetingOfTheSameStart)
{
    const MeetingFiles old = meeting("2025-03-04_1030");
    renames.nextStem = "2025-03-04_1030_Plan";
    ASSERT_TRUE(editor->saveTitle("Plan", finished(old)));
    const MeetingFiles renamed = files("2025-03-04_1030_Plan");
    renames.nextStem = "2025-03-04_1030_Budget";

    // The page still passes the old stem, whose JSON is gone. The last move leads from it to the
    // renamed meeting, and the equal start confirms that it is the same one.
    ASSERT_TRUE(editor->saveTitle("Budget", finished(old)));

    const MeetingFiles budget = files("2025-03-04_1030_Budget");
    EXPECT_EQ(jsonOf(budget).value("title").toString(), "Budget");
    // The move starts from the name the files really had, not from the one the page passed.
    EXPECT_EQ(editor->lastMove(), (MeetingTitleEditor::Move{renamed, budget}));
}

TEST_F(MeetingTitleEditorTest, AGoneJSONIsNotSaved)
{
    LogCapture log;
    const MeetingFiles old = meeting("2025-03-04_1030");
    renames.nextStem = "2025-03-04_1030_Plan";
    ASSERT_TRUE(editor->saveTitle("Plan", finished(old)));

    // The page's meeting started at another time than the renamed one.
    EXPECT_FALSE(editor->saveTitle("Budget", finished(old, kStart.addSecs(60))));
    // The problem is kept under the meeting the page shows, not under the renamed one.
    EXPECT_EQ(editor->problem(old), Problem::notSaved);
    EXPECT_TRUE(logged(log, QtWarningMsg, "Meeting title not saved: the meeting's JSON is gone"));

    // No last move from it at all.
    const MeetingFiles never = files("2025-03-04_1100");
    EXPECT_FALSE(editor->saveTitle("Budget", finished(never)));
    EXPECT_EQ(editor->problem(never), Problem::notSaved);
    // Both refused saves left the renamed meeting's title as it was.
    EXPECT_EQ(jsonOf(files("2025-03-04_1030_Plan")).value("title").toString(), "Plan");
}

TEST_F(MeetingTitleEditorTest, AFailedWriteIsNotSavedAndASuccessfulOneClearsTheProblem)
{
    LogCapture log;
    const MeetingFiles m = files("2025-03-04_1030");
    // Valid JSON, but an array and not an object, so there is nowhere to put a title and the edit
    // fails.
    writeFile(m.json(), "[1, 2]");
    QSignalSpy problems(editor.get(), &MeetingTitleEditor::problemsChanged);

    EXPECT_FALSE(editor->saveTitle("Plan", finished(m)));
    EXPECT_FALSE(editor->saveTitle("Plan", finished(m)));
    EXPECT_EQ(editor->problem(m), Problem::notSaved);
    EXPECT_EQ(problems.count(), 1); // told only when the problem changes
    EXPECT_TRUE(logged(log, QtWarningMsg, "Meeting title not saved: NotAnObject VesmarCore.MeetingJSON.NotAnObject 1"));
    // A title that could not be stored stops the save before the rename step and counts as no
    // change.
    EXPECT_TRUE(renames.titles.empty());
    EXPECT_EQ(editor->changes(), 0);

    meeting(m.stem());
    EXPECT_TRUE(editor->saveTitle("Plan", finished(m)));
    EXPECT_FALSE(editor->problem(m));
    // The second signal is for the problem being cleared by the successful save.
    EXPECT_EQ(problems.count(), 2);
}

TEST_F(MeetingTitleEditorTest, ARenameWaitsForThePassThatUsesTheFiles)
{
    LogCapture log;
    const MeetingFiles m = meeting("2025-03-04_1030");
    renames.nextStem = "2025-03-04_1030_Plan";
    finals.uses = true;

    ASSERT_TRUE(editor->saveTitle("Plan", finished(m)));
    // Only the rename waits. The title is in the JSON at once, and the save counts as successful.
    EXPECT_EQ(jsonOf(m).value("title").toString(), "Plan");
    EXPECT_TRUE(renames.titles.empty());
    EXPECT_EQ(editor->problem(m), Problem::waitsForPass);
    EXPECT_TRUE(logged(log, QtInfoMsg, "Meeting files are renamed after the pass that uses them"));

    finals.uses = false;
    // The test plays the queue here: it ends the use of the files first and then calls the
    // handler, as the editor asks again whether they are in use.
    finals.onPassEnded(m);

    EXPECT_EQ(renames.titles, (std::vector<std::optional<QString>>{"Plan"}));
    EXPECT_FALSE(editor->problem(m));
    EXPECT_EQ(editor->lastMove(), (MeetingTitleEditor::Move{m, files("2025-03-04_1030_Plan")}));
}

TEST_F(MeetingTitleEditorTest, ARunningExtractsPassHoldsTheRenameBackUnlessTheStemCarriesTheTitle)
{
    // The title part of the stem is compared exactly, so "plan" does not carry "Plan". A number
    // such as "-2" is no part of the title, and "!!!" leaves nothing that a stem could hold.
    struct Case { const char* stem; const char* title; std::optional<Problem> problem; };
    const Case cases[] = {
        {"2025-03-04_1030", "Plan", Problem::waitsForPass},
        {"2025-03-04_1031-2_Plan", "Plan", std::nullopt}, // its own number is kept
        {"2025-03-04_1032_plan", "Plan", Problem::waitsForPass},
        {"2025-03-04_1033", "!!!", std::nullopt}, // no slug, no title part
        {"notes", "Plan", Problem::waitsForPass},
    };
    extracts.working = true;
    for (const auto& c : cases) {
        const MeetingFiles m = meeting(c.stem);
        EXPECT_TRUE(editor->saveTitle(c.title, finished(m))) << c.stem;
        EXPECT_EQ(editor->problem(m), c.problem) << c.stem;
    }
    // No case started a rename: either it was put off, or the stem already fitted and there was
    // nothing to do.
    EXPECT_TRUE(renames.titles.empty());
    // Its end brings the names in line.
    renames.nextStem = "2025-03-04_1030_Plan";
    // The handler gets only the first meeting; the others that wait are not touched by it.
    extracts.working = false;
    extracts.onPassEnded(files("2025-03-04_1030"));
    EXPECT_FALSE(editor->problem(files("2025-03-04_1030")));
}

TEST_F(MeetingTitleEditorTest, ATitleTheDiskHasNoRoomForIsAProblemOfSpace)
{
    test::SmallDisk disk(dir.filePath("small"));
    // Where such a disk cannot be mounted the test is skipped, not failed.
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own";
    const MeetingFiles m(disk.path(), "2025-03-04_1030");
    // The long notes bring the JSON to over 64 KiB. With 8192 bytes left on the disk, a new copy
    // of it cannot fit.
    writeFile(m.json(), json::serialize(QJsonObject{{"startedAt", json::formatDate(kStart)}, {"language", "pl"},
                                                    {"audioFile", "2025-03-04_1030.wav"},
                                                    {"notes", QString(64 * 1024, 'n')}},
                                        json::Style::pretty));
    const QByteArray before = readFile(m.json());
    disk.fillBut(8192);
    EXPECT_FALSE(editor->saveTitle("Plan", finished(m)));
    EXPECT_EQ(editor->problem(m), Problem::notSavedForSpace);
    // A write that runs out of space leaves the previous JSON whole.
    EXPECT_EQ(readFile(m.json()), before);
}

TEST_F(MeetingTitleEditorTest, FailedRenamesAreProblemsExceptASplitThatThePageFinishes)
{
    struct Case {
        const char* name;
        std::optional<RenameFailure> failure;
        std::optional<QString> recordFailure;
        std::optional<Problem> problem;
        bool cleared;
        const char* line;
    };
    // The split is the exception. Its files could not be brought back together, so the queue's
    // record of the rename is kept and no problem is shown, as opening the page finishes it. In
    // the other cases the files stay under the old name, so the record is cleared and the problem
    // remains.
    const Case cases[] = {
        {"split", RenameFailure{Kind::rollbackFailed, "PosixError POSIX 13"}, std::nullopt, std::nullopt, false,
         "Meeting files split between two names after a failed rename: PosixError POSIX 13"},
        {"moved back", RenameFailure{Kind::moveFailed, "PosixError POSIX 13"}, std::nullopt, Problem::notRenamed, true,
         "Meeting files not renamed after the title: Failure VesmarCore.MeetingRename.Failure 1"},
        {"not marked in the queue", std::nullopt, QString("FinalPassJournal.Failure 3"), Problem::notRenamed, true,
         "Meeting files not renamed after the title: Failure VesmarCore.MeetingRename.Failure 3"},
        {"no room for the intent", RenameFailure{Kind::intentNotWritten, "PosixError POSIX 28", true}, std::nullopt,
         Problem::notRenamedForSpace, true, "Meeting files not renamed after the title: Failure VesmarCore.MeetingRename.Failure 3"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const MeetingFiles m = meeting("2025-03-04_1030");
        renames.nextStem = "2025-03-04_1030_Plan";
        renames.failure = c.failure;
        finals.recordFailure = c.recordFailure;
        finals.cleared.clear();
        const qint64 changesBefore = editor->changes();

        // True in every case: the return value speaks of the title, which was stored, and not of
        // the rename.
        EXPECT_TRUE(editor->saveTitle("Plan", finished(m))) << c.name;

        EXPECT_EQ(editor->problem(m), c.problem) << c.name;
        EXPECT_EQ(finals.cleared.size(), c.cleared ? 1u : 0u) << c.name;
        EXPECT_EQ(editor->changes(), changesBefore + 2) << c.name; // the title, then the failure
        EXPECT_TRUE(logged(log, QtWarningMsg, c.line)) << c.name << " " << log.texts().join(" | ").toStdString();
        EXPECT_FALSE(editor->lastMove()) << c.name;
    }
}

TEST_F(MeetingTitleEditorTest, AnUnfinishedRenameIsLeftToThePage)
{
    LogCapture log;
    // The record of an earlier rename is still in the JSON. Starting another one now would lose
    // track of where the files were going.
    const MeetingFiles m = meeting("2025-03-04_1030", {{"pendingStem", QJsonObject{{"from", "2025-03-04_1030"}, {"to", "x"}}}});
    renames.nextStem = "2025-03-04_1030_Plan";

    EXPECT_TRUE(editor->saveTitle("Plan", finished(m)));

    EXPECT_EQ(jsonOf(m).value("title").toString(), "Plan");
    EXPECT_TRUE(renames.titles.empty());
    EXPECT_TRUE(logged(log, QtInfoMsg, "Meeting title saved; its unfinished rename is finished when its page opens"));
}

TEST_F(MeetingTitleEditorTest, APassEndBringsTheNamesInLineWithTheStoredTitle)
{
    struct Case {
        const char* name;
        QJsonObject members;
        bool renames;
        std::optional<QString> title;
        std::optional<Problem> after;
    };
    // A title of either source is followed, and so is a removal by the user. With neither a title
    // nor a source there is nothing to match, so the old stem stays.
    const Case cases[] = {
        {"user title", {{"title", "Plan"}, {"titleSource", "user"}}, true, "Plan", std::nullopt},
        {"automatic title", {{"title", "Plan"}, {"titleSource", "auto"}}, true, "Plan", std::nullopt},
        {"removed by the user", {{"titleSource", "user"}}, true, std::nullopt, std::nullopt},
        {"no title", {}, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const MeetingFiles m = meeting("2025-03-04_1030_Old", c.members);
        // Only the titles of the current case may remain, since their number is compared below.
        renames.titles.clear();
        finals.uses = true;
        // The title passed here is "New", but the rename after the pass uses "Plan": the stored
        // title is read again when the pass ends.
        editor->renameOrDefer(m, "New");
        ASSERT_EQ(editor->problem(m), Problem::waitsForPass) << c.name;
        finals.uses = false;

        finals.onPassEnded(m);

        EXPECT_EQ(renames.titles.size(), c.renames ? 1u : 0u) << c.name;
        if (c.renames) {
            EXPECT_EQ(renames.titles[0], c.title) << c.name;
        }
        // The waiting mark goes away even when no rename was called for.
        EXPECT_EQ(editor->problem(m), c.after) << c.name;
    }
}

TEST_F(MeetingTitleEditorTest, APassEndWithAnUnreadableJSONLeavesTheFilesAndMarksThemNotRenamed)
{
    LogCapture log;
    const MeetingFiles waiting = files("2025-03-04_1030");
    // An unfinished object, so the JSON cannot be read and the stored title stays unknown.
    writeFile(waiting.json(), "{");
    finals.uses = true;
    editor->renameOrDefer(waiting, "Plan");
    finals.uses = false;
    const MeetingFiles other = files("2025-03-04_1100");

    finals.onPassEnded(waiting);
    finals.onPassEnded(other);

    // Waiting turns into not renamed, so the page can still say that the names lag behind.
    EXPECT_EQ(editor->problem(waiting), Problem::notRenamed);
    // This meeting was not waiting and has no JSON. The end of its pass must not create a problem
    // for it.
    EXPECT_FALSE(editor->problem(other));
    EXPECT_TRUE(renames.titles.empty());
    EXPECT_TRUE(logged(log, QtWarningMsg, "Meeting JSON unreadable after a pass; its files keep their names"));
}

TEST_F(MeetingTitleEditorTest, OpeningAPageFinishesARenameRecordedFromItsOwnStem)
{
    const MeetingFiles m = meeting("2025-03-04_1030", {{"title", "Plan"}, {"titleSource", "user"},
        {"pendingStem", QJsonObject{{"from", "2025-03-04_1030"}, {"to", "2025-03-04_1030_Plan"}}}});

    editor->finishPendingRename(finished(m));

    // The target comes from the record and is not worked out again from the title.
    EXPECT_EQ(renames.finishTargets, (std::vector<QString>{"2025-03-04_1030_Plan"}));
    ASSERT_EQ(finals.recorded.size(), 1u);
    EXPECT_EQ(editor->lastMove(), (MeetingTitleEditor::Move{m, files("2025-03-04_1030_Plan")}));
    // Only the move counts, as the title was already stored.
    EXPECT_EQ(editor->changes(), 1);
    EXPECT_TRUE(renames.titles.empty());
    // The editor leaves removing the record to the finishing step, so it makes no call of its own
    // to clear it.
    EXPECT_EQ(renames.clears, 0);
}

TEST_F(MeetingTitleEditorTest, OpeningAPageDropsARecordItNeedsNotFinishAndRenamesAfterTheTitle)
{
    struct Case { const char* name; QJsonValue record; };
    // The first record starts from a stem other than this meeting's, and the second is a string
    // instead of an object. Neither describes a move of these files.
    const Case cases[] = {
        {"another stem", QJsonObject{{"from", "2025-03-04_1000"}, {"to", "2025-03-04_1000_Plan"}}},
        {"does not read", QJsonValue("2025-03-04_1030_Plan")},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // The case before left its renamed JSON here, and the stub's rename does not overwrite.
        QFile::remove(files("2025-03-04_1030_Plan").json());
        const MeetingFiles m = meeting("2025-03-04_1030", {{"title", "Plan"}, {"titleSource", "user"}, {"pendingStem", c.record}});
        renames.nextStem = "2025-03-04_1030_Plan";
        renames.titles.clear();
        const qint64 changesBefore = editor->changes();

        editor->finishPendingRename(finished(m));

        EXPECT_TRUE(logged(log, QtInfoMsg, "A rename record that needs no finishing was dropped")) << c.name;
        EXPECT_TRUE(logged(log, QtInfoMsg, "Meeting files lag behind the title; renaming them")) << c.name;
        // The target in the record was not used; the new name follows from the stored title.
        EXPECT_TRUE(renames.finishTargets.empty()) << c.name;
        EXPECT_EQ(renames.titles, (std::vector<std::optional<QString>>{"Plan"})) << c.name;
        EXPECT_FALSE(jsonOf(files("2025-03-04_1030_Plan")).contains("pendingStem")) << c.name;
        EXPECT_EQ(editor->changes(), changesBefore + 2) << c.name; // the drop, then the move
    }
}

TEST_F(MeetingTitleEditorTest, OpeningAPageWhenTheRecordsTargetIsTakenPicksAFreeName)
{
    LogCapture log;
    const MeetingFiles m = meeting("2025-03-04_1030", {{"title", "Plan"}, {"titleSource", "user"},
        {"pendingStem", QJsonObject{{"from", "2025-03-04_1030"}, {"to", "2025-03-04_1030_Plan"}}}});
    // The failure stays set for the whole test. The rename after the title still passes, because
    // without a next stem the stub returns before it reaches the failure.
    renames.failure = RenameFailure{Kind::targetTaken, {}};

    editor->finishPendingRename(finished(m));

    EXPECT_EQ(renames.finishTargets.size(), 1u);
    EXPECT_TRUE(logged(log, QtInfoMsg, "A rename record whose target is taken is dropped; the title picks a free name"));
    // The queue had noted the move to the taken name, so that note has to be withdrawn before
    // another name is tried.
    EXPECT_EQ(finals.cleared, (std::vector<MeetingFiles>{m}));
    EXPECT_FALSE(jsonOf(m).contains("pendingStem"));
    EXPECT_EQ(renames.titles, (std::vector<std::optional<QString>>{"Plan"}));
}

TEST_F(MeetingTitleEditorTest, OpeningAPageWhenFinishingFails)
{
    // The failure is left empty in the case where the queue refuses, as the rename never gets that
    // far; recordFailure decides which of the two is used.
    struct Case { const char* name; RenameFailure failure; std::optional<QString> recordFailure; qint64 changes; const char* line; };
    const Case cases[] = {
        {"not marked in the queue", {}, QString("FinalPassJournal.Failure 3"), 0,
         "The final passes listed cannot record a rename to finish: FinalPassJournal.Failure 3"},
        {"a move failed", RenameFailure{Kind::moveFailed, "PosixError POSIX 13"}, std::nullopt, 1,
         "A meeting's unfinished rename could not finish: Failure VesmarCore.MeetingRename.Failure 1"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const MeetingFiles m = meeting("2025-03-04_1030", {{"title", "Plan"}, {"titleSource", "user"},
            {"pendingStem", QJsonObject{{"from", "2025-03-04_1030"}, {"to", "2025-03-04_1030_Plan"}}}});
        renames.failure = c.recordFailure ? std::nullopt : std::optional(c.failure);
        finals.recordFailure = c.recordFailure;
        const qint64 changesBefore = editor->changes();

        editor->finishPendingRename(finished(m));

        EXPECT_TRUE(logged(log, QtWarningMsg, c.line)) << c.name << " " << log.texts().join(" | ").toStdString();
        // A refusal by the queue comes before any file is touched and counts as no change, while a
        // failed move counts as one.
        EXPECT_EQ(editor->changes(), changesBefore + c.changes) << c.name;
        // The record stays in the JSON, so the next opening of the page can try again.
        EXPECT_TRUE(jsonOf(m).contains("pendingStem")) << c.name;
        // A failure other than a taken target does not lead to a rename after the title, which
        // would work against the record that was kept.
        EXPECT_TRUE(renames.titles.empty()) << c.name;
        EXPECT_EQ(renames.clears, 0) << c.name;
    }
}

TEST_F(MeetingTitleEditorTest, OpeningAPageRepairsRecordingNamesAndLeavesBusyMeetingsAlone)
{
    LogCapture log;
    const MeetingFiles m = meeting("2025-03-04_1030_Plan", {{"title", "Plan"}, {"titleSource", "user"}});
    renames.repairs = true;
    editor->finishPendingRename(finished(m));
    // The one change is the repaired recording name; the stub only reports it and writes nothing.
    EXPECT_EQ(editor->changes(), 1);
    EXPECT_TRUE(renames.titles.empty()); // the stem carries the title

    renames.clearFailure = MeetingJSON::Failure(MeetingJSON::Failure::Kind::writeFailed, 28);
    // The record starts from "x", not from this meeting's stem, so the editor wants to drop it and
    // runs into the failure set above.
    const MeetingFiles pending = meeting("2025-03-04_1100", {{"pendingStem", QJsonObject{{"from", "x"}, {"to", "y"}}}});
    editor->finishPendingRename(finished(pending));
    EXPECT_TRUE(logged(log, QtWarningMsg, "Cannot clear a rename from the meeting JSON: PosixError POSIX 28"));
    EXPECT_EQ(editor->changes(), 1); // stops before the repair

    const qint64 before = editor->changes();
    // This record would be dropped as well if the editor got that far. Each call below blocks it
    // for one reason alone: the final passes, the extracts, the recording and then the state.
    const MeetingFiles busy = meeting("2025-03-04_1200", {{"pendingStem", QJsonObject{{"from", "x"}, {"to", "y"}}}});
    finals.uses = true;
    editor->finishPendingRename(finished(busy));
    finals.uses = false;
    extracts.working = true;
    editor->finishPendingRename(finished(busy));
    extracts.working = false;
    recorder.recording = busy;
    editor->finishPendingRename(finished(busy));
    recorder.recording.reset();
    editor->finishPendingRename(listed(busy, MeetingSummary::State::incomplete));
    // The single call is the failed one for the earlier meeting; none was made for the busy one.
    EXPECT_EQ(renames.clears, 1);
    EXPECT_EQ(editor->changes(), before);
}

TEST_F(MeetingTitleEditorTest, FilesLagBehindTheShownTitle)
{
    const MeetingFiles lagging = meeting("2025-03-04_1030", {{"title", "Plan"}, {"titleSource", "user"}});
    const MeetingFiles carrying = meeting("2025-03-04_1030_Plan", {{"title", "Plan"}, {"titleSource", "auto"}});
    const MeetingFiles removed = meeting("2025-03-04_1030_Old", {{"titleSource", "user"}});
    const MeetingFiles untitled = meeting("2025-03-04_1100");
    const MeetingFiles pending = meeting("2025-03-04_1200", {{"title", "Plan"},
        {"pendingStem", QJsonObject{{"from", "2025-03-04_1200"}, {"to", "2025-03-04_1200_Plan"}}}});
    struct Case { const char* name; MeetingFiles files; std::optional<QString> shown; bool lags; };
    // The files lag only when the shown title is the stored one and the stem does not carry it.
    // With "Plan" stored and "Budget" shown the page is not up to date, so nothing is claimed
    // about the files. A recorded rename does not count either, as opening the page finishes it.
    const Case cases[] = {
        {"stem without the title", lagging, "Plan", true},
        {"another title shown", lagging, "Budget", false},
        {"no title shown", lagging, std::nullopt, false},
        {"stem carries it", carrying, "Plan", false},
        {"removed, stem keeps the old", removed, std::nullopt, true},
        {"removed, a title shown", removed, "Old", false},
        {"no title anywhere", untitled, std::nullopt, false},
        {"a rename is recorded", pending, "Plan", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor->filesLagBehind(c.files, c.shown), c.lags) << c.name;

    // A recorded problem says so even when the stem carries the title.
    editor->noteSavedMeeting(carrying, RenameFailure{Kind::moveFailed, "PosixError POSIX 13"});
    EXPECT_TRUE(editor->filesLagBehind(carrying, "Plan"));
    // The problem does not override the first condition: the shown title must still be the stored
    // one.
    EXPECT_FALSE(editor->filesLagBehind(carrying, "Other"));
}

TEST_F(MeetingTitleEditorTest, SavedMeetingsDeletionsAndProblemKeys)
{
    const MeetingFiles m = files("2025-03-04_1030");
    // No failure means that the meeting was saved under its proper name, so there is nothing to
    // record or announce.
    editor->noteSavedMeeting(m, std::nullopt);
    EXPECT_TRUE(editor->problems().isEmpty());
    EXPECT_EQ(editor->changes(), 0);

    QSignalSpy problems(editor.get(), &MeetingTitleEditor::problemsChanged);
    // Noted with a trailing "/" and looked up below without it. No JSON exists for this meeting,
    // so problems are kept without reading the files.
    editor->noteSavedMeeting(MeetingFiles(dir.path() + "/", m.stem()), RenameFailure{Kind::noFreeStem, {}});
    // The key does not depend on how the folder was written.
    EXPECT_EQ(MeetingTitleEditor::problemKey(m), MeetingTitleEditor::problemKey(MeetingFiles(dir.path() + "/./", m.stem())));
    EXPECT_EQ(editor->problem(m), Problem::notRenamed);
    EXPECT_EQ(editor->changes(), 1);

    editor->forgetMeeting(m);
    EXPECT_FALSE(editor->problem(m));
    // One signal for the problem noted and one for it being forgotten.
    EXPECT_EQ(problems.count(), 2);
}

TEST_F(MeetingTitleEditorTest, DeletingTheMeetingLastRenamedClearsTheLastMove)
{
    const MeetingFiles old = meeting("2025-03-04_1030");
    renames.nextStem = "2025-03-04_1030_Plan";
    ASSERT_TRUE(editor->saveTitle("Plan", finished(old)));
    QSignalSpy moves(editor.get(), &MeetingTitleEditor::lastMoveChanged);

    // Forgetting an unrelated meeting must leave the last move alone.
    editor->forgetMeeting(files("2025-03-04_1100"));
    EXPECT_TRUE(editor->lastMove());
    // The meeting is recognised by the name it was moved to, again with the folder written
    // differently.
    editor->forgetMeeting(MeetingFiles(dir.path() + "/", "2025-03-04_1030_Plan"));
    EXPECT_FALSE(editor->lastMove());
    EXPECT_EQ(moves.count(), 1);
}

TEST_F(MeetingTitleEditorTest, TheQueuesHoldTheEditorWeakly)
{
    // A copy of the handler stays callable after the editor is gone, as a pass that ends late
    // would call it.
    auto handler = finals.onPassEnded;
    ASSERT_TRUE(handler);
    ASSERT_TRUE(extracts.onPassEnded);
    editor.reset();
    handler(files("2025-03-04_1030")); // nothing happens, nothing crashes

    // A new editor, here without an extracts queue, takes the final passes' handler over.
    MeetingTitleEditor second(recorder, finals, nullptr, renames.functions());
    const MeetingFiles m = meeting("2025-03-04_1030");
    finals.uses = true;
    second.renameOrDefer(m, "Plan");
    finals.uses = false;
    finals.onPassEnded(m);
    // The meeting has no stored title, so the second editor renames nothing and only ends the
    // waiting.
    EXPECT_FALSE(second.problem(m));
}

namespace {

// The editor with the real renames on a meetings folder.
class MeetingTitleEditorFilesTest : public ::testing::Test {
protected:
    // The editor is already built when this body runs, as it is a member. That is early enough,
    // because the list is used only once a rename is under way.
    MeetingTitleEditorFilesTest()
    {
        recorder.calls = &calls;
        finals.calls = &calls;
        extracts.calls = &calls;
    }

    MeetingFiles files(const QString& stem) const { return MeetingFiles(dir.path(), stem); }

    // A meeting's JSON (naming its recording, with the extra members) and its other files.
    MeetingFiles meeting(const QString& stem, const QJsonObject& extra = {},
                         const QStringList& others = {".wav", "_live.md", ".md"})
    {
        QJsonObject object{{"startedAt", json::formatDate(kStart)}, {"language", "pl"}, {"audioFile", QString(stem + ".wav")}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        writeFile(files(stem).json(), json::serialize(object, json::Style::pretty));
        // Each file holds its own suffix as its content, so none of them is empty.
        for (const QString& suffix : others)
            writeFile(files(stem).url(suffix), suffix.toUtf8());
        return files(stem);
    }

    QStringList names() const
    {
        // Hidden files are listed too, so a temporary file left behind by a rename would break the
        // comparison.
        QStringList listed = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        listed.sort();
        return listed;
    }

    static QStringList namesOf(const QString& stem, const QStringList& suffixes = {".json", ".md", ".wav", "_live.md"})
    {
        QStringList listed;
        for (const QString& suffix : suffixes)
            listed << stem + suffix;
        // Sorted in the same way as names(), so the two lists can be compared directly.
        listed.sort();
        return listed;
    }

    QJsonObject jsonOf(const MeetingFiles& files) const { return MeetingJSON::read(files.json()).value_or(QJsonObject{}); }

    QTemporaryDir dir;
    QStringList calls;
    StubRecorder recorder;
    StubFinals finals;
    StubExtracts extracts;
    // No rename functions are passed, so the editor uses its own.
    MeetingTitleEditor editor{recorder, finals, &extracts};
};

} // namespace

TEST_F(MeetingTitleEditorFilesTest, SavingRenamesEveryFileAfterTheTitle)
{
    const MeetingFiles m = meeting("2025-03-04_1030");

    ASSERT_TRUE(editor.saveTitle("Weekly sync", finished(m)));

    const MeetingFiles renamed = files("2025-03-04_1030_Weekly-sync");
    // The exact list shows both that all four files moved and that nothing stayed under the old
    // stem.
    EXPECT_EQ(names(), namesOf(renamed.stem()));
    const QJsonObject object = jsonOf(renamed);
    EXPECT_EQ(object.value("title").toString(), "Weekly sync");
    EXPECT_EQ(object.value("titleSource").toString(), "user");
    // The JSON names its recording by file name, so it has to be updated along with the move.
    EXPECT_EQ(object.value("audioFile").toString(), "2025-03-04_1030_Weekly-sync.wav");
    // The real rename removes its record once all is done; one left here would make the next
    // opening of the page treat the rename as unfinished.
    EXPECT_FALSE(object.contains("pendingStem"));
    EXPECT_EQ(editor.lastMove(), (MeetingTitleEditor::Move{m, renamed}));
    EXPECT_EQ(editor.changes(), 2);
    ASSERT_EQ(finals.recorded.size(), 1u);
    EXPECT_EQ(finals.recorded[0].second, renamed);

    // An empty title takes the title part away again.
    ASSERT_TRUE(editor.saveTitle("", finished(renamed)));
    // Back to the plain stem and not to a numbered one, since the first rename left that name
    // free.
    EXPECT_EQ(names(), namesOf("2025-03-04_1030"));
    EXPECT_EQ(jsonOf(files("2025-03-04_1030")).value("titleSource").toString(), "user");
    EXPECT_FALSE(jsonOf(files("2025-03-04_1030")).contains("title"));
    // Two more changes, for the removed title and for the second move.
    EXPECT_EQ(editor.changes(), 4);
}

TEST_F(MeetingTitleEditorFilesTest, ARenameHeldBackForAPassRunsWhenItEnds)
{
    const MeetingFiles m = meeting("2025-03-04_1030");
    finals.uses = true;

    ASSERT_TRUE(editor.saveTitle("Plan", finished(m)));
    EXPECT_EQ(names(), namesOf(m.stem()));
    EXPECT_EQ(editor.problem(m), MeetingTitleEditor::Problem::waitsForPass);
    // The files do lag while the rename waits, so the page has something to say about it.
    EXPECT_TRUE(editor.filesLagBehind(m, "Plan"));

    finals.uses = false;
    finals.onPassEnded(m);

    EXPECT_EQ(names(), namesOf("2025-03-04_1030_Plan"));
    EXPECT_FALSE(editor.problem(m));
    EXPECT_FALSE(editor.filesLagBehind(files("2025-03-04_1030_Plan"), "Plan"));
}

TEST_F(MeetingTitleEditorFilesTest, ASplitRenameIsFinishedWhenThePageOpens)
{
    LogCapture log;
    const MeetingFiles m = meeting("2025-03-04_1030");
    // The second move fails and so does the way back of the first.
    int moves = 0;
    // The first move succeeds, the second fails, and the third is the attempt to move the first
    // file back. Later moves would work again, but the editor stops there and the files stay under
    // two names.
    editor.setMove([&](const QString& source, const QString& target) -> std::expected<void, PosixError> {
        ++moves;
        if (moves == 2 || moves == 3)
            return std::unexpected(PosixError{EIO});
        return MeetingRename::moveFile(source, target);
    });

    ASSERT_TRUE(editor.saveTitle("Plan", finished(m)));

    EXPECT_TRUE(logged(log, QtWarningMsg, "Meeting files split between two names after a failed rename: PosixError POSIX 5"));
    EXPECT_FALSE(editor.problem(m));
    // The JSON is still found under the old stem and holds the target, which is what the finishing
    // step needs.
    EXPECT_EQ(jsonOf(m).value("pendingStem").toObject().value("to").toString(), "2025-03-04_1030_Plan");
    EXPECT_FALSE(editor.filesLagBehind(m, "Plan")); // the page finishes it

    // The real move is put back before the page opens. It also drops the lambda that refers to the
    // local counter.
    editor.setMove(MeetingRename::moveFile);
    editor.finishPendingRename(finished(m));

    // Finishing copes with files that are already at the target and moves only what was left
    // behind.
    EXPECT_EQ(names(), namesOf("2025-03-04_1030_Plan"));
    EXPECT_FALSE(jsonOf(files("2025-03-04_1030_Plan")).contains("pendingStem"));
    EXPECT_EQ(editor.lastMove(), (MeetingTitleEditor::Move{m, files("2025-03-04_1030_Plan")}));
}

TEST_F(MeetingTitleEditorFilesTest, ARecordWhoseTargetIsTakenOrNoStemIsDroppedAndTheTitlePicksAFreeName)
{
    struct Case { const char* name; const char* target; };
    // A target that leads out of the folder and an empty one are treated like a taken name: the
    // record is dropped instead of followed.
    const Case cases[] = {
        {"taken", "2025-03-04_1030_Plan"},
        {"not a stem", "../2025-03-04_1030_Plan"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        // Each case gets a fresh folder while the helpers keep using "dir". Swapping back at the
        // end lets the local object remove the case's files.
        dir.swap(folder);
        LogCapture log;
        const MeetingFiles m = meeting("2025-03-04_1030", {{"title", "Plan"}, {"titleSource", "user"},
            {"pendingStem", QJsonObject{{"from", "2025-03-04_1030"}, {"to", c.target}}}});
        // Another meeting holds the target's name.
        meeting("2025-03-04_1030_Plan", {}, {".wav"});

        editor.finishPendingRename(finished(m));

        EXPECT_TRUE(logged(log, QtInfoMsg, "A rename record whose target is taken is dropped; the title picks a free name")) << c.name;
        // The number goes between the time and the title, so the new stem still carries "Plan".
        const MeetingFiles free = files("2025-03-04_1030-2_Plan");
        EXPECT_EQ(editor.lastMove(), (MeetingTitleEditor::Move{m, free})) << c.name;
        // The other meeting's files must be untouched. Its names come second because "-" sorts
        // before "_", which keeps the joined list in order.
        EXPECT_EQ(names(), (namesOf("2025-03-04_1030-2_Plan") + namesOf("2025-03-04_1030_Plan", {".json", ".wav"}))) << c.name;
        EXPECT_FALSE(jsonOf(free).contains("pendingStem")) << c.name;
        dir.swap(folder);
    }
}

TEST_F(MeetingTitleEditorFilesTest, AFinishedMoveWhoseJSONWasNotUpdatedIsRepairedWhenThePageOpens)
{
    LogCapture log;
    // The files moved, the JSON still names the old stem and recording.
    const MeetingFiles m = meeting("2025-03-04_1030_Plan", {{"title", "Plan"}, {"titleSource", "user"},
        {"audioFile", "2025-03-04_1030.wav"},
        {"pendingStem", QJsonObject{{"from", "2025-03-04_1030"}, {"to", "2025-03-04_1030_Plan"}}}});

    editor.finishPendingRename(finished(m));

    EXPECT_TRUE(logged(log, QtInfoMsg, "A rename record that needs no finishing was dropped"));
    EXPECT_TRUE(logged(log, QtInfoMsg, "The meeting JSON names its renamed recording again"));
    const QJsonObject object = jsonOf(m);
    EXPECT_FALSE(object.contains("pendingStem"));
    EXPECT_EQ(object.value("audioFile").toString(), "2025-03-04_1030_Plan.wav");
    // One change for the dropped record and one for the corrected recording name.
    EXPECT_EQ(editor.changes(), 2);
    // No file changed its name, so there is no move for others to follow.
    EXPECT_FALSE(editor.lastMove());
}
