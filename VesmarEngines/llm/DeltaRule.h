#pragma once

#include "common/Gemm.h"

#include <cstdint>

namespace vesmar::llm {

// The gated delta rule of one head over `count` tokens, token after token. The state holds
// size x size values, key-major: state[j * size + i] is key j, value i. For token t, with q, k
// and v read at t * stride (q and k L2-normalised):
//   S = decay[t] * S;  S += k (beta[t] * (v - S^T k))^T;  o = qScale * S^T q
// and o is written at out + t * outStride. Each value column evolves on its own, so the state
// is swept a slice of columns at a time that stays in the first-level cache over all tokens.
// The level picks the vector kernels (`generic`: plain code); the CPU must run it.
void deltaRuleScan(float* state, std::int64_t size, std::int64_t count, const float* q, const float* k,
                   const float* v, std::int64_t stride, const float* beta, const float* decay, float qScale,
                   float* out, std::int64_t outStride, engines::CpuLevel level = engines::bestCpuLevel());

} // namespace vesmar::llm
