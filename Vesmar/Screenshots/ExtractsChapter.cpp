/*
 * Builds the ordered list of steps that show meeting extracts, with the coroutines that bring the
 * stage into the state each shot needs. The steps share one Stage and hand its state on: a Polish
 * step sets up a pass, a download or a refusal, the English step after it shows the same state,
 * and a hook on that second step clears it away. Passes run in the real queue against stub models,
 * so a step starts work and then waits until the queue reports the expected state. Cancelling does
 * not wait, so a later step that needs a quiet queue waits for that first.
 */
#include "Screenshots/ExtractsChapter.h"

#include "Screenshots/DemoExtracts.h"
#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoServers.h"
#include "Screenshots/ExtractsStubs.h"
#include "Screenshots/ScreenshotStage.h"

#include "extracts/ExtractsQueue.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"

namespace vesmar::Screenshots {
namespace {

// The sidebar selection and the queue lookups both use this stem, so the pass a step waits for
// belongs to the meeting on screen.
const QString kStem = QStringLiteral("2026-12-04_1002");

// Without an extract the page opens with none chosen. For example, decisions with version 2 opens
// that version, while decisions with no version and compare set opens the comparison.
Step onMeeting(Step step, std::optional<QString> extract = std::nullopt, std::optional<std::int64_t> version = std::nullopt,
               bool compare = false)
{
    step.selection = SidebarItem{SidebarItem::Kind::meeting, kStem};
    step.extracts = ExtractsPreview{std::move(extract), version, compare};
    return step;
}

MeetingFiles demoMeeting(const Stage& s)
{
    return listed(s, kStem);
}

// Compares the whole state, so a pass that failed with another kind does not match. With no pass
// for the meeting it is false, which keeps a wait going.
bool passIs(const Stage& s, const ExtractsPassState& state)
{
    const auto pass = s.extracts->pass(demoMeeting(s));
    return pass && pass->state == state;
}

// Running, with the writer at a part of the transcript or combining the parts.
bool passWrites(const Stage& s)
{
    const auto pass = s.extracts->pass(demoMeeting(s));
    const auto* running = pass ? std::get_if<ExtractsPassState::Running>(&pass->state.value) : nullptr;
    // Running alone is not enough: until the progress has a step, the pass has not reached the
    // writer.
    return running && running->progress.step.has_value();
}

// An empty state stands for no download at all, which is how downloadStopped sees that a cancelled
// one has gone.
bool downloadIs(const Stage& s, const std::optional<ExtractsModelDownload>& state)
{
    return s.extracts->modelDownload() == state;
}

// Success means only that the job was taken. The pass goes on by itself, so callers wait for the
// state they want to show.
StepResult enqueue(Stage& s, QList<ExtractDefinition> definitions)
{
    if (!s.extracts->enqueue(demoExtractsJob(s, std::move(definitions))))
        return unexpected(QStringLiteral("not queued"));
    return {};
}

void cancelDemoPass(Stage& s)
{
    // A meeting without a pass is left as it is, so this can be called whether or not one is
    // there.
    if (const auto pass = s.extracts->pass(demoMeeting(s)))
        s.extracts->cancel(pass->id());
}

MainTask<StepResult> polish(Stage& s)
{
    namePlacesPolish(*s.settings);
    co_return StepResult{};
}

// The names stay in the settings after the step, so each use in the chapter is followed by a step
// that sets the Polish ones again.
MainTask<StepResult> english(Stage& s)
{
    namePlacesEnglish(*s.settings);
    co_return StepResult{};
}

// The chapter starts on a quiet language model and the model file in place, whatever was
// left before it.
MainTask<StepResult> recordingGoal(Stage& s)
{
    // Both fields change in one call, so a request still waiting is released with the failure
    // already gone and gets the text, not the old failure.
    s.extractsModel->change([](StubExtractsModel::State& state) {
        state.held = false;
        state.failure.reset();
    });
    s.extractsModelStore->setPresent(true);
    const auto definition = ExtractDefinition::custom(demoTemplateName(), demoTemplateInstruction());
    // A definition can be refused; the step then fails before anything is saved to the settings.
    if (!definition)
        co_return unexpected(QStringLiteral("no template"));
    // The template is saved before the choice below refers to one by its id.
    s.settings->addExtractTemplate(definition->name, definition->instruction);
    s.model->setGoal(demoGoal());
    s.model->setChosenExtracts(QStringList{QStringLiteral("summary"), QStringLiteral("decisions"),
                                           QStringLiteral("template:ryzyka")});
    co_return StepResult{};
}

MainTask<StepResult> clearRecordingGoal(Stage& s)
{
    s.model->setGoal(QString());
    // No value withdraws the choice; an empty list would still be a choice, of no extracts.
    s.model->setChosenExtracts(std::nullopt);
    co_return StepResult{};
}

MainTask<StepResult> extractsRole(Stage& s)
{
    s.settings->setDefaultModel(ModelRole::extracts, builtInModel::id(BuiltInModel::extractsDefault));
    namePlacesPolish(*s.settings);
    co_return StepResult{};
}

// Has to come before demoExtracts: the plan is shown for a meeting that has a goal but no extracts
// yet, and the step fails if it finds some.
MainTask<StepResult> extractsPlan(Stage& s)
{
    namePlacesPolish(*s.settings);
    const MeetingFiles files = demoMeeting(s);
    if (ExtractsStore::hasExtracts(files))
        co_return unexpected(QStringLiteral("the meeting has extracts"));
    // Only the goal is given here, trimmed of outer white space. A failed write ends the step with
    // the store's own error.
    if (auto written = ExtractsStore::updateJSON(demoGoal().trimmed(), std::nullopt, files); !written)
        co_return std::unexpected(ScreenshotFailure::of(written.error()));
    co_return StepResult{};
}

MainTask<StepResult> demoExtracts(Stage& s)
{
    co_return writeDemoExtracts(s);
}

MainTask<StepResult> demoServerVersion(Stage& s)
{
    co_return writeDemoServerVersion(s);
}

MainTask<StepResult> preparing(Stage& s)
{
    s.extractsModel->setAvailable(true);
    // Held before the job is queued. Otherwise the stub would answer at once and the pass could be
    // over before the wait below sees it writing.
    s.extractsModel->setHeld(true);
    if (auto queued = enqueue(s, {ExtractDefinition::summary(), ExtractDefinition::decisions(), ExtractDefinition::tasks()});
        !queued)
        co_return queued;
    // The pass is left at this point for the next step as well; stopPass ends it after that shot.
    co_return co_await s.waitUntil(QStringLiteral("the extracts pass"), [&s] { return passWrites(s); });
}

MainTask<StepResult> stopPass(Stage& s)
{
    stopDemoExtractsPass(s);
    co_return StepResult{};
}

MainTask<StepResult> emptyReply(Stage& s)
{
    // The pass cancelled after the step before may still be ending. Waiting for the queue to be
    // free keeps it from being mixed up with the one queued below.
    if (auto cancelled = co_await s.waitUntil(QStringLiteral("the cancelled pass"), [&s] { return !s.extracts->currentPass(); });
        !cancelled)
        co_return cancelled;
    // Set before the job is queued, so the pass already gets it with its first request.
    s.extractsModel->setAnswer(QString());
    if (auto queued = enqueue(s, {ExtractDefinition::tasks()}); !queued)
        co_return queued;
    // Waits for this one kind of failure, so a pass that fails for another reason is not taken for
    // the expected one.
    co_return co_await s.waitUntil(QStringLiteral("the failed pass"), [&s] {
        return passIs(s, ExtractsPassState::failed(ExtractsFailure::Kind::emptyReply));
    });
}

MainTask<StepResult> needsModel(Stage& s)
{
    // The file goes away before the job is queued, so the pass finds no model and stays waiting
    // through both shots.
    s.extractsModelStore->setPresent(false);
    if (auto queued = enqueue(s, {ExtractDefinition::tasks()}); !queued)
        co_return queued;
    co_return co_await s.waitUntil(QStringLiteral("the pass to wait for a model"),
                                   [&s] { return passIs(s, ExtractsPassState::needsModel()); });
}

MainTask<StepResult> giveModelBack(Stage& s)
{
    // Cancelled before the file returns, so that no pass is left waiting that could start on it.
    cancelDemoPass(s);
    s.extractsModelStore->setPresent(true);
    co_return StepResult{};
}

MainTask<StepResult> ownExtract(Stage& s)
{
    co_return co_await waitForExtracts(s);
}

MainTask<StepResult> refusedEdit(Stage& s)
{
    const QList<ExtractLine> lines{
        {QStringLiteral("Termin integracji z systemem płatności jest niepewny."), std::nullopt},
        {QStringLiteral("Brak osoby do testów na urządzeniach mobilnych."), std::nullopt},
    };
    // The refusal is put on the queue directly, for the extract ryzyka with the two lines above.
    // No edit is tried, so no file has to change behind the queue's back.
    s.extracts->setRefused(RefusedChange{QStringLiteral("ryzyka"), ExtractsFailure::Kind::changedOutside, false, lines},
                           demoMeeting(s));
    co_return StepResult{};
}

MainTask<StepResult> dropRefusedEdit(Stage& s)
{
    s.extracts->setRefused(std::nullopt, demoMeeting(s));
    co_return StepResult{};
}

MainTask<StepResult> notDownloaded(Stage& s)
{
    // The file stays away from here through the downloading and verifying steps, until ready puts
    // it back.
    s.extractsModelStore->setPresent(false);
    namePlacesPolish(*s.settings);
    co_return StepResult{};
}

// Held by the stub store at 40 % until cancelled.
MainTask<StepResult> startDownload(Stage& s)
{
    // Both the settings pane and the meeting page use this. The wait matches the 0.4 that the stub
    // store reports once before it stops moving.
    s.extracts->downloadBuiltInModel();
    co_return co_await s.waitUntil(QStringLiteral("the download"),
                                   [&s] { return downloadIs(s, ExtractsModelDownload::running(0.4)); });
}

MainTask<StepResult> downloading(Stage& s)
{
    namePlacesPolish(*s.settings);
    co_return co_await startDownload(s);
}

// Only asks for the end. The stub looks at its token every 10 ms, so the download can outlive this
// call, and the steps that follow begin with downloadStopped.
MainTask<StepResult> stopDownload(Stage& s)
{
    s.extracts->cancelModelDownload();
    co_return StepResult{};
}

MainTask<StepResult> downloadStopped(Stage& s)
{
    co_return co_await s.waitUntil(QStringLiteral("the stopped download"), [&s] { return downloadIs(s, std::nullopt); });
}

MainTask<StepResult> verifying(Stage& s)
{
    // The download of the shots before has to be gone, or the new one could meet it.
    if (auto stopped = co_await downloadStopped(s); !stopped)
        co_return stopped;
    namePlacesPolish(*s.settings);
    // Set before the download starts, because the stub reads the flag once, right after it reports
    // 0.4.
    s.extractsModelStore->setVerifies(true);
    s.extracts->downloadBuiltInModel();
    co_return co_await s.waitUntil(QStringLiteral("the check of the file"),
                                   [&s] { return downloadIs(s, ExtractsModelDownload::verifying()); });
}

MainTask<StepResult> stopVerifying(Stage& s)
{
    s.extracts->cancelModelDownload();
    // Turned off again so that the later download in modelDownloading stays at 0.4 and does not go
    // on to the check.
    s.extractsModelStore->setVerifies(false);
    co_return StepResult{};
}

MainTask<StepResult> ready(Stage& s)
{
    if (auto stopped = co_await downloadStopped(s); !stopped)
        co_return stopped;
    // A stub download never completes, it can only be cancelled, so the finished state is made by
    // putting the file in place.
    s.extractsModelStore->setPresent(true);
    namePlacesPolish(*s.settings);
    co_return StepResult{};
}

MainTask<StepResult> brokenModelRun(Stage& s)
{
    if (auto queued = enqueue(s, {ExtractDefinition::tasks()}); !queued)
        co_return queued;
    if (auto failed = co_await s.waitUntil(QStringLiteral("the pass on a broken model"), [&s] {
            return passIs(s, ExtractsPassState::failed(ExtractsFailure::Kind::modelBroken));
        });
        !failed)
        co_return failed;
    // A failed pass is not enough for the shots that follow: the queue must also hold the model
    // for broken and want it downloaded again. If not, the step fails here and no misleading
    // picture is taken.
    if (!s.extracts->modelBroken() || !s.extracts->needsRedownload())
        co_return unexpected(QStringLiteral("no new download offered"));
    namePlacesPolish(*s.settings);
    co_return StepResult{};
}

// The stub model fails as a broken file would, for this step only.
MainTask<StepResult> broken(Stage& s)
{
    // Availability is set along with the failure: without it the queue would get no model, and the
    // pass would never reach the failure.
    s.extractsModel->change([](StubExtractsModel::State& state) {
        state.available = true;
        state.failure = BuiltInExtractsModelError::broken(QStringLiteral("made up"));
    });
    // The outcome is kept so that the stub's failure is cleared on each path, also when the run
    // returns early. The queue's own mark of a broken model is not touched by that, and shots 227
    // to 229 still need it.
    auto outcome = co_await brokenModelRun(s);
    s.extractsModel->setFailure(std::nullopt);
    co_return outcome;
}

// Builds two states at once: a pass that waits for the model, then a download held at 40 %. The
// pass must be waiting first, since the page is to show the download on behalf of that pass.
MainTask<StepResult> modelDownloading(Stage& s)
{
    s.extractsModelStore->setPresent(false);
    if (auto queued = enqueue(s, {ExtractDefinition::summary(), ExtractDefinition::decisions(), ExtractDefinition::tasks()});
        !queued)
        co_return queued;
    if (auto waits = co_await s.waitUntil(QStringLiteral("the pass to wait for the model"),
                                          [&s] { return passIs(s, ExtractsPassState::needsModel()); });
        !waits)
        co_return waits;
    co_return co_await startDownload(s);
}

MainTask<StepResult> modelReady(Stage& s)
{
    if (auto stopped = co_await downloadStopped(s); !stopped)
        co_return stopped;
    // Coming back after being away, the file gets a new stamp, so it counts as another file than
    // the broken one.
    s.extractsModelStore->setPresent(true);
    // Held before the retry, for the same reason as in preparing: the pass has to stay at its
    // writing step for two shots.
    s.extractsModel->setHeld(true);
    // The download was cancelled and not completed, so the waiting passes are started again by
    // hand.
    s.extracts->retryWaitingPasses();
    co_return co_await s.waitUntil(QStringLiteral("the extracts pass"), [&s] { return passWrites(s); });
}

} // namespace

std::vector<Step> extractsChapter()
{
    using W = Window;
    const QString summary = QStringLiteral("summary");
    const QString decisions = QStringLiteral("decisions");
    // The extract goes by its bare id here, while the recorder's choice in recordingGoal names the
    // template with the prefix "template:".
    const QString ryzyka = QStringLiteral("ryzyka");
    // The order matters more than the numbers. Steps 234 and 235 stand before 224 because they
    // need the file missing, and 224 puts it back. A step without an action shows what the one
    // before left, so 209 shows the pass that 208 started, and moving or dropping one of a pair
    // breaks the other. The hooks sit on the second step of a pair for the same reason.
    return {
        step(QStringLiteral("196-new-recording-goal"), W::main, &recordingGoal),
        withAfter(step(QStringLiteral("197-new-recording-goal-en"), W::main), &clearRecordingGoal),
        step(QStringLiteral("198-settings-models-extracts"), W::modelsSettings, &extractsRole),
        step(QStringLiteral("199-settings-models-extracts-en"), W::modelsSettings, &english),
        onMeeting(step(QStringLiteral("200-meeting-extracts-plan"), W::main, &extractsPlan)),
        onMeeting(step(QStringLiteral("201-meeting-extracts-plan-en"), W::main)),
        onMeeting(step(QStringLiteral("202-meeting-extracts"), W::main, &demoExtracts), decisions),
        onMeeting(step(QStringLiteral("203-meeting-extracts-en"), W::main), decisions),
        onMeeting(step(QStringLiteral("204-meeting-extract-versions"), W::main, &demoServerVersion), decisions, 2),
        onMeeting(step(QStringLiteral("205-meeting-extract-versions-en"), W::main), decisions, 2),
        onMeeting(step(QStringLiteral("206-meeting-extract-compare"), W::main), decisions, std::nullopt, true),
        onMeeting(step(QStringLiteral("207-meeting-extract-compare-en"), W::main), decisions, std::nullopt, true),
        onMeeting(step(QStringLiteral("208-meeting-extracts-preparing"), W::main, &preparing), summary),
        withAfter(onMeeting(step(QStringLiteral("209-meeting-extracts-preparing-en"), W::main), summary), &stopPass),
        onMeeting(step(QStringLiteral("210-meeting-extracts-failed"), W::main, &emptyReply), summary),
        onMeeting(step(QStringLiteral("211-meeting-extracts-failed-en"), W::main), summary),
        onMeeting(step(QStringLiteral("212-meeting-extracts-needs-model"), W::main, &needsModel), summary),
        withAfter(onMeeting(step(QStringLiteral("213-meeting-extracts-needs-model-en"), W::main), summary), &giveModelBack),
        step(QStringLiteral("214-new-extract"), W::newExtract),
        step(QStringLiteral("215-new-extract-en"), W::newExtract),
        onMeeting(step(QStringLiteral("216-meeting-own-extract"), W::main, &ownExtract), ryzyka),
        onMeeting(step(QStringLiteral("217-meeting-own-extract-en"), W::main), ryzyka),
        onMeeting(step(QStringLiteral("218-meeting-extract-refused"), W::main, &refusedEdit), ryzyka),
        withAfter(onMeeting(step(QStringLiteral("219-meeting-extract-refused-en"), W::main), ryzyka), &dropRefusedEdit),
        step(QStringLiteral("220-settings-models-extracts-not-downloaded"), W::modelsSettings, &notDownloaded),
        step(QStringLiteral("221-settings-models-extracts-not-downloaded-en"), W::modelsSettings, &english),
        step(QStringLiteral("222-settings-models-extracts-downloading"), W::modelsSettings, &downloading),
        withAfter(step(QStringLiteral("223-settings-models-extracts-downloading-en"), W::modelsSettings, &english),
                  &stopDownload),
        step(QStringLiteral("234-settings-models-extracts-verifying"), W::modelsSettings, &verifying),
        withAfter(step(QStringLiteral("235-settings-models-extracts-verifying-en"), W::modelsSettings, &english),
                  &stopVerifying),
        step(QStringLiteral("224-settings-models-extracts-ready"), W::modelsSettings, &ready),
        step(QStringLiteral("225-settings-models-extracts-ready-en"), W::modelsSettings, &english),
        step(QStringLiteral("226-settings-models-extracts-broken"), W::modelsSettings, &broken),
        step(QStringLiteral("227-settings-models-extracts-broken-en"), W::modelsSettings, &english),
        onMeeting(step(QStringLiteral("228-meeting-extracts-model-broken"), W::main, &polish), summary),
        onMeeting(step(QStringLiteral("229-meeting-extracts-model-broken-en"), W::main), summary),
        onMeeting(step(QStringLiteral("230-meeting-extracts-model-downloading"), W::main, &modelDownloading), summary),
        withAfter(onMeeting(step(QStringLiteral("231-meeting-extracts-model-downloading-en"), W::main), summary),
                  &stopDownload),
        onMeeting(step(QStringLiteral("232-meeting-extracts-model-ready"), W::main, &modelReady), summary),
        withAfter(onMeeting(step(QStringLiteral("233-meeting-extracts-model-ready-en"), W::main), summary), &stopPass),
    };
}

} // namespace vesmar::Screenshots
