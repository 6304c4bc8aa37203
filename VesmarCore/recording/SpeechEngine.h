#pragma once

#include "base/Tasks.h"
#include "recording/TokenAssembler.h"
#include "recording/Transcriber.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vesmar {

// Settings of the sliding-window streaming recogniser, fixed per transcriber.
struct StreamingWindow {
    double chunkSeconds = 2.0;
    double hypothesisChunkSeconds = 1.0;
    double leftContextSeconds = 2.0;
    double rightContextSeconds = 2.0;
    double minContextForConfirmation = 10.0;
    double confirmationThreshold = 0.8;
    friend bool operator==(const StreamingWindow&, const StreamingWindow&) = default;
};

// One revision of the recogniser's tokens: those before `retained` stay, the given tokens
// replace the rest; those before `stable` will not change again; `terminal` is the last one.
// `nextChunkAt`: seconds of fed audio the recogniser needs before its next chunk runs, so
// that audio fed beyond it is waiting for the recogniser (absent: as the last update said).
struct TokenUpdate {
    int retained = 0;
    std::vector<TimedToken> tokens;
    int stable = 0;
    bool terminal = false;
    std::optional<double> nextChunkAt;
};

// One streaming job of the engine. Calls come one at a time from the transcriber.
class StreamingRecognizer {
public:
    using OnUpdate = std::function<void(const TokenUpdate&)>;
    // Called once, after the terminal update, after cancel(), or with the error that ended the stream.
    using OnEnd = std::function<void(std::optional<SpeechEngineError>)>;

    virtual ~StreamingRecognizer() = default;
    // Updates and the end arrive in order on any thread of the engine's.
    virtual std::expected<void, SpeechEngineError> start(OnUpdate onUpdate, OnEnd onEnd) = 0;
    virtual void append(std::span<const float> samples) = 0;
    // Processes what is buffered, delivers the last updates and the terminal mark, ends the stream.
    virtual std::expected<void, SpeechEngineError> finish() = 0;
    virtual void cancel() = 0;
};

// A one-shot recogniser over a short stretch of audio, for the preview passes.
class PreviewEngine {
public:
    virtual ~PreviewEngine() = default;
    // Times in seconds from the first given sample; a cancelled pass fails with `cancelled`.
    virtual std::expected<std::vector<TimedToken>, SpeechEngineError>
    transcribe(std::span<const float> samples, const CancellationToken& cancel) = 0;
};

// A model loaded by the engine; shared by the jobs and preview engines made from it.
class LoadedSpeechModel {
public:
    virtual ~LoadedSpeechModel() = default;
};

// The on-device speech engine as the live transcriber needs it: the model's files, the
// streaming recogniser and the one-shot recogniser. Every call may block.
class SpeechEngine {
public:
    using Progress = std::function<void(double)>;

    virtual ~SpeechEngine() = default;
    virtual QString modelFolder() const = 0;
    virtual bool isModelPresent() const = 0;
    // Fails with `networkDisabled` when the engine's network path is closed, `cancelled` once
    // the token says so.
    virtual std::expected<void, SpeechEngineError> download(bool force, Progress progress,
                                                            const CancellationToken& cancel) = 0;
    virtual std::expected<std::shared_ptr<LoadedSpeechModel>, SpeechEngineError> load(Progress progress) = 0;
    virtual std::expected<std::unique_ptr<StreamingRecognizer>, SpeechEngineError>
    makeStreamingRecognizer(const std::shared_ptr<LoadedSpeechModel>& model, const StreamingWindow& window,
                            TranscriptLanguage language) = 0;
    virtual std::expected<std::unique_ptr<PreviewEngine>, SpeechEngineError>
    makePreviewEngine(const std::shared_ptr<LoadedSpeechModel>& model, TranscriptLanguage language) = 0;
};

} // namespace vesmar
