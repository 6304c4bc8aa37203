#include "common/Kernels.h"
#include "common/KQuants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace vesmar::engines {
namespace {

void putHalf(std::vector<std::uint8_t>& b, std::size_t at, float v)
{
    const std::uint16_t h = floatToHalf(v);
    std::memcpy(b.data() + at, &h, 2);
}

std::vector<float> expand(GgufType type, const std::vector<std::uint8_t>& block, std::int64_t n)
{
    std::vector<float> y(static_cast<std::size_t>(n));
    dequantizeGgufRow(type, block.data(), y.data(), n);
    return y;
}

// Blocks built byte by byte from the published layouts, so that the quantizer and the
// kernels cannot agree on a wrong layout.
TEST(QuantKernels, HandBuiltBlocksDecodeAsLaidOut)
{
    {   // q4_K: sub-block 1 has scale 3, sub-block 5 scale 17 / min 33 (the packed upper half)
        std::vector<std::uint8_t> b(144, 0);
        putHalf(b, 0, 0.5f);
        putHalf(b, 2, 0.25f);
        b[4 + 1] = 3;                            // scale of sub-block 1
        b[4 + 8 + 1] = (17 & 15) | ((33 & 15) << 4); // low bits of sub-block 5's scale and min
        b[4 + 1] |= (17 >> 4) << 6;              // high bits of sub-block 5's scale
        b[4 + 5] = (33 >> 4) << 6;               // high bits of sub-block 5's min
        b[16 + 0] = 0x70;  // element 32 (sub-block 1, high nibble) = 7
        b[16 + 64 + 2] = 0x90; // sub-block 5 element 2 = 9 (pair 2, high nibble)
        const auto y = expand(GgufType::q4_K, b, 256);
        EXPECT_FLOAT_EQ(y[32], 0.5f * 3 * 7);
        EXPECT_FLOAT_EQ(y[160 + 2], 0.5f * 17 * 9 - 0.25f * 33);
        EXPECT_FLOAT_EQ(y[0], 0.0f);
    }
    {   // q5_K: the fifth bit of element 3 of sub-block 2 is bit 2 of qh[3]
        std::vector<std::uint8_t> b(176, 0);
        putHalf(b, 0, 1.0f);
        b[4 + 2] = 1;            // scale of sub-block 2
        b[16 + 3] = 1 << 2;      // high bit
        b[48 + 32 + 3] = 0x05;   // low nibble of sub-block 2 element 3
        const auto y = expand(GgufType::q5_K, b, 256);
        EXPECT_FLOAT_EQ(y[64 + 3], 16 + 5);
    }
    {   // q6_K: element 64 + 5 takes the high nibble of ql[5] and bits 4-5 of qh[5], scale 4
        std::vector<std::uint8_t> b(210, 0);
        putHalf(b, 208, 0.5f);
        b[5] = 0xA0;                                // high nibble 10
        b[128 + 5] = 2 << 4;                        // upper bits 2 -> q = 10 + 32 = 42
        reinterpret_cast<std::int8_t&>(b[192 + 4]) = -3; // scale of elements 64..79
        const auto y = expand(GgufType::q6_K, b, 256);
        EXPECT_FLOAT_EQ(y[64 + 5], 0.5f * -3 * (42 - 32));
        EXPECT_FLOAT_EQ(y[0], 0.0f); // scale 0
    }
    {   // q8_0
        std::vector<std::uint8_t> b(34, 0);
        putHalf(b, 0, 0.25f);
        b[2 + 7] = static_cast<std::uint8_t>(-8);
        const auto y = expand(GgufType::q8_0, b, 32);
        EXPECT_FLOAT_EQ(y[7], -2.0f);
    }
}

struct Tolerance {
    GgufType type;
    double elementError; // per element, as a share of the row's largest magnitude
};

TEST(QuantKernels, KernelsMatchDequantizeThenMultiply)
{
    const Tolerance cases[] = {
        {GgufType::f32, 0}, {GgufType::f16, 1e-3}, {GgufType::q8_0, 0.01},
        {GgufType::q4_K, 0.1}, {GgufType::q5_K, 0.05}, {GgufType::q6_K, 0.03},
    };
    std::mt19937 random(3);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    constexpr std::int64_t n = 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(ggufTypeName(c.type));
        for (int trial = 0; trial < 8; ++trial) {
            std::vector<float> w(n), x(n);
            for (auto& v : w)
                v = normal(random) * (trial % 2 ? 0.01f : 3.0f) + (trial == 4 ? 2.0f : 0.0f); // one row all positive-ish
            for (auto& v : x)
                v = normal(random);
            std::vector<std::uint8_t> row(static_cast<std::size_t>(n / ggufBlockLength(c.type)) * ggufBlockBytes(c.type));
            quantizeGgufRow(c.type, w.data(), row.data(), n);
            std::vector<float> back(n);
            dequantizeGgufRow(c.type, row.data(), back.data(), n);
            double largest = 0, wNorm = 0, xNorm = 0, reference = 0;
            for (std::int64_t i = 0; i < n; ++i) {
                largest = std::max(largest, double(std::fabs(w[i])));
                reference += double(back[i]) * x[i];
                wNorm += double(back[i]) * back[i];
                xNorm += double(x[i]) * x[i];
            }
            std::vector<float> plain(n);
            dequantizeGgufRowGeneric(c.type, row.data(), plain.data(), n);
            for (std::int64_t i = 0; i < n; ++i) {
                ASSERT_LE(std::fabs(back[i] - w[i]), c.elementError * largest + 1e-7) << i;
                ASSERT_NEAR(back[i], plain[i], 1e-6 * largest) << i;
            }
            const double scale = std::sqrt(wNorm * xNorm);
            EXPECT_NEAR(dotGgufRow(c.type, row.data(), x.data(), n), reference, 1e-5 * scale);
            EXPECT_NEAR(dotGgufRowGeneric(c.type, row.data(), x.data(), n), reference, 1e-5 * scale);
            if (hasQ8Kernel(c.type)) {
                // Against the same product with the activations as quantized.
                Q8Activations q8;
                quantizeActivations(x.data(), n, q8);
                double exact = 0;
                for (std::int64_t i = 0; i < n; ++i)
                    exact += double(back[i]) * q8.values[i] * q8.scales[i / 256];
                EXPECT_NEAR(dotGgufRowQ8(c.type, row.data(), q8, n), exact, 1e-5 * scale);
                EXPECT_NEAR(exact, reference, 0.02 * scale);
            }
        }
    }
}

} // namespace
} // namespace vesmar::engines
