/*
 * Multiplies, expands and writes tensor rows in five storage types, in a plain, an AVX2 and a
 * partly AVX-512 form. Each form is gathered in a KernelSet of function pointers whose arrays
 * follow the order of typeIndexOf. The public functions at the end mostly forward through
 * activeKernels, which settles on one set at its first use, while kernelSet hands out the set of a
 * given level. Quantized rows are chains of 32-value blocks, so n must be a multiple of 32 for
 * them.
 */
#include "common/Kernels.h"
#include "common/StreamPrefetch.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesmar::engines {

namespace {

constexpr std::int64_t quantBlock = 32;

// Block layouts, little-endian and unpadded:
//   q8_0: f16 scale, 32 x int8
//   q5_0: f16 scale, 32 high bits, 16 bytes of low nibbles (value = q - 16)
//   q5_1: f16 scale, f16 minimum, 32 high bits, 16 bytes of low nibbles (value = q * d + m)
constexpr std::size_t q8_0Bytes = 34;
// 2 bytes of scale, 4 of high bits and 16 of nibbles; q5_1 adds 2 for its minimum.
constexpr std::size_t q5_0Bytes = 22;
constexpr std::size_t q5_1Bytes = 24;

// Fixes the order of the dot, dequantize and integer-product arrays in every KernelSet below. A
// change here without the same change in the tables would run one type's kernel on another type's
// bytes.
int typeIndexOf(TensorType type)
{
    switch (type) {
    case TensorType::f32: return 0;
    case TensorType::f16: return 1;
    case TensorType::q8_0: return 2;
    case TensorType::q5_0: return 3;
    case TensorType::q5_1: return 4;
    }
    return 0;
}

// memcpy reads the fields at whatever address a block puts them; a cast to a wider pointer would
// demand alignment that packed blocks do not give.
std::uint16_t readU16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::uint32_t readU32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// ---- generic kernels ----

float dotF32(const void* row, const float* x, std::int64_t n)
{
    const float* w = static_cast<const float*>(row);
    float sum = 0;
    for (std::int64_t i = 0; i < n; ++i)
        sum += w[i] * x[i];
    return sum;
}

float dotF16(const void* row, const float* x, std::int64_t n)
{
    const auto* w = static_cast<const std::uint8_t*>(row);
    float sum = 0;
    for (std::int64_t i = 0; i < n; ++i)
        sum += halfToFloat(readU16(w + 2 * i)) * x[i];
    return sum;
}

// Unpacks one 5-bit block into 32 small integers (0..31).
void unpack5(const std::uint8_t* highBits, const std::uint8_t* nibbles, int* q)
{
    // Byte j holds the low four bits of elements j and j + 16, and bits j and j + 16 of qh are
    // their fifth bits. With nibbles[0] = 0xa3 and only bit 0 of qh set, q[0] is 3 + 16 = 19 and
    // q[16] is 10.
    const std::uint32_t qh = readU32(highBits);
    for (int j = 0; j < 16; ++j) {
        q[j] = (nibbles[j] & 0x0f) | (((qh >> j) & 1) << 4);
        q[j + 16] = (nibbles[j] >> 4) | (((qh >> (j + 16)) & 1) << 4);
    }
}

// The scale is common to a block, so it is applied once to the block's sum rather than to every
// product.
float dotQ8_0(const void* row, const float* x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    float sum = 0;
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q8_0Bytes, x += quantBlock) {
        const auto* qs = reinterpret_cast<const std::int8_t*>(b + 2);
        float s = 0;
        for (int j = 0; j < quantBlock; ++j)
            s += qs[j] * x[j];
        sum += halfToFloat(readU16(b)) * s;
    }
    return sum;
}

float dotQ5_0(const void* row, const float* x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    float sum = 0;
    int q[32];
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q5_0Bytes, x += quantBlock) {
        unpack5(b + 2, b + 6, q);
        float s = 0;
        // Levels are stored as 0..31 and mean -16..15, hence the subtraction.
        for (int j = 0; j < quantBlock; ++j)
            s += (q[j] - 16) * x[j];
        sum += halfToFloat(readU16(b)) * s;
    }
    return sum;
}

float dotQ5_1(const void* row, const float* x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    float sum = 0;
    int q[32];
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q5_1Bytes, x += quantBlock) {
        unpack5(b + 4, b + 8, q);
        // The sum of (q * d + m) * x splits into d * sum(q * x) + m * sum(x), so xs is all the
        // minimum needs.
        float s = 0, xs = 0;
        for (int j = 0; j < quantBlock; ++j) {
            s += q[j] * x[j];
            xs += x[j];
        }
        sum += halfToFloat(readU16(b)) * s + halfToFloat(readU16(b + 2)) * xs;
    }
    return sum;
}

// Plain floats need only a copy, which is why every kernel set uses this one function.
void dequantizeF32(const void* row, float* y, std::int64_t n)
{
    std::memcpy(y, row, static_cast<std::size_t>(n) * sizeof(float));
}

void dequantizeF16(const void* row, float* y, std::int64_t n)
{
    const auto* w = static_cast<const std::uint8_t*>(row);
    for (std::int64_t i = 0; i < n; ++i)
        y[i] = halfToFloat(readU16(w + 2 * i));
}

void dequantizeQ8_0(const void* row, float* y, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q8_0Bytes, y += quantBlock) {
        const float d = halfToFloat(readU16(b));
        const auto* qs = reinterpret_cast<const std::int8_t*>(b + 2);
        for (int j = 0; j < quantBlock; ++j)
            y[j] = qs[j] * d;
    }
}

void dequantizeQ5_0(const void* row, float* y, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    int q[32];
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q5_0Bytes, y += quantBlock) {
        const float d = halfToFloat(readU16(b));
        unpack5(b + 2, b + 6, q);
        for (int j = 0; j < quantBlock; ++j)
            y[j] = (q[j] - 16) * d;
    }
}

void dequantizeQ5_1(const void* row, float* y, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    int q[32];
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q5_1Bytes, y += quantBlock) {
        const float d = halfToFloat(readU16(b));
        const float m = halfToFloat(readU16(b + 2));
        unpack5(b + 4, b + 8, q);
        for (int j = 0; j < quantBlock; ++j)
            y[j] = q[j] * d + m;
    }
}

void scaledAddGeneric(float* y, const float* x, float a, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; ++i)
        y[i] += a * x[i];
}

void softmaxGeneric(float* x, std::int64_t n)
{
    // Subtracting the maximum leaves the ratios unchanged and caps each exponential at 1. Inputs
    // 1000 and 999 would overflow directly, but become e^0 and e^-1 and end up as about 0.73 and
    // 0.27.
    float top = -INFINITY;
    for (std::int64_t i = 0; i < n; ++i)
        top = std::max(top, x[i]);
    float sum = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        x[i] = std::exp(x[i] - top);
        sum += x[i];
    }
    // For finite input the largest entry contributes e^0 = 1, so sum is at least 1. With n = 0
    // nothing is written.
    const float scale = 1.0f / sum;
    for (std::int64_t i = 0; i < n; ++i)
        x[i] *= scale;
}

// ---- AVX2 + FMA + F16C kernels ----

#define VESMAR_AVX2 __attribute__((target("avx2,fma,f16c")))

// Folds eight lanes to four, to two, to one. The additions pair up differently from a
// left-to-right loop, so the last bits can differ from the generic kernels.
VESMAR_AVX2 float horizontalSum(__m256 v)
{
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_movehdup_ps(s));
    return _mm_cvtss_f32(s);
}

VESMAR_AVX2 float dotF32Avx2(const void* row, const float* x, std::int64_t n)
{
    const float* w = static_cast<const float*>(row);
    // Two accumulators let one multiply-add start before the other has finished; they are joined
    // only at the end.
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(w + i), _mm256_loadu_ps(x + i), a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(w + i + 8), _mm256_loadu_ps(x + i + 8), a1);
    }
    float sum = horizontalSum(_mm256_add_ps(a0, a1));
    // Takes the last n % 16 elements, so n needs no rounding and nothing past the row is read.
    for (; i < n; ++i)
        sum += w[i] * x[i];
    return sum;
}

VESMAR_AVX2 void scaledAddAvx2(float* y, const float* x, float a, std::int64_t n)
{
    const __m256 av = _mm256_set1_ps(a);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(av, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
    // The last n % 8 elements, one by one.
    for (; i < n; ++i)
        y[i] += a * x[i];
}

// e^x for x <= 0 (softmax inputs): 2^n * e^r with |r| <= ln2/2 and a degree-6 polynomial;
// relative error about 2e-7. Inputs below -87 give 0.
VESMAR_AVX2 __m256 expAvx2(__m256 x)
{
    // At -87 n becomes -126, the lowest exponent of a normal float; anything lower would give an
    // invalid exponent field below. Smaller inputs therefore yield e^-87, about 1.6e-38.
    x = _mm256_max_ps(x, _mm256_set1_ps(-87.0f));
    // n is the whole number of doublings nearest to x * log2(e), which leaves the small remainder
    // r for the polynomial.
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.44269504088896341f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // ln 2 is subtracted in two parts. 0.693359375 is 355/512, short enough that n times it is
    // exact, and the second constant makes up the small difference; a single constant would lose
    // low bits of r.
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), x);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), r);
    // The Taylor coefficients 1/6! down to 1/0!, evaluated from the highest power inwards.
    __m256 p = _mm256_set1_ps(1.0f / 720);
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 120));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 24));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 6));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(0.5f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f));
    // Builds 2^n directly as float bits: n = -3 gives 124 << 23 = 0x3e000000, which is 0.125.
    const __m256i exponent = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(exponent));
}

// x * sigmoid(x) from e^-|x|, which never overflows: x / (1 + e) for x >= 0, x e / (1 + e) below.
VESMAR_AVX2 void swishAvx2(float* x, std::int64_t n)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        // Setting the sign bit turns v into -|v|, the non-positive argument expAvx2 requires.
        const __m256 e = expAvx2(_mm256_or_ps(v, _mm256_set1_ps(-0.0f)));
        const __m256 inverse = _mm256_div_ps(one, _mm256_add_ps(one, e));
        // blendv chooses by the sign bit of v, so negative lanes take e / (1 + e). For v = -2, e
        // is about 0.135 and the sigmoid about 0.119, which gives about -0.238.
        const __m256 sigmoid = _mm256_blendv_ps(inverse, _mm256_mul_ps(e, inverse), v);
        _mm256_storeu_ps(x + i, _mm256_mul_ps(v, sigmoid));
    }
    for (; i < n; ++i)
        x[i] = x[i] / (1.0f + std::exp(-x[i]));
}

VESMAR_AVX2 void softmaxAvx2(float* x, std::int64_t n)
{
    std::int64_t i = 0;
    __m256 topv = _mm256_set1_ps(-INFINITY);
    for (; i + 8 <= n; i += 8)
        topv = _mm256_max_ps(topv, _mm256_loadu_ps(x + i));
    // Reduces the eight lane maxima to one. This must cover the tail as well before anything is
    // overwritten, because every element is measured against the same top.
    __m128 t = _mm_max_ps(_mm256_castps256_ps128(topv), _mm256_extractf128_ps(topv, 1));
    t = _mm_max_ps(t, _mm_movehl_ps(t, t));
    t = _mm_max_ss(t, _mm_movehdup_ps(t));
    float top = _mm_cvtss_f32(t);
    for (; i < n; ++i)
        top = std::max(top, x[i]);
    const __m256 topAll = _mm256_set1_ps(top);
    __m256 sumv = _mm256_setzero_ps();
    for (i = 0; i + 8 <= n; i += 8) {
        // The maximum has been subtracted, so no argument is above 0, as expAvx2 demands.
        const __m256 e = expAvx2(_mm256_sub_ps(_mm256_loadu_ps(x + i), topAll));
        _mm256_storeu_ps(x + i, e);
        sumv = _mm256_add_ps(sumv, e);
    }
    float sum = horizontalSum(sumv);
    // i still stands at the end of the vector part, so the remaining elements join the same sum
    // before the scale is formed.
    for (; i < n; ++i) {
        x[i] = std::exp(x[i] - top);
        sum += x[i];
    }
    const __m256 scale = _mm256_set1_ps(1.0f / sum);
    for (i = 0; i + 8 <= n; i += 8)
        _mm256_storeu_ps(x + i, _mm256_mul_ps(_mm256_loadu_ps(x + i), scale));
    for (; i < n; ++i)
        x[i] *= 1.0f / sum;
}

// F16C widens eight halves at a time; the rest is dotF32Avx2's pattern of two accumulators and a
// scalar tail.
VESMAR_AVX2 float dotF16Avx2(const void* row, const float* x, std::int64_t n)
{
    const auto* w = static_cast<const std::uint16_t*>(row);
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256 w0 = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)));
        const __m256 w1 = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i + 8)));
        a0 = _mm256_fmadd_ps(w0, _mm256_loadu_ps(x + i), a0);
        a1 = _mm256_fmadd_ps(w1, _mm256_loadu_ps(x + i + 8), a1);
    }
    float sum = horizontalSum(_mm256_add_ps(a0, a1));
    for (; i < n; ++i)
        sum += halfToFloat(w[i]) * x[i];
    return sum;
}

VESMAR_AVX2 inline float halfAvx2(const std::uint8_t* p)
{
    return _cvtsh_ss(readU16(p));
}

// Products of 32 signed bytes, summed in pairs and fours into 8 floats. |x| must stay below
// 128 and y above -128 so that the pairs of products fit 16 bits.
VESMAR_AVX2 inline __m256 bytePairSums(__m256i x, __m256i y)
{
    // maddubs wants unsigned bytes first and signed bytes second, so the sign of x moves over to
    // y: -5 * 7 is computed as 5 * -7. A y of -128 cannot be negated in a byte and would keep its
    // sign, hence the bound on y.
    const __m256i pairs = _mm256_maddubs_epi16(_mm256_sign_epi8(x, x), _mm256_sign_epi8(y, x));
    // Multiplying by ones adds neighbouring 16-bit sums into 32 bits, where the four products of a
    // lane have ample room.
    return _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, _mm256_set1_epi16(1)));
}

// 32 signed bytes times 32 floats, as one vector of 8 partial sums.
VESMAR_AVX2 __m256 bytesTimesFloats(__m256i q, const float* x)
{
    // cvtepi8_epi32 widens only the lowest eight bytes, so each 16-byte half is used once as it is
    // and once shifted down by eight.
    const __m128i lo = _mm256_castsi256_si128(q);
    const __m128i hi = _mm256_extracti128_si256(q, 1);
    __m256 s = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(lo)), _mm256_loadu_ps(x));
    s = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(_mm_srli_si128(lo, 8))), _mm256_loadu_ps(x + 8), s);
    s = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(hi)), _mm256_loadu_ps(x + 16), s);
    s = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(_mm_srli_si128(hi, 8))), _mm256_loadu_ps(x + 24), s);
    return s;
}

// The 32 five-bit values of a block as bytes 0..31, lane j holding element j.
VESMAR_AVX2 __m256i unpack5Avx2(const std::uint8_t* highBits, const std::uint8_t* nibbles)
{
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles));
    const __m128i low4 = _mm_set1_epi8(0x0f);
    // There is no byte shift, so the 16-bit shift drags in bits of the neighbouring byte; the mask
    // with 0x0f removes them. The low nibbles form lanes 0..15 and the high ones 16..31.
    const __m256i low = _mm256_set_m128i(_mm_and_si128(_mm_srli_epi16(packed, 4), low4), _mm_and_si128(packed, low4));
    // Byte lane j takes byte j / 8 of the high bits and keeps bit j % 8.
    const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(readU32(highBits))),
                                               _mm256_set_epi64x(0x0303030303030303, 0x0202020202020202,
                                                                 0x0101010101010101, 0x0000000000000000));
    const __m256i bitOfLane = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    // The comparison turns a single set bit into a full 0xff byte, from which the next line keeps
    // 0x10 as the fifth bit.
    const __m256i isSet = _mm256_cmpeq_epi8(_mm256_and_si256(spread, bitOfLane), bitOfLane);
    return _mm256_or_si256(low, _mm256_and_si256(isSet, _mm256_set1_epi8(0x10)));
}

// Scales each block's eight partial sums and adds them to acc, leaving the reduction to one float
// until after the last block.
VESMAR_AVX2 float dotQ8_0Avx2(const void* row, const float* x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q8_0Bytes, x += quantBlock) {
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2));
        acc = _mm256_fmadd_ps(_mm256_set1_ps(halfAvx2(b)), bytesTimesFloats(q, x), acc);
    }
    return horizontalSum(acc);
}

VESMAR_AVX2 float dotQ5_0Avx2(const void* row, const float* x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    __m256 acc = _mm256_setzero_ps();
    const __m256i sixteen = _mm256_set1_epi8(16);
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q5_0Bytes, x += quantBlock) {
        // Taking 16 off in bytes gives -16..15, which the sign extension in bytesTimesFloats then
        // carries correctly.
        const __m256i q = _mm256_sub_epi8(unpack5Avx2(b + 2, b + 6), sixteen);
        acc = _mm256_fmadd_ps(_mm256_set1_ps(halfAvx2(b)), bytesTimesFloats(q, x), acc);
    }
    return horizontalSum(acc);
}

// Rows against activations quantized to q8_0 blocks: integer products within a block.
VESMAR_AVX2 float dotQ8_0ByQ8Avx2(const void* row, const void* xq, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    const auto* x = static_cast<const std::uint8_t*>(xq);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q8_0Bytes, x += q8_0Bytes) {
        // The template argument is the number of bytes b advances per pass.
        prefetchStream<q8_0Bytes>(b);
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 2));
        // Both sides are scaled integers, so one product of the two scales serves all 32 elements
        // of the block.
        acc = _mm256_fmadd_ps(_mm256_set1_ps(halfAvx2(b) * halfAvx2(x)), bytePairSums(q, y), acc);
    }
    return horizontalSum(acc);
}

VESMAR_AVX2 float dotQ5_0ByQ8Avx2(const void* row, const void* xq, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    const auto* x = static_cast<const std::uint8_t*>(xq);
    __m256 acc = _mm256_setzero_ps();
    const __m256i sixteen = _mm256_set1_epi8(16);
    // The two pointers advance by different sizes, 22 bytes for the row and 34 for the
    // activations, yet stay on the same block number.
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q5_0Bytes, x += q8_0Bytes) {
        prefetchStream<q5_0Bytes>(b);
        // Levels of -16..15 are well within what bytePairSums allows for its first argument.
        const __m256i q = _mm256_sub_epi8(unpack5Avx2(b + 2, b + 6), sixteen);
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 2));
        acc = _mm256_fmadd_ps(_mm256_set1_ps(halfAvx2(b) * halfAvx2(x)), bytePairSums(q, y), acc);
    }
    return horizontalSum(acc);
}

// ---- AVX-512 (F, BW, VL, VNNI) ----

// GCC 12 reports its own intrinsics' deliberately undefined operands (reduce, insert) as
// uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define VESMAR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vnni,avx2,fma,f16c")))

// The 32 five-bit values of a q5_0 block as bytes 0..31: low nibbles, then high nibbles, each
// raised by 16 where its bit of qh is set (bit j of qh belongs to byte j).
VESMAR_AVX512 inline __m256i unpack5Avx512(const std::uint8_t* b)
{
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 6));
    // As in unpack5Avx2, the shift works on 16-bit units and the mask below clears what crosses
    // over from the next byte.
    const __m256i both = _mm256_set_m128i(_mm_srli_epi16(packed, 4), packed);
    const __m256i low = _mm256_and_si256(both, _mm256_set1_epi8(0x0f));
    // The 32 high bits serve directly as the mask, one per byte, so they need not be spread over
    // lanes first.
    return _mm256_mask_add_epi8(low, readU32(b + 2), low, _mm256_set1_epi8(0x10));
}

// Two q5_0 blocks as 64 bytes 0..31: each block's low nibbles, then its high nibbles, raised
// by 16 where their bit of qh is set (bit j of a block's qh belongs to its byte j).
VESMAR_AVX512 inline __m512i unpack5PairAvx512(const std::uint8_t* b)
{
    // Each block's 16 nibble bytes appear twice in its 32-byte half: one copy stays unshifted for
    // the low nibbles, the other is shifted by 4 for the high ones.
    const __m512i both = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 6)))),
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + q5_0Bytes + 6))), 1);
    const __m512i shifts = _mm512_set_epi64(4, 4, 0, 0, 4, 4, 0, 0);
    const __m512i low = _mm512_and_si512(_mm512_srlv_epi64(both, shifts), _mm512_set1_epi8(0x0f));
    // The first block's high bits cover bytes 0..31 and the second's bytes 32..63. The widening to
    // 64 bits must come before the shift by 32.
    const __mmask64 high = readU32(b + 2) | std::uint64_t{readU32(b + q5_0Bytes + 2)} << 32;
    return _mm512_mask_add_epi8(low, high, low, _mm512_set1_epi8(0x10));
}

// Gathers the scales of four consecutive blocks, stride bytes apart, and converts them in one
// instruction; the upper four inputs are zero and unused.
VESMAR_AVX512 inline __m128 fourHalves(const std::uint8_t* p, std::size_t stride)
{
    const __m128i h = _mm_setr_epi16(static_cast<short>(readU16(p)), static_cast<short>(readU16(p + stride)),
                                     static_cast<short>(readU16(p + 2 * stride)),
                                     static_cast<short>(readU16(p + 3 * stride)), 0, 0, 0, 0);
    return _mm_cvtph_ps(h);
}

// q5_0 rows against q8_0 activations, four blocks per step: (q - 16) . y as q . y - 16 * sum(y),
// both VNNI products of unsigned by signed bytes.
VESMAR_AVX512 float dotQ5_0ByQ8Avx512(const void* row, const void* xq, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    const auto* x = static_cast<const std::uint8_t*>(xq);
    const __m512i sixteen = _mm512_set1_epi8(16);
    // These indices copy one block's scale product to the eight lanes that hold its partial sums:
    // blocks 0 and 1 for the first pair, 2 and 3 for the second.
    const __m512i firstPair = _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m512i secondPair = _mm512_setr_epi32(2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    __m512 acc0 = _mm512_setzero_ps(), acc1 = _mm512_setzero_ps();
    const std::int64_t blocks = n / quantBlock;
    std::int64_t i = 0;
    for (; i + 4 <= blocks; i += 4, b += 4 * q5_0Bytes, x += 4 * q8_0Bytes) {
        prefetchStream<4 * q5_0Bytes>(b);
        // The cast leaves the upper lanes undefined, which does no harm because the permutations
        // pick only from lanes 0..3.
        const __m512 scales = _mm512_castps128_ps512(_mm_mul_ps(fourHalves(b, q5_0Bytes), fourHalves(x, q8_0Bytes)));
        __m512 part[2];
        for (int h = 0; h < 2; ++h) {
            const std::uint8_t* a = x + 2 * h * q8_0Bytes;
            const __m512i q = unpack5PairAvx512(b + 2 * h * q5_0Bytes);
            const __m512i y = _mm512_inserti64x4(
                _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 2))),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + q8_0Bytes + 2)), 1);
            // dpbusd takes unsigned by signed bytes, so the levels stay 0..31 and the offset is
            // removed afterwards. For q = 20 and y = -3 that is -60 - (-48) = -12, the same as (20
            // - 16) * -3.
            const __m512i sums = _mm512_sub_epi32(_mm512_dpbusd_epi32(_mm512_setzero_si512(), q, y),
                                                  _mm512_dpbusd_epi32(_mm512_setzero_si512(), sixteen, y));
            part[h] = _mm512_mul_ps(_mm512_permutexvar_ps(h == 0 ? firstPair : secondPair, scales),
                                    _mm512_cvtepi32_ps(sums));
        }
        acc0 = _mm512_add_ps(acc0, part[0]);
        acc1 = _mm512_add_ps(acc1, part[1]);
    }
    __m256 tail = _mm256_setzero_ps();
    // Handles the last blocks % 4 blocks singly, with the same split of the offset.
    for (; i < blocks; ++i, b += q5_0Bytes, x += q8_0Bytes) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 2));
        const __m256i sums = _mm256_sub_epi32(_mm256_dpbusd_epi32(_mm256_setzero_si256(), unpack5Avx512(b), y),
                                              _mm256_dpbusd_epi32(_mm256_setzero_si256(), _mm256_set1_epi8(16), y));
        tail = _mm256_fmadd_ps(_mm256_set1_ps(_cvtsh_ss(readU16(b)) * _cvtsh_ss(readU16(x))),
                               _mm256_cvtepi32_ps(sums), tail);
    }
    return _mm512_reduce_add_ps(_mm512_add_ps(acc0, acc1)) + horizontalSum(tail);
}

VESMAR_AVX512 inline __m512 sixteenHalves(const std::uint16_t* w)
{
    return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
}

// f16 rows, 64 halves (two cache lines) per step into four accumulators, so the conversions
// and products of one step do not wait on the previous one; a masked step takes the tail.
VESMAR_AVX512 float dotF16Avx512(const void* row, const float* x, std::int64_t n)
{
    const auto* w = static_cast<const std::uint16_t*>(row);
    __m512 a0 = _mm512_setzero_ps(), a1 = _mm512_setzero_ps(), a2 = _mm512_setzero_ps(), a3 = _mm512_setzero_ps();
    std::int64_t i = 0;
    for (; i + 64 <= n; i += 64) {
        prefetchStream<128>(w + i);
        // Each accumulator takes its own 16 elements of the 64, so the four run independently
        // until the final reduction.
        a0 = _mm512_fmadd_ps(sixteenHalves(w + i), _mm512_loadu_ps(x + i), a0);
        a1 = _mm512_fmadd_ps(sixteenHalves(w + i + 16), _mm512_loadu_ps(x + i + 16), a1);
        a2 = _mm512_fmadd_ps(sixteenHalves(w + i + 32), _mm512_loadu_ps(x + i + 32), a2);
        a3 = _mm512_fmadd_ps(sixteenHalves(w + i + 48), _mm512_loadu_ps(x + i + 48), a3);
    }
    // Up to three further groups of 16 remain after the main loop.
    for (; i + 16 <= n; i += 16)
        a0 = _mm512_fmadd_ps(sixteenHalves(w + i), _mm512_loadu_ps(x + i), a0);
    if (i < n) {
        // Between 1 and 15 elements are left here, so the shift stays in range. For n = 70 six
        // remain and the mask is 0x3f.
        const auto mask = static_cast<__mmask16>((1u << (n - i)) - 1);
        // Masked loads do not touch the elements that are masked out, so the row and x may end
        // right at n.
        const __m512 tail = _mm512_cvtph_ps(_mm256_maskz_loadu_epi16(mask, w + i));
        a1 = _mm512_fmadd_ps(tail, _mm512_maskz_loadu_ps(mask, x + i), a1);
    }
    return _mm512_reduce_add_ps(_mm512_add_ps(_mm512_add_ps(a0, a1), _mm512_add_ps(a2, a3)));
}

#pragma GCC diagnostic pop

VESMAR_AVX2 float dotQ5_1Avx2(const void* row, const float* x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    __m256 acc = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q5_1Bytes, x += quantBlock) {
        const __m256i q = unpack5Avx2(b + 4, b + 8);
        // Eight partial sums of x are enough, because the minimum is the same for the whole block
        // and acc is reduced only at the end.
        const __m256 xs = _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(x), _mm256_loadu_ps(x + 8)),
                                        _mm256_add_ps(_mm256_loadu_ps(x + 16), _mm256_loadu_ps(x + 24)));
        acc = _mm256_fmadd_ps(_mm256_set1_ps(halfAvx2(b)), bytesTimesFloats(q, x), acc);
        // Adds the minimum's share, m * sum(x), as in dotQ5_1.
        acc = _mm256_fmadd_ps(_mm256_set1_ps(halfAvx2(b + 2)), xs, acc);
    }
    return horizontalSum(acc);
}

// y stays in full precision; only x is widened from halves, eight at a time, so repeated additions
// do not round to half in between.
VESMAR_AVX2 void scaledAddHalfAvx2(float* y, const std::uint16_t* x, float a, std::int64_t n)
{
    const __m256 av = _mm256_set1_ps(a);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 xv = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)));
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(av, xv, _mm256_loadu_ps(y + i)));
    }
    for (; i < n; ++i)
        y[i] += a * halfToFloat(x[i]);
}

VESMAR_AVX2 void toHalfAvx2(const float* x, std::uint16_t* y, std::int64_t n)
{
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i),
                         _mm256_cvtps_ph(_mm256_loadu_ps(x + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    for (; i < n; ++i)
        y[i] = floatToHalf(x[i]);
}

VESMAR_AVX2 void dequantizeF16Avx2(const void* row, float* y, std::int64_t n)
{
    const auto* w = static_cast<const std::uint16_t*>(row);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i))));
    for (; i < n; ++i)
        y[i] = halfToFloat(w[i]);
}

// Expands 32 signed bytes to q * scale + offset. Levels of 0..31 also pass through the sign
// extension unchanged, so q5_1 can use this with its minimum as the offset, while the other two
// types pass zero.
VESMAR_AVX2 void storeBytesAsFloats(__m256i q, __m256 scale, __m256 offset, float* y)
{
    const __m128i lo = _mm256_castsi256_si128(q);
    const __m128i hi = _mm256_extracti128_si256(q, 1);
    const __m128i parts[4] = {lo, _mm_srli_si128(lo, 8), hi, _mm_srli_si128(hi, 8)};
    for (int k = 0; k < 4; ++k)
        _mm256_storeu_ps(y + 8 * k,
                         _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(parts[k])), scale, offset));
}

VESMAR_AVX2 void dequantizeQ8_0Avx2(const void* row, float* y, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q8_0Bytes, y += quantBlock)
        storeBytesAsFloats(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2)),
                           _mm256_set1_ps(halfToFloat(readU16(b))), _mm256_setzero_ps(), y);
}

// A token's activations before its integer products: the scalar form's bytes exactly
// (halves rounded away from zero, as lround does), eight lanes at a time.
VESMAR_AVX2 void quantizeRowQ8_0Avx2(const float* x, void* row, std::int64_t n)
{
    auto* b = static_cast<std::uint8_t*>(row);
    const __m256 sign = _mm256_set1_ps(-0.0f), half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
    // The packs below work within 128-bit halves and leave the groups of four elements as 0, 2, 4,
    // 6, 1, 3, 5, 7; this permutation puts them back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q8_0Bytes, x += quantBlock) {
        __m256 v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm256_loadu_ps(x + 8 * k);
        // Clearing the sign bit gives the absolute value, and the maximum over all 32 sets the
        // block's scale.
        const __m256 top = _mm256_max_ps(_mm256_max_ps(_mm256_andnot_ps(sign, v[0]), _mm256_andnot_ps(sign, v[1])),
                                         _mm256_max_ps(_mm256_andnot_ps(sign, v[2]), _mm256_andnot_ps(sign, v[3])));
        __m128 m = _mm_max_ps(_mm256_castps256_ps128(top), _mm256_extractf128_ps(top, 1));
        m = _mm_max_ps(m, _mm_movehl_ps(m, m));
        m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
        const float d = _mm_cvtss_f32(m) / 127.0f;
        // A block of zeros has d = 0; the zero inverse makes every level 0 instead of dividing by
        // zero.
        const float inverse = d != 0 ? 1.0f / d : 0.0f;
        const std::uint16_t dh = floatToHalf(d);
        std::memcpy(b, &dh, 2);
        const __m256 scale = _mm256_set1_ps(inverse);
        __m256i q[4];
        for (int k = 0; k < 4; ++k) {
            const __m256 s = _mm256_mul_ps(v[k], scale);
            const __m256 magnitude = _mm256_andnot_ps(sign, s);
            // The built-in nearest mode would take 2.5 to 2, where lround gives 3, so the value is
            // cut off and raised by one when the removed fraction is at least a half. Adding 0.5
            // before cutting would fail just below a half: 0.49999997 + 0.5 rounds to 1.
            __m256 whole = _mm256_round_ps(magnitude, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            const __m256 up = _mm256_cmp_ps(_mm256_sub_ps(magnitude, whole), half, _CMP_GE_OQ);
            whole = _mm256_add_ps(whole, _mm256_and_ps(up, one));
            // The sign returns only after rounding the magnitude, so -2.5 becomes -3.
            q[k] = _mm256_cvttps_epi32(_mm256_or_ps(whole, _mm256_and_ps(s, sign)));
        }
        const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + 2), _mm256_permutevar8x32_epi32(bytes, order));
    }
}

// Shares storeBytesAsFloats with q8_0 once the levels are shifted down to -16..15.
VESMAR_AVX2 void dequantizeQ5_0Avx2(const void* row, float* y, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    const __m256i sixteen = _mm256_set1_epi8(16);
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q5_0Bytes, y += quantBlock)
        storeBytesAsFloats(_mm256_sub_epi8(unpack5Avx2(b + 2, b + 6), sixteen),
                           _mm256_set1_ps(halfToFloat(readU16(b))), _mm256_setzero_ps(), y);
}

VESMAR_AVX2 void dequantizeQ5_1Avx2(const void* row, float* y, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q5_1Bytes, y += quantBlock)
        storeBytesAsFloats(unpack5Avx2(b + 4, b + 8), _mm256_set1_ps(halfToFloat(readU16(b))),
                           _mm256_set1_ps(halfToFloat(readU16(b + 2))), y);
}

float dotQ8_0ByQ8(const void* row, const void* xq, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    const auto* x = static_cast<const std::uint8_t*>(xq);
    float sum = 0;
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q8_0Bytes, x += q8_0Bytes) {
        const auto* qs = reinterpret_cast<const std::int8_t*>(b + 2);
        const auto* ys = reinterpret_cast<const std::int8_t*>(x + 2);
        // At most 32 products of two bytes, so an int holds the block's sum exactly; rounding
        // begins only with the scales.
        int s = 0;
        for (int j = 0; j < quantBlock; ++j)
            s += qs[j] * ys[j];
        sum += halfToFloat(readU16(b)) * halfToFloat(readU16(x)) * static_cast<float>(s);
    }
    return sum;
}

float dotQ5_0ByQ8(const void* row, const void* xq, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    const auto* x = static_cast<const std::uint8_t*>(xq);
    float sum = 0;
    int q[32];
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q5_0Bytes, x += q8_0Bytes) {
        unpack5(b + 2, b + 6, q);
        const auto* ys = reinterpret_cast<const std::int8_t*>(x + 2);
        int s = 0;
        for (int j = 0; j < quantBlock; ++j)
            s += (q[j] - 16) * ys[j];
        sum += halfToFloat(readU16(b)) * halfToFloat(readU16(x)) * static_cast<float>(s);
    }
    return sum;
}

void scaledAddHalfGeneric(float* y, const std::uint16_t* x, float a, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; ++i)
        y[i] += a * halfToFloat(x[i]);
}

void swishGeneric(float* x, std::int64_t n)
{
    // For large negative x the exponential becomes infinite and the quotient a negative zero, so
    // the result does not turn into NaN.
    for (std::int64_t i = 0; i < n; ++i)
        x[i] = x[i] / (1.0f + std::exp(-x[i]));
}

void toHalfGeneric(const float* x, std::uint16_t* y, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; ++i)
        y[i] = floatToHalf(x[i]);
}

// Declared ahead because genericKernels names it before its definition, which follows the tables.
void quantizeRowQ8_0(const float* x, void* row, std::int64_t n);

// The null entries mark types without an integer product: only q8_0 and q5_0 rows can be
// multiplied by q8_0 activations, so a caller must check the entry or the type first.
const KernelSet genericKernels{
    CpuLevel::generic,
    {dotF32, dotF16, dotQ8_0, dotQ5_0, dotQ5_1},
    {dequantizeF32, dequantizeF16, dequantizeQ8_0, dequantizeQ5_0, dequantizeQ5_1},
    scaledAddGeneric,
    softmaxGeneric,
    scaledAddHalfGeneric,
    toHalfGeneric,
    {nullptr, nullptr, dotQ8_0ByQ8, dotQ5_0ByQ8, nullptr},
    swishGeneric,
    quantizeRowQ8_0,
};

const KernelSet avx2Kernels{
    CpuLevel::avx2,
    {dotF32Avx2, dotF16Avx2, dotQ8_0Avx2, dotQ5_0Avx2, dotQ5_1Avx2},
    {dequantizeF32, dequantizeF16Avx2, dequantizeQ8_0Avx2, dequantizeQ5_0Avx2, dequantizeQ5_1Avx2},
    scaledAddAvx2,
    softmaxAvx2,
    scaledAddHalfAvx2,
    toHalfAvx2,
    {nullptr, nullptr, dotQ8_0ByQ8Avx2, dotQ5_0ByQ8Avx2, nullptr},
    swishAvx2,
    quantizeRowQ8_0Avx2,
};

// The AVX2 kernels but for the products that gain from the wider registers (f16 rows, integer ones).
const KernelSet avx512Kernels{
    CpuLevel::avx512vnni,
    {dotF32Avx2, dotF16Avx512, dotQ8_0Avx2, dotQ5_0Avx2, dotQ5_1Avx2},
    {dequantizeF32, dequantizeF16Avx2, dequantizeQ8_0Avx2, dequantizeQ5_0Avx2, dequantizeQ5_1Avx2},
    scaledAddAvx2,
    softmaxAvx2,
    scaledAddHalfAvx2,
    toHalfAvx2,
    {nullptr, nullptr, dotQ8_0ByQ8Avx2, dotQ5_0ByQ8Avx512, nullptr},
    swishAvx2,
    quantizeRowQ8_0Avx2,
};

// The AVX-512 kernels are built with VNNI: plain AVX-512 runs the AVX2 set.
const LevelTable<const KernelSet*> kernelSets{&genericKernels, &avx2Kernels, &avx2Kernels, &avx512Kernels};

void quantizeQ8_0(const float* x, std::uint8_t* b)
{
    float amax = 0;
    for (int j = 0; j < quantBlock; ++j)
        amax = std::max(amax, std::fabs(x[j]));
    // The largest magnitude lands on 127 or -127, away from the -128 that bytePairSums rules out
    // for activations. The levels use the full-precision d, while the block stores it rounded to a
    // half.
    const float d = amax / 127.0f;
    const float inverse = d != 0 ? 1.0f / d : 0.0f;
    const std::uint16_t dh = floatToHalf(d);
    std::memcpy(b, &dh, 2);
    for (int j = 0; j < quantBlock; ++j)
        b[2 + j] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(x[j] * inverse)));
}

void quantizeRowQ8_0(const float* x, void* row, std::int64_t n)
{
    auto* b = static_cast<std::uint8_t*>(row);
    // n must be a multiple of 32; a shorter last block would still read 32 floats and write 34
    // bytes.
    for (std::int64_t i = 0; i < n; i += quantBlock, b += q8_0Bytes)
        quantizeQ8_0(x + i, b);
}

void pack5(const int* q, std::uint8_t* highBits, std::uint8_t* nibbles)
{
    // The reverse of unpack5: elements j and j + 16 share nibble byte j, and their fifth bits go
    // to bits j and j + 16 of one 32-bit word.
    std::uint32_t qh = 0;
    for (int j = 0; j < 16; ++j) {
        nibbles[j] = static_cast<std::uint8_t>((q[j] & 0x0f) | ((q[j + 16] & 0x0f) << 4));
        qh |= static_cast<std::uint32_t>((q[j] >> 4) & 1) << j;
        qh |= static_cast<std::uint32_t>((q[j + 16] >> 4) & 1) << (j + 16);
    }
    std::memcpy(highBits, &qh, 4);
}

void quantizeQ5_0(const float* x, std::uint8_t* b)
{
    // The value of largest magnitude maps to -16, so the full range -16..15 is used.
    float extreme = 0;
    for (int j = 0; j < quantBlock; ++j)
        if (std::fabs(x[j]) > std::fabs(extreme))
            extreme = x[j];
    // The scale takes the sign opposite to the extreme, so it may be negative. With extreme = 8, d
    // is -0.5 and 8 is stored as level 0, read back as -16 * -0.5 = 8.
    const float d = extreme / -16.0f;
    const float inverse = d != 0 ? 1.0f / d : 0.0f;
    const std::uint16_t dh = floatToHalf(d);
    std::memcpy(b, &dh, 2);
    int q[32];
    for (int j = 0; j < quantBlock; ++j)
        q[j] = std::clamp(static_cast<int>(std::floor(x[j] * inverse + 16.5f)), 0, 31);
    pack5(q, b + 2, b + 6);
}

void quantizeQ5_1(const float* x, std::uint8_t* b)
{
    // The range starts at the true minimum, negative or positive, unlike in the K types, where it
    // is capped at 0. For lo = -1 and hi = 30, d is 1 and x = 4.4 gives floor(5.9) = 5, read back
    // as 4.
    const auto [lo, hi] = std::minmax_element(x, x + quantBlock);
    const float d = (*hi - *lo) / 31.0f;
    const float inverse = d != 0 ? 1.0f / d : 0.0f;
    const std::uint16_t dh = floatToHalf(d), mh = floatToHalf(*lo);
    std::memcpy(b, &dh, 2);
    std::memcpy(b + 2, &mh, 2);
    int q[32];
    for (int j = 0; j < quantBlock; ++j)
        q[j] = std::clamp(static_cast<int>(std::floor((x[j] - *lo) * inverse + 0.5f)), 0, 31);
    pack5(q, b + 4, b + 8);
}

} // namespace

// These codes are not the kernel indices: q8_0 is code 8 but index 2. An unknown code gives
// nullopt, so the caller has to decide what to do with an unsupported tensor.
std::optional<TensorType> tensorTypeFromCode(std::int32_t code)
{
    switch (code) {
    case 0: return TensorType::f32;
    case 1: return TensorType::f16;
    case 6: return TensorType::q5_0;
    case 7: return TensorType::q5_1;
    case 8: return TensorType::q8_0;
    default: return std::nullopt;
    }
}

const char* tensorTypeName(TensorType type)
{
    switch (type) {
    case TensorType::f32: return "f32";
    case TensorType::f16: return "f16";
    case TensorType::q5_0: return "q5_0";
    case TensorType::q5_1: return "q5_1";
    case TensorType::q8_0: return "q8_0";
    }
    return "?";
}

// Plain types count as blocks of one element, which lets rowBytes use one formula for all.
std::int64_t blockLength(TensorType type)
{
    return type == TensorType::f32 || type == TensorType::f16 ? 1 : quantBlock;
}

std::size_t blockBytes(TensorType type)
{
    switch (type) {
    case TensorType::f32: return 4;
    case TensorType::f16: return 2;
    case TensorType::q8_0: return q8_0Bytes;
    case TensorType::q5_0: return q5_0Bytes;
    case TensorType::q5_1: return q5_1Bytes;
    }
    return 0;
}

std::size_t rowBytes(TensorType type, std::int64_t n)
{
    // 64 elements of q5_0 are 2 * 22 = 44 bytes. A remainder is dropped by the division while the
    // block kernels would still step into another block, so n must be a whole number of blocks.
    return static_cast<std::size_t>(n / blockLength(type)) * blockBytes(type);
}

float halfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000) << 16;
    std::uint32_t exponent = (h >> 10) & 0x1f;
    std::uint32_t mantissa = h & 0x3ff;
    std::uint32_t bits;
    if (exponent == 0x1f) {
        // Infinity and NaN both have the top exponent; keeping the mantissa bits keeps them apart.
        bits = sign | 0x7f800000 | (mantissa << 13);
    } else if (exponent != 0) {
        // The exponent bias is 15 in a half and 127 in a float, hence the 112.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal: shift the mantissa up until its leading one is implicit.
        exponent = 113;
        // Each shift doubles the mantissa and lowers the exponent to make up for it. Mantissa
        // 0x200 needs one shift, ending at exponent 112, which is 2^-15. The zero case above must
        // come first, or this loop would not end.
        while ((mantissa & 0x400) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3ff) << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

std::uint16_t floatToHalf(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
    const std::uint32_t magnitude = bits & 0x7fffffff;
    if (magnitude > 0x7f800000)
        return sign | 0x7e00; // NaN
    // 0x477ff000 is 65520, halfway between the largest half, 65504, and the next step, 65536; from
    // there on rounding leads to infinity.
    if (magnitude >= 0x477ff000)
        return sign | 0x7c00; // overflows to infinity
    if (magnitude < 0x38800000) {
        // Subnormal or zero in half precision: round to nearest even.
        if (magnitude < 0x33000000)
            return sign;
        const std::uint32_t exponent = magnitude >> 23;
        const std::uint32_t mantissa = (magnitude & 0x7fffff) | 0x800000;
        // The implicit leading one has been made explicit, so this shift lines the mantissa up
        // with units of 2^-24. It ranges from 14 to 24 here.
        const std::uint32_t shift = 126 - exponent;
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1);
        const std::uint32_t halfway = 1u << (shift - 1);
        // Rounding up 0x3ff gives 0x400, which is exactly the smallest normal half, so the carry
        // needs no special handling.
        if (rest > halfway || (rest == halfway && (half & 1)))
            ++half;
        return static_cast<std::uint16_t>(sign | half);
    }
    // Subtracting 112 << 23 changes the exponent bias, and the shift drops 13 mantissa bits: 1.0
    // is 0x3f800000 and becomes 0x3c00. A carry out of the mantissa while rounding correctly
    // raises the exponent.
    std::uint32_t half = ((magnitude - 0x38000000) >> 13);
    const std::uint32_t rest = magnitude & 0x1fff;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
        ++half;
    return static_cast<std::uint16_t>(sign | half);
}

void quantizeRow(TensorType type, const float* x, void* row, std::int64_t n)
{
    auto* out = static_cast<std::uint8_t*>(row);
    switch (type) {
    case TensorType::f32:
        std::memcpy(out, x, static_cast<std::size_t>(n) * 4);
        return;
    case TensorType::f16:
        for (std::int64_t i = 0; i < n; ++i) {
            const std::uint16_t h = floatToHalf(x[i]);
            std::memcpy(out + 2 * i, &h, 2);
        }
        return;
    case TensorType::q8_0:
        // The only case that goes through the active kernel set; the others use the plain code on
        // every CPU.
        activeKernels().quantizeQ8(x, out, n);
        return;
    case TensorType::q5_0:
        for (std::int64_t i = 0; i < n; i += quantBlock, out += q5_0Bytes)
            quantizeQ5_0(x + i, out);
        return;
    case TensorType::q5_1:
        for (std::int64_t i = 0; i < n; i += quantBlock, out += q5_1Bytes)
            quantizeQ5_1(x + i, out);
        return;
    }
}

// Makes the table order available to callers that index a KernelSet themselves.
int kernelIndex(TensorType type)
{
    return typeIndexOf(type);
}

// Goes by the level passed in rather than the running CPU, so a result can be compared across
// levels. Running the kernels of a set still needs a CPU that has their instructions.
const KernelSet& kernelSet(CpuLevel level)
{
    return *kernelSets[level];
}

const KernelSet& activeKernels()
{
    // A local static is initialised once, even when several threads arrive together, so the choice
    // is made at first use and stays the same for the rest of the run.
    static const KernelSet& kernels = *kernelSets.active();
    return kernels;
}

// row must hold rowBytes(type, n) bytes and x n floats; for the quantized types n must be a
// multiple of 32.
float dotRow(TensorType type, const void* row, const float* x, std::int64_t n)
{
    return activeKernels().dot[kernelIndex(type)](row, x, n);
}

void dequantizeRow(TensorType type, const void* row, float* y, std::int64_t n)
{
    activeKernels().dequantize[kernelIndex(type)](row, y, n);
}

void scaledAdd(float* y, const float* x, float a, std::int64_t n)
{
    activeKernels().scaledAdd(y, x, a, n);
}

// Overwrites x with weights that add up to about 1. All kernels reduce over the entire range
// first, so a vector cannot be split across calls.
void softmax(float* x, std::int64_t n)
{
    activeKernels().softmax(x, n);
}

void swish(float* x, std::int64_t n)
{
    activeKernels().swish(x, n);
}

void scaledAddHalf(float* y, const std::uint16_t* x, float a, std::int64_t n)
{
    activeKernels().scaledAddHalf(y, x, a, n);
}

void toHalf(const float* x, std::uint16_t* y, std::int64_t n)
{
    activeKernels().toHalf(x, y, n);
}

} // namespace vesmar::engines
