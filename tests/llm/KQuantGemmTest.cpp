#include "RandomBlocks.h"

#include "common/KQuantGemm.h"
#include "common/KQuants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace vesmar::engines {
namespace {

// The batched integer products, at every level this CPU runs, against dequantize-then-multiply
// in double with the activations as quantized (equal up to float rounding) and with the
// activations as given (equal up to the 8-bit rounding). Shapes cover a partial last panel and
// every height of the last tile of rows. Weights are quantized from floats, and random bytes
// (every scale, level and bit pattern of the format).
TEST(KQuantGemm, MatchesDequantizeThenMultiply)
{
    struct Shape {
        std::int64_t rows, n, k;
    };
    const Shape shapes[] = {{13, 45, 512}, {6, 32, 256}, {1, 7, 256}, {8, 64, 768}, {5, 33, 256}};
    std::mt19937 random(11);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const GgufType types[] = {GgufType::q2_K, GgufType::q3_K, GgufType::q4_K, GgufType::q5_K, GgufType::q6_K};
    for (const GgufType type : types) {
        ASSERT_TRUE(hasKQuantGemm(type));
        for (const bool randomBytes : {false, true})
            for (const auto& s : shapes) {
                SCOPED_TRACE(std::string(ggufTypeName(type)) + (randomBytes ? " random bytes " : " ") +
                             std::to_string(s.rows) + "x" + std::to_string(s.n) + "x" + std::to_string(s.k));
                const std::size_t rowBytes = std::size_t(s.k / ggufBlockLength(type)) * ggufBlockBytes(type);
                std::vector<std::byte> weights(rowBytes * std::size_t(s.n));
                std::vector<float> w(std::size_t(s.n * s.k)), x(std::size_t(s.rows * s.k));
                if (randomBytes) {
                    const auto bytes = test::randomRows(type, s.n, s.k, random);
                    std::memcpy(weights.data(), bytes.data(), bytes.size());
                }
                for (std::int64_t r = 0; r < s.n; ++r) {
                    if (!randomBytes) {
                        const float spread = r % 3 == 0 ? 0.01f : 2.0f, shift = r % 5 == 0 ? 1.5f : 0.0f;
                        for (std::int64_t i = 0; i < s.k; ++i)
                            w[r * s.k + i] = normal(random) * spread + shift;
                        quantizeGgufRow(type, w.data() + r * s.k, weights.data() + r * rowBytes, s.k);
                    }
                    dequantizeGgufRowGeneric(type, weights.data() + r * rowBytes, w.data() + r * s.k, s.k);
                }
                for (std::int64_t i = 0; i < s.rows * s.k; ++i)
                    x[i] = normal(random) * (i % 700 == 0 ? 20.0f : 1.0f);
                Q8Batch batch;
                resizeQ8Batch(batch, s.rows, s.k);
                quantizeQ8BatchRows(x.data(), s.k, 0, s.rows, batch);

                std::vector<double> exact(std::size_t(s.rows * s.n)), given(exact.size()), scale(exact.size());
                for (std::int64_t t = 0; t < s.rows; ++t)
                    for (std::int64_t r = 0; r < s.n; ++r) {
                        double e = 0, g = 0, wn = 0, xn = 0;
                        for (std::int64_t i = 0; i < s.k; ++i) {
                            const double wi = w[r * s.k + i];
                            e += wi * batch.values[t * s.k + i] * batch.scales[t * (s.k / 256) + i / 256];
                            g += wi * x[t * s.k + i];
                            wn += wi * wi;
                            xn += double(x[t * s.k + i]) * x[t * s.k + i];
                        }
                        exact[t * s.n + r] = e;
                        given[t * s.n + r] = g;
                        scale[t * s.n + r] = std::sqrt(wn * xn);
                    }

                std::vector<std::byte> panel(kQuantPanelBytes(type, s.k));
                for (CpuLevel level : cpuLevels) {
                    if (!cpuRuns(level))
                        continue;
                    SCOPED_TRACE(cpuLevelName(level));
                    constexpr float unset = 1e30f;
                    std::vector<float> c(std::size_t(s.rows * (s.n + 3)), unset); // a wider stride: untouched columns
                    const std::int64_t ldc = s.n + 3;
                    for (std::int64_t r0 = 0; r0 < s.n; r0 += kQuantPanelRows) {
                        packKQuantPanel(level, type, weights.data(), rowBytes, s.n, r0, s.k, panel.data());
                        multiplyKQuantPanel(level, type, panel.data(), batch, s.n, r0, c.data(), ldc);
                    }
                    for (std::int64_t t = 0; t < s.rows; ++t) {
                        for (std::int64_t r = 0; r < s.n; ++r) {
                            const std::size_t i = std::size_t(t * s.n + r);
                            ASSERT_NEAR(c[t * ldc + r], exact[i], 1e-5 * scale[i]) << t << "," << r;
                            ASSERT_NEAR(c[t * ldc + r], given[i], 0.02 * scale[i]) << t << "," << r;
                        }
                        for (std::int64_t r = s.n; r < ldc; ++r)
                            ASSERT_EQ(c[t * ldc + r], unset);
                    }
                }
            }
    }
}

} // namespace
} // namespace vesmar::engines
