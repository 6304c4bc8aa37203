// The audio sink's CPU cost per hour of call recording: one hour of microphone and call
// chunks through the call mix, the three WAV files, the level blocks and the signal watch.
#include "recording/AudioSink.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace vesmar;

// The argument is the chunk length in samples at 16 kHz: 480 is 30 ms, 1600 is 100 ms. One buffer
// per track is filled up front and fed repeatedly, so generating sound costs nothing in the loop.
void callRecordingHour(benchmark::State& state)
{
    const int chunk = int(state.range(0));
    QTemporaryDir dir;
    std::vector<float> mic(static_cast<std::size_t>(chunk));
    std::vector<float> call(static_cast<std::size_t>(chunk));
    for (int i = 0; i < chunk; ++i) {
        mic[std::size_t(i)] = 0.3f * std::sin(0.05f * float(i));
        call[std::size_t(i)] = 0.2f * std::sin(0.031f * float(i));
    }
    FixedClock clock;
    // Widened before multiplying, since 480 * 1000000000 overflows an int; the result here is
    // 30,000,000 ns.
    const auto chunkTime = std::chrono::nanoseconds(std::int64_t(chunk) * 1000000000 / 16000);
    for (auto _ : state) {
        AudioSink::State s;
        s.writer.emplace(std::move(*WAVWriter::create(dir.filePath(QStringLiteral("b.wav")))));
        s.callWriter.emplace(std::move(*WAVWriter::create(dir.filePath(QStringLiteral("b.system.wav")))));
        s.micWriter.emplace(std::move(*WAVWriter::create(dir.filePath(QStringLiteral("b.mic.wav")))));
        std::int64_t updates = 0;
        AudioSink sink(std::move(s), std::chrono::seconds(3), [&](const AudioSink::Update&) { ++updates; },
                       std::make_shared<CallMix>(), clock);
        // 120,000 chunks of 480 samples or 36,000 of 1600, each exactly an hour.
        const std::int64_t chunks = 3600LL * 16000 / chunk;
        for (std::int64_t i = 0; i < chunks; ++i) {
            // The call chunk enters the shared mix before the microphone chunk of the same moment
            // reaches the sink.
            sink.callMix()->append(call);
            sink.append(mic, 0);
            // Simulated time keeps pace with the samples, so the hour passes without waiting.
            clock.advance(chunkTime);
        }
        const auto snapshot = sink.close(clock.monotonic());
        benchmark::DoNotOptimize(snapshot.samples);
        benchmark::DoNotOptimize(updates);
    }
    state.SetLabel("one hour of call recording");
}
BENCHMARK(callRecordingHour)->Arg(480)->Arg(1600)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
