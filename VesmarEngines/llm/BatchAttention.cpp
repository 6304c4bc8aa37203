#include "llm/BatchAttention.h"

#include "common/Gemm.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesmar::llm {

namespace {

constexpr std::int64_t queryTile = 64;

#define VESMAR_AVX512 __attribute__((target("avx512f")))
#define VESMAR_AVX2 __attribute__((target("avx2,fma")))

// out (R rows x V vectors of columns, row stride ldo) += p (R rows, row stride ldp) times
// values (positions [0, n), row stride ldv), the columns starting at `values`.
template <int R, int V>
VESMAR_AVX512 void weightedSumAvx512(const float* p, std::int64_t ldp, const float* values, std::int64_t ldv,
                                     std::int64_t n, float* out, std::int64_t ldo)
{
    __m512 acc[R][V];
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < V; ++c)
            acc[r][c] = _mm512_loadu_ps(out + r * ldo + 16 * c);
    for (std::int64_t j = 0; j < n; ++j) {
        __m512 v[V];
#pragma GCC unroll 4
        for (int c = 0; c < V; ++c)
            v[c] = _mm512_loadu_ps(values + j * ldv + 16 * c);
#pragma GCC unroll 6
        for (int r = 0; r < R; ++r) {
            const __m512 w = _mm512_set1_ps(p[r * ldp + j]);
#pragma GCC unroll 4
            for (int c = 0; c < V; ++c)
                acc[r][c] = _mm512_fmadd_ps(w, v[c], acc[r][c]);
        }
    }
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < V; ++c)
            _mm512_storeu_ps(out + r * ldo + 16 * c, acc[r][c]);
}

template <int R, int V>
VESMAR_AVX2 void weightedSumAvx2(const float* p, std::int64_t ldp, const float* values, std::int64_t ldv,
                                 std::int64_t n, float* out, std::int64_t ldo)
{
    __m256 acc[R][V];
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < V; ++c)
            acc[r][c] = _mm256_loadu_ps(out + r * ldo + 8 * c);
    for (std::int64_t j = 0; j < n; ++j) {
        __m256 v[V];
#pragma GCC unroll 4
        for (int c = 0; c < V; ++c)
            v[c] = _mm256_loadu_ps(values + j * ldv + 8 * c);
#pragma GCC unroll 6
        for (int r = 0; r < R; ++r) {
            const __m256 w = _mm256_set1_ps(p[r * ldp + j]);
#pragma GCC unroll 4
            for (int c = 0; c < V; ++c)
                acc[r][c] = _mm256_fmadd_ps(w, v[c], acc[r][c]);
        }
    }
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < V; ++c)
            _mm256_storeu_ps(out + r * ldo + 8 * c, acc[r][c]);
}

using SumKernel = void (*)(const float*, std::int64_t, const float*, std::int64_t, std::int64_t, float*,
                           std::int64_t);

// A level's kernels over 4 vectors of columns (full) and over one (narrow), `lanes` columns a
// vector; [r - 1] takes r rows, up to `most`. `generic` has none (its callers multiply in plain
// code) and keeps the AVX2 ones.
struct SumKernels {
    std::int64_t lanes, most;
    const SumKernel* full;
    const SumKernel* narrow;
};

constexpr SumKernel avx512Sums[] = {weightedSumAvx512<1, 4>, weightedSumAvx512<2, 4>, weightedSumAvx512<3, 4>,
                                    weightedSumAvx512<4, 4>, weightedSumAvx512<5, 4>, weightedSumAvx512<6, 4>};
constexpr SumKernel avx512NarrowSums[] = {weightedSumAvx512<1, 1>, weightedSumAvx512<2, 1>, weightedSumAvx512<3, 1>,
                                          weightedSumAvx512<4, 1>, weightedSumAvx512<5, 1>, weightedSumAvx512<6, 1>};
constexpr SumKernel avx2Sums[] = {weightedSumAvx2<1, 4>, weightedSumAvx2<2, 4>};
constexpr SumKernel avx2NarrowSums[] = {weightedSumAvx2<1, 1>, weightedSumAvx2<2, 1>};
constexpr SumKernels avx2SumKernels{8, 2, avx2Sums, avx2NarrowSums}, avx512SumKernels{16, 6, avx512Sums, avx512NarrowSums};
constexpr engines::LevelTable<SumKernels> sumKernels{avx2SumKernels, avx2SumKernels, avx512SumKernels, avx512SumKernels};

// out (rows x size, row stride ldo) = p (rows x n, row stride ldp) times values (n x size, row
// stride ldv): positions in blocks that stay in the second-level cache while every row uses them.
void weightedSum(engines::CpuLevel level, std::int64_t rows, std::int64_t size, std::int64_t n, const float* p,
                 std::int64_t ldp, const float* values, std::int64_t ldv, float* out, std::int64_t ldo)
{
    for (std::int64_t r = 0; r < rows; ++r)
        std::fill(out + r * ldo, out + r * ldo + size, 0.0f);
    const SumKernels& kernels = sumKernels[level];
    const std::int64_t lanes = kernels.lanes, columns = 4 * lanes, most = kernels.most;
    constexpr std::int64_t block = 512;
    for (std::int64_t j0 = 0; j0 < n; j0 += block) {
        const std::int64_t nb = std::min(block, n - j0);
        for (std::int64_t c0 = 0; c0 < size;) {
            if (size - c0 < lanes) { // a narrow tail in plain code
                for (std::int64_t r = 0; r < rows; ++r)
                    for (std::int64_t j = j0; j < j0 + nb; ++j)
                        for (std::int64_t c = c0; c < size; ++c)
                            out[r * ldo + c] += p[r * ldp + j] * values[j * ldv + c];
                break;
            }
            const bool full = c0 + columns <= size;
            const std::int64_t width = full ? columns : lanes;
            for (std::int64_t r0 = 0; r0 < rows; r0 += most) {
                const std::int64_t rs = std::min(most, rows - r0);
                const SumKernel k = (full ? kernels.full : kernels.narrow)[rs - 1];
                k(p + r0 * ldp + j0, ldp, values + j0 * ldv + c0, ldv, nb, out + r0 * ldo + c0, ldo);
            }
            c0 += width;
        }
    }
}

} // namespace

void attendCausal(engines::ThreadPool& pool, const float* queries, std::int64_t count, std::int64_t heads,
                  std::int64_t kvHeads, std::int64_t size, const float* keys, const float* values, std::int64_t start,
                  float* out, engines::CpuLevel level)
{
    const std::int64_t total = start + count, kvWidth = kvHeads * size, width = heads * size;
    const std::int64_t group = heads / kvHeads;
    const float scale = static_cast<float>(1.0 / std::sqrt(double(size)));

    // Each key head's keys packed once for all its query heads and tiles.
    const std::int64_t panels = engines::weightPanels(level, total);
    const std::int64_t packedSize = engines::packedWeightsSize(level, total, size);
    std::vector<float> packed(static_cast<std::size_t>(kvHeads * packedSize));
    pool.parallelFor(kvHeads * panels, 8, [&](std::int64_t i0, std::int64_t i1, int) {
        for (std::int64_t i = i0; i < i1; ++i)
            engines::packWeights(level, total, size, keys + (i / panels) * size, kvWidth,
                                 packed.data() + (i / panels) * packedSize, i % panels, i % panels + 1);
    });

    const std::int64_t tiles = (count + queryTile - 1) / queryTile;
    pool.parallelFor(heads * tiles, 1, [&](std::int64_t i0, std::int64_t i1, int) {
        std::vector<float> scores;
        for (std::int64_t i = i0; i < i1; ++i) {
            const std::int64_t head = i / tiles, t0 = (i % tiles) * queryTile;
            const std::int64_t rows = std::min(queryTile, count - t0), g = head / group;
            const std::int64_t seen = start + t0 + rows; // positions the tile's last query sees
            scores.resize(static_cast<std::size_t>(rows * seen));
            engines::gemmPacked(level, rows, total, size, queries + t0 * width + head * size, width,
                                packed.data() + g * packedSize, scores.data(), seen, 0, seen);
            for (std::int64_t r = 0; r < rows; ++r) {
                float* row = scores.data() + r * seen;
                const std::int64_t visible = start + t0 + r + 1;
                float top = -INFINITY;
                for (std::int64_t p = 0; p < visible; ++p)
                    top = std::max(top, row[p] *= scale);
                float sum = 0;
                for (std::int64_t p = 0; p < visible; ++p)
                    sum += (row[p] = std::exp(row[p] - top));
                const float inverse = 1.0f / sum;
                for (std::int64_t p = 0; p < visible; ++p)
                    row[p] *= inverse;
                std::fill(row + visible, row + seen, 0.0f);
            }
            weightedSum(level, rows, size, seen, scores.data(), seen, values + g * size, kvWidth,
                        out + t0 * width + head * size, width);
        }
    });
}

} // namespace vesmar::llm
