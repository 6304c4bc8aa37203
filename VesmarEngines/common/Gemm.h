#pragma once

#include "common/CpuLevel.h"

#include <cstdint>

namespace vesmar::engines {

// The matrix product kernels of our own, by instruction-set level; at `generic` the callers
// leave products to BLAS. Half-float weights are widened with F16C.

// C (m x n, row stride ldc) = A (m x k, row stride lda) times B^T, where B holds n rows of k
// (row stride ldb): the product of activations with weight rows. B is packed on the way, in
// blocks that stay with the calling thread. The level must be one this CPU runs, not `generic`.
void gemm(CpuLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
          const float* b, std::int64_t ldb, float* c, std::int64_t ldc);

// The same product with B packed once beforehand, so that every band of rows of a large
// product shares one packing. B is packed in panels of gemmPanelWidth(level) columns;
// packWeights fills panels [firstPanel, endPanel), so threads can pack in parallel. The packed
// buffer holds packedWeightsSize values. Weights are floats or half floats (IEEE binary16 bits),
// which stay half the size in memory and are widened as the kernel loads them.
std::int64_t gemmPanelWidth(CpuLevel level);
std::int64_t weightPanels(CpuLevel level, std::int64_t n);
std::int64_t packedWeightsSize(CpuLevel level, std::int64_t n, std::int64_t k);
void packWeights(CpuLevel level, std::int64_t n, std::int64_t k, const float* b, std::int64_t ldb, float* packed,
                 std::int64_t firstPanel, std::int64_t endPanel);
void packWeights(CpuLevel level, std::int64_t n, std::int64_t k, const std::uint16_t* b, std::int64_t ldb,
                 std::uint16_t* packed, std::int64_t firstPanel, std::int64_t endPanel);
// Columns [n0, n1) of the product, n0 a multiple of the panel width; the caller may cut n into
// such ranges (by gemmColumnBlock, or by panels) to give threads a share of the columns as well
// as of the rows.
void gemmPacked(CpuLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                const float* packed, float* c, std::int64_t ldc, std::int64_t n0 = 0, std::int64_t n1 = -1);
void gemmPacked(CpuLevel level, std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda,
                const std::uint16_t* packed, float* c, std::int64_t ldc, std::int64_t n0 = 0, std::int64_t n1 = -1);
inline constexpr std::int64_t gemmColumnBlock = 512;

} // namespace vesmar::engines
