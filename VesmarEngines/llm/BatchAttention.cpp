#include "llm/BatchAttention.h"

#include "common/Gemm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesmar::llm {

namespace {

constexpr std::int64_t queryTile = 64;
constexpr std::int64_t positionBlock = 64;

} // namespace

void attendCausal(engines::ThreadPool& pool, const float* queries, std::int64_t count, std::int64_t heads,
                  std::int64_t kvHeads, std::int64_t size, const float* keys, const float* values, std::int64_t start,
                  float* out)
{
    const auto level = engines::bestGemmLevel();
    const std::int64_t total = start + count, kvWidth = kvHeads * size, width = heads * size;
    const std::int64_t group = heads / kvHeads;
    const float scale = static_cast<float>(1.0 / std::sqrt(double(size)));

    // The values transposed, [kv head][dimension][position], so that the weighted sum is a
    // product with rows of the same kind as the scores'.
    std::vector<float> transposed(static_cast<std::size_t>(kvWidth * total));
    const std::int64_t blocks = (total + positionBlock - 1) / positionBlock;
    pool.parallelFor(kvHeads * blocks, 1, [&](std::int64_t i0, std::int64_t i1, int) {
        for (std::int64_t i = i0; i < i1; ++i) {
            const std::int64_t g = i / blocks, p0 = (i % blocks) * positionBlock;
            const std::int64_t p1 = std::min(total, p0 + positionBlock);
            for (std::int64_t p = p0; p < p1; ++p) {
                const float* v = values + p * kvWidth + g * size;
                float* column = transposed.data() + g * size * total + p;
                for (std::int64_t d = 0; d < size; ++d)
                    column[d * total] = v[d];
            }
        }
    });

    const std::int64_t tiles = (count + queryTile - 1) / queryTile;
    pool.parallelFor(heads * tiles, 1, [&](std::int64_t i0, std::int64_t i1, int) {
        std::vector<float> scores;
        for (std::int64_t i = i0; i < i1; ++i) {
            const std::int64_t head = i / tiles, t0 = (i % tiles) * queryTile;
            const std::int64_t rows = std::min(queryTile, count - t0), g = head / group;
            const std::int64_t seen = start + t0 + rows; // positions the tile's last query sees
            scores.resize(static_cast<std::size_t>(rows * seen));
            engines::gemm(level, rows, seen, size, queries + t0 * width + head * size, width, keys + g * size, kvWidth,
                          scores.data(), seen);
            for (std::int64_t r = 0; r < rows; ++r) {
                float* row = scores.data() + r * seen;
                const std::int64_t visible = start + t0 + r + 1;
                float top = -INFINITY;
                for (std::int64_t p = 0; p < visible; ++p)
                    top = std::max(top, row[p] *= scale);
                float sum = 0;
                for (std::int64_t p = 0; p < visible; ++p)
                    sum += (row[p] = std::exp(row[p] - top));
                const float inverse = 1.0f / sum;
                for (std::int64_t p = 0; p < visible; ++p)
                    row[p] *= inverse;
                std::fill(row + visible, row + seen, 0.0f);
            }
            engines::gemm(level, rows, size, seen, scores.data(), seen, transposed.data() + g * size * total, total,
                          out + t0 * width + head * size, width);
        }
    });
}

} // namespace vesmar::llm
