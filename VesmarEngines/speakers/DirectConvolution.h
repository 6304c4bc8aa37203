#pragma once

#include "common/Gemm.h"

#include <cstdint>
#include <vector>

namespace vesmar::speakers {

// Convolutions over (height, width, channels) planes with channels fastest, kept with a
// border of one zero pixel all round, so a 3x3 window never needs a bounds check. Each
// micro-tile holds a run of output pixels of one row times a block of output channels in
// registers and reads its inputs straight from the plane: no unfolded copy, no packing.
struct ConvolutionPlane {
    const float* data = nullptr; // the padded plane: (height + 2) x (width + 2) x channels
    std::int64_t height = 0;
    std::int64_t width = 0;
    std::int64_t channels = 0;
    std::int64_t rowStride() const { return (width + 2) * channels; }
};

// The block of output channels a level's kernel works in for this many channels (0: the
// plain loops).
int channelBlock(engines::CpuLevel level, int outputs);

// Weights (outputs x (kernel * kernel * inputs), rows of (kernel row, kernel column, input))
// rearranged as [output block][depth][block] for the kernel.
std::vector<float> packConvolution(const std::vector<float>& weights, int outputs, std::int64_t depth, int block);

struct ConvolutionJob {
    ConvolutionPlane in;
    int kernel = 3; // 3 with padding 1, or 1 without
    int stride = 1;
    int outputs = 0;
    int block = 0;
    const float* weights = nullptr; // packed for `block`, or plain when it is 0
    const float* bias = nullptr;
    const float* residual = nullptr; // a padded plane of the output's shape, added before the activation
    bool relu = true;
    float* out = nullptr; // a padded plane of ((height - 1) / stride + 1) x ((width - 1) / stride + 1)
};

void convolve(engines::CpuLevel level, const ConvolutionJob& job);

} // namespace vesmar::speakers
