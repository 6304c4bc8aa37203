#pragma once

#include "common/Gemm.h"
#include "whisper/WhisperDecoding.h"
#include "whisper/WhisperModelFile.h"

#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vesmar::engines {
class ThreadPool;
}

namespace vesmar::whisper {

using engines::ThreadPool;

// The Whisper encoder-decoder transformer over the tensors of a model file. Matrix products
// with many rows expand the weights to f32 and use our product kernels (OpenBLAS on CPUs
// without them); single-token steps use the
// dot-product kernels on the stored rows directly.
class WhisperTransformer : public WhisperNetwork {
public:
    // Checks that every tensor is present with the shape the hyper-parameters give.
    static std::expected<std::unique_ptr<WhisperTransformer>, LoadFailure> create(std::shared_ptr<const ModelFile> model,
                                                                                 ThreadPool& pool,
                                                                                 engines::CpuLevel gemmLevel);
    ~WhisperTransformer() override;

    std::int32_t textContext() const override;
    bool encode(std::span<const float> mel, const CancelCheck& cancelled) override;
    void resetText() override;
    bool decode(std::span<const Token> tokens, std::span<float> last, std::span<float> first) override;

    struct Linear {
        const Tensor* weight = nullptr;
        std::vector<float> bias; // empty when the layer has none
        std::int64_t in = 0, out = 0;
    };
    struct Norm {
        std::vector<float> weight, bias;
    };
    struct Attention {
        Norm norm;
        Linear query, key, value, out;
    };
    struct Block {
        Attention self;
        Attention cross; // decoder blocks only
        Norm mlpNorm;
        Linear mlpUp, mlpDown;
    };

private:
    WhisperTransformer(std::shared_ptr<const ModelFile> model, ThreadPool& pool, engines::CpuLevel gemmLevel);
    void linear(const Linear& l, const float* x, std::int64_t rows, float* y);
    // Layers of the same input, each into its own output, optionally through GELU (applied by
    // the thread that computed the row: a token's activation then costs no wait of its own).
    struct LinearTarget {
        const Linear* layer;
        float* y;
        bool gelu = false;
    };
    void linears(const float* x, std::int64_t rows, std::initializer_list<LinearTarget> targets);
    // y = x . W^T + bias over many rows, W either stored (any type) or given as floats.
    void product(std::int64_t rows, std::int64_t in, std::int64_t out, const float* x, const Tensor* stored,
                 const float* floats, const std::vector<float>& bias, float* y);
    void layerNorm(const Norm& n, const float* x, std::int64_t rows, std::int64_t width, float* y);
    void gelu(float* x, std::int64_t count);
    void encoderAttention(const Attention& a, std::int64_t rows);
    // Gathered columns (in columns_) times a convolution's weights, plus bias, through GELU.
    void convolve(std::int64_t rows, std::int64_t width, const std::vector<float>& weights,
                  const std::vector<float>& bias, float* y);
    // Cross-attention of n query rows over the audio's keys and values (f16, head-major),
    // split over heads and over blocks of positions.
    void attendAudio(const float* queries, std::int64_t n, const std::uint16_t* keys, const std::uint16_t* values,
                     float* out);
    // Attention of n query rows, row i seeing the first visible(i) keys and values.
    void attendTokens(const float* queries, const float* keys, const float* values, std::int64_t n,
                      const std::function<std::int64_t(std::int64_t)>& visible, float* out);

    std::shared_ptr<const ModelFile> model_;
    ThreadPool& pool_;
    engines::CpuLevel gemmLevel_;
    HyperParameters h_;
    std::vector<float> conv1_, conv1Bias_, conv2_, conv2Bias_, audioPositions_;
    Norm audioNorm_, textNorm_;
    std::vector<Block> encoderBlocks_, decoderBlocks_;
    std::vector<float> textPositions_;
    const Tensor* tokenEmbedding_ = nullptr;

    // Work buffers, kept between windows.
    std::vector<float> expanded_; // a weight matrix in f32
    std::vector<float> packed_;   // the same, packed once for the encoder's row bands
    std::vector<std::byte> quantized_; // activations in q8_0 for quantized weights
    std::vector<float> x_, h_buf_, q_, k_, v_, attn_, big_, scores_, columns_;
    // Per decoder layer: the cross-attention keys and values in f16, [head][position][head size],
    // and the self-attention ones in f32, [position][width].
    std::vector<std::vector<std::uint16_t>> crossKeys_, crossValues_;
    std::vector<std::vector<float>> selfKeys_, selfValues_;
    std::vector<float> partials_; // per query, head and block of positions: max, sum, weighted values
    std::int64_t fed_ = 0;
    // The cross-attention keys and values are those of the last window given to encode.
    bool encoded_ = false;
};

} // namespace vesmar::whisper
