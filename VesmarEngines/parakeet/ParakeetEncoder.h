#pragma once

#include "common/GemmInt8.h"
#include "parakeet/ParakeetModel.h"

namespace vesmar::engines {
class ThreadPool;
}

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vesmar::parakeet {

// Frames after the x8 subsampling: three halvings, each rounding up.
std::int64_t encodedFrames(std::int64_t featureFrames);

// The FastConformer encoder over one stretch of features, on the threads of `pool`. One call
// at a time; the scratch buffers stay between calls.
class ParakeetEncoder {
public:
    ParakeetEncoder(std::shared_ptr<const ParakeetModel> model, engines::ThreadPool& pool);

    // features: frames x melBins; returns encodedFrames(frames) x width.
    std::vector<float> encode(std::span<const float> features, std::int64_t frames);

private:
    // y = x W^T + bias, then Swish when asked, each thread on its own columns.
    void product(const float* x, std::int64_t rows, const Linear& l, float* y, bool swish = false);
    void layerNorm(const Norm& n, const float* x, std::int64_t rows, float* y) const;
    void attention(std::size_t layer, const float* x, std::int64_t rows, float* y);
    void convolution(std::size_t layer, const float* x, std::int64_t rows, float* y);
    void feedForward(const Linear& in, const Linear& out, const float* x, std::int64_t rows, float* y);
    std::vector<float> subsample(std::span<const float> features, std::int64_t frames, std::int64_t& rows);

    std::shared_ptr<const ParakeetModel> model_;
    engines::ThreadPool& pool_;
    struct HeadScratch {
        std::vector<float> qu, qv, scores, relative, values, expanded;
    };
    std::vector<HeadScratch> scratch_; // one per thread
    std::vector<float> a_, b_, c_, qkv_, positions_;
    std::vector<float> planes_[3];       // the subsampling's steps
    std::vector<float> normed_, delta_;  // a layer's input to a module, and the module's output
    engines::Int8Rows quantizedRows_; // a product's input, quantized once for all its threads
    std::int64_t positionRows_ = -1; // the window length positions_ is for
    std::vector<std::vector<float>> projectedPositions_; // per layer, filled on first use
    std::vector<std::vector<float>> depthwiseTaps_;      // per layer: kernel x width
};

} // namespace vesmar::parakeet
