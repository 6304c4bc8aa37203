// Levelling of a one-hour two-track call: track levels, the mix through the limiter to a
// new WAV file, its re-read and the replacement of the recording.
#include "audio/CallLevels.h"
#include "audio/WAVWriter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Asks for samples strictly in rising order, 3600 blocks of 16000, so a generator that keeps
// state, such as the noise below, gives a repeatable track.
void writeTrack(const QString& path, const std::function<float(std::size_t)>& sample)
{
    auto writer = vesmar::WAVWriter::create(path);
    std::vector<float> chunk(16000);
    for (std::size_t second = 0; second < 3600; ++second) {
        for (std::size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = sample(second * 16000 + i);
        (void)writer->append(chunk);
    }
    (void)writer->finish();
}

void levellingOneHour(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto files = vesmar::CallRecordingFiles::of(vesmar::MeetingFiles(dir.path(), "call"));
    // The fixed seed repeats the noise on each run. Both tracks draw from this one generator, so
    // swapping the two writeTrack calls would change their contents.
    std::mt19937 random(3);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // Blocks of 40000 samples last 2.5 s; every fifth is loud, the others faint noise.
    auto mic = [&](std::size_t t) { return (t / 40000) % 5 == 4 ? 0.05f * normal(random) : 0.001f * normal(random); };
    // Blocks of 1.5 s: two of noise, then one of exact zeros, starting at t = 48000.
    auto call = [&](std::size_t t) { return (t / 24000) % 3 != 2 ? 0.2f * normal(random) : 0.0f; };
    writeTrack(files.mic, mic);
    writeTrack(files.call, call);
    const vesmar::CallLevels::LevelsWriter noJson = [](const QString&, vesmar::CallLevels::Gains) {
        return vesmar::CallLevels::StepResult{};
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Levelling replaces the recording, so each pass gets a fresh silent one, untimed.
        writeTrack(files.recording, [](std::size_t) { return 0.0f; });
        QFile json(files.json);
        json.open(QIODevice::WriteOnly);
        json.write("{}");
        json.close();
        state.ResumeTiming();
        auto outcome = vesmar::CallLevels::level(files, noJson);
        benchmark::DoNotOptimize(outcome);
        // Any other outcome is reported as an error, not as a misleading time.
        if (!std::holds_alternative<vesmar::CallLevels::Outcome::Levelled>(outcome.value))
            state.SkipWithError("not levelled");
    }
}

} // namespace

BENCHMARK(levellingOneHour)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
