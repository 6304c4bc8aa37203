// The plain K-quant and bf16 kernels: the references the optimised ones are checked against,
// and the reference quantizers.
#include "common/KQuants.h"

#include "common/KQuantBlocks.h"
#include "common/KQuantsKernels.h"
#include "common/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesmar::engines {

namespace kquant {

// Undoes quantizeQ4K one 256-value super-block at a time. A block holds the halves d and dmin,
// twelve bytes of packed scales and minimums, then 128 bytes of levels from offset 16. A value is
// d * s * level - dmin * m, with the s and m of its 32-value sub-block. n must be a multiple of
// superBlock, because a partial block would still be read and written in full.
void dequantizeQ4K(const std::uint8_t* b, float* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += q4KBytes) {
        const float d = halfToFloat(readU16(b)), dmin = halfToFloat(readU16(b + 2));
        const std::uint8_t* scales = b + 4;
        const std::uint8_t* q = b + 16;
        // Thirty-two bytes carry two sub-blocks: the low nibbles are the first, the high nibbles
        // the second. With j = 1 and l = 5, byte 0x73 gives level 3 to value 69 and level 7 to
        // value 101.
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

// Same arithmetic as q4_K with levels 0..31. The fifth bits sit apart in 32 bytes at offset 16,
// which moves the nibbles to offset 48.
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
                // Byte qh[l] serves position l of all eight sub-blocks, so q advances with j while
                // qh stays put. For j = 2 the low nibble takes bit 4 and the high one bit 5:
                // nibble 12 with its bit set becomes 28.
                const int lo = (q[l] & 0x0f) | (((qh[l] >> (2 * j)) & 1) << 4);
                const int hi = (q[l] >> 4) | (((qh[l] >> (2 * j + 1)) & 1) << 4);
                y[i + 64 * j + l] = d * s0 * lo - dmin * m0;
                y[i + 64 * j + 32 + l] = d * s1 * hi - dmin * m1;
            }
        }
    }
}

// There are no minimums here: a signed 8-bit scale for every 16 values multiplies a signed level
// in -32..31. The factor d comes last, at offset 208, not at the head as in q4_K and q5_K.
void dequantizeQ6K(const std::uint8_t* b, float* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; i += superBlock, b += q6KBytes) {
        const std::uint8_t* ql = b;
        const std::uint8_t* qh = b + 128;
        const auto* sc = reinterpret_cast<const std::int8_t*>(b + 192);
        const float d = halfToFloat(readU16(b + 208));
        // Each half covers 128 values with 64 nibble bytes, 32 bytes of upper bit pairs and 8
        // scales, so the three pointers advance at different rates.
        for (int half = 0; half < 2; ++half, ql += 64, qh += 32, sc += 8) {
            float* out = y + i + 128 * half;
            for (int l = 0; l < 32; ++l) {
                const int is = l / 16;
                // Levels are stored 32 too high, as 0..63. For ql[l] = 0x5a and qh[l] = 0x21, q1
                // is (10 | 1 << 4) - 32 = -6 and q3 is (5 | 2 << 4) - 32 = 5.
                const int q1 = ((ql[l] & 0x0f) | (((qh[l] >> 0) & 3) << 4)) - 32;
                const int q2 = ((ql[l + 32] & 0x0f) | (((qh[l] >> 2) & 3) << 4)) - 32;
                const int q3 = ((ql[l] >> 4) | (((qh[l] >> 4) & 3) << 4)) - 32;
                const int q4 = ((ql[l + 32] >> 4) | (((qh[l] >> 6) & 3) << 4)) - 32;
                // l / 16 splits each run of 32 outputs over two scales, so the four runs use
                // scales 0-1, 2-3, 4-5 and 6-7 of this half.
                out[l] = d * sc[is] * q1;
                out[l + 32] = d * sc[is + 2] * q2;
                out[l + 64] = d * sc[is + 4] * q3;
                out[l + 96] = d * sc[is + 6] * q4;
            }
        }
    }
}

namespace {

// q2_K and q3_K: sixteen sub-blocks of 16. Value v takes two bits from byte 32 * (v / 128) +
// v % 32 of the quants, at bit 2 * ((v / 32) % 4), and (q3_K) its third bit from byte v % 32 of
// the high-bit mask, at bit v / 32.
inline int lowLevel(const std::uint8_t* qs, int v)
{
    // For v = 170 this reads byte 32 * 1 + 10 = 42 and shifts by 2 * (5 % 4) = 2, so bits 2 and 3
    // hold the level.
    return (qs[32 * (v / 128) + v % 32] >> (2 * ((v / 32) % 4))) & 3;
}

} // namespace

// Byte s of the first sixteen holds the scale of sub-block s in its low nibble and the minimum in
// its high one; 64 level bytes follow at 16 and the two halves at 80 and 82.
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
        // The block runs high-bit mask at 0, low bit pairs at 32, scales at 96 and d at 108.
        const float d = halfToFloat(readU16(b + 108));
        for (int v = 0; v < superBlock; ++v) {
            // The three-bit level 0..7 stands for -4..3, and the scale is stored 32 too high. A
            // stored scale of 40 with level 1 gives 8 * -3 = -24 times d.
            const int level = lowLevel(b + 32, v) | (((b[v % 32] >> (v / 32)) & 1) << 2);
            y[v] = d * float(q3KScale(v / 16, b + 96) - 32) * float(level - 4);
        }
    }
}

namespace {

float bf16ToFloat(std::uint16_t h)
{
    // bf16 is the upper half of a float, so widening is exact: 0x3f80 becomes 0x3f800000, which is
    // 1.0. Infinities and NaN need no special case.
    const std::uint32_t bits = std::uint32_t{h} << 16;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

// One half per value and no blocks, so any n works, unlike in the K kernels.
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

namespace {

std::size_t superBlockBytes(GgufType type)
{
    return ggufBlockBytes(type);
}

} // namespace

// Gets the product for every K type by expanding one super-block into a stack buffer and
// multiplying that, so its result follows directly from the type's dequantizer. n must be a
// multiple of superBlock.
float dotKGeneric(GgufType type, const std::uint8_t* row, const float* x, std::int64_t n)
{
    float block[superBlock];
    // Each block is summed in float but the block sums are added in double, which keeps rounding
    // error from building up over a long row.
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

} // namespace kquant

// ---- reference quantizers ----

namespace {

using namespace kquant;

int nearest(float v)
{
    // lround takes halves away from zero whatever the current rounding mode: 2.5 gives 3 and -2.5
    // gives -3.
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
        // The packed minimum is unsigned and gets subtracted, so it can only move values down.
        // Capping lo at 0 gives an all-positive sub-block the minimum 0 rather than a negative one
        // that has no encoding.
        lo = std::min(lo, 0.0f);
        scale[j] = (hi - lo) / levels;
        min[j] = -lo;
    }
    const float maxScale = *std::max_element(scale, scale + 8), maxMin = *std::max_element(min, min + 8);
    // The largest scale and the largest minimum land on 63, the top of their 6-bit fields.
    const float d = maxScale / 63, dmin = maxMin / 63;
    writeHalf(head, d);
    writeHalf(head + 2, dmin);
    // Readers see d and dmin only after rounding to half precision, so everything below is fitted
    // to the rounded factors. A factor too small for a half becomes 0, and the guards then store
    // zeros instead of dividing by it.
    const float dq = halfToFloat(floatToHalf(d)), dminq = halfToFloat(floatToHalf(dmin));
    int ls[8], lm[8];
    for (int j = 0; j < 8; ++j) {
        ls[j] = dq > 0 ? std::clamp(nearest(scale[j] / dq), 0, 63) : 0;
        lm[j] = dminq > 0 ? std::clamp(nearest(min[j] / dminq), 0, 63) : 0;
    }
    // Entries 0..3 keep all six bits in one byte, whose top two bits carry bits 4-5 of entry j +
    // 4; the low nibbles of entries 4..7 share the last four bytes. With ls[1] = 37, ls[5] = 50
    // and lm[5] = 9, byte 1 is 37 | 3 << 6 = 229 and byte 9 is 2 | 9 << 4 = 146.
    for (int j = 0; j < 4; ++j) {
        scales[j] = static_cast<std::uint8_t>(ls[j] | ((ls[j + 4] >> 4) << 6));
        scales[j + 4] = static_cast<std::uint8_t>(lm[j] | ((lm[j + 4] >> 4) << 6));
        scales[j + 8] = static_cast<std::uint8_t>((ls[j + 4] & 0x0f) | ((lm[j + 4] & 0x0f) << 4));
    }
    for (int j = 0; j < 8; ++j) {
        // Levels are chosen against the quantized scale and minimum, which absorbs part of their
        // rounding error. With sc = 0.25 and mn = 1, x = 0.5 gives level 6, which reads back as 6
        // * 0.25 - 1 = 0.5. A zero scale stores level 0 throughout, and the sub-block reads back
        // as -mn.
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
        // Interleaves sub-blocks 2j and 2j + 1 as the low and high nibbles of 32 bytes, the order
        // dequantizeQ4K reads.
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
        // The fifth bits are ORed in over four passes of j, so stale bytes in the output would
        // otherwise leak into the levels.
        std::memset(qh, 0, 32);
        for (int j = 0; j < 4; ++j)
            for (int l = 0; l < 32; ++l) {
                const int lo = q[64 * j + l], hi = q[64 * j + 32 + l];
                b[48 + 32 * j + l] = static_cast<std::uint8_t>((lo & 0x0f) | ((hi & 0x0f) << 4));
                // lo and hi are at most 31, so each shifted value is a single bit; j = 3 fills
                // bits 6 and 7.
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
            // Scaling by 31 lets the largest magnitude fit with either sign, since the levels run
            // from -32 to 31.
            scale[s] = amax / 31;
        }
        const float maxScale = *std::max_element(scale, scale + 16);
        const float d = maxScale / 127;
        writeHalf(b + 208, d);
        // Scales and levels are fitted to the factor as the reader will see it, after rounding to
        // half precision.
        const float dq = halfToFloat(floatToHalf(d));
        auto* sc = reinterpret_cast<std::int8_t*>(b + 192);
        int q[superBlock];
        for (int s = 0; s < 16; ++s) {
            sc[s] = static_cast<std::int8_t>(dq > 0 ? std::clamp(nearest(scale[s] / dq), -127, 127) : 0);
            const float step = dq * sc[s];
            // The added 32 makes the level unsigned for packing. A sub-block with step 0 stores 32
            // in every place, which reads back as zero.
            for (int l = 0; l < 16; ++l)
                q[16 * s + l] = (step != 0 ? std::clamp(nearest(x[16 * s + l] / step), -32, 31) : 0) + 32;
        }
        std::uint8_t* ql = b;
        std::uint8_t* qh = b + 128;
        // Stops at 192 because the scales at 192..207 and the factor at 208 are already in place.
        std::memset(b, 0, 192);
        for (int half = 0; half < 2; ++half) {
            const int* h = q + 128 * half;
            for (int l = 0; l < 32; ++l) {
                // Value l shares a byte with l + 64 and l + 32 with l + 96, while one qh byte
                // gathers the upper two bits of all four.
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
            // As in quantizeScaleMinBlock, lo is capped at 0 so that the stored minimum is never
            // negative.
            const float lo = std::min(*std::min_element(v, v + 16), 0.0f), hi = *std::max_element(v, v + 16);
            scale[s] = (hi - lo) / 3;
            min[s] = -lo;
        }
        const float d = *std::max_element(scale, scale + 16) / 15, dmin = *std::max_element(min, min + 16) / 15;
        writeHalf(b + 80, d);
        writeHalf(b + 82, dmin);
        const float dq = halfToFloat(floatToHalf(d)), dminq = halfToFloat(floatToHalf(dmin));
        // The four levels of a byte are ORed in one at a time, so the bytes must start at zero.
        // The clear ends before the halves just written at 80 and 82.
        std::memset(b, 0, 80);
        for (int s = 0; s < 16; ++s) {
            const int ls = dq > 0 ? std::clamp(nearest(scale[s] / dq), 0, 15) : 0;
            const int lm = dminq > 0 ? std::clamp(nearest(min[s] / dminq), 0, 15) : 0;
            b[s] = static_cast<std::uint8_t>(ls | (lm << 4));
            const float step = dq * ls, mn = dminq * lm;
            for (int l = 0; l < 16; ++l) {
                const int v = 16 * s + l;
                // With step = 1 and mn = 1, x = 0.4 gives nearest(1.4) = 1, which reads back as 0.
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
            // An extreme of 8 gives scale -2, so 8 maps to level -4 exactly, while -8 would need
            // level 4 and is clamped to 3, reading back as -6.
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
            // The six stored bits are split: the low four go to a nibble of bytes 96..103, the
            // upper two to a bit pair of bytes 104..107. For s = 13 and stored = 45, 13 goes to
            // the high nibble of byte 101 and 2 to bits 6-7 of byte 105.
            b[96 + s % 8] |= static_cast<std::uint8_t>((stored & 0x0f) << (s < 8 ? 0 : 4));
            b[104 + s % 4] |= static_cast<std::uint8_t>((stored >> 4) << (2 * (s / 4)));
            const float step = dq * ls;
            for (int l = 0; l < 16; ++l) {
                const int v = 16 * s + l;
                // The step may be negative, hence the test against 0 rather than for a positive
                // value. Zero is stored as level 4, so a block of zeros is not a block of zero
                // bytes.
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
        // Adding 0x7fff plus the lowest kept bit carries upwards on a tie only when that bit is
        // odd: 0x3f808000 gives 0x3f80, 0x3f818000 gives 0x3f82. NaN is taken out first because
        // the carry could run through its bits: 0x7fffffff would come out as 0x8000, a negative
        // zero.
        const std::uint16_t h = std::isnan(x[i]) ? static_cast<std::uint16_t>((bits >> 16) | 0x40)
                                                 : static_cast<std::uint16_t>((bits + 0x7fff + ((bits >> 16) & 1)) >> 16);
        std::memcpy(b + 2 * i, &h, 2);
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
    // The K types and bf16 must be caught above, because smallType turns whatever it does not know
    // into f32. The generic set is named explicitly, so the result does not depend on the CPU.
    default: kernelSet(CpuLevel::generic).dequantize[kernelIndex(smallType(type))](row, y, n); return;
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
    // Unlike the two functions above, this path reaches the active kernels for q8_0, through
    // quantizeRow.
    default: quantizeRow(smallType(type), x, row, n); return;
    }
}

void quantizeActivations(const float* x, std::int64_t n, Q8Activations& out)
{
    // Only whole super-blocks are quantized, so n should be a multiple of superBlock.
    const std::int64_t blocks = n / superBlock;
    out.values.resize(static_cast<std::size_t>(n));
    out.scales.resize(static_cast<std::size_t>(blocks));
    out.sums16.resize(static_cast<std::size_t>(blocks * 16));
    for (std::int64_t b = 0; b < blocks; ++b) {
        const float* v = x + b * superBlock;
        float amax = 0;
        for (int i = 0; i < superBlock; ++i)
            amax = std::max(amax, std::fabs(v[i]));
        // A super-block of zeros gets inverse 0, which makes its levels 0 without dividing by
        // zero.
        const float d = amax / 127.0f, inverse = d > 0 ? 1.0f / d : 0.0f;
        out.scales[b] = d;
        std::int8_t* q = out.values.data() + b * superBlock;
        for (int g = 0; g < 16; ++g) {
            std::int32_t sum = 0;
            for (int i = 16 * g; i < 16 * g + 16; ++i) {
                // Clamping to -127 keeps -128 out, so every level can be negated within a byte.
                q[i] = static_cast<std::int8_t>(std::clamp(nearest(v[i] * inverse), -127, 127));
                sum += q[i];
            }
            // A row value of the form scale * level - minimum contributes minimum *
            // sum(activations) to a product. The sums of 16 supply that term without another pass
            // over the values; each is at most 16 * 127 = 2032 in magnitude.
            out.sums16[b * 16 + g] = sum;
        }
    }
}

} // namespace vesmar::engines
