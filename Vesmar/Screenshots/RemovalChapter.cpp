#include "Screenshots/RemovalChapter.h"

#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/StageHelpers.h"

#include "finalpass/FinalTranscriptQueue.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>

namespace vesmar::Screenshots {
namespace {

MainTask<StepResult> settle(Stage& s)
{
    co_return co_await s.waitUntilIdle();
}

StepAction askAbout(RemovableModel model)
{
    return [model](Stage& s) -> MainTask<StepResult> {
        s.removalQuestion = model;
        co_return StepResult{};
    };
}

MainTask<StepResult> askAboutExtracts(Stage& s)
{
    s.removalQuestion = RemovableModel{RemovableModel::Extracts{}};
    if (!s.settings->modelChoices().usesBuiltInExtracts())
        co_return unexpected(QStringLiteral("the extracts do not use the built-in model"));
    co_return StepResult{};
}

MainTask<StepResult> recordWithLiveModel(Stage& s)
{
    s.recordingFolder.value = s.meetings;
    s.model->setLanguage(TranscriptLanguage::pl);
    s.model->setRecordsCall(false);
    co_await finished(s.model->start(), qApp);
    if (s.model->phase() != RecorderModel::Phase::recording)
        co_return unexpected(QStringLiteral("the recording did not start"));
    if (s.model->speechModelRemovalBlock() != ModelRemovalBlock::inUse)
        co_return unexpected(QStringLiteral("the live model is not in use"));
    co_return StepResult{};
}

MainTask<StepResult> stopRecording(Stage& s)
{
    co_await finished(s.model->stop(), qApp);
    co_return StepResult{};
}

MainTask<StepResult> showFailedRemovals(Stage& s)
{
    if (auto idle = co_await s.waitUntilIdle(); !idle)
        co_return idle;
    s.removalFailed = {{RemovableModel{RemovableModel::Final{FinalModel::largeV3}},
                        ModelRemovalFailure{ModelRemovalFailure::NotMoved{}}},
                       {RemovableModel{RemovableModel::Extracts{}}, ModelRemovalFailure{ModelRemovalFailure::IsLink{}}}};
    co_return StepResult{};
}

MainTask<StepResult> forgetFailedRemovals(Stage& s)
{
    s.removalFailed.clear();
    co_return StepResult{};
}

QString describe(const ModelRemovalFailure& failure)
{
    struct Visitor {
        QString operator()(const ModelRemovalFailure::Blocked& b) const
        {
            return b.block == ModelRemovalBlock::inUse ? QStringLiteral("blocked(inUse)")
                                                       : QStringLiteral("blocked(downloading)");
        }
        QString operator()(const ModelRemovalFailure::IsLink&) const { return QStringLiteral("isLink"); }
        QString operator()(const ModelRemovalFailure::NotMoved&) const { return QStringLiteral("notMoved"); }
    };
    return std::visit(Visitor{}, failure.value);
}

// The removal's answer: none when it went, its failure otherwise; a future ended without an
// answer counts as not moved.
std::optional<ModelRemovalFailure> answerOf(const QFuture<std::optional<ModelRemovalFailure>>& done)
{
    if (done.resultCount() == 0)
        return ModelRemovalFailure{ModelRemovalFailure::NotMoved{}};
    return done.result();
}

// Both removals go through their owners into the run's own trash.
MainTask<StepResult> forgetFailedRemovalsInPolish(Stage& s)
{
    if (auto forgotten = co_await forgetFailedRemovals(s); !forgotten)
        co_return forgotten;
    co_return co_await placesInPolish(s);
}

MainTask<StepResult> removeTwoModels(Stage& s)
{
    if (auto idle = co_await s.waitUntilIdle(); !idle)
        co_return idle;
    const QString extractsDefault = s.settings->defaultModelID(ModelRole::extracts);
    const auto turbo = s.finals->moveModelToTrash(FinalModel::turbo, runTrash(s.work));
    co_await finished(QFuture<void>(turbo), qApp);
    if (const auto failure = answerOf(turbo))
        co_return unexpected(QStringLiteral("Whisper turbo was not removed: ") + describe(*failure));
    const auto live = s.model->moveSpeechModelToTrash(runTrash(s.work));
    co_await finished(QFuture<void>(live), qApp);
    if (const auto failure = answerOf(live))
        co_return unexpected(QStringLiteral("the live model was not removed: ") + describe(*failure));
    if (s.finals->hasModel(FinalModel::turbo))
        co_return unexpected(QStringLiteral("turbo still counts as downloaded"));
    if (s.model->modelState() != ModelState::notDownloaded())
        co_return unexpected(QStringLiteral("the live model is not offered"));
    if (s.settings->defaultModelID(ModelRole::extracts) != extractsDefault)
        co_return unexpected(QStringLiteral("a removal changed a choice"));
    co_return StepResult{};
}

} // namespace

std::vector<Step> removalChapter()
{
    using W = Window;
    return {
        step(QStringLiteral("360-settings-models-removable"), W::modelsSettings, &settle),
        withAfter(step(QStringLiteral("361-settings-models-removable-en"), W::modelsSettings, &placesInEnglish),
                  &placesInPolish),
        step(QStringLiteral("362-models-remove-question-extracts"), W::removalQuestion, &askAboutExtracts),
        step(QStringLiteral("363-models-remove-question-extracts-en"), W::removalQuestion),
        step(QStringLiteral("364-models-remove-question-live"), W::removalQuestion,
             askAbout(RemovableModel{RemovableModel::Parakeet{}})),
        step(QStringLiteral("365-models-remove-question-live-en"), W::removalQuestion),
        withAfter(step(QStringLiteral("366-settings-models-in-use"), W::modelsSettings, &recordWithLiveModel),
                  &stopRecording),
        withAfter(step(QStringLiteral("367-settings-models-in-use-en"), W::modelsSettings, &placesInEnglish),
                  &placesInPolish),
        step(QStringLiteral("368-settings-models-remove-failed"), W::modelsSettings, &showFailedRemovals),
        withAfter(step(QStringLiteral("369-settings-models-remove-failed-en"), W::modelsSettings, &placesInEnglish),
                  &forgetFailedRemovalsInPolish),
        step(QStringLiteral("370-settings-models-removed"), W::modelsSettings, &removeTwoModels),
        withAfter(step(QStringLiteral("371-settings-models-removed-en"), W::modelsSettings, &placesInEnglish),
                  &placesInPolish),
    };
}

} // namespace vesmar::Screenshots
