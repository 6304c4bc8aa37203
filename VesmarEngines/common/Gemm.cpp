#include "common/Gemm.h"

#include <immintrin.h>

#include <algorithm>
#include <vector>

namespace vesmar::engines {

namespace {

constexpr std::int64_t depthBlock = 256; // k per packed block; a panel's block stays in L1

// A micro tile: out (rows x columns, row stride ldo) += sum over depth of
// packedA[kk][r] * packedB[kk][c], with A packed rows-fastest and B columns-fastest.
using TileKernel = void (*)(const float* packedA, const float* packedB, std::int64_t depth, float* out,
                            std::int64_t ldo);

struct Shape {
    std::int64_t rows, columns;
    TileKernel tile;
};

__attribute__((target("avx512f"))) void tile12x32(const float* packedA, const float* packedB, std::int64_t depth,
                                                  float* out, std::int64_t ldo)
{
    constexpr int rows = 12;
    __m512 acc[rows][2];
#pragma GCC unroll 12
    for (int r = 0; r < rows; ++r)
        acc[r][0] = acc[r][1] = _mm512_setzero_ps();
    for (std::int64_t kk = 0; kk < depth; ++kk) {
        const __m512 b0 = _mm512_loadu_ps(packedB + kk * 32);
        const __m512 b1 = _mm512_loadu_ps(packedB + kk * 32 + 16);
        const float* a = packedA + kk * rows;
#pragma GCC unroll 12
        for (int r = 0; r < rows; ++r) {
            const __m512 av = _mm512_set1_ps(a[r]);
            acc[r][0] = _mm512_fmadd_ps(av, b0, acc[r][0]);
            acc[r][1] = _mm512_fmadd_ps(av, b1, acc[r][1]);
        }
    }
#pragma GCC unroll 12
    for (int r = 0; r < rows; ++r) {
        float* row = out + r * ldo;
        _mm512_storeu_ps(row, _mm512_add_ps(_mm512_loadu_ps(row), acc[r][0]));
        _mm512_storeu_ps(row + 16, _mm512_add_ps(_mm512_loadu_ps(row + 16), acc[r][1]));
    }
}

// Twelve accumulators, two B vectors and the broadcast fill the sixteen AVX2 registers.
__attribute__((target("avx2,fma"))) void tile6x16(const float* packedA, const float* packedB, std::int64_t depth,
                                                  float* out, std::int64_t ldo)
{
    constexpr int rows = 6;
    __m256 acc[rows][2];
#pragma GCC unroll 6
    for (int r = 0; r < rows; ++r)
        acc[r][0] = acc[r][1] = _mm256_setzero_ps();
    for (std::int64_t kk = 0; kk < depth; ++kk) {
        const __m256 b0 = _mm256_loadu_ps(packedB + kk * 16);
        const __m256 b1 = _mm256_loadu_ps(packedB + kk * 16 + 8);
        const float* a = packedA + kk * rows;
#pragma GCC unroll 6
        for (int r = 0; r < rows; ++r) {
            const __m256 av = _mm256_broadcast_ss(a + r);
            acc[r][0] = _mm256_fmadd_ps(av, b0, acc[r][0]);
            acc[r][1] = _mm256_fmadd_ps(av, b1, acc[r][1]);
        }
    }
#pragma GCC unroll 6
    for (int r = 0; r < rows; ++r) {
        float* row = out + r * ldo;
        _mm256_storeu_ps(row, _mm256_add_ps(_mm256_loadu_ps(row), acc[r][0]));
        _mm256_storeu_ps(row + 8, _mm256_add_ps(_mm256_loadu_ps(row + 8), acc[r][1]));
    }
}

Shape shapeOf(GemmLevel level)
{
    return level == GemmLevel::avx512 ? Shape{12, 32, tile12x32} : Shape{6, 16, tile6x16};
}

// One panel of B for depth k0..k0+kb, depth-major, zero beyond column n.
void packPanel(const Shape& s, const float* b, std::int64_t ldb, std::int64_t n, std::int64_t k0, std::int64_t kb,
               std::int64_t j0, float* panel)
{
    for (std::int64_t col = 0; col < s.columns; ++col) {
        const std::int64_t j = j0 + col;
        const float* src = j < n ? b + j * ldb + k0 : nullptr;
        for (std::int64_t kk = 0; kk < kb; ++kk)
            panel[kk * s.columns + col] = src ? src[kk] : 0.0f;
    }
}

// C columns [0, nb) over depth k0..k0+kb from packed panels (panel p at panels + p*kb*columns):
// each tile of A rows is packed once for all the panels.
void multiplyBlock(const Shape& s, std::int64_t m, const float* a, std::int64_t lda, std::int64_t k0,
                   std::int64_t kb, const float* panels, std::int64_t nb, float* c, std::int64_t ldc)
{
    thread_local std::vector<float> packedA;
    thread_local std::vector<float> tile;
    packedA.resize(static_cast<std::size_t>(depthBlock * s.rows));
    tile.resize(static_cast<std::size_t>(s.rows * s.columns));
    const std::int64_t count = (nb + s.columns - 1) / s.columns;
    for (std::int64_t m0 = 0; m0 < m; m0 += s.rows) {
        const std::int64_t mb = std::min(s.rows, m - m0);
        for (std::int64_t kk = 0; kk < kb; ++kk)
            for (std::int64_t r = 0; r < s.rows; ++r)
                packedA[static_cast<std::size_t>(kk * s.rows + r)] = r < mb ? a[(m0 + r) * lda + k0 + kk] : 0.0f;
        for (std::int64_t p = 0; p < count; ++p) {
            const float* panel = panels + p * kb * s.columns;
            const std::int64_t cols = std::min(s.columns, nb - p * s.columns);
            if (mb == s.rows && cols == s.columns) {
                s.tile(packedA.data(), panel, kb, c + m0 * ldc + p * s.columns, ldc);
                continue;
            }
            std::fill(tile.begin(), tile.end(), 0.0f);
            s.tile(packedA.data(), panel, kb, tile.data(), s.columns);
            for (std::int64_t r = 0; r < mb; ++r) {
                float* out = c + (m0 + r) * ldc + p * s.columns;
                for (std::int64_t col = 0; col < cols; ++col)
                    out[col] += tile[static_cast<std::size_t>(r * s.columns + col)];
            }
        }
    }
}

void clear(std::int64_t m, std::int64_t n0, std::int64_t n1, float* c, std::int64_t ldc)
{
    for (std::int64_t r = 0; r < m; ++r)
        std::fill(c + r * ldc + n0, c + r * ldc + n1, 0.0f);
}

} // namespace

bool gemmLevelAvailable(GemmLevel level)
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    switch (level) {
    case GemmLevel::none: return true;
    case GemmLevel::avx2: return avx2;
    case GemmLevel::avx512: return avx512;
    }
    return false;
}

GemmLevel bestGemmLevel()
{
    if (gemmLevelAvailable(GemmLevel::avx512))
        return GemmLevel::avx512;
    if (gemmLevelAvailable(GemmLevel::avx2))
        return GemmLevel::avx2;
    return GemmLevel::none;
}

const char* gemmLevelName(GemmLevel level)
{
    switch (level) {
    case GemmLevel::none: return "blas";
    case GemmLevel::avx2: return "avx2";
    case GemmLevel::avx512: return "avx512";
    }
    return "?";
}

void gemm(GemmLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
          const float* b, std::int64_t ldb, float* c, std::int64_t ldc)
{
    const Shape s = shapeOf(level);
    thread_local std::vector<float> packedB;
    packedB.resize(static_cast<std::size_t>(depthBlock * (gemmColumnBlock + s.columns)));
    clear(m, 0, n, c, ldc);
    for (std::int64_t n0 = 0; n0 < n; n0 += gemmColumnBlock) {
        const std::int64_t nb = std::min(gemmColumnBlock, n - n0);
        for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
            const std::int64_t kb = std::min(depthBlock, k - k0);
            for (std::int64_t p = 0; p * s.columns < nb; ++p)
                packPanel(s, b, ldb, n0 + nb, k0, kb, n0 + p * s.columns, packedB.data() + p * kb * s.columns);
            multiplyBlock(s, m, a, lda, k0, kb, packedB.data(), nb, c + n0, ldc);
        }
    }
}

std::int64_t weightPanels(GemmLevel level, std::int64_t n)
{
    const std::int64_t w = shapeOf(level).columns;
    return (n + w - 1) / w;
}

std::int64_t packedWeightsSize(GemmLevel level, std::int64_t n, std::int64_t k)
{
    return k * weightPanels(level, n) * shapeOf(level).columns;
}

void packWeights(GemmLevel level, std::int64_t n, std::int64_t k, const float* b, std::int64_t ldb, float* packed,
                 std::int64_t firstPanel, std::int64_t endPanel)
{
    const Shape s = shapeOf(level);
    const std::int64_t panels = weightPanels(level, n);
    for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
        const std::int64_t kb = std::min(depthBlock, k - k0);
        for (std::int64_t p = firstPanel; p < std::min(endPanel, panels); ++p)
            packPanel(s, b, ldb, n, k0, kb, p * s.columns, packed + k0 * panels * s.columns + p * kb * s.columns);
    }
}

void gemmPacked(GemmLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                const float* packed, float* c, std::int64_t ldc, std::int64_t n0, std::int64_t n1)
{
    const Shape s = shapeOf(level);
    const std::int64_t panels = weightPanels(level, n);
    if (n1 < 0 || n1 > n)
        n1 = n;
    clear(m, n0, n1, c, ldc);
    for (std::int64_t j0 = n0; j0 < n1; j0 += gemmColumnBlock) {
        const std::int64_t nb = std::min(gemmColumnBlock, n1 - j0);
        for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
            const std::int64_t kb = std::min(depthBlock, k - k0);
            const float* block = packed + k0 * panels * s.columns + (j0 / s.columns) * kb * s.columns;
            multiplyBlock(s, m, a, lda, k0, kb, block, nb, c + j0, ldc);
        }
    }
}

} // namespace vesmar::engines
