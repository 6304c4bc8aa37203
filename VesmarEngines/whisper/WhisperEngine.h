#pragma once

#include "whisper/WhisperDecoding.h"
#include "whisper/WhisperModelFile.h"

#include <expected>
#include <memory>
#include <span>
#include <string>

namespace vesmar::engines {
class ThreadPool;
}

namespace vesmar::whisper {

class LogMelSpectrogram;
using engines::ThreadPool;
class WhisperTransformer;

struct EngineOptions {
    int threads = 0; // 0: one per core
};

// A loaded Whisper model ready to transcribe 16 kHz mono audio. One call at a time.
class WhisperEngine {
public:
    static std::expected<std::unique_ptr<WhisperEngine>, LoadFailure> load(const std::string& path,
                                                                           EngineOptions options = {});
    // Over a model already in memory (benchmarks build theirs with random weights).
    static std::expected<std::unique_ptr<WhisperEngine>, LoadFailure> fromModel(ModelFile model,
                                                                                EngineOptions options = {});
    ~WhisperEngine();

    bool isLoaded() const { return network_ != nullptr; }
    int threadCount() const;
    const Vocabulary& vocabulary() const { return vocabulary_; }
    // The network itself, for timing the encoder and decoder on their own.
    WhisperNetwork* network();

    // Transcribes the whole recording (or its clips), reporting each window's segments to
    // `found` as they are decoded. Fails when cancelled, for a language the model lacks, or
    // after unload.
    std::expected<std::vector<Segment>, TranscribeFailure> transcribe(std::span<const float> samples,
                                                                      const DecodingOptions& options,
                                                                      const SegmentCallback& found = {},
                                                                      const CancelCheck& cancelled = {});

    // Frees the weights, buffers and threads; transcribe fails with notLoaded afterwards.
    void unload();

private:
    WhisperEngine(Vocabulary vocabulary, int threads);

    Vocabulary vocabulary_;
    int threads_;
    std::unique_ptr<ThreadPool> pool_;
    std::unique_ptr<LogMelSpectrogram> mel_;
    std::unique_ptr<WhisperTransformer> network_;
};

} // namespace vesmar::whisper
