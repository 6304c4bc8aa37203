#pragma once

#include "common/CpuLevel.h"

#include <cstdint>
#include <vector>

namespace vesmar::engines {

// Integer matrix products: weights stored as int8 with one scale per weight row, activations
// quantized per row to 8 bits as they enter, products summed in int32 and scaled back to
// floats. AVX-512 VNNI multiplies 64 byte pairs per instruction, four times what a float
// FMA does; the AVX2 kernel (no VNNI) gets about twice. There is no generic kernel: at that
// level the callers keep float weights.

// Rounds to nearest with a scale of max |row| / 127 per row: the reference quantizer the
// kernels' inputs come from. Returns the scale; values are in [-127, 127].
float quantizeRowInt8(const float* x, std::int64_t n, std::int8_t* q);

// n weight rows of k values in the kernel's panels, zero beyond n and k.
struct Int8Weights {
    CpuLevel level = CpuLevel::generic; // generic: none packed
    std::int64_t n = 0;
    std::int64_t k = 0;
    std::int64_t depth = 0; // k rounded up to whole groups of four
    std::vector<std::int8_t> packed;
    std::vector<float> scales;       // per row, padded to whole panels
    std::vector<std::int32_t> sums;  // per row: 128 x its values' sum (the unsigned activations' offset)
    std::int64_t bytes() const;
};

std::int64_t int8PanelWidth(CpuLevel level);
std::int64_t int8Panels(CpuLevel level, std::int64_t n);

// Quantizes and packs b (n rows of k, row stride ldb).
Int8Weights packInt8Weights(CpuLevel level, std::int64_t n, std::int64_t k, const float* b, std::int64_t ldb);

// Activations quantized for a level: m rows of `depth` bytes and a scale per row.
struct Int8Rows {
    std::int64_t m = 0;
    std::int64_t depth = 0;
    std::vector<std::uint8_t> values;
    std::vector<float> scales;
};

// Sizes `rows` for m x k activations; then quantizeInt8Rows fills rows [r0, r1), so threads
// can share the work.
void prepareInt8Rows(const Int8Weights& weights, std::int64_t m, Int8Rows& rows);
void quantizeInt8Rows(const Int8Weights& weights, const float* a, std::int64_t lda, Int8Rows& rows, std::int64_t r0,
                      std::int64_t r1);

// C (m x n, row stride ldc) columns [n0, n1) = A B^T from quantized rows; n0 a multiple of
// the panel width, so threads can take panel ranges. C is overwritten, not accumulated.
void gemmInt8(const Int8Weights& weights, const Int8Rows& rows, float* c, std::int64_t ldc, std::int64_t n0 = 0,
              std::int64_t n1 = -1);

} // namespace vesmar::engines
