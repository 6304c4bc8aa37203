/*
 * Stands in for the model server and Ollama with futures that are already finished, so callers run
 * their usual paths without waiting. A step sets a failure through setFailure, later transcribe
 * calls return it, and state and count let the counters be read back. A mutex in each class guards
 * what the const calls change.
 */
#include "Screenshots/ServerStubs.h"
#include "base/Tasks.h"

namespace vesmar::Screenshots {

StubServerConnection::State StubServerConnection::state() const
{
    // Returns a copy made under the lock, so failure and calls belong to the same moment.
    std::lock_guard lock(mutex_);
    return state_;
}

void StubServerConnection::setFailure(std::optional<ModelServerError> failure)
{
    std::lock_guard lock(mutex_);
    // Stays in force for every later transcription until it is set again; nullopt ends it.
    state_.failure = std::move(failure);
}

QFuture<ModelServerResult<QStringList>> StubServerConnection::listModels(const QUrl&, const std::optional<QString>&,
                                                                         CancellationToken) const
{
    return readyFuture(ModelServerResult<QStringList>(QStringList{}));
}

QFuture<TranscriptionResult<QList<Segment>>> StubServerConnection::transcribe(const QString&, TranscriptLanguage,
                                                                              const ServerTarget&, CancellationToken) const
{
    // Counted and copied under one lock; the future is made after the lock is released.
    std::optional<ModelServerError> failure;
    {
        std::lock_guard lock(mutex_);
        ++state_.calls;
        failure = state_.failure;
    }
    if (failure)
        return readyFuture(TranscriptionResult<QList<Segment>>(std::unexpected(TranscriptionFailure(*failure))));
    return readyFuture(TranscriptionResult<QList<Segment>>(QList<Segment>{}));
}

int StubOllama::count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

QFuture<OllamaDetection> StubOllama::detect() const
{
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    return readyFuture(OllamaDetection{OllamaDetection::NotFound{}});
}

QFuture<std::expected<void, OllamaPullFailure>> StubOllama::pull(const QString&, OllamaProgressCallback,
                                                                 CancellationToken) const
{
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    return readyFuture(std::expected<void, OllamaPullFailure>{});
}

} // namespace vesmar::Screenshots
