#include "ServerExtractsModel.h"
#include "base/Tasks.h"

#include <QFuture>

namespace vesmar {

ServerExtractsModel::ServerExtractsModel(ServerTarget target, std::shared_ptr<const ModelServerChat> chat,
                                         std::int64_t contextTokens)
    : target_(std::move(target)), chat_(std::move(chat)), contextTokens_(contextTokens)
{
}

QFuture<ExtractsModelResult<std::int64_t>> ServerExtractsModel::contextTokens(CancellationToken)
{
    return readyFuture(ExtractsModelResult<std::int64_t>(contextTokens_));
}

QFuture<ExtractsModelResult<QString>> ServerExtractsModel::answer(const QString& system, const QString& user,
                                                                  CancellationToken token)
{
    return continueWith(chat_->chat(system, user, target_, token), [](const ModelServerResult<ChatAnswer>& result) {
        if (!result)
            return ExtractsModelResult<QString>(std::unexpected(extractsModelFailure(result.error())));
        // The cut text is no answer: an extracts model fails with the cut-off instead.
        if (result->cutOff)
            return ExtractsModelResult<QString>(std::unexpected(ExtractsError::answerCutOff()));
        return ExtractsModelResult<QString>(result->text);
    });
}

QFuture<void> ServerExtractsModel::unload()
{
    return readyFuture();
}

} // namespace vesmar
