#pragma once

#include <cstdint>

namespace vesmar::engines {

// C (m x n, row stride ldc) = A (m x k, row stride lda) times B^T, where B holds n rows of k
// (row stride ldb): the product of activations with weight rows. An AVX-512 kernel of our own;
// only to be called when avx512GemmAvailable() says the CPU has it.
bool avx512GemmAvailable();
void avx512Gemm(std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda, const float* b,
                std::int64_t ldb, float* c, std::int64_t ldc);

// The same product with B packed beforehand, so many bands of rows share one packing.
// packWeights fills panels [firstPanel, endPanel) of 32 rows of B each, so threads can
// pack in parallel; the whole buffer holds packedWeightsSize(n, k) floats.
std::int64_t packedWeightsSize(std::int64_t n, std::int64_t k);
void packWeights(std::int64_t n, std::int64_t k, const float* b, std::int64_t ldb, float* packed,
                 std::int64_t firstPanel, std::int64_t endPanel);
void avx512GemmPacked(std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                      const float* packed, float* c, std::int64_t ldc);

} // namespace vesmar::engines
