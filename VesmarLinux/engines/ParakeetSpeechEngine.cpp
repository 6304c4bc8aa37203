#include "engines/ParakeetSpeechEngine.h"

#include "base/Files.h"
#include "base/Text.h"
#include "network/NetworkGate.h"
#include "parakeet/ParakeetStream.h"
#include "recording/ParakeetLiveTranscriber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

namespace vesmar {

static_assert(ParakeetSpeechEngine::modelBytes == ParakeetLiveTranscriber::kDownloadBytes,
              "the transcriber's download size is this engine's file");

namespace {

using parakeet::ParakeetRuntime;
using parakeet::ParakeetStream;

SpeechEngineError failed(const QString& text)
{
    return {SpeechEngineError::Kind::failed, text};
}

class LoadedParakeet final : public LoadedSpeechModel {
public:
    explicit LoadedParakeet(std::shared_ptr<ParakeetRuntime> runtime) : runtime(std::move(runtime)) {}
    std::shared_ptr<ParakeetRuntime> runtime;
};

std::vector<TimedToken> tokensOf(const std::vector<parakeet::TimedPiece>& pieces)
{
    std::vector<TimedToken> out;
    out.reserve(pieces.size());
    for (const auto& p : pieces)
        out.push_back({QString::fromStdString(p.text), p.start, p.end});
    return out;
}

// Runs the stream on a thread of its own, so appending never waits for the encoder.
class ParakeetRecognizer final : public StreamingRecognizer {
public:
    ParakeetRecognizer(std::shared_ptr<ParakeetRuntime> runtime, parakeet::StreamWindow window)
        : stream_(std::make_unique<ParakeetStream>(std::move(runtime), window))
    {
    }
    ~ParakeetRecognizer() override
    {
        cancel();
        if (worker_.joinable())
            worker_.join();
    }

    std::expected<void, SpeechEngineError> start(OnUpdate onUpdate, OnEnd onEnd) override
    {
        std::lock_guard lock(mutex_);
        if (worker_.joinable())
            return std::unexpected(failed(QStringLiteral("the recogniser was started already")));
        onUpdate_ = std::move(onUpdate);
        onEnd_ = std::move(onEnd);
        worker_ = std::thread([this] { run(); });
        return {};
    }
    void append(std::span<const float> samples) override
    {
        if (samples.empty())
            return;
        {
            std::lock_guard lock(mutex_);
            if (finishing_ || cancelled_)
                return;
            queue_.emplace_back(samples.begin(), samples.end());
        }
        changed_.notify_all();
    }
    std::expected<void, SpeechEngineError> finish() override
    {
        std::unique_lock lock(mutex_);
        if (!worker_.joinable())
            return std::unexpected(failed(QStringLiteral("the recogniser was not started")));
        finishing_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return ended_; });
        return {};
    }
    void cancel() override
    {
        stream_->cancel();
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
    }

private:
    void deliver(const std::vector<parakeet::StreamUpdate>& updates)
    {
        for (const auto& u : updates)
            if (onUpdate_)
                onUpdate_(TokenUpdate{u.retained, tokensOf(u.tokens), u.stable, u.terminal,
                                      u.nextChunkAt > 0 ? std::optional(u.nextChunkAt) : std::nullopt});
    }
    void run()
    {
        for (;;) {
            std::vector<float> samples;
            bool finishing = false;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return cancelled_ || finishing_ || !queue_.empty(); });
                if (cancelled_)
                    break;
                if (!queue_.empty()) {
                    samples = std::move(queue_.front());
                    queue_.pop_front();
                } else {
                    finishing = true;
                }
            }
            if (finishing) {
                deliver(stream_->finish());
                break;
            }
            deliver(stream_->append(samples));
        }
        if (onEnd_)
            onEnd_(std::nullopt);
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }

    std::unique_ptr<ParakeetStream> stream_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> queue_;
    bool finishing_ = false;
    bool cancelled_ = false;
    bool ended_ = false;
    OnUpdate onUpdate_;
    OnEnd onEnd_;
    std::thread worker_;
};

class ParakeetPreview final : public PreviewEngine {
public:
    explicit ParakeetPreview(std::shared_ptr<ParakeetRuntime> runtime) : runtime_(std::move(runtime)) {}
    std::expected<std::vector<TimedToken>, SpeechEngineError> transcribe(std::span<const float> samples,
                                                                         const CancellationToken& cancel) override
    {
        const SpeechEngineError cancelled{SpeechEngineError::Kind::cancelled, QStringLiteral("cancelled")};
        if (cancel.isCancelled())
            return std::unexpected(cancelled);
        auto tokens = tokensOf(parakeet::transcribeWhole(*runtime_, samples));
        if (cancel.isCancelled())
            return std::unexpected(cancelled);
        return tokens;
    }

private:
    std::shared_ptr<ParakeetRuntime> runtime_;
};

std::shared_ptr<ParakeetRuntime> runtimeOf(const std::shared_ptr<LoadedSpeechModel>& model)
{
    const auto* loaded = dynamic_cast<const LoadedParakeet*>(model.get());
    return loaded ? loaded->runtime : nullptr;
}

} // namespace

QString ParakeetSpeechEngine::defaultModelFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Vesmar/Models/parakeet-tdt-0.6b-v3");
}

ParakeetSpeechEngine::ParakeetSpeechEngine(Options options) : options_(std::move(options)) {}

StreamingWindow ParakeetSpeechEngine::wholeFileWindow()
{
    const parakeet::StreamWindow w = parakeet::wholeFileWindow;
    StreamingWindow window;
    window.chunkSeconds = w.chunkSeconds;
    window.hypothesisChunkSeconds = w.chunkSeconds;
    window.leftContextSeconds = w.leftSeconds;
    window.rightContextSeconds = w.rightSeconds;
    return window;
}

QString ParakeetSpeechEngine::modelFile() const
{
    return QDir(options_.modelFolder).filePath(QString::fromLatin1(modelFileName));
}

bool ParakeetSpeechEngine::isModelPresent() const
{
    return files::regularFileBytes(modelFile()) == options_.expectedBytes;
}

std::expected<void, SpeechEngineError> ParakeetSpeechEngine::download(bool force, Progress progress,
                                                                   const CancellationToken& cancel)
{
    if (!force && isModelPresent())
        return {};
    const auto& settings = SpeechToolkitDownloadSettings::shared();
    if (settings.isOffline())
        return std::unexpected(SpeechEngineError{SpeechEngineError::Kind::networkDisabled,
                                                 QStringLiteral("the speech engine's downloads are switched off")});
    if (!options_.transport)
        return std::unexpected(failed(QStringLiteral("no network transport")));
    if (!QDir().mkpath(options_.modelFolder))
        return std::unexpected(failed(QStringLiteral("cannot create the model folder")));

    QString base = settings.registryBase();
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base + QString::fromLatin1(modelPath));
    // The transport writes the file only when the whole answer arrived; it is checked
    // under a temporary name and only then takes the model's place.
    const QString partial = modelFile() + QStringLiteral(".download");
    QFile::remove(partial);
    const qint64 expected = options_.expectedBytes;
    NetworkRequest request = NetworkRequest::get(url);
    request.answerLimit = expected;
    auto result = resultOrCancelled(options_.transport->download(
        request, partial, [](const NetworkRequest&, const QUrl&) { return true; },
        [&](std::int64_t written) {
            if (progress && expected > 0)
                progress(std::min(1.0, static_cast<double>(written) / static_cast<double>(expected)));
        },
        cancel));
    if (!result) {
        QFile::remove(partial);
        if (result.error() == TransportFailure(URLError{URLError::dataLengthExceedsMaximum}))
            return std::unexpected(failed(QStringLiteral("the download was larger than the model and was stopped")));
        if (std::holds_alternative<CancellationError>(result.error()))
            return std::unexpected(SpeechEngineError{SpeechEngineError::Kind::cancelled, QStringLiteral("cancelled")});
        return std::unexpected(failed(QStringLiteral("download failed: ") + errorLogText(result.error())));
    }
    const QFileInfo info(partial);
    const auto digest = text::sha256HexOfFile(partial);
    if (info.size() != expected || !digest || *digest != options_.expectedSha256) {
        QFile::remove(partial);
        return std::unexpected(failed(QStringLiteral("the downloaded model is not the expected file")));
    }
    QFile::remove(modelFile());
    if (!QFile::rename(partial, modelFile())) {
        QFile::remove(partial);
        return std::unexpected(failed(QStringLiteral("cannot move the downloaded model into place")));
    }
    if (progress)
        progress(1.0);
    return {};
}

std::expected<std::shared_ptr<LoadedSpeechModel>, SpeechEngineError> ParakeetSpeechEngine::load(Progress progress)
{
    auto model = parakeet::loadParakeetModel(modelFile().toStdString(), progress);
    if (!model)
        return std::unexpected(failed(QString::fromStdString(model.error())));
    return std::make_shared<LoadedParakeet>(std::make_shared<ParakeetRuntime>(*model, options_.threads));
}

std::shared_ptr<LoadedSpeechModel> ParakeetSpeechEngine::wrap(std::shared_ptr<const parakeet::ParakeetModel> model,
                                                             int threads)
{
    return std::make_shared<LoadedParakeet>(std::make_shared<ParakeetRuntime>(std::move(model), threads));
}

std::expected<std::unique_ptr<StreamingRecognizer>, SpeechEngineError>
ParakeetSpeechEngine::makeStreamingRecognizer(const std::shared_ptr<LoadedSpeechModel>& model,
                                              const StreamingWindow& window, TranscriptLanguage)
{
    // The model finds the language itself; the meeting's language needs no setting.
    auto runtime = runtimeOf(model);
    if (!runtime)
        return std::unexpected(failed(QStringLiteral("not a Parakeet model")));
    // Chunks as long as the whole-file pass's come from audio that is all there: no live view
    // waits for a guess at the right context.
    const bool guessAhead = window.chunkSeconds < parakeet::wholeFileWindow.chunkSeconds;
    return std::make_unique<ParakeetRecognizer>(
        std::move(runtime), parakeet::StreamWindow{window.chunkSeconds, window.leftContextSeconds,
                                                   window.rightContextSeconds, guessAhead});
}

std::expected<std::unique_ptr<PreviewEngine>, SpeechEngineError>
ParakeetSpeechEngine::makePreviewEngine(const std::shared_ptr<LoadedSpeechModel>& model, TranscriptLanguage)
{
    auto runtime = runtimeOf(model);
    if (!runtime)
        return std::unexpected(failed(QStringLiteral("not a Parakeet model")));
    return std::make_unique<ParakeetPreview>(std::move(runtime));
}

} // namespace vesmar
