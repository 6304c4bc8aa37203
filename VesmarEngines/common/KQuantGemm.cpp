#include "common/KQuantGemm.h"
#include "common/StreamPrefetch.h"

#include "common/KQuantBlocks.h"
#include "common/Kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesmar::engines {

namespace {

using namespace kquant;

constexpr std::int64_t panelRows = kQuantPanelRows;

#define VESMAR_VNNI __attribute__((target("avx512f,avx512bw,avx512vnni")))
#define VESMAR_AVX2 __attribute__((target("avx2,fma,f16c")))

// Values per sub-block with its own scale and offset.
constexpr int subBlockLength(GgufType type)
{
    return type == GgufType::q4_K || type == GgufType::q5_K ? 32 : 16;
}

// q2_K / q3_K sub-block scales and offsets: value = scale * level + offset.
void lowBitScales(GgufType type, const std::uint8_t* b, float* scale, float* offset)
{
    if (type == GgufType::q2_K) {
        const float d = halfToFloat(readU16(b + 80)), dmin = halfToFloat(readU16(b + 82));
        for (int s = 0; s < 16; ++s) {
            scale[s] = d * float(b[s] & 0x0f);
            offset[s] = -dmin * float(b[s] >> 4);
        }
        return;
    }
    const float d = halfToFloat(readU16(b + 108));
    std::int8_t sc[16];
    q3KScales(b + 96, sc);
    for (int s = 0; s < 16; ++s) {
        scale[s] = d * float(sc[s]);
        offset[s] = -4.0f * scale[s];
    }
}

// One super-block as unsigned levels q and per sub-block value = scale * q + offset.
void unpackSuperBlock(GgufType type, const std::byte* block, std::uint8_t* q, float* scale, float* offset)
{
    const auto* b = reinterpret_cast<const std::uint8_t*>(block);
    if (type == GgufType::q2_K || type == GgufType::q3_K) {
        // Two bits of value v at byte 32 * (v / 128) + v % 32, bit 2 * ((v / 32) % 4); q3_K's
        // third bit in byte v % 32 of the mask, bit v / 32.
        const bool third = type == GgufType::q3_K;
        const std::uint8_t* qs = b + (third ? 32 : 16);
        for (int v = 0; v < superBlock; ++v) {
            int level = (qs[32 * (v / 128) + v % 32] >> (2 * ((v / 32) % 4))) & 3;
            if (third)
                level |= ((b[v % 32] >> (v / 32)) & 1) << 2;
            q[v] = static_cast<std::uint8_t>(level);
        }
        lowBitScales(type, b, scale, offset);
        return;
    }
    if (type == GgufType::q6_K) {
        const std::uint8_t* ql = b;
        const std::uint8_t* qh = b + 128;
        const auto* sc = reinterpret_cast<const std::int8_t*>(b + 192);
        const float d = halfToFloat(readU16(block + 208));
        for (int half = 0; half < 2; ++half, ql += 64, qh += 32) {
            std::uint8_t* out = q + 128 * half;
            for (int l = 0; l < 32; ++l) {
                out[l] = static_cast<std::uint8_t>((ql[l] & 0x0f) | ((qh[l] & 3) << 4));
                out[l + 32] = static_cast<std::uint8_t>((ql[l + 32] & 0x0f) | (((qh[l] >> 2) & 3) << 4));
                out[l + 64] = static_cast<std::uint8_t>((ql[l] >> 4) | (((qh[l] >> 4) & 3) << 4));
                out[l + 96] = static_cast<std::uint8_t>((ql[l + 32] >> 4) | (((qh[l] >> 6) & 3) << 4));
            }
        }
        for (int j = 0; j < 16; ++j) {
            scale[j] = d * float(sc[j]);
            offset[j] = -32.0f * scale[j];
        }
        return;
    }
    const bool fifth = type == GgufType::q5_K;
    const float d = halfToFloat(readU16(block)), dmin = halfToFloat(readU16(block + 2));
    const std::uint8_t* scales = b + 4;
    const std::uint8_t* qh = b + 16;
    const std::uint8_t* ql = fifth ? b + 48 : b + 16;
    for (int j = 0; j < 4; ++j, ql += 32) {
        for (int l = 0; l < 32; ++l) {
            int lo = ql[l] & 0x0f, hi = ql[l] >> 4;
            if (fifth) {
                lo |= ((qh[l] >> (2 * j)) & 1) << 4;
                hi |= ((qh[l] >> (2 * j + 1)) & 1) << 4;
            }
            q[64 * j + l] = static_cast<std::uint8_t>(lo);
            q[64 * j + 32 + l] = static_cast<std::uint8_t>(hi);
        }
    }
    for (int j = 0; j < 8; ++j) {
        int s, m;
        scaleMin(j, scales, s, m);
        scale[j] = d * float(s);
        offset[j] = -dmin * float(m);
    }
}

VESMAR_AVX2 inline __m256i load(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VESMAR_AVX2 inline void store(std::uint8_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The same with AVX2: the levels of 32 values at a time.
VESMAR_AVX2 void unpackSuperBlockAvx2(GgufType type, const std::byte* block, std::uint8_t* q, float* scale,
                                      float* offset)
{
    const auto* b = reinterpret_cast<const std::uint8_t*>(block);
    const __m256i low4 = _mm256_set1_epi8(0x0f);
    if (type == GgufType::q2_K || type == GgufType::q3_K) {
        const bool third = type == GgufType::q3_K;
        const __m256i three = _mm256_set1_epi8(3), four = _mm256_set1_epi8(4);
        const __m256i mask = third ? load(b) : _mm256_setzero_si256();
        for (int half = 0; half < 2; ++half) {
            const __m256i raw = load(b + (third ? 32 : 16) + 32 * half);
            for (int j = 0; j < 4; ++j) {
                __m256i level = _mm256_and_si256(_mm256_srl_epi16(raw, _mm_cvtsi32_si128(2 * j)), three);
                if (third) {
                    const __m256i bit = _mm256_set1_epi8(static_cast<char>(1 << (4 * half + j)));
                    level = _mm256_or_si256(level, _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(mask, bit), bit), four));
                }
                store(q + 128 * half + 32 * j, level);
            }
        }
        lowBitScales(type, b, scale, offset);
        return;
    }
    if (type == GgufType::q6_K) {
        const __m256i bits45 = _mm256_set1_epi8(0x30);
        for (int half = 0; half < 2; ++half) {
            const __m256i l0 = load(b + 64 * half), l1 = load(b + 64 * half + 32), h = load(b + 128 + 32 * half);
            std::uint8_t* out = q + 128 * half;
            // 16-bit shifts: the bits that cross into the neighbouring byte are masked off.
            store(out, _mm256_or_si256(_mm256_and_si256(l0, low4), _mm256_and_si256(_mm256_slli_epi16(h, 4), bits45)));
            store(out + 32,
                  _mm256_or_si256(_mm256_and_si256(l1, low4), _mm256_and_si256(_mm256_slli_epi16(h, 2), bits45)));
            store(out + 64,
                  _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(l0, 4), low4), _mm256_and_si256(h, bits45)));
            store(out + 96, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(l1, 4), low4),
                                            _mm256_and_si256(_mm256_srli_epi16(h, 2), bits45)));
        }
        const auto* sc = reinterpret_cast<const std::int8_t*>(b + 192);
        const float d = _cvtsh_ss(readU16(block + 208));
        for (int j = 0; j < 16; ++j) {
            scale[j] = d * float(sc[j]);
            offset[j] = -32.0f * scale[j];
        }
        return;
    }
    const bool fifth = type == GgufType::q5_K;
    const std::uint8_t* ql = fifth ? b + 48 : b + 16;
    const __m256i h = fifth ? load(b + 16) : _mm256_setzero_si256();
    const __m256i bit4 = _mm256_set1_epi8(0x10);
    for (int j = 0; j < 4; ++j) {
        const __m256i v = load(ql + 32 * j);
        __m256i lo = _mm256_and_si256(v, low4), hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low4);
        if (fifth) {
            const __m256i m0 = _mm256_set1_epi8(static_cast<char>(1 << (2 * j)));
            const __m256i m1 = _mm256_set1_epi8(static_cast<char>(1 << (2 * j + 1)));
            lo = _mm256_or_si256(lo, _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(h, m0), m0), bit4));
            hi = _mm256_or_si256(hi, _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(h, m1), m1), bit4));
        }
        store(q + 64 * j, lo);
        store(q + 64 * j + 32, hi);
    }
    const float d = _cvtsh_ss(readU16(block)), dmin = _cvtsh_ss(readU16(block + 2));
    for (int j = 0; j < 8; ++j) {
        int sc, m;
        scaleMin(j, b + 4, sc, m);
        scale[j] = d * float(sc);
        offset[j] = -dmin * float(m);
    }
}

// A panel: levels [k/4][32 rows][4 values], then scales [k/L][32 rows], then offsets likewise.
struct PanelView {
    const std::uint8_t* levels;
    const float* scales;
    const float* offsets;
};

PanelView viewOf(const std::byte* panel, std::int64_t k, int L)
{
    const auto* levels = reinterpret_cast<const std::uint8_t*>(panel);
    const auto* scales = reinterpret_cast<const float*>(panel + k * panelRows);
    return {levels, scales, scales + (k / L) * panelRows};
}

// Activations as the kernels read them, for rows of one tile.
struct Tile {
    const std::int8_t* values; // row r at values + r * k
    const float* scales;       // row r at scales + r * (k / 256)
    const float* sums;         // sub-block sums, row r at sums + r * (k / L)
    std::int64_t k;
};

// Plain form: the reference for the vector kernels and the path of CPUs without AVX2.
template <int L>
void tileGeneric(int rows, const Tile& t, const PanelView& p, float* out, std::int64_t ldo)
{
    const std::int64_t subBlocks = t.k / L;
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < panelRows; ++col) {
            float total = 0;
            for (std::int64_t b = 0; b < t.k / superBlock; ++b) {
                float block = 0;
                for (std::int64_t s = b * (superBlock / L); s < (b + 1) * (superBlock / L); ++s) {
                    std::int32_t sum = 0;
                    for (std::int64_t i = s * L; i < (s + 1) * L; ++i)
                        sum += std::int32_t(p.levels[((i / 4) * panelRows + col) * 4 + i % 4]) *
                               t.values[r * t.k + i];
                    block += float(sum) * p.scales[s * panelRows + col] +
                             p.offsets[s * panelRows + col] * t.sums[r * subBlocks + s];
                }
                total += block * t.scales[r * (t.k / superBlock) + b];
            }
            out[r * ldo + col] = total;
        }
}

inline std::int32_t load4(const std::int8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The masked form: GCC 12 warns about the unmasked one's uninitialised pass-through.
VESMAR_VNNI inline __m512 toFloats(__m512i v)
{
    return _mm512_maskz_cvtepi32_ps(0xffff, v);
}

// R rows of activations against the panel's 32 columns, as two vectors of 16 lanes.
template <int R, int L>
VESMAR_VNNI void tileVnni(const Tile& t, const PanelView& p, float* out, std::int64_t ldo)
{
    constexpr int perSuper = superBlock / L;
    const std::int64_t subBlocks = t.k / L, superBlocks = t.k / superBlock;
    for (std::int64_t b = 0; b < superBlocks; ++b) {
        __m512 block[R][2];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
            block[r][0] = block[r][1] = _mm512_setzero_ps();
        for (int s = 0; s < perSuper; ++s) {
            const std::int64_t sub = b * perSuper + s;
            __m512i acc[R][2];
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r)
                acc[r][0] = acc[r][1] = _mm512_setzero_si512();
            const std::int64_t first = sub * L;
#pragma GCC unroll 8
            for (int step = 0; step < L / 4; ++step) {
                const std::uint8_t* w = p.levels + (first / 4 + step) * panelRows * 4;
                const __m512i w0 = _mm512_loadu_si512(w), w1 = _mm512_loadu_si512(w + 64);
#pragma GCC unroll 8
                for (int r = 0; r < R; ++r) {
                    const __m512i a = _mm512_set1_epi32(load4(t.values + r * t.k + first + 4 * step));
                    acc[r][0] = _mm512_dpbusd_epi32(acc[r][0], w0, a);
                    acc[r][1] = _mm512_dpbusd_epi32(acc[r][1], w1, a);
                }
            }
            const __m512 s0 = _mm512_loadu_ps(p.scales + sub * panelRows);
            const __m512 s1 = _mm512_loadu_ps(p.scales + sub * panelRows + 16);
            const __m512 o0 = _mm512_loadu_ps(p.offsets + sub * panelRows);
            const __m512 o1 = _mm512_loadu_ps(p.offsets + sub * panelRows + 16);
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                const __m512 sum = _mm512_set1_ps(t.sums[r * subBlocks + sub]);
                block[r][0] = _mm512_fmadd_ps(toFloats(acc[r][0]), s0, block[r][0]);
                block[r][1] = _mm512_fmadd_ps(toFloats(acc[r][1]), s1, block[r][1]);
                block[r][0] = _mm512_fmadd_ps(o0, sum, block[r][0]);
                block[r][1] = _mm512_fmadd_ps(o1, sum, block[r][1]);
            }
        }
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const __m512 d = _mm512_set1_ps(t.scales[r * superBlocks + b]);
            float* row = out + r * ldo;
            if (b == 0) {
                _mm512_storeu_ps(row, _mm512_mul_ps(block[r][0], d));
                _mm512_storeu_ps(row + 16, _mm512_mul_ps(block[r][1], d));
            } else {
                _mm512_storeu_ps(row, _mm512_fmadd_ps(block[r][0], d, _mm512_loadu_ps(row)));
                _mm512_storeu_ps(row + 16, _mm512_fmadd_ps(block[r][1], d, _mm512_loadu_ps(row + 16)));
            }
        }
    }
}

// The AVX2 form: R rows against 16 of the panel's columns (half = 0 or 1) at a time; the
// byte products are summed in pairs to 16 bits (at most 63 * 127 * 2, no saturation) and then
// to 32 bits.
template <int R, int L>
VESMAR_AVX2 void tileAvx2Half(const Tile& t, const PanelView& p, int half, float* out, std::int64_t ldo)
{
    constexpr int perSuper = superBlock / L;
    const std::int64_t subBlocks = t.k / L, superBlocks = t.k / superBlock;
    const __m256i ones = _mm256_set1_epi16(1);
    for (std::int64_t b = 0; b < superBlocks; ++b) {
        __m256 block[R][2];
        for (int r = 0; r < R; ++r)
            block[r][0] = block[r][1] = _mm256_setzero_ps();
        for (int s = 0; s < perSuper; ++s) {
            const std::int64_t sub = b * perSuper + s;
            __m256i acc[R][2];
            for (int r = 0; r < R; ++r)
                acc[r][0] = acc[r][1] = _mm256_setzero_si256();
            const std::int64_t first = sub * L;
#pragma GCC unroll 8
            for (int step = 0; step < L / 4; ++step) {
                const std::uint8_t* w = p.levels + (first / 4 + step) * panelRows * 4 + half * 64;
                const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
                const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 32));
                for (int r = 0; r < R; ++r) {
                    const __m256i a = _mm256_set1_epi32(load4(t.values + r * t.k + first + 4 * step));
                    acc[r][0] = _mm256_add_epi32(acc[r][0], _mm256_madd_epi16(_mm256_maddubs_epi16(w0, a), ones));
                    acc[r][1] = _mm256_add_epi32(acc[r][1], _mm256_madd_epi16(_mm256_maddubs_epi16(w1, a), ones));
                }
            }
            const float* sc = p.scales + sub * panelRows + half * 16;
            const float* of = p.offsets + sub * panelRows + half * 16;
            for (int r = 0; r < R; ++r) {
                const __m256 sum = _mm256_set1_ps(t.sums[r * subBlocks + sub]);
                block[r][0] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(acc[r][0]), _mm256_loadu_ps(sc), block[r][0]);
                block[r][1] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(acc[r][1]), _mm256_loadu_ps(sc + 8), block[r][1]);
                block[r][0] = _mm256_fmadd_ps(_mm256_loadu_ps(of), sum, block[r][0]);
                block[r][1] = _mm256_fmadd_ps(_mm256_loadu_ps(of + 8), sum, block[r][1]);
            }
        }
        for (int r = 0; r < R; ++r) {
            const __m256 d = _mm256_set1_ps(t.scales[r * superBlocks + b]);
            float* row = out + r * ldo + half * 16;
            if (b == 0) {
                _mm256_storeu_ps(row, _mm256_mul_ps(block[r][0], d));
                _mm256_storeu_ps(row + 8, _mm256_mul_ps(block[r][1], d));
            } else {
                _mm256_storeu_ps(row, _mm256_fmadd_ps(block[r][0], d, _mm256_loadu_ps(row)));
                _mm256_storeu_ps(row + 8, _mm256_fmadd_ps(block[r][1], d, _mm256_loadu_ps(row + 8)));
            }
        }
    }
}

template <int R, int L>
void tileAvx2(const Tile& t, const PanelView& p, float* out, std::int64_t ldo)
{
    tileAvx2Half<R, L>(t, p, 0, out, ldo);
    tileAvx2Half<R, L>(t, p, 1, out, ldo);
}

using TileKernel = void (*)(const Tile&, const PanelView&, float*, std::int64_t);

constexpr int vnniRows = 6;
constexpr int avx2Rows = 3;

template <int R, int L>
void tileGenericRows(const Tile& t, const PanelView& p, float* out, std::int64_t ldo)
{
    tileGeneric<L>(R, t, p, out, ldo);
}

// A level's tiles: tiles[r - 1] takes r rows of activations, up to `most`.
struct TileKernels {
    int most;
    TileKernel tiles[vnniRows];
};

template <int L>
const LevelTable<TileKernels>& tileKernels()
{
    static constexpr TileKernels generic{1, {tileGenericRows<1, L>}};
    static constexpr TileKernels avx2{avx2Rows, {tileAvx2<1, L>, tileAvx2<2, L>, tileAvx2<3, L>}};
    static constexpr TileKernels vnni{vnniRows, {tileVnni<1, L>, tileVnni<2, L>, tileVnni<3, L>,
                                                 tileVnni<4, L>, tileVnni<5, L>, tileVnni<6, L>}};
    static constexpr LevelTable<TileKernels> table{generic, avx2, avx2, vnni};
    return table;
}

template <int L>
void multiplyPanel(CpuLevel level, const PanelView& p, const Q8Batch& x, std::int64_t columns, float* c,
                   std::int64_t ldc)
{
    const std::int64_t k = x.columns;
    const float* sums = L == 16 ? x.sums16.data() : x.sums32.data();
    const TileKernels& kernels = tileKernels<L>()[level];
    float tile[vnniRows * panelRows];
    for (std::int64_t r0 = 0; r0 < x.rows; r0 += kernels.most) {
        const int rows = static_cast<int>(std::min<std::int64_t>(kernels.most, x.rows - r0));
        const Tile t{x.values.data() + r0 * k, x.scales.data() + r0 * (k / superBlock), sums + r0 * (k / L), k};
        const bool whole = columns == panelRows;
        float* out = whole ? c + r0 * ldc : tile;
        const std::int64_t ldo = whole ? ldc : panelRows;
        kernels.tiles[rows - 1](t, p, out, ldo);
        if (!whole)
            for (int r = 0; r < rows; ++r)
                std::copy(tile + r * panelRows, tile + r * panelRows + columns, c + (r0 + r) * ldc);
    }
}

using Unpack = void (*)(GgufType type, const std::byte* block, std::uint8_t* q, float* scale, float* offset);
constexpr LevelTable<Unpack> unpackers{unpackSuperBlock, unpackSuperBlockAvx2, unpackSuperBlockAvx2,
                                       unpackSuperBlockAvx2};

int nearest(float v)
{
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

bool hasKQuantGemm(GgufType type)
{
    switch (type) {
    case GgufType::q2_K: case GgufType::q3_K: case GgufType::q4_K: case GgufType::q5_K: case GgufType::q6_K: return true;
    default: return false;
    }
}

void resizeQ8Batch(Q8Batch& batch, std::int64_t rows, std::int64_t columns)
{
    batch.rows = rows;
    batch.columns = columns;
    batch.values.resize(static_cast<std::size_t>(rows * columns));
    batch.scales.resize(static_cast<std::size_t>(rows * (columns / superBlock)));
    batch.sums16.resize(static_cast<std::size_t>(rows * (columns / 16)));
    batch.sums32.resize(static_cast<std::size_t>(rows * (columns / 32)));
}

void quantizeQ8BatchRows(const float* x, std::int64_t ldx, std::int64_t r0, std::int64_t r1, Q8Batch& batch)
{
    const std::int64_t k = batch.columns;
    for (std::int64_t r = r0; r < r1; ++r) {
        const float* row = x + r * ldx;
        std::int8_t* q = batch.values.data() + r * k;
        for (std::int64_t b = 0; b < k / superBlock; ++b) {
            const float* v = row + b * superBlock;
            float amax = 0;
            for (int i = 0; i < superBlock; ++i)
                amax = std::max(amax, std::fabs(v[i]));
            const float d = amax / 127.0f, inverse = d > 0 ? 1.0f / d : 0.0f;
            batch.scales[r * (k / superBlock) + b] = d;
            std::int8_t* qb = q + b * superBlock;
            for (int i = 0; i < superBlock; ++i)
                qb[i] = static_cast<std::int8_t>(std::clamp(nearest(v[i] * inverse), -127, 127));
            for (int g = 0; g < 16; ++g) {
                std::int32_t sum = 0;
                for (int i = 16 * g; i < 16 * g + 16; ++i)
                    sum += qb[i];
                batch.sums16[r * (k / 16) + b * 16 + g] = float(sum);
            }
            for (int g = 0; g < 8; ++g)
                batch.sums32[r * (k / 32) + b * 8 + g] =
                    batch.sums16[r * (k / 16) + b * 16 + 2 * g] + batch.sums16[r * (k / 16) + b * 16 + 2 * g + 1];
        }
    }
}

std::size_t kQuantPanelBytes(GgufType type, std::int64_t k)
{
    const std::int64_t subBlocks = k / subBlockLength(type);
    return static_cast<std::size_t>(k * panelRows + 2 * subBlocks * panelRows * std::int64_t(sizeof(float)));
}

void packKQuantPanel(CpuLevel level, GgufType type, const std::byte* rows, std::size_t rowBytes, std::int64_t n, std::int64_t r0,
                     std::int64_t k, std::byte* panel)
{
    const int L = subBlockLength(type);
    const int perSuper = static_cast<int>(superBlock / L);
    const std::size_t blockBytes = ggufBlockBytes(type);
    auto* levels = reinterpret_cast<std::uint8_t*>(panel);
    auto* scales = reinterpret_cast<float*>(panel + k * panelRows);
    float* offsets = scales + (k / L) * panelRows;
    alignas(64) std::uint8_t q[superBlock];
    float scale[16], offset[16];
    const Unpack unpack = unpackers[level];
    for (std::int64_t i = 0; i < panelRows; ++i) {
        const std::int64_t r = r0 + i;
        for (std::int64_t b = 0; b < k / superBlock; ++b) {
            if (r < n) {
                const std::byte* block = rows + std::size_t(r) * rowBytes + std::size_t(b) * blockBytes;
                // The panel's rows lie one after another: fetch ahead of the hardware prefetcher,
                // which stops at page boundaries.
                prefetchStream(block, blockBytes);
                unpack(type, block, q, scale, offset);
            } else {
                std::fill(q, q + superBlock, 0);
                std::fill(scale, scale + 16, 0.0f);
                std::fill(offset, offset + 16, 0.0f);
            }
            std::uint8_t* dst = levels + (b * (superBlock / 4) * panelRows + i) * 4;
            for (int step = 0; step < superBlock / 4; ++step)
                std::memcpy(dst + step * panelRows * 4, q + 4 * step, 4);
            for (int s = 0; s < perSuper; ++s) {
                scales[(b * perSuper + s) * panelRows + i] = scale[s];
                offsets[(b * perSuper + s) * panelRows + i] = offset[s];
            }
        }
    }
}

void multiplyKQuantPanel(CpuLevel level, GgufType type, const std::byte* panel, const Q8Batch& batch,
                         std::int64_t n, std::int64_t r0, float* c, std::int64_t ldc)
{
    const std::int64_t columns = std::min(panelRows, n - r0);
    if (columns <= 0)
        return;
    if (subBlockLength(type) == 16)
        multiplyPanel<16>(level, viewOf(panel, batch.columns, 16), batch, columns, c + r0, ldc);
    else
        multiplyPanel<32>(level, viewOf(panel, batch.columns, 32), batch, columns, c + r0, ldc);
}

} // namespace vesmar::engines
