#include "common/KQuantRows.h"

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


// ---- AVX-512 (F, BW, VL, VNNI) ----

// GCC 12 reports its own intrinsics' deliberately undefined operands (reduce, insert) as
// uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define VESMAR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vnni,avx2,fma,f16c")))

VESMAR_AVX512 inline __m512i load64(const void* p)
{
    return _mm512_loadu_si512(p);
}

// Lanes of 32-bit values, each repeated: index i of `pattern` picks the source lane.
VESMAR_AVX512 inline __m512i pick(__m512i source, __m512i pattern)
{
    return _mm512_permutexvar_epi32(pattern, source);
}

// q4_K / q5_K: a 64-byte load of nibbles holds sub-blocks (4p, 4p+2) in its low nibbles and
// (4p+1, 4p+3) in its high ones; the paired activations are laid out to match, so each
// product is one VNNI instruction. Sub-block scales multiply the 32-bit sums lane by lane; the
// minimums go through the activations' sums of 32.
template <bool fifthBit>
VESMAR_AVX512 float dotQ45KAvx512(const std::uint8_t* b, const TokenActivations& x)
{
    constexpr std::size_t bytes = fifthBit ? q5KBytes : q4KBytes;
    const std::int8_t* q8 = x.paired.data();
    const float* d8 = x.q8.scales.data();
    const std::int32_t* sums32 = x.sums32.data();
    const __m512i low4 = _mm512_set1_epi8(0x0f);
    const __m512i sixteen = _mm512_set1_epi8(16);
    // Which scale each lane of a product takes (sub-blocks of the low, high nibbles, p = 0, 1).
    const __m512i lanesLo0 = _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2);
    const __m512i lanesHi0 = _mm512_setr_epi32(1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3);
    // Fifth-bit masks: bit 2j of qh for the low nibbles of pair j, bit 2j+1 for the high ones.
    const __m512i bitLo0 = _mm512_inserti64x4(_mm512_set1_epi8(0x01), _mm256_set1_epi8(0x04), 1);
    const __m512i bitHi0 = _mm512_inserti64x4(_mm512_set1_epi8(0x02), _mm256_set1_epi8(0x08), 1);
    __m512 acc = _mm512_setzero_ps();
    __m256 minAcc = _mm256_setzero_ps();
    const std::int64_t blocks = x.length / superBlock;
    for (std::int64_t i = 0; i < blocks; ++i, b += bytes, q8 += superBlock, sums32 += 8) {
        prefetchStream<bytes>(b);
        const float d = _cvtsh_ss(readU16(b)) * d8[i], dmin = _cvtsh_ss(readU16(b + 2)) * d8[i];
        std::uint64_t scales, mins;
        unpackScalesMins(b + 4, scales, mins);
        const __m512i s = _mm512_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(scales)));
        const __m256i m = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(mins)));
        const __m256i minProducts =
            _mm256_mullo_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums32)));
        minAcc = _mm256_fmadd_ps(_mm256_set1_ps(dmin), _mm256_cvtepi32_ps(minProducts), minAcc);

        const std::uint8_t* q = b + (fifthBit ? 48 : 16);
        __m512i high;
        if constexpr (fifthBit)
            high = _mm512_broadcast_i64x4(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 16)));
        __m512i sum = _mm512_setzero_si512();
        for (int p = 0; p < 2; ++p) {
            const __m512i raw = load64(q + 64 * p);
            __m512i lo = _mm512_and_si512(raw, low4);
            __m512i hi = _mm512_and_si512(_mm512_srli_epi16(raw, 4), low4);
            if constexpr (fifthBit) {
                const __m512i shiftBy = _mm512_set1_epi64(4 * p);
                lo = _mm512_mask_add_epi8(lo, _mm512_test_epi8_mask(high, _mm512_sllv_epi64(bitLo0, shiftBy)), lo,
                                          sixteen);
                hi = _mm512_mask_add_epi8(hi, _mm512_test_epi8_mask(high, _mm512_sllv_epi64(bitHi0, shiftBy)), hi,
                                          sixteen);
            }
            const __m512i plo = _mm512_dpbusd_epi32(_mm512_setzero_si512(), lo, load64(q8 + 128 * p));
            const __m512i phi = _mm512_dpbusd_epi32(_mm512_setzero_si512(), hi, load64(q8 + 128 * p + 64));
            const __m512i offset = _mm512_set1_epi32(4 * p);
            sum = _mm512_add_epi32(sum, _mm512_mullo_epi32(plo, pick(s, _mm512_add_epi32(lanesLo0, offset))));
            sum = _mm512_add_epi32(sum, _mm512_mullo_epi32(phi, pick(s, _mm512_add_epi32(lanesHi0, offset))));
        }
        acc = _mm512_fmadd_ps(_mm512_set1_ps(d), _mm512_cvtepi32_ps(sum), acc);
    }
    __m128 m4 = _mm_add_ps(_mm256_castps256_ps128(minAcc), _mm256_extractf128_ps(minAcc, 1));
    m4 = _mm_hadd_ps(m4, m4);
    m4 = _mm_hadd_ps(m4, m4);
    return _mm512_reduce_add_ps(acc) - _mm_cvtss_f32(m4);
}

// q6_K: per half, a 64-byte load of low nibbles holds values 0-63 (low) and 64-127 (high);
// the high bit pairs come from 32 bytes, shifted 0/2 and 4/6 for the two 32-value lanes.
// Scales (one per 16 values, four 32-bit lanes) multiply lane by lane; the offset of 32 goes
// through the activations' sums of 16, in the same integer sum.
VESMAR_AVX512 float dotQ6KAvx512(const std::uint8_t* b, const TokenActivations& x)
{
    const std::int8_t* q8 = x.q8.values.data();
    const float* d8 = x.q8.scales.data();
    const std::int32_t* sums16 = x.q8.sums16.data();
    const __m512i low4 = _mm512_set1_epi8(0x0f);
    const __m512i three = _mm512_set1_epi8(0x03);
    // 16-bit shift counts: bits (0, 2) of the pairs for the low nibbles, (4, 6) for the high.
    const __m512i shiftLo = _mm512_inserti64x4(_mm512_setzero_si512(), _mm256_set1_epi16(2), 1);
    const __m512i shiftHi = _mm512_inserti64x4(_mm512_set1_epi16(4), _mm256_set1_epi16(6), 1);
    const __m512i quarter = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i four = _mm512_set1_epi32(4);
    const __m512i thirtyTwo = _mm512_set1_epi32(32);
    __m512 acc = _mm512_setzero_ps();
    const std::int64_t blocks = x.length / superBlock;
    for (std::int64_t i = 0; i < blocks; ++i, b += q6KBytes, q8 += superBlock, sums16 += 16) {
        prefetchStream<q6KBytes>(b);
        const float d = _cvtsh_ss(readU16(b + 208)) * d8[i];
        const __m512i s = _mm512_cvtepi8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 192)));
        // The offset: -32 * scale * (sum of 16 activations), lane by lane.
        __m512i sum = _mm512_mullo_epi32(_mm512_mullo_epi32(s, thirtyTwo), load64(sums16));
        sum = _mm512_sub_epi32(_mm512_setzero_si512(), sum);
        __m512i lanes = quarter;
        for (int half = 0; half < 2; ++half) {
            const std::uint8_t* ql = b + 64 * half;
            const __m512i raw = load64(ql);
            const __m512i h = _mm512_broadcast_i64x4(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 128 + 32 * half)));
            const __m512i lo = _mm512_or_si512(
                _mm512_and_si512(raw, low4),
                _mm512_slli_epi16(_mm512_and_si512(_mm512_srlv_epi16(h, shiftLo), three), 4));
            const __m512i hi = _mm512_or_si512(
                _mm512_and_si512(_mm512_srli_epi16(raw, 4), low4),
                _mm512_slli_epi16(_mm512_and_si512(_mm512_srlv_epi16(h, shiftHi), three), 4));
            const __m512i plo = _mm512_dpbusd_epi32(_mm512_setzero_si512(), lo, load64(q8 + 128 * half));
            sum = _mm512_add_epi32(sum, _mm512_mullo_epi32(plo, pick(s, lanes)));
            lanes = _mm512_add_epi32(lanes, four);
            const __m512i phi = _mm512_dpbusd_epi32(_mm512_setzero_si512(), hi, load64(q8 + 128 * half + 64));
            sum = _mm512_add_epi32(sum, _mm512_mullo_epi32(phi, pick(s, lanes)));
            lanes = _mm512_add_epi32(lanes, four);
        }
        acc = _mm512_fmadd_ps(_mm512_set1_ps(d), _mm512_cvtepi32_ps(sum), acc);
    }
    return _mm512_reduce_add_ps(acc);
}

// q8_0: two 32-value blocks per product; signed bytes times signed bytes as |w| times x with
// w's sign.
VESMAR_AVX512 float dotQ8_0Avx512(const std::uint8_t* b, const TokenActivations& x)
{
    const std::int8_t* q8 = x.q8.values.data();
    const float* d8 = x.q8.scales.data();
    __m512 acc = _mm512_setzero_ps();
    const std::int64_t pairs = x.length / 64;
    for (std::int64_t i = 0; i < pairs; ++i, b += 2 * q8_0Bytes, q8 += 64) {
        prefetchStream<2 * q8_0Bytes>(b);
        const __m512i w = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2))),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + q8_0Bytes + 2)), 1);
        const __m512i a = load64(q8);
        const __mmask64 negative = _mm512_movepi8_mask(w);
        const __m512i signedA = _mm512_mask_sub_epi8(a, negative, _mm512_setzero_si512(), a);
        const __m512i p = _mm512_dpbusd_epi32(_mm512_setzero_si512(), _mm512_abs_epi8(w), signedA);
        const float dx = d8[(64 * i) / superBlock];
        const __m512 scale = _mm512_insertf32x8(_mm512_set1_ps(_cvtsh_ss(readU16(b)) * dx),
                                                _mm256_set1_ps(_cvtsh_ss(readU16(b + q8_0Bytes)) * dx), 1);
        acc = _mm512_fmadd_ps(scale, _mm512_cvtepi32_ps(p), acc);
    }
    return _mm512_reduce_add_ps(acc);
}

// Activations to 8 bits per 256 values (scale = largest magnitude / 127, nearest even), with
// the sums of each 16 and the paired order, sixteen values at a time.
VESMAR_AVX512 void quantizeAvx512(const float* x, std::int64_t n, TokenActivations& out)
{
    for (std::int64_t b = 0; b < n / superBlock; ++b) {
        const float* v = x + b * superBlock;
        __m512 top = _mm512_setzero_ps();
        for (int i = 0; i < superBlock; i += 16)
            top = _mm512_max_ps(top, _mm512_abs_ps(_mm512_loadu_ps(v + i)));
        const float amax = _mm512_reduce_max_ps(top);
        const float d = amax / 127.0f;
        const __m512 inverse = _mm512_set1_ps(d > 0 ? 1.0f / d : 0.0f);
        out.q8.scales[b] = d;
        std::int8_t* q = out.q8.values.data() + b * superBlock;
        std::int8_t* paired = out.paired.data() + b * superBlock;
        for (int g = 0; g < 16; ++g) {
            const __m512i levels = _mm512_cvtps_epi32(_mm512_mul_ps(_mm512_loadu_ps(v + 16 * g), inverse));
            const __m128i bytes = _mm512_cvtsepi32_epi8(levels);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 16 * g), bytes);
            // Within each 128: 0-31 stay, 32-63 move to 64-95, 64-95 to 32-63, 96-127 stay.
            const int at = 16 * g, inBlock = at % 128, base = at - inBlock;
            const int to = inBlock >= 32 && inBlock < 64 ? inBlock + 32 : inBlock >= 64 && inBlock < 96 ? inBlock - 32 : inBlock;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(paired + base + to), bytes);
            out.q8.sums16[b * 16 + g] = _mm512_reduce_add_epi32(levels);
        }
    }
}

#pragma GCC diagnostic pop

void quantizeVnni(const float* x, std::int64_t n, TokenActivations& out)
{
    out.q8.values.resize(static_cast<std::size_t>(n));
    out.q8.scales.resize(static_cast<std::size_t>(n / superBlock));
    out.q8.sums16.resize(static_cast<std::size_t>(n / 16));
    quantizeAvx512(x, n, out);
}

void quantizePlain(const float* x, std::int64_t n, TokenActivations& out)
{
    quantizeActivations(x, n, out.q8);
    const std::int8_t* v = out.q8.values.data();
    for (std::int64_t i = 0; i < n; i += 128) {
        std::int8_t* p = out.paired.data() + i;
        std::memcpy(p, v + i, 32);
        std::memcpy(p + 32, v + i + 64, 32);
        std::memcpy(p + 64, v + i + 32, 32);
        std::memcpy(p + 96, v + i + 96, 32);
    }
}

bool noKernel(GgufType)
{
    return false;
}

// Types without a kernel of this level take the AVX2 one.
bool hasVnniKernel(GgufType type)
{
    return type == GgufType::q4_K || type == GgufType::q5_K || type == GgufType::q6_K || type == GgufType::q8_0 ||
           hasQ8Kernel(type);
}

void multiplyQ8(GgufType type, const std::uint8_t* b, std::size_t rowBytes, std::int64_t rows,
                const TokenActivations& x, float* y)
{
    dotGgufRowsQ8(type, b, rowBytes, rows, x.q8, x.length, y);
}

void multiplyVnni(GgufType type, const std::uint8_t* b, std::size_t rowBytes, std::int64_t rows,
                  const TokenActivations& x, float* y)
{
    switch (type) {
    case GgufType::q4_K:
        for (std::int64_t r = 0; r < rows; ++r, b += rowBytes)
            y[r] = dotQ45KAvx512<false>(b, x);
        return;
    case GgufType::q5_K:
        for (std::int64_t r = 0; r < rows; ++r, b += rowBytes)
            y[r] = dotQ45KAvx512<true>(b, x);
        return;
    case GgufType::q6_K:
        for (std::int64_t r = 0; r < rows; ++r, b += rowBytes)
            y[r] = dotQ6KAvx512(b, x);
        return;
    case GgufType::q8_0:
        for (std::int64_t r = 0; r < rows; ++r, b += rowBytes)
            y[r] = dotQ8_0Avx512(b, x);
        return;
    default: multiplyQ8(type, b, rowBytes, rows, x, y); return;
    }
}

struct TokenKernels {
    void (*quantize)(const float* x, std::int64_t n, TokenActivations& out); // all but sums32
    bool (*hasKernel)(GgufType type);
    void (*multiply)(GgufType type, const std::uint8_t* b, std::size_t rowBytes, std::int64_t rows,
                     const TokenActivations& x, float* y); // types with a kernel
};

const LevelTable<TokenKernels> tokenKernels{{quantizePlain, noKernel, nullptr},
                                            {quantizePlain, hasQ8Kernel, multiplyQ8},
                                            {quantizePlain, hasQ8Kernel, multiplyQ8},
                                            {quantizeVnni, hasVnniKernel, multiplyVnni}};

} // namespace

void quantizeTokenActivations(const float* x, std::int64_t n, TokenActivations& out, bool quantize)
{
    out.length = n;
    out.values.assign(x, x + n);
    out.quantized = quantize && n % superBlock == 0;
    if (!out.quantized)
        return;
    out.paired.resize(static_cast<std::size_t>(n));
    out.sums32.resize(static_cast<std::size_t>(n / 32));
    tokenKernels.active().quantize(x, n, out);
    for (std::int64_t g = 0; g < n / 32; ++g)
        out.sums32[g] = out.q8.sums16[2 * g] + out.q8.sums16[2 * g + 1];
}

bool hasRowKernel(CpuLevel level, GgufType type)
{
    return tokenKernels[level].hasKernel(type);
}

void rowsTimesToken(CpuLevel level, GgufType type, const std::byte* first, std::size_t rowBytes,
                    std::int64_t rows, const TokenActivations& x, float* y)
{
    const auto* b = reinterpret_cast<const std::uint8_t*>(first);
    const TokenKernels& kernels = tokenKernels[level];
    if (!x.quantized || !kernels.hasKernel(type)) {
        for (std::int64_t r = 0; r < rows; ++r, b += rowBytes)
            y[r] = dotGgufRow(type, b, x.values.data(), x.length);
        return;
    }
    kernels.multiply(type, b, rowBytes, rows, x, y);
}

} // namespace vesmar::engines
