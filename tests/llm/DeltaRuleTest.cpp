#include "llm/DeltaRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace vesmar::llm {
namespace {

// The scan against the rule written out in double, over several tokens, for head sizes that
// take the wide slices, the narrow ones and the plain tail, at every level this CPU runs.
TEST(DeltaRule, ScanMatchesTheRuleStepByStep)
{
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> unit(0.05f, 0.95f);
    for (std::int64_t size : {128, 80, 24, 5}) {
        SCOPED_TRACE(size);
        constexpr std::int64_t count = 7;
        const std::int64_t stride = 3 * size + 1, outStride = size + 2;
        std::vector<float> input(std::size_t(count * stride)), beta(count), decay(count);
        for (auto& v : input)
            v = normal(random);
        for (std::int64_t t = 0; t < count; ++t) {
            for (float* x : {input.data() + t * stride, input.data() + t * stride + size}) { // q and k unit length
                double norm = 0;
                for (std::int64_t j = 0; j < size; ++j)
                    norm += double(x[j]) * x[j];
                for (std::int64_t j = 0; j < size; ++j)
                    x[j] = float(x[j] / std::sqrt(norm));
            }
            beta[t] = unit(random);
            decay[t] = unit(random);
        }
        std::vector<float> first(std::size_t(size * size));
        for (auto& v : first)
            v = normal(random) * 0.1f;
        for (auto level : engines::cpuLevels) {
            if (!engines::cpuRuns(level))
                continue;
            SCOPED_TRACE(engines::cpuLevelName(level));
            std::vector<float> state = first;
            std::vector<double> want(state.begin(), state.end()); // want[j * size + i]: key j, value i
            std::vector<float> out(std::size_t(count * outStride), 99.0f);
            const float qScale = 0.3f;
            deltaRuleScan(state.data(), size, count, input.data(), input.data() + size, input.data() + 2 * size, stride,
                          beta.data(), decay.data(), qScale, out.data(), outStride, level);
            for (std::int64_t t = 0; t < count; ++t) {
                const float* q = input.data() + t * stride;
                const float* k = q + size;
                const float* v = k + size;
                for (auto& s : want)
                    s *= decay[t];
                for (std::int64_t i = 0; i < size; ++i) {
                    double kv = 0;
                    for (std::int64_t j = 0; j < size; ++j)
                        kv += want[j * size + i] * k[j];
                    const double err = (v[i] - kv) * beta[t];
                    for (std::int64_t j = 0; j < size; ++j)
                        want[j * size + i] += k[j] * err;
                    double o = 0;
                    for (std::int64_t j = 0; j < size; ++j)
                        o += want[j * size + i] * q[j];
                    ASSERT_NEAR(out[t * outStride + i], o * qScale, 1e-4) << t << "," << i;
                }
                EXPECT_EQ(out[t * outStride + size], 99.0f);
            }
            for (std::size_t i = 0; i < state.size(); ++i)
                ASSERT_NEAR(state[i], want[i], 1e-4);
        }
    }
}

} // namespace
} // namespace vesmar::llm
