/*
 * Stands in for the built-in extracts model and its file, so that the queue can be stopped at a
 * chosen point. The store keeps a few atomic flags, and its download runs on a pool thread until
 * cancelled. The model parks each request in a list, and settle ends those that may end, whether a
 * new request, a changed state or a cancelled token calls for it.
 */
#include "Screenshots/ExtractsStubs.h"
#include "base/Tasks.h"

#include <QtConcurrent>

#include <chrono>
#include <thread>

namespace vesmar::Screenshots {

using namespace std::chrono_literals;

std::optional<BuiltInExtractsModelStore::FileStamp> StubExtractsModelStore::modelStamp() const
{
    if (!modelPresent())
        return std::nullopt;
    // The arrival count makes the stamp differ: it starts at 1, and a file taken away and put back
    // has 2. Setting a present file present again leaves it as it was.
    return FileStamp{BuiltInExtractsModel::fileName, BuiltInExtractsModel::bytes, 1, arrivals_.load()};
}

QFuture<std::expected<void, BuiltInModelFailure>> StubExtractsModelStore::download(Progress progress, CancellationToken token)
{
    // The task reads verifies_ through this, so the store has to outlive the download.
    return QtConcurrent::run([this, progress = std::move(progress), token]() -> std::expected<void, BuiltInModelFailure> {
        if (progress) {
            progress(ModelDownloadStep{ModelDownloadStep::Fetched{0.4}});
            if (verifies_.load())
                progress(ModelDownloadStep{ModelDownloadStep::Verifying{}});
        }
        while (!token.isCancelled())
            std::this_thread::sleep_for(10ms);
        return std::unexpected(CancellationError{});
    });
}

std::expected<void, BuiltInModelFailure> StubExtractsModelStore::removeDownload()
{
    present_.store(false);
    return {};
}

std::expected<void, BuiltInModelFailure> StubExtractsModelStore::moveToTrash(const files::Trash&)
{
    present_.store(false);
    return {};
}

StubExtractsModel::State StubExtractsModel::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void StubExtractsModel::change(const std::function<void(State&)>& edit)
{
    {
        std::lock_guard lock(mutex_);
        // The edit runs under a lock that is not recursive, so it must not call state or another
        // setter of this model.
        edit(state_);
    }
    // Called after the lock is released, because settle takes it again.
    settle();
}

void StubExtractsModel::settle()
{
    std::vector<Waiting> ending;
    State now;
    {
        std::lock_guard lock(mutex_);
        now = state_;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (!now.held || it->token.isCancelled()) {
                // Taken off the list under the lock, so two threads that settle at once cannot
                // both answer the same request.
                ending.push_back(std::move(*it));
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Promises are finished outside the lock, since whatever follows on them may call back into
    // this model.
    for (const Waiting& w : ending) {
        // While held, only cancelled requests get this far. Once released, a set failure goes
        // before the text.
        if (now.held)
            w.promise->addResult(std::unexpected(CancellationError{}));
        else if (now.failure)
            w.promise->addResult(std::unexpected(*now.failure));
        else
            w.promise->addResult(now.answer);
        w.promise->finish();
    }
}

void StubExtractsModel::setAvailable(bool available)
{
    change([available](State& s) { s.available = available; });
}

void StubExtractsModel::setHeld(bool held)
{
    change([held](State& s) { s.held = held; });
}

void StubExtractsModel::setAnswer(const QString& answer)
{
    change([&answer](State& s) { s.answer = answer; });
}

void StubExtractsModel::setFailure(std::optional<ExtractsModelFailure> failure)
{
    change([&failure](State& s) { s.failure = std::move(failure); });
}

QFuture<ExtractsModelResult<std::int64_t>> StubExtractsModel::contextTokens(CancellationToken)
{
    return readyFuture(ExtractsModelResult<std::int64_t>(32768));
}

QFuture<ExtractsModelResult<QString>> StubExtractsModel::answer(const QString&, const QString&, CancellationToken token)
{
    auto promise = std::make_shared<QPromise<ExtractsModelResult<QString>>>();
    promise->start();
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back({promise, std::move(token)});
    }
    // Unless held, the request is answered here and the returned future is already finished. A
    // token cancelled before the call is caught here too.
    settle();
    return promise->future();
}

QFuture<void> StubExtractsModel::unload()
{
    return readyFuture();
}

std::function<std::shared_ptr<ExtractsLanguageModel>(const ChosenModel&)>
StubExtractsModel::factory(std::shared_ptr<StubExtractsModel> model)
{
    return [model = std::move(model)](const ChosenModel&) -> std::shared_ptr<ExtractsLanguageModel> {
        // Asked at each call, so a change of availability counts from the next request for a
        // model; one already handed out goes on working.
        if (!model->state().available)
            return nullptr;
        return model;
    };
}

} // namespace vesmar::Screenshots
