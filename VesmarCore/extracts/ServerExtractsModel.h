#pragma once

#include "extracts/ExtractsLanguageModel.h"
#include "network/ModelServerConnection.h"
#include "settings/ModelServer.h"

#include <memory>

namespace vesmar {

// The language model on a saved model server (OpenAI-compatible or Ollama). Holds no state.
class ServerExtractsModel final : public ExtractsLanguageModel {
public:
    static constexpr std::int64_t defaultContextTokens = 8192;

    ServerExtractsModel(ServerTarget target, std::shared_ptr<const ModelServerChat> chat,
                        std::int64_t contextTokens = defaultContextTokens);

    QFuture<ExtractsModelResult<std::int64_t>> contextTokens(CancellationToken token = {}) override;
    QFuture<ExtractsModelResult<QString>> answer(const QString& system, const QString& user,
                                                 CancellationToken token = {}) override;
    QFuture<void> unload() override;

    const ServerTarget& target() const { return target_; }

private:
    ServerTarget target_;
    std::shared_ptr<const ModelServerChat> chat_;
    std::int64_t contextTokens_;
};

} // namespace vesmar
