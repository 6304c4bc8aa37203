/*
 * Declares the plain and the AVX2 row kernels side by side, so that a dispatcher can choose by
 * type and CPU. Each takes a raw row and an element count and either expands the row to floats or
 * multiplies it; the Q8 products take activations as bytes, scales and sums, the parts
 * quantizeActivations fills. smallType leads the remaining types to the TensorType kernels.
 */
#pragma once

// The kernels of each CPU level that KQuants.cpp dispatches between; only the KQuants*.cpp
// files include this.
#include "common/GgufFile.h"
#include "common/Kernels.h"

#include <cstddef>
#include <cstdint>

// Lets one function use these instructions while the rest of the program is built for a lesser
// CPU. Callers must know that the CPU has all three before calling.
#define VESMAR_AVX2 __attribute__((target("avx2,fma,f16c")))

namespace vesmar::engines::kquant {

// Plain (KQuantsGeneric.cpp).
void dequantizeQ4K(const std::uint8_t* b, float* y, std::int64_t n);
void dequantizeQ5K(const std::uint8_t* b, float* y, std::int64_t n);
void dequantizeQ6K(const std::uint8_t* b, float* y, std::int64_t n);
void dequantizeQ2K(const std::uint8_t* b, float* y, std::int64_t n);
void dequantizeQ3K(const std::uint8_t* b, float* y, std::int64_t n);
void dequantizeBf16(const std::uint8_t* b, float* y, std::int64_t n);
float dotBf16(const std::uint8_t* b, const float* x, std::int64_t n);
float dotKGeneric(GgufType type, const std::uint8_t* row, const float* x, std::int64_t n);

// AVX2 + FMA + F16C (KQuantsAvx2.cpp).
VESMAR_AVX2 float dotQ4KAvx2(const std::uint8_t* b, const float* x, std::int64_t n);
VESMAR_AVX2 float dotQ5KAvx2(const std::uint8_t* b, const float* x, std::int64_t n);
VESMAR_AVX2 float dotQ6KAvx2(const std::uint8_t* b, const float* x, std::int64_t n);
VESMAR_AVX2 void dequantizeQ4KAvx2(const std::uint8_t* b, float* y, std::int64_t n);
VESMAR_AVX2 void dequantizeQ5KAvx2(const std::uint8_t* b, float* y, std::int64_t n);
VESMAR_AVX2 void dequantizeQ6KAvx2(const std::uint8_t* b, float* y, std::int64_t n);
// Only declared here, so a file that lacks the definition can link only to instantiations made
// where the definition stands.
template <bool thirdBit>
VESMAR_AVX2 void dequantizeQ23KAvx2(const std::uint8_t* b, float* y, std::int64_t n);
VESMAR_AVX2 float dotExpandedAvx2(GgufType type, const std::uint8_t* b, const float* x, std::int64_t n);
VESMAR_AVX2 void dequantizeBf16Avx2(const std::uint8_t* b, float* y, std::int64_t n);
VESMAR_AVX2 float dotBf16Avx2(const std::uint8_t* b, const float* x, std::int64_t n);
template <bool fifthBit, int R>
VESMAR_AVX2 void dotQ45KQ8Rows(const std::uint8_t* b, std::size_t rowBytes, const std::int8_t* q8, const float* d8,
                               const std::int32_t* sums16, std::int64_t n, float* y);
template <int R>
VESMAR_AVX2 void dotQ6KQ8Rows(const std::uint8_t* b, std::size_t rowBytes, const std::int8_t* q8, const float* d8,
                              const std::int32_t* sums16, std::int64_t n, float* y);
template <bool thirdBit>
VESMAR_AVX2 float dotQ23KQ8Avx2(const std::uint8_t* b, const std::int8_t* q8, const float* d8,
                                const std::int32_t* sums16, std::int64_t n);

// The small types' own kernels take these.
inline TensorType smallType(GgufType type)
{
    switch (type) {
    case GgufType::f16: return TensorType::f16;
    case GgufType::q8_0: return TensorType::q8_0;
    // Everything but f16 and q8_0 lands on f32, so callers must deal with the K types and bf16
    // first; such a row would otherwise be read as plain floats.
    default: return TensorType::f32;
    }
}

} // namespace vesmar::engines::kquant
