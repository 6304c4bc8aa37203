#include "common/KQuants.h"

#include "common/KQuantBlocks.h"
#include "common/Kernels.h"
#include "common/StreamPrefetch.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesmar::engines {

namespace {

using namespace kquant;


void dequantizeQ4K(const std::uint8_t* b, float* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += q4KBytes) {
        const float d = halfToFloat(readU16(b)), dmin = halfToFloat(readU16(b + 2));
        const std::uint8_t* scales = b + 4;
        const std::uint8_t* q = b + 16;
        for (int j = 0; j < 4; ++j, q += 32) {
            int s0, m0, s1, m1;
            scaleMin(2 * j, scales, s0, m0);
            scaleMin(2 * j + 1, scales, s1, m1);
            for (int l = 0; l < 32; ++l) {
                y[i + 64 * j + l] = d * s0 * (q[l] & 0x0f) - dmin * m0;
                y[i + 64 * j + 32 + l] = d * s1 * (q[l] >> 4) - dmin * m1;
            }
        }
    }
}

void dequantizeQ5K(const std::uint8_t* b, float* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += q5KBytes) {
        const float d = halfToFloat(readU16(b)), dmin = halfToFloat(readU16(b + 2));
        const std::uint8_t* scales = b + 4;
        const std::uint8_t* qh = b + 16;
        const std::uint8_t* q = b + 48;
        for (int j = 0; j < 4; ++j, q += 32) {
            int s0, m0, s1, m1;
            scaleMin(2 * j, scales, s0, m0);
            scaleMin(2 * j + 1, scales, s1, m1);
            for (int l = 0; l < 32; ++l) {
                const int lo = (q[l] & 0x0f) | (((qh[l] >> (2 * j)) & 1) << 4);
                const int hi = (q[l] >> 4) | (((qh[l] >> (2 * j + 1)) & 1) << 4);
                y[i + 64 * j + l] = d * s0 * lo - dmin * m0;
                y[i + 64 * j + 32 + l] = d * s1 * hi - dmin * m1;
            }
        }
    }
}

void dequantizeQ6K(const std::uint8_t* b, float* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += q6KBytes) {
        const std::uint8_t* ql = b;
        const std::uint8_t* qh = b + 128;
        const auto* sc = reinterpret_cast<const std::int8_t*>(b + 192);
        const float d = halfToFloat(readU16(b + 208));
        for (int half = 0; half < 2; ++half, ql += 64, qh += 32, sc += 8) {
            float* out = y + i + 128 * half;
            for (int l = 0; l < 32; ++l) {
                const int is = l / 16;
                const int q1 = ((ql[l] & 0x0f) | (((qh[l] >> 0) & 3) << 4)) - 32;
                const int q2 = ((ql[l + 32] & 0x0f) | (((qh[l] >> 2) & 3) << 4)) - 32;
                const int q3 = ((ql[l] >> 4) | (((qh[l] >> 4) & 3) << 4)) - 32;
                const int q4 = ((ql[l + 32] >> 4) | (((qh[l] >> 6) & 3) << 4)) - 32;
                out[l] = d * sc[is] * q1;
                out[l + 32] = d * sc[is + 2] * q2;
                out[l + 64] = d * sc[is + 4] * q3;
                out[l + 96] = d * sc[is + 6] * q4;
            }
        }
    }
}

// q2_K and q3_K: sixteen sub-blocks of 16. Value v takes two bits from byte 32 * (v / 128) +
// v % 32 of the quants, at bit 2 * ((v / 32) % 4), and (q3_K) its third bit from byte v % 32 of
// the high-bit mask, at bit v / 32.
inline int lowLevel(const std::uint8_t* qs, int v)
{
    return (qs[32 * (v / 128) + v % 32] >> (2 * ((v / 32) % 4))) & 3;
}

void dequantizeQ2K(const std::uint8_t* b, float* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += q2KBytes, y += superBlock) {
        const float d = halfToFloat(readU16(b + 80)), dmin = halfToFloat(readU16(b + 82));
        for (int v = 0; v < superBlock; ++v) {
            const int sc = b[v / 16];
            y[v] = d * float(sc & 0x0f) * float(lowLevel(b + 16, v)) - dmin * float(sc >> 4);
        }
    }
}

void dequantizeQ3K(const std::uint8_t* b, float* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += q3KBytes, y += superBlock) {
        const float d = halfToFloat(readU16(b + 108));
        for (int v = 0; v < superBlock; ++v) {
            const int level = lowLevel(b + 32, v) | (((b[v % 32] >> (v / 32)) & 1) << 2);
            y[v] = d * float(q3KScale(v / 16, b + 96) - 32) * float(level - 4);
        }
    }
}

float bf16ToFloat(std::uint16_t h)
{
    const std::uint32_t bits = std::uint32_t{h} << 16;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void dequantizeBf16(const std::uint8_t* b, float* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; ++i)
        y[i] = bf16ToFloat(readU16(b + 2 * i));
}

float dotBf16(const std::uint8_t* b, const float* x, std::int64_t n)
{
    float sum = 0;
    for (std::int64_t i = 0; i < n; ++i)
        sum += bf16ToFloat(readU16(b + 2 * i)) * x[i];
    return sum;
}

std::size_t superBlockBytes(GgufType type)
{
    return ggufBlockBytes(type);
}

float dotKGeneric(GgufType type, const std::uint8_t* row, const float* x, std::int64_t n)
{
    float block[superBlock];
    double sum = 0;
    const std::size_t bytes = superBlockBytes(type);
    for (std::int64_t i = 0; i < n; i += superBlock, row += bytes) {
        dequantizeGgufRowGeneric(type, row, block, superBlock);
        float s = 0;
        for (int l = 0; l < superBlock; ++l)
            s += block[l] * x[i + l];
        sum += s;
    }
    return static_cast<float>(sum);
}

// ---- AVX2 + FMA + F16C ----

#define VESMAR_AVX2 __attribute__((target("avx2,fma,f16c")))

VESMAR_AVX2 float sum8(__m256 v)
{
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_movehdup_ps(s));
    return _mm_cvtss_f32(s);
}

VESMAR_AVX2 inline __m256 bytesToFloats(__m128i eightBytes)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eightBytes));
}

VESMAR_AVX2 float dotQ4KAvx2(const std::uint8_t* b, const float* x, std::int64_t n)
{
    const __m128i low4 = _mm_set1_epi8(0x0f);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += superBlock, b += q4KBytes, x += superBlock) {
        const float d = _cvtsh_ss(readU16(b)), dmin = _cvtsh_ss(readU16(b + 2));
        const std::uint8_t* q = b + 16;
        for (int j = 0; j < 4; ++j, q += 32) {
            int s0, m0, s1, m1;
            scaleMin(2 * j, b + 4, s0, m0);
            scaleMin(2 * j + 1, b + 4, s1, m1);
            __m256 p0 = _mm256_setzero_ps(), p1 = _mm256_setzero_ps();
            __m256 x0 = _mm256_setzero_ps(), x1 = _mm256_setzero_ps();
            const float* xs = x + 64 * j;
            for (int k = 0; k < 4; ++k) {
                const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 8 * k));
                const __m256 xa = _mm256_loadu_ps(xs + 8 * k), xb = _mm256_loadu_ps(xs + 32 + 8 * k);
                p0 = _mm256_fmadd_ps(bytesToFloats(_mm_and_si128(raw, low4)), xa, p0);
                p1 = _mm256_fmadd_ps(bytesToFloats(_mm_and_si128(_mm_srli_epi16(raw, 4), low4)), xb, p1);
                x0 = _mm256_add_ps(x0, xa);
                x1 = _mm256_add_ps(x1, xb);
            }
            acc = _mm256_fmadd_ps(_mm256_set1_ps(d * s0), p0, acc);
            acc = _mm256_fmadd_ps(_mm256_set1_ps(d * s1), p1, acc);
            acc = _mm256_fnmadd_ps(_mm256_set1_ps(dmin * m0), x0, acc);
            acc = _mm256_fnmadd_ps(_mm256_set1_ps(dmin * m1), x1, acc);
        }
    }
    return sum8(acc);
}

VESMAR_AVX2 float dotQ5KAvx2(const std::uint8_t* b, const float* x, std::int64_t n)
{
    const __m128i low4 = _mm_set1_epi8(0x0f);
    const __m128i one = _mm_set1_epi8(1);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += superBlock, b += q5KBytes, x += superBlock) {
        const float d = _cvtsh_ss(readU16(b)), dmin = _cvtsh_ss(readU16(b + 2));
        const std::uint8_t* qh = b + 16;
        const std::uint8_t* q = b + 48;
        for (int j = 0; j < 4; ++j, q += 32) {
            int s0, m0, s1, m1;
            scaleMin(2 * j, b + 4, s0, m0);
            scaleMin(2 * j + 1, b + 4, s1, m1);
            const __m128i shiftLo = _mm_cvtsi32_si128(2 * j), shiftHi = _mm_cvtsi32_si128(2 * j + 1);
            __m256 p0 = _mm256_setzero_ps(), p1 = _mm256_setzero_ps();
            __m256 x0 = _mm256_setzero_ps(), x1 = _mm256_setzero_ps();
            const float* xs = x + 64 * j;
            for (int k = 0; k < 4; ++k) {
                const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 8 * k));
                const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(qh + 8 * k));
                // Bytes shifted as 16-bit lanes: the bit kept is still the byte's own after the mask.
                const __m128i hb0 = _mm_slli_epi16(_mm_and_si128(_mm_srl_epi16(high, shiftLo), one), 4);
                const __m128i hb1 = _mm_slli_epi16(_mm_and_si128(_mm_srl_epi16(high, shiftHi), one), 4);
                const __m128i lo = _mm_or_si128(_mm_and_si128(raw, low4), hb0);
                const __m128i hi = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(raw, 4), low4), hb1);
                const __m256 xa = _mm256_loadu_ps(xs + 8 * k), xb = _mm256_loadu_ps(xs + 32 + 8 * k);
                p0 = _mm256_fmadd_ps(bytesToFloats(lo), xa, p0);
                p1 = _mm256_fmadd_ps(bytesToFloats(hi), xb, p1);
                x0 = _mm256_add_ps(x0, xa);
                x1 = _mm256_add_ps(x1, xb);
            }
            acc = _mm256_fmadd_ps(_mm256_set1_ps(d * s0), p0, acc);
            acc = _mm256_fmadd_ps(_mm256_set1_ps(d * s1), p1, acc);
            acc = _mm256_fnmadd_ps(_mm256_set1_ps(dmin * m0), x0, acc);
            acc = _mm256_fnmadd_ps(_mm256_set1_ps(dmin * m1), x1, acc);
        }
    }
    return sum8(acc);
}

VESMAR_AVX2 float dotQ6KAvx2(const std::uint8_t* b, const float* x, std::int64_t n)
{
    const __m128i low4 = _mm_set1_epi8(0x0f);
    const __m128i three = _mm_set1_epi8(3);
    const __m256 offset = _mm256_set1_ps(32.0f);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += superBlock, b += q6KBytes, x += superBlock) {
        const std::uint8_t* ql = b;
        const std::uint8_t* qh = b + 128;
        const auto* sc = reinterpret_cast<const std::int8_t*>(b + 192);
        const float d = _cvtsh_ss(readU16(b + 208));
        for (int half = 0; half < 2; ++half, ql += 64, qh += 32, sc += 8) {
            const float* xs = x + 128 * half;
            for (int l = 0; l < 32; l += 8) {
                const int is = l / 16;
                const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ql + l));
                const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ql + l + 32));
                const __m128i h = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(qh + l));
                const __m128i q1 = _mm_or_si128(_mm_and_si128(a, low4), _mm_slli_epi16(_mm_and_si128(h, three), 4));
                const __m128i q2 = _mm_or_si128(_mm_and_si128(c, low4),
                                                _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(h, 2), three), 4));
                const __m128i q3 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(a, 4), low4),
                                                _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(h, 4), three), 4));
                const __m128i q4 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(c, 4), low4),
                                                _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(h, 6), three), 4));
                const __m256 f1 = _mm256_mul_ps(_mm256_sub_ps(bytesToFloats(q1), offset), _mm256_loadu_ps(xs + l));
                const __m256 f2 = _mm256_mul_ps(_mm256_sub_ps(bytesToFloats(q2), offset), _mm256_loadu_ps(xs + l + 32));
                const __m256 f3 = _mm256_mul_ps(_mm256_sub_ps(bytesToFloats(q3), offset), _mm256_loadu_ps(xs + l + 64));
                const __m256 f4 = _mm256_mul_ps(_mm256_sub_ps(bytesToFloats(q4), offset), _mm256_loadu_ps(xs + l + 96));
                acc = _mm256_fmadd_ps(_mm256_set1_ps(d * sc[is]), f1, acc);
                acc = _mm256_fmadd_ps(_mm256_set1_ps(d * sc[is + 2]), f2, acc);
                acc = _mm256_fmadd_ps(_mm256_set1_ps(d * sc[is + 4]), f3, acc);
                acc = _mm256_fmadd_ps(_mm256_set1_ps(d * sc[is + 6]), f4, acc);
            }
        }
    }
    return sum8(acc);
}

VESMAR_AVX2 void dequantizeQ4KAvx2(const std::uint8_t* b, float* y, std::int64_t n)
{
    const __m128i low4 = _mm_set1_epi8(0x0f);
    for (std::int64_t i = 0; i < n; i += superBlock, b += q4KBytes, y += superBlock) {
        const float d = _cvtsh_ss(readU16(b)), dmin = _cvtsh_ss(readU16(b + 2));
        const std::uint8_t* q = b + 16;
        for (int j = 0; j < 4; ++j, q += 32) {
            int s0, m0, s1, m1;
            scaleMin(2 * j, b + 4, s0, m0);
            scaleMin(2 * j + 1, b + 4, s1, m1);
            const __m256 a0 = _mm256_set1_ps(d * s0), a1 = _mm256_set1_ps(d * s1);
            const __m256 c0 = _mm256_set1_ps(dmin * m0), c1 = _mm256_set1_ps(dmin * m1);
            float* out = y + 64 * j;
            for (int k = 0; k < 4; ++k) {
                const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 8 * k));
                _mm256_storeu_ps(out + 8 * k, _mm256_fmsub_ps(a0, bytesToFloats(_mm_and_si128(raw, low4)), c0));
                _mm256_storeu_ps(out + 32 + 8 * k,
                                 _mm256_fmsub_ps(a1, bytesToFloats(_mm_and_si128(_mm_srli_epi16(raw, 4), low4)), c1));
            }
        }
    }
}

VESMAR_AVX2 void dequantizeQ5KAvx2(const std::uint8_t* b, float* y, std::int64_t n)
{
    const __m128i low4 = _mm_set1_epi8(0x0f);
    const __m128i one = _mm_set1_epi8(1);
    for (std::int64_t i = 0; i < n; i += superBlock, b += q5KBytes, y += superBlock) {
        const float d = _cvtsh_ss(readU16(b)), dmin = _cvtsh_ss(readU16(b + 2));
        const std::uint8_t* qh = b + 16;
        const std::uint8_t* q = b + 48;
        for (int j = 0; j < 4; ++j, q += 32) {
            int s0, m0, s1, m1;
            scaleMin(2 * j, b + 4, s0, m0);
            scaleMin(2 * j + 1, b + 4, s1, m1);
            const __m256 a0 = _mm256_set1_ps(d * s0), a1 = _mm256_set1_ps(d * s1);
            const __m256 c0 = _mm256_set1_ps(dmin * m0), c1 = _mm256_set1_ps(dmin * m1);
            const __m128i shiftLo = _mm_cvtsi32_si128(2 * j), shiftHi = _mm_cvtsi32_si128(2 * j + 1);
            float* out = y + 64 * j;
            for (int k = 0; k < 4; ++k) {
                const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 8 * k));
                const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(qh + 8 * k));
                const __m128i hb0 = _mm_slli_epi16(_mm_and_si128(_mm_srl_epi16(high, shiftLo), one), 4);
                const __m128i hb1 = _mm_slli_epi16(_mm_and_si128(_mm_srl_epi16(high, shiftHi), one), 4);
                const __m128i lo = _mm_or_si128(_mm_and_si128(raw, low4), hb0);
                const __m128i hi = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(raw, 4), low4), hb1);
                _mm256_storeu_ps(out + 8 * k, _mm256_fmsub_ps(a0, bytesToFloats(lo), c0));
                _mm256_storeu_ps(out + 32 + 8 * k, _mm256_fmsub_ps(a1, bytesToFloats(hi), c1));
            }
        }
    }
}

VESMAR_AVX2 void dequantizeQ6KAvx2(const std::uint8_t* b, float* y, std::int64_t n)
{
    const __m128i low4 = _mm_set1_epi8(0x0f);
    const __m128i three = _mm_set1_epi8(3);
    const __m256 offset = _mm256_set1_ps(32.0f);
    for (std::int64_t i = 0; i < n; i += superBlock, b += q6KBytes, y += superBlock) {
        const std::uint8_t* ql = b;
        const std::uint8_t* qh = b + 128;
        const auto* sc = reinterpret_cast<const std::int8_t*>(b + 192);
        const float d = _cvtsh_ss(readU16(b + 208));
        for (int half = 0; half < 2; ++half, ql += 64, qh += 32, sc += 8) {
            float* out = y + 128 * half;
            for (int l = 0; l < 32; l += 8) {
                const int is = l / 16;
                const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ql + l));
                const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ql + l + 32));
                const __m128i h = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(qh + l));
                const __m128i q1 = _mm_or_si128(_mm_and_si128(a, low4), _mm_slli_epi16(_mm_and_si128(h, three), 4));
                const __m128i q2 = _mm_or_si128(_mm_and_si128(c, low4),
                                                _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(h, 2), three), 4));
                const __m128i q3 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(a, 4), low4),
                                                _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(h, 4), three), 4));
                const __m128i q4 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(c, 4), low4),
                                                _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(h, 6), three), 4));
                _mm256_storeu_ps(out + l, _mm256_mul_ps(_mm256_set1_ps(d * sc[is]), _mm256_sub_ps(bytesToFloats(q1), offset)));
                _mm256_storeu_ps(out + l + 32,
                                 _mm256_mul_ps(_mm256_set1_ps(d * sc[is + 2]), _mm256_sub_ps(bytesToFloats(q2), offset)));
                _mm256_storeu_ps(out + l + 64,
                                 _mm256_mul_ps(_mm256_set1_ps(d * sc[is + 4]), _mm256_sub_ps(bytesToFloats(q3), offset)));
                _mm256_storeu_ps(out + l + 96,
                                 _mm256_mul_ps(_mm256_set1_ps(d * sc[is + 6]), _mm256_sub_ps(bytesToFloats(q4), offset)));
            }
        }
    }
}

// q2_K / q3_K levels of the 32 values 128 * half + 32 * j ... + 31, eight at a time (k = 0..3),
// as unsigned bytes (0..3, or 0..7 with q3_K's third bit).
template <bool thirdBit>
VESMAR_AVX2 inline __m128i lowBitLevels8(const std::uint8_t* b, int half, int j, int k)
{
    const std::uint8_t* qs = b + (thirdBit ? 32 : 16) + 32 * half;
    const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(qs + 8 * k));
    __m128i level = _mm_and_si128(_mm_srl_epi16(raw, _mm_cvtsi32_si128(2 * j)), _mm_set1_epi8(3));
    if constexpr (thirdBit) {
        const __m128i mask = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 8 * k));
        const __m128i bit = _mm_and_si128(_mm_srl_epi16(mask, _mm_cvtsi32_si128(4 * half + j)), _mm_set1_epi8(1));
        level = _mm_or_si128(level, _mm_slli_epi16(bit, 2));
    }
    return level;
}

template <bool thirdBit>
VESMAR_AVX2 void dequantizeQ23KAvx2(const std::uint8_t* b, float* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += thirdBit ? q3KBytes : q2KBytes, y += superBlock) {
        // Per sub-block: value = scale * level + offset.
        float scale[16], offset[16];
        if constexpr (thirdBit) {
            const float d = _cvtsh_ss(readU16(b + 108));
            std::int8_t sc[16];
            q3KScales(b + 96, sc);
            for (int s = 0; s < 16; ++s) {
                scale[s] = d * float(sc[s]);
                offset[s] = -4.0f * scale[s];
            }
        } else {
            const float d = _cvtsh_ss(readU16(b + 80)), dmin = _cvtsh_ss(readU16(b + 82));
            for (int s = 0; s < 16; ++s) {
                scale[s] = d * float(b[s] & 0x0f);
                offset[s] = -dmin * float(b[s] >> 4);
            }
        }
        for (int half = 0; half < 2; ++half)
            for (int j = 0; j < 4; ++j) {
                float* out = y + 128 * half + 32 * j;
                for (int k = 0; k < 4; ++k) {
                    const int s = 8 * half + 2 * j + k / 2;
                    _mm256_storeu_ps(out + 8 * k, _mm256_fmadd_ps(_mm256_set1_ps(scale[s]),
                                                                  bytesToFloats(lowBitLevels8<thirdBit>(b, half, j, k)),
                                                                  _mm256_set1_ps(offset[s])));
                }
            }
    }
}

// Float products of the types without a float kernel of their own: a block expanded, then
// multiplied.
VESMAR_AVX2 float dotExpandedAvx2(GgufType type, const std::uint8_t* b, const float* x, std::int64_t n)
{
    alignas(32) float block[superBlock];
    const std::size_t bytes = ggufBlockBytes(type);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += superBlock, b += bytes, x += superBlock) {
        if (type == GgufType::q2_K)
            dequantizeQ23KAvx2<false>(b, block, superBlock);
        else
            dequantizeQ23KAvx2<true>(b, block, superBlock);
        for (int l = 0; l < superBlock; l += 8)
            acc = _mm256_fmadd_ps(_mm256_load_ps(block + l), _mm256_loadu_ps(x + l), acc);
    }
    return sum8(acc);
}

VESMAR_AVX2 inline __m256 bf16ToFloats(const std::uint8_t* p)
{
    const __m256i wide = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_castsi256_ps(_mm256_slli_epi32(wide, 16));
}

VESMAR_AVX2 void dequantizeBf16Avx2(const std::uint8_t* b, float* y, std::int64_t n)
{
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, bf16ToFloats(b + 2 * i));
    dequantizeBf16(b + 2 * i, y + i, n - i);
}

VESMAR_AVX2 float dotBf16Avx2(const std::uint8_t* b, const float* x, std::int64_t n)
{
    __m256 acc0 = _mm256_setzero_ps(), acc1 = _mm256_setzero_ps();
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        acc0 = _mm256_fmadd_ps(bf16ToFloats(b + 2 * i), _mm256_loadu_ps(x + i), acc0);
        acc1 = _mm256_fmadd_ps(bf16ToFloats(b + 2 * i + 16), _mm256_loadu_ps(x + i + 8), acc1);
    }
    for (; i + 8 <= n; i += 8)
        acc0 = _mm256_fmadd_ps(bf16ToFloats(b + 2 * i), _mm256_loadu_ps(x + i), acc0);
    return sum8(_mm256_add_ps(acc0, acc1)) + dotBf16(b + 2 * i, x + i, n - i);
}

VESMAR_AVX2 inline __m256 toFloats(__m256i v)
{
    return _mm256_cvtepi32_ps(v);
}

// The sixteen sums of 16 activations of a block as 16-bit lanes, in order (each is at most
// 16 * 127 in size).
VESMAR_AVX2 inline __m256i sums16AsShorts(const std::int32_t* sums16)
{
    const __m256i packed = _mm256_packs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums16)),
                                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums16 + 8)));
    return _mm256_permute4x64_epi64(packed, 0xd8);
}

// Byte shuffles of eight 16-bit lanes (repeated in both halves of a register): every lane of
// the low half takes lane `low`, every lane of the high half lane `high`.
constexpr short laneBytes(int lane)
{
    return static_cast<short>((2 * lane) | ((2 * lane + 1) << 8));
}
VESMAR_AVX2 inline __m256i repeatLanes(int low, int high)
{
    return _mm256_setr_m128i(_mm_set1_epi16(laneBytes(low)), _mm_set1_epi16(laneBytes(high)));
}

// The fifth bits of q4_K/q5_K values: bit `bit` of each byte of `high`, moved to bit 4.
template <int bit>
[[gnu::always_inline]] VESMAR_AVX2 inline __m256i fifthBits(__m256i high)
{
    const __m256i picked = _mm256_and_si256(high, _mm256_set1_epi8(static_cast<char>(1 << bit)));
    if constexpr (bit < 4)
        return _mm256_slli_epi16(picked, 4 - bit);
    else if constexpr (bit > 4)
        return _mm256_srli_epi16(picked, bit - 4);
    else
        return picked;
}

// Sub-blocks 2j (low nibbles) and 2j + 1 (high nibbles) of a q4_K/q5_K block against their 64
// activations, times their scales (`scales`: the eight as 16-bit lanes in both halves).
template <int j, bool fifthBit>
[[gnu::always_inline]] VESMAR_AVX2 inline __m256i q45Pair(const std::uint8_t* q, __m256i high, const std::int8_t* q8,
                                                          __m256i scales)
{
    const __m256i low4 = _mm256_set1_epi8(0x0f);
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32 * j));
    __m256i lo = _mm256_and_si256(raw, low4);
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(raw, 4), low4);
    if constexpr (fifthBit) {
        lo = _mm256_or_si256(lo, fifthBits<2 * j>(high));
        hi = _mm256_or_si256(hi, fifthBits<2 * j + 1>(high));
    }
    const __m256i xa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q8 + 64 * j));
    const __m256i xb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q8 + 64 * j + 32));
    const __m256i pa =
        _mm256_madd_epi16(_mm256_maddubs_epi16(lo, xa), _mm256_shuffle_epi8(scales, repeatLanes(2 * j, 2 * j)));
    const __m256i pb = _mm256_madd_epi16(_mm256_maddubs_epi16(hi, xb),
                                         _mm256_shuffle_epi8(scales, repeatLanes(2 * j + 1, 2 * j + 1)));
    return _mm256_add_epi32(pa, pb);
}

// Each of the R rows' block, streamAhead further on.
template <int R, std::size_t blockBytes>
[[gnu::always_inline]] inline void prefetchAhead(const std::uint8_t* b, std::size_t rowBytes)
{
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
        prefetchStream<blockBytes>(b + r * rowBytes);
}

// q4_K / q5_K rows against q8 activations, R rows (rowBytes apart) per pass: per pair of
// sub-blocks, byte products summed in 16 then 32 bits with the sub-block scales; the minimums
// times the activations' sums of 16 in one multiply-add per block, taken off in the same float
// accumulator. With R > 1 the activation loads, sums and scales are shared by the rows.
template <bool fifthBit, int R>
VESMAR_AVX2 void dotQ45KQ8Rows(const std::uint8_t* b, std::size_t rowBytes, const std::int8_t* q8, const float* d8,
                               const std::int32_t* sums16, std::int64_t n, float* y)
{
    constexpr std::size_t bytes = fifthBit ? q5KBytes : q4KBytes;
    __m256 acc[R];
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
        acc[r] = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += superBlock, b += bytes, q8 += superBlock, ++d8, sums16 += 16) {
        prefetchAhead<R, bytes>(b, rowBytes);
        const __m256i sums = sums16AsShorts(sums16);
        __m256i scales[R], high[R], sum[R];
        float d[R];
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const std::uint8_t* row = b + r * rowBytes;
            d[r] = _cvtsh_ss(readU16(row)) * *d8;
            const __m256 dmin = _mm256_set1_ps(_cvtsh_ss(readU16(row + 2)) * *d8);
            std::uint64_t scaleBytes, minBytes;
            unpackScalesMins(row + 4, scaleBytes, minBytes);
            const __m128i both = _mm_set_epi64x(static_cast<long long>(minBytes), static_cast<long long>(scaleBytes));
            const __m256i mins = _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(both, both));
            acc[r] = _mm256_fnmadd_ps(dmin, _mm256_cvtepi32_ps(_mm256_madd_epi16(mins, sums)), acc[r]);
            scales[r] = _mm256_broadcastsi128_si256(_mm_cvtepu8_epi16(both));
            high[r] = fifthBit ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16)) : _mm256_setzero_si256();
            sum[r] = _mm256_setzero_si256();
        }
        const std::uint8_t* q = b + (fifthBit ? 48 : 16);
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
            sum[r] = _mm256_add_epi32(sum[r], q45Pair<0, fifthBit>(q + r * rowBytes, high[r], q8, scales[r]));
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
            sum[r] = _mm256_add_epi32(sum[r], q45Pair<1, fifthBit>(q + r * rowBytes, high[r], q8, scales[r]));
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
            sum[r] = _mm256_add_epi32(sum[r], q45Pair<2, fifthBit>(q + r * rowBytes, high[r], q8, scales[r]));
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
            sum[r] = _mm256_add_epi32(sum[r], q45Pair<3, fifthBit>(q + r * rowBytes, high[r], q8, scales[r]));
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
            acc[r] = _mm256_fmadd_ps(_mm256_set1_ps(d[r]), toFloats(sum[r]), acc[r]);
    }
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
        y[r] = sum8(acc[r]);
}

// q6_K rows against q8 activations, R rows per pass as dotQ45KQ8Rows: per half, four
// registers of 32 six-bit values (low nibbles with their two high bits masked into place),
// byte products summed in 16 then 32 bits with the scales of their sub-blocks of 16; the
// offset of 32 times the activations' sums of 16 in one multiply-add per block, in the same
// integer sum.
template <int R>
VESMAR_AVX2 void dotQ6KQ8Rows(const std::uint8_t* b, std::size_t rowBytes, const std::int8_t* q8, const float* d8,
                              const std::int32_t* sums16, std::int64_t n, float* y)
{
    const __m256i low4 = _mm256_set1_epi8(0x0f);
    const __m256i bits01 = _mm256_set1_epi8(0x03), bits23 = _mm256_set1_epi8(0x0c);
    const __m256i bits45 = _mm256_set1_epi8(0x30), bits67 = _mm256_set1_epi8(static_cast<char>(0xc0));
    const __m256i pick[4] = {repeatLanes(0, 1), repeatLanes(2, 3), repeatLanes(4, 5), repeatLanes(6, 7)};
    __m256 acc[R];
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
        acc[r] = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += superBlock, b += q6KBytes, q8 += superBlock, ++d8, sums16 += 16) {
        prefetchAhead<R, q6KBytes>(b, rowBytes);
        const __m256i sums = sums16AsShorts(sums16);
        __m128i scaleBytes[R];
        __m256i sum[R];
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            scaleBytes[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + r * rowBytes + 192));
            sum[r] = _mm256_sub_epi32(
                _mm256_setzero_si256(),
                _mm256_slli_epi32(_mm256_madd_epi16(_mm256_cvtepi8_epi16(scaleBytes[r]), sums), 5));
        }
        #pragma GCC unroll 8
        for (int half = 0; half < 2; ++half) {
            const std::int8_t* xs = q8 + 128 * half;
            __m256i x[4];
            #pragma GCC unroll 8
            for (int part = 0; part < 4; ++part)
                x[part] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + 32 * part));
            #pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                const std::uint8_t* ql = b + r * rowBytes + 64 * half;
                const std::uint8_t* qh = b + r * rowBytes + 128 + 32 * half;
                const __m256i scales = _mm256_broadcastsi128_si256(
                    _mm_cvtepi8_epi16(half == 0 ? scaleBytes[r] : _mm_srli_si128(scaleBytes[r], 8)));
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ql));
                const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ql + 32));
                const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qh));
                const __m256i q[4] = {
                    _mm256_or_si256(_mm256_and_si256(a, low4), _mm256_slli_epi16(_mm256_and_si256(h, bits01), 4)),
                    _mm256_or_si256(_mm256_and_si256(c, low4), _mm256_slli_epi16(_mm256_and_si256(h, bits23), 2)),
                    _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(a, 4), low4), _mm256_and_si256(h, bits45)),
                    _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(c, 4), low4),
                                    _mm256_srli_epi16(_mm256_and_si256(h, bits67), 2)),
                };
                __m256i partSums[2];
                #pragma GCC unroll 8
                for (int pair = 0; pair < 2; ++pair)
                    partSums[pair] = _mm256_add_epi32(
                        _mm256_madd_epi16(_mm256_maddubs_epi16(q[2 * pair], x[2 * pair]),
                                          _mm256_shuffle_epi8(scales, pick[2 * pair])),
                        _mm256_madd_epi16(_mm256_maddubs_epi16(q[2 * pair + 1], x[2 * pair + 1]),
                                          _mm256_shuffle_epi8(scales, pick[2 * pair + 1])));
                sum[r] = _mm256_add_epi32(sum[r], _mm256_add_epi32(partSums[0], partSums[1]));
            }
        }
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
            acc[r] = _mm256_fmadd_ps(_mm256_set1_ps(_cvtsh_ss(readU16(b + r * rowBytes + 208)) * *d8), toFloats(sum[r]),
                                     acc[r]);
    }
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
        y[r] = sum8(acc[r]);
}

// The first `grouped` rows (rounded down to R) in passes of R, the rest of `rows` one at a time.
template <int R, typename Kernel>
void inPasses(Kernel kernel1, Kernel kernelR, const std::uint8_t* b, std::size_t rowBytes, std::int64_t grouped,
              const Q8Activations& x, std::int64_t n, float* y, std::int64_t rows)
{
    std::int64_t r = 0;
    for (; r + R <= grouped; r += R)
        kernelR(b + r * rowBytes, rowBytes, x.values.data(), x.scales.data(), x.sums16.data(), n, y + r);
    for (; r < rows; ++r)
        kernel1(b + r * rowBytes, rowBytes, x.values.data(), x.scales.data(), x.sums16.data(), n, y + r);
}

// q2_K / q3_K rows against q8 activations: per 32 values, byte products summed in 16 bits
// then times the two sub-blocks' integer scales; the minimums (q2_K) and the offset of 4
// (q3_K) through the activations' sums of 16.
template <bool thirdBit>
VESMAR_AVX2 float dotQ23KQ8Avx2(const std::uint8_t* b, const std::int8_t* q8, const float* d8,
                                const std::int32_t* sums16, std::int64_t n)
{
    const std::size_t bytes = thirdBit ? q3KBytes : q2KBytes;
    const __m256i three = _mm256_set1_epi8(3);
    const __m256i one = _mm256_set1_epi8(1);
    // Byte shuffles repeating 16-bit scale 2j in the low lane and 2j + 1 in the high lane.
    __m256i pickScales[4];
    for (int j = 0; j < 4; ++j) {
        const __m128i low = _mm_set1_epi16(static_cast<short>((4 * j) | ((4 * j + 1) << 8)));
        const __m128i high = _mm_set1_epi16(static_cast<short>((4 * j + 2) | ((4 * j + 3) << 8)));
        pickScales[j] = _mm256_setr_m128i(low, high);
    }
    __m256 acc = _mm256_setzero_ps();
    float offsetSum = 0;
    for (std::int64_t i = 0; i < n; i += superBlock, b += bytes, q8 += superBlock, ++d8, sums16 += 16) {
        alignas(16) std::int8_t sc[16];
        __m128i offsetScales; // per sub-block, times its activations' sum
        if constexpr (thirdBit) {
            q3KScales(b + 96, sc);
            offsetScales = _mm_load_si128(reinterpret_cast<const __m128i*>(sc));
        } else {
            const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            _mm_store_si128(reinterpret_cast<__m128i*>(sc), _mm_and_si128(packed, _mm_set1_epi8(0x0f)));
            offsetScales = _mm_and_si128(_mm_srli_epi16(packed, 4), _mm_set1_epi8(0x0f));
        }
        const __m256i products = _mm256_add_epi32(
            _mm256_mullo_epi32(_mm256_cvtepi8_epi32(offsetScales),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums16))),
            _mm256_mullo_epi32(_mm256_cvtepi8_epi32(_mm_srli_si128(offsetScales, 8)),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums16 + 8))));
        __m128i folded = _mm_add_epi32(_mm256_castsi256_si128(products), _mm256_extracti128_si256(products, 1));
        folded = _mm_add_epi32(folded, _mm_shuffle_epi32(folded, 0x4e));
        folded = _mm_add_epi32(folded, _mm_shuffle_epi32(folded, 0xb1));
        const int offset = (thirdBit ? 4 : 1) * _mm_cvtsi128_si32(folded);
        const __m256i mask = thirdBit ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)) : _mm256_setzero_si256();
        __m256i sum = _mm256_setzero_si256();
        for (int half = 0; half < 2; ++half) {
            // The half's eight scales as 16-bit lanes, in both 128-bit lanes.
            const __m256i halfScales = _mm256_broadcastsi128_si256(
                _mm_cvtepi8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sc + 8 * half))));
            const __m256i raw =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + (thirdBit ? 32 : 16) + 32 * half));
            for (int j = 0; j < 4; ++j) {
                __m256i level = _mm256_and_si256(_mm256_srl_epi16(raw, _mm_cvtsi32_si128(2 * j)), three);
                if constexpr (thirdBit) {
                    const __m256i bit = _mm256_and_si256(_mm256_srl_epi16(mask, _mm_cvtsi32_si128(4 * half + j)), one);
                    level = _mm256_or_si256(level, _mm256_slli_epi16(bit, 2));
                }
                const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q8 + 128 * half + 32 * j));
                // 16-bit lanes 0-7 hold values 0-15 (sub-block 2j of the half), lanes 8-15 values
                // 16-31 (sub-block 2j + 1).
                const __m256i scales = _mm256_shuffle_epi8(halfScales, pickScales[j]);
                sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_maddubs_epi16(level, x), scales));
            }
        }
        const float d = _cvtsh_ss(readU16(b + (thirdBit ? 108 : 80))) * *d8;
        acc = _mm256_fmadd_ps(_mm256_set1_ps(d), toFloats(sum), acc);
        offsetSum += (thirdBit ? d : _cvtsh_ss(readU16(b + 82)) * *d8) * static_cast<float>(offset);
    }
    return sum8(acc) - offsetSum;
}

// ---- reference quantizers ----

int nearest(float v)
{
    return static_cast<int>(std::lround(v));
}

void writeHalf(std::uint8_t* p, float v)
{
    const std::uint16_t h = floatToHalf(v);
    std::memcpy(p, &h, 2);
}

// Sub-block scales and minimums of q4_K/q5_K (levels 15 or 31), packed into 12 bytes, and
// the super-block factors; then each value's level.
void quantizeScaleMinBlock(const float* x, int levels, std::uint8_t* head, std::uint8_t* scales, int* q)
{
    float scale[8], min[8];
    for (int j = 0; j < 8; ++j) {
        const float* s = x + 32 * j;
        float lo = *std::min_element(s, s + 32), hi = *std::max_element(s, s + 32);
        lo = std::min(lo, 0.0f);
        scale[j] = (hi - lo) / levels;
        min[j] = -lo;
    }
    const float maxScale = *std::max_element(scale, scale + 8), maxMin = *std::max_element(min, min + 8);
    const float d = maxScale / 63, dmin = maxMin / 63;
    writeHalf(head, d);
    writeHalf(head + 2, dmin);
    const float dq = halfToFloat(floatToHalf(d)), dminq = halfToFloat(floatToHalf(dmin));
    int ls[8], lm[8];
    for (int j = 0; j < 8; ++j) {
        ls[j] = dq > 0 ? std::clamp(nearest(scale[j] / dq), 0, 63) : 0;
        lm[j] = dminq > 0 ? std::clamp(nearest(min[j] / dminq), 0, 63) : 0;
    }
    for (int j = 0; j < 4; ++j) {
        scales[j] = static_cast<std::uint8_t>(ls[j] | ((ls[j + 4] >> 4) << 6));
        scales[j + 4] = static_cast<std::uint8_t>(lm[j] | ((lm[j + 4] >> 4) << 6));
        scales[j + 8] = static_cast<std::uint8_t>((ls[j + 4] & 0x0f) | ((lm[j + 4] & 0x0f) << 4));
    }
    for (int j = 0; j < 8; ++j) {
        const float sc = dq * ls[j], mn = dminq * lm[j];
        for (int l = 0; l < 32; ++l)
            q[32 * j + l] = sc > 0 ? std::clamp(nearest((x[32 * j + l] + mn) / sc), 0, levels) : 0;
    }
}

void quantizeQ4K(const float* x, std::uint8_t* b, std::int64_t n)
{
    int q[superBlock];
    for (std::int64_t i = 0; i < n; i += superBlock, b += q4KBytes) {
        quantizeScaleMinBlock(x + i, 15, b, b + 4, q);
        for (int j = 0; j < 4; ++j)
            for (int l = 0; l < 32; ++l)
                b[16 + 32 * j + l] = static_cast<std::uint8_t>(q[64 * j + l] | (q[64 * j + 32 + l] << 4));
    }
}

void quantizeQ5K(const float* x, std::uint8_t* b, std::int64_t n)
{
    int q[superBlock];
    for (std::int64_t i = 0; i < n; i += superBlock, b += q5KBytes) {
        quantizeScaleMinBlock(x + i, 31, b, b + 4, q);
        std::uint8_t* qh = b + 16;
        std::memset(qh, 0, 32);
        for (int j = 0; j < 4; ++j)
            for (int l = 0; l < 32; ++l) {
                const int lo = q[64 * j + l], hi = q[64 * j + 32 + l];
                b[48 + 32 * j + l] = static_cast<std::uint8_t>((lo & 0x0f) | ((hi & 0x0f) << 4));
                qh[l] |= static_cast<std::uint8_t>(((lo >> 4) << (2 * j)) | ((hi >> 4) << (2 * j + 1)));
            }
    }
}

void quantizeQ6K(const float* x, std::uint8_t* b, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += q6KBytes, x += superBlock) {
        float scale[16];
        for (int s = 0; s < 16; ++s) {
            float amax = 0;
            for (int l = 0; l < 16; ++l)
                amax = std::max(amax, std::fabs(x[16 * s + l]));
            scale[s] = amax / 31;
        }
        const float maxScale = *std::max_element(scale, scale + 16);
        const float d = maxScale / 127;
        writeHalf(b + 208, d);
        const float dq = halfToFloat(floatToHalf(d));
        auto* sc = reinterpret_cast<std::int8_t*>(b + 192);
        int q[superBlock];
        for (int s = 0; s < 16; ++s) {
            sc[s] = static_cast<std::int8_t>(dq > 0 ? std::clamp(nearest(scale[s] / dq), -127, 127) : 0);
            const float step = dq * sc[s];
            for (int l = 0; l < 16; ++l)
                q[16 * s + l] = (step != 0 ? std::clamp(nearest(x[16 * s + l] / step), -32, 31) : 0) + 32;
        }
        std::uint8_t* ql = b;
        std::uint8_t* qh = b + 128;
        std::memset(b, 0, 192);
        for (int half = 0; half < 2; ++half) {
            const int* h = q + 128 * half;
            for (int l = 0; l < 32; ++l) {
                ql[64 * half + l] = static_cast<std::uint8_t>((h[l] & 0x0f) | ((h[l + 64] & 0x0f) << 4));
                ql[64 * half + l + 32] = static_cast<std::uint8_t>((h[l + 32] & 0x0f) | ((h[l + 96] & 0x0f) << 4));
                qh[32 * half + l] = static_cast<std::uint8_t>((h[l] >> 4) | ((h[l + 32] >> 4) << 2) |
                                                              ((h[l + 64] >> 4) << 4) | ((h[l + 96] >> 4) << 6));
            }
        }
    }
}

// q2_K: per sub-block of 16 a 4-bit scale and minimum over levels 0..3.
void quantizeQ2K(const float* x, std::uint8_t* b, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += q2KBytes, x += superBlock) {
        float scale[16], min[16];
        for (int s = 0; s < 16; ++s) {
            const float* v = x + 16 * s;
            const float lo = std::min(*std::min_element(v, v + 16), 0.0f), hi = *std::max_element(v, v + 16);
            scale[s] = (hi - lo) / 3;
            min[s] = -lo;
        }
        const float d = *std::max_element(scale, scale + 16) / 15, dmin = *std::max_element(min, min + 16) / 15;
        writeHalf(b + 80, d);
        writeHalf(b + 82, dmin);
        const float dq = halfToFloat(floatToHalf(d)), dminq = halfToFloat(floatToHalf(dmin));
        std::memset(b, 0, 80);
        for (int s = 0; s < 16; ++s) {
            const int ls = dq > 0 ? std::clamp(nearest(scale[s] / dq), 0, 15) : 0;
            const int lm = dminq > 0 ? std::clamp(nearest(min[s] / dminq), 0, 15) : 0;
            b[s] = static_cast<std::uint8_t>(ls | (lm << 4));
            const float step = dq * ls, mn = dminq * lm;
            for (int l = 0; l < 16; ++l) {
                const int v = 16 * s + l;
                const int q = step > 0 ? std::clamp(nearest((x[v] + mn) / step), 0, 3) : 0;
                b[16 + 32 * (v / 128) + v % 32] |= static_cast<std::uint8_t>(q << (2 * ((v / 32) % 4)));
            }
        }
    }
}

// q3_K: per sub-block of 16 a signed 6-bit scale over levels -4..3; the sign puts the value of
// largest magnitude on level -4, the end with the extra step.
void quantizeQ3K(const float* x, std::uint8_t* b, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += q3KBytes, x += superBlock) {
        float scale[16], largest = 0;
        for (int s = 0; s < 16; ++s) {
            float extreme = 0;
            for (int l = 0; l < 16; ++l)
                if (std::fabs(x[16 * s + l]) > std::fabs(extreme))
                    extreme = x[16 * s + l];
            scale[s] = -extreme / 4;
            largest = std::max(largest, std::fabs(scale[s]));
        }
        const float d = largest / 31;
        writeHalf(b + 108, d);
        const float dq = halfToFloat(floatToHalf(d));
        std::memset(b, 0, 108);
        for (int s = 0; s < 16; ++s) {
            const int ls = dq > 0 ? std::clamp(nearest(scale[s] / dq), -32, 31) : 0;
            const int stored = ls + 32;
            b[96 + s % 8] |= static_cast<std::uint8_t>((stored & 0x0f) << (s < 8 ? 0 : 4));
            b[104 + s % 4] |= static_cast<std::uint8_t>((stored >> 4) << (2 * (s / 4)));
            const float step = dq * ls;
            for (int l = 0; l < 16; ++l) {
                const int v = 16 * s + l;
                const int q = (step != 0 ? std::clamp(nearest(x[v] / step), -4, 3) : 0) + 4;
                b[32 + 32 * (v / 128) + v % 32] |= static_cast<std::uint8_t>((q & 3) << (2 * ((v / 32) % 4)));
                b[v % 32] |= static_cast<std::uint8_t>((q >> 2) << (v / 32));
            }
        }
    }
}

// bf16: the upper half of the float, rounded to nearest even (NaN kept a quiet NaN).
void quantizeBf16(const float* x, std::uint8_t* b, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, x + i, 4);
        const std::uint16_t h = std::isnan(x[i]) ? static_cast<std::uint16_t>((bits >> 16) | 0x40)
                                                 : static_cast<std::uint16_t>((bits + 0x7fff + ((bits >> 16) & 1)) >> 16);
        std::memcpy(b + 2 * i, &h, 2);
    }
}

TensorType smallType(GgufType type)
{
    switch (type) {
    case GgufType::f16: return TensorType::f16;
    case GgufType::q8_0: return TensorType::q8_0;
    default: return TensorType::f32;
    }
}

} // namespace

void dequantizeGgufRowGeneric(GgufType type, const void* row, float* y, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    switch (type) {
    case GgufType::q4_K: dequantizeQ4K(b, y, n); return;
    case GgufType::q5_K: dequantizeQ5K(b, y, n); return;
    case GgufType::q6_K: dequantizeQ6K(b, y, n); return;
    case GgufType::q2_K: dequantizeQ2K(b, y, n); return;
    case GgufType::q3_K: dequantizeQ3K(b, y, n); return;
    case GgufType::bf16: dequantizeBf16(b, y, n); return;
    default: kernelSet(CpuLevel::generic).dequantize[kernelIndex(smallType(type))](row, y, n); return;
    }
}

void dequantizeGgufRow(GgufType type, const void* row, float* y, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    if (cpuRuns(CpuLevel::avx2)) {
        switch (type) {
        case GgufType::q4_K: dequantizeQ4KAvx2(b, y, n); return;
        case GgufType::q5_K: dequantizeQ5KAvx2(b, y, n); return;
        case GgufType::q6_K: dequantizeQ6KAvx2(b, y, n); return;
        case GgufType::q2_K: dequantizeQ23KAvx2<false>(b, y, n); return;
        case GgufType::q3_K: dequantizeQ23KAvx2<true>(b, y, n); return;
        case GgufType::bf16: dequantizeBf16Avx2(b, y, n); return;
        default: break;
        }
    }
    switch (type) {
    case GgufType::q4_K: dequantizeQ4K(b, y, n); return;
    case GgufType::q5_K: dequantizeQ5K(b, y, n); return;
    case GgufType::q6_K: dequantizeQ6K(b, y, n); return;
    case GgufType::q2_K: dequantizeQ2K(b, y, n); return;
    case GgufType::q3_K: dequantizeQ3K(b, y, n); return;
    case GgufType::bf16: dequantizeBf16(b, y, n); return;
    default: dequantizeRow(smallType(type), row, y, n); return;
    }
}

float dotGgufRowGeneric(GgufType type, const void* row, const float* x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    switch (type) {
    case GgufType::q2_K: case GgufType::q3_K:
    case GgufType::q4_K: case GgufType::q5_K: case GgufType::q6_K: return dotKGeneric(type, b, x, n);
    case GgufType::bf16: return dotBf16(b, x, n);
    default: return kernelSet(CpuLevel::generic).dot[kernelIndex(smallType(type))](row, x, n);
    }
}

float dotGgufRow(GgufType type, const void* row, const float* x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    if (cpuRuns(CpuLevel::avx2)) {
        switch (type) {
        case GgufType::q4_K: return dotQ4KAvx2(b, x, n);
        case GgufType::q5_K: return dotQ5KAvx2(b, x, n);
        case GgufType::q6_K: return dotQ6KAvx2(b, x, n);
        case GgufType::q2_K: case GgufType::q3_K: return dotExpandedAvx2(type, b, x, n);
        case GgufType::bf16: return dotBf16Avx2(b, x, n);
        default: break;
        }
    }
    switch (type) {
    case GgufType::q2_K: case GgufType::q3_K:
    case GgufType::q4_K: case GgufType::q5_K: case GgufType::q6_K: return dotKGeneric(type, b, x, n);
    case GgufType::bf16: return dotBf16(b, x, n);
    default: return dotRow(smallType(type), row, x, n);
    }
}

void quantizeGgufRow(GgufType type, const float* x, void* row, std::int64_t n)
{
    auto* b = static_cast<std::uint8_t*>(row);
    switch (type) {
    case GgufType::q4_K: quantizeQ4K(x, b, n); return;
    case GgufType::q5_K: quantizeQ5K(x, b, n); return;
    case GgufType::q6_K: quantizeQ6K(x, b, n); return;
    case GgufType::q2_K: quantizeQ2K(x, b, n); return;
    case GgufType::q3_K: quantizeQ3K(x, b, n); return;
    case GgufType::bf16: quantizeBf16(x, b, n); return;
    default: quantizeRow(smallType(type), x, row, n); return;
    }
}

void quantizeActivations(const float* x, std::int64_t n, Q8Activations& out)
{
    const std::int64_t blocks = n / superBlock;
    out.values.resize(static_cast<std::size_t>(n));
    out.scales.resize(static_cast<std::size_t>(blocks));
    out.sums16.resize(static_cast<std::size_t>(blocks * 16));
    for (std::int64_t b = 0; b < blocks; ++b) {
        const float* v = x + b * superBlock;
        float amax = 0;
        for (int i = 0; i < superBlock; ++i)
            amax = std::max(amax, std::fabs(v[i]));
        const float d = amax / 127.0f, inverse = d > 0 ? 1.0f / d : 0.0f;
        out.scales[b] = d;
        std::int8_t* q = out.values.data() + b * superBlock;
        for (int g = 0; g < 16; ++g) {
            std::int32_t sum = 0;
            for (int i = 16 * g; i < 16 * g + 16; ++i) {
                q[i] = static_cast<std::int8_t>(std::clamp(nearest(v[i] * inverse), -127, 127));
                sum += q[i];
            }
            out.sums16[b * 16 + g] = sum;
        }
    }
}

bool hasQ8Kernel(GgufType type)
{
    switch (type) {
    case GgufType::q2_K: case GgufType::q3_K: case GgufType::q4_K: case GgufType::q5_K: case GgufType::q6_K:
        return cpuRuns(CpuLevel::avx2);
    default: return false;
    }
}

float dotGgufRowQ8(GgufType type, const void* row, const Q8Activations& x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    switch (type) {
    case GgufType::q4_K:
    case GgufType::q5_K:
    case GgufType::q6_K: {
        float y = 0;
        dotGgufRowsQ8(type, b, 0, 1, x, n, &y, 1);
        return y;
    }
    case GgufType::q2_K: return dotQ23KQ8Avx2<false>(b, x.values.data(), x.scales.data(), x.sums16.data(), n);
    case GgufType::q3_K: return dotQ23KQ8Avx2<true>(b, x.values.data(), x.scales.data(), x.sums16.data(), n);
    default: return 0;
    }
}

void dotGgufRowsQ8(GgufType type, const void* first, std::size_t rowBytes, std::int64_t rows, const Q8Activations& x,
                   std::int64_t n, float* y, int perPass)
{
    const auto* b = static_cast<const std::uint8_t*>(first);
    const bool four = perPass == 4;
    switch (type) {
    case GgufType::q4_K:
        return inPasses<4>(&dotQ45KQ8Rows<false, 1>, four ? &dotQ45KQ8Rows<false, 4> : &dotQ45KQ8Rows<false, 1>, b,
                           rowBytes, four ? rows : 0, x, n, y, rows);
    case GgufType::q5_K:
        return inPasses<4>(&dotQ45KQ8Rows<true, 1>, four ? &dotQ45KQ8Rows<true, 4> : &dotQ45KQ8Rows<true, 1>, b,
                           rowBytes, four ? rows : 0, x, n, y, rows);
    case GgufType::q6_K:
        return inPasses<4>(&dotQ6KQ8Rows<1>, four ? &dotQ6KQ8Rows<4> : &dotQ6KQ8Rows<1>, b, rowBytes,
                           four ? rows : 0, x, n, y, rows);
    default:
        for (std::int64_t r = 0; r < rows; ++r, b += rowBytes)
            y[r] = dotGgufRowQ8(type, b, x, n);
        return;
    }
}

} // namespace vesmar::engines
