// The Parakeet TDT 0.6B v3 encoder at its real size with random weights built in memory:
// one live window (2 s left + 2 s chunk + 2 s right) and a 30 s file, on all cores and on
// one; the decoder's cost per joint step; the weights' bytes in memory. Encoder and passes run
// with half-float weights (int8:0, what the engine loads) and with int8 weights (int8:1, on
// request); int8Difference shows what the int8 form changes and int8WeightFloor how much of
// that the weights' rounding alone carries.
#include "parakeet/ParakeetDecoder.h"
#include "parakeet/ParakeetEncoder.h"
#include "parakeet/ParakeetFeatures.h"
#include "parakeet/ParakeetModel.h"
#include "parakeet/ParakeetStream.h"
#include "random_parakeet_model.h"

#include "common/Gemm.h"
#include "common/GemmInt8.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <memory>
#include <span>
#include <string>

using namespace vesmar::parakeet;
using bench::Random;
using bench::realSizeModel;

namespace {

std::vector<float> audio(double seconds)
{
    std::vector<float> s(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.3f * static_cast<float>(std::sin(0.03 * static_cast<double>(i)) * std::sin(1e-4 * static_cast<double>(i)));
    return s;
}

WeightForm formOf(std::int64_t arg)
{
    return arg ? WeightForm::int8 : WeightForm::half;
}

std::string formName(WeightForm form)
{
    return std::string(form == WeightForm::int8 ? "int8 " : "f16 ") +
           vesmar::engines::cpuLevelName(vesmar::engines::bestCpuLevel());
}

// Arguments: seconds of audio, threads (0: all cores), weights (0: f16, 1: int8).
void encoder(benchmark::State& state)
{
    const double seconds = static_cast<double>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const WeightForm form = formOf(state.range(2));
    ParakeetRuntime runtime(realSizeModel(form), threads);
    state.SetLabel(formName(form));
    const auto samples = audio(seconds);
    std::int64_t frames = 0;
    runtime.encode(samples, frames); // warm up
    for (auto _ : state)
        benchmark::DoNotOptimize(runtime.encode(samples, frames).data());
    state.counters["audio_s"] = seconds;
    state.counters["threads"] = runtime.threadCount();
    // Seconds of compute per second of audio for this input length.
    state.counters["compute_per_audio_s"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["weight_MB"] = static_cast<double>(runtime.model().weightBytes()) / 1e6;
}

// Multiply-adds times two of one encoder pass over `samples`, in the products (the layers'
// matrices, attention's scores and mixes, the subsampling's pointwise and projection); the
// projected distances a stream keeps between windows of one length are left out.
double encoderFlops(const ParakeetModel& model, std::int64_t samples)
{
    const auto halved = [](std::int64_t n) { return (n + 1) / 2; }; // as the encoder strides
    const std::int64_t features = featureFrames(samples, model.features);
    const std::int64_t t = encodedFrames(features), w = model.dims.width;
    const auto product = [t](const Linear& l) { return 2.0 * double(t) * double(l.in) * double(l.out); };
    double flops = 0;
    for (const ConformerLayer& l : model.layers) {
        for (const Linear* m : {&l.feedForward1In, &l.feedForward1Out, &l.queryKeyValue, &l.output, &l.pointwise1,
                                &l.pointwise2, &l.feedForward2In, &l.feedForward2Out})
            flops += product(*m);
        // Scores by content, by distance (a band of 48 rows meets t - 1 + 48 distances), mixes.
        flops += 2.0 * double(t) * double(w) * (double(t) + double(t + 47) + double(t));
    }
    const Subsampling& s = model.subsampling;
    const std::int64_t f1 = halved(halved(model.dims.melBins)), t1 = halved(halved(features));
    const std::int64_t f2 = halved(f1), t2 = halved(t1);
    flops += 2.0 * double(s.channels * s.channels) * double(t1 * f1 + t2 * f2);
    flops += product(s.projection);
    return flops;
}

// The float FMA peak of `threads` cores at the CPU's level and clock, in flops per second: two
// fused multiply-add units per core, each on 16 floats (AVX-512) or 8 (AVX2); the clock is
// the one the system reports, 0 when it reports none. The int8 products run on integer
// instructions, whose peak is higher: their share of this one may pass 1.
double fmaPeak(int threads)
{
    double megahertz = 0;
    if (FILE* info = std::fopen("/proc/cpuinfo", "r")) {
        char line[512];
        while (megahertz == 0 && std::fgets(line, sizeof line, info))
            std::sscanf(line, "cpu MHz : %lf", &megahertz);
        std::fclose(info);
    }
    const auto level = vesmar::engines::bestCpuLevel();
    const double lanes = level >= vesmar::engines::CpuLevel::avx512 ? 16 : level >= vesmar::engines::CpuLevel::avx2 ? 8 : 1;
    return double(threads) * megahertz * 1e6 * 2 * lanes * 2;
}

// The live transcript's real-time factor: one 6 s window per 2 s chunk of audio; the window's
// products against the cores' FMA peak; and the share of the cores that preview passes every
// 0.5 s (the default period) over a tail as long as the window would take.
void liveWindow(benchmark::State& state)
{
    const WeightForm form = formOf(state.range(1));
    const int threads = static_cast<int>(state.range(0));
    ParakeetRuntime runtime(realSizeModel(form), threads);
    state.SetLabel(formName(form));
    const auto samples = audio(6.0);
    std::int64_t frames = 0;
    runtime.encode(samples, frames);
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(runtime.encode(samples, frames).data());
    const double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() /
                          static_cast<double>(state.iterations());
    const double flops = encoderFlops(runtime.model(), static_cast<std::int64_t>(samples.size()));
    state.counters["realtime_factor"] =
        benchmark::Counter(2.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["window_GFLOP"] = flops / 1e9;
    state.counters["GFLOPS"] = flops / window / 1e9;
    if (const double peak = fmaPeak(threads); peak > 0)
        state.counters["fma_peak_share"] = flops / window / peak;
    state.counters["preview_share"] = window / 0.5;
}

// The import's live pass: a stream in the whole-file window over `seconds` of audio, appended a
// second at a time, encoder and decoder; reported as minutes per hour of audio. Random weights
// emit far more tokens than speech, so the decoder's share here is an upper bound.
void wholeFilePass(benchmark::State& state)
{
    const double seconds = static_cast<double>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const WeightForm form = formOf(state.range(2));
    auto runtime = std::make_shared<ParakeetRuntime>(realSizeModel(form), threads);
    state.SetLabel(formName(form));
    const auto samples = audio(seconds);
    for (auto _ : state) {
        ParakeetStream stream(runtime, wholeFileWindow);
        for (std::size_t at = 0; at < samples.size(); at += 16000) {
            const std::size_t n = std::min<std::size_t>(16000, samples.size() - at);
            benchmark::DoNotOptimize(stream.append(std::span<const float>(samples).subspan(at, n)).size());
        }
        benchmark::DoNotOptimize(stream.finish().size());
    }
    state.counters["threads"] = runtime->threadCount();
    state.counters["minutes_per_audio_hour"] =
        benchmark::Counter(seconds / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One joint step plus one prediction-network step (a token), from 25 frames (a 2 s chunk).
void decoderChunk(benchmark::State& state)
{
    auto model = realSizeModel();
    ParakeetRuntime runtime(model, static_cast<int>(state.range(0)));
    ParakeetDecoder decoder(model);
    Random r{99};
    const auto encoded = r.values(25 * model->dims.width, 1.0f);
    std::int64_t steps = 0;
    for (auto _ : state) {
        auto s = decoder.initialState();
        const auto tokens = runtime.decode(decoder, encoded.data(), 25, s, 0);
        steps += static_cast<std::int64_t>(tokens.size());
        benchmark::DoNotOptimize(tokens.data());
    }
    state.counters["tokens_per_chunk"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}

// What int8 weights change against half floats at the real size, on one live window: the
// encoder output's relative difference (root mean square) and how many greedy tokens of the
// window's decoding (each engine on its own encoding) stay the same, position by position.
void int8Difference(benchmark::State& state)
{
    ParakeetRuntime half(realSizeModel(WeightForm::half), 0), int8(realSizeModel(WeightForm::int8), 0);
    const auto samples = audio(6.0);
    std::int64_t frames = 0;
    std::vector<float> a, b;
    for (auto _ : state) {
        a = half.encode(samples, frames);
        b = int8.encode(samples, frames);
    }
    double difference = 0, size = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference += (a[i] - b[i]) * (a[i] - b[i]);
        size += a[i] * a[i];
    }
    ParakeetDecoder halfDecoder(half.sharedModel()), int8Decoder(int8.sharedModel());
    auto halfState = halfDecoder.initialState(), int8State = int8Decoder.initialState();
    const auto halfTokens = half.decode(halfDecoder, a.data(), frames, halfState, 0);
    const auto int8Tokens = int8.decode(int8Decoder, b.data(), frames, int8State, 0);
    std::size_t same = 0;
    while (same < std::min(halfTokens.size(), int8Tokens.size()) && halfTokens[same] == int8Tokens[same])
        ++same;
    state.counters["relative_rms_difference"] = std::sqrt(difference / size);
    state.counters["tokens"] = static_cast<double>(halfTokens.size());
    state.counters["same_leading_tokens"] = static_cast<double>(same);
}

// The share of that difference the weights alone carry: half-float weights rounded through
// int8 first, with one scale per row (block 0, as int8 weights have it) or per block of 32
// values of a row (as q8_0 has it), and activations left as they are. A scheme that keeps
// such weights cannot come closer to the half floats than this, however it rounds activations.
void int8WeightFloor(benchmark::State& state)
{
    const std::int64_t block = state.range(0) > 0 ? state.range(0) : std::int64_t{1} << 30;
    ParakeetRuntime half(realSizeModel(WeightForm::half), 0);
    ParakeetRuntime rounded(bench::buildRealSizeModel(WeightForm::half, block), 0);
    const auto samples = audio(6.0);
    std::int64_t frames = 0;
    std::vector<float> a, b;
    for (auto _ : state) {
        a = half.encode(samples, frames);
        b = rounded.encode(samples, frames);
    }
    double difference = 0, size = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference += (a[i] - b[i]) * (a[i] - b[i]);
        size += a[i] * a[i];
    }
    state.counters["relative_rms_difference"] = std::sqrt(difference / size);
}

} // namespace

BENCHMARK(int8WeightFloor)->Arg(0)->Arg(32)->ArgName("block")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(int8Difference)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(encoder)->ArgsProduct({{6, 30, 48}, {0, 1, 2}, {0, 1}})->ArgNames({"seconds", "threads", "int8"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Full hour once (the target's own measure) and five minutes for quick runs.
BENCHMARK(wholeFilePass)->ArgsProduct({{300, 3600}, {0, 1}, {0, 1}})->ArgNames({"seconds", "threads", "int8"})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(liveWindow)->ArgsProduct({{2}, {0, 1}})->ArgNames({"threads", "int8"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(decoderChunk)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Closing note: liveWindow on a 15-core AMD EPYC (Zen 5, AVX-512 F/BW/VL/VNNI/BF16) that
// another helper's builds shared, pinned to two cores at real-time priority, three rounds,
// before and after the engines' shares of contiguous rows per thread and the AVX-512 f16 and
// q5_0 row products (the window's own kernels are unchanged), ms per window:
//   half floats:  before 515, 539, 485    after 544, 530, 468
//   int8:         before 228, 258, 233    after 231, 224, 201
// Level within the rounds' spread.
//
// liveWindow on a 15-core Intel Xeon at 2.0 GHz under KVM (AVX-512 F/BW/CD/DQ/VL, no VNNI),
// pinned to two cores at real-time priority while other helpers held the load at 50, at the
// CPU's level (avx512) and lowered to avx2 by VESMAR_CPU_LEVEL, alternating, four rounds of
// three repetitions, medians, ms per window:
//   half floats:  avx512 1505, 1456, 1439, 1917    avx2 2708, 2497, 2500, 2377
//   int8:         avx512 2046, 1913, 2159, 2412    avx2 2141, 2416, 2129, 2258
// Without VNNI the int8 products run their AVX2 kernels at both levels.
//
// liveWindow on the same Xeon (its CPU now reports AVX-512 VNNI), pinned to two idle cores
// while builds loaded the others, one run per level, ms per window and the products' share of
// the two cores' float FMA peak at 2.0 GHz (89.2 GFLOP per window):
//   half floats:  avx512vnni 683 (51 %)    avx512 671 (52 %)    avx2 1112 (63 %)
//   int8:         avx512vnni 267           avx512 765           avx2  823
// preview_share: passes every 0.5 s over a 6 s tail would need 1.37 times the two cores.
