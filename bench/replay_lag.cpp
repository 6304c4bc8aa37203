// The live transcript's lag: speech (English, then Polish, spoken by espeak-ng and made
// 16 kHz mono by sox when the benchmark starts) replayed at speed 1 through the replay mode:
// the real file source, recording session and live transcriber, with the live engine at its
// real size and random weights. Reports the replay's own figures: the lag median, around
// minute 5 and final, and when the live text was first shown (median, p90, max).
// Random weights emit many more tokens per chunk than real speech does, so the decoder's
// share of each chunk, and with it the lag, is above a real model's.
// Each case also reports the stop: the time from the end of the playback, when the replay
// stops the session, to the saved meeting (the report that follows it); the 10-minute cases
// are the stop of a long recording.
// One run lasts as long as the audio: the 10-minute case takes 10 minutes of wall time.
#include "random_parakeet_model.h"

#include "base/Tasks.h"
#include "engines/ParakeetSpeechEngine.h"
#include "recording/Replay.h"
#include "replay/ReplayMode.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>

using namespace vesmar;

namespace {

// The on-device engine's recognizers over the random real-size model, always present.
class RandomParakeetEngine final : public SpeechEngine {
public:
    QString modelFolder() const override { return {}; }
    bool isModelPresent() const override { return true; }
    std::expected<void, SpeechEngineError> download(bool, Progress, const CancellationToken&) override
    {
        return std::unexpected(SpeechEngineError{SpeechEngineError::Kind::failed, QStringLiteral("never downloads")});
    }
    std::expected<std::shared_ptr<LoadedSpeechModel>, SpeechEngineError> load(Progress) override
    {
        return ParakeetSpeechEngine::wrap(parakeet::bench::realSizeModel());
    }
    std::expected<std::unique_ptr<StreamingRecognizer>, SpeechEngineError>
    makeStreamingRecognizer(const std::shared_ptr<LoadedSpeechModel>& model, const StreamingWindow& window,
                            TranscriptLanguage language) override
    {
        return engine_.makeStreamingRecognizer(model, window, language);
    }
    std::expected<std::unique_ptr<PreviewEngine>, SpeechEngineError>
    makePreviewEngine(const std::shared_ptr<LoadedSpeechModel>& model, TranscriptLanguage language) override
    {
        return engine_.makePreviewEngine(model, language);
    }

private:
    ParakeetSpeechEngine engine_{ParakeetSpeechEngine::Options{}};
};

const char* const english =
    "The meeting started a little late because the projector would not connect to the laptop. "
    "Once everyone had joined, we went through the plan for the next quarter and agreed on three goals. "
    "First, we want to shorten the time it takes to answer a support request to under one day. "
    "Second, the new billing page has to be finished before the end of March. "
    "Third, we will hire two more engineers for the data team. "
    "Anna asked whether the budget allows for that, and Peter said he would check with finance by Friday. ";
const char* const polish =
    "Spotkanie zaczęło się z małym opóźnieniem, bo projektor nie chciał połączyć się z laptopem. "
    "Kiedy wszyscy dołączyli, omówiliśmy plan na następny kwartał i uzgodniliśmy trzy cele. "
    "Po pierwsze, chcemy skrócić czas odpowiedzi na zgłoszenie do mniej niż jednego dnia. "
    "Po drugie, nowa strona płatności musi być gotowa przed końcem marca. "
    "Po trzecie, zatrudnimy dwóch inżynierów do zespołu danych. "
    "Anna zapytała, czy budżet na to pozwala, a Piotr obiecał sprawdzić to w dziale finansów do piątku. ";

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Half the length in English, half in Polish, cut to the exact length. Empty when the tools
// are missing.
QString makeSpeech(const QTemporaryDir& folder, int seconds)
{
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (espeak.isEmpty() || sox.isEmpty())
        return {};
    QStringList parts;
    for (const auto& [voice, text] : {std::pair{"en", english}, std::pair{"pl", polish}}) {
        // Roughly 40 s of speech per repetition; a few more than needed, then cut.
        QString all;
        for (int i = 0; i < seconds / 2 / 30 + 2; ++i)
            all += QString::fromUtf8(text);
        const QString part = folder.filePath(QStringLiteral("%1.wav").arg(QLatin1String(voice)));
        const QString half = folder.filePath(QStringLiteral("%1-half.wav").arg(QLatin1String(voice)));
        if (!run(espeak, {"-v", voice, "-s", "160", "-w", part, all}) ||
            !run(sox, {part, "-r", "16000", "-c", "1", "-b", "16", half, "trim", "0", QString::number(seconds / 2.0)}))
            return {};
        parts << half;
    }
    const QString speech = folder.filePath(QStringLiteral("speech.wav"));
    if (!run(sox, parts + QStringList{speech, "pad", "0", QString::number(seconds), "trim", "0", QString::number(seconds)}))
        return {};
    return speech;
}

std::optional<double> seconds(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

void replayLag(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_replay_lag";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const int length = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    const QString speech = makeSpeech(folder, length);
    if (speech.isEmpty()) {
        state.SkipWithError("espeak-ng or sox is missing (scripts/setup installs them)");
        return;
    }
    parakeet::bench::realSizeModel(); // built before the clock runs

    using Clock = std::chrono::steady_clock;
    QStringList lines;
    QString failure;
    // The stop comes when the playback ends; its report begins with the segment count.
    std::atomic<Clock::time_point> stoppedAt{};
    std::optional<Clock::time_point> savedAt;
    for (auto _ : state) {
        lines.clear();
        Replay::Services services;
        services.open = [&stoppedAt](const QString& file, double speed) {
            auto opened = openReplayFile(file, speed);
            if (opened)
                opened->ended = [ended = opened->ended, &stoppedAt] {
                    QFuture<void> done = ended();
                    continueWith(done, [&stoppedAt] { stoppedAt = Clock::now(); });
                    return done;
                };
            return opened;
        };
        services.engine = std::make_shared<RandomParakeetEngine>();
        services.emit = [&lines, &savedAt](const QString& line) {
            if (!savedAt && line.startsWith(QLatin1String("segments: ")))
                savedAt = Clock::now();
            lines << line;
        };
        QStringList arguments{speech, "--out", folder.filePath(QStringLiteral("out")), "--lang", "en"};
        if (state.range(1) == 0)
            arguments << "--no-preview";
        QFuture<int> code = Replay::run(arguments, services, [&failure](const QString& line) { failure = line; });
        QEventLoop loop;
        continueWith(code, [&loop](int) { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        if (!code.isFinished())
            loop.exec();
    }
    // The replay's report, as it prints it (the timing line of each passage left out).
    static const QRegularExpression timing(QStringLiteral(R"(^ +\d+\.\d\d +\d+\.\d\d  lag )"));
    for (const QString& line : lines)
        if (!timing.match(line).hasMatch())
            std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(failure));

    static const QRegularExpression lag(QStringLiteral(
        R"(^lag median: (\S+)(?: s)?, around minute 5: (\S+)(?: s)?, final: (\S+)(?: s)?$)"));
    static const QRegularExpression shown(QStringLiteral(
        R"(^first shown: median (\S+)(?: s)?, p90 (\S+)(?: s)?, max (\S+)(?: s)? \((\d+) tokens\)$)"));
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("segments: ")))
            state.counters["segments"] = line.mid(10).toDouble();
        if (const auto m = lag.match(line); m.hasMatch()) {
            for (const auto& [index, counter] : {std::pair{1, "lag_median_s"}, {2, "lag_minute5_s"}, {3, "lag_final_s"}})
                if (const auto value = seconds(m.captured(index)))
                    state.counters[counter] = *value;
        }
        if (const auto m = shown.match(line); m.hasMatch()) {
            for (const auto& [index, counter] : {std::pair{1, "shown_median_s"}, {2, "shown_p90_s"}, {3, "shown_max_s"}})
                if (const auto value = seconds(m.captured(index)))
                    state.counters[counter] = *value;
            state.counters["shown_tokens"] = m.captured(4).toDouble();
        }
    }
    if (savedAt && stoppedAt.load() != Clock::time_point{})
        state.counters["stop_to_saved_s"] = std::chrono::duration<double>(*savedAt - stoppedAt.load()).count();
    // The target: chunk (2 s) + right context (2 s) + 0.5 s.
    state.counters["lag_target_s"] = 4.5;
}

} // namespace

// Arguments: seconds of speech; preview passes on (1) or off (0), to see their share.
BENCHMARK(replayLag)
    ->Name("replay_lag/speed1")
    ->Args({60, 1})
    ->Args({600, 1})
    ->Args({60, 0})
    ->Args({600, 0})
    ->ArgNames({"seconds", "preview"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Closing note: on a 15-core Intel Xeon at 2.0 GHz under KVM (AVX-512 with VNNI, the engine's
// avx512vnni level, half-float weights), pinned with taskset while builds loaded the other
// cores; before (previews on every cycle they could, the engine's pool sized by the machine's
// 15 cores) and after (previews yield to the stream, the pool sized by the pinned cores); the
// stop before is the run less the audio, as the benchmark did not report it yet:
//   cores seconds preview   run      lag median  first shown  stop to saved
//   2     60      on        92.0 s   35.8 s      8.56 s       ~32 s, a pass did not end
//   2     60      off       62.8 s    5.77 s     3.88 s       ~2.8 s
//   2     600     on       720 s    312 s        7.36 s       ~120 s, finishTimedOut
//   4     60      on        86.6 s   29.9 s      6.58 s       ~27 s
// after:
//   2     60      on        61.5 s    4.19 s     1.68 s       1.52 s
//   2     60      off       61.5 s    3.90 s     1.92 s       1.45 s
//   2     600     on       603 s      4.04 s     1.42 s       2.81 s
//   4     60      on        61.7 s    4.07 s     1.65 s       1.69 s
