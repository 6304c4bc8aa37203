#pragma once

#include "common/Gemm.h"
#include "speakers/DirectConvolution.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vesmar::engines {
class TorchCheckpoint;
}

namespace vesmar::speakers {

// A convolution with its batch norm folded in: weight rows of (kernel row, kernel column,
// input channel), one row per output channel, and a bias.
struct FoldedConvolution {
    int inputs = 0;
    int outputs = 0;
    int kernel = 3;
    int stride = 1;
    std::vector<float> weights; // outputs x (kernel * kernel * inputs)
    std::vector<float> bias;
    int block = 0;             // output channels per kernel tile; 0: the plain loops
    std::vector<float> packed; // the weights rearranged for that tile
    std::int64_t depth() const { return static_cast<std::int64_t>(kernel) * kernel * inputs; }
};

struct ResidualBlock {
    FoldedConvolution first;
    FoldedConvolution second;
    bool projected = false; // a 1x1 convolution on the shortcut
    FoldedConvolution shortcut;
};

// The WeSpeaker ResNet speaker embedding network as published in a PyTorch checkpoint
// (parameters "resnet.*"): a 3x3 stem, four stages of basic blocks (the second to fourth
// halve both axes), statistics pooling over time and a linear layer to the embedding.
struct SpeakerModel {
    int channels = 0;            // of the stem; the stages have 1, 2, 4 and 8 times as many
    std::vector<int> stageBlocks; // blocks per stage
    int embedding = 0;
    FoldedConvolution stem;
    std::vector<ResidualBlock> blocks; // all stages in order
    std::vector<float> outWeights;     // embedding x pooled
    std::vector<float> outBias;
    engines::CpuLevel level = engines::CpuLevel::generic;

    int pooledFrequencies() const; // mel bins after the three halvings
    int pooledLength() const;      // mean and deviation per channel and frequency
};

// Packs every convolution's weights for the model's level (nothing to do for `generic`).
void packSpeakerModel(SpeakerModel& model);

// Reads the network from a checkpoint in memory or on disk, folding each batch norm into its
// convolution and packing the weights for this CPU. Fails with a message naming what is
// missing or has the wrong shape.
std::expected<std::shared_ptr<const SpeakerModel>, std::string> loadSpeakerModel(const engines::TorchCheckpoint& checkpoint,
                                                                                 engines::CpuLevel level);
std::expected<std::shared_ptr<const SpeakerModel>, std::string> loadSpeakerModel(const std::string& path);

// One thread's working memory for the forward pass, reused between windows.
class SpeakerNetwork {
public:
    explicit SpeakerNetwork(std::shared_ptr<const SpeakerModel> model);

    // The embedding of one stretch of features (frames x 80, mean-normalised). At least one
    // frame; the deviation of a single pooled frame counts as zero.
    std::vector<float> embed(std::span<const float> features, std::int64_t frames);

private:
    void convolve(const FoldedConvolution& conv, const float* in, std::int64_t height, std::int64_t width, float* out,
                  const float* residual, bool relu);

    std::shared_ptr<const SpeakerModel> model_;
    std::vector<float> a_, b_, c_, d_; // activations, each with a zero border
};

} // namespace vesmar::speakers
