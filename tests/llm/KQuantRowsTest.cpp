#include "RandomBlocks.h"

#include "common/KQuantRows.h"
#include "common/Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vesmar::engines {
namespace {

using test::randomRows;

// Every level this CPU runs, against the rows expanded to floats and multiplied in double with
// the activations as quantized (the integer kernels' exact result), and with the floats.
TEST(KQuantRows, EveryLevelMatchesDequantizeThenMultiply)
{
    const GgufType types[] = {GgufType::q2_K, GgufType::q3_K, GgufType::q4_K, GgufType::q5_K, GgufType::q6_K,
                              GgufType::q8_0, GgufType::f32,  GgufType::f16,  GgufType::bf16};
    std::vector<CpuLevel> levels;
    for (const CpuLevel level : cpuLevels)
        if (cpuRuns(level))
            levels.push_back(level);
    std::mt19937 random(11);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    constexpr std::int64_t n = 1024, rows = 5;
    for (const GgufType type : types) {
        SCOPED_TRACE(ggufTypeName(type));
        for (int trial = 0; trial < 4; ++trial) {
            const std::vector<std::uint8_t> matrix = randomRows(type, rows, n, random);
            const std::size_t rowBytes = matrix.size() / rows;
            std::vector<float> x(n);
            for (std::int64_t i = 0; i < n; ++i) // one block of tiny values, one with an outlier
                x[i] = normal(random) * (i / 256 == 1 ? 1e-3f : 1.0f) + (i == 700 ? 40.0f : 0.0f);
            if (trial == 3)
                std::fill(x.begin() + 256, x.begin() + 512, 0.0f); // a zero block
            TokenActivations a;
            quantizeTokenActivations(x.data(), n, a);
            {   // As the reference quantizer (up to the rounding of ties), with matching sums.
                Q8Activations reference;
                quantizeActivations(x.data(), n, reference);
                ASSERT_EQ(a.q8.scales, reference.scales);
                for (std::int64_t i = 0; i < n; ++i)
                    ASSERT_LE(std::abs(a.q8.values[i] - reference.values[i]), 1) << i;
                for (std::int64_t g = 0; g < n / 16; ++g) {
                    std::int32_t sum = 0;
                    for (std::int64_t i = 16 * g; i < 16 * g + 16; ++i)
                        sum += a.q8.values[i];
                    ASSERT_EQ(a.q8.sums16[g], sum) << g;
                }
            }
            for (std::int64_t r = 0; r < rows; ++r) {
                std::vector<float> w(n);
                dequantizeGgufRowGeneric(type, matrix.data() + r * rowBytes, w.data(), n);
                double quantized = 0, plain = 0, scale = 0;
                for (std::int64_t i = 0; i < n; ++i) {
                    quantized += double(w[i]) * a.q8.values[i] * a.q8.scales[i / 256];
                    plain += double(w[i]) * x[i];
                    scale += std::fabs(double(w[i]) * x[i]);
                }
                for (const auto level : levels) {
                    SCOPED_TRACE(cpuLevelName(level));
                    std::vector<float> y(rows);
                    rowsTimesToken(level, type, reinterpret_cast<const std::byte*>(matrix.data()), rowBytes, rows, a,
                                   y.data());
                    const double want = hasRowKernel(level, type) ? quantized : plain;
                    EXPECT_NEAR(y[r], want, 1e-5 * scale + 1e-6) << "row " << r << " trial " << trial;
                }
            }
        }
    }
}

// The integer kernels one row and several rows per pass, against the rows expanded to floats
// times the quantized activations, for row counts around the pass length.
TEST(KQuantRows, RowsPerPassMatchDequantizeThenMultiply)
{
    if (!hasQ8Kernel(GgufType::q4_K))
        GTEST_SKIP() << "this CPU lacks AVX2";
    std::mt19937 random(23);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    constexpr std::int64_t n = 768;
    for (const GgufType type : {GgufType::q4_K, GgufType::q5_K, GgufType::q6_K, GgufType::q3_K}) {
        for (const std::int64_t rows : {1, 3, 4, 5, 9}) {
            SCOPED_TRACE(std::string(ggufTypeName(type)) + " rows " + std::to_string(rows));
            const std::vector<std::uint8_t> matrix = randomRows(type, rows, n, random);
            const std::size_t rowBytes = matrix.size() / rows;
            std::vector<float> x(n);
            for (float& v : x)
                v = normal(random);
            Q8Activations a;
            quantizeActivations(x.data(), n, a);
            for (const int perPass : {1, 4}) {
                std::vector<float> y(rows + 1, -7.0f);
                dotGgufRowsQ8(type, matrix.data(), rowBytes, rows, a, n, y.data(), perPass);
                EXPECT_EQ(y[rows], -7.0f) << "wrote past the last row";
                for (std::int64_t r = 0; r < rows; ++r) {
                    std::vector<float> w(n);
                    dequantizeGgufRowGeneric(type, matrix.data() + r * rowBytes, w.data(), n);
                    double want = 0, scale = 0;
                    for (std::int64_t i = 0; i < n; ++i) {
                        want += double(w[i]) * a.values[i] * a.scales[i / 256];
                        scale += std::fabs(double(w[i]) * x[i]);
                    }
                    EXPECT_NEAR(y[r], want, 1e-5 * scale + 1e-6) << "row " << r << " per pass " << perPass;
                }
            }
        }
    }
}

} // namespace
} // namespace vesmar::engines
