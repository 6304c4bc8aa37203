#include "llm/BatchAttention.h"

#include "common/Gemm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace vesmar::llm {
namespace {

// The batched causal attention against the plain loops in double: batches that start at the
// beginning and after earlier positions (more than one block of them), with tiles of queries
// cut short, grouped heads, a head size with a narrow tail; at every level this CPU runs.
TEST(BatchAttention, MatchesThePlainLoops)
{
    struct Case {
        std::int64_t count, start, heads, kvHeads, size;
    };
    const Case cases[] = {{70, 0, 4, 2, 32}, {5, 9, 2, 1, 16}, {130, 37, 2, 2, 48}, {9, 600, 2, 1, 20}};
    std::mt19937 random(5);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    engines::ThreadPool pool(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " after " + std::to_string(c.start));
        const std::int64_t total = c.start + c.count, kvWidth = c.kvHeads * c.size, width = c.heads * c.size;
        std::vector<float> q(std::size_t(c.count * width)), k(std::size_t(total * kvWidth)), v(k.size());
        for (auto* x : {&q, &k, &v})
            for (auto& e : *x)
                e = normal(random) * 1.5f;
        for (auto level : engines::simdCpuLevels) {
            if (!engines::cpuRuns(level))
                continue;
            SCOPED_TRACE(engines::cpuLevelName(level));
            std::vector<float> out(q.size(), 99.0f);
            attendCausal(pool, q.data(), c.count, c.heads, c.kvHeads, c.size, k.data(), v.data(), c.start, out.data(),
                         level);
            const std::int64_t group = c.heads / c.kvHeads;
            for (std::int64_t i = 0; i < c.count; ++i)
                for (std::int64_t h = 0; h < c.heads; ++h) {
                    const std::int64_t g = h / group, seen = c.start + i + 1;
                    std::vector<double> w(static_cast<std::size_t>(seen));
                    double top = -INFINITY, sum = 0;
                    for (std::int64_t p = 0; p < seen; ++p) {
                        double d = 0;
                        for (std::int64_t j = 0; j < c.size; ++j)
                            d += double(q[i * width + h * c.size + j]) * k[p * kvWidth + g * c.size + j];
                        w[p] = d / std::sqrt(double(c.size));
                        top = std::max(top, w[p]);
                    }
                    for (auto& x : w)
                        sum += (x = std::exp(x - top));
                    for (std::int64_t j = 0; j < c.size; ++j) {
                        double o = 0;
                        for (std::int64_t p = 0; p < seen; ++p)
                            o += w[p] / sum * v[p * kvWidth + g * c.size + j];
                        ASSERT_NEAR(out[i * width + h * c.size + j], o, 1e-4) << i << "," << h << "," << j;
                    }
                }
        }
    }
}

} // namespace
} // namespace vesmar::llm
