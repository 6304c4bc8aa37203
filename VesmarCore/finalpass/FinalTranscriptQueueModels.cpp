/*
 * Tracks the final models' downloads and decides when a model may be fetched again or moved to the
 * Trash. A download starts in downloadModel, reports through link_ to downloadProgressed and ends
 * in downloadEnded, which settles its entry in downloads_ and lets waiting passes try again.
 * Removing a model first checks downloads_ and engineBusy_, so its files are not taken from under
 * a running download or a working engine.
 */
#include "finalpass/FinalTranscriptQueue.h"

#include "base/Log.h"
#include "base/Tasks.h"


#include <algorithm>
#include <variant>

namespace vesmar {

// MARK: model downloads and removal

void FinalTranscriptQueue::raiseModelsGeneration()
{
    ++modelsGeneration_;
    Q_EMIT modelsGenerationChanged();
}

void FinalTranscriptQueue::downloadModel(FinalModel model)
{
    const auto entry = downloads_.find(model);
    // An entry left as Refused or Failed does not stop a new try; it is overwritten below.
    if (entry != downloads_.end() && std::holds_alternative<ModelDownload::Running>(entry->second.value))
        return;
    if (!services_.models)
        return;
    // With the files already there, no download will end to wake the passes waiting for this
    // model, so they are woken here.
    if (services_.models->isDownloaded(model))
        return modelsChanged();
    // The store logs the download's start and its completion.
    downloads_[model] = ModelDownload{ModelDownload::Running{}};
    Q_EMIT downloadsChanged();
    CancellationToken token;
    downloadTasks_[model] = token;
    // Called from the download's thread, so it holds link_ rather than this and posts the fraction
    // to the queue.
    const FinalModelStore::Progress progress = [link = link_, model](double fraction) {
        link->post([model, fraction](FinalTranscriptQueue& self) { self.downloadProgressed(model, fraction); });
    };
    // The future can finish without a result, and result() must not be called then; that case is
    // reported as a cancellation too.
    whenDone(services_.models->download(model, progress, token), this,
             [this, model, token](QFuture<std::expected<void, FinalModelStoreFailure>> f) {
                 // A cancelled task ends as a cancellation, whatever the store ended with.
                 if (token.isCancelled() || !f.resultCount())
                     return downloadEnded(model, std::unexpected(CancellationError{}));
                 downloadEnded(model, f.result());
             });
}

void FinalTranscriptQueue::cancelDownload(FinalModel model)
{
    // Only signals the token; the entry in downloads_ stays Running until downloadEnded settles
    // it.
    if (const auto task = downloadTasks_.find(model); task != downloadTasks_.end())
        task->second.cancel();
}

void FinalTranscriptQueue::downloadProgressed(FinalModel model, double fraction)
{
    const auto entry = downloads_.find(model);
    // A fraction posted before the end can arrive after it; without a Running entry it is dropped,
    // so it cannot revive an ended download.
    if (entry == downloads_.end() || !std::holds_alternative<ModelDownload::Running>(entry->second.value))
        return;
    // Keeps the fraction within 0 to 1: 1.2 is shown as 1.0, and -0.1 or NaN, which fails the
    // comparison, as 0.0.
    const double shown = fraction >= 0 ? std::min(fraction, 1.0) : 0.0;
    const ModelDownload next{ModelDownload::Running{shown}};
    if (entry->second == next)
        return;
    entry->second = next;
    Q_EMIT downloadsChanged();
}

void FinalTranscriptQueue::downloadEnded(FinalModel model, const std::expected<void, FinalModelStoreFailure>& outcome)
{
    downloadTasks_.erase(model);
    const QString id = finalModel::folderName(model);
    // Cancellation and success erase the entry; a refusal or failure leaves one that can be shown
    // until a new download replaces it.
    if (!outcome && std::holds_alternative<CancellationError>(outcome.error())) {
        qCInfo(coreLog, "Final model download cancelled: %s", qPrintable(id));
        downloads_.erase(model);
    } else if (!outcome && std::holds_alternative<NetworkRefusal>(outcome.error())) {
        qCInfo(coreLog, "Final model download refused before it reached the network: %s", qPrintable(id));
        downloads_[model] = ModelDownload{ModelDownload::Refused{}};
    } else if (!outcome) {
        qCCritical(coreLog, "Final model not downloaded: %s %s", qPrintable(errorLogText(outcome.error())),
                   qPrintable(logPrivate(describe(outcome.error()))));
        downloads_[model] = ModelDownload{ModelDownload::Failed{describe(outcome.error())}};
    } else if (!services_.models || !services_.models->isDownloaded(model)) {
        qCCritical(coreLog, "Final model downloaded but not complete: %s", qPrintable(id));
        downloads_[model] = ModelDownload{ModelDownload::Failed{QStringLiteral("the download ended without every file")}};
    } else {
        downloads_.erase(model);
    }
    Q_EMIT downloadsChanged();
    // Runs whatever the outcome, once downloads_ is settled, so a pass woken by modelsChanged does
    // not meet a stale Running entry.
    raiseModelsGeneration();
    modelsChanged();
}

bool FinalTranscriptQueue::canDownloadAgain(const Pass& pass) const
{
    // What counts is that brokenTokenizer is set, be it true or false. A running download of any
    // model blocks, not just one of this pass's model.
    return pass.brokenTokenizer.has_value() && !engineBusy_ &&
           std::none_of(downloads_.begin(), downloads_.end(), [](const auto& entry) {
               return std::holds_alternative<ModelDownload::Running>(entry.second.value);
           });
}

bool FinalTranscriptQueue::downloadAgain(const QString& recordingPath)
{
    Pass* p = nullptr;
    for (Pass& candidate : passes_) {
        if (candidate.job.id() == recordingPath || candidate.job.audio() == recordingPath) {
            p = &candidate;
            break;
        }
    }
    if (!p || !canDownloadAgain(*p) || !services_.models)
        return false;
    const bool tokenizer = *p->brokenTokenizer;
    const FinalModel model = p->job.model();
    // Removal comes before any change to the pass, so if it fails the pass keeps its state and
    // brokenTokenizer, and can be tried again.
    if (auto removed = services_.models->removeDownload(model, tokenizer); !removed) {
        qCCritical(coreLog, "Cannot remove the final model's download: %s", qPrintable(errorLogText(removed.error())));
        return false;
    }
    qCInfo(coreLog, "Final model downloaded again, tokenizer only %d: %s", int(tokenizer),
           qPrintable(finalModel::folderName(model)));
    p->brokenTokenizer.reset();
    // Set before downloadModel, so that modelsChanged finds the pass waiting for its model when
    // the download ends.
    p->state = FinalPassState::needsModel();
    Q_EMIT passesChanged();
    raiseModelsGeneration();
    downloadModel(model);
    return true;
}

std::optional<ModelRemovalBlock> FinalTranscriptQueue::modelRemovalBlock(FinalModel model) const
{
    if (std::any_of(downloads_.begin(), downloads_.end(),
                    [](const auto& entry) { return std::holds_alternative<ModelDownload::Running>(entry.second.value); }))
        return ModelRemovalBlock::downloading;
    if (engineBusy_)
        return ModelRemovalBlock::inUse;
    for (const Pass& p : passes_) {
        // A pass that goes to a server does not need the local model, so it does not block the
        // removal.
        if (!p.job.server() && p.job.model() == model && p.state.inProgress())
            return ModelRemovalBlock::inUse;
    }
    return std::nullopt;
}

bool FinalTranscriptQueue::modelsRequireMarker() const
{
    return services_.models && services_.models->requiresMarker();
}

QFuture<std::optional<ModelRemovalFailure>> FinalTranscriptQueue::moveModelToTrash(FinalModel model,
                                                                                 files::Trash trash)
{
    using Answer = std::optional<ModelRemovalFailure>;
    const auto answer = [](Answer a) { return readyFuture(std::move(a)); };
    if (!services_.models || !services_.models->requiresMarker() || !services_.models->isDownloaded(model))
        return answer(ModelRemovalFailure{ModelRemovalFailure::NotMoved{}});
    if (const auto block = modelRemovalBlock(model))
        return answer(ModelRemovalFailure{ModelRemovalFailure::Blocked{*block}});
    const auto moved = services_.models->moveToTrash(model, trash);
    // Holds the answer back until the engine has unloaded, so the caller does not hear of the
    // removal while the unload is still going on.
    const auto unloaded = [this](Answer a) -> QFuture<Answer> {
        if (!services_.transcriber)
            return readyFuture(std::move(a));
        return continueWith(services_.transcriber->unload(), [a] { return a; });
    };
    raiseModelsGeneration();
    if (moved)
        return unloaded(std::nullopt);
    qCCritical(coreLog, "Cannot move the final model to the Trash: %s", qPrintable(errorLogText(moved.error())));
    const auto* trashError = std::get_if<ModelTrashError>(&moved.error());
    const Answer failure = trashError && *trashError == ModelTrashError::isLink
                               ? ModelRemovalFailure{ModelRemovalFailure::IsLink{}}
                               : ModelRemovalFailure{ModelRemovalFailure::NotMoved{}};
    // A move can fail and still leave the model incomplete; the engine is then unloaded as after a
    // success. If the model is still whole, the engine is left alone.
    if (!services_.models->isDownloaded(model))
        return unloaded(failure);
    return answer(failure);
}

} // namespace vesmar
