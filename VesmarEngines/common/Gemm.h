#pragma once

#include <cstdint>

namespace vesmar::engines {

// The matrix product kernels of our own, by instruction set; `none` leaves products to BLAS.
enum class GemmLevel { none, avx2, avx512 };

// The best level this CPU runs, and whether it runs a given one.
GemmLevel bestGemmLevel();
bool gemmLevelAvailable(GemmLevel level);
const char* gemmLevelName(GemmLevel level);

// C (m x n, row stride ldc) = A (m x k, row stride lda) times B^T, where B holds n rows of k
// (row stride ldb): the product of activations with weight rows. B is packed on the way, in
// blocks that stay with the calling thread. The level must be available and not `none`.
void gemm(GemmLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
          const float* b, std::int64_t ldb, float* c, std::int64_t ldc);

// The same product with B packed once beforehand, so that every band of rows of a large
// product shares one packing. B is packed in panels of a level's tile width; packWeights
// fills panels [firstPanel, endPanel), so threads can pack in parallel. The packed buffer
// holds packedWeightsSize floats.
std::int64_t weightPanels(GemmLevel level, std::int64_t n);
std::int64_t packedWeightsSize(GemmLevel level, std::int64_t n, std::int64_t k);
void packWeights(GemmLevel level, std::int64_t n, std::int64_t k, const float* b, std::int64_t ldb, float* packed,
                 std::int64_t firstPanel, std::int64_t endPanel);
// Columns [n0, n1) of the product, n0 a multiple of gemmColumnBlock; the caller may cut n
// into such ranges to give threads a share of the columns as well as of the rows.
void gemmPacked(GemmLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                const float* packed, float* c, std::int64_t ldc, std::int64_t n0 = 0, std::int64_t n1 = -1);
inline constexpr std::int64_t gemmColumnBlock = 512;

} // namespace vesmar::engines
