// The K-quant and bf16 kernels for AVX2 + FMA + F16C, each compiled for that level through its
// target attribute.
#include "common/KQuantsKernels.h"

#include "common/KQuantBlocks.h"
#include "common/StreamPrefetch.h"

#include <immintrin.h>

namespace vesmar::engines::kquant {

namespace {

// Folds the register in halves: lanes 1 to 8 become 6, 8, 10, 12, then 16 and 20, then 36.
VESMAR_AVX2 float sum8(__m256 v)
{
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_movehdup_ps(s));
    return _mm_cvtss_f32(s);
}

// The bytes are zero-extended, so they count as 0 to 255; signed offsets such as q6_K's 32 have to
// be taken off after the conversion.
VESMAR_AVX2 inline __m256 bytesToFloats(__m128i eightBytes)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eightBytes));
}

} // namespace

// Uses sum((d * s * q - dmin * m) * x) = d * s * sum(q * x) - dmin * m * sum(x): each sub-block
// gathers the two sums first, and the scales are applied once per sub-block instead of once per
// value. The four accumulated sums of a pair of sub-blocks stay as eight lanes until sum8 at the
// very end.
VESMAR_AVX2 float dotQ4KAvx2(const std::uint8_t* b, const float* x, std::int64_t n)
{
    const __m128i low4 = _mm_set1_epi8(0x0f);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += superBlock, b += q4KBytes, x += superBlock) {
        const float d = _cvtsh_ss(readU16(b)), dmin = _cvtsh_ss(readU16(b + 2));
        // The nibbles start after two 2-byte floats and 12 bytes of packed scales and minimums.
        const std::uint8_t* q = b + 16;
        // Each 32 bytes hold two sub-blocks: the low nibbles are values 0 to 31 of the 64, the
        // high nibbles values 32 to 63. A byte 0xA7 at position 3 gives level 7 to value 3 and
        // level 10 to value 35.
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
                // There is no 8-bit shift, so 16-bit lanes are shifted and bits of the upper byte
                // slide into the lower one; the mask afterwards removes them. Masking before the
                // shift with low4 would lose the high nibble.
                p1 = _mm256_fmadd_ps(bytesToFloats(_mm_and_si128(_mm_srli_epi16(raw, 4), low4)), xb, p1);
                x0 = _mm256_add_ps(x0, xa);
                x1 = _mm256_add_ps(x1, xb);
            }
            acc = _mm256_fmadd_ps(_mm256_set1_ps(d * s0), p0, acc);
            acc = _mm256_fmadd_ps(_mm256_set1_ps(d * s1), p1, acc);
            // The minimum is stored as a positive amount to take off, hence the negated
            // multiply-add.
            acc = _mm256_fnmadd_ps(_mm256_set1_ps(dmin * m0), x0, acc);
            acc = _mm256_fnmadd_ps(_mm256_set1_ps(dmin * m1), x1, acc);
        }
    }
    return sum8(acc);
}

// Works as dotQ4KAvx2, with levels of 0 to 31 put together from a nibble and a fifth bit stored
// apart.
VESMAR_AVX2 float dotQ5KAvx2(const std::uint8_t* b, const float* x, std::int64_t n)
{
    const __m128i low4 = _mm_set1_epi8(0x0f);
    const __m128i one = _mm_set1_epi8(1);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += superBlock, b += q5KBytes, x += superBlock) {
        const float d = _cvtsh_ss(readU16(b)), dmin = _cvtsh_ss(readU16(b + 2));
        // The 32 bytes of fifth bits serve the whole super-block: byte v holds the bits of value v
        // of all eight sub-blocks, bit s belonging to sub-block s. That is why q advances with j
        // and qh does not.
        const std::uint8_t* qh = b + 16;
        const std::uint8_t* q = b + 48;
        for (int j = 0; j < 4; ++j, q += 32) {
            int s0, m0, s1, m1;
            scaleMin(2 * j, b + 4, s0, m0);
            scaleMin(2 * j + 1, b + 4, s1, m1);
            // The shift counts follow the sub-block numbers: for j = 1, bit 2 goes to sub-block 2
            // and bit 3 to sub-block 3.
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
                // The fifth bit is worth 16, so nibble 9 with its bit set is level 25.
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

// Takes each half of 128 values as four runs of 32. Two runs share the bytes of ql, one in the low
// and one in the high nibbles, and all four share the bytes of qh, two bits each. Levels are
// centred by subtracting 32, so there is no separate minimum to gather.
VESMAR_AVX2 float dotQ6KAvx2(const std::uint8_t* b, const float* x, std::int64_t n)
{
    const __m128i low4 = _mm_set1_epi8(0x0f);
    const __m128i three = _mm_set1_epi8(3);
    const __m256 offset = _mm256_set1_ps(32.0f);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += superBlock, b += q6KBytes, x += superBlock) {
        const std::uint8_t* ql = b;
        const std::uint8_t* qh = b + 128;
        // The scales are signed here, unlike those of q4_K and q5_K; reading them as unsigned
        // would turn negative scales into large positive ones.
        const auto* sc = reinterpret_cast<const std::int8_t*>(b + 192);
        const float d = _cvtsh_ss(readU16(b + 208));
        for (int half = 0; half < 2; ++half, ql += 64, qh += 32, sc += 8) {
            const float* xs = x + 128 * half;
            for (int l = 0; l < 32; l += 8) {
                // A scale covers 16 values, so two steps of l share one. The runs lie 32 values
                // apart, which is two scales. In the second half with l = 16, the third run starts
                // at value 128 + 16 + 64 = 208, sub-block 13, and sc, already moved on by 8, is
                // read at 1 + 4.
                const int is = l / 16;
                const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ql + l));
                const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ql + l + 32));
                const __m128i h = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(qh + l));
                // The two high bits land above the nibble: nibble 5 with high pair 2 is 5 + 32 =
                // 37, which stands for 5 once the offset is gone. The pair is masked before the
                // left shift, so nothing crosses into the next byte.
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

// Walks the block exactly as dotQ4KAvx2 does, but writes the values out; the two must agree on the
// layout, since either can be used on the same row.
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
                // One fused step gives scale * level - minimum: with d * s0 = 0.5, level 6 and
                // dmin * m0 = 1 the value is 2. The output need not be aligned.
                _mm256_storeu_ps(out + 8 * k, _mm256_fmsub_ps(a0, bytesToFloats(_mm_and_si128(raw, low4)), c0));
                _mm256_storeu_ps(out + 32 + 8 * k,
                                 _mm256_fmsub_ps(a1, bytesToFloats(_mm_and_si128(_mm_srli_epi16(raw, 4), low4)), c1));
            }
        }
    }
}

// Joins nibbles and fifth bits as dotQ5KAvx2 does, then scales them as dequantizeQ4KAvx2 does. A
// change in the bit layout has to be made in both q5_K functions and in q45Pair.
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
                // After the shift, the mask leaves 0 or 1 in each byte, so moving it up by 4 gives
                // 0 or 16 and stays inside the byte.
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

// Uses the run and scale numbering of dotQ6KAvx2: values l, l + 32, l + 64 and l + 96 of a half
// are decoded together because they share the same eight bytes of high bits.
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
                // Integer division keeps the scale for two steps: l = 0 and 8 use the first scale
                // of a run, l = 16 and 24 the second.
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
                // The offset comes off before the scale is applied, so level 32 is exactly zero
                // whatever the scale, and a negative scale flips the sign of the rest.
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

namespace {

// q2_K / q3_K levels of the 32 values 128 * half + 32 * j ... + 31, eight at a time (k = 0..3),
// as unsigned bytes (0..3, or 0..7 with q3_K's third bit).
template <bool thirdBit>
VESMAR_AVX2 inline __m128i lowBitLevels8(const std::uint8_t* b, int half, int j, int k)
{
    // The 2-bit levels follow 16 bytes of scales in q2_K and 32 bytes of third bits in q3_K. Each
    // byte carries four levels whose values lie 32 apart, so j picks a bit pair and k the group of
    // eight bytes.
    const std::uint8_t* qs = b + (thirdBit ? 32 : 16) + 32 * half;
    const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(qs + 8 * k));
    __m128i level = _mm_and_si128(_mm_srl_epi16(raw, _mm_cvtsi32_si128(2 * j)), _mm_set1_epi8(3));
    if constexpr (thirdBit) {
        const __m128i mask = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 8 * k));
        // The third bits are spread wider than the levels: one byte serves eight values 32 apart
        // over both halves. Value 197 (half 1, j 2, byte 5) has its low bits in bits 4 and 5 of
        // level byte 37 and its third bit in bit 6 of mask byte 5.
        const __m128i bit = _mm_and_si128(_mm_srl_epi16(mask, _mm_cvtsi32_si128(4 * half + j)), _mm_set1_epi8(1));
        // The third bit is worth 4, so low bits 3 with it set make level 7.
        level = _mm_or_si128(level, _mm_slli_epi16(bit, 2));
    }
    return level;
}

} // namespace

// Brings both formats to one linear form first, sixteen scales and sixteen offsets, so that the
// loop over the values is the same for q2_K and q3_K.
template <bool thirdBit>
VESMAR_AVX2 void dequantizeQ23KAvx2(const std::uint8_t* b, float* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += thirdBit ? q3KBytes : q2KBytes, y += superBlock) {
        // Per sub-block: value = scale * level + offset.
        float scale[16], offset[16];
        // d * sc * (q - 4) is rewritten as scale * q - 4 * scale. The scale is used as q3KScales
        // delivers it, signed and with nothing more taken off. d lies at byte 108, after 32 + 64 +
        // 12 bytes.
        if constexpr (thirdBit) {
            const float d = _cvtsh_ss(readU16(b + 108));
            std::int8_t sc[16];
            q3KScales(b + 96, sc);
            for (int s = 0; s < 16; ++s) {
                scale[s] = d * float(sc[s]);
                offset[s] = -4.0f * scale[s];
            }
        } else {
            // The two floats come last in a q2_K block, after 16 + 64 bytes, not first as in q4_K
            // and q5_K.
            const float d = _cvtsh_ss(readU16(b + 80)), dmin = _cvtsh_ss(readU16(b + 82));
            for (int s = 0; s < 16; ++s) {
                // One byte holds both numbers: 0x3A means scale 10 and minimum 3.
                scale[s] = d * float(b[s] & 0x0f);
                offset[s] = -dmin * float(b[s] >> 4);
            }
        }
        for (int half = 0; half < 2; ++half)
            for (int j = 0; j < 4; ++j) {
                float* out = y + 128 * half + 32 * j;
                for (int k = 0; k < 4; ++k) {
                    // A sub-block has 16 values, two groups of eight, so k / 2 moves to the next
                    // one halfway. Half 1, j 2, k 3 begins at value 216 and gives s = 8 + 4 + 1 =
                    // 13, which is 216 / 16 rounded down.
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
    // The 32-byte alignment is required by the aligned load below; x carries no such promise and
    // is loaded unaligned.
    alignas(32) float block[superBlock];
    const std::size_t bytes = ggufBlockBytes(type);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += superBlock, b += bytes, x += superBlock) {
        // Every type but q2_K is decoded as q3_K here, so only those two may be passed in, as
        // dotRowAvx2 does.
        if (type == GgufType::q2_K)
            dequantizeQ23KAvx2<false>(b, block, superBlock);
        else
            dequantizeQ23KAvx2<true>(b, block, superBlock);
        for (int l = 0; l < superBlock; l += 8)
            acc = _mm256_fmadd_ps(_mm256_load_ps(block + l), _mm256_loadu_ps(x + l), acc);
    }
    return sum8(acc);
}

namespace {

// A bf16 becomes a float by putting its 16 bits on top of 16 zero bits: 0x3FC0 turns into
// 0x3FC00000, which is 1.5. No rounding is involved.
VESMAR_AVX2 inline __m256 bf16ToFloats(const std::uint8_t* p)
{
    const __m256i wide = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_castsi256_ps(_mm256_slli_epi32(wide, 16));
}

} // namespace

VESMAR_AVX2 void dequantizeBf16Avx2(const std::uint8_t* b, float* y, std::int64_t n)
{
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, bf16ToFloats(b + 2 * i));
    // The scalar function finishes the 0 to 7 values left over, so n need not be a multiple of 8:
    // for n = 19 the loop stops at 16 and three values remain.
    dequantizeBf16(b + 2 * i, y + i, n - i);
}

VESMAR_AVX2 float dotBf16Avx2(const std::uint8_t* b, const float* x, std::int64_t n)
{
    // Two accumulators let one multiply-add start without waiting for the result of the one before
    // it.
    __m256 acc0 = _mm256_setzero_ps(), acc1 = _mm256_setzero_ps();
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        acc0 = _mm256_fmadd_ps(bf16ToFloats(b + 2 * i), _mm256_loadu_ps(x + i), acc0);
        acc1 = _mm256_fmadd_ps(bf16ToFloats(b + 2 * i + 16), _mm256_loadu_ps(x + i + 8), acc1);
    }
    // Runs at most once, when 8 to 15 values are left. For n = 27, 16 go through the wide loop, 8
    // through this one and 3 through dotBf16.
    for (; i + 8 <= n; i += 8)
        acc0 = _mm256_fmadd_ps(bf16ToFloats(b + 2 * i), _mm256_loadu_ps(x + i), acc0);
    return sum8(_mm256_add_ps(acc0, acc1)) + dotBf16(b + 2 * i, x + i, n - i);
}

namespace {

// The conversion is exact up to 2^24 in size and rounds beyond that, which the sum of a whole
// block can reach.
VESMAR_AVX2 inline __m256 toFloats(__m256i v)
{
    return _mm256_cvtepi32_ps(v);
}

// The sixteen sums of 16 activations of a block as 16-bit lanes, in order (each is at most
// 16 * 127 in size).
VESMAR_AVX2 inline __m256i sums16AsShorts(const std::int32_t* sums16)
{
    // The pack works within each 128-bit half, giving sums 0-3, 8-11, 4-7, 12-15; the permutation
    // 0xd8 swaps the two middle quarters back into order. The pack saturates, but 16 * 127 = 2032
    // is far below the 16-bit limit.
    const __m256i packed = _mm256_packs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums16)),
                                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums16 + 8)));
    return _mm256_permute4x64_epi64(packed, 0xd8);
}

// Byte shuffles of eight 16-bit lanes (repeated in both halves of a register): every lane of
// the low half takes lane `low`, every lane of the high half lane `high`.
constexpr short laneBytes(int lane)
{
    // Lane 3 consists of bytes 6 and 7, so the index is 0x0706, the lower byte first in memory.
    return static_cast<short>((2 * lane) | ((2 * lane + 1) << 8));
}
// The byte shuffle cannot reach across the 128-bit halves of a register, so the scales it picks
// from have to be present in both halves.
VESMAR_AVX2 inline __m256i repeatLanes(int low, int high)
{
    return _mm256_setr_m128i(_mm_set1_epi16(laneBytes(low)), _mm_set1_epi16(laneBytes(high)));
}

// The fifth bits of q4_K/q5_K values: bit `bit` of each byte of `high`, moved to bit 4.
template <int bit>
[[gnu::always_inline]] VESMAR_AVX2 inline __m256i fifthBits(__m256i high)
{
    // Picking the bit before shifting keeps the 16-bit shifts from carrying neighbouring bits
    // along, so each byte ends as 0 or 16: bit 1 goes from 0x02 to 0x10 by a left shift of 3, bit
    // 6 from 0x40 by a right shift of 2.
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
    // One load covers both sub-blocks, 32 bytes with two nibbles each; their activations are 64
    // consecutive bytes, the first 32 for the low nibbles.
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32 * j));
    __m256i lo = _mm256_and_si256(raw, low4);
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(raw, 4), low4);
    if constexpr (fifthBit) {
        lo = _mm256_or_si256(lo, fifthBits<2 * j>(high));
        hi = _mm256_or_si256(hi, fifthBits<2 * j + 1>(high));
    }
    const __m256i xa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q8 + 64 * j));
    const __m256i xb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q8 + 64 * j + 32));
    // The byte product takes unsigned levels first and signed activations second; the order of the
    // arguments matters. It adds neighbours with 16-bit saturation, which is not reached: 2 * 31 *
    // 127 = 7874. The second step multiplies by the scale and widens to 32 bits. A sub-block of 32
    // values fills the register, so both halves get the same scale.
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
    // Each row is a memory stream of its own, rowBytes from the next, and so needs its own
    // prefetch.
    for (int r = 0; r < R; ++r)
        prefetchStream<blockBytes>(b + r * rowBytes);
}

} // namespace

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
    // b moves by one block while the rows stay rowBytes apart, so b + r * rowBytes is the same
    // block number in every row. Activations, their scale and their sixteen sums advance in step
    // with it; n has to be a whole number of super-blocks.
    for (std::int64_t i = 0; i < n; i += superBlock, b += bytes, q8 += superBlock, ++d8, sums16 += 16) {
        prefetchAhead<R, bytes>(b, rowBytes);
        const __m256i sums = sums16AsShorts(sums16);
        __m256i scales[R], high[R], sum[R];
        float d[R];
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const std::uint8_t* row = b + r * rowBytes;
            // The product of the row's scale and the activations' scale turns the integer sum of
            // this block back into a float in a single step later on.
            d[r] = _cvtsh_ss(readU16(row)) * *d8;
            const __m256 dmin = _mm256_set1_ps(_cvtsh_ss(readU16(row + 2)) * *d8);
            std::uint64_t scaleBytes, minBytes;
            unpackScalesMins(row + 4, scaleBytes, minBytes);
            // The eight scales go into the low half and the eight minimums into the high half, one
            // byte each.
            const __m128i both = _mm_set_epi64x(static_cast<long long>(minBytes), static_cast<long long>(scaleBytes));
            // A minimum covers 32 values but the sums cover 16, so each minimum is doubled: m0,
            // m0, m1, m1 and so on. The multiply-add then forms m0 * (sum 0 + sum 1) in one lane;
            // a minimum of 5 with sums 100 and -40 gives 300.
            const __m256i mins = _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(both, both));
            acc[r] = _mm256_fnmadd_ps(dmin, _mm256_cvtepi32_ps(_mm256_madd_epi16(mins, sums)), acc[r]);
            // Widening reads only the low eight bytes, the scales, and the copy in both halves is
            // what the shuffle in q45Pair relies on.
            scales[r] = _mm256_broadcastsi128_si256(_mm_cvtepu8_epi16(both));
            // q4_K has no fifth bits; q45Pair leaves this argument unread then, and zero merely
            // fills it.
            high[r] = fifthBit ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16)) : _mm256_setzero_si256();
            sum[r] = _mm256_setzero_si256();
        }
        const std::uint8_t* q = b + (fifthBit ? 48 : 16);
        #pragma GCC unroll 8
        // The four pairs of sub-blocks are written out because the pair number is a template
        // argument. The rows form the inner loop, so each stretch of 64 activations is used by all
        // R rows before the next one is touched.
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
        // The whole block is summed in integers before it becomes float. Even the largest q5_K
        // sum, 256 * 31 * 63 * 127 or about 63 million, fits in 32 bits.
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
    // The four masks select the bit pairs of a high-bits byte where they stand; the runs of 32
    // values take them in this order.
    const __m256i bits01 = _mm256_set1_epi8(0x03), bits23 = _mm256_set1_epi8(0x0c);
    const __m256i bits45 = _mm256_set1_epi8(0x30), bits67 = _mm256_set1_epi8(static_cast<char>(0xc0));
    // One register of 32 values spans two sub-blocks of 16, so unlike q45Pair its two halves need
    // different scales: lanes 0 and 1 for the first register, 2 and 3 for the second.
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
            // Since s * (q - 32) * x = s * q * x - 32 * s * x, the sum starts at minus 32 times
            // the scales times the activation sums (the shift by 5). The levels can then stay
            // unsigned, as the byte product requires. With scale 2, level 37 and x = 10 this is
            // -640 + 740 = 100, equal to 2 * 5 * 10.
            sum[r] = _mm256_sub_epi32(
                _mm256_setzero_si256(),
                _mm256_slli_epi32(_mm256_madd_epi16(_mm256_cvtepi8_epi16(scaleBytes[r]), sums), 5));
        }
        #pragma GCC unroll 8
        for (int half = 0; half < 2; ++half) {
            const std::int8_t* xs = q8 + 128 * half;
            // Loaded outside the loop over the rows, so that R rows share the four loads of a
            // half.
            __m256i x[4];
            #pragma GCC unroll 8
            for (int part = 0; part < 4; ++part)
                x[part] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + 32 * part));
            #pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                const std::uint8_t* ql = b + r * rowBytes + 64 * half;
                const std::uint8_t* qh = b + r * rowBytes + 128 + 32 * half;
                // The widening takes the low eight bytes, so for the second half scales 8 to 15
                // are first moved down. They are sign-extended, as q6_K scales can be negative.
                const __m256i scales = _mm256_broadcastsi128_si256(
                    _mm_cvtepi8_epi16(half == 0 ? scaleBytes[r] : _mm_srli_si128(scaleBytes[r], 8)));
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ql));
                const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ql + 32));
                const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qh));
                // Each pair is shifted only as far as needed to reach bits 4 and 5: up 4, up 2,
                // not at all, down 2. A high byte 0xE4 holds the pairs 0, 1, 2, 3 and adds 0, 16,
                // 32 and 48 to the four nibbles.
                const __m256i q[4] = {
                    _mm256_or_si256(_mm256_and_si256(a, low4), _mm256_slli_epi16(_mm256_and_si256(h, bits01), 4)),
                    _mm256_or_si256(_mm256_and_si256(c, low4), _mm256_slli_epi16(_mm256_and_si256(h, bits23), 2)),
                    _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(a, 4), low4), _mm256_and_si256(h, bits45)),
                    _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(c, 4), low4),
                                    _mm256_srli_epi16(_mm256_and_si256(h, bits67), 2)),
                };
                __m256i partSums[2];
                #pragma GCC unroll 8
                // The byte products stay within 16 bits: 2 * 63 * 127 = 16002. A level with the
                // offset already taken off could not be used here, as the first factor is read as
                // unsigned.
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
        // The offset is already inside the integer sum, so one multiply-add per row finishes the
        // block; d sits at byte 208, behind the scales.
        for (int r = 0; r < R; ++r)
            acc[r] = _mm256_fmadd_ps(_mm256_set1_ps(_cvtsh_ss(readU16(b + r * rowBytes + 208)) * *d8), toFloats(sum[r]),
                                     acc[r]);
    }
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
        y[r] = sum8(acc[r]);
}

// q2_K / q3_K rows against q8 activations: per 32 values, byte products summed in 16 bits
// then times the two sub-blocks' integer scales; the minimums (q2_K) and the offset of 4
// (q3_K) through the activations' sums of 16.
template <bool thirdBit>
VESMAR_AVX2 float dotQ23KQ8Avx2(const std::uint8_t* b, const std::int8_t* q8, const float* d8,
                                const std::int32_t* sums16, std::int64_t n)
{
    // Takes one row per call and has no stride; b, the activations, d8 and sums16 advance together
    // by one block per turn.
    const std::size_t bytes = thirdBit ? q3KBytes : q2KBytes;
    const __m256i three = _mm256_set1_epi8(3);
    const __m256i one = _mm256_set1_epi8(1);
    // Byte shuffles repeating 16-bit scale 2j in the low lane and 2j + 1 in the high lane.
    __m256i pickScales[4];
    // For j = 1 these are bytes 4, 5 and 6, 7, so scales 2 and 3 of the half: 32 values always
    // span two sub-blocks.
    for (int j = 0; j < 4; ++j) {
        const __m128i low = _mm_set1_epi16(static_cast<short>((4 * j) | ((4 * j + 1) << 8)));
        const __m128i high = _mm_set1_epi16(static_cast<short>((4 * j + 2) | ((4 * j + 3) << 8)));
        pickScales[j] = _mm256_setr_m128i(low, high);
    }
    __m256 acc = _mm256_setzero_ps();
    float offsetSum = 0;
    for (std::int64_t i = 0; i < n; i += superBlock, b += bytes, q8 += superBlock, ++d8, sums16 += 16) {
        // The aligned load and store below need the 16-byte alignment.
        alignas(16) std::int8_t sc[16];
        __m128i offsetScales; // per sub-block, times its activations' sum
        if constexpr (thirdBit) {
            // In q3_K the offset is 4 times the scale itself, so the same signed scales serve both
            // for the products and for the offset.
            q3KScales(b + 96, sc);
            offsetScales = _mm_load_si128(reinterpret_cast<const __m128i*>(sc));
        } else {
            // In q2_K the low nibbles are the scales and the high nibbles the minimums. Both are
            // at most 15, so the later sign extension leaves them unchanged.
            const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            _mm_store_si128(reinterpret_cast<__m128i*>(sc), _mm_and_si128(packed, _mm_set1_epi8(0x0f)));
            offsetScales = _mm_and_si128(_mm_srli_epi16(packed, 4), _mm_set1_epi8(0x0f));
        }
        // Each of the sixteen offset factors meets the sum of its own 16 activations, eight at a
        // time in 32 bits.
        const __m256i products = _mm256_add_epi32(
            _mm256_mullo_epi32(_mm256_cvtepi8_epi32(offsetScales),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums16))),
            _mm256_mullo_epi32(_mm256_cvtepi8_epi32(_mm_srli_si128(offsetScales, 8)),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums16 + 8))));
        // Folds eight lanes to four, then swaps the 64-bit halves (0x4e) and the neighbours
        // (0xb1), after which every lane holds the total.
        __m128i folded = _mm_add_epi32(_mm256_castsi256_si128(products), _mm256_extracti128_si256(products, 1));
        folded = _mm_add_epi32(folded, _mm_shuffle_epi32(folded, 0x4e));
        folded = _mm_add_epi32(folded, _mm_shuffle_epi32(folded, 0xb1));
        // With scale -5, level 6 and x = 10, the q3_K product is -300 and the offset 4 * -50 =
        // -200; the difference of -100 is -5 * (6 - 4) * 10.
        const int offset = (thirdBit ? 4 : 1) * _mm_cvtsi128_si32(folded);
        // The 32 bytes of third bits cover the whole block, so they are loaded once and each half
        // reads its own four bits of every byte.
        const __m256i mask = thirdBit ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)) : _mm256_setzero_si256();
        __m256i sum = _mm256_setzero_si256();
        for (int half = 0; half < 2; ++half) {
            // The half's eight scales as 16-bit lanes, in both 128-bit lanes.
            const __m256i halfScales = _mm256_broadcastsi128_si256(
                _mm_cvtepi8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sc + 8 * half))));
            const __m256i raw =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + (thirdBit ? 32 : 16) + 32 * half));
            for (int j = 0; j < 4; ++j) {
                // The shift count varies with j and works on 16-bit lanes; the mask clears
                // whatever came over from the upper byte.
                __m256i level = _mm256_and_si256(_mm256_srl_epi16(raw, _mm_cvtsi32_si128(2 * j)), three);
                if constexpr (thirdBit) {
                    const __m256i bit = _mm256_and_si256(_mm256_srl_epi16(mask, _mm_cvtsi32_si128(4 * half + j)), one);
                    level = _mm256_or_si256(level, _mm256_slli_epi16(bit, 2));
                }
                const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q8 + 128 * half + 32 * j));
                // 16-bit lanes 0-7 hold values 0-15 (sub-block 2j of the half), lanes 8-15 values
                // 16-31 (sub-block 2j + 1).
                const __m256i scales = _mm256_shuffle_epi8(halfScales, pickScales[j]);
                // Levels are at most 7, so a pair of byte products is at most 2 * 7 * 127 = 1778
                // and cannot saturate before the scales widen it to 32 bits.
                sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_maddubs_epi16(level, x), scales));
            }
        }
        const float d = _cvtsh_ss(readU16(b + (thirdBit ? 108 : 80))) * *d8;
        acc = _mm256_fmadd_ps(_mm256_set1_ps(d), toFloats(sum), acc);
        // The offset of q3_K is in units of d and that of q2_K in units of dmin at byte 82; both
        // also need the activations' scale. It is gathered apart from acc and taken off once at
        // the end.
        offsetSum += (thirdBit ? d : _cvtsh_ss(readU16(b + 82)) * *d8) * static_cast<float>(offset);
    }
    return sum8(acc) - offsetSum;
}

// The instances KQuants.cpp calls.
template void dequantizeQ23KAvx2<false>(const std::uint8_t* b, float* y, std::int64_t n);
// The template bodies live in this .cpp, so a caller elsewhere links only against the instances
// named here.
template void dequantizeQ23KAvx2<true>(const std::uint8_t* b, float* y, std::int64_t n);
// The first argument chooses q5_K (true) or q4_K (false), the second the rows per pass. Another
// pass size in dotGgufRowsQ8 needs an instance here as well.
template void dotQ45KQ8Rows<false, 1>(const std::uint8_t* b, std::size_t rowBytes, const std::int8_t* q8,
                                      const float* d8, const std::int32_t* sums16, std::int64_t n, float* y);
template void dotQ45KQ8Rows<false, 4>(const std::uint8_t* b, std::size_t rowBytes, const std::int8_t* q8,
                                      const float* d8, const std::int32_t* sums16, std::int64_t n, float* y);
template void dotQ45KQ8Rows<true, 1>(const std::uint8_t* b, std::size_t rowBytes, const std::int8_t* q8,
                                     const float* d8, const std::int32_t* sums16, std::int64_t n, float* y);
template void dotQ45KQ8Rows<true, 4>(const std::uint8_t* b, std::size_t rowBytes, const std::int8_t* q8,
                                     const float* d8, const std::int32_t* sums16, std::int64_t n, float* y);
template void dotQ6KQ8Rows<1>(const std::uint8_t* b, std::size_t rowBytes, const std::int8_t* q8, const float* d8,
                              const std::int32_t* sums16, std::int64_t n, float* y);
template void dotQ6KQ8Rows<4>(const std::uint8_t* b, std::size_t rowBytes, const std::int8_t* q8, const float* d8,
                              const std::int32_t* sums16, std::int64_t n, float* y);
template float dotQ23KQ8Avx2<false>(const std::uint8_t* b, const std::int8_t* q8, const float* d8,
                                    const std::int32_t* sums16, std::int64_t n);
template float dotQ23KQ8Avx2<true>(const std::uint8_t* b, const std::int8_t* q8, const float* d8,
                                   const std::int32_t* sums16, std::int64_t n);

} // namespace vesmar::engines::kquant
