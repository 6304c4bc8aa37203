#pragma once

// A final-pass queue whose passes, offers and downloads a test sets, over a model store
// that holds no model and whose downloads end when the test ends them.
#include "finalpass/FinalTranscriptQueue.h"

#include <QPromise>

namespace vesmar::test {

// A store without models whose downloads end when the test ends them.
class HeldModels final : public FinalModelStore {
public:
    using Outcome = std::expected<void, FinalModelStoreFailure>;
    std::vector<std::shared_ptr<QPromise<Outcome>>> downloads;
    QList<std::pair<FinalModel, bool>> removed;

    bool isDownloaded(FinalModel) const override { return false; }
    QFuture<Outcome> download(FinalModel, Progress, CancellationToken) override
    {
        auto promise = std::make_shared<QPromise<Outcome>>();
        promise->start();
        downloads.push_back(promise);
        return promise->future();
    }
    std::expected<void, FinalModelStoreFailure> removeDownload(FinalModel model, bool tokenizer) override
    {
        removed.append({model, tokenizer});
        return {};
    }
    bool requiresMarker() const override { return true; }
    std::expected<void, FinalModelStoreFailure> moveToTrash(FinalModel, const files::Trash&) override
    {
        return {};
    }
    void endAll()
    {
        for (const auto& promise : downloads) {
            promise->addResult(Outcome());
            promise->finish();
        }
        downloads.clear();
    }
};

// A queue whose passes and offers the test sets; no pass ever runs on this machine.
class StagedQueue final : public FinalTranscriptQueue {
public:
    StagedQueue(QDateTime now, std::shared_ptr<FinalModelStore> models)
        : FinalTranscriptQueue(Services{.models = std::move(models),
                                        .now = [now] { return now; },
                                        .recordingLength = [](const QString&) { return std::optional(72.0); }})
    {
    }
    using FinalTranscriptQueue::setOffered;
    using FinalTranscriptQueue::setOfferLost;
    using FinalTranscriptQueue::setPasses;
    void setDownload(FinalModel model, ModelDownload download)
    {
        downloads_[model] = std::move(download);
        Q_EMIT downloadsChanged();
    }
};

} // namespace vesmar::test
