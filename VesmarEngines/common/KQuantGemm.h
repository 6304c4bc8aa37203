#pragma once

#include "common/CpuLevel.h"
#include "common/GgufFile.h"

#include <cstdint>
#include <vector>

namespace vesmar::engines {

// Products of a batch of activations with q2_K to q6_K weight rows in integers: the
// activations are quantized to 8 bits once per product (a scale per 256 values), the weights
// are unpacked a panel of rows at a time into unsigned bytes with a float scale and offset per
// sub-block, and the kernels sum byte products (AVX-512 VNNI, or AVX2) before scaling.

bool hasKQuantGemm(GgufType type);

// Rows of activations quantized to 8 bits per 256-value block, with the sums of each 16 and
// each 32 quantized values (for the weights' sub-block offsets).
struct Q8Batch {
    std::int64_t rows = 0, columns = 0;
    std::vector<std::int8_t> values; // rows x columns
    std::vector<float> scales;       // rows x columns/256
    std::vector<float> sums16;       // rows x columns/16
    std::vector<float> sums32;       // rows x columns/32
};
// Sizes the batch for rows x columns (columns a multiple of 256).
void resizeQ8Batch(Q8Batch& batch, std::int64_t rows, std::int64_t columns);
// Quantizes rows [r0, r1) of x (row stride ldx) into the sized batch.
void quantizeQ8BatchRows(const float* x, std::int64_t ldx, std::int64_t r0, std::int64_t r1, Q8Batch& batch);

// Weight rows are unpacked in panels of this many rows.
inline constexpr std::int64_t kQuantPanelRows = 32;
// Bytes of the buffer that one unpacked panel of rows of k values needs.
std::size_t kQuantPanelBytes(GgufType type, std::int64_t k);
// Unpacks rows [r0, r0 + 32) of n rows (rows past n become zeros); rows are rowBytes apart.
// Any level but `generic` unpacks with AVX2.
void packKQuantPanel(CpuLevel level, GgufType type, const std::byte* rows, std::size_t rowBytes, std::int64_t n, std::int64_t r0,
                     std::int64_t k, std::byte* panel);
// C rows [0, batch.rows) x columns [r0, min(r0 + 32, n)) = activations times the panel's
// weight rows; C has row stride ldc and is overwritten.
void multiplyKQuantPanel(CpuLevel level, GgufType type, const std::byte* panel, const Q8Batch& batch,
                         std::int64_t n, std::int64_t r0, float* c, std::int64_t ldc);

} // namespace vesmar::engines
