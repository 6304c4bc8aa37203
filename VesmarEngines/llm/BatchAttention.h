#pragma once

#include "common/Gemm.h"
#include "common/ThreadPool.h"

#include <cstdint>

namespace vesmar::llm {

// Causal attention of a batch of `count` queries at positions start, start + 1, ... over the
// keys and values of positions [0, start + count), as matrix products: each head's scores for a
// tile of queries, the softmax of each row over the positions it may see, then the weighted sum
// of the values. Queries and out are [count][heads][size]; keys and values [position][kvHeads]
// [size]; query heads share a key/value head in groups of heads / kvHeads. Scores are scaled
// by 1/sqrt(size). The level picks the product kernels: one this CPU runs, not `generic`.
void attendCausal(engines::ThreadPool& pool, const float* queries, std::int64_t count, std::int64_t heads,
                  std::int64_t kvHeads, std::int64_t size, const float* keys, const float* values, std::int64_t start,
                  float* out, engines::CpuLevel level = engines::bestCpuLevel());

} // namespace vesmar::llm
