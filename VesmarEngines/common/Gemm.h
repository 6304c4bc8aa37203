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

// Half-float weights in the same panels (packedWeightsSize(n, k) halves), widened in the
// kernel, so they stay half the size in memory. The product fills only the C columns of
// panels [firstPanel, endPanel), so threads can share one product by panels.
inline constexpr std::int64_t panelColumns = 32;
std::int64_t weightPanels(std::int64_t n);
void packHalfWeights(std::int64_t n, std::int64_t k, const std::uint16_t* b, std::int64_t ldb, std::uint16_t* packed,
                     std::int64_t firstPanel, std::int64_t endPanel);
void avx512GemmPackedHalf(std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                          const std::uint16_t* packed, float* c, std::int64_t ldc, std::int64_t firstPanel,
                          std::int64_t endPanel);

} // namespace vesmar::engines
