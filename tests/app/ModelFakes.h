#pragma once

// Stand-ins for the owners of on-device models and for this computer's Ollama, for the
// Models pane's tests and renders.
#include "base/Tasks.h"
#include "finalpass/FinalModelStore.h"
#include "network/OllamaConnection.h"

#include <QList>
#include <QPromise>

#include <set>
#include <vector>

namespace vesmar::test {

// Final models that are present when the test says so; downloads wait for the test.
class HeldFinalModels final : public FinalModelStore {
public:
    using Outcome = std::expected<void, FinalModelStoreFailure>;
    struct Download {
        std::shared_ptr<QPromise<Outcome>> promise;
        Progress progress;
        CancellationToken token;
    };
    std::set<FinalModel> present{FinalModel::largeV3, FinalModel::turbo};
    bool marker = true;
    std::vector<Download> downloads;
    Outcome trashAnswer;
    QList<FinalModel> trashed;

    bool isDownloaded(FinalModel model) const override { return present.contains(model); }
    QFuture<Outcome> download(FinalModel, Progress progress, CancellationToken token) override
    {
        auto promise = std::make_shared<QPromise<Outcome>>();
        promise->start();
        downloads.push_back({promise, std::move(progress), token});
        return promise->future();
    }
    std::expected<void, FinalModelStoreFailure> removeDownload(FinalModel, bool) override { return {}; }
    bool requiresMarker() const override { return marker; }
    std::expected<void, FinalModelStoreFailure> moveToTrash(FinalModel model, const files::Trash&) override
    {
        trashed.append(model);
        if (trashAnswer)
            present.erase(model);
        return trashAnswer;
    }
    void end(Outcome outcome)
    {
        auto download = downloads.back();
        downloads.pop_back();
        download.promise->addResult(outcome);
        download.promise->finish();
    }
};

// Answers detections from a list (or holds them when the list is empty) and holds pulls
// until the test ends them.
class FakeOllama final : public OllamaService {
public:
    using PullOutcome = std::expected<void, OllamaPullFailure>;
    struct Pull {
        QString name;
        OllamaProgressCallback progress;
        CancellationToken token;
        std::shared_ptr<QPromise<PullOutcome>> promise;
    };
    mutable QList<OllamaDetection> answers;
    mutable std::vector<std::shared_ptr<QPromise<OllamaDetection>>> held;
    mutable int detections = 0;
    mutable std::vector<Pull> pulls;

    QFuture<OllamaDetection> detect() const override
    {
        ++detections;
        if (!answers.isEmpty())
            return readyFuture(answers.takeFirst());
        auto promise = std::make_shared<QPromise<OllamaDetection>>();
        promise->start();
        held.push_back(promise);
        return promise->future();
    }
    QFuture<PullOutcome> pull(const QString& name, OllamaProgressCallback progress, CancellationToken token) const override
    {
        auto promise = std::make_shared<QPromise<PullOutcome>>();
        promise->start();
        pulls.push_back({name, std::move(progress), token, promise});
        return promise->future();
    }
    void endPull(PullOutcome outcome) const
    {
        pulls.back().promise->addResult(std::move(outcome));
        pulls.back().promise->finish();
    }
};

} // namespace vesmar::test
