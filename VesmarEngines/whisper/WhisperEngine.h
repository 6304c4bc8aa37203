#pragma once

#include "common/Gemm.h"
#include "whisper/WhisperDecoding.h"
#include "whisper/WhisperModelFile.h"

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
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
    int threads = 0; // 0: one per core this process may run on
    // The product kernels; the best the CPU runs unless a lower level is asked for (to compare).
    std::optional<engines::CpuLevel> gemmLevel;
    // Benchmarks only: DecodingOptions::fixedTokensPerWindow for every transcription.
    int fixedTokensPerWindow = 0;
};

// A loaded Whisper model ready to transcribe 16 kHz mono audio. One call at a time.
class WhisperEngine {
public:
    // Fails with cancelled once `cancelled` says so while the file is read.
    static std::expected<std::unique_ptr<WhisperEngine>, LoadFailure> load(const std::string& path,
                                                                           EngineOptions options = {},
                                                                           const CancelCheck& cancelled = {});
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
    // `found` as they are decoded. Fails when cancelled (also by unload), for a language the
    // model lacks, or after unload. Calls from several threads run one after the other.
    std::expected<std::vector<Segment>, TranscribeFailure> transcribe(std::span<const float> samples,
                                                                      const DecodingOptions& options,
                                                                      const SegmentCallback& found = {},
                                                                      const CancelCheck& cancelled = {});

    // Frees the weights, buffers and threads; transcribe fails with notLoaded afterwards. A
    // transcription running on another thread is cancelled first and its end awaited, so the
    // weights are never freed under it.
    void unload();

private:
    WhisperEngine(Vocabulary vocabulary, int threads, int fixedTokensPerWindow);

    std::mutex running_;             // held by a transcription and by unload
    std::atomic<bool> unloading_ = false;
    Vocabulary vocabulary_;
    int threads_;
    int fixedTokensPerWindow_;
    std::unique_ptr<ThreadPool> pool_;
    std::unique_ptr<LogMelSpectrogram> mel_;
    std::unique_ptr<WhisperTransformer> network_;
};

} // namespace vesmar::whisper
