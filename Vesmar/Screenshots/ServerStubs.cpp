#include "Screenshots/ServerStubs.h"

namespace vesmar::Screenshots {

StubServerConnection::State StubServerConnection::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void StubServerConnection::setFailure(std::optional<ModelServerError> failure)
{
    std::lock_guard lock(mutex_);
    state_.failure = std::move(failure);
}

QFuture<ModelServerResult<QStringList>> StubServerConnection::listModels(const QUrl&, const std::optional<QString>&,
                                                                         CancellationToken) const
{
    return QtFuture::makeReadyFuture(ModelServerResult<QStringList>(QStringList{}));
}

QFuture<ModelServerResult<QList<Segment>>> StubServerConnection::transcribe(const QString&, TranscriptLanguage,
                                                                            const ServerTarget&, CancellationToken) const
{
    std::optional<ModelServerError> failure;
    {
        std::lock_guard lock(mutex_);
        ++state_.calls;
        failure = state_.failure;
    }
    if (failure)
        return QtFuture::makeReadyFuture(ModelServerResult<QList<Segment>>(std::unexpected(ModelServerFailure(*failure))));
    return QtFuture::makeReadyFuture(ModelServerResult<QList<Segment>>(QList<Segment>{}));
}

} // namespace vesmar::Screenshots
