#include "Replay.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/Tasks.h"
#include "finalpass/FinalTranscriptFile.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "finalpass/WhisperModels.h"
#include "meetings/MeetingFiles.h"
#include "recording/FirstShown.h"
#include "recording/ParakeetLiveTranscriber.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace vesmar::Replay {
namespace {

constexpr double kDefaultChunk = 2.0;
constexpr double kDefaultPreviewPeriod = 0.5;

// The whole text as a C-locale number (decimal, exponent, hexadecimal, inf and nan).
std::optional<double> number(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes[0])))
        return std::nullopt;
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, c);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString absolutePath(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString previewStopText(LiveDraft::PreviewStop stop)
{
    switch (stop) {
    case LiveDraft::PreviewStop::engineNotLoaded: return QStringLiteral("the engine failed to load");
    case LiveDraft::PreviewStop::passFailed: return QStringLiteral("a pass threw");
    case LiveDraft::PreviewStop::passDidNotEnd: return QStringLiteral("a pass did not end");
    }
    return {};
}

QString describeStart(const StartError& error)
{
    struct Visitor {
        QString operator()(const StartFailure& f) const
        {
            static const char* names[] = {"deviceUnavailable", "folderNotWritable", "folderUnreachable", "other",
                                          "permissionDenied"};
            const QString name = QString::fromLatin1(names[int(f.kind)]);
            return f.kind == StartFailure::Kind::permissionDenied ? name
                                                                   : name + QStringLiteral("(\"") + f.text + QStringLiteral("\")");
        }
        QString operator()(const CaptureError& e) const
        {
            switch (e.kind) {
            case CaptureError::Kind::cannotUseDevice: return QStringLiteral("cannotUseDevice(\"") + e.text + QStringLiteral("\")");
            case CaptureError::Kind::permissionDenied: return QStringLiteral("permissionDenied");
            case CaptureError::Kind::deviceNotFound: return QStringLiteral("deviceNotFound");
            }
            return {};
        }
        QString operator()(const CancellationError&) const { return QStringLiteral("cancelled"); }
    };
    return std::visit(Visitor{}, error);
}

double seconds(std::chrono::nanoseconds d)
{
    return std::chrono::duration<double>(d).count();
}

// One run's state, alive until the run ends.
struct Run : QObject {
    Options options;
    Services services;
    std::shared_ptr<QPromise<std::expected<void, QString>>> promise;
    Playback playback;
    std::shared_ptr<FirstShownLog> log = std::make_shared<FirstShownLog>();
    std::shared_ptr<ParakeetLiveTranscriber> transcriber;
    std::unique_ptr<RecordingSession> session;
    std::vector<Lag> lags;
    std::chrono::nanoseconds startInstant{0};
    std::shared_ptr<Run> self; // released when the run ends

    void emit(const QString& line) const { services.emit(line); }
    void fail(const QString& text)
    {
        promise->addResult(std::unexpected(text));
        promise->finish();
        end();
    }
    void complete()
    {
        promise->addResult(std::expected<void, QString>());
        promise->finish();
        end();
    }
    void end()
    {
        // The session and the transcriber go after the callers' continuations ran.
        onMainThread([keep = std::move(self)] {});
    }

    void begin()
    {
        const QString out = options.out ? *options.out
                                        : files::joined(QDir::tempPath(), QStringLiteral("vesmar-replay-")
                                                                              + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8));
        auto opened = services.open(options.file, options.speed);
        if (!opened)
            return fail(opened.error());
        playback = std::move(*opened);
        emit(QStringLiteral("out: ") + out);
        emit(QString::asprintf("input: %.1f s, language %s, speed %gx", playback.duration,
                               qUtf8Printable(transcriptLanguage::code(options.language)), options.speed));

        ParakeetLiveTranscriber::Options live;
        live.chunkSeconds = options.chunk.value_or(kDefaultChunk);
        live.leftContextSeconds = options.left;
        live.rightContextSeconds = options.right;
        live.previewPeriod = options.activePreviewPeriod();
        live.onTokens = [log = log](double at, int retained, const std::vector<double>& starts) {
            log->onTokens(at, retained, starts);
        };
        live.onPreview = [log = log](double at, const std::vector<double>& starts) { log->onPreview(at, starts); };
        transcriber = std::make_shared<ParakeetLiveTranscriber>(services.engine, std::move(live));
        const StreamingWindow& window = transcriber->window();
        QString windowLine = QString::asprintf("window: chunk %.1f s, left %.1f s, right %.1f s", window.chunkSeconds,
                                               window.leftContextSeconds, window.rightContextSeconds);
        if (const auto period = options.activePreviewPeriod())
            windowLine += QString::asprintf(", preview %g s", *period);
        else
            windowLine += QStringLiteral(", no preview");
        emit(windowLine);

        if (!transcriber->modelPresent())
            return fail(ReplayError::incomplete(
                            {QStringLiteral("the live model is not on this Mac; download it in the app. The replay never downloads")})
                            .description());
        emit(QStringLiteral("model: loading"));
        whenDone(transcriber->prepare({}), this, [this, out](QFuture<Transcriber::Result<void>> f) {
            if (!f.resultCount())
                return fail(QStringLiteral("cancelled"));
            if (!f.result())
                return fail(describe(f.result().error()));
            emit(QStringLiteral("model: ready"));
            startSession(out);
        });
    }

    void startSession(const QString& out)
    {
        RecordingSession::Config config;
        config.folder = out;
        config.language = options.language;
        config.source = playback.source;
        config.transcriber = transcriber;
        startedAt = QDateTime::currentDateTimeUtc();
        config.startedAt = startedAt;
        config.finishTimeout = std::chrono::seconds(120);
        config.limits = InputLimits(std::chrono::seconds(3), std::chrono::seconds(5), 10, 40, 60);
        config.createsFolder = true;
        config.timer = &timer;
        session = std::make_unique<RecordingSession>(std::move(config));
        session->onSegment = [this](const Segment& segment) { reportSegment(segment); };
        startInstant = Clock::system().sinceBoot();
        whenDone(session->start(), this, [this](QFuture<std::expected<void, StartError>> f) {
            if (!f.resultCount())
                return fail(QStringLiteral("cancelled"));
            if (!f.result())
                return fail(describeStart(f.result().error()));
            whenDone(playback.ended(), this, [this](QFuture<void>) {
                whenDone(session->stop(), this, [this](QFuture<RecordingOutcome> stopped) {
                    report(stopped.resultCount() ? stopped.result() : RecordingOutcome{});
                });
            });
        });
    }

    void reportSegment(const Segment& segment)
    {
        const double elapsed = seconds(Clock::system().sinceBoot() - startInstant);
        const double lag = elapsed * options.speed - segment.end;
        lags.push_back({segment.end, lag});
        emit(QString::asprintf("%8.2f %8.2f  lag %6.2f  ", segment.start, segment.end, lag) + segment.text);
    }

    void report(const RecordingOutcome& outcome)
    {
        const Summary summary = Summary::of(lags, playback.duration);
        emit(QStringLiteral("segments: ") + QString::number(lags.size()));
        emit(QStringLiteral("lag median: ") + secondsText(summary.median) + QStringLiteral(", around minute 5: ")
             + secondsText(summary.atMinute5) + QStringLiteral(", final: ") + secondsText(summary.final));
        const FirstShownLog::State state = log->snapshot();
        emit(FirstShown::Summary::of(state.shown.lags()).line());
        std::optional<LiveDraft::PreviewStop> stop;
        if (const auto draft = transcriber->lastDraft())
            stop = draft->previewStopped();
        QStringList extra;
        if (options.preview) {
            emit(QStringLiteral("preview: ") + QString::number(state.previewResults) + QStringLiteral(" results, ")
                 + QString::number(state.previewResultsWithWords) + QStringLiteral(" with words"));
            if (stop)
                extra << QStringLiteral("preview stopped: ") + previewStopText(*stop);
            else if (state.previewResults == 0)
                extra << QStringLiteral("preview produced no results (likely the input ended before the first preview "
                                        "pass: too short, or played too fast for the period)");
            else if (state.previewResultsWithWords == 0 && !lags.empty())
                extra << QStringLiteral("preview showed no words (its passes came back empty, or the accurate pass was "
                                        "always ahead of them)");
        }
        emit(QString::asprintf("audio: input %.2f s, WAV %.2f s", playback.duration, outcome.duration));
        if (outcome.files) {
            for (const QString& path : {outcome.files->audio(), outcome.files->liveDraft(), outcome.files->json()}) {
                if (QFileInfo::exists(path))
                    emit(path);
            }
        }
        const QStringList found = problems(session->recordingError(),
                                           session->jsonWriteError()
                                               ? std::optional<QString>(errorLogText(*session->jsonWriteError()))
                                               : std::nullopt,
                                           session->transcriptFailure(),
                                           outcome.duration, playback.duration, extra);
        if (!found.isEmpty())
            return fail(ReplayError::incomplete(found).description());
        if (options.final && outcome.files)
            return runFinalPass(*outcome.files);
        complete();
    }

    // The final pass over the recording just made, on a private queue that lists and keeps
    // nothing; never downloads.
    void runFinalPass(const MeetingFiles& files)
    {
        const FinalModel model = *options.final;
        const WhisperModels whisperModels = options.models
                                                ? WhisperModels(*options.models, false, NetworkGate::shared())
                                                : WhisperModels::standard();
        const QString root = whisperModels.root();
        std::shared_ptr<FinalModelStore> store = services.finalModels;
        if (!store)
            store = std::make_shared<WhisperModels>(whisperModels);
        if (!store->isDownloaded(model))
            return fail(ReplayError::incomplete({QStringLiteral("final model ") + rawValue(model) + QStringLiteral(" is not in ")
                                                 + root + QStringLiteral("; the replay never downloads")})
                            .description());
        std::shared_ptr<FinalTranscriber> transcriber = services.finalTranscriber;
        if (!transcriber && services.whisper)
            transcriber = std::make_shared<WhisperFinalTranscriber>(whisperModels, services.whisper);
        if (!transcriber)
            return fail(ReplayError::incomplete({QStringLiteral("final pass: not available in this build")}).description());
        emit(QStringLiteral("final: ") + finalModel::recordModel(model).name + QStringLiteral(", from ") + root);

        FinalTranscriptQueue::Services queueServices;
        queueServices.transcriber = std::move(transcriber);
        queueServices.models = std::move(store);
        queueServices.writer = std::make_shared<MeetingFinalTranscriptWriter>();
        finalQueue = std::make_unique<FinalTranscriptQueue>(std::move(queueServices));
        finalStart = Clock::system().sinceBoot();
        transcribeStart.reset();
        lastTenth = -1;
        finalQueue->enqueue(FinalPassJob(files, startedAt, options.language, model, std::nullopt, false));
        pollFinalPass(files);
    }

    void pollFinalPass(const MeetingFiles& files)
    {
        const QList<FinalTranscriptQueue::Pass>& passes = finalQueue->passes();
        const FinalPassState* state = passes.isEmpty() ? nullptr : &passes.front().state;
        // A pass waiting for consent ends the loop: nothing here could ever give it.
        if (state && (state->is<FinalPassState::Running>() || state->is<FinalPassState::Waiting>())) {
            if (const auto* running = std::get_if<FinalPassState::Running>(&state->value)) {
                if (const auto* t = std::get_if<FinalPassStage::Transcribing>(&running->stage.value)) {
                    const auto now = Clock::system().sinceBoot();
                    if (!transcribeStart)
                        transcribeStart = now;
                    const int tenth = int(t->progress * 10);
                    if (tenth > lastTenth) {
                        emit(QString::asprintf("final: %3.0f%% after %.1f s", t->progress * 100, seconds(now - finalStart)));
                        lastTenth = tenth;
                    }
                }
            }
            QTimer::singleShot(std::chrono::milliseconds(50), Qt::PreciseTimer, this,
                               [this, files] { pollFinalPass(files); });
            return;
        }
        const auto end = Clock::system().sinceBoot();
        const auto transcribing = transcribeStart.value_or(end);
        emit(QString::asprintf("final: load %.1f s, transcribe %.1f s", seconds(transcribing - finalStart),
                               seconds(end - transcribing)));
        const std::optional<FinalPassState> last = state ? std::optional(*state) : std::nullopt;
        // The pass's thread and the engine's unload end before the run does.
        whenDone(finalQueue->idle(), this, [this, files, last](QFuture<void>) {
            if (last && last->is<FinalPassState::Done>()) {
                emit(files.transcript());
                return complete();
            }
            fail(ReplayError::incomplete({QStringLiteral("final pass: ")
                                          + (last ? textForm(*last) : QStringLiteral("nil"))})
                     .description());
        });
    }

    QtSessionTimer timer;
    QDateTime startedAt;
    std::unique_ptr<FinalTranscriptQueue> finalQueue;
    std::chrono::nanoseconds finalStart{0};
    std::optional<std::chrono::nanoseconds> transcribeStart;
    int lastTenth = -1;
};

} // namespace

std::optional<double> Options::activePreviewPeriod() const
{
    if (!preview)
        return std::nullopt;
    return previewPeriod.value_or(kDefaultPreviewPeriod);
}

QString ReplayError::description() const
{
    if (kind == Kind::usage)
        return QStringLiteral("usage: ") + Replay::usage();
    return QStringLiteral("replay incomplete: ") + problems.join(QStringLiteral("; "));
}

const QString& usage()
{
    static const QString text = []() -> QString {
        QStringList codes;
        for (TranscriptLanguage language : transcriptLanguage::allCases())
            codes << transcriptLanguage::code(language);
        QStringList models;
        for (FinalModel model : finalModel::allCases)
            models << rawValue(model);
        return QStringLiteral("Vesmar --replay <file.wav> [--lang CODE] [--out DIR] [--speed N] [--chunk SECONDS] "
                              "[--left SECONDS] [--right SECONDS] [--no-preview | --preview-period SECONDS] "
                              "[--final MODEL [--models DIR]]; ")
            + QStringLiteral("the preview period is ")
            + QString::asprintf("%g to %g seconds", ParakeetLiveTranscriber::minPreviewPeriod,
                                ParakeetLiveTranscriber::maxPreviewPeriod)
            + QStringLiteral("; ") + QStringLiteral("CODE is one of ") + codes.join(QStringLiteral(", "))
            + QStringLiteral("; ") + QStringLiteral("MODEL is one of ") + models.join(QStringLiteral(", "));
    }();
    return text;
}

std::expected<Options, ReplayError> parse(const QStringList& arguments)
{
    const auto usageError = std::unexpected(ReplayError::usage());
    if (arguments.isEmpty() || arguments[0].startsWith(QLatin1String("--")))
        return usageError;
    Options options;
    options.file = absolutePath(arguments[0]);
    bool noPreview = false;
    bool periodGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (name == QLatin1String("--no-preview")) {
            options.preview = false;
            noPreview = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return usageError;
        const QString& value = arguments[++i];
        const auto numberWhere = [&](auto accept) -> std::optional<double> {
            const auto n = number(value);
            return n && !std::isnan(*n) && accept(*n) ? n : std::nullopt;
        };
        if (name == QLatin1String("--lang")) {
            const auto language = transcriptLanguage::fromCode(value);
            if (!language)
                return usageError;
            options.language = *language;
        } else if (name == QLatin1String("--out")) {
            options.out = absolutePath(value);
        } else if (name == QLatin1String("--speed") || name == QLatin1String("--chunk")) {
            // Infinite values are refused too: the pacing and the window need a finite one.
            const auto n = numberWhere([](double x) { return x > 0 && std::isfinite(x); });
            if (!n)
                return usageError;
            (name == QLatin1String("--speed") ? options.speed : options.chunk.emplace()) = *n;
        } else if (name == QLatin1String("--left") || name == QLatin1String("--right")) {
            const auto n = numberWhere([](double x) { return x >= 0 && std::isfinite(x); });
            if (!n)
                return usageError;
            (name == QLatin1String("--left") ? options.left : options.right) = *n;
        } else if (name == QLatin1String("--preview-period")) {
            const auto n = numberWhere([](double x) {
                return x >= ParakeetLiveTranscriber::minPreviewPeriod && x <= ParakeetLiveTranscriber::maxPreviewPeriod;
            });
            if (!n)
                return usageError;
            options.previewPeriod = *n;
            periodGiven = true;
        } else if (name == QLatin1String("--final")) {
            const auto model = finalModelFromRaw(value);
            if (!model)
                return usageError;
            options.final = *model;
        } else if (name == QLatin1String("--models")) {
            options.models = absolutePath(value);
        } else {
            return usageError;
        }
    }
    if ((noPreview && periodGiven) || (options.models && !options.final))
        return usageError;
    return options;
}

Summary Summary::of(const std::vector<Lag>& lags, double inputSeconds)
{
    Summary summary;
    if (lags.empty())
        return summary;
    std::vector<double> sorted;
    for (const Lag& l : lags)
        sorted.push_back(l.lag);
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    summary.median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    if (inputSeconds >= 300) {
        const Lag* kept = &lags.front();
        for (const Lag& l : lags) {
            if (std::abs(l.segmentEnd - 300) < std::abs(kept->segmentEnd - 300))
                kept = &l;
        }
        summary.atMinute5 = kept->lag;
    }
    summary.final = lags.back().lag;
    return summary;
}

QString secondsText(std::optional<double> seconds)
{
    return seconds ? QString::asprintf("%.2f s", *seconds) : QStringLiteral("n/a");
}

QStringList problems(const std::optional<RecordingError>& recordingError, const std::optional<QString>& jsonWriteError,
                     const std::optional<TranscriptFailure>& transcriptFailure, double wavSeconds, double inputSeconds,
                     const QStringList& extra)
{
    QStringList list;
    if (recordingError)
        list << QStringLiteral("recording error: ") + recordingError->textForm();
    if (jsonWriteError)
        list << QStringLiteral("JSON not written: ") + *jsonWriteError;
    if (transcriptFailure)
        list << QStringLiteral("live transcript: ") + transcriptFailure->textForm();
    if (wavSeconds != inputSeconds)
        list << QString::asprintf("WAV %.4f s, input %.4f s", wavSeconds, inputSeconds);
    list << extra;
    return list;
}

QFuture<std::expected<void, QString>> perform(const Options& options, const Services& services)
{
    auto run = std::make_shared<Run>();
    run->options = options;
    run->services = services;
    run->promise = std::make_shared<QPromise<std::expected<void, QString>>>();
    run->promise->start();
    auto future = run->promise->future();
    run->self = run;
    run->begin();
    return future;
}

QFuture<int> run(const QStringList& arguments, const Services& services, std::function<void(const QString&)> errorLine)
{
    const auto options = parse(arguments);
    if (!options) {
        errorLine(QStringLiteral("Vesmar: ") + options.error().description());
        return readyFuture(1);
    }
    return continueWith(perform(*options, services), [errorLine](const std::expected<void, QString>& result) {
        if (result)
            return 0;
        errorLine(QStringLiteral("Vesmar: ") + result.error());
        return 1;
    });
}

} // namespace vesmar::Replay
