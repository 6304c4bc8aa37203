/*
 * Adapts the project's Whisper engine to the runtime interface that the final transcriber works
 * through. Loading yields an engine object that owns the model; each transcription copies the
 * caller's settings into the engine's options and turns segments back into Qt types, both for
 * batches reported on the way and for the final list. Failures leave as either a cancellation or a
 * text, so callers see none of the engine's own error kinds. Unloading leaves the wrapper in
 * place, and a transcription that then finds no model counts as cancelled.
 */
#include "engines/WhisperEngineRuntime.h"

#include "whisper/WhisperEngine.h"

#include <QFile>

namespace vesmar {

namespace {

// Sole owner of the wrapped engine, which is freed when the last shared pointer to this object
// goes.
class LoadedEngine final : public WhisperRuntime::Engine {
public:
    explicit LoadedEngine(std::unique_ptr<whisper::WhisperEngine> engine) : engine_(std::move(engine)) {}

    std::expected<QList<WhisperRuntime::Segment>, WhisperRuntime::Failure>
    transcribe(std::span<const float> samples, const WhisperRuntime::Settings& settings,
               const WhisperRuntime::Found& found, const std::function<bool()>& cancelled) override
    {
        whisper::DecodingOptions options;
        options.language = settings.language.toStdString();
        options.temperature = settings.temperature;
        options.temperatureIncrement = settings.temperatureIncrement;
        options.fallbackCount = settings.fallbackCount;
        options.sampleLength = settings.sampleLength;
        options.topK = settings.topK;
        options.clipTimestamps = settings.clipTimestamps;
        options.windowClipTime = settings.windowClipTime;
        options.compressionRatioThreshold = settings.compressionRatioThreshold;
        options.logProbThreshold = settings.logProbThreshold;
        options.firstTokenLogProbThreshold = settings.firstTokenLogProbThreshold;
        options.noSpeechThreshold = settings.noSpeechThreshold;
        // Used for the running batches and the final list alike, so both get the same narrowing of
        // times to float and the same UTF-8 decoding.
        const auto segmentsOf = [](std::span<const whisper::Segment> from) {
            QList<WhisperRuntime::Segment> out;
            out.reserve(static_cast<qsizetype>(from.size()));
            for (const auto& s : from)
                out.append({static_cast<float>(s.start), static_cast<float>(s.end), QString::fromStdString(s.text)});
            return out;
        };
        const auto result = engine_->transcribe(
            samples, options,
            [&](std::span<const whisper::Segment> batch) {
                // The callback may be empty, and calling an empty std::function would throw.
                if (found)
                    found(segmentsOf(batch));
            },
            cancelled);
        if (!result) {
            switch (result.error().kind) {
            case whisper::TranscribeFailure::Kind::unknownLanguage:
                return std::unexpected(QStringLiteral("the model does not know the language ") + settings.language);
            // Both kinds mean that someone stopped the work, so neither gets an error text.
            case whisper::TranscribeFailure::Kind::cancelled:
            case whisper::TranscribeFailure::Kind::notLoaded: // unloaded before it started
                return std::unexpected(WhisperRuntime::Cancelled{});
            }
        }
        return segmentsOf(*result);
    }

    void unload() override { engine_->unload(); }

private:
    std::unique_ptr<whisper::WhisperEngine> engine_;
};

} // namespace

std::expected<std::shared_ptr<WhisperRuntime::Engine>, WhisperRuntime::Failure>
WhisperEngineRuntime::load(const QString& modelFile, const std::function<bool()>& cancelled)
{
    auto engine = whisper::WhisperEngine::load(QFile::encodeName(modelFile).toStdString(), {threads_}, cancelled);
    // Cancellation is sorted out first, because the branch below turns whatever error remains into
    // a message.
    if (!engine && engine.error().kind == whisper::LoadFailure::Kind::cancelled)
        return std::unexpected(WhisperRuntime::Cancelled{});
    if (!engine) {
        // The bracket opened here is closed at the return, after the optional detail: kind 2 with
        // detail "x" ends in "2 (name: x)", and without detail in "2 (name)".
        QString text = QStringLiteral("VesmarEngines.WhisperLoadFailure %1 (%2")
                           .arg(static_cast<int>(engine.error().kind))
                           .arg(QString::fromLatin1(whisper::loadFailureName(engine.error().kind)));
        if (!engine.error().detail.empty())
            text += QStringLiteral(": ") + QString::fromStdString(engine.error().detail);
        return std::unexpected(text + QLatin1Char(')'));
    }
    return std::make_shared<LoadedEngine>(std::move(*engine));
}

std::shared_ptr<WhisperRuntime::Engine> WhisperEngineRuntime::wrap(std::unique_ptr<whisper::WhisperEngine> engine)
{
    return std::make_shared<LoadedEngine>(std::move(engine));
}

std::shared_ptr<WhisperFinalTranscriber> makeWhisperFinalTranscriber(WhisperModels models)
{
    // The runtime is built with its default thread count of 0, which goes to the engine unchanged.
    return std::make_shared<WhisperFinalTranscriber>(std::move(models), std::make_shared<WhisperEngineRuntime>());
}

} // namespace vesmar
