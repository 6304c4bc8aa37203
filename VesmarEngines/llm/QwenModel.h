#pragma once

#include "common/GgufFile.h"
#include "common/KQuantRows.h"
#include "common/KQuantGemm.h"
#include "common/KQuants.h"
#include "common/ThreadPool.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vesmar::llm {

using engines::GgufFile;
using engines::GgufTensor;

// The facts of a "qwen35" model (a hybrid of Gated DeltaNet blocks and gated full-attention
// blocks), as its file's metadata gives them.
struct QwenConfig {
    std::int64_t embedding = 0;      // n_embd
    std::int64_t blocks = 0;         // blocks run for each token
    std::int64_t feedForward = 0;    // n_ff
    std::int64_t heads = 0;          // attention query heads
    std::int64_t kvHeads = 0;        // attention key/value heads
    std::int64_t headSize = 0;       // key and value head size
    std::int64_t ropeDimensions = 0; // rotated leading dimensions of each head
    double ropeBase = 10000;
    double rmsEpsilon = 1e-6;
    std::int64_t trainingContext = 0;
    std::int64_t attentionInterval = 4; // every n-th block is an attention block
    std::int64_t convKernel = 0;
    std::int64_t innerSize = 0;  // value width of a DeltaNet block
    std::int64_t stateSize = 0;  // key (and value) head size of a DeltaNet block
    std::int64_t valueHeads = 0; // DeltaNet value heads
    std::int64_t keyHeads = 0;   // DeltaNet key heads
    std::int64_t vocabulary = 0;

    bool isRecurrent(std::int64_t block) const { return (block + 1) % attentionInterval != 0; }
    std::int64_t keyWidth() const { return keyHeads * stateSize; }
    std::int64_t convChannels() const { return 2 * keyWidth() + innerSize; }
};

// A weight matrix of `rows` rows of `columns` values, stored in one of the block formats.
struct Matrix {
    const GgufTensor* tensor = nullptr;
    std::int64_t rows = 0;
    std::int64_t columns = 0;
};

struct QwenBlock {
    bool recurrent = false;
    std::vector<float> attentionNorm, postAttentionNorm;
    Matrix ffnGate, ffnUp, ffnDown;
    // attention blocks
    Matrix query, key, value, output; // query rows hold each head's query, then its gate
    std::vector<float> queryNorm, keyNorm;
    // DeltaNet blocks
    Matrix qkv, gate, beta, alpha, ssmOut;
    std::vector<float> conv;   // channels x kernel, oldest input first
    std::vector<float> dtBias; // per value head
    std::vector<float> decay;  // per value head (negative)
    std::vector<float> ssmNorm;
};

// The weights of a model file, read in place from the file's memory map.
class QwenModel {
public:
    // Fails with a clear text for a file that is not a runnable "qwen35" model.
    static std::expected<std::shared_ptr<const QwenModel>, std::string> open(const std::string& path);
    static std::expected<std::shared_ptr<const QwenModel>, std::string> fromFile(GgufFile file);

    const QwenConfig& config() const { return config_; }
    const GgufFile& file() const { return file_; }
    const std::vector<QwenBlock>& blocks() const { return blocks_; }
    const Matrix& tokenEmbedding() const { return tokenEmbedding_; }
    const Matrix& outputHead() const { return output_; }
    const std::vector<float>& outputNorm() const { return outputNorm_; }

private:
    GgufFile file_;
    QwenConfig config_;
    std::vector<QwenBlock> blocks_;
    Matrix tokenEmbedding_, output_;
    std::vector<float> outputNorm_;
};

// A running model: its attention key/value cache and DeltaNet states for one sequence.
class QwenContext {
public:
    enum class Status { ok, aborted, failed };
    struct Result {
        Status status = Status::ok;
        std::string error;
    };

    // contextTokens caps the cache; threads 0 means one per core this process may run on. With
    // integerProducts, the single-token steps multiply K-quant rows with activations quantized
    // to 8 bits (faster, slightly less exact).
    QwenContext(std::shared_ptr<const QwenModel> model, std::int64_t contextTokens, int threads = 0,
                std::int64_t microBatch = 512, bool integerProducts = true);
    ~QwenContext();

    std::int64_t contextTokens() const { return contextTokens_; }
    // Tokens fed so far; the next batch starts at this position.
    std::int64_t position() const { return position_; }
    // Forgets the sequence: the cache and every state start empty.
    void clear();
    // Runs the tokens at positions firstPosition... (which must be position()); with wantLogits
    // the logits of the last token are kept. abort is asked between steps; when it says yes the
    // call ends with `aborted` and the sequence stays as far as it got (clear() before reuse).
    Result decode(std::span<const std::int32_t> tokens, std::int64_t firstPosition, bool wantLogits,
                  const std::function<bool()>& abort = {});
    std::span<const float> logits() const { return logits_; }
    int threadCount() const { return pool_.threadCount(); }

private:
    void runBatch(const std::int32_t* tokens, std::int64_t count, bool wantLogits);
    void attention(std::size_t block, const float* h, std::int64_t count, float* out);
    void deltaNet(std::size_t block, const float* h, std::int64_t count, float* out);
    void feedForward(const QwenBlock& b, const float* h, std::int64_t count, float* out);
    // y (count x rows, row stride ldy) = x (count x columns) times the matrix's rows.
    void product(const Matrix& m, const float* x, std::int64_t count, float* y, std::int64_t ldy);
    // Several products of one input, run together: a batch's activations are quantized once
    // and every K-quant matrix's panels share one parallel loop.
    struct ProductTarget {
        const Matrix* matrix;
        float* y;
        std::int64_t ldy;
    };
    void products(const float* x, std::int64_t count, std::initializer_list<ProductTarget> targets);
    // body(i0, i1) over the tokens [0, count), split between the threads for a batch.
    void eachToken(std::int64_t count, const std::function<void(std::int64_t, std::int64_t)>& body);

    // The single-token step of generation: the activations of each input are quantized once,
    // and the products of one input run in one parallel loop.
    struct TokenProduct {
        const Matrix* matrix;
        float* y;
    };
    void runToken(std::int32_t token, bool wantLogits);
    void tokenProducts(const float* x, std::int64_t columns, std::initializer_list<TokenProduct> targets);
    void tokenFeedForward(const QwenBlock& b, const float* h, float* out);
    void tokenAttention(std::size_t block, const float* h, float* out);
    void tokenDeltaNet(std::size_t block, const float* h, float* out);
    engines::CpuLevel rowLevel(std::int64_t columns) const;

    std::shared_ptr<const QwenModel> model_;
    std::int64_t contextTokens_;
    std::int64_t microBatch_;
    bool integerProducts_;
    engines::ThreadPool pool_;
    std::int64_t position_ = 0;
    // per attention block: keys and values [position][kv head][head size]
    std::vector<std::vector<float>> keys_, values_;
    // per DeltaNet block: the last kernel-1 inputs of each channel and the value-by-key states
    std::vector<std::vector<float>> convState_, ssmState_;
    std::vector<float> logits_;
    std::vector<std::vector<float>> scratch_; // per thread
    std::vector<engines::Q8Activations> quantized_; // per token of a single-token step
    engines::TokenActivations tokenInput_;
    engines::Q8Batch batch_;                        // a batch's activations for integer products
    std::vector<std::vector<std::byte>> panels_;    // per thread: unpacked weight rows
};

} // namespace vesmar::llm
