// The engines' matrix kernels against OpenBLAS sgemm on one thread: dot-product rows
// (single-token decoding) and expanded weights + sgemm (encoder windows), in GFLOP/s.
#include "common/Kernels.h"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vesmar::engines;

namespace {

constexpr std::int64_t inputs = 1280, outputs = 5120; // a large-v3-turbo MLP matrix

struct Matrix {
    std::vector<float> values;
    std::vector<std::byte> stored;
};

const Matrix& matrix(TensorType type)
{
    static std::vector<std::unique_ptr<Matrix>> cache(9);
    auto& m = cache[static_cast<int>(type)];
    if (!m) {
        m = std::make_unique<Matrix>();
        std::mt19937 random(1);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        m->values.resize(inputs * outputs);
        for (float& v : m->values)
            v = normal(random);
        m->stored.resize(rowBytes(type, inputs) * outputs);
        for (std::int64_t r = 0; r < outputs; ++r)
            quantizeRow(type, m->values.data() + r * inputs, m->stored.data() + r * rowBytes(type, inputs), inputs);
    }
    return *m;
}

void matrixVector(benchmark::State& state, TensorType type, CpuLevel level)
{
    const Matrix& m = matrix(type);
    const KernelSet& kernels = kernelSet(level);
    const DotKernel dot = kernels.dot[kernelIndex(type)];
    std::vector<float> x(inputs, 0.5f), y(outputs);
    for (auto _ : state) {
        for (std::int64_t r = 0; r < outputs; ++r)
            y[r] = dot(m.stored.data() + r * rowBytes(type, inputs), x.data(), inputs);
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * inputs * outputs, benchmark::Counter::kIsIterationInvariantRate,
                                                   benchmark::Counter::kIs1000);
    state.counters["GB/s"] = benchmark::Counter(static_cast<double>(m.stored.size()),
                                                benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

// The same against activations quantized to q8_0, as single-token steps multiply.
void matrixVectorByQ8(benchmark::State& state, TensorType type, CpuLevel level)
{
    const Matrix& m = matrix(type);
    const QuantizedDotKernel dot = kernelSet(level).dotByQ8[kernelIndex(type)];
    std::vector<float> x(inputs, 0.5f), y(outputs);
    std::vector<std::byte> xq(rowBytes(TensorType::q8_0, inputs));
    quantizeRow(TensorType::q8_0, x.data(), xq.data(), inputs);
    for (auto _ : state) {
        for (std::int64_t r = 0; r < outputs; ++r)
            y[r] = dot(m.stored.data() + r * rowBytes(type, inputs), xq.data(), inputs);
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["GB/s"] = benchmark::Counter(static_cast<double>(m.stored.size()),
                                                benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

void sgemvReference(benchmark::State& state)
{
    openblas_set_num_threads(1);
    const Matrix& m = matrix(TensorType::f32);
    std::vector<float> x(inputs, 0.5f), y(outputs);
    for (auto _ : state)
        cblas_sgemv(CblasRowMajor, CblasNoTrans, outputs, inputs, 1.0f, m.values.data(), inputs, x.data(), 1, 0.0f,
                    y.data(), 1);
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * inputs * outputs, benchmark::Counter::kIsIterationInvariantRate,
                                                   benchmark::Counter::kIs1000);
}

// 1500 rows (one encoder window): expand the stored weights, then one sgemm.
void expandedProduct(benchmark::State& state, TensorType type)
{
    openblas_set_num_threads(1);
    const Matrix& m = matrix(type);
    constexpr std::int64_t rows = 1500;
    std::vector<float> x(rows * inputs, 0.25f), y(rows * outputs), expanded(inputs * outputs);
    for (auto _ : state) {
        const float* w = m.values.data();
        if (type != TensorType::f32) {
            for (std::int64_t r = 0; r < outputs; ++r)
                dequantizeRow(type, m.stored.data() + r * rowBytes(type, inputs), expanded.data() + r * inputs, inputs);
            w = expanded.data();
        }
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, outputs, inputs, 1.0f, x.data(), inputs, w, inputs,
                    0.0f, y.data(), outputs);
    }
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * rows * inputs * outputs,
                                                   benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

int registered = [] {
    for (TensorType type : {TensorType::f32, TensorType::f16, TensorType::q8_0, TensorType::q5_0, TensorType::q5_1}) {
        const KernelSet* below = nullptr;
        for (CpuLevel level : cpuLevels) {
            const std::string name = std::string("/") + cpuLevelName(level);
            // Each level the CPU runs with kernels of its own; above AVX2 only the products
            // that differ from AVX2's.
            const KernelSet& kernels = kernelSet(level);
            if (!cpuRuns(level) || &kernels == below)
                continue;
            below = &kernels;
            if (level <= CpuLevel::avx2 ||
                kernels.dot[kernelIndex(type)] != kernelSet(CpuLevel::avx2).dot[kernelIndex(type)])
                benchmark::RegisterBenchmark((std::string("matrix_vector/") + tensorTypeName(type) + name).c_str(),
                                             matrixVector, type, level);
            if (kernels.dotByQ8[kernelIndex(type)])
                benchmark::RegisterBenchmark(
                    (std::string("matrix_vector_by_q8/") + tensorTypeName(type) + name).c_str(), matrixVectorByQ8,
                    type, level);
        }
        benchmark::RegisterBenchmark((std::string("expanded_sgemm_1500_rows/") + tensorTypeName(type)).c_str(),
                                     expandedProduct, type)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("openblas_sgemv/f32", sgemvReference);
    return 0;
}();

} // namespace

#include "common/Gemm.h"

namespace {

// Our own product kernels on one thread, weights packed on the way, at each level the CPU has.
void ownProduct(benchmark::State& state, CpuLevel level)
{
    const Matrix& m = matrix(TensorType::f32);
    constexpr std::int64_t rows = 1500;
    std::vector<float> x(rows * inputs, 0.25f), y(rows * outputs);
    if (!cpuRuns(level)) {
        state.SkipWithError("level not available on this CPU");
        return;
    }
    for (auto _ : state)
        gemm(level, rows, outputs, inputs, x.data(), inputs, m.values.data(), inputs, y.data(), outputs);
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * rows * inputs * outputs,
                                                   benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

BENCHMARK_CAPTURE(ownProduct, avx2, CpuLevel::avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ownProduct, avx512, CpuLevel::avx512)->Unit(benchmark::kMillisecond);

} // namespace

#include "common/ThreadPool.h"

namespace {

// Half-float weights packed once, at the Parakeet encoder's sizes: one live window's 75 rows
// against the feed-forward matrices (4096 x 1024 and 1024 x 4096), threads sharing the panels
// as the encoder shares them. Arguments: outputs, inputs, threads.
void halfProduct(benchmark::State& state)
{
    const CpuLevel level = bestCpuLevel();
    if (level == CpuLevel::generic) {
        state.SkipWithError("no product kernel on this CPU");
        return;
    }
    const std::int64_t rows = 75, n = state.range(0), k = state.range(1);
    ThreadPool pool(static_cast<int>(state.range(2)));
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<std::uint16_t> weights(static_cast<std::size_t>(n * k));
    for (auto& w : weights)
        w = floatToHalf(uniform(random) * 0.03f);
    std::vector<float> x(static_cast<std::size_t>(rows * k)), y(static_cast<std::size_t>(rows * n));
    for (float& v : x)
        v = uniform(random);
    std::vector<std::uint16_t> packed(static_cast<std::size_t>(packedWeightsSize(level, n, k)));
    packWeights(level, n, k, weights.data(), k, packed.data(), 0, weightPanels(level, n));
    const std::int64_t width = gemmPanelWidth(level);
    for (auto _ : state) {
        pool.parallelFor(weightPanels(level, n), 1, [&](std::int64_t b, std::int64_t e, int) {
            gemmPacked(level, rows, n, k, x.data(), k, packed.data(), y.data(), n, b * width, std::min(n, e * width));
        });
        benchmark::DoNotOptimize(y.data());
    }
    state.SetLabel(cpuLevelName(level));
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * static_cast<double>(rows * n * k),
                                                   benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

BENCHMARK(halfProduct)
    ->ArgsProduct({{4096}, {1024}, {1, 2}})
    ->Args({1024, 4096, 2})
    ->ArgNames({"outputs", "inputs", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
