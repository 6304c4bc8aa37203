// The GGUF runner at the real dimensions of Qwen3.5-9B (random weights, a Q4_K_M-like mix of
// block types): the machine's read bandwidth, prompt tokens per second and generated tokens
// per second. Four real-size blocks (three DeltaNet, one attention) are run and scaled to the
// model's 32; the output head is run once per token as in the real model. "cores" is what the
// process may use (a pinned run has fewer than the machine); thread count 0 runs one a core.
//
// A generated token reads its weights once, so its bound is the read bandwidth: its share
// (share_of_read_bandwidth) is the bytes generation read per second over the best the same
// number of threads read from memory on these cores (readBest below). 1 is the bound; above it
// the reference is at fault.
//
// Targets, with the instruction-set level each is set for:
// - generation: from 3 threads up at 0.85 or more of the read bandwidth, and at every thread
//   count at or above the other runner on the same file (its figures in the closing note);
//   set for AVX2 and above (the row kernels wait on memory at both).
// - prompt processing: 40 tokens/s or more on 8 cores, set for AVX-512 VNNI; a 15-core AVX2
//   machine (Zen 3, no AVX-512) gave 33.9, so none is set for AVX2 or AVX-512 without VNNI,
//   whose products are the AVX2 ones.
//
// With VESMAR_LLM_MODEL_OUT=FILE the whole random model (32 blocks, real head) is also
// written there, for FileGeneratedTokensPerSecond (VESMAR_BENCH_MODEL) and for other runners.
#include "common/Gemm.h"
#include "common/KQuantRows.h"
#include "common/KQuantGemm.h"
#include "common/ThreadPool.h"
#include "llm/BatchAttention.h"
#include "common/KQuants.h"
#include "llm/QwenModel.h"
#include "llm/RandomQwenModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <immintrin.h>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <sys/mman.h>

using namespace vesmar;
using namespace vesmar::llm;

namespace {

constexpr std::int64_t realBlocks = 32;
constexpr std::int64_t benchBlocks = 4;
constexpr std::int64_t promptTokens = 512;

int cores()
{
    return engines::usableCores();
}

RandomQwenModel realSize(std::int64_t vocabulary, std::int64_t blocks = benchBlocks)
{
    using T = engines::GgufType;
    RandomQwenModel spec;
    spec.config = QwenConfig{.embedding = 4096, .blocks = blocks, .feedForward = 12288, .heads = 16, .kvHeads = 4,
                             .headSize = 256, .ropeDimensions = 64, .ropeBase = 1e7, .rmsEpsilon = 1e-6,
                             .trainingContext = 262144, .attentionInterval = 4, .convKernel = 4, .innerSize = 4096,
                             .stateSize = 128, .valueHeads = 32, .keyHeads = 16, .vocabulary = 0};
    spec.types = {.embedding = T::q6_K, .output = T::q6_K, .query = T::q4_K, .key = T::q4_K, .value = T::q6_K,
                  .attentionOutput = T::q4_K, .qkv = T::q4_K, .gate = T::q4_K, .alpha = T::f32, .beta = T::f32,
                  .ssmOut = T::q4_K, .ffnGate = T::q4_K, .ffnUp = T::q4_K, .ffnDown = T::q6_K};
    spec.tiedOutput = true;
    spec.vocabulary = vocabulary;
    spec.distinctRows = 64;
    return spec;
}

// The model written to a temporary file and opened through its memory map, as a real one.
std::shared_ptr<const QwenModel> openModel(const RandomQwenModel& spec, const char* name)
{
    const auto path = std::filesystem::temp_directory_path() / name;
    if (!spec.writer().write(path.string())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    auto model = QwenModel::open(path.string());
    std::filesystem::remove(path); // the map keeps the data
    if (!model) {
        std::fprintf(stderr, "%s\n", model.error().c_str());
        std::exit(1);
    }
    return *model;
}

// The blocks alone (a small vocabulary) and the blocks with the real output head.
std::shared_ptr<const QwenModel> blocksOnly()
{
    static auto m = openModel(realSize(512), "vesmar-bench-blocks.gguf");
    return m;
}

std::shared_ptr<const QwenModel> withHead()
{
    static auto m = openModel(realSize(248320), "vesmar-bench-head.gguf");
    return m;
}

double matrixBytes(const Matrix& m)
{
    return m.tensor ? double(m.tensor->rowBytes()) * double(m.rows) : 0.0;
}

// Bytes of weights read for one generated token of the whole model.
double bytesPerToken(const QwenModel& model)
{
    double blocks = 0;
    for (const auto& b : model.blocks())
        for (const Matrix* m : {&b.ffnGate, &b.ffnUp, &b.ffnDown, &b.query, &b.key, &b.value, &b.output, &b.qkv,
                                &b.gate, &b.beta, &b.alpha, &b.ssmOut})
            blocks += matrixBytes(*m);
    return blocks * double(realBlocks) / double(model.blocks().size()) + matrixBytes(model.outputHead());
}

// ---- The read bandwidth, the reference of generation's shares ----
// The best reading found: each thread sums its own part of a 1 GiB buffer in huge pages where
// the system gives them (the sums held in registers), in one, two or four streams side by
// side, asking for each line 0, 8 or 16 KiB ahead (the row kernels ask 8 KiB ahead); the
// fastest of these, the best of several passes.

constexpr std::size_t readBytes = std::size_t(1) << 30;

__attribute__((target("avx2"))) inline __m256i load(const char* q)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(q));
}

template <int streams, std::size_t ahead>
__attribute__((target("avx2"))) std::uint64_t sumStreams(const char* p, std::size_t bytes)
{
    const std::size_t part = bytes / streams / 128 * 128;
    __m256i sums[streams][2];
    for (auto& s : sums)
        s[0] = s[1] = _mm256_setzero_si256();
    for (std::size_t i = 0; i < part; i += 128) {
#pragma GCC unroll 4
        for (int s = 0; s < streams; ++s) {
            const char* q = p + std::size_t(s) * part + i;
            if constexpr (ahead > 0) {
                __builtin_prefetch(q + ahead, 0, 3);
                __builtin_prefetch(q + ahead + 64, 0, 3);
            }
            sums[s][0] = _mm256_add_epi64(sums[s][0], _mm256_add_epi64(load(q), load(q + 32)));
            sums[s][1] = _mm256_add_epi64(sums[s][1], _mm256_add_epi64(load(q + 64), load(q + 96)));
        }
    }
    __m256i total = _mm256_setzero_si256();
    for (const auto& s : sums)
        total = _mm256_add_epi64(total, _mm256_add_epi64(s[0], s[1]));
    return std::uint64_t(_mm256_extract_epi64(total, 0) + _mm256_extract_epi64(total, 1) +
                         _mm256_extract_epi64(total, 2) + _mm256_extract_epi64(total, 3));
}

struct ReadKernel {
    const char* name;
    std::uint64_t (*sum)(const char* p, std::size_t bytes);
};
constexpr ReadKernel readKernels[] = {
    {"1 stream", sumStreams<1, 0>},
    {"1 stream, 8 KiB ahead", sumStreams<1, 8192>},
    {"1 stream, 16 KiB ahead", sumStreams<1, 16384>},
    {"2 streams", sumStreams<2, 0>},
    {"2 streams, 8 KiB ahead", sumStreams<2, 8192>},
    {"2 streams, 16 KiB ahead", sumStreams<2, 16384>},
    {"4 streams", sumStreams<4, 0>},
    {"4 streams, 8 KiB ahead", sumStreams<4, 8192>},
    {"4 streams, 16 KiB ahead", sumStreams<4, 16384>},
};

// One pass: `threads` threads each read their own part of the buffer once, timed from one
// start, when all of them are up, to the last one's end; bytes per second.
double readPass(int threads, const ReadKernel& kernel)
{
    static std::unique_ptr<char[], decltype(&std::free)> buffer(
        static_cast<char*>(std::aligned_alloc(std::size_t(2) << 20, readBytes)), &std::free);
    static const bool filled =
        (madvise(buffer.get(), readBytes, MADV_HUGEPAGE), std::memset(buffer.get(), 1, readBytes), true);
    (void)filled;
    const std::size_t share = readBytes / std::size_t(threads) / 16384 * 16384;
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(threads));
    std::vector<std::chrono::steady_clock::time_point> ends(static_cast<std::size_t>(threads));
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            sums[std::size_t(t)] = kernel.sum(buffer.get() + std::size_t(t) * share, share);
            ends[std::size_t(t)] = std::chrono::steady_clock::now();
        });
    while (ready.load() < threads)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go.store(true, std::memory_order_release);
    for (auto& w : workers)
        w.join();
    const double seconds = std::chrono::duration<double>(*std::max_element(ends.begin(), ends.end()) - start).count();
    benchmark::DoNotOptimize(sums.data());
    return double(share) * threads / seconds;
}

struct ReadReference {
    const ReadKernel* kernel = nullptr;
    double bytesPerSecond = 0;
};

// The best read of `threads` threads (no more than the cores): every kernel four times in
// turn, the fastest pass and its kernel. Measured once per count.
const ReadReference& readBest(int threads)
{
    static std::map<int, ReadReference> found;
    threads = std::min(threads, cores());
    ReadReference& best = found[threads];
    if (!best.kernel)
        for (int round = 0; round < 4; ++round)
            for (const ReadKernel& kernel : readKernels)
                if (const double rate = readPass(threads, kernel); rate > best.bytesPerSecond)
                    best = {&kernel, rate};
    return best;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void context(benchmark::State& state, int threads)
{
    state.counters["cores"] = cores();
    state.counters["threads"] = threads;
    state.SetLabel(std::string("level ") + engines::cpuLevelName(engines::bestCpuLevel()));
}

// Read bandwidth by thread count (0: all cores), and the reading that gave it.
void ReadBandwidth(benchmark::State& state)
{
    const int threads = state.range(0) > 0 ? int(state.range(0)) : cores();
    for (auto _ : state)
        benchmark::DoNotOptimize(readBest(threads));
    state.counters["read_GB_per_s"] = readBest(threads).bytesPerSecond / 1e9;
    context(state, threads);
    state.SetLabel(readBest(threads).kernel->name);
}
BENCHMARK(ReadBandwidth)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(6)->Arg(8)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prompt processing: one 512-token batch through four blocks, scaled to 32.
void PromptTokensPerSecond(benchmark::State& state)
{
    const int threads = state.range(0) > 0 ? int(state.range(0)) : cores();
    QwenContext ctx(blocksOnly(), promptTokens, threads);
    std::vector<std::int32_t> tokens(promptTokens);
    for (std::size_t i = 0; i < tokens.size(); ++i)
        tokens[i] = std::int32_t((i * 37) % 500);
    ctx.decode(tokens, 0, true); // maps the weights in: page faults are the load's cost, not the prompt's
    double seconds = 0, coreSeconds = 0;
    for (auto _ : state) {
        ctx.clear();
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        ctx.decode(tokens, 0, true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        coreSeconds += processCpuSeconds() - cpu;
    }
    // Core seconds the process ran per prompt token of the whole model: on a machine shared
    // with other work, its inverse times the core count is what idle cores would give.
    state.counters["core_seconds_per_token"] =
        coreSeconds / double(state.iterations()) * double(realBlocks) / double(benchBlocks) / double(promptTokens);
    const double perRun = seconds / double(state.iterations());
    const double realSeconds = perRun * double(realBlocks) / double(benchBlocks);
    double weights = 0; // multiply-adds per token in the four blocks' products
    for (const auto& b : blocksOnly()->blocks())
        for (const Matrix* m : {&b.ffnGate, &b.ffnUp, &b.ffnDown, &b.query, &b.key, &b.value, &b.output, &b.qkv,
                                &b.gate, &b.beta, &b.alpha, &b.ssmOut})
            weights += double(m->rows) * double(m->columns);
    state.counters["product_GFLOP_per_s"] = 2.0 * weights * double(promptTokens) / perRun / 1e9;
    state.counters["prompt_tokens_per_s"] = double(promptTokens) / realSeconds;
    state.counters["target_tokens_per_s"] = engines::bestCpuLevel() >= engines::CpuLevel::avx512vnni ? 40 : 0;
    context(state, threads);
}
BENCHMARK(PromptTokensPerSecond)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kSecond);

// Generation: one token after a short prompt, through the blocks and the real head.
void GeneratedTokensPerSecond(benchmark::State& state)
{
    const int threads = state.range(0) > 0 ? int(state.range(0)) : cores();
    auto head = withHead();
    QwenContext blocks(blocksOnly(), 4096, threads), full(head, 4096, threads);
    const std::vector<std::int32_t> prompt = {1, 2, 3, 4, 5, 6, 7, 8};
    // Untimed tokens first (one at a time, with logits: every weight page gets mapped).
    for (std::int32_t t : prompt) {
        blocks.decode(std::span(&t, 1), blocks.position(), true);
        full.decode(std::span(&t, 1), full.position(), true);
    }
    std::int32_t token = 9;
    double blockSeconds = 0, fullSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        blocks.decode(std::span(&token, 1), blocks.position(), true);
        blockSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        full.decode(std::span(&token, 1), full.position(), true);
        fullSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double n = double(state.iterations());
    const double blocksPerToken = blockSeconds / n, headPerToken = std::max(0.0, fullSeconds / n - blocksPerToken);
    const double perToken = blocksPerToken * double(realBlocks) / double(benchBlocks) + headPerToken;
    const double bytes = bytesPerToken(*head), read = readBest(threads).bytesPerSecond;
    state.counters["generated_tokens_per_s"] = 1.0 / perToken;
    state.counters["GB_read_per_token"] = bytes / 1e9;
    state.counters["GB_read_per_s"] = bytes / perToken / 1e9;
    state.counters["read_bandwidth_GB_per_s"] = read / 1e9;
    state.counters["bandwidth_bound_tokens_per_s"] = read / bytes;
    state.counters["share_of_read_bandwidth"] = bytes / perToken / read;
    state.counters["target_share_of_read_bandwidth"] = threads >= 3 ? 0.85 : 0.0;
    context(state, threads);
}
BENCHMARK(GeneratedTokensPerSecond)
    ->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(6)->Arg(8)
    ->Iterations(16)
    ->Unit(benchmark::kMillisecond);

// Generation on a whole model file named by VESMAR_BENCH_MODEL, for side-by-side runs with
// other runners on the same file: 64 tokens one at a time from an empty context, with logits,
// after one untimed run that maps the weights in.
void FileGeneratedTokensPerSecond(benchmark::State& state)
{
    const char* path = std::getenv("VESMAR_BENCH_MODEL");
    if (!path || !*path) {
        state.SkipWithError("VESMAR_BENCH_MODEL names no model file");
        return;
    }
    static std::shared_ptr<const QwenModel> model;
    if (!model) {
        auto opened = QwenModel::open(path);
        if (!opened) {
            state.SkipWithError(opened.error().c_str());
            return;
        }
        model = *opened;
    }
    constexpr int generated = 64;
    const int threads = state.range(0) > 0 ? int(state.range(0)) : cores();
    QwenContext ctx(model, 4096, threads);
    auto run = [&] {
        ctx.clear();
        for (std::int32_t i = 0; i < generated; ++i) {
            const std::int32_t token = 1 + (i * 37) % 200;
            ctx.decode(std::span(&token, 1), ctx.position(), true);
        }
    };
    run();
    // The host's bandwidth moves by a third within minutes when the machine is shared, so the
    // reference is read beside the tokens: before every eight (about a tenth of the time) the
    // best of four passes of the fastest reading (readBest) with as many threads. Its rate
    // times the eight tokens' time is what the machine read meanwhile; the share is the bytes
    // generation read over the sum of those.
    const ReadKernel& reading = *readBest(threads).kernel;
    double seconds = 0, referenceBytes = 0, rate = 0;
    for (auto _ : state) {
        for (std::int32_t i = 0; i < generated; ++i) {
            if (i % 8 == 0) {
                rate = 0;
                for (int pass = 0; pass < 4; ++pass)
                    rate = std::max(rate, readPass(std::min(threads, cores()), reading));
                if (i == 0)
                    ctx.clear();
            }
            const std::int32_t token = 1 + (i * 37) % 200;
            const auto start = std::chrono::steady_clock::now();
            ctx.decode(std::span(&token, 1), ctx.position(), true);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds += took;
            referenceBytes += rate * took;
        }
    }
    const double perSecond = generated * double(state.iterations()) / seconds;
    const double read = bytesPerToken(*model) * perSecond;
    state.counters["generated_tokens_per_s"] = perSecond;
    state.counters["GB_read_per_s"] = read / 1e9;
    state.counters["read_bandwidth_GB_per_s"] = referenceBytes / seconds / 1e9;
    state.counters["share_of_read_bandwidth"] = read * seconds / referenceBytes;
    state.counters["target_share_of_read_bandwidth"] = threads >= 3 ? 0.85 : 0.0;
    context(state, threads);
}
BENCHMARK(FileGeneratedTokensPerSecond)
    ->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(6)->Arg(8)
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

// One thread's matrix-vector product per type and kernel level (generic: floats; avx2: with
// 8-bit activations; avx512vnni): the weight bytes it multiplies per second, over a matrix far
// larger than the caches (memory) and over one that stays in the second-level cache (the
// kernel's own speed). Generation needs the kernels well above memory speed per core.
void RowKernelBytesPerSecond(benchmark::State& state)
{
    const auto type = static_cast<engines::GgufType>(state.range(0));
    const auto level = static_cast<engines::CpuLevel>(state.range(1));
    const bool cached = state.range(2) != 0;
    if (!engines::cpuRuns(level)) {
        state.SkipWithError("this CPU lacks the level");
        return;
    }
    constexpr std::int64_t columns = 4096;
    const std::int64_t rows = cached ? 128 : 32768;
    const std::size_t rowBytes = std::size_t(columns / engines::ggufBlockLength(type)) * engines::ggufBlockBytes(type);
    std::vector<std::byte> matrix(rowBytes * rows);
    std::vector<float> x(columns), y(rows);
    std::vector<float> row(columns);
    for (std::int64_t c = 0; c < columns; ++c) {
        row[c] = float((c * 7) % 13) - 6.0f;
        x[c] = float((c * 5) % 11) - 5.0f;
    }
    for (std::int64_t r = 0; r < rows; ++r)
        engines::quantizeGgufRow(type, row.data(), matrix.data() + r * rowBytes, columns);
    engines::TokenActivations activations;
    engines::quantizeTokenActivations(x.data(), columns, activations);
    for (auto _ : state)
        engines::rowsTimesToken(level, type, matrix.data(), rowBytes, rows, activations, y.data());
    benchmark::DoNotOptimize(y.data());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(matrix.size()));
    state.SetLabel(std::string(engines::ggufTypeName(type)) + " " + engines::cpuLevelName(level) +
                   (cached ? " cached" : " memory"));
}
BENCHMARK(RowKernelBytesPerSecond)
    ->ArgsProduct({{10, 11, 12, 13, 14, 8, 30},
                   {int(engines::CpuLevel::generic), int(engines::CpuLevel::avx2), int(engines::CpuLevel::avx512vnni)},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One thread, AVX2 with 8-bit activations: the prefetching kernels one row per pass (1) and
// four rows per pass (4); memory-sized and cached matrices as above.
void RowsPerPassBytesPerSecond(benchmark::State& state)
{
    const auto type = static_cast<engines::GgufType>(state.range(0));
    const int perPass = int(state.range(1));
    const bool cached = state.range(2) != 0;
    if (!engines::hasRowKernel(engines::CpuLevel::avx2, type)) {
        state.SkipWithError("this CPU lacks AVX2");
        return;
    }
    constexpr std::int64_t columns = 4096;
    const std::int64_t rows = cached ? 128 : 32768;
    const std::size_t rowBytes = std::size_t(columns / engines::ggufBlockLength(type)) * engines::ggufBlockBytes(type);
    std::vector<std::byte> matrix(rowBytes * rows);
    std::vector<float> x(columns), y(rows), row(columns);
    for (std::int64_t c = 0; c < columns; ++c) {
        row[c] = float((c * 7) % 13) - 6.0f;
        x[c] = float((c * 5) % 11) - 5.0f;
    }
    for (std::int64_t r = 0; r < rows; ++r)
        engines::quantizeGgufRow(type, row.data(), matrix.data() + r * rowBytes, columns);
    engines::TokenActivations activations;
    engines::quantizeTokenActivations(x.data(), columns, activations);
    for (auto _ : state) {
        engines::dotGgufRowsQ8(type, matrix.data(), rowBytes, rows, activations.q8, columns, y.data(), perPass);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(y.data());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(matrix.size()));
    state.SetLabel(std::string(engines::ggufTypeName(type)) + " per pass " + std::to_string(perPass) +
                   (cached ? " cached" : " memory"));
}
BENCHMARK(RowsPerPassBytesPerSecond)->ArgsProduct({{12, 13, 14}, {1, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

// One thread's batched integer product of a 4096 x 4096 weight matrix with 512 rows of
// activations, by parts: unpacking the weight panels alone (range 1 = 0), and unpacking plus
// multiplying (1). Reports multiply-adds per second and weight bytes unpacked per second.
void KQuantPanelProduct(benchmark::State& state)
{
    const auto type = static_cast<engines::GgufType>(state.range(0));
    const bool multiply = state.range(1) != 0;
    constexpr std::int64_t k = 4096, n = 4096, tokens = 512;
    const std::size_t rowBytes = std::size_t(k / engines::ggufBlockLength(type)) * engines::ggufBlockBytes(type);
    std::vector<std::byte> matrix(rowBytes * n);
    std::vector<float> row(k), x(std::size_t(tokens * k)), c(std::size_t(tokens * n));
    for (std::int64_t i = 0; i < k; ++i)
        row[i] = float((i * 7) % 13) - 6.0f;
    for (std::int64_t r = 0; r < n; ++r)
        engines::quantizeGgufRow(type, row.data(), matrix.data() + r * rowBytes, k);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(int(i * 31 % 17) - 8) * 0.1f;
    engines::Q8Batch batch;
    engines::resizeQ8Batch(batch, tokens, k);
    engines::quantizeQ8BatchRows(x.data(), k, 0, tokens, batch);
    const auto level = engines::bestCpuLevel();
    std::vector<std::byte> panel(engines::kQuantPanelBytes(type, k));
    for (auto _ : state)
        for (std::int64_t r0 = 0; r0 < n; r0 += engines::kQuantPanelRows) {
            engines::packKQuantPanel(level, type, matrix.data(), rowBytes, n, r0, k, panel.data());
            if (multiply)
                engines::multiplyKQuantPanel(level, type, panel.data(), batch, n, r0, c.data(), n);
        }
    benchmark::DoNotOptimize(c.data());
    const double runs = double(state.iterations());
    state.counters["GMAC_per_s"] =
        benchmark::Counter(multiply ? runs * double(n * k * tokens) / 1e9 : 0, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(runs * double(matrix.size())));
    state.SetLabel(std::string(engines::ggufTypeName(type)) + " " + engines::cpuLevelName(level));
}
BENCHMARK(KQuantPanelProduct)->ArgsProduct({{10, 11, 12, 14}, {0, 1}})->Unit(benchmark::kMillisecond);

// The attention of a 512-token prompt batch at the real head shapes after `depth` positions
// already in the cache, on all cores: seconds per token for the model's 8 attention blocks
// (the part of prompt time that grows with the prompt's length).
void PromptAttentionAtDepth(benchmark::State& state)
{
    const std::int64_t depth = state.range(0), count = promptTokens, heads = 16, kvHeads = 4, size = 256;
    const std::int64_t total = depth + count;
    std::vector<float> q(std::size_t(count * heads * size)), k(std::size_t(total * kvHeads * size)), v(k.size()),
        out(q.size());
    for (std::size_t i = 0; i < q.size(); ++i)
        q[i] = float(int(i * 13 % 29) - 14) * 0.05f;
    for (std::size_t i = 0; i < k.size(); ++i) {
        k[i] = float(int(i * 7 % 31) - 15) * 0.05f;
        v[i] = float(int(i * 11 % 23) - 11) * 0.1f;
    }
    engines::ThreadPool pool(cores());
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        attendCausal(pool, q.data(), count, heads, kvHeads, size, k.data(), v.data(), depth, out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(out.data());
    const double perBlock = seconds / double(state.iterations());
    state.counters["ms_per_token_8_blocks"] = perBlock * 8 / double(count) * 1e3;
    context(state, cores());
}
BENCHMARK(PromptAttentionAtDepth)->Arg(0)->Arg(8192)->Iterations(2)->Unit(benchmark::kMillisecond);

int registered = [] {
    char text[64];
    std::snprintf(text, sizeof text, "%d", cores());
    benchmark::AddCustomContext("cores", text);
    benchmark::AddCustomContext("cpu_level", engines::cpuLevelName(engines::bestCpuLevel()));
    if (const char* path = std::getenv("VESMAR_LLM_MODEL_OUT"); path && *path) {
        const auto written = realSize(248320, realBlocks).writer().write(path);
        std::fprintf(stderr, "%s %s\n", written ? "wrote" : "could not write", path);
    }
    return 0;
}();

} // namespace

// Closing note: generated tokens/s on the whole random model (FileGeneratedTokensPerSecond,
// 5.18 GB, 5.17 GB read per token) against llama.cpp's llama-bench (tg64) on the same file,
// on a 15-core AMD EPYC (Zen 5, AVX-512 F/BW/VL/VNNI/BF16, no SMT) under KVM, runs pinned to
// cores 0..n-1 at real-time priority. The host's own load moved every figure by up to a
// third between rounds, so each round runs ours and llama.cpp one after the other, and the
// read bandwidth is measured between our own runs of eight tokens. Three rounds, tokens/s,
// GB/s read, share of the read bandwidth beside it, llama.cpp:
//   threads   ours                                   share               llama.cpp
//   1         5.00 (25.9), 4.42 (22.9), 4.69 (24.2)  0.78, 0.79, 0.80    3.63, 3.30, 3.81
//   2         6.97 (36.1), 6.52 (33.7), 7.55 (39.0)  0.96, 0.95, 0.98    4.85, 5.57, 5.77
//   3         8.15 (42.1), 11.29 (58.4), 11.69 (60.4) 0.96, 1.03, 1.04   6.30, 8.39, 8.66
//   4         11.54 (59.7), 11.93 (61.7), 13.42 (69.4) 1.08, 1.09, 0.96  8.55, 7.98, 9.15
//   6         11.24 (58.1), 12.13 (62.7), 11.49 (59.4) 1.04, 1.13, 1.09  10.13, 9.29, 10.45
//   8         14.44 (74.7), 13.62 (70.4), 14.88 (77.0) 1.12, 1.10, 1.16  11.61, 10.67, 11.25
// Shares above 1: the reference passes read with the hardware prefetcher alone, the row
// kernels also ask two pages ahead. Measured after each run of 64 tokens instead (the best
// of five passes), the share at 3 threads had read 0.71 to 0.83, mostly the host's drift
// between the two measures: alternating blocks of tokens and passes in one process gave 0.92
// to 1.03 at 3 threads. A cheaper q4_K/q6_K inner step (16-bit multiply-adds with the
// scales instead of 32-bit multiplies) made no difference in one process at 1 and 3
// threads, so the kernels wait on memory, not on their arithmetic.
// In one process, tokens alternating between settings (the noise cancels): at 1, 3 and 6
// threads, fetching ahead 4 KiB to 16 KiB gave 15 to 30 % more tokens/s than not at all,
// 1 KiB and 2 KiB less; the AVX2 rows likewise, 8 KiB against their earlier 8 blocks; at 6
// threads spinning 2 ms before sleeping 13.7 tok/s against 11.9.
//
// Prompt (PromptTokensPerSecond/0, 15 threads, raised priority) before and after the
// contiguous shares, on the same machine busier (another helper's tests, load 13 to 17),
// old then new, tokens/s and core seconds per token: before 167, 94, 141 (0.064, 0.059,
// 0.063), after 90, 114, 152 (0.058, 0.057, 0.062). Wall times were then two to three times the CPU times, so the
// figures that hold are the core seconds per token: level or lower after. With the longer
// spin, 15 threads: 192, 193 tokens/s against 152, 198 before; core seconds per token 0.070,
// 0.072 against 0.062, 0.060, as the spinning counts as CPU time.
//
// The shares in the table above were taken against the earlier reference (the mean of four
// one-stream passes, no fetching ahead, and on 15 threads whatever the mask); their values
// above 1 said that reference was not the machine's. Against readBest, run pinned to cores
// 0-7 at real-time priority ("cores" 8) on a 15-core Intel Xeon at 2.0 GHz under KVM
// (AVX-512 F/BW/CD/DQ/VL, no VNNI: level avx512) while other helpers' builds and busy loops
// held the load at 50 and the host stole 5 to 13 % of the time: read 9.2 GB/s with 1 thread,
// 27.3 with 3, 29.1 with 8 (fastest: four streams 8 KiB ahead, four streams 16 KiB ahead,
// one stream 8 KiB ahead); generation 0.80, 1.80 and 3.06 tokens/s, shares 0.45, 0.34 and
// 0.54; prompt on 8 cores 8.6 tokens/s (no target at avx512). The figures are a fraction of a
// quiet machine's; no share reached 1.
