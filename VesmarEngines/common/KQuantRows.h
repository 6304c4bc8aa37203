#pragma once

#include "common/CpuLevel.h"
#include "common/GgufFile.h"
#include "common/KQuants.h"

#include <cstdint>
#include <vector>

namespace vesmar::engines {

// Matrix-vector products of stored rows with one token's activations, the work of a generated
// token. The activations are quantized to 8 bits once and shared by every row and thread; the
// row kernels multiply bytes with bytes (AVX-512 VNNI where the CPU has it, else AVX2).

// One token's activations, quantized for the row kernels.
struct TokenActivations {
    std::int64_t length = 0;
    bool quantized = false;           // the 8-bit forms below are this token's
    Q8Activations q8;                 // natural order; sums of each 16
    std::vector<std::int8_t> paired;  // per 128 values: 0-31, 64-95, 32-63, 96-127 (q4_K/q5_K order)
    std::vector<std::int32_t> sums32; // sum of each 32 values
    std::vector<float> values;        // the floats, for rows without an integer kernel
};

// With `quantize` and n a multiple of 256, for the integer kernels; else the floats only.
void quantizeTokenActivations(const float* x, std::int64_t n, TokenActivations& out, bool quantize = true);

// Whether the level has an integer kernel for the type (else rowsTimesToken multiplies floats).
// Here and below, a level this CPU lacks falls back to the best one it runs.
bool hasRowKernel(CpuLevel level, GgufType type);

// y[r] = row r . x for `rows` rows from `first`, rowBytes apart; rows of x.length values.
// Activations that were not quantized are multiplied as floats.
void rowsTimesToken(CpuLevel level, GgufType type, const std::byte* first, std::size_t rowBytes,
                    std::int64_t rows, const TokenActivations& x, float* y);

} // namespace vesmar::engines
