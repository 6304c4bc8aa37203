#pragma once

#include "finalpass/WhisperFinalTranscriber.h"

#include <memory>

namespace vesmar::whisper {
class WhisperEngine;
}

namespace vesmar {

// Our Whisper engine behind the final transcriber: ggml model files, every core.
class WhisperEngineRuntime final : public WhisperRuntime {
public:
    explicit WhisperEngineRuntime(int threads = 0) : threads_(threads) {}
    std::expected<std::shared_ptr<Engine>, Failure> load(const QString& modelFile,
                                                         const std::function<bool()>& cancelled) override;
    // An engine already in memory (benchmarks build theirs with random weights).
    static std::shared_ptr<Engine> wrap(std::unique_ptr<whisper::WhisperEngine> engine);

private:
    int threads_;
};

// The final transcriber of the application, over the given model store.
std::shared_ptr<WhisperFinalTranscriber> makeWhisperFinalTranscriber(WhisperModels models);

} // namespace vesmar
