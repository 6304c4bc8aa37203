#include "common/Gemm.h"
#include "common/Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

namespace vesmar::engines {
namespace {

// Half-float weights packed in panels, multiplied by panel ranges as the threads split them,
// on each vector width the CPU has.
TEST(HalfProduct, matchesPlainProductOverPanelRanges)
{
    struct Case {
        std::int64_t m, n, k;
    };
    for (const CpuLevel level : simdCpuLevels) {
        if (!cpuRuns(level)) {
            std::cout << "skipped: no " << cpuLevelName(level) << " on this CPU\n";
            continue;
        }
        for (const Case c : {Case{1, 32, 8}, Case{13, 70, 300}, Case{30, 96, 513}, Case{75, 40, 260}}) {
            SCOPED_TRACE(testing::Message() << cpuLevelName(level) << " " << c.m << "x" << c.n << "x" << c.k);
            std::mt19937 random(5);
            std::vector<float> a(static_cast<std::size_t>(c.m * c.k));
            std::vector<std::uint16_t> b(static_cast<std::size_t>(c.n * c.k));
            for (float& v : a)
                v = static_cast<float>(random() % 200) / 100.0f - 1.0f;
            for (auto& v : b)
                v = floatToHalf(static_cast<float>(random() % 200) / 100.0f - 1.0f);
            std::vector<std::uint16_t> packed(static_cast<std::size_t>(packedWeightsSize(level, c.n, c.k)));
            const std::int64_t panels = weightPanels(level, c.n), width = gemmPanelWidth(level);
            packWeights(level, c.n, c.k, b.data(), c.k, packed.data(), 0, 1);
            packWeights(level, c.n, c.k, b.data(), c.k, packed.data(), 1, panels);
            std::vector<float> out(static_cast<std::size_t>(c.m * c.n), 99.0f);
            for (std::int64_t p = 0; p < panels; ++p)
                gemmPacked(level, c.m, c.n, c.k, a.data(), c.k, packed.data(), out.data(), c.n, p * width,
                           std::min(c.n, (p + 1) * width));
            for (std::int64_t i = 0; i < c.m; ++i)
                for (std::int64_t j = 0; j < c.n; ++j) {
                    double expected = 0;
                    for (std::int64_t q = 0; q < c.k; ++q)
                        expected += a[static_cast<std::size_t>(i * c.k + q)] *
                                    halfToFloat(b[static_cast<std::size_t>(j * c.k + q)]);
                    ASSERT_NEAR(out[static_cast<std::size_t>(i * c.n + j)], expected, 1e-3) << i << " " << j;
                }
        }
    }
}

} // namespace
} // namespace vesmar::engines
