/*
 * Gives the final pass an engine and a model store that steps control by hand. A transcription
 * leaves its promise and progress callback in a single slot, report feeds the callback, and
 * finishPass or failPass empties the slot and completes the future. The store keeps a set of
 * present models under its own lock.
 */
#include "Screenshots/FinalPassStubs.h"
#include "base/Tasks.h"

#include <QtConcurrent>

#include <chrono>
#include <thread>

namespace vesmar::Screenshots {

using namespace std::chrono_literals;

// The samples and the cancel token are not used: the call ends only when a step answers it.
QFuture<StubFinalTranscriber::Answer> StubFinalTranscriber::transcribe(std::vector<float>, TranscriptLanguage,
                                                                       FinalModel, std::optional<QList<AudioSpan>>,
                                                                       Progress progress, CancellationToken)
{
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    // Taken before the pointer moves into the slot, as promise is null after that.
    QFuture<Answer> future = promise->future();
    std::lock_guard lock(mutex_);
    pass_ = std::move(promise);
    progress_ = std::move(progress);
    return future;
}

QFuture<void> StubFinalTranscriber::unload()
{
    return readyFuture();
}

bool StubFinalTranscriber::hasPass() const
{
    std::lock_guard lock(mutex_);
    return pass_ != nullptr;
}

void StubFinalTranscriber::report(const FinalPassStage& stage)
{
    Progress progress;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the callback runs without the lock and may call hasPass or the like.
        progress = progress_;
    }
    if (progress)
        progress(stage);
}

bool StubFinalTranscriber::finishPass(const QList<Segment>& segments)
{
    return answer(segments);
}

bool StubFinalTranscriber::failPass(const FinalTranscriberFailure& failure)
{
    return answer(std::unexpected(failure));
}

bool StubFinalTranscriber::answer(Answer answer)
{
    std::shared_ptr<QPromise<Answer>> pass;
    {
        std::lock_guard lock(mutex_);
        // Emptying the slot under the lock lets just one answer win; a second finds nothing and
        // returns false.
        pass = std::exchange(pass_, nullptr);
        progress_ = {};
    }
    if (!pass)
        return false;
    // Completed without the lock, because what follows may start the next transcription, which
    // needs it.
    pass->addResult(std::move(answer));
    pass->finish();
    return true;
}

void StubModelStore::setPresent(std::set<FinalModel> present)
{
    std::lock_guard lock(mutex_);
    present_ = std::move(present);
}

bool StubModelStore::isDownloaded(FinalModel model) const
{
    std::lock_guard lock(mutex_);
    return present_.contains(model);
}

QFuture<std::expected<void, FinalModelStoreFailure>> StubModelStore::download(FinalModel, Progress progress,
                                                                              CancellationToken cancel)
{
    // Takes nothing from the store, so the present set stays unchanged and the task does not
    // depend on the store's lifetime.
    return QtConcurrent::run([progress = std::move(progress), cancel]() -> std::expected<void, FinalModelStoreFailure> {
        if (progress)
            progress(0.4);
        while (!cancel.isCancelled())
            std::this_thread::sleep_for(10ms);
        return std::unexpected(CancellationError{});
    });
}

std::expected<void, FinalModelStoreFailure> StubModelStore::removeDownload(FinalModel model, bool)
{
    std::lock_guard lock(mutex_);
    // Erasing a model that is not there changes nothing and still counts as success.
    present_.erase(model);
    return {};
}

std::expected<void, FinalModelStoreFailure> StubModelStore::moveToTrash(FinalModel model,
                                                                        const files::Trash&)
{
    std::lock_guard lock(mutex_);
    present_.erase(model);
    return {};
}

} // namespace vesmar::Screenshots
