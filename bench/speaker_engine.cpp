// The speaker engine at the real WeSpeaker ResNet34-LM size with random weights built in
// memory: a meeting of two voices analysed on all cores (one hour) and on one core (a share
// of an hour, reported per hour), one embedding window, and the peak memory of the process.
#include "common/ThreadPool.h"
#include "speakers/EmbeddingNetwork.h"
#include "speakers/KaldiFilterbank.h"
#include "speakers/SpeakerAnalyser.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

using namespace vesmar::speakers;

namespace {

// A xorshift generator: the same seed gives the same sequence on each run. The state must not
// start at zero, as the shifts would keep it there.
struct Random {
    std::uint64_t s;
    float next(float scale)
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The top 24 bits give a fraction in [0, 1), stretched to run from -scale up to scale.
        return scale * (static_cast<float>(s >> 40) / static_cast<float>(1 << 24) * 2.0f - 1.0f);
    }
};

FoldedConvolution convolution(Random& r, int inputs, int outputs, int kernel, int stride)
{
    FoldedConvolution c;
    c.inputs = inputs;
    c.outputs = outputs;
    c.kernel = kernel;
    c.stride = stride;
    // depth() takes its result from the fields, so they are set first. A uniform weight within 1.5
    // / sqrt(depth) has variance 0.75 / depth, so a sum over depth inputs keeps about the same
    // size however wide the layer is, and activations neither explode nor vanish through the
    // blocks.
    const float scale = 1.5f / std::sqrt(static_cast<float>(c.depth()));
    c.weights.resize(static_cast<std::size_t>(outputs * c.depth()));
    for (float& w : c.weights)
        w = r.next(scale);
    c.bias.resize(static_cast<std::size_t>(outputs));
    for (float& b : c.bias)
        b = r.next(0.1f);
    return c;
}

std::shared_ptr<const SpeakerModel> realSizeModel()
{
    // Built on the first call and shared by all benchmarks afterwards; the pointer is to const, so
    // none can change the weights once they are packed.
    static const std::shared_ptr<const SpeakerModel> built = [] {
        auto m = std::make_shared<SpeakerModel>();
        Random r{0x5eed};
        m->channels = 32;
        m->stageBlocks = {3, 4, 6, 3};
        m->embedding = 256;
        m->level = vesmar::engines::bestCpuLevel();
        m->stem = convolution(r, 1, 32, 3, 1);
        int inputs = 32;
        for (int stage = 0; stage < 4; ++stage) {
            // The widths are 32, 64, 128 and 256.
            const int outputs = 32 << stage;
            for (int b = 0; b < m->stageBlocks[static_cast<std::size_t>(stage)]; ++b) {
                const int stride = b == 0 && stage > 0 ? 2 : 1;
                ResidualBlock block;
                block.first = convolution(r, inputs, outputs, 3, stride);
                block.second = convolution(r, outputs, outputs, 3, 1);
                // The shortcut needs its own convolution where the block changes the shape. That
                // is the first block of the last three stages; the first stage already starts at
                // 32 channels with stride 1.
                block.projected = stride != 1 || inputs != outputs;
                if (block.projected)
                    block.shortcut = convolution(r, inputs, outputs, 1, stride);
                m->blocks.push_back(std::move(block));
                inputs = outputs;
            }
        }
        m->outWeights.resize(static_cast<std::size_t>(256 * m->pooledLength()));
        for (float& w : m->outWeights)
            w = r.next(0.02f);
        m->outBias.assign(256, 0.0f);
        // Packing comes last, after the level, weights and biases are set.
        packSpeakerModel(*m);
        return m;
    }();
    return built;
}

// Two voices taking turns of 4 to 12 s with pauses of 0.3 to 2 s: harmonic buzz with a
// syllable rhythm over a quiet room.
std::vector<float> meeting(double minutes)
{
    const std::size_t n = static_cast<std::size_t>(minutes * 60 * 16000);
    std::vector<float> x(n);
    Random r{42};
    std::size_t at = 0;
    int speaker = 0;
    while (at < n) {
        // 8 s give or take 4 s; the pause below is 1.15 s give or take 0.85 s. Both loops also
        // stop at n, so the last turn or pause is cut to fit.
        const std::size_t turn = static_cast<std::size_t>((8.0 + 4.0 * r.next(1.0f)) * 16000);
        const double pitch = speaker ? 210.0 : 115.0;
        for (std::size_t i = 0; i < turn && at < n; ++i, ++at) {
            const double t = static_cast<double>(i) / 16000.0;
            const double envelope = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4.3 * t);
            double v = 0;
            for (int h = 1; h <= 5; ++h)
                v += std::sin(2 * std::numbers::pi * pitch * h * t) / h;
            // The five harmonics add up to at most 1 + 1/2 + 1/3 + 1/4 + 1/5, about 2.28, so a
            // sample stays below 0.24 and within full scale.
            x[at] = static_cast<float>(0.1 * envelope * v) + r.next(0.002f);
        }
        const std::size_t pause = static_cast<std::size_t>((1.15 + 0.85 * r.next(1.0f)) * 16000);
        for (std::size_t i = 0; i < pause && at < n; ++i, ++at)
            x[at] = r.next(0.002f);
        speaker = 1 - speaker;
    }
    return x;
}

// Linux gives ru_maxrss in kilobytes. It is the peak of the whole process so far, so a case that
// runs after the one-hour case reports at least that case's peak.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// args: threads (0: every core this process may run on), minutes of audio
void BM_MeetingAnalysis(benchmark::State& state)
{
    const int threads = vesmar::engines::threadsFor(static_cast<int>(state.range(0)));
    const double minutes = static_cast<double>(state.range(1));
    const auto audio = meeting(minutes);
    // The model, audio and analyser are made before the timed loop, so their cost is not in the
    // time, though their memory is in the peak.
    SpeakerAnalyser analyser(realSizeModel(), threads);
    std::size_t windows = 0, speakers = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = analyser.analyse(audio, std::nullopt, {}, {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result) {
            state.SkipWithError(result.error().text.c_str());
            return;
        }
        speakers = result->prints.size();
        benchmark::DoNotOptimize(result);
    }
    // Counted after the loop, to keep this extra call out of the measurement.
    windows = analyser.windowsOf(audio).size();
    state.counters["threads"] = threads;
    state.counters["windows"] = static_cast<double>(windows);
    state.counters["speakers"] = static_cast<double>(speakers);
    // Scales to an hour of audio: 10 s for 5 minutes would be reported as 120.
    state.counters["seconds_per_hour"] = seconds * 60.0 / minutes;
    state.counters["peak_MB"] = peakMegabytes();
    state.SetLabel(vesmar::engines::cpuLevelName(realSizeModel()->level));
}
// Real time is used because the default CPU time covers only the calling thread, not the other
// threads of the analysis.
BENCHMARK(BM_MeetingAnalysis)->Args({0, 60})->Args({1, 5})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_EmbeddingWindow(benchmark::State& state)
{
    // 0.05 minutes is 3 s, shorter than the shortest turn, so the audio is one voice without a
    // pause. The window is its first 24000 samples, 1.5 s.
    const auto audio = meeting(0.05);
    const auto features = filterbank(std::span(audio).subspan(0, 24000));
    // The features and the network are made once outside the loop, so only embed is timed. The
    // features are a flat array of melBins values per frame, hence the division for the frame
    // count.
    SpeakerNetwork network(realSizeModel());
    for (auto _ : state)
        benchmark::DoNotOptimize(network.embed(features, static_cast<std::int64_t>(features.size()) / melBins));
    state.SetLabel(vesmar::engines::cpuLevelName(realSizeModel()->level));
}
BENCHMARK(BM_EmbeddingWindow)->Unit(benchmark::kMillisecond);

} // namespace
