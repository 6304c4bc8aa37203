#include "common/Gemm.h"

#include <immintrin.h>

#include <algorithm>
#include <vector>

namespace vesmar::engines {

namespace {

constexpr std::int64_t rowsPerTile = 12;    // A rows per micro tile
constexpr std::int64_t columnsPerTile = panelColumns; // B rows (C columns) per micro tile: two vectors
constexpr std::int64_t depthBlock = 256;    // k per packed block
constexpr std::int64_t columnBlock = 512;   // C columns per packed block of B (about 512 KB)

#define VESMAR_AVX512 __attribute__((target("avx512f")))

// out (12 x 32, row stride ldo) += sum over depth of packedA[kk][r] * packedB[kk][c].
// Weights are packed as floats or as half floats, which are widened as they are loaded.
VESMAR_AVX512 inline __m512 loadWeights(const float* p)
{
    return _mm512_loadu_ps(p);
}
VESMAR_AVX512 inline __m512 loadWeights(const std::uint16_t* p)
{
    // The masked form: GCC 12 warns about the unmasked one's uninitialised pass-through.
    return _mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

template <class W>
VESMAR_AVX512 void microTile(const float* packedA, const W* packedB, std::int64_t depth, float* out, std::int64_t ldo)
{
    __m512 acc[rowsPerTile][2];
#pragma GCC unroll 12
    for (int r = 0; r < rowsPerTile; ++r)
        acc[r][0] = acc[r][1] = _mm512_setzero_ps();
    for (std::int64_t kk = 0; kk < depth; ++kk) {
        const __m512 b0 = loadWeights(packedB + kk * columnsPerTile);
        const __m512 b1 = loadWeights(packedB + kk * columnsPerTile + 16);
        const float* a = packedA + kk * rowsPerTile;
#pragma GCC unroll 12
        for (int r = 0; r < rowsPerTile; ++r) {
            const __m512 av = _mm512_set1_ps(a[r]);
            acc[r][0] = _mm512_fmadd_ps(av, b0, acc[r][0]);
            acc[r][1] = _mm512_fmadd_ps(av, b1, acc[r][1]);
        }
    }
#pragma GCC unroll 12
    for (int r = 0; r < rowsPerTile; ++r) {
        float* row = out + r * ldo;
        _mm512_storeu_ps(row, _mm512_add_ps(_mm512_loadu_ps(row), acc[r][0]));
        _mm512_storeu_ps(row + 16, _mm512_add_ps(_mm512_loadu_ps(row + 16), acc[r][1]));
    }
}

// One 32-column panel of B for depth k0..k0+kb, depth-major, zero beyond column n.
template <class W>
void packPanel(const W* b, std::int64_t ldb, std::int64_t n, std::int64_t k0, std::int64_t kb, std::int64_t j0,
               W* panel)
{
    for (std::int64_t col = 0; col < columnsPerTile; ++col) {
        const std::int64_t j = j0 + col;
        const W* src = j < n ? b + j * ldb + k0 : nullptr;
        for (std::int64_t kk = 0; kk < kb; ++kk)
            panel[kk * columnsPerTile + col] = src ? src[kk] : W{};
    }
}

// C columns n0..n0+nb over depth k0..k0+kb, from packed panels (panel p at panels + p*kb*32):
// each 12-row tile of A is packed once for all the panels.
template <class W>
VESMAR_AVX512 void multiplyBlock(std::int64_t m, const float* a, std::int64_t lda, std::int64_t k0, std::int64_t kb,
                                 const W* panels, std::int64_t nb, float* c, std::int64_t ldc)
{
    thread_local std::vector<float> packedA(static_cast<std::size_t>(depthBlock * rowsPerTile));
    float tile[rowsPerTile * columnsPerTile];
    const std::int64_t count = (nb + columnsPerTile - 1) / columnsPerTile;
    for (std::int64_t m0 = 0; m0 < m; m0 += rowsPerTile) {
        const std::int64_t mb = std::min(rowsPerTile, m - m0);
        for (std::int64_t kk = 0; kk < kb; ++kk)
            for (std::int64_t r = 0; r < rowsPerTile; ++r)
                packedA[static_cast<std::size_t>(kk * rowsPerTile + r)] = r < mb ? a[(m0 + r) * lda + k0 + kk] : 0.0f;
        for (std::int64_t p = 0; p < count; ++p) {
            const W* panel = panels + p * kb * columnsPerTile;
            const std::int64_t cols = std::min(columnsPerTile, nb - p * columnsPerTile);
            if (mb == rowsPerTile && cols == columnsPerTile) {
                microTile(packedA.data(), panel, kb, c + m0 * ldc + p * columnsPerTile, ldc);
                continue;
            }
            std::fill(std::begin(tile), std::end(tile), 0.0f);
            microTile(packedA.data(), panel, kb, tile, columnsPerTile);
            for (std::int64_t r = 0; r < mb; ++r) {
                float* out = c + (m0 + r) * ldc + p * columnsPerTile;
                for (std::int64_t col = 0; col < cols; ++col)
                    out[col] += tile[r * columnsPerTile + col];
            }
        }
    }
}

void clear(std::int64_t m, std::int64_t n, float* c, std::int64_t ldc)
{
    for (std::int64_t r = 0; r < m; ++r)
        std::fill(c + r * ldc, c + r * ldc + n, 0.0f);
}

std::int64_t panelCount(std::int64_t n)
{
    return (n + columnsPerTile - 1) / columnsPerTile;
}

} // namespace

bool avx512GemmAvailable()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return available;
}

void avx512Gemm(std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda, const float* b,
                std::int64_t ldb, float* c, std::int64_t ldc)
{
    // The packed block of B stays with the thread between calls.
    thread_local std::vector<float> packedB(static_cast<std::size_t>(depthBlock * (columnBlock + columnsPerTile)));
    clear(m, n, c, ldc);
    for (std::int64_t n0 = 0; n0 < n; n0 += columnBlock) {
        const std::int64_t nb = std::min(columnBlock, n - n0);
        for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
            const std::int64_t kb = std::min(depthBlock, k - k0);
            for (std::int64_t p = 0; p < panelCount(nb); ++p)
                packPanel(b, ldb, n0 + nb, k0, kb, n0 + p * columnsPerTile, packedB.data() + p * kb * columnsPerTile);
            multiplyBlock(m, a, lda, k0, kb, packedB.data(), nb, c + n0, ldc);
        }
    }
}

std::int64_t packedWeightsSize(std::int64_t n, std::int64_t k)
{
    return k * panelCount(n) * columnsPerTile;
}

void packWeights(std::int64_t n, std::int64_t k, const float* b, std::int64_t ldb, float* packed,
                 std::int64_t firstPanel, std::int64_t endPanel)
{
    const std::int64_t panels = panelCount(n);
    for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
        const std::int64_t kb = std::min(depthBlock, k - k0);
        for (std::int64_t p = firstPanel; p < std::min(endPanel, panels); ++p)
            packPanel(b, ldb, n, k0, kb, p * columnsPerTile, packed + k0 * panels * columnsPerTile + p * kb * columnsPerTile);
    }
}

void avx512GemmPacked(std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                      const float* packed, float* c, std::int64_t ldc)
{
    const std::int64_t panels = panelCount(n);
    clear(m, n, c, ldc);
    for (std::int64_t n0 = 0; n0 < n; n0 += columnBlock) {
        const std::int64_t nb = std::min(columnBlock, n - n0);
        for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
            const std::int64_t kb = std::min(depthBlock, k - k0);
            const float* block = packed + k0 * panels * columnsPerTile + (n0 / columnsPerTile) * kb * columnsPerTile;
            multiplyBlock(m, a, lda, k0, kb, block, nb, c + n0, ldc);
        }
    }
}

void packHalfWeights(std::int64_t n, std::int64_t k, const std::uint16_t* b, std::int64_t ldb, std::uint16_t* packed,
                     std::int64_t firstPanel, std::int64_t endPanel)
{
    const std::int64_t panels = panelCount(n);
    for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
        const std::int64_t kb = std::min(depthBlock, k - k0);
        for (std::int64_t p = firstPanel; p < std::min(endPanel, panels); ++p)
            packPanel(b, ldb, n, k0, kb, p * columnsPerTile, packed + k0 * panels * columnsPerTile + p * kb * columnsPerTile);
    }
}

void avx512GemmPackedHalf(std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                          const std::uint16_t* packed, float* c, std::int64_t ldc, std::int64_t firstPanel,
                          std::int64_t endPanel)
{
    const std::int64_t panels = panelCount(n);
    endPanel = std::min(endPanel, panels);
    if (firstPanel >= endPanel)
        return;
    const std::int64_t first = firstPanel * columnsPerTile;
    const std::int64_t width = std::min(n, endPanel * columnsPerTile) - first;
    clear(m, width, c + first, ldc);
    for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
        const std::int64_t kb = std::min(depthBlock, k - k0);
        const std::uint16_t* block = packed + k0 * panels * columnsPerTile + firstPanel * kb * columnsPerTile;
        multiplyBlock(m, a, lda, k0, kb, block, width, c + first, ldc);
    }
}

std::int64_t weightPanels(std::int64_t n)
{
    return panelCount(n);
}

} // namespace vesmar::engines
