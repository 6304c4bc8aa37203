// The final pass on this machine over a long recording, as the queue runs it: the recording
// read from its WAV file, the silence plan, then the final transcriber over our engine with a
// random-weight model of large-v3-turbo's dimensions, at all cores and at one core. Reports wall time per hour of audio and the peak
// memory of the process. (The encoder's GFLOP/s against the FMA peak: bench_whisper_engine.)
// Random weights decode no speech (left alone, every window would run to the sample length and
// fall back five times), so the engine follows a fixed plan: every 30 s window decodes
// tokensPerWindow tokens, as steady speech with its timestamps does, without fallbacks. The
// product kernel is the best the CPU has, and AVX2 where that is better, to show the time on a
// machine without AVX-512.
#include "random_whisper_model.h"

#include "audio/WAVReader.h"
#include "audio/WAVWriter.h"
#include "common/ThreadPool.h"
#include "engines/WhisperEngineRuntime.h"
#include "finalpass/FinalAudio.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "finalpass/WhisperFinalTranscriber.h"
#include "whisper/WhisperEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <random>

using namespace vesmar;

namespace {

constexpr int tokensPerWindow = 100; // about 75 words of speech and their timestamps

class RandomModelRuntime final : public WhisperRuntime {
public:
    RandomModelRuntime(engines::TensorType type, int threads, engines::CpuLevel level)
        : type_(type), threads_(threads), level_(level)
    {
    }
    std::expected<std::shared_ptr<Engine>, Failure> load(const QString&, const std::function<bool()>&) override
    {
        auto engine = whisper::WhisperEngine::fromModel(whisper::bench::randomModel(whisper::bench::sizes[2], type_),
                                                        {threads_, level_, tokensPerWindow});
        if (!engine)
            return std::unexpected(QStringLiteral("random model does not load"));
        return WhisperEngineRuntime::wrap(std::move(*engine));
    }

private:
    engines::TensorType type_;
    int threads_;
    engines::CpuLevel level_;
};

// Noise shaped like speech: bursts of a few hundred milliseconds with quieter gaps.
void writeRecording(const QString& path, double minutes)
{
    auto writer = WAVWriter::create(path);
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> chunk(16000);
    const auto seconds = static_cast<std::int64_t>(minutes * 60);
    for (std::int64_t s = 0; s < seconds; ++s) {
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const double t = static_cast<double>(s) + static_cast<double>(i) / 16000.0;
            const double envelope = 0.05 + 0.2 * std::pow(std::sin(t * 3.7), 2.0);
            chunk[i] = static_cast<float>(envelope) * normal(random);
        }
        (void)writer->append(chunk);
    }
    (void)writer->finish();
}

void finalPass(benchmark::State& state, engines::TensorType type, engines::CpuLevel level)
{
    const double minutes = static_cast<double>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    QTemporaryDir folder;
    const QString recording = folder.filePath(QStringLiteral("recording.wav"));
    writeRecording(recording, minutes);

    // A folder given by hand with the model's file in place (the runtime ignores its bytes).
    auto gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    gate->lockLibraries();
    WhisperModels models(folder.path(), false, gate);
    QDir().mkpath(models.modelFolder(FinalModel::turbo));
    QFile(models.modelFile(FinalModel::turbo)).open(QIODevice::WriteOnly);
    WhisperFinalTranscriber transcriber(models, std::make_shared<RandomModelRuntime>(type, threads, level));
    // Load the engine before the clock runs.
    transcriber.transcribe(std::vector<float>(16000), TranscriptLanguage::en, FinalModel::turbo, std::nullopt, {}, {})
        .waitForFinished();

    // The whole pass as the queue runs it: the recording read, the silence plan, the
    // transcriber over the planned spans (the Markdown written afterwards is left out).
    const MeetingFiles files(folder.path(), QStringLiteral("recording"));
    const FinalPassJob job(files, QDateTime::currentDateTimeUtc(), TranscriptLanguage::en, FinalModel::turbo,
                           std::nullopt, false);
    const FinalTranscriptQueue::ReadAudio readAudio = [](const QString& path) { return FinalAudio::read(path, nullptr); };
    qsizetype segments = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = FinalTranscriptQueue::runPass(job, transcriber, nullptr, readAudio,
                                                        [](const FinalPassStage&) {}, {});
        if (!result) {
            state.SkipWithError("the pass failed");
            return;
        }
        segments = result->segments.size();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["audio_min"] = minutes;
    state.counters["segments"] = static_cast<double>(segments); // one a window under the plan
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["min_per_audio_hour"] = seconds / 60.0 / static_cast<double>(state.iterations()) * 60.0 / minutes;
}

int registered = [] {
    const int all = engines::usableCores();
    std::vector<engines::CpuLevel> levels{engines::bestCpuLevel()};
    if (levels.front() == engines::CpuLevel::avx512)
        levels.push_back(engines::CpuLevel::avx2);
    for (const auto type : {engines::TensorType::f16, engines::TensorType::q5_0})
        for (const auto level : levels)
            for (const int minutes : {1, 5, 60})
                for (const int threads : {all, 1})
                    benchmark::RegisterBenchmark((std::string("final_pass/large-v3-turbo/") +
                                                  engines::tensorTypeName(type) + "/gemm:" + engines::cpuLevelName(level))
                                                     .c_str(),
                                                 finalPass, type, level)
                        ->Args({minutes, threads})
                        ->ArgNames({"audio_min", "threads"})
                        ->Iterations(1)
                        ->Unit(benchmark::kSecond)
                        ->UseRealTime();
    return 0;
}();

} // namespace
