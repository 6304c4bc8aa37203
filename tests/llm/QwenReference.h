#pragma once

#include "llm/QwenModel.h"

#include <cstdint>
#include <vector>

namespace vesmar::llm::test {

// The model's forward pass written plainly in double precision, one token at a time, from the
// weights expanded to doubles: what the optimised runner must match.
class QwenReference {
public:
    explicit QwenReference(const QwenModel& model);
    // Feeds one token at the next position; gives the logits after it.
    std::vector<double> step(std::int32_t token);

private:
    using Matrix = std::vector<std::vector<double>>;
    struct Block {
        Matrix qkv, gate, beta, alpha, ssmOut, query, key, value, output, ffnGate, ffnUp, ffnDown;
        std::vector<double> attnNorm, postNorm, conv, dt, a, ssmNorm, qNorm, kNorm;
        std::vector<std::vector<double>> history; // conv inputs, oldest first
        std::vector<double> state;
        std::vector<std::vector<double>> keys, values; // per position
    };

    QwenConfig c_;
    Matrix embedding_, head_;
    std::vector<double> outNorm_;
    std::vector<Block> blocks_;
    std::int64_t position_ = 0;
};

} // namespace vesmar::llm::test
