#pragma once

#include "base/Tasks.h"
#include "finalpass/FinalTranscriber.h"
#include "finalpass/WhisperModels.h"

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vesmar {

// The Whisper engine as the final transcriber drives it; the platform layer runs the
// on-device engine behind it, tests a scripted one.
class WhisperRuntime {
public:
    // The decoding settings of a final pass (the same for both models).
    struct Settings {
        QString language; // the transcript language's code; never detected, never translated
        float temperature = 0.0f;
        float temperatureIncrement = 0.2f;
        int fallbackCount = 5;
        int sampleLength = 224;
        int topK = 5;
        std::vector<float> clipTimestamps; // start1, end1, start2, end2, ...; empty: everything
        float windowClipTime = 1.0f;
        float compressionRatioThreshold = 2.4f;
        float logProbThreshold = -1.0f;
        float firstTokenLogProbThreshold = -1.5f;
        float noSpeechThreshold = 0.6f;
        friend bool operator==(const Settings&, const Settings&) = default;
    };
    struct Segment {
        float start = 0; // seconds
        float end = 0;
        QString text; // may hold special tokens
    };
    struct Cancelled {};
    // Why the engine failed: its cancellation, or the default text of its error.
    using Failure = std::variant<Cancelled, QString>;
    using Found = std::function<void(const QList<Segment>&)>;

    class Engine {
    public:
        virtual ~Engine() = default;
        // The whole recording in one call; blocks. found gets each batch of new segments.
        virtual std::expected<QList<Segment>, Failure> transcribe(std::span<const float> samples,
                                                                  const Settings& settings, const Found& found,
                                                                  const std::function<bool()>& cancelled) = 0;
        // Frees the model; a transcription that runs is cancelled and its end awaited first.
        virtual void unload() = 0;
    };

    virtual ~WhisperRuntime() = default;
    // The engine over a model file, or why it does not load: Cancelled once `cancelled` says
    // so (a load takes seconds, and a quit must not wait for it), else the log text.
    virtual std::expected<std::shared_ptr<Engine>, Failure> load(const QString& modelFile,
                                                                 const std::function<bool()>& cancelled) = 0;
};

// The final transcriber on this machine: one loaded engine kept between passes, replaced when
// a pass asks for the other model. Transcriptions run one at a time on a thread of their own;
// unload may come at any time and stops a running transcription before it frees the model.
class WhisperFinalTranscriber final : public FinalTranscriber {
public:
    WhisperFinalTranscriber(WhisperModels models, std::shared_ptr<WhisperRuntime> runtime);
    ~WhisperFinalTranscriber() override;

    QFuture<std::expected<QList<Segment>, FinalTranscriberFailure>>
    transcribe(std::vector<float> samples, TranscriptLanguage language, FinalModel model,
               std::optional<QList<AudioSpan>> clips, Progress progress, CancellationToken cancel) override;
    QFuture<void> unload() override;

    // The model of the loaded engine, if any.
    std::optional<FinalModel> loadedModel() const;

    static WhisperRuntime::Settings decodingSettings(TranscriptLanguage language,
                                                     const std::optional<QList<AudioSpan>>& clips);
    // The share of the clips' time before t; 1 without clips or without time in them.
    static double clipCoverage(const QList<AudioSpan>& clips, double t);
    // The text without special tokens ("<|...|>"), trimmed.
    static QString cleanedText(const QString& text);

private:
    struct Loaded {
        FinalModel model;
        std::shared_ptr<WhisperRuntime::Engine> engine;
    };

    std::expected<QList<Segment>, FinalTranscriberFailure> run(std::span<const float> samples,
                                                              TranscriptLanguage language, FinalModel model,
                                                              const std::optional<QList<AudioSpan>>& clips,
                                                              const Progress& progress,
                                                              const CancellationToken& cancel);
    std::expected<std::shared_ptr<WhisperRuntime::Engine>, FinalTranscriberFailure> load(FinalModel model,
                                                                                         const CancellationToken& cancel);
    // Empties `loaded` and hands back what it held.
    std::optional<Loaded> takeLoaded();

    WhisperModels models_;
    std::shared_ptr<WhisperRuntime> runtime_;
    mutable std::mutex mutex_; // guards loaded_
    std::optional<Loaded> loaded_;
    SerialExecutor passes_{QStringLiteral("vesmar.final.whisper")};
};

} // namespace vesmar
