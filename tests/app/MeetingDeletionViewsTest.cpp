/*
 * Checks how meetings are deleted, from the question on a sheet, through the recordings model, to
 * the notice that words the result. A sheet is built from targets and a callback; confirming hands
 * the work to the model, and the callback gets the outcome, or nothing after a cancel. The main
 * window tests run the same path with a listed folder on disk and wait on the event loop, because
 * listing, deleting and measuring finish later. Expected texts are mostly bare keys such as
 * "delete.titleOne", which is what the text functions return while no interface language is
 * installed.
 */
#include "PresenterFixture.h"

#include "pages/shared/DeleteMeetingsSheet.h"
#include "app/MainWindowPresenter.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingTestFiles.h"
#include "texts/Formats.h"
#include "texts/Texts.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;
using Work = RecordingsModel::Work;
using Reason = RecordingsModel::DeletionOutcome::Reason;
using Place = RecordingsModel::DeletionOutcome::Place;
using Outcome = RecordingsModel::DeletionOutcome;

struct Deletions {
    std::shared_ptr<QuietRecorder> recorder = std::make_shared<QuietRecorder>();
    std::shared_ptr<QuietFinals> finals = std::make_shared<QuietFinals>();
    QStringList trashed;
    RecordingsModel model{[this] {
        RecordingsModel::Services s;
        s.recorder = recorder;
        s.finals = finals;
        s.trash = [this](const QString& path) -> std::expected<void, PosixError> {
            trashed.append(path);
            // The file really goes, so a later listing of the folder no longer finds it. The
            // result of the removal is ignored: a path with no file behind it also counts as moved
            // to the Trash.
            QFile::remove(path);
            return {};
        };
        return s;
    }()};
};

// Builds a target whose display name is its stem in capitals, so "a" is shown as "A". Passing
// std::nullopt for the files stands for a folder that could not be read, which is different from a
// count of zero.
DeletionTarget target(const QString& stem, std::optional<qint64> files = 2, QList<Work> work = {})
{
    return {MeetingFiles(QStringLiteral("/m"), stem), stem.toUpper(), files, 100, std::move(work)};
}

// Runs one sheet and records what its callback reports. The callback captures this, so a run has
// to stay where it was built.
struct SheetRun {
    Deletions deletions;
    int doneCalls = 0;
    std::optional<Outcome> outcome;
    // Starts as true so that a false value later can only have been written by the callback.
    bool runningAtDone = true;
    // Declared last and therefore destroyed first, while the model it was built with still exists.
    std::unique_ptr<DeleteMeetingsSheet> sheet;

    explicit SheetRun(QList<DeletionTarget> targets, bool stopping = false)
    {
        // The callback reads the sheet through this pointer, which is set only after the
        // constructor returns, so it must not be called during construction.
        sheet = std::make_unique<DeleteMeetingsSheet>(
            MeetingDeletionRequest{std::move(targets), Place::recordings}, deletions.model,
            [this](const std::optional<Outcome>& o) {
                ++doneCalls;
                outcome = o;
                runningAtDone = sheet->running();
            },
            stopping);
    }
};

} // namespace

TEST(DeleteSheet, ShowsTheTargetsAndTheWorkToStop)
{
    SheetRun one({target("a", 3, {Work::extracts})});
    EXPECT_EQ(one.sheet->title(), QStringLiteral("delete.titleOne"));
    EXPECT_EQ(one.sheet->names(), QString());
    EXPECT_EQ(one.sheet->filesText(), QStringLiteral("delete.files"));
    EXPECT_EQ(one.sheet->confirmText(), QStringLiteral("delete.confirmOne"));
    EXPECT_TRUE(one.sheet->canConfirm());
    EXPECT_FALSE(one.sheet->busy());
    EXPECT_EQ(one.sheet->busyText(), QString());

    // Six targets pass the limit of the name list: five names are written out and "remove.more"
    // covers the sixth. Three targets bring extracts and one brings a final pass, yet each kind of
    // work is expected once, with the final pass first although it belongs to the fourth target.
    SheetRun many({target("a", 1, {Work::extracts}), target("b", 1, {Work::extracts}), target("c", 1, {Work::extracts}),
                   target("d", 1, {Work::finalPass}), target("e"), target("f")});
    EXPECT_EQ(many.sheet->title(), QStringLiteral("delete.titleMany"));
    EXPECT_EQ(many.sheet->names(), QStringLiteral("A · B · C · D · E remove.more"));
    EXPECT_EQ(many.sheet->workToStop(), (QList<Work>{Work::finalPass, Work::extracts}));
    ASSERT_EQ(many.sheet->work().size(), 2);
    EXPECT_EQ(many.sheet->work()[0].toMap().value("symbol"), QStringLiteral("text.badge.checkmark"));
    EXPECT_EQ(many.sheet->work()[1].toMap().value("name"), QStringLiteral("delete.work.extracts"));
    EXPECT_EQ(many.sheet->confirmText(), QStringLiteral("delete.confirmMany"));

    // The screenshot's working look starts nothing.
    SheetRun stopping({target("a", 1, {Work::speakers})}, true);
    EXPECT_TRUE(stopping.sheet->busy());
    EXPECT_FALSE(stopping.sheet->canConfirm());
    EXPECT_EQ(stopping.sheet->busyText(), QStringLiteral("delete.stopping"));
    // Both buttons are ignored while the sheet is busy, so the callback count stays at zero.
    stopping.sheet->confirm();
    stopping.sheet->cancel();
    EXPECT_EQ(stopping.doneCalls, 0);
}

TEST(DeleteSheet, AnUnreadableFolderAsksInsteadOfDeleting)
{
    // One unreadable target out of two is enough to block the whole deletion.
    SheetRun run({target("a"), target("b", std::nullopt)});
    EXPECT_EQ(run.sheet->filesText(), QStringLiteral("delete.folderUnreadableAsk"));
    EXPECT_FALSE(run.sheet->canConfirm());
    // Calling confirm directly must be refused too, not just the button disabled: the model is
    // left without an outcome.
    run.sheet->confirm();
    EXPECT_FALSE(run.deletions.model.deletionOutcome());
    run.sheet->cancel();
    // The second cancel does nothing, because the sheet reports its end once. An empty outcome
    // tells the caller that nothing was deleted.
    run.sheet->cancel();
    EXPECT_EQ(run.doneCalls, 1);
    EXPECT_FALSE(run.outcome);
}

TEST(DeleteSheet, ConfirmingDeletesOnceAndHandsBackTheOutcome)
{
    TemporaryHome home;
    const QString folder = home.path();
    writeFile(folder + "/a.wav");
    SheetRun run({DeletionTarget{MeetingFiles(folder, "a"), "A", 1, 0, {Work::finalPass}}});
    // Lists the final pass as running, in agreement with the work named in the target above.
    run.deletions.finals->running = {MeetingFiles(folder, "a")};
    QSignalSpy running(run.sheet.get(), &DeleteMeetingsSheet::runningChanged);

    run.sheet->confirm();
    ASSERT_TRUE(waitUntil([&] { return run.doneCalls > 0; }));
    EXPECT_EQ(run.doneCalls, 1);
    // The sheet leaves its running state before it calls back, so the receiver sees a sheet that
    // is already at rest.
    EXPECT_FALSE(run.runningAtDone);
    // One change when the deletion starts and one when it ends.
    EXPECT_EQ(running.count(), 2);
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->place, Place::recordings);
    EXPECT_EQ(run.outcome->deleted, QList<MeetingFiles>{MeetingFiles(folder, "a")});
    // Done: neither button acts again.
    run.sheet->confirm();
    run.sheet->cancel();
    EXPECT_EQ(run.doneCalls, 1);
    // The id is still that of the first deletion, so the second confirm did not reach the model.
    EXPECT_EQ(run.deletions.model.deletionOutcome()->id, 1);
}

TEST(DeletionNotice, WordsEachGroupOfTheOutcome)
{
    const PresenterServices services;
    const auto name = [](const MeetingFiles& f) { return f.stem().toUpper(); };
    const MeetingFiles a("/m", "a"), b("/m", "b"), c("/m", "c"), d("/m", "d"), e("/m", "e"), f("/m", "f");

    // Everything deleted: one line.
    EXPECT_EQ(deletionNoticeLines(Outcome{1, Place::window, {a}, 10, {}}, name, services.settings),
              QList<DeletionNoticeLine>{{QStringLiteral("delete.deleted")}});

    // One outcome with every group at once: a is deleted, b and c are busy, d and f fail at the
    // Trash, and e has work that did not stop. d and f share a reason but differ in their numbers,
    // 5 and 1 against 0 and 0, which separates a partly moved meeting from one that was not moved
    // at all.
    const Outcome mixed{2, Place::window, {a}, 10,
                        {{b, Reason::busy, {}, 0, {}},
                         {c, Reason::busy, {}, 0, {}},
                         {d, Reason::trashFailed, {"/m/d.json"}, 5, {Work::extracts}, 1},
                         {f, Reason::trashFailed, {"/m/f.wav", "/m/f.json"}, 0, {}, 0},
                         {e, Reason::workDidNotStop, {}, 0, {Work::finalPass}}}};
    const auto lines = deletionNoticeLines(mixed, name, services.settings);
    // One line for the deleted meeting, two for the busy pair, two for e, one each for d and f,
    // and a last one about stopped work make eight. Lines are ordered by group and not by input: e
    // comes last in the outcome but is worded before d and f.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0].text, QStringLiteral("delete.deleted"));
    EXPECT_EQ(lines[1].text, QStringLiteral("delete.notDeleted remove.more")); // b, and 1 other
    // Lines that explain a reason carry true and no paths. The Trash lines below carry false and
    // the paths of the files left behind.
    EXPECT_EQ(lines[2], (DeletionNoticeLine{QStringLiteral("delete.leftOutWhy"), true, {}}));
    EXPECT_EQ(lines[3].text, QStringLiteral("delete.notDeleted"));
    EXPECT_EQ(lines[4], (DeletionNoticeLine{QStringLiteral("delete.notStoppedWhy"), true, {}}));
    EXPECT_EQ(lines[5], (DeletionNoticeLine{QStringLiteral("delete.partly"), false, {"/m/d.json"}}));
    // Every file of f refused the Trash: f was not deleted, and its files can be shown.
    EXPECT_EQ(lines[6], (DeletionNoticeLine{QStringLiteral("delete.noneMoved"), false, {"/m/f.wav", "/m/f.json"}}));
    EXPECT_EQ(lines[7].text, QStringLiteral("delete.stoppedWork"));
}

// A folder the Trash left files in is written as the settings and every other notice write
// it, the home folder as "~", and its path holds together on one line.
TEST(DeletionNotice, WritesTheFolderAsTheOtherNoticesDo)
{
    const PresenterServices services;
    const QString home = QDir::homePath();
    const auto name = [](const MeetingFiles&) { return QStringLiteral("Budget review"); };
    const std::pair<QString, QString> folders[] = {{home + "/Documents/Vesmar", "~/Documents/Vesmar"},
                                                   {"/media/anna/Archiwum", "/media/anna/Archiwum"}};
    // Real texts are needed here, since a bare key would not show the folder put into the
    // sentence.
    switchInterfaceLanguage(InterfaceLanguage::en);
    for (const auto& [folder, shown] : folders) {
        const MeetingFiles files(folder, "a");
        const Outcome partly{1, Place::window, {}, 0, {{files, Reason::trashFailed, {folder + "/a.json"}, 5, {}, 1}}};
        const Outcome none{2, Place::window, {}, 0, {{files, Reason::trashFailed, {folder + "/a.json"}, 0, {}, 0}}};
        // Nothing was deleted in this outcome, so the failure is the first line and index 0 finds
        // it.
        EXPECT_EQ(deletionNoticeLines(partly, name, services.settings)[0].text,
                  localizedCount("delete.partly", "delete.partly", 1, {"Budget review", pathText(shown), "a.json"}));
        EXPECT_EQ(deletionNoticeLines(none, name, services.settings)[0].text,
                  localizedCount("delete.noneMoved", "delete.noneMoved", 1, {"Budget review", pathText(shown), "a.json"}));
    }
    // The language is shared by the whole run; without this, later tests that compare keys would
    // see English sentences. Only EXPECT checks come before it, so a failed comparison does not
    // skip it.
    removeInterfaceTexts();
}

TEST(MainWindowDeletion, AsksConfirmsAndShowsTheOutcomeUntilDismissed)
{
    TemporaryHome home; // a meetings folder of this test's own
    PresenterServices services;
    StubRecorder recorder;
    recorder.state = idleState();
    Deletions deletions;
    QStringList revealed;
    // The window is declared after the services, the recorder, the model and the revealed list it
    // uses, so it is destroyed before them.
    MainWindowPresenter window(recorder, services.settings, services.library, services.clock, QTimeZone::utc(),
                               {.revealFiles = [&](const QStringList& paths, std::function<void()>) { revealed = paths; },
                                .recordings = &deletions.model});
    const QString folder = services.settings.currentMeetingsFolder().url;
    QDir().mkpath(folder);
    const QString titled = QStringLiteral("2026-01-15_0930"), busy = QStringLiteral("2026-01-15_1100");
    writeFile(folder + '/' + titled + ".wav");
    ASSERT_TRUE(MeetingJSON::write({{"startedAt", "2026-01-15T09:30:00Z"}, {"language", "en"}, {"audioFile", QString(titled + ".wav")},
                                    {"title", "Standup"}},
                                   folder + '/' + titled + ".json"));
    writeFile(folder + '/' + busy + ".wav");
    window.shown();
    ASSERT_TRUE(waitUntil([&] { return services.library.meetings().size() == 2; }));

    // Being recorded: no sheet.
    deletions.recorder->recording = {MeetingFiles(folder, busy)};
    EXPECT_FALSE(window.canDelete(busy));
    window.askToDelete(busy);
    EXPECT_EQ(window.deleteSheet(), nullptr);
    // A meeting missing from the listing is refused as well, whatever the recorder is doing.
    EXPECT_FALSE(window.canDelete(QStringLiteral("not listed")));

    window.selectKey("meeting:" + titled);
    QSignalSpy sheetChanges(&window, &MainWindowPresenter::deleteSheetChanged);
    window.askToDelete(titled);
    ASSERT_NE(window.deleteSheet(), nullptr);
    ASSERT_TRUE(window.deletion());
    const DeletionTarget& target = window.deletion()->targets[0];
    EXPECT_EQ(target.name, QStringLiteral("Standup"));
    // The recording and its JSON file, both written above.
    EXPECT_EQ(target.fileCount, 2);
    EXPECT_EQ(window.deletion()->place, Place::window);

    window.deleteSheet()->confirm();
    ASSERT_TRUE(waitUntil([&] { return window.deleteSheet() == nullptr; }));
    // One change for the sheet that opened and one for its closing. The spy was created after the
    // refused request, so that one is not counted.
    EXPECT_EQ(sheetChanges.count(), 2);
    // The deleted meeting was selected: the recorder page comes forward.
    EXPECT_EQ(window.selectionKey(), QStringLiteral("recorder"));
    EXPECT_TRUE(window.showingDeletionNotice());
    EXPECT_EQ(noticeTexts(window.deletionNotice()), QStringList{"delete.deleted"});
    EXPECT_EQ(window.deletionNotice().value("symbol"), QStringLiteral("checkmark.circle"));
    EXPECT_EQ(noticeActions(window.deletionNotice()), QStringList{"dismiss"});
    // The folder is listed again once the model says it changed.
    ASSERT_TRUE(waitUntil([&] { return services.library.meetings().size() == 1; }));
    // A deleted meeting no longer listed is named by its stem.
    EXPECT_EQ(window.meetingName(MeetingFiles(folder, titled)), titled);

    window.dismissDeletionNotice();
    EXPECT_FALSE(window.showingDeletionNotice());
    EXPECT_TRUE(window.deletionNotice().isEmpty());

    // A deletion asked on the recordings page never shows here; the next one here does.
    deletions.model.deleteMeetings({}, Place::recordings);
    EXPECT_FALSE(window.showingDeletionNotice());
    const MeetingFiles recorded(folder, busy);
    // This meeting is still marked as being recorded, so the deletion is refused and the notice
    // shows a warning. The checks follow without a wait, so the refusal has to be known when the
    // call returns.
    deletions.model.deleteMeetings({recorded}, Place::window);
    EXPECT_TRUE(window.showingDeletionNotice());
    EXPECT_EQ(window.deletionNotice().value("symbol"), QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(window.selectionKey(), QStringLiteral("recorder"));

    // The paths arrive as a single string separated by line breaks and are split before they are
    // handed on.
    window.revealFiles(QStringLiteral("/a\n/b"));
    EXPECT_EQ(revealed, (QStringList{"/a", "/b"}));
}

TEST(MainWindowDeletion, MeasuresTheListedMeetingsWhenTheyChange)
{
    TemporaryHome home; // a meetings folder of this test's own
    PresenterServices services;
    StubRecorder recorder;
    recorder.state = idleState();
    Deletions deletions;
    MainWindowPresenter window(recorder, services.settings, services.library, services.clock, QTimeZone::utc(),
                               {.recordings = &deletions.model});
    const QString folder = services.settings.currentMeetingsFolder().url;
    QDir().mkpath(folder);
    writeFile(folder + "/2026-01-15_0930.wav", QByteArray(44, 'x'));
    window.shown();
    // The space is empty until the first measurement ends, so it is tested before its items are
    // read. The later wait can skip that test.
    ASSERT_TRUE(waitUntil([&] { return deletions.model.space() && deletions.model.space()->items.size() == 1; }));
    writeFile(folder + "/2026-01-16_0930.wav", QByteArray(44, 'x'));
    // Nothing here asks the model to measure: becoming active has to lead to a new listing, and
    // the changed listing to a new measurement with two items.
    window.becameActive();
    ASSERT_TRUE(waitUntil([&] { return deletions.model.space()->items.size() == 2; }));
}

} // namespace vesmar
