#include "common/GemmInt8.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesmar::engines {

namespace {

#define VESMAR_VNNI __attribute__((target("avx512f,avx512bw,avx512vnni")))
#define VESMAR_AVX2 __attribute__((target("avx2,fma")))

// A panel's weights (or the tiles' working set of them) that stay in L2 while row bands pass.
constexpr std::int64_t panelGroupBytes = 256 * 1024;

inline std::int32_t load32(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// out (R rows x panel columns) = the rows' products with one panel, scaled back to floats.
// The panel holds, per group of four depths, the panel's columns' four bytes side by side.
using Tile = void (*)(const std::uint8_t* a, std::int64_t lda, const std::int8_t* panel, std::int64_t quads,
                      const float* rowScales, const float* columnScales, const std::int32_t* sums, float* out,
                      std::int64_t ldo);

// acc += a (unsigned bytes) . b (signed bytes), four pairs per lane. Written as an instruction
// so that GCC keeps each accumulator in its register: with the intrinsic it copies and spills
// them on every step.
VESMAR_VNNI inline __m512i dotBytes(__m512i acc, __m512i a, __m512i b)
{
    asm("vpdpbusd %2, %1, %0" : "+v"(acc) : "v"(a), "v"(b));
    return acc;
}

// Activations as unsigned bytes (value + 128): vpdpbusd takes unsigned times signed, and the
// offset's share, 128 x the row's weight sum, comes off at the end.
template <int R>
VESMAR_VNNI void tileVnni(const std::uint8_t* a, std::int64_t lda, const std::int8_t* panel, std::int64_t quads,
                          const float* rowScales, const float* columnScales, const std::int32_t* sums, float* out,
                          std::int64_t ldo)
{
    __m512i acc[R][2];
#pragma GCC unroll 12
    for (int r = 0; r < R; ++r)
        acc[r][0] = acc[r][1] = _mm512_setzero_si512();
    for (std::int64_t q = 0; q < quads; ++q) {
        const __m512i b0 = _mm512_loadu_si512(panel + q * 128);
        const __m512i b1 = _mm512_loadu_si512(panel + q * 128 + 64);
#pragma GCC unroll 12
        for (int r = 0; r < R; ++r) {
            const __m512i av = _mm512_set1_epi32(load32(a + r * lda + q * 4));
            acc[r][0] = dotBytes(acc[r][0], av, b0);
            acc[r][1] = dotBytes(acc[r][1], av, b1);
        }
    }
    const __m512i s0 = _mm512_loadu_si512(sums), s1 = _mm512_loadu_si512(sums + 16);
    const __m512 c0 = _mm512_loadu_ps(columnScales), c1 = _mm512_loadu_ps(columnScales + 16);
#pragma GCC unroll 12
    for (int r = 0; r < R; ++r) {
        const __m512 rs = _mm512_set1_ps(rowScales[r]);
        _mm512_storeu_ps(out + r * ldo, _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(0xffff, _mm512_sub_epi32(acc[r][0], s0)),
                                                      _mm512_mul_ps(c0, rs)));
        _mm512_storeu_ps(out + r * ldo + 16, _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(0xffff, _mm512_sub_epi32(acc[r][1], s1)),
                                                           _mm512_mul_ps(c1, rs)));
    }
}

// Without VNNI: signed activations; |a| times the weight with a's sign stays within
// vpmaddubsw's int16 pairs as both are within [-127, 127].
template <int R>
VESMAR_AVX2 void tileAvx2(const std::uint8_t* a, std::int64_t lda, const std::int8_t* panel, std::int64_t quads,
                          const float* rowScales, const float* columnScales, const std::int32_t*, float* out,
                          std::int64_t ldo)
{
    __m256i acc[R][2];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r)
        acc[r][0] = acc[r][1] = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    for (std::int64_t q = 0; q < quads; ++q) {
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(panel + q * 64));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(panel + q * 64 + 32));
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const __m256i av = _mm256_set1_epi32(load32(a + r * lda + q * 4));
            const __m256i magnitude = _mm256_abs_epi8(av);
            acc[r][0] = _mm256_add_epi32(
                acc[r][0], _mm256_madd_epi16(_mm256_maddubs_epi16(magnitude, _mm256_sign_epi8(b0, av)), ones));
            acc[r][1] = _mm256_add_epi32(
                acc[r][1], _mm256_madd_epi16(_mm256_maddubs_epi16(magnitude, _mm256_sign_epi8(b1, av)), ones));
        }
    }
    const __m256 c0 = _mm256_loadu_ps(columnScales), c1 = _mm256_loadu_ps(columnScales + 8);
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        const __m256 rs = _mm256_set1_ps(rowScales[r]);
        _mm256_storeu_ps(out + r * ldo, _mm256_mul_ps(_mm256_cvtepi32_ps(acc[r][0]), _mm256_mul_ps(c0, rs)));
        _mm256_storeu_ps(out + r * ldo + 8, _mm256_mul_ps(_mm256_cvtepi32_ps(acc[r][1]), _mm256_mul_ps(c1, rs)));
    }
}

struct Shape {
    std::int64_t rows, columns;
    const Tile* tiles; // tiles[r - 1] takes r rows
    std::uint8_t offset; // added to the activations' bytes
};

// As the float products, `generic` keeps the AVX2 layout and multiplies nothing.
const Shape& shapeOf(CpuLevel level)
{
    static constexpr Tile vnni[] = {tileVnni<1>, tileVnni<2>, tileVnni<3>, tileVnni<4>,  tileVnni<5>,  tileVnni<6>,
                                    tileVnni<7>, tileVnni<8>, tileVnni<9>, tileVnni<10>, tileVnni<11>, tileVnni<12>};
    static constexpr Tile avx2[] = {tileAvx2<1>, tileAvx2<2>, tileAvx2<3>, tileAvx2<4>};
    static constexpr Shape wide{12, 32, vnni, 128}, narrow{4, 16, avx2, 0};
    static constexpr LevelTable<Shape> shapes{narrow, narrow, narrow, wide};
    return shapes[level];
}

// The same rounding as quantizeRowInt8 (x times 127 / max, to nearest even), eight at a time.
VESMAR_AVX2 float quantizeRowAvx2(const float* x, std::int64_t n, std::uint8_t* q, std::uint8_t offset)
{
    const __m256 magnitudeMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    __m256 top = _mm256_setzero_ps();
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        top = _mm256_max_ps(top, _mm256_and_ps(_mm256_loadu_ps(x + i), magnitudeMask));
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, top);
    float largest = 0.0f;
    for (const float v : lanes)
        largest = std::max(largest, v);
    for (std::int64_t j = i; j < n; ++j)
        largest = std::max(largest, std::fabs(x[j]));
    const float inverse = largest > 0.0f ? 127.0f / largest : 0.0f;
    const __m256 scale = _mm256_set1_ps(inverse);
    const __m128i shift = _mm_set1_epi8(static_cast<char>(offset));
    for (i = 0; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(x + i), scale));
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        const __m128i bytes = _mm_add_epi8(_mm_packs_epi16(words, words), shift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q + i), bytes);
    }
    for (; i < n; ++i)
        q[i] = static_cast<std::uint8_t>(static_cast<int>(std::nearbyint(x[i] * inverse)) + offset);
    return largest / 127.0f;
}

} // namespace

float quantizeRowInt8(const float* x, std::int64_t n, std::int8_t* q)
{
    float largest = 0.0f;
    for (std::int64_t i = 0; i < n; ++i)
        largest = std::max(largest, std::fabs(x[i]));
    const float inverse = largest > 0.0f ? 127.0f / largest : 0.0f;
    for (std::int64_t i = 0; i < n; ++i)
        q[i] = static_cast<std::int8_t>(std::nearbyint(x[i] * inverse));
    return largest / 127.0f;
}

std::int64_t Int8Weights::bytes() const
{
    return static_cast<std::int64_t>(packed.size() + scales.size() * sizeof(float) + sums.size() * sizeof(std::int32_t));
}

std::int64_t int8PanelWidth(CpuLevel level)
{
    return shapeOf(level).columns;
}

std::int64_t int8Panels(CpuLevel level, std::int64_t n)
{
    const std::int64_t w = int8PanelWidth(level);
    return (n + w - 1) / w;
}

Int8Weights packInt8Weights(CpuLevel level, std::int64_t n, std::int64_t k, const float* b, std::int64_t ldb)
{
    const Shape s = shapeOf(level);
    Int8Weights w;
    w.level = level;
    w.n = n;
    w.k = k;
    w.depth = (k + 3) / 4 * 4;
    const std::int64_t panels = int8Panels(level, n), padded = panels * s.columns;
    w.packed.assign(static_cast<std::size_t>(padded * w.depth), 0);
    w.scales.assign(static_cast<std::size_t>(padded), 0.0f);
    w.sums.assign(static_cast<std::size_t>(padded), 0);
    std::vector<std::int8_t> row(static_cast<std::size_t>(k));
    for (std::int64_t j = 0; j < n; ++j) {
        w.scales[static_cast<std::size_t>(j)] = quantizeRowInt8(b + j * ldb, k, row.data());
        std::int32_t sum = 0;
        const std::int64_t p = j / s.columns, col = j % s.columns;
        std::int8_t* panel = w.packed.data() + p * w.depth * s.columns;
        for (std::int64_t i = 0; i < k; ++i) {
            sum += row[static_cast<std::size_t>(i)];
            panel[(i / 4) * s.columns * 4 + col * 4 + i % 4] = row[static_cast<std::size_t>(i)];
        }
        w.sums[static_cast<std::size_t>(j)] = s.offset * sum;
    }
    return w;
}

void prepareInt8Rows(const Int8Weights& weights, std::int64_t m, Int8Rows& rows)
{
    rows.m = m;
    rows.depth = weights.depth;
    rows.values.resize(static_cast<std::size_t>(m * weights.depth));
    rows.scales.resize(static_cast<std::size_t>(m));
}

void quantizeInt8Rows(const Int8Weights& weights, const float* a, std::int64_t lda, Int8Rows& rows, std::int64_t r0,
                      std::int64_t r1)
{
    const std::uint8_t offset = shapeOf(weights.level).offset;
    for (std::int64_t r = r0; r < r1; ++r) {
        std::uint8_t* q = rows.values.data() + r * rows.depth;
        rows.scales[static_cast<std::size_t>(r)] = quantizeRowAvx2(a + r * lda, weights.k, q, offset);
        std::fill(q + weights.k, q + rows.depth, offset); // zero activations against zero weights
    }
}

void gemmInt8(const Int8Weights& weights, const Int8Rows& rows, float* c, std::int64_t ldc, std::int64_t n0,
              std::int64_t n1)
{
    const Shape s = shapeOf(weights.level);
    if (n1 < 0 || n1 > weights.n)
        n1 = weights.n;
    if (n0 >= n1 || rows.m == 0)
        return;
    const std::int64_t panelBytes = weights.depth * s.columns, quads = weights.depth / 4;
    const std::int64_t group = std::max<std::int64_t>(1, panelGroupBytes / panelBytes);
    const std::int64_t p0 = n0 / s.columns, p1 = (n1 + s.columns - 1) / s.columns;
    thread_local std::vector<float> tile;
    tile.resize(static_cast<std::size_t>(s.rows * s.columns));
    for (std::int64_t g = p0; g < p1; g += group) {
        const std::int64_t gEnd = std::min(p1, g + group);
        for (std::int64_t m0 = 0; m0 < rows.m; m0 += s.rows) {
            const std::int64_t mb = std::min(s.rows, rows.m - m0);
            const Tile kernel = s.tiles[mb - 1];
            const std::uint8_t* band = rows.values.data() + m0 * rows.depth;
            const float* rowScales = rows.scales.data() + m0;
            for (std::int64_t p = g; p < gEnd; ++p) {
                const std::int64_t j0 = p * s.columns;
                const std::int8_t* panel = weights.packed.data() + p * panelBytes;
                const float* columnScales = weights.scales.data() + j0;
                const std::int32_t* sums = weights.sums.data() + j0;
                const std::int64_t cols = std::min(s.columns, n1 - j0);
                if (cols == s.columns) {
                    kernel(band, rows.depth, panel, quads, rowScales, columnScales, sums, c + m0 * ldc + j0, ldc);
                    continue;
                }
                kernel(band, rows.depth, panel, quads, rowScales, columnScales, sums, tile.data(), s.columns);
                for (std::int64_t r = 0; r < mb; ++r)
                    std::copy_n(tile.data() + r * s.columns, cols, c + (m0 + r) * ldc + j0);
            }
        }
    }
}

} // namespace vesmar::engines
