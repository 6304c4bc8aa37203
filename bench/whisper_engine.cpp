// Time per 30 s window of the Whisper encoder and decoder at the sizes of base, small and
// large-v3-turbo, with random weights built in memory. The decoder's GB/s are the weight bytes
// one token reads (its layers and the logits' embedding) times tokens per second. The
// encoder's of_peak is its products' GFLOP/s over the fp32 FMA peak of the cores it runs on
// (no more than the cores the process may use) at the width of its product kernel, the widest
// the CPU runs for BLAS; 1 is the bound, above it the peak is at fault.
//
// Target: the q5_0 and f16 decoders of large-v3-turbo at or above the other engine on the same
// model file (its figures in the closing note) at 1, 4, 8 and all threads; set for AVX2 and
// above (held on a 15-core AVX2 machine too).
#include "random_whisper_model.h"
#include "common/ThreadPool.h"
#include "whisper/WhisperEngine.h"
#include "whisper/WhisperMel.h"

#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace vesmar::whisper;
using namespace vesmar::engines;
using namespace vesmar::whisper::bench;

namespace {

// One engine at a time, rebuilt when the size, type, thread count or product kernel changes.
WhisperEngine& engineFor(const Size& s, TensorType type, int threads, CpuLevel level = bestCpuLevel())
{
    static std::unique_ptr<WhisperEngine> engine;
    static std::string key;
    const std::string wanted = std::string(s.name) + tensorTypeName(type) + std::to_string(threads) + cpuLevelName(level);
    if (key != wanted) {
        engine.reset();
        engine = std::move(*WhisperEngine::fromModel(randomModel(s, type), {threads, level}));
        key = wanted;
    }
    return *engine;
}

// Multiply-adds of one window through the encoder's products, times two.
double encoderFlops(const Size& s)
{
    const double d = s.state, rows = 1500, frames = 3000;
    const double perLayer = 4 * rows * d * d + 2 * rows * d * 4 * d + 2 * rows * rows * d;
    const double convolutions = frames * s.melBins * 3 * d + rows * 3 * d * d;
    const double crossKeysAndValues = 2 * s.textLayers * rows * d * d;
    return 2 * (s.audioLayers * perLayer + convolutions + crossKeysAndValues);
}

int cores()
{
    return usableCores();
}

// Twelve independent FMA chains on one thread keep every FMA unit busy: FMA units x lanes x
// clock, measured. Each chain stays in its register: the loop is twelve FMAs on registers and
// its counter (the empty asm makes every chain its own, so none is merged or kept in memory).
constexpr int fmaChains = 12;
constexpr long fmaRounds = 50'000'000;

double lanesPerSecond(std::chrono::steady_clock::time_point start, int lanes)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(fmaRounds) * fmaChains * lanes / seconds;
}

[[gnu::always_inline]] __attribute__((target("avx2"))) inline void held(__m256& v)
{
    asm volatile("" : "+x"(v));
}

[[gnu::always_inline]] __attribute__((target("avx512f"))) inline void held(__m512& v)
{
    asm volatile("" : "+v"(v));
}

template <std::size_t... chain>
__attribute__((target("avx2,fma"))) double fmaLanesAvx2(std::index_sequence<chain...>)
{
    const __m256 x = _mm256_set1_ps(0.999f), y = _mm256_set1_ps(1e-6f);
    __m256 a[] = {(void(chain), y)...};
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < fmaRounds; ++r)
        ((a[chain] = _mm256_fmadd_ps(a[chain], x, y), held(a[chain])), ...);
    const double rate = lanesPerSecond(start, 8);
    __m256 sum = _mm256_setzero_ps();
    ((sum = _mm256_add_ps(sum, a[chain])), ...);
    benchmark::DoNotOptimize(sum);
    return rate;
}

template <std::size_t... chain>
__attribute__((target("avx512f"))) double fmaLanesAvx512(std::index_sequence<chain...>)
{
    const __m512 x = _mm512_set1_ps(0.999f), y = _mm512_set1_ps(1e-6f);
    __m512 a[] = {(void(chain), y)...};
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < fmaRounds; ++r)
        ((a[chain] = _mm512_fmadd_ps(a[chain], x, y), held(a[chain])), ...);
    const double rate = lanesPerSecond(start, 16);
    __m512 sum = _mm512_setzero_ps();
    ((sum = _mm512_add_ps(sum, a[chain])), ...);
    benchmark::DoNotOptimize(sum);
    return rate;
}

// One core's FMA lanes per second at a level's SIMD width (the best of three tries, as other
// work may share the core): the generic level (BLAS) counts at the widest the CPU runs.
double fmaLanesPerCore(CpuLevel level)
{
    static const double avx2 = [] {
        double best = 0;
        for (int i = 0; i < 3; ++i)
            best = std::max(best, fmaLanesAvx2(std::make_index_sequence<fmaChains>()));
        return best;
    }();
    static const double avx512 = [] {
        if (!cpuRuns(CpuLevel::avx512))
            return 0.0;
        double best = 0;
        for (int i = 0; i < 3; ++i)
            best = std::max(best, fmaLanesAvx512(std::make_index_sequence<fmaChains>()));
        return best;
    }();
    if (level == CpuLevel::generic)
        level = bestCpuLevel();
    return level >= CpuLevel::avx512 ? avx512 : avx2;
}

// The fp32 peak of `threads` threads in flops per second: two a lane (multiply and add), on no
// more cores than the process may use.
double fmaPeak(CpuLevel level, int threads)
{
    return 2.0 * fmaLanesPerCore(level) * std::min(threads, cores());
}


// 100 tokens: a talkative 30 s window with its timestamps; 256: as other engines' benchmarks
// time their decoders (single-token steps up to 256 tokens back).
constexpr int decodedTokenCounts[] = {100, 256};

void encoder(benchmark::State& state, const Size* s, TensorType type, int threads, CpuLevel level)
{
    if (!cpuRuns(level)) {
        state.SkipWithError("product kernel not available on this CPU");
        return;
    }
    WhisperEngine& engine = engineFor(*s, type, threads, level);
    const std::vector<float> mel(static_cast<std::size_t>(s->melBins) * windowFrames, 0.1f);
    for (auto _ : state)
        engine.network()->encode(mel, {});
    const double flops = encoderFlops(*s);
    state.counters["GFLOP/s"] = benchmark::Counter(flops / 1e9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["of_peak"] =
        benchmark::Counter(flops / fmaPeak(level, threads), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = threads;
}

void decoder(benchmark::State& state, const Size* s, TensorType type, int threads, int decodedTokens)
{
    WhisperEngine& engine = engineFor(*s, type, threads);
    WhisperNetwork& net = *engine.network();
    const std::vector<float> mel(static_cast<std::size_t>(s->melBins) * windowFrames, 0.1f);
    net.encode(mel, {});
    const Vocabulary& v = engine.vocabulary();
    std::vector<float> last(static_cast<std::size_t>(v.size())), first(last.size());
    const Token prompt[] = {v.startOfTranscript, *v.languageToken("en"), v.transcribe};
    for (auto _ : state) {
        net.resetText();
        net.decode(prompt, last, first);
        for (int i = 0; i < decodedTokens; ++i) {
            const Token t = static_cast<Token>(std::max_element(last.begin(), last.end()) - last.begin()) % v.endOfText;
            net.decode(std::span(&t, 1), last, {});
        }
    }
    state.counters["tokens_per_s"] = benchmark::Counter(decodedTokens, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ms_per_token"] = benchmark::Counter(
        decodedTokens / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double d = s->state;
    const double elements = s->textLayers * 14 * d * d + double(s->vocabulary) * d;
    const double bytes = elements * double(rowBytes(type, 1280)) / 1280.0;
    state.counters["GB_per_s"] =
        benchmark::Counter(decodedTokens * bytes / 1e9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = threads;
}

// With VESMAR_WHISPER_MODEL_OUT=FOLDER, the random large-v3-turbo models (q5_0 and f16) are also
// written there in the model file format, to time other engines on the same weights.
void writeModels()
{
    const char* folder = std::getenv("VESMAR_WHISPER_MODEL_OUT");
    if (!folder || !*folder)
        return;
    for (TensorType type : {TensorType::q5_0, TensorType::f16}) {
        const std::string path = std::string(folder) + "/random-large-v3-turbo-" + tensorTypeName(type) + ".bin";
        const bool written = writeModelFile(randomModel(sizes[2], type), path);
        std::fprintf(stderr, "%s %s\n", written ? "wrote" : "could not write", path.c_str());
    }
}

int registered = [] {
    writeModels();
    const int all = cores();
    char text[160];
    std::snprintf(text, sizeof text, "%d", all);
    benchmark::AddCustomContext("cores", text);
    benchmark::AddCustomContext("cpu_level", cpuLevelName(bestCpuLevel()));
    std::snprintf(text, sizeof text, "%.0f GFLOP/s at AVX2 (%d cores x 2 x %.1f G FMA lanes/s per core)",
                  fmaPeak(CpuLevel::avx2, all) / 1e9, all, fmaLanesPerCore(CpuLevel::avx2) / 1e9);
    benchmark::AddCustomContext("fp32_fma_peak_avx2", text);
    if (cpuRuns(CpuLevel::avx512)) {
        std::snprintf(text, sizeof text, "%.0f GFLOP/s at AVX-512 (%d cores x 2 x %.1f G FMA lanes/s per core)",
                      fmaPeak(CpuLevel::avx512, all) / 1e9, all, fmaLanesPerCore(CpuLevel::avx512) / 1e9);
        benchmark::AddCustomContext("fp32_fma_peak_avx512", text);
    }
    std::vector<int> threadCounts{1};
    for (int threads : {4, 8, all})
        if (threads > threadCounts.back() && threads <= all)
            threadCounts.push_back(threads);
    for (const Size& s : sizes)
        for (TensorType type : {TensorType::f16, TensorType::q5_0})
            for (int threads : threadCounts) {
                const std::string suffix = std::string("/") + s.name + "/" + tensorTypeName(type) + "/threads:" +
                                           std::to_string(threads);
                for (CpuLevel level : {CpuLevel::avx512, CpuLevel::avx2, CpuLevel::generic})
                    benchmark::RegisterBenchmark(
                        ("encoder_window" + suffix + "/gemm:" + cpuLevelName(level)).c_str(), encoder, &s, type,
                        threads, level)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                for (int tokens : decodedTokenCounts)
                    benchmark::RegisterBenchmark(
                        ("decoder_window_" + std::to_string(tokens) + "_tokens" + suffix).c_str(), decoder, &s, type,
                        threads, tokens)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
            }
    return 0;
}();

} // namespace

// Closing note: ms per token of decoder_window_256_tokens at large-v3-turbo against
// whisper.cpp's whisper-bench ("decode time" per run, 256 runs) on the model files written
// with VESMAR_WHISPER_MODEL_OUT, on a 15-core AMD EPYC (Zen 5, AVX-512 F/BW/VL/VNNI/BF16)
// that other builds shared: 8 threads pinned to cores 0-7 at real-time priority, 15 threads
// at raised priority only (so noisier), ours then whisper.cpp, two rounds.
//   q5_0, 8 threads:   ours 3.46, 4.22    whisper.cpp 3.64, 4.51
//   q5_0, 15 threads:  ours 3.8 to 4.4 (and one 12.9 on a busy machine), before these
//                      changes 3.4 to 4.5; whisper.cpp 2.94, 3.15
//   f16, 8 threads:    ours 9.39, 8.24    whisper.cpp 7.01, 7.14
//   f16, 15 threads:   ours 5.39, 5.53    whisper.cpp 5.28, 6.70; before these changes 8.32, 7.46
// The q5_0 product alone on one core (bench_engine_kernels, a 1280 x 5120 matrix): AVX2
// about 11 GB/s, AVX-512 about 20. Targets missed: q5_0 at 15 threads and f16 at 8, where
// the f16 rows' product (dotF16Avx2) is most of a token's time.
//
// With the AVX-512 f16 product (dotF16Avx512), f16 decoder, same machine and files, busier
// (another helper's builds and tests, load 11 to 27): 1, 4 and 8 threads pinned to cores
// 0..n-1 at real-time priority, ours then whisper.cpp then (8, 15) the AVX2 product, three
// rounds; ms per token.
//   f16, 1 thread:     ours 22.0, 26.8          whisper.cpp 28.4, 27.9 (two rounds)
//   f16, 4 threads:    ours 7.63, 10.87, 11.34  whisper.cpp 10.66, 11.78, 13.10
//   f16, 8 threads:    ours 5.81, 7.47, 12.08, 6.56, 6.52
//                      whisper.cpp 7.13, 10.17, 7.89, 7.62, 7.68
//                      AVX2 product 7.47, 8.30, 21.5, 6.02, 6.41
//   f16, 15 threads:   ours 10.0, 21.5, 7.61    whisper.cpp 16.0, 54.2, 6.06
//                      AVX2 product 19.7, 6.23, 6.77 (raised priority only: on the loaded
//                      machine wall time was up to three times the CPU time, so these say
//                      little).
// Encoder windows before and after the contiguous shares and these products, 15 threads,
// ms (CPU s): f16 before 3162 (2.26), 2789 (2.39), 3106 (2.39), after 3362 (2.19),
// 5971 (2.04), 2957 (2.51); q5_0 before 3392 (2.42), 6270 (2.12), 3377 (2.32), after
// 4906 (2.05), 4844 (2.02), 3081 (2.42): level in CPU time, the wall times are the load's.
// After, 8 threads pinned: f16 4557, 4398, 4526; q5_0 4813, 4368, 4241.
// One thread, ours against the AVX2 product alternately: 20.8, 21.2 against 23.6, 22.2.
// On one core the product alone (bench_engine_kernels matrix_vector/f16, 13 MB) reads 31 GB/s
// with AVX2 and 33 to 44 with AVX-512. Ahead of whisper.cpp at 1, 4 and 8 threads in the
// median; at 8 threads the two products are level (48 to 54 GB/s, the read bandwidth's
// share of 8 threads), so what is left there is the memory and the pool's waits between a
// layer's products. 15 threads was not measured cleanly.
//
// With the weights fetched two pages ahead and the pool's threads spinning up to 2 ms before
// they sleep (at 15 threads they had slept about 30 times a token, and waking them took a
// fifth of the time), same machine and files, quieter (load 5 to 11), ours (new), the build
// before (old) and whisper.cpp one after the other, two rounds; ms per token:
//   q5_0, 8 threads:   new 3.09, 3.63    old 3.88, 3.36    whisper.cpp 3.79, 4.38
//   q5_0, 15 threads:  new 3.10, 2.69    old 3.08, 3.44    whisper.cpp 2.70, 3.09
//   f16, 8 threads:    new 7.44, 6.50    old 6.91, 6.19    whisper.cpp 7.46, 6.78
//   f16, 15 threads:   new 5.47, 7.28    old 5.04, 6.16    whisper.cpp 5.81, 7.15
// Across processes these move as much as they differ; in one process, 16-token blocks
// alternating between settings (median of 30): q5_0 at 15 threads 2.55 with the long spin
// against 2.75 with the brief one, 2.45 to 2.54 against 2.98 to 3.53 in another run; at 8
// threads 3.08 against 3.15. f16 at 15 threads 5.26 against 5.81, at 8 threads 6.97 against
// 7.09; fetching the f16 rows 8 KiB or 1 KiB ahead made no difference (5.33, 5.26). The
// q5_0 rows fetched ahead: 3.50 against 3.77 at 8 threads, 3.20 against 3.48 at 15.
// Encoder, 8 threads pinned, q5_0: new 4050, 4066 ms, old 4361, 4278. Parakeet live window
// (bench_parakeet_engine liveWindow, 2 threads, f16), new then old, four rounds: 431/469,
// 441/481, 482/482, 529/520 ms.
//
// With the feed-forward's GELU applied by the threads that computed its rows and the
// activations quantized to q8_0 eight lanes at a time (at 15 threads a profile had put about
// a seventh of the wall time in those two, run by one thread while the others waited), same
// machine and files, load 2 to 13; the build before (before), this one (new) and whisper.cpp
// one after the other, four rounds; ms per token:
//   q5_0, 15 threads:  new 2.14, 2.46, 2.17, 2.30  before 2.46, 2.85, 2.26, 2.65
//                      whisper.cpp 2.48, 2.59, 2.56, 2.62
//   q5_0, 8 threads:   new 3.00, 2.66, 2.97, 2.88  before 3.65, 3.21, 3.04, 3.38
//                      whisper.cpp 4.07, 3.25, 4.03, 4.07
//   f16, 15 threads:   new 6.26, 4.51, 5.42, 4.71  before 5.14, 5.04, 5.20, 4.92
//                      whisper.cpp 5.32, 4.79, 5.11, 5.42
//   f16, 8 threads:    new 5.79, 7.07, 6.36, 7.01  before 6.05, 8.41, 9.21, 6.95
//                      whisper.cpp 7.06, 6.61, 7.21, 6.58
// A q5_0 token reads about 140 MB (the 109 of the weights above and 31 of the cross-attention
// keys and values in f16): 2.1 ms is 65 GB/s, against 84 GB/s read by 15 threads in
// bench_llm_engine's ReadBandwidth the same hour. The f16 decoder reads 346 MB a token and is
// level with whisper.cpp within the rounds' spread. In one process, 32-token blocks
// alternating between the three forms (order reversed every other round), q5_0, medians:
// 1 thread 12.38 before, 12.33 with the fused GELU, 11.77 with both (60 rounds); 4 threads
// 3.78, 3.80, 3.59 (40 rounds); 15 threads 2.62, 2.53, 2.27 (40 rounds).
//
// The FMA peak holds its twelve chains in registers (the loop is twelve vfmadd132ps on ymm or
// zmm registers and a counter, no memory operand). On a 15-core Intel Xeon at 2.0 GHz under
// KVM (AVX-512 F/BW/CD/DQ/VL, no VNNI), pinned to cores 0-7 at real-time priority while other
// helpers held the load at 50 and the host stole 5 to 13 % of the time: 23.3 G FMA lanes/s
// per core at AVX2 and 46.8 at AVX-512 (373 and 749 GFLOP/s on the 8 cores). Encoder window
// of large-v3-turbo, 8 threads, ms, GFLOP/s and of_peak at the product kernel's width:
//   f16:  AVX-512 13599, 170, 0.23    AVX2 21136, 109, 0.29
//   q5_0: AVX-512 13109, 176, 0.24    AVX2 19730, 117, 0.32
