/*
 * Routes operations on stored GGUF rows to the kernel that fits the block type and the CPU.
 * Expansion and float dot products go through a table of function pointers, with one entry chosen
 * on first use. The Q8 products bypass that table and call the AVX2 kernels directly without
 * testing the CPU, so a caller asks hasQ8Kernel first. The single-row and many-row Q8 functions
 * lean on each other: q4_K to q6_K have their kernels in the many-row one, q2_K and q3_K in the
 * single-row one.
 */
#include "common/KQuants.h"

#include "common/CpuLevel.h"
#include "common/KQuantsKernels.h"
#include "common/Kernels.h"

namespace vesmar::engines {

namespace {

using namespace kquant;

// The first `grouped` rows (rounded down to R) in passes of R, the rest of `rows` one at a time.
template <int R, typename Kernel>
void inPasses(Kernel kernel1, Kernel kernelR, const std::uint8_t* b, std::size_t rowBytes, std::int64_t grouped,
              const Q8Activations& x, std::int64_t n, float* y, std::int64_t rows)
{
    std::int64_t r = 0;
    // With R = 4 and grouped = 10, passes start at rows 0 and 4, and rows 8 and 9 are left to
    // kernel1. With grouped = 0 this loop is skipped and kernel1 takes every row.
    for (; r + R <= grouped; r += R)
        kernelR(b + r * rowBytes, rowBytes, x.values.data(), x.scales.data(), x.sums16.data(), n, y + r);
    for (; r < rows; ++r)
        kernel1(b + r * rowBytes, rowBytes, x.values.data(), x.scales.data(), x.sums16.data(), n, y + r);
}

// The AVX2 row kernels; the small types take the active set of Kernels.h.
void dequantizeRowAvx2(GgufType type, const void* row, float* y, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    switch (type) {
    case GgufType::q4_K: dequantizeQ4KAvx2(b, y, n); return;
    case GgufType::q5_K: dequantizeQ5KAvx2(b, y, n); return;
    case GgufType::q6_K: dequantizeQ6KAvx2(b, y, n); return;
    case GgufType::q2_K: dequantizeQ23KAvx2<false>(b, y, n); return;
    case GgufType::q3_K: dequantizeQ23KAvx2<true>(b, y, n); return;
    case GgufType::bf16: dequantizeBf16Avx2(b, y, n); return;
    // Types without a case here are translated by smallType, so a new block format needs its own
    // case or a mapping there.
    default: dequantizeRow(smallType(type), row, y, n); return;
    }
}

float dotRowAvx2(GgufType type, const void* row, const float* x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    switch (type) {
    case GgufType::q4_K: return dotQ4KAvx2(b, x, n);
    case GgufType::q5_K: return dotQ5KAvx2(b, x, n);
    case GgufType::q6_K: return dotQ6KAvx2(b, x, n);
    case GgufType::q2_K: case GgufType::q3_K: return dotExpandedAvx2(type, b, x, n);
    case GgufType::bf16: return dotBf16Avx2(b, x, n);
    default: return dotRow(smallType(type), row, x, n);
    }
}

// Both function pointers take the type as an argument, so one entry per CPU level serves all
// formats and the switch happens once per row.
struct RowKernels {
    void (*dequantize)(GgufType type, const void* row, float* y, std::int64_t n);
    float (*dot)(GgufType type, const void* row, const float* x, std::int64_t n);
    bool integer; // the Q8 kernels of q2_K to q6_K run
};

// Only the first entry is the plain code without integer kernels; the other three share the same
// AVX2 functions.
const LevelTable<RowKernels> rowKernels{{dequantizeGgufRowGeneric, dotGgufRowGeneric, false},
                                        {dequantizeRowAvx2, dotRowAvx2, true},
                                        {dequantizeRowAvx2, dotRowAvx2, true},
                                        {dequantizeRowAvx2, dotRowAvx2, true}};

const RowKernels& activeRowKernels()
{
    // The static reference is set on the first call and kept, so the level is looked up once and
    // every later row uses the same entry.
    static const RowKernels& kernels = rowKernels.active();
    return kernels;
}

} // namespace

void dequantizeGgufRow(GgufType type, const void* row, float* y, std::int64_t n)
{
    activeRowKernels().dequantize(type, row, y, n);
}

float dotGgufRow(GgufType type, const void* row, const float* x, std::int64_t n)
{
    return activeRowKernels().dot(type, row, x, n);
}

bool hasQ8Kernel(GgufType type)
{
    switch (type) {
    case GgufType::q2_K: case GgufType::q3_K: case GgufType::q4_K: case GgufType::q5_K: case GgufType::q6_K:
        return activeRowKernels().integer;
    default: return false;
    }
}

float dotGgufRowQ8(GgufType type, const void* row, const Q8Activations& x, std::int64_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(row);
    switch (type) {
    case GgufType::q4_K:
    case GgufType::q5_K:
    case GgufType::q6_K: {
        float y = 0;
        // One row needs no stride, hence rowBytes 0. The three types have their own cases in
        // dotGgufRowsQ8, so the call does not come back here.
        dotGgufRowsQ8(type, b, 0, 1, x, n, &y, 1);
        return y;
    }
    case GgufType::q2_K: return dotQ23KQ8Avx2<false>(b, x.values.data(), x.scales.data(), x.sums16.data(), n);
    case GgufType::q3_K: return dotQ23KQ8Avx2<true>(b, x.values.data(), x.scales.data(), x.sums16.data(), n);
    // A type without an integer kernel yields 0, which a caller cannot tell from a real product of
    // 0.
    default: return 0;
    }
}

void dotGgufRowsQ8(GgufType type, const void* first, std::size_t rowBytes, std::int64_t rows, const Q8Activations& x,
                   std::int64_t n, float* y, int perPass)
{
    const auto* b = static_cast<const std::uint8_t*>(first);
    // Any perPass other than 4 means one row at a time: grouped becomes 0 below, and the kernelR
    // argument is passed but not called.
    const bool four = perPass == 4;
    switch (type) {
    case GgufType::q4_K:
        return inPasses<4>(&dotQ45KQ8Rows<false, 1>, four ? &dotQ45KQ8Rows<false, 4> : &dotQ45KQ8Rows<false, 1>, b,
                           rowBytes, four ? rows : 0, x, n, y, rows);
    case GgufType::q5_K:
        return inPasses<4>(&dotQ45KQ8Rows<true, 1>, four ? &dotQ45KQ8Rows<true, 4> : &dotQ45KQ8Rows<true, 1>, b,
                           rowBytes, four ? rows : 0, x, n, y, rows);
    case GgufType::q6_K:
        return inPasses<4>(&dotQ6KQ8Rows<1>, four ? &dotQ6KQ8Rows<4> : &dotQ6KQ8Rows<1>, b, rowBytes,
                           four ? rows : 0, x, n, y, rows);
    default:
        // q2_K and q3_K rows take this path, as do types without a Q8 kernel, whose results are
        // all 0.
        for (std::int64_t r = 0; r < rows; ++r, b += rowBytes)
            y[r] = dotGgufRowQ8(type, b, x, n);
        return;
    }
}

} // namespace vesmar::engines
