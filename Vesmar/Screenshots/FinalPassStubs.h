#pragma once

#include "finalpass/FinalModelStore.h"
#include "finalpass/FinalTranscriber.h"

#include <QPromise>

#include <memory>
#include <mutex>
#include <set>

namespace vesmar::Screenshots {

// The final-pass engine of the tour: every transcription waits, holding its pool thread,
// until a step answers it with segments or an error. At most one call waits at a time (the
// queue runs one pass at a time); its answer and progress callback are kept under the lock
// and called only after it is released.
class StubFinalTranscriber final : public FinalTranscriber {
public:
    using Answer = std::expected<QList<Segment>, FinalTranscriberFailure>;

    QFuture<Answer> transcribe(std::vector<float> samples, TranscriptLanguage language, FinalModel model,
                               std::optional<QList<AudioSpan>> clips, Progress progress,
                               CancellationToken cancel) override;
    QFuture<void> unload() override;

    // A transcription waits for its answer.
    bool hasPass() const;
    // Hands the stage to the waiting call's progress callback; nothing without one.
    void report(const FinalPassStage& stage);
    // Answers the waiting call and forgets it with its callback; false when none waited.
    bool finishPass(const QList<Segment>& segments);
    bool failPass(const FinalTranscriberFailure& failure);

private:
    bool answer(Answer answer);

    mutable std::mutex mutex_;
    std::shared_ptr<QPromise<Answer>> pass_;
    Progress progress_;
};

// The final models' store: has the models of its present set; a download reports 0.4 and
// then waits until it is cancelled.
class StubModelStore final : public FinalModelStore {
public:
    void setPresent(std::set<FinalModel> present);

    bool isDownloaded(FinalModel model) const override;
    QFuture<std::expected<void, FinalModelStoreFailure>> download(FinalModel model, Progress progress,
                                                                  CancellationToken cancel) override;
    std::expected<void, FinalModelStoreFailure> removeDownload(FinalModel model, bool tokenizer) override;
    bool requiresMarker() const override { return true; }
    std::expected<void, FinalModelStoreFailure> moveToTrash(FinalModel model,
                                                            const files::Trash& trash) override;

private:
    mutable std::mutex mutex_;
    std::set<FinalModel> present_{FinalModel::largeV3, FinalModel::turbo};
};

} // namespace vesmar::Screenshots
