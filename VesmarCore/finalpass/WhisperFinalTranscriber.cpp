/*
 * Turns 16 kHz samples into transcript segments and keeps the loaded engine for the next pass.
 * transcribe queues a pass on the serial executor; there run reports its stages, gets the engine
 * from load, hands it the decoding settings and strips special tokens from what comes back.
 * Callers of unload and loadedModel share the engine slot with that executor, so loaded_ is
 * touched only under mutex_, while loading, transcribing and unloading happen with the mutex
 * released. Whoever empties the slot through takeLoaded unloads the engine it got.
 */
#include "finalpass/WhisperFinalTranscriber.h"

#include "base/Log.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace vesmar {

WhisperFinalTranscriber::WhisperFinalTranscriber(WhisperModels models, std::shared_ptr<WhisperRuntime> runtime)
    : models_(std::move(models)), runtime_(std::move(runtime))
{
}

// passes_ is declared last in the class and so is destroyed first: the join comes after this body,
// while the mutex and the runtime that a running pass uses still exist.
WhisperFinalTranscriber::~WhisperFinalTranscriber()
{
    // A running pass stops before the executor joins it.
    if (auto loaded = takeLoaded())
        loaded->engine->unload();
}

QFuture<std::expected<QList<Segment>, FinalTranscriberFailure>>
WhisperFinalTranscriber::transcribe(std::vector<float> samples, TranscriptLanguage language, FinalModel model,
                                    std::optional<QList<AudioSpan>> clips, Progress progress,
                                    CancellationToken cancel)
{
    // Samples and clips move into the task because run takes them by span and by reference; they
    // must live until the pass ends.
    return passes_.submit([this, samples = std::move(samples), language, model, clips = std::move(clips),
                           progress = std::move(progress), cancel] {
        return run(samples, language, model, clips, progress, cancel);
    });
}

QFuture<void> WhisperFinalTranscriber::unload()
{
    // Not behind a running pass on the executor: the engine cancels that pass itself.
    auto loaded = takeLoaded();
    if (!loaded) {
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    }
    // The task owns the engine and does not touch this object. Waiting for a running transcription
    // to end falls to a pool thread, not to the caller.
    return QtConcurrent::run([engine = std::move(loaded->engine)] { engine->unload(); });
}

std::optional<FinalModel> WhisperFinalTranscriber::loadedModel() const
{
    std::lock_guard lock(mutex_);
    return loaded_ ? std::optional(loaded_->model) : std::nullopt;
}

std::optional<WhisperFinalTranscriber::Loaded> WhisperFinalTranscriber::takeLoaded()
{
    std::lock_guard lock(mutex_);
    // Taking and clearing under one lock means that of two simultaneous callers one gets the
    // engine and the other gets nothing.
    return std::exchange(loaded_, std::nullopt);
}

std::expected<std::shared_ptr<WhisperRuntime::Engine>, FinalTranscriberFailure>
WhisperFinalTranscriber::load(FinalModel model, const CancellationToken& cancel)
{
    {
        // The inner block releases the mutex before takeLoaded, which locks it again; std::mutex
        // is not recursive.
        std::lock_guard lock(mutex_);
        if (loaded_ && loaded_->model == model)
            return loaded_->engine;
    }
    // At most one engine in memory: the other model's goes before this one loads.
    if (auto other = takeLoaded())
        other->engine->unload();
    // By now the other model is unloaded, so a request for a missing model ends with nothing
    // loaded.
    if (!models_.isDownloaded(model))
        return std::unexpected(FinalTranscriptError::modelMissing(model));
    const QString id = finalModel::folderName(model);
    models_.gate()->expectLibrariesLocked(QStringLiteral("A load of ") + id);
    // The ggml file carries its vocabulary: the tokenizer loads with the model, and a file
    // that does not load is repaired by downloading the model again (tokenizer false).
    auto engine = runtime_->load(models_.modelFile(model), [&cancel] { return cancel.isCancelled(); });
    if (!engine) {
        // No text means the load reported Cancelled. A text that arrives after a cancel counts as
        // a cancellation too, so a load broken off on purpose is not taken for a broken model.
        const auto* text = std::get_if<QString>(&engine.error());
        if (!text || cancel.isCancelled()) {
            qCInfo(coreLog, "Final model load stopped: the pass was cancelled");
            return std::unexpected(CancellationError{});
        }
        qCCritical(coreLog, "Final model does not load: %s", qUtf8Printable(*text));
        return std::unexpected(FinalTranscriptError::modelBroken(model, false, *text));
    }
    std::lock_guard lock(mutex_);
    loaded_ = Loaded{model, *engine};
    return *engine;
}

std::expected<QList<Segment>, FinalTranscriberFailure>
WhisperFinalTranscriber::run(std::span<const float> samples, TranscriptLanguage language, FinalModel model,
                             const std::optional<QList<AudioSpan>>& clips, const Progress& progress,
                             const CancellationToken& cancel)
{
    const auto report = [&](const FinalPassStage& stage) {
        if (progress)
            progress(stage);
    };
    report(FinalPassStage::loadingModel());
    // Cancelled while it waited its turn: nothing is loaded for it.
    if (cancel.isCancelled())
        return std::unexpected(CancellationError{});
    auto engine = load(model, cancel);
    if (!engine)
        return std::unexpected(engine.error());
    if (cancel.isCancelled())
        return std::unexpected(CancellationError{});

    const WhisperRuntime::Settings settings = decodingSettings(language, clips);
    // Without clips the whole recording is one clip: 480000 samples at 16000 per second give 0 to
    // 30 s.
    const QList<AudioSpan> progressClips =
        clips ? *clips : QList<AudioSpan>{{0.0, static_cast<double>(samples.size()) / 16000.0}};
    report(FinalPassStage::transcribing(0.0));
    const auto found = [&](const QList<WhisperRuntime::Segment>& batch) {
        // The end of the last segment stands for how far the engine has come. An empty batch has
        // no last segment and reports nothing.
        if (!batch.isEmpty())
            report(FinalPassStage::transcribing(clipCoverage(progressClips, batch.back().end)));
    };
    const auto result = (*engine)->transcribe(samples, settings, found, [&] { return cancel.isCancelled(); });
    if (!result) {
        // An unload from another thread also ends here as Cancelled, without the token being set.
        // Past this check the error must hold a text, so std::get cannot throw.
        if (std::holds_alternative<WhisperRuntime::Cancelled>(result.error()) || cancel.isCancelled())
            return std::unexpected(CancellationError{});
        return std::unexpected(FinalTranscriptError::engineFailed(std::get<QString>(result.error())));
    }
    if (cancel.isCancelled())
        return std::unexpected(CancellationError{});
    QList<Segment> segments;
    for (const auto& s : *result) {
        const QString text = cleanedText(s.text);
        if (!text.isEmpty())
            segments.append(Segment{s.start, s.end, text});
    }
    return segments;
}

WhisperRuntime::Settings WhisperFinalTranscriber::decodingSettings(TranscriptLanguage language,
                                                                   const std::optional<QList<AudioSpan>>& clips)
{
    WhisperRuntime::Settings s;
    s.language = transcriptLanguage::code(language);
    // Clips of 1 to 3 s and 5 to 9 s become 1, 3, 5, 9.
    if (clips)
        for (const AudioSpan& clip : *clips) {
            s.clipTimestamps.push_back(static_cast<float>(clip.start));
            s.clipTimestamps.push_back(static_cast<float>(clip.end));
        }
    return s;
}

double WhisperFinalTranscriber::clipCoverage(const QList<AudioSpan>& clips, double t)
{
    double total = 0, covered = 0;
    for (const AudioSpan& clip : clips) {
        total += clip.end - clip.start;
        // The inner min stops at t, the outer max keeps clips after t from counting as negative.
        // With clips 0 to 10 and 20 to 30, t = 25 gives 15 of 20, so 0.75; t = 15 lies in the gap
        // and gives 0.5.
        covered += std::max(0.0, std::min(clip.end, t) - clip.start);
    }
    // The negated comparison also catches a NaN total, which total <= 0 would let through.
    if (clips.isEmpty() || !(total > 0))
        return 1.0;
    return std::clamp(covered / total, 0.0, 1.0);
}

QString WhisperFinalTranscriber::cleanedText(const QString& text)
{
    // The class [^|] ends a match at the next bar, so text between two tokens survives: "<|0.00|>
    // Hello<|2.40|>" becomes "Hello" once trimmed.
    static const QRegularExpression special(QStringLiteral("<\\|[^|]*\\|>"));
    QString cleaned = text;
    cleaned.remove(special);
    return cleaned.trimmed();
}

} // namespace vesmar
