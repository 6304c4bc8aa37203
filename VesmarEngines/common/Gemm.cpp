#include "common/Gemm.h"

#include <immintrin.h>

#include <algorithm>
#include <vector>

namespace vesmar::engines {

namespace {

constexpr std::int64_t depthBlock = 256; // k per packed block; a panel's block stays in L1

#define VESMAR_AVX512 __attribute__((target("avx512f")))
#define VESMAR_AVX2 __attribute__((target("avx2,fma,f16c")))

// Packed weights are floats or half floats; half floats are widened as they are loaded.
VESMAR_AVX512 inline __m512 load16(const float* p)
{
    return _mm512_loadu_ps(p);
}
VESMAR_AVX512 inline __m512 load16(const std::uint16_t* p)
{
    // The masked form: GCC 12 warns about the unmasked one's uninitialised pass-through.
    return _mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
VESMAR_AVX2 inline __m256 load8(const float* p)
{
    return _mm256_loadu_ps(p);
}
VESMAR_AVX2 inline __m256 load8(const std::uint16_t* p)
{
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// A micro tile: out (R rows x columns, row stride ldo) += A (R rows from `a`, row stride lda)
// times the packed B block (depth-major, columns fastest). A is read in place: each of its
// values is broadcast once against a whole row of B, so packing it would only copy it.
template <class W>
using TileKernel = void (*)(const float* a, std::int64_t lda, const W* packedB, std::int64_t depth, float* out,
                            std::int64_t ldo);

template <class W>
struct Shape {
    std::int64_t rows, columns;
    const TileKernel<W>* tiles; // tiles[r - 1] takes r rows, for r up to `rows`
};

template <int R, class W>
VESMAR_AVX512 void tileAvx512(const float* a, std::int64_t lda, const W* packedB, std::int64_t depth, float* out,
                              std::int64_t ldo)
{
    __m512 acc[R][2];
#pragma GCC unroll 12
    for (int r = 0; r < R; ++r)
        acc[r][0] = acc[r][1] = _mm512_setzero_ps();
    for (std::int64_t kk = 0; kk < depth; ++kk) {
        const __m512 b0 = load16(packedB + kk * 32);
        const __m512 b1 = load16(packedB + kk * 32 + 16);
#pragma GCC unroll 12
        for (int r = 0; r < R; ++r) {
            const __m512 av = _mm512_set1_ps(a[r * lda + kk]);
            acc[r][0] = _mm512_fmadd_ps(av, b0, acc[r][0]);
            acc[r][1] = _mm512_fmadd_ps(av, b1, acc[r][1]);
        }
    }
#pragma GCC unroll 12
    for (int r = 0; r < R; ++r) {
        float* row = out + r * ldo;
        _mm512_storeu_ps(row, _mm512_add_ps(_mm512_loadu_ps(row), acc[r][0]));
        _mm512_storeu_ps(row + 16, _mm512_add_ps(_mm512_loadu_ps(row + 16), acc[r][1]));
    }
}

// Twelve accumulators, two B vectors and the broadcast fill the sixteen AVX2 registers.
template <int R, class W>
VESMAR_AVX2 void tileAvx2(const float* a, std::int64_t lda, const W* packedB, std::int64_t depth, float* out,
                          std::int64_t ldo)
{
    __m256 acc[R][2];
#pragma GCC unroll 6
    for (int r = 0; r < R; ++r)
        acc[r][0] = acc[r][1] = _mm256_setzero_ps();
    for (std::int64_t kk = 0; kk < depth; ++kk) {
        const __m256 b0 = load8(packedB + kk * 16);
        const __m256 b1 = load8(packedB + kk * 16 + 8);
#pragma GCC unroll 6
        for (int r = 0; r < R; ++r) {
            const __m256 av = _mm256_broadcast_ss(a + r * lda + kk);
            acc[r][0] = _mm256_fmadd_ps(av, b0, acc[r][0]);
            acc[r][1] = _mm256_fmadd_ps(av, b1, acc[r][1]);
        }
    }
#pragma GCC unroll 6
    for (int r = 0; r < R; ++r) {
        float* row = out + r * ldo;
        _mm256_storeu_ps(row, _mm256_add_ps(_mm256_loadu_ps(row), acc[r][0]));
        _mm256_storeu_ps(row + 8, _mm256_add_ps(_mm256_loadu_ps(row + 8), acc[r][1]));
    }
}

// `generic` multiplies nothing here (its callers take BLAS); it keeps the AVX2 layout so that
// the sizes asked of it stay defined.
template <class W>
const Shape<W>& shapeOf(CpuLevel level)
{
    static constexpr TileKernel<W> avx512[] = {
        tileAvx512<1, W>, tileAvx512<2, W>, tileAvx512<3, W>, tileAvx512<4, W>,  tileAvx512<5, W>,  tileAvx512<6, W>,
        tileAvx512<7, W>, tileAvx512<8, W>, tileAvx512<9, W>, tileAvx512<10, W>, tileAvx512<11, W>, tileAvx512<12, W>};
    static constexpr TileKernel<W> avx2[] = {tileAvx2<1, W>, tileAvx2<2, W>, tileAvx2<3, W>,
                                             tileAvx2<4, W>, tileAvx2<5, W>, tileAvx2<6, W>};
    static constexpr Shape<W> wide{12, 32, avx512}, narrow{6, 16, avx2};
    static constexpr LevelTable<Shape<W>> shapes{narrow, narrow, wide, wide};
    return shapes[level];
}

// One panel of B for depth k0..k0+kb, depth-major, zero beyond column n.
template <class W>
void packPanel(const Shape<W>& s, const W* b, std::int64_t ldb, std::int64_t n, std::int64_t k0, std::int64_t kb,
               std::int64_t j0, W* panel)
{
    for (std::int64_t col = 0; col < s.columns; ++col) {
        const std::int64_t j = j0 + col;
        const W* src = j < n ? b + j * ldb + k0 : nullptr;
        for (std::int64_t kk = 0; kk < kb; ++kk)
            panel[kk * s.columns + col] = src ? src[kk] : W{};
    }
}

// C columns [0, nb) over depth k0..k0+kb from packed panels (panel p at panels + p*kb*columns),
// a band of A rows against all the panels. Bands are of near-equal height up to the tile's
// (75 rows as 10 x 6 + 3 x 5, not 12 x 6 + 3): a low band has too few accumulators to hide
// the FMA latency and runs at a fraction of the speed.
template <class W>
void multiplyBlock(const Shape<W>& s, std::int64_t m, const float* a, std::int64_t lda, std::int64_t k0,
                   std::int64_t kb, const W* panels, std::int64_t nb, float* c, std::int64_t ldc)
{
    thread_local std::vector<float> tile;
    tile.resize(static_cast<std::size_t>(s.rows * s.columns));
    const std::int64_t count = (nb + s.columns - 1) / s.columns;
    const std::int64_t bands = (m + s.rows - 1) / s.rows;
    for (std::int64_t i = 0, m0 = 0, mb = 0; i < bands; ++i, m0 += mb) {
        mb = m / bands + (i < m % bands ? 1 : 0);
        const TileKernel<W> kernel = s.tiles[mb - 1];
        const float* band = a + m0 * lda + k0;
        for (std::int64_t p = 0; p < count; ++p) {
            const W* panel = panels + p * kb * s.columns;
            const std::int64_t cols = std::min(s.columns, nb - p * s.columns);
            if (cols == s.columns) {
                kernel(band, lda, panel, kb, c + m0 * ldc + p * s.columns, ldc);
                continue;
            }
            std::fill(tile.begin(), tile.end(), 0.0f);
            kernel(band, lda, panel, kb, tile.data(), s.columns);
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

template <class W>
void packAll(CpuLevel level, std::int64_t n, std::int64_t k, const W* b, std::int64_t ldb, W* packed,
             std::int64_t firstPanel, std::int64_t endPanel)
{
    const Shape<W> s = shapeOf<W>(level);
    const std::int64_t panels = weightPanels(level, n);
    for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
        const std::int64_t kb = std::min(depthBlock, k - k0);
        for (std::int64_t p = firstPanel; p < std::min(endPanel, panels); ++p)
            packPanel(s, b, ldb, n, k0, kb, p * s.columns, packed + k0 * panels * s.columns + p * kb * s.columns);
    }
}

template <class W>
void multiplyPacked(CpuLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                    const W* packed, float* c, std::int64_t ldc, std::int64_t n0, std::int64_t n1)
{
    const Shape<W> s = shapeOf<W>(level);
    const std::int64_t panels = weightPanels(level, n);
    if (n1 < 0 || n1 > n)
        n1 = n;
    if (n0 >= n1)
        return;
    clear(m, n0, n1, c, ldc);
    for (std::int64_t j0 = n0; j0 < n1; j0 += gemmColumnBlock) {
        const std::int64_t nb = std::min(gemmColumnBlock, n1 - j0);
        for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
            const std::int64_t kb = std::min(depthBlock, k - k0);
            const W* block = packed + k0 * panels * s.columns + (j0 / s.columns) * kb * s.columns;
            multiplyBlock(s, m, a, lda, k0, kb, block, nb, c + j0, ldc);
        }
    }
}

} // namespace

void gemm(CpuLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
          const float* b, std::int64_t ldb, float* c, std::int64_t ldc)
{
    const Shape<float> s = shapeOf<float>(level);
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

std::int64_t gemmPanelWidth(CpuLevel level)
{
    return shapeOf<float>(level).columns;
}

std::int64_t weightPanels(CpuLevel level, std::int64_t n)
{
    const std::int64_t w = gemmPanelWidth(level);
    return (n + w - 1) / w;
}

std::int64_t packedWeightsSize(CpuLevel level, std::int64_t n, std::int64_t k)
{
    return k * weightPanels(level, n) * gemmPanelWidth(level);
}

void packWeights(CpuLevel level, std::int64_t n, std::int64_t k, const float* b, std::int64_t ldb, float* packed,
                 std::int64_t firstPanel, std::int64_t endPanel)
{
    packAll(level, n, k, b, ldb, packed, firstPanel, endPanel);
}

void packWeights(CpuLevel level, std::int64_t n, std::int64_t k, const std::uint16_t* b, std::int64_t ldb,
                 std::uint16_t* packed, std::int64_t firstPanel, std::int64_t endPanel)
{
    packAll(level, n, k, b, ldb, packed, firstPanel, endPanel);
}

void gemmPacked(CpuLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                const float* packed, float* c, std::int64_t ldc, std::int64_t n0, std::int64_t n1)
{
    multiplyPacked(level, m, n, k, a, lda, packed, c, ldc, n0, n1);
}

void gemmPacked(CpuLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                const std::uint16_t* packed, float* c, std::int64_t ldc, std::int64_t n0, std::int64_t n1)
{
    multiplyPacked(level, m, n, k, a, lda, packed, c, ldc, n0, n1);
}

} // namespace vesmar::engines
