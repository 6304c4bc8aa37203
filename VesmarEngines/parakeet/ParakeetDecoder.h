#pragma once

#include "parakeet/ParakeetModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vesmar::engines {
class ThreadPool;
}

namespace vesmar::parakeet {

struct DecodedToken {
    int id = 0;
    std::int64_t frame = 0; // encoder frame where it was emitted
    int duration = 0;       // frames the model gave it
    friend bool operator==(const DecodedToken&, const DecodedToken&) = default;
};

// What carries from one stretch of frames to the next: the prediction network's state
// after it took the last token (or its zero start input), and how far the last step
// reached past the stretch's end.
struct DecoderState {
    std::vector<float> hidden; // layers x width
    std::vector<float> cell;
    bool started = false; // the start input taken
    std::int64_t overshoot = 0;
    friend bool operator==(const DecoderState&, const DecoderState&) = default;
};

// Greedy token-and-duration decoding over encoder frames.
class ParakeetDecoder {
public:
    static constexpr int maxSymbolsPerFrame = 10;

    explicit ParakeetDecoder(std::shared_ptr<const ParakeetModel> model);

    DecoderState initialState() const;
    // Decodes frames x width encoder output; frame numbers count from `firstFrame`. The
    // pool, when given, shares out the rows of the larger products.
    std::vector<DecodedToken> decode(const float* encoded, std::int64_t frames, DecoderState& state,
                                     std::int64_t firstFrame = 0, engines::ThreadPool* pool = nullptr);

private:
    // One step of the prediction network on the token (negative: the zero start input).
    void predict(int token, std::vector<float>& hidden, std::vector<float>& cell);
    void apply(const FloatLinear& l, const float* x, float* y, bool accumulate = false);

    std::shared_ptr<const ParakeetModel> model_;
    engines::ThreadPool* pool_ = nullptr;
    std::vector<float> projected_, gates_, input_, joint_, logits_, prediction_;
    std::vector<std::uint8_t> quantizedInput_; // x in q8_0 for the step rows
};

} // namespace vesmar::parakeet
