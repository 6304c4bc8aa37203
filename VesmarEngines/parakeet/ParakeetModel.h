#pragma once

#include "common/Gemm.h"
#include "common/GemmInt8.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesmar::parakeet {

// How the encoder's weight matrices are kept in memory: half floats, or int8 with a scale per
// weight row, whose products run on integers (activations quantized per row as they enter).
enum class WeightForm { half, int8 };

// int8 where the CPU has an integer product kernel, else half floats.
WeightForm bestWeightForm();

// The form models load in unless asked otherwise: half floats. At the real size (random
// weights) int8 weights move the encoder's output 1.9 % (relative, root mean square) from the
// half floats', 1.35 % of it from rounding the weights alone, so no rounding of the
// activations brings them within the 0.5 % a transcript can take unchanged.
constexpr WeightForm defaultWeightForm = WeightForm::half;

// A weight matrix of `out` rows of `in` values: int8 in the integer kernel's panels when
// `quantized.level` is above `generic`; else half floats, in the product kernel's panels for
// `level` where the CPU has a kernel, else (`generic`) row-major as stored.
struct Linear {
    std::int64_t in = 0;
    std::int64_t out = 0;
    engines::CpuLevel level = engines::CpuLevel::generic;
    std::vector<std::uint16_t> weight;
    engines::Int8Weights quantized;
    std::vector<float> bias; // empty: none
};

// The same for the small decoder matrices, which run one row at a time and stay in floats.
// With int8 weights, those the decoder multiplies step by step also get q8_0 rows: a quarter
// of the bytes to read per token, multiplied on integers.
struct FloatLinear {
    std::int64_t in = 0;
    std::int64_t out = 0;
    std::vector<float> weight;
    std::vector<float> bias;
    std::vector<std::uint8_t> stepRows; // q8_0 rows; empty: the floats serve
};

struct Norm {
    std::vector<float> weight;
    std::vector<float> bias;
};

struct ConformerLayer {
    Norm feedForward1Norm;
    Linear feedForward1In, feedForward1Out;
    Norm attentionNorm;
    Linear queryKeyValue; // the three projections as one: 3 width x width
    Linear output, position;
    std::vector<float> biasU, biasV; // heads x head width
    Norm convolutionNorm;
    Linear pointwise1;               // width -> 2 width, then GLU
    std::vector<float> depthwise;    // width x kernel, batch norm folded in
    std::vector<float> depthwiseBias;
    Linear pointwise2;
    Norm feedForward2Norm;
    Linear feedForward2In, feedForward2Out;
    Norm outputNorm;
};

// The x8 subsampling: a 3x3 convolution then two (depthwise 3x3, pointwise) pairs, all
// with stride 2 over time and frequency and ReLU after each pair, then a projection.
struct Subsampling {
    std::int64_t channels = 0;
    std::vector<float> conv0, conv0Bias; // channels x 9
    std::vector<float> depthwise1, depthwise1Bias;
    FloatLinear pointwise1;
    std::vector<float> depthwise2, depthwise2Bias;
    FloatLinear pointwise2;
    Linear projection;
};

struct LstmLayer {
    FloatLinear input;  // 4 hidden x in, gates i, f, g, o; bias holds both biases
    FloatLinear hidden; // 4 hidden x hidden
};

struct ModelDimensions {
    std::int64_t melBins = 0;
    std::int64_t width = 0;
    std::int64_t heads = 0;
    std::int64_t layers = 0;
    std::int64_t feedForward = 0;
    std::int64_t kernel = 0;
    std::int64_t predictionWidth = 0;
    std::int64_t jointWidth = 0;
    std::int64_t vocabulary = 0; // tokens without the blank; the blank is this index
    bool scalesInput = false;
};

// Feature settings of the model's preprocessor.
struct FeatureSettings {
    int sampleRate = 16000;
    int fftSize = 512;
    int windowLength = 400;
    int hop = 160;
    float preemphasis = 0.97f;
};

// The model as loaded from a .nemo file: everything needed for inference, nothing of the file.
struct ParakeetModel {
    ModelDimensions dims;
    FeatureSettings features;
    std::vector<float> window;     // windowLength values
    std::vector<float> filterbank; // melBins x (fftSize / 2 + 1)
    Subsampling subsampling;
    std::vector<ConformerLayer> layers;
    std::vector<float> embedding; // (vocabulary + 1) x predictionWidth
    std::vector<LstmLayer> lstm;
    FloatLinear jointEncoder, jointPrediction, jointOutput;
    std::vector<int> durations;
    std::vector<std::string> pieces; // token texts, "▁" already turned into spaces

    std::int64_t weightBytes() const;
};

// The most a gzip-compressed .nemo file may unpack to. The published model's tar holds about
// 2.51 GB (nearly all of it the checkpoint); a file that claims far more is not the model.
inline constexpr std::uint64_t mostUnpackedNemoBytes = std::uint64_t{3} << 30;

// Reads a .nemo file (a tar, plain or gzip-compressed, holding model_config.yaml, the
// checkpoint model_weights.ckpt and the SentencePiece model). Fails with a readable message
// on a damaged, truncated or foreign file, never with a crash. `progress` gets fractions.
std::expected<std::shared_ptr<const ParakeetModel>, std::string>
loadParakeetModel(const std::string& path, const std::function<void(double)>& progress = {},
                  WeightForm form = defaultWeightForm);

// Token texts from a SentencePiece model file (its protobuf), "▁" as spaces.
std::expected<std::vector<std::string>, std::string> readSentencePieces(const std::string& bytes);

// Gives the decoder's step-by-step matrices their q8_0 rows (those whose width is a whole
// number of blocks), as loading with int8 weights does.
void quantizeStepWeights(ParakeetModel& model);

// Turns row-major float weights into a Linear in the form the encoder's products use.
Linear makeLinear(std::int64_t out, std::int64_t in, const std::vector<float>& weights, std::vector<float> bias,
                  WeightForm form = defaultWeightForm);

} // namespace vesmar::parakeet
