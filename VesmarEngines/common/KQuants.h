#pragma once

#include "common/GgufFile.h"

#include <cstdint>
#include <vector>

namespace vesmar::engines {

// Row kernels over the GGUF block formats: f32, f16, bf16, q8_0 (32-element blocks) and the
// 256-element super-blocks q2_K to q6_K. Block layouts, little-endian, unpadded:
//   q4_K: f16 d, f16 dmin, 12 bytes of 6-bit sub-block scales and minimums, 128 bytes of
//         nibbles; 8 sub-blocks of 32: value = d * scale * q - dmin * min
//   q5_K: as q4_K plus 32 bytes of fifth bits before the nibbles
//   q6_K: 128 bytes of low nibbles, 64 bytes of high bit pairs, 16 int8 scales, f16 d;
//         16 sub-blocks of 16: value = d * scale * (q - 32)
//   q2_K: 16 bytes of 4-bit scales (low) and minimums (high), 64 bytes of 2-bit levels, f16 d,
//         f16 dmin; 16 sub-blocks of 16: value = d * scale * q - dmin * min
//   q3_K: 32 bytes of third bits, 64 bytes of 2-bit levels, 12 bytes of 6-bit scales, f16 d;
//         16 sub-blocks of 16: value = d * (scale - 32) * (q - 4)
//   bf16: the upper 16 bits of a float
// n must be a whole number of blocks.

// A row expanded to floats, with the best kernel of this CPU, and with the plain one.
void dequantizeGgufRow(GgufType type, const void* row, float* y, std::int64_t n);
void dequantizeGgufRowGeneric(GgufType type, const void* row, float* y, std::int64_t n);
// Dot product of a stored row with n floats, with the best kernel of this CPU.
float dotGgufRow(GgufType type, const void* row, const float* x, std::int64_t n);
// The plain kernel (for the tests' comparison with the fast one).
float dotGgufRowGeneric(GgufType type, const void* row, const float* x, std::int64_t n);
// Round-to-nearest quantizer for the fixtures of tests and benchmarks.
void quantizeGgufRow(GgufType type, const float* x, void* row, std::int64_t n);

// Activations quantized to 8 bits per 256-value block (a scale, the values, and the sums of
// each 16), for integer products with q2_K to q6_K rows in single-token steps.
struct Q8Activations {
    std::vector<std::int8_t> values;
    std::vector<float> scales;
    std::vector<std::int32_t> sums16;
};
// n must be a multiple of 256.
void quantizeActivations(const float* x, std::int64_t n, Q8Activations& out);
// Whether this CPU has an integer kernel for the type.
bool hasQ8Kernel(GgufType type);
float dotGgufRowQ8(GgufType type, const void* row, const Q8Activations& x, std::int64_t n);
// y[r] = row r . x for `rows` rows from `first`, rowBytes apart, with a CPU that has the Q8
// kernels: q4_K, q5_K and q6_K rows go perPass (1 or 4) at a time over each block of
// activations (sharing its loads), the other types one by one. One per pass by default: with
// the rows' own layout, four rows read side by side lose more memory bandwidth on one core
// than the shared loads save (about -30 % on rows read from memory, 0 to +15 % on cached ones).
constexpr int rowsPerPass = 1;
void dotGgufRowsQ8(GgufType type, const void* first, std::size_t rowBytes, std::int64_t rows, const Q8Activations& x,
                   std::int64_t n, float* y, int perPass = rowsPerPass);

} // namespace vesmar::engines
