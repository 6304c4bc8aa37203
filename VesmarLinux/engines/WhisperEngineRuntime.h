#pragma once

#include "finalpass/WhisperFinalTranscriber.h"

#include <memory>

namespace vesmar {

// Our Whisper engine behind the final transcriber: ggml model files, every core.
class WhisperEngineRuntime final : public WhisperRuntime {
public:
    explicit WhisperEngineRuntime(int threads = 0) : threads_(threads) {}
    std::expected<std::shared_ptr<Engine>, QString> load(const QString& modelFile) override;

private:
    int threads_;
};

// The final transcriber of the application, over the given model store.
std::shared_ptr<WhisperFinalTranscriber> makeWhisperFinalTranscriber(WhisperModels models);

} // namespace vesmar
