/*
 * Builds the steps that show the meetings list and the final pass, with the functions that bring
 * the stage into the state each picture needs. The functions share the stage and build on one
 * another: a recording started in one is stopped in the next, and a pass queued in one is finished
 * or failed in a later one. Each checks its state and returns a failure when the stage is not
 * where the picture expects it. The final engine is driven by hand, so a pass moves on when a step
 * reports progress, finishes it or fails it.
 */
#include "Screenshots/MeetingsChapter.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoValues.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/StageHelpers.h"

#include "finalpass/FinalTranscriptQueue.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingRecord.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vesmar::Screenshots {
namespace {

using Phase = RecorderModel::Phase;
using State = MeetingSummary::State;

// Takes the step by value and hands it back with the meeting selected in the sidebar, so the table
// below can wrap a step in place.
Step on(Step step, const char* stem)
{
    step.selection = SidebarItem{SidebarItem::Kind::meeting, QString::fromUtf8(stem)};
    return step;
}

std::optional<FinalTranscriptQueue::Pass> passOf(const Stage& s, const QString& stem)
{
    return s.finals->pass(listed(s, stem));
}

// Compares the whole state, not just its kind: the caller passes the progress too, as in
// transcribing(0.62). Without a pass the answer is false.
bool passIs(const Stage& s, const QString& stem, const FinalPassState& state)
{
    const auto pass = passOf(s, stem);
    return pass && pass->state == state;
}

// Matches a failure of any kind; where the kind matters, passIs() with the full failed state is
// used instead.
bool passFailed(const Stage& s, const QString& stem)
{
    const auto pass = passOf(s, stem);
    return pass && std::holds_alternative<FinalPassState::Failed>(pass->state.value);
}

// Job A, B or C: the listed folder's meeting, its start, no server, not kept here.
std::expected<FinalPassJob, ScreenshotFailure> job(const Stage& s, const QString& stem, TranscriptLanguage language,
                                                   FinalModel model)
{
    // The start comes from the stem itself, so a stem that holds no date ends here, before a job
    // exists.
    auto start = stemStart(stem);
    if (!start)
        return std::unexpected(start.error());
    return FinalPassJob(listed(s, stem), *start, language, model, std::nullopt, false);
}

// Moves the stage's clock by 290 s, that is 4 min 50 s. Both callers do so after the 0.62 progress
// has arrived, so the pass began before the jump.
void advanceClock(Stage& s)
{
    s.clock.value = s.clock.value.addSecs(290);
}

MainTask<StepResult> list(Stage& s)
{
    s.model->dismissInterrupted();
    if (auto seeded = seedDemoMeetings(s); !seeded)
        co_return seeded;
    // The folder is set after seeding and before the reload, so that the reload finds the seven
    // seeded meetings.
    s.listFolder.value = s.listMeetings;
    co_await finished(s.library->reload(), qApp);
    const QList<MeetingSummary> meetings = s.library->meetings();
    if (meetings.size() != 7)
        co_return unexpected(QStringLiteral("the list holds %1 meetings").arg(meetings.size()));
    QList<State> unfinished;
    for (const MeetingSummary& meeting : meetings)
        if (meeting.state != State::finished)
            unfinished << meeting.state;
    // The comparison includes the order: the interrupted meeting has to be listed before the
    // incomplete one, and a third unfinished meeting fails the step as well.
    if (unfinished != QList<State>{State::interrupted, State::incomplete})
        co_return unexpected(QStringLiteral("the interrupted and the incomplete meeting are not listed"));
    co_return StepResult{};
}

// Changes nothing; it stops the tour early if the meeting about to be selected is missing from the
// list.
MainTask<StepResult> meeting(Stage& s)
{
    const auto meetings = s.library->meetings();
    if (std::none_of(meetings.begin(), meetings.end(),
                     [](const MeetingSummary& m) { return m.files.stem() == QLatin1String("2026-12-04_1002"); }))
        co_return unexpected(QStringLiteral("the meeting is not listed"));
    co_return StepResult{};
}

// Records into the very folder the list shows, so the running recording turns up among the demo
// meetings: 7 seeded and 1 running make 8. The recording is left running for the English picture
// and is stopped in listEmpty().
MainTask<StepResult> listWhileRecording(Stage& s)
{
    s.recordingFolder.value = s.listMeetings;
    s.settings->setLiveTextDirection(LiveTextDirection::newestAtBottom);
    co_await finished(s.model->start(), qApp);
    if (s.model->phase() != Phase::recording)
        co_return unexpected(QStringLiteral("the recording did not start: ") + describe(s.model->startFailure()));
    // The recording's files appeared after the last reload, so without this one the list would
    // still hold 7.
    co_await finished(s.library->reload(), qApp);
    if (s.library->meetings().size() != 8)
        co_return unexpected(QStringLiteral("the running recording is not in the folder"));
    co_return StepResult{};
}

// Ends the recording of listWhileRecording() first, then points the list at an empty folder. It
// depends on that step having run.
MainTask<StepResult> listEmpty(Stage& s)
{
    co_await finished(s.model->stop(), qApp);
    if (s.model->phase() != Phase::finished)
        co_return unexpected(QStringLiteral("the recording did not finish"));
    // The empty folder is made beside the demo meetings, not inside them: for /x/list it is
    // /x/empty. mkpath() also succeeds when the folder is already there.
    const QString empty = QFileInfo(s.listMeetings.url).path() + QStringLiteral("/empty");
    if (!QDir().mkpath(empty))
        co_return std::unexpected(ScreenshotFailure::file(empty, QStringLiteral("the folder cannot be created")));
    s.listFolder.value = MeetingsFolder{empty, false};
    co_return StepResult{};
}

// Sets the folder in the settings as well as in the stage's list, so both name the same external
// folder.
MainTask<StepResult> listUnreachable(Stage& s)
{
    s.settings->chooseMeetingsFolder(externalFolder());
    s.listFolder.value = MeetingsFolder{externalFolder(), false};
    co_return StepResult{};
}

MainTask<StepResult> finalProgress(Stage& s)
{
    // Back from the unreachable folder to the demo meetings, whose files the passes below need.
    s.listFolder.value = s.listMeetings;
    auto a = job(s, QStringLiteral("2026-12-04_1002"), TranscriptLanguage::pl, FinalModel::largeV3);
    if (!a)
        co_return std::unexpected(a.error());
    // The order of queueing matters: this pass gets the engine and the one of 2026-12-03_1600 has
    // to wait behind it, which finalWaiting() checks.
    if (!s.finals->enqueue(*a))
        co_return unexpected(QStringLiteral("the pass was not queued"));
    auto b = job(s, QStringLiteral("2026-12-03_1600"), TranscriptLanguage::en, FinalModel::largeV3);
    if (!b)
        co_return std::unexpected(b.error());
    if (!s.finals->enqueue(*b))
        co_return unexpected(QStringLiteral("the second pass was not queued"));
    // Progress can be reported once the engine holds a pass, so the step waits for that before it
    // calls report().
    if (auto started = co_await s.waitUntil(QStringLiteral("the pass to start"), [&s] { return s.finalEngine->hasPass(); });
        !started)
        co_return started;
    s.finalEngine->report(FinalPassStage::transcribing(0.62));
    if (auto shown = co_await s.waitUntil(QStringLiteral("the progress"), [&s] {
            return passIs(s, QStringLiteral("2026-12-04_1002"), FinalPassState::running(FinalPassStage::transcribing(0.62)));
        });
        !shown)
        co_return shown;
    advanceClock(s);
    co_return StepResult{};
}

// Only checks what finalProgress() left behind: the first pass still holds the engine.
MainTask<StepResult> finalWaiting(Stage& s)
{
    if (!passIs(s, QStringLiteral("2026-12-03_1600"), FinalPassState::waiting()))
        co_return unexpected(QStringLiteral("the second pass does not wait"));
    co_return StepResult{};
}

// Finishes the first pass, which lets the waiting one start. Waiting for the first to be done
// comes before asking hasPass(), so that the answer concerns the second pass.
MainTask<StepResult> finalLoading(Stage& s)
{
    s.finalEngine->finishPass(demoFinalSegments());
    if (auto ended = co_await s.waitUntil(QStringLiteral("the first pass to end"), [&s] {
            return passIs(s, QStringLiteral("2026-12-04_1002"), FinalPassState::done());
        });
        !ended)
        co_return ended;
    if (auto started = co_await s.waitUntil(QStringLiteral("the second pass to start"),
                                            [&s] { return s.finalEngine->hasPass(); });
        !started)
        co_return started;
    // Nothing has been reported for the second pass yet, so it must still be at its first stage,
    // loading the model.
    if (!passIs(s, QStringLiteral("2026-12-03_1600"), FinalPassState::running(FinalPassStage::loadingModel())))
        co_return unexpected(QStringLiteral("the model is not loading"));
    co_return StepResult{};
}

// The transcript comes from the pass that finalLoading() finished; this looks for the file on
// disk, not for the state in the queue.
MainTask<StepResult> finalText(Stage& s)
{
    if (!QFileInfo::exists(listed(s, QStringLiteral("2026-12-04_1002")).transcript()))
        co_return unexpected(QStringLiteral("the transcript was not written"));
    co_return StepResult{};
}

// Fails the pass that finalLoading() left running. The meeting's failed pass stays in the queue
// and is tried again in finalModelBroken().
MainTask<StepResult> finalFailed(Stage& s)
{
    s.finalEngine->failPass(FinalTranscriptError{FinalTranscriptError::EngineFailed{QStringLiteral("made-up engine failure")}});
    co_return co_await s.waitUntil(QStringLiteral("the pass to fail"),
                                   [&s] { return passFailed(s, QStringLiteral("2026-12-03_1600")); });
}

MainTask<StepResult> finalNeedsModel(Stage& s)
{
    // Just largeV3 is present while the job asks for turbo, so the pass stops at needing its
    // model. The state is checked right after queueing, without a wait.
    s.finalModels->setPresent({FinalModel::largeV3});
    auto c = job(s, QStringLiteral("2026-12-04_0915"), TranscriptLanguage::en, FinalModel::turbo);
    if (!c)
        co_return std::unexpected(c.error());
    if (!s.finals->enqueue(*c))
        co_return unexpected(QStringLiteral("the pass was not queued"));
    if (!passIs(s, QStringLiteral("2026-12-04_0915"), FinalPassState::needsModel()))
        co_return unexpected(QStringLiteral("the pass does not wait for the model"));
    co_return StepResult{};
}

MainTask<StepResult> settingsFinalModel(Stage& s)
{
    s.settings->setInterfaceLanguage(InterfaceLanguageChoice::system);
    s.settings->setFinalTranscriptModel(FinalModel::turbo);
    co_return StepResult{};
}

// Starts the download the pass of finalNeedsModel() lacks and waits until its progress is exactly
// 0.4. It is left open here; finalModelBroken() cancels it.
MainTask<StepResult> finalDownloading(Stage& s)
{
    s.finals->downloadModel(FinalModel::turbo);
    co_return co_await s.waitUntil(QStringLiteral("the download progress"), [&s] {
        const auto& downloads = s.finals->downloads();
        const auto found = downloads.find(FinalModel::turbo);
        return found != downloads.end() && found->second == ModelDownload{ModelDownload::Running{0.4}};
    });
}

MainTask<StepResult> settingsFinalModelDownloaded(Stage& s)
{
    s.settings->setFinalTranscriptModel(FinalModel::largeV3);
    co_return StepResult{};
}

MainTask<StepResult> finalOffer(Stage& s)
{
    // The choice is largeV3 whatever the language. Exactly one pass may be offered, so both an
    // empty offer and a second entry fail the step.
    s.finals->restoreOffers([](TranscriptLanguage) { return FinalChoice{FinalModel::largeV3, std::nullopt}; });
    if (s.finals->offered().size() != 1)
        co_return unexpected(QStringLiteral("offered: %1").arg(s.finals->offered().size()));
    co_return StepResult{};
}

// A recording an error stopped after 23 minutes: silence, its live line, no final pass.
MainTask<StepResult> stoppedByError(Stage& s)
{
    // The offer of the step before is put away first, so it does not stay on for the pictures that
    // follow.
    s.finals->dismissOffers();
    const MeetingFiles files = listed(s, QStringLiteral("2026-12-04_1130"));
    // At 32,000 bytes a second (16 kHz, mono, 16 bits) 44,160,000 bytes last 1380 s, the 23
    // minutes.
    if (auto written = writeSilentWAV(files.audio(), 44160000); !written)
        co_return written;
    const QDateTime start = localDate(2026, 12, 4, 11, 30);
    if (!start.isValid())
        co_return unexpected(QStringLiteral("no date"));
    MeetingRecord record;
    record.startedAt = start.toUTC();
    record.language = QStringLiteral("pl");
    // The record names the audio by file name alone, without the folder.
    record.audioFile = QFileInfo(files.audio()).fileName();
    record.live = MeetingRecord::Live{s.transcriber->modelInfo(),
                                      {Segment{2.0, 9.0, QStringLiteral("Zaczynamy od budżetu na przyszły rok.")}},
                                      std::nullopt};
    record.stopReason = QStringLiteral("failed");
    if (auto written = record.write(files.json()); !written)
        co_return std::unexpected(ScreenshotFailure::of(written.error()));
    co_return StepResult{};
}

// Shows a pass that a stopped recording started by itself: with the switch on, saving the meeting
// queues it, so nothing is enqueued here. The switch has to be on before stop().
MainTask<StepResult> stoppedFinalProgress(Stage& s)
{
    s.queuesSavedMeetings.on = true;
    s.recordingFolder.value = s.listMeetings;
    co_await finished(s.model->start(), qApp);
    if (s.model->phase() != Phase::recording)
        co_return unexpected(QStringLiteral("the recording did not start"));
    co_await finished(s.model->stop(), qApp);
    if (const auto outcome = s.model->outcome(); !outcome || !outcome->files)
        co_return unexpected(QStringLiteral("no files were saved"));
    if (auto started = co_await s.waitUntil(QStringLiteral("the pass to start"), [&s] { return s.finalEngine->hasPass(); });
        !started)
        co_return started;
    s.finalEngine->report(FinalPassStage::transcribing(0.62));
    // Read again because the function was suspended since the check above.
    const auto outcome = s.model->outcome();
    if (!outcome || !outcome->files)
        co_return unexpected(QStringLiteral("no files"));
    // A copy in the coroutine's frame, which stays alive while the wait below is suspended; the
    // condition may therefore refer to it.
    const MeetingFiles files = *outcome->files;
    // By reference: GCC 12 may destroy a temporary of a co_await expression twice, so the
    // condition holds nothing that needs destroying.
    if (auto shown = co_await s.waitUntil(QStringLiteral("the progress"), [&s, &files] {
            const auto pass = s.finals->pass(files);
            return pass && pass->state == FinalPassState::running(FinalPassStage::transcribing(0.62));
        });
        !shown)
        co_return shown;
    advanceClock(s);
    co_return StepResult{};
}

// Clears the engine of the pass stoppedFinalProgress() left running, then runs the failed pass of
// 2026-12-03_1600 once more and breaks its model.
MainTask<StepResult> finalModelBroken(Stage& s)
{
    s.finalEngine->finishPass(demoFinalSegments());
    // The retried pass needs a free engine; if the old pass were still there, hasPass() below
    // would be true too early.
    if (auto ended = co_await s.waitUntil(QStringLiteral("the pass to end"), [&s] { return !s.finals->runningPass(); });
        !ended)
        co_return ended;
    const auto pass = passOf(s, QStringLiteral("2026-12-03_1600"));
    if (!pass)
        co_return unexpected(QStringLiteral("no pass"));
    if (!s.finals->retryWithModel(pass->id(), FinalModel::largeV3))
        co_return unexpected(QStringLiteral("the pass was not queued again"));
    if (auto started = co_await s.waitUntil(QStringLiteral("the pass to start"), [&s] { return s.finalEngine->hasPass(); });
        !started)
        co_return started;
    s.finalEngine->failPass(
        FinalTranscriptError{FinalTranscriptError::ModelBroken{FinalModel::largeV3, false, QStringLiteral("made up")}});
    // Unlike in finalFailed(), the kind counts: a broken model must show up as a failure of kind
    // model, not as just any failure.
    if (auto failed = co_await s.waitUntil(QStringLiteral("the pass to fail"), [&s] {
            return passIs(s, QStringLiteral("2026-12-03_1600"),
                          FinalPassState::failed(FinalPassFailure(FinalPassFailure::Kind::model)));
        });
        !failed)
        co_return failed;
    // Ends the turbo download that has been open since finalDownloading(), so the chapter does not
    // leave it running. The wait makes sure its entry is gone.
    s.finals->cancelDownload(FinalModel::turbo);
    co_return co_await s.waitUntil(QStringLiteral("the download to stop"),
                                   [&s] { return !s.finals->downloads().contains(FinalModel::turbo); });
}

} // namespace

std::vector<Step> meetingsChapter()
{
    using W = Window;
    // The order is part of the logic, since a function relies on what the rows above it did. A row
    // without a function changes the page, the selection or the language at most and shows the
    // stage as it stands: 44 still has the progress that 43 set up.
    return {
        step(QStringLiteral("31-list"), W::main, &list),
        step(QStringLiteral("32-list-en"), W::main),
        on(step(QStringLiteral("33-meeting"), W::main, &meeting), "2026-12-04_1002"),
        on(step(QStringLiteral("34-meeting-en"), W::main), "2026-12-04_1002"),
        on(step(QStringLiteral("35-meeting-prototype"), W::main), "2026-11-27_1300_warsztat-cenowy"),
        on(step(QStringLiteral("36-meeting-interrupted"), W::main), "2026-12-03_1140"),
        on(step(QStringLiteral("37-meeting-interrupted-en"), W::main), "2026-12-03_1140"),
        on(step(QStringLiteral("38-list-while-recording"), W::main, &listWhileRecording), "2026-12-04_1002"),
        on(step(QStringLiteral("39-list-while-recording-en"), W::main), "2026-12-04_1002"),
        step(QStringLiteral("40-list-empty"), W::main, &listEmpty),
        step(QStringLiteral("41-list-empty-en"), W::main),
        step(QStringLiteral("42-list-unreachable"), W::main, &listUnreachable),
        on(step(QStringLiteral("43-meeting-final-progress"), W::main, &finalProgress), "2026-12-04_1002"),
        on(step(QStringLiteral("44-meeting-final-progress-en"), W::main), "2026-12-04_1002"),
        on(step(QStringLiteral("45-meeting-final-waiting"), W::main, &finalWaiting), "2026-12-03_1600"),
        on(step(QStringLiteral("46-meeting-final-loading"), W::main, &finalLoading), "2026-12-03_1600"),
        on(step(QStringLiteral("47-meeting-final-text"), W::main, &finalText), "2026-12-04_1002"),
        on(step(QStringLiteral("48-meeting-final-text-en"), W::main), "2026-12-04_1002"),
        on(step(QStringLiteral("49-meeting-final-failed"), W::main, &finalFailed), "2026-12-03_1600"),
        on(step(QStringLiteral("50-meeting-final-needs-model"), W::main, &finalNeedsModel), "2026-12-04_0915"),
        on(step(QStringLiteral("51-meeting-final-needs-model-en"), W::main), "2026-12-04_0915"),
        step(QStringLiteral("52-settings-final-model"), W::modelsSettings, &settingsFinalModel),
        step(QStringLiteral("53-settings-final-model-en"), W::modelsSettings),
        on(step(QStringLiteral("54-meeting-final-downloading"), W::main, &finalDownloading), "2026-12-04_0915"),
        step(QStringLiteral("55-settings-final-model-downloaded-en"), W::modelsSettings, &settingsFinalModelDownloaded),
        step(QStringLiteral("56-final-offer"), W::main, &finalOffer),
        step(QStringLiteral("57-final-offer-en"), W::main),
        on(step(QStringLiteral("58-meeting-stopped-by-error"), W::main, &stoppedByError), "2026-12-04_1130"),
        step(QStringLiteral("59-stopped-final-progress"), W::main, &stoppedFinalProgress),
        step(QStringLiteral("60-stopped-final-progress-en"), W::main),
        on(step(QStringLiteral("61-meeting-final-model-broken"), W::main, &finalModelBroken), "2026-12-03_1600"),
        on(step(QStringLiteral("62-meeting-final-model-broken-en"), W::main), "2026-12-03_1600"),
    };
}

} // namespace vesmar::Screenshots
