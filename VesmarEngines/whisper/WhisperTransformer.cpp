/*
 * Runs a Whisper encoder-decoder transformer on the CPU from a loaded model file. create checks
 * the hyperparameters, binds the tensors by name and allocates the key and value caches. encode
 * turns one window of mel frames into audio states and from them the cross-attention keys and
 * values of each decoder layer. decode appends tokens to the text, reading those and its own
 * self-attention caches, and gives logits. encode must have succeeded before decode does any work.
 * Scratch buffers and caches are members, so calls on one object must not overlap.
 */
#include "whisper/WhisperTransformer.h"

#include "whisper/WhisperMel.h"
#include "common/ThreadPool.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace vesmar::whisper {

using namespace engines;

namespace {

// The exact form through erf, not the tanh approximation: x times the normal distribution
// function, so 0 stays 0 and 1 gives about 0.841.
float geluOf(float x)
{
    return 0.5f * x * (1.0f + std::erf(x * static_cast<float>(M_SQRT1_2)));
}

// Rows from which expanding the weights for one sgemm beats dot products on stored rows.
constexpr std::int64_t gemmRows = 8;
// Products of this many rows or more (the encoder's) are split by rows, in bands of bandRows
// (a multiple of the kernels' 6- and 12-row tiles).
constexpr std::int64_t bandedFromRows = 384;
constexpr std::int64_t bandRows = 96;
// Query rows per share of a thread in the encoder's attention.
constexpr std::int64_t attentionBand = 32;
// Cross-attention positions per share of a thread (1500 positions: 8 blocks per head).
constexpr std::int64_t audioBlock = 192;

std::unexpected<LoadFailure> failure(LoadFailure::Kind kind, const std::string& name)
{
    return std::unexpected(LoadFailure{kind, name});
}

// Expands a whole tensor to dense floats, one stored row at a time; row r starts at r *
// rowLength().
std::vector<float> toFloats(const Tensor& t)
{
    std::vector<float> out(static_cast<std::size_t>(t.elementCount()));
    const std::int64_t n = t.rowLength();
    for (std::int64_t r = 0; r < t.rowCount(); ++r)
        dequantizeRow(t.type, t.row(r), out.data() + r * n, n);
    return out;
}

// Looks up tensors by name and keeps the first failure. After one, further lookups return null or
// empty without searching, so create can bind the whole model in a straight line and test failed()
// once at the end. The pointers it hands out point into the model, which must outlive them.
class Binder {
public:
    explicit Binder(const ModelFile& model) : model_(model) {}

    // A tensor with these elements; for two or more dims the row length must match too.
    const Tensor* tensor(const std::string& name, std::vector<std::int64_t> dims)
    {
        if (failed_)
            return nullptr;
        const auto it = model_.tensors.find(name);
        if (it == model_.tensors.end()) {
            fail(LoadFailure::Kind::missingTensor, name);
            return nullptr;
        }
        std::int64_t count = 1;
        for (auto d : dims)
            count *= d;
        // Only the element count and the row length are compared, not each dimension. A
        // one-dimensional request compares the count alone, so a bias stored with extra dimensions
        // of 1 passes.
        if (it->second.elementCount() != count || (dims.size() > 1 && it->second.rowLength() != dims[0])) {
            fail(LoadFailure::Kind::wrongTensorShape, name);
            return nullptr;
        }
        return &it->second;
    }

    std::vector<float> floats(const std::string& name, std::vector<std::int64_t> dims)
    {
        const Tensor* t = tensor(name, std::move(dims));
        return t ? toFloats(*t) : std::vector<float>{};
    }

    // Dimensions run fastest first: {in, out} means out rows of in weights, one row per output.
    // The products rely on this layout.
    WhisperTransformer::Linear linear(const std::string& name, std::int64_t in, std::int64_t out, bool bias)
    {
        WhisperTransformer::Linear l;
        l.in = in;
        l.out = out;
        l.weight = tensor(name + ".weight", {in, out});
        // The lookup does not see how many dimensions the tensor has, and the products walk the
        // weight as a plain matrix, so exactly two are required here.
        if (l.weight && l.weight->dims.size() != 2)
            fail(LoadFailure::Kind::wrongTensorShape, name + ".weight");
        if (bias)
            l.bias = floats(name + ".bias", {out});
        return l;
    }

    WhisperTransformer::Norm norm(const std::string& name, std::int64_t width)
    {
        return {floats(name + ".weight", {width}), floats(name + ".bias", {width})};
    }

    WhisperTransformer::Attention attention(const std::string& name, std::int64_t width)
    {
        WhisperTransformer::Attention a;
        a.norm = norm(name + "_ln", width);
        a.query = linear(name + ".query", width, width, true);
        a.key = linear(name + ".key", width, width, false);
        a.value = linear(name + ".value", width, width, true);
        a.out = linear(name + ".out", width, width, true);
        return a;
    }

    void fail(LoadFailure::Kind kind, const std::string& name)
    {
        if (!failed_)
            failed_ = LoadFailure{kind, name};
    }
    const std::optional<LoadFailure>& failed() const { return failed_; }

private:
    const ModelFile& model_;
    std::optional<LoadFailure> failed_;
};

// One query row against `count` key rows of a head (keys and values with row stride `stride`).
void attendOne(const float* query, const float* keys, const float* values, std::int64_t count, std::int64_t stride,
               std::int64_t headSize, float scale, float* scores, float* out)
{
    const int n = static_cast<int>(count), width = static_cast<int>(headSize), ld = static_cast<int>(stride);
    // One score per position: scale * (key row · query). The stride is the full state width, which
    // steps over the other heads' parts of each row.
    cblas_sgemv(CblasRowMajor, CblasNoTrans, n, width, scale, keys, ld, query, 1, 0.0f, scores, 1);
    softmax(scores, count);
    // The transposed product sums the value rows weighted by their probabilities into headSize
    // outputs; the factor 0 makes it overwrite out.
    cblas_sgemv(CblasRowMajor, CblasTrans, n, width, 1.0f, values, ld, scores, 1, 0.0f, out, 1);
}

void addInPlace(float* y, const float* x, std::int64_t n)
{
    scaledAdd(y, x, 1.0f, n);
}

} // namespace

// h_ reads through model_ because the parameter has already been moved from, so model_ must be
// declared before h_. Holding the model keeps the tensors alive that the layers point to.
WhisperTransformer::WhisperTransformer(std::shared_ptr<const ModelFile> model, ThreadPool& pool, CpuLevel gemmLevel)
    : model_(std::move(model)), pool_(pool), gemmLevel_(gemmLevel), h_(model_->hyperParameters)
{
}

WhisperTransformer::~WhisperTransformer() = default;

std::expected<std::unique_ptr<WhisperTransformer>, LoadFailure>
WhisperTransformer::create(std::shared_ptr<const ModelFile> model, ThreadPool& pool, CpuLevel gemmLevel)
{
    const HyperParameters& h = model->hyperParameters;
    // The second convolution halves the frames, so the window must be exactly twice the audio
    // context, as 3000 frames for 1500 positions. Audio and text must share one width because the
    // cross-attention projections are bound as square matrices of the text state.
    if (h.audioContext * 2 != windowFrames || h.audioState != h.textState)
        return failure(LoadFailure::Kind::badHyperParameters, "audio context or state");
    // Each state must divide evenly among its heads: 1280 over 20 heads gives 64 values each.
    // attendAudio copies a head's query into a fixed array of 256 floats, hence the upper limit
    // for text heads.
    if (h.textHeads <= 0 || h.audioHeads <= 0 || h.textState % h.textHeads != 0 || h.audioState % h.audioHeads != 0 ||
        h.textState / h.textHeads > 256)
        return failure(LoadFailure::Kind::badHyperParameters, "heads");
    try {
        // The level asked for is capped at bestCpuLevel(), so a request can lower the choice of
        // kernels but not raise it.
        std::unique_ptr<WhisperTransformer> t(new WhisperTransformer(model, pool, std::min(gemmLevel, bestCpuLevel())));
        Binder b(*model);
        const std::int64_t a = h.audioState, d = h.textState;
        // Kernel position runs fastest, then input channel, then output, so each output owns one
        // run of channels * 3 weights. encode gathers its input columns in the same order.
        t->conv1_ = b.floats("encoder.conv1.weight", {3, h.melBins, a});
        t->conv1Bias_ = b.floats("encoder.conv1.bias", {a});
        t->conv2_ = b.floats("encoder.conv2.weight", {3, a, a});
        t->conv2Bias_ = b.floats("encoder.conv2.bias", {a});
        t->audioPositions_ = b.floats("encoder.positional_embedding", {a, h.audioContext});
        t->audioNorm_ = b.norm("encoder.ln_post", a);
        for (int i = 0; i < h.audioLayers; ++i) {
            const std::string p = "encoder.blocks." + std::to_string(i) + ".";
            Block block;
            block.self = b.attention(p + "attn", a);
            block.mlpNorm = b.norm(p + "mlp_ln", a);
            block.mlpUp = b.linear(p + "mlp.0", a, 4 * a, true);
            block.mlpDown = b.linear(p + "mlp.2", 4 * a, a, true);
            t->encoderBlocks_.push_back(std::move(block));
        }
        t->textPositions_ = b.floats("decoder.positional_embedding", {d, h.textContext});
        // Kept as stored instead of expanded: decode reads single rows of it as token embeddings
        // and uses the whole as the weights of the output layer.
        t->tokenEmbedding_ = b.tensor("decoder.token_embedding.weight", {d, h.vocabularySize});
        t->textNorm_ = b.norm("decoder.ln", d);
        for (int i = 0; i < h.textLayers; ++i) {
            const std::string p = "decoder.blocks." + std::to_string(i) + ".";
            Block block;
            block.self = b.attention(p + "attn", d);
            block.cross = b.attention(p + "cross_attn", d);
            block.mlpNorm = b.norm(p + "mlp_ln", d);
            block.mlpUp = b.linear(p + "mlp.0", d, 4 * d, true);
            block.mlpDown = b.linear(p + "mlp.2", 4 * d, d, true);
            t->decoderBlocks_.push_back(std::move(block));
        }
        // After a failure the binding above went on with null weights and empty vectors, so the
        // object must not be used before this test.
        if (b.failed())
            return std::unexpected(*b.failed());
        // Every layer gets room for the full context up front, so decoding never grows a cache.
        // With 1500 positions and a state of 1280, the f16 cross keys of one layer take 3.84 MB,
        // half of what floats would. The self caches stay f32 because decode writes its
        // projections straight into them.
        const auto crossSize = static_cast<std::size_t>(h.audioContext * d);
        const auto selfSize = static_cast<std::size_t>(h.textContext * d);
        for (int i = 0; i < h.textLayers; ++i) {
            t->crossKeys_.emplace_back(crossSize, std::uint16_t{0});
            t->crossValues_.emplace_back(crossSize, std::uint16_t{0});
            t->selfKeys_.emplace_back(selfSize, 0.0f);
            t->selfValues_.emplace_back(selfSize, 0.0f);
        }
        return t;
    } catch (const std::bad_alloc&) {
        return failure(LoadFailure::Kind::outOfMemory, "transformer");
    }
}

std::int32_t WhisperTransformer::textContext() const
{
    return h_.textContext;
}

// Computes y = x * transposed weights + bias for rows of in values, giving out values each.
// Weights come from stored, or from floats when stored is null, as for the convolutions. An f32
// tensor is read in place; other types are expanded into expanded_. Many rows are split by rows,
// through packed kernels or else BLAS; few rows are split by output columns.
void WhisperTransformer::product(std::int64_t rows, std::int64_t in, std::int64_t out, const float* x,
                                 const Tensor* stored, const float* floats, const std::vector<float>& bias, float* y)
{
    const bool expands = stored && stored->type != TensorType::f32;
    if (expands)
        expanded_.resize(static_cast<std::size_t>(in * out));
    else if (stored)
        floats = reinterpret_cast<const float*>(stored->data.data());
    const CpuLevel level = gemmLevel_;
    // Covers just a rectangle of y, so each task adds the bias to the cells it has computed itself
    // and to no others.
    const auto addBias = [&](std::int64_t r0, std::int64_t r1, std::int64_t c0, std::int64_t c1) {
        if (!bias.empty())
            for (std::int64_t r = r0; r < r1; ++r)
                addInPlace(y + r * out + c0, bias.data() + c0, c1 - c0);
    };

    if (rows >= bandedFromRows && hasSimdKernels(level)) {
        // Many rows (the encoder): the weights are expanded and packed once, in parallel; then
        // each thread takes a band of rows against a block of columns, so the packed block it
        // reads stays in its cache for the whole band.
        if (expands) {
            pool_.parallelFor(out, 64, [&](std::int64_t b, std::int64_t e, int) {
                for (std::int64_t r = b; r < e; ++r)
                    dequantizeRow(stored->type, stored->row(r), expanded_.data() + r * in, in);
            });
            floats = expanded_.data();
        }
        packed_.resize(static_cast<std::size_t>(packedWeightsSize(level, out, in)));
        // Each share packs its own panels into packed_. The order matters: the expanded weights
        // must be complete before packing, and all panels packed before the first band is
        // multiplied.
        pool_.parallelFor(weightPanels(level, out), 2, [&](std::int64_t b, std::int64_t e, int) {
            packWeights(level, out, in, floats, in, packed_.data(), b, e);
        });
        // Rounded up to keep a short last band: 1500 rows make 16 bands, the last with 60 rows.
        const std::int64_t bands = (rows + bandRows - 1) / bandRows;
        const std::int64_t blocks = (out + gemmColumnBlock - 1) / gemmColumnBlock;
        pool_.parallelFor(bands * blocks, 1, [&](std::int64_t b, std::int64_t e, int) {
            for (std::int64_t task = b; task < e; ++task) {
                // Column blocks run fastest: with 4 blocks, task 6 is band 1, block 2. Each task
                // owns its rectangle of y, so threads need no lock.
                const std::int64_t r0 = (task / blocks) * bandRows, r1 = std::min(rows, r0 + bandRows);
                const std::int64_t c0 = (task % blocks) * gemmColumnBlock, c1 = std::min(out, c0 + gemmColumnBlock);
                gemmPacked(level, r1 - r0, out, in, x + r0 * in, in, packed_.data(), y + r0 * out, out, c0, c1);
                addBias(r0, r1, c0, c1);
            }
        });
        return;
    }

    // Both branches take w with one weight row per output and write with a row stride of out, so c
    // may point at any column of y and n may be less than out.
    const auto multiply = [&](std::int64_t m, std::int64_t n, const float* a, const float* w, float* c) {
        if (hasSimdKernels(level))
            gemm(level, m, n, in, a, in, w, in, c, out);
        else
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(m), static_cast<int>(n),
                        static_cast<int>(in), 1.0f, a, static_cast<int>(in), w, static_cast<int>(in), 0.0f, c,
                        static_cast<int>(out));
    };
    if (rows >= bandedFromRows) {
        // Without a kernel of our own: bands of rows through BLAS.
        if (expands) {
            pool_.parallelFor(out, 64, [&](std::int64_t b, std::int64_t e, int) {
                for (std::int64_t r = b; r < e; ++r)
                    dequantizeRow(stored->type, stored->row(r), expanded_.data() + r * in, in);
            });
            floats = expanded_.data();
        }
        pool_.parallelFor(rows, bandRows, [&](std::int64_t b, std::int64_t e, int) {
            multiply(e - b, out, x + b * in, floats, y + b * out);
            addBias(b, e, 0, out);
        });
        return;
    }

    // Few rows: each thread takes a band of output columns, expanding its own weight rows.
    pool_.parallelFor(out, 64, [&](std::int64_t b, std::int64_t e, int) {
        const float* w = floats + b * in;
        // Each thread expands rows b to e at their final place in expanded_, so the threads write
        // to disjoint parts, and multiplies by them right after.
        if (expands) {
            for (std::int64_t r = b; r < e; ++r)
                dequantizeRow(stored->type, stored->row(r), expanded_.data() + r * in, in);
            w = expanded_.data() + b * in;
        }
        // y + b is column b of the first row. As the stride stays out, the bands lie side by side
        // in y without overlapping.
        multiply(rows, e - b, x, w, y + b);
        addBias(0, rows, b, e);
    });
}

void WhisperTransformer::linear(const Linear& l, const float* x, std::int64_t rows, float* y)
{
    linears(x, rows, {{&l, y}});
}

// Applies several layers to the same input. From gemmRows rows on, each goes through product in
// turn. Below that, as when decoding token by token, the outputs of all layers form one index
// range [0, total) and each value is a dot product with a stored weight row. The list must not be
// empty and all layers must have the same in, which is read from the first.
void WhisperTransformer::linears(const float* x, std::int64_t rows, std::initializer_list<LinearTarget> targets)
{
    if (rows >= gemmRows) {
        for (const auto& t : targets) {
            product(rows, t.layer->in, t.layer->out, x, t.layer->weight, nullptr, t.layer->bias, t.y);
            if (t.gelu)
                gelu(t.y, rows * t.layer->out);
        }
        return;
    }
    // The layers share their input: one parallel loop over all their output rows, each thread
    // streaming its own run of weight rows (one wait for all, not one per layer).
    const KernelSet& kernels = activeKernels();
    const std::int64_t in = targets.begin()->layer->in;
    std::int64_t total = 0;
    std::size_t widest = 0;
    bool anyQuantized = false;
    for (const auto& t : targets) {
        total += t.layer->out;
        widest = std::max(widest, rowBytes(t.layer->weight->type, in));
        anyQuantized = anyQuantized || kernels.dotByQ8[kernelIndex(t.layer->weight->type)] != nullptr;
    }
    // Quantized weights: the activations are quantized to q8_0 once, so each weight block
    // meets them in integer products.
    const std::size_t stride = rowBytes(TensorType::q8_0, in);
    // Layers may mix types: one whose type has no q8 kernel still reads the float activations in
    // x, so both forms stay available to the loop.
    if (anyQuantized) {
        quantized_.resize(stride * static_cast<std::size_t>(rows));
        for (std::int64_t t = 0; t < rows; ++t)
            quantizeRow(TensorType::q8_0, x + t * in, quantized_.data() + stride * static_cast<std::size_t>(t), in);
    }
    // Steps of about 16 KiB of weights: small enough for the threads to end together.
    const std::int64_t step = std::max<std::int64_t>(1, static_cast<std::int64_t>(16384 / std::max<std::size_t>(widest, 1)));
    // For example, f32 rows of 1280 weights take 5120 bytes, so a step is 3 rows. A run may cross
    // from one layer into the next.
    pool_.parallelRuns(total, step, [&](std::int64_t r0, std::int64_t r1, int) {
        std::int64_t base = 0;
        for (const auto& t : targets) {
            const Linear& l = *t.layer;
            // base is where this layer starts in the joint range, and the run is cut to the layer.
            // With layers of 1280 outputs, the run [1278, 1284) covers rows 1278 and 1279 of the
            // first layer and rows 0 to 3 of the second.
            const std::int64_t from = std::max(r0, base), to = std::min(r1, base + l.out);
            base += l.out;
            if (from >= to)
                continue;
            const Tensor& w = *l.weight;
            const QuantizedDotKernel byQ8 = kernels.dotByQ8[kernelIndex(w.type)];
            const DotKernel dot = kernels.dot[kernelIndex(w.type)];
            // base has already moved on to the next layer, so base - l.out is the start of this
            // one.
            for (std::int64_t r = from - (base - l.out); r < to - (base - l.out); ++r) {
                const std::byte* row = w.row(r);
                const float bias = l.bias.empty() ? 0.0f : l.bias[static_cast<std::size_t>(r)];
                // Weight rows are the outer loop, so each is streamed from memory once and serves
                // all the input rows.
                for (std::int64_t i = 0; i < rows; ++i) {
                    const float v = (byQ8 ? byQ8(row, quantized_.data() + stride * static_cast<std::size_t>(i), in)
                                          : dot(row, x + i * in, in)) +
                                    bias;
                    // Applying gelu here spares a second parallel loop over y; in the branch for
                    // many rows it is a separate pass.
                    t.y[i * l.out + r] = t.gelu ? geluOf(v) : v;
                }
            }
        }
    });
}

// Shifts and scales each row to mean 0 and variance 1, then applies the learned weight and bias.
// The sums run in double to limit rounding error over long rows.
void WhisperTransformer::layerNorm(const Norm& n, const float* x, std::int64_t rows, std::int64_t width, float* y)
{
    pool_.parallelFor(rows, 32, [&](std::int64_t b, std::int64_t e, int) {
        for (std::int64_t r = b; r < e; ++r) {
            const float* in = x + r * width;
            float* out = y + r * width;
            double mean = 0, variance = 0;
            for (std::int64_t i = 0; i < width; ++i)
                mean += in[i];
            mean /= static_cast<double>(width);
            for (std::int64_t i = 0; i < width; ++i)
                variance += (in[i] - mean) * (in[i] - mean);
            // The variance is divided by width, not width - 1. The 1e-5 under the root keeps a
            // constant row finite: its scale is about 316, its differences are 0, and the output
            // is just the bias.
            const float scale = static_cast<float>(1.0 / std::sqrt(variance / static_cast<double>(width) + 1e-5));
            for (std::int64_t i = 0; i < width; ++i)
                out[i] = static_cast<float>(in[i] - mean) * scale * n.weight[static_cast<std::size_t>(i)] +
                         n.bias[static_cast<std::size_t>(i)];
        }
    });
}

void WhisperTransformer::gelu(float* x, std::int64_t count)
{
    pool_.parallelFor(count, 4096, [&](std::int64_t b, std::int64_t e, int) {
        for (std::int64_t i = b; i < e; ++i)
            x[i] = geluOf(x[i]);
    });
}

// Self-attention with its residual: x_ is normalized into h_buf_, projected to q_, k_ and v_,
// attended into attn_, projected back and added to x_. h_buf_ can take the output because the
// three projections are finished with it by then. There is no mask, so each position sees the
// whole window.
void WhisperTransformer::encoderAttention(const Attention& a, std::int64_t rows)
{
    const std::int64_t d = h_.audioState, heads = h_.audioHeads, headSize = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(headSize));
    layerNorm(a.norm, x_.data(), rows, d, h_buf_.data());
    linear(a.query, h_buf_.data(), rows, q_.data());
    linear(a.key, h_buf_.data(), rows, k_.data());
    linear(a.value, h_buf_.data(), rows, v_.data());
    const int n = static_cast<int>(rows), dd = static_cast<int>(d), hs = static_cast<int>(headSize);
    // One loop over (head, band of query rows), each through scores, softmax and values: a
    // loop per head would make the threads meet twenty times as often, which costs dearly
    // when the machine is busy and a thread waits for its turn.
    const std::int64_t bands = (rows + attentionBand - 1) / attentionBand;
    // Each thread has its own area of attentionBand score rows, found by its thread number. 8
    // threads and 1500 positions need 8 * 32 * 1500 = 384000 floats.
    scores_.resize(static_cast<std::size_t>(pool_.threadCount() * attentionBand * rows));
    pool_.parallelFor(heads * bands, 1, [&](std::int64_t b, std::int64_t e, int thread) {
        float* scores = scores_.data() + thread * attentionBand * rows;
        for (std::int64_t task = b; task < e; ++task) {
            // Bands run fastest within a head. With 1500 rows there are 47 bands, so task 50 is
            // head 1, band 3, which starts at query row 96.
            const std::int64_t o = (task / bands) * headSize, r0 = (task % bands) * attentionBand;
            const int m = static_cast<int>(std::min(attentionBand, rows - r0));
            // The heads lie side by side in each row of d values; the offset o with a stride of d
            // picks out one head without copying.
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, hs, scale, q_.data() + r0 * d + o, dd,
                        k_.data() + o, dd, 0.0f, scores, n);
            for (std::int64_t r = 0; r < m; ++r)
                softmax(scores + r * rows, rows);
            // A task writes only its own rows and its own head's columns of attn_, and overwrites
            // them, so leftovers from the previous block do no harm.
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, hs, n, 1.0f, scores, n, v_.data() + o, dd, 0.0f,
                        attn_.data() + r0 * d + o, dd);
        }
    });
    linear(a.out, attn_.data(), rows, h_buf_.data());
    addInPlace(x_.data(), h_buf_.data(), rows * d);
}

// Takes its input from columns_, which must already hold width gathered values per output row;
// that turns the convolution into one matrix product.
void WhisperTransformer::convolve(std::int64_t rows, std::int64_t width, const std::vector<float>& weights,
                                  const std::vector<float>& bias, float* y)
{
    product(rows, width, h_.audioState, columns_.data(), nullptr, weights.data(), bias, y);
    gelu(y, rows * h_.audioState);
}

// Takes mel as one run of windowFrames values per bin, melBins runs in all, and reads every one.
// Returns false only when cancelled, which is asked before each encoder block.
bool WhisperTransformer::encode(std::span<const float> mel, const CancelCheck& cancelled)
{
    const std::int64_t bins = h_.melBins, d = h_.audioState, frames = windowFrames, rows = h_.audioContext;
    const auto size = [](std::int64_t n) { return static_cast<std::size_t>(n); };
    // Stays false until the very end, so a cancelled window cannot be decoded with half-made
    // cross-attention caches.
    encoded_ = false;

    // conv1: kernel 3, stride 1, padding 1, as one product over gathered columns.
    columns_.assign(size(frames * bins * 3), 0.0f);
    pool_.parallelFor(frames, 64, [&](std::int64_t b, std::int64_t e, int) {
        for (std::int64_t t = b; t < e; ++t)
            for (std::int64_t c = 0; c < bins; ++c)
                for (std::int64_t k = 0; k < 3; ++k) {
                    // Row t gathers frames t - 1, t and t + 1 of every bin. Frames outside the
                    // window keep the zero from assign, which is the padding.
                    const std::int64_t s = t + k - 1;
                    if (s >= 0 && s < frames)
                        columns_[size((t * bins + c) * 3 + k)] = mel[size(c * frames + s)];
                }
    });
    // Serves twice: first for the output of conv1, frames * d values, later for the widened
    // feed-forward layer, rows * 4 * d.
    big_.resize(size(std::max(frames * d, rows * 4 * d)));
    convolve(frames, bins * 3, conv1_, conv1Bias_, big_.data());

    // conv2: kernel 3, stride 2, padding 1.
    columns_.assign(size(rows * d * 3), 0.0f);
    pool_.parallelFor(rows, 16, [&](std::int64_t b, std::int64_t e, int) {
        for (std::int64_t t = b; t < e; ++t)
            for (std::int64_t k = 0; k < 3; ++k) {
                // Position t is centred on frame 2t: t = 1 reads frames 1 to 3, and t = 0 skips
                // frame -1, leaving a zero.
                const std::int64_t s = 2 * t + k - 1;
                if (s < 0 || s >= frames)
                    continue;
                for (std::int64_t c = 0; c < d; ++c)
                    columns_[size((t * d + c) * 3 + k)] = big_[size(s * d + c)];
            }
    });
    x_.resize(size(rows * d));
    convolve(rows, d * 3, conv2_, conv2Bias_, x_.data());
    addInPlace(x_.data(), audioPositions_.data(), rows * d);
    // The blocks no longer need the gathered columns; with 1500 positions and a state of 1280 they
    // take about 23 MB.
    columns_.clear();
    columns_.shrink_to_fit();

    h_buf_.resize(size(rows * d));
    q_.resize(size(rows * d));
    k_.resize(size(rows * d));
    v_.resize(size(rows * d));
    attn_.resize(size(rows * d));
    for (const Block& block : encoderBlocks_) {
        // An empty CancelCheck is allowed, hence the test before the call.
        if (cancelled && cancelled())
            return false;
        encoderAttention(block.self, rows);
        layerNorm(block.mlpNorm, x_.data(), rows, d, h_buf_.data());
        // The feed-forward half widens to 4 * d in big_, returns to h_buf_ and is added to x_, so
        // each block refines the same states.
        linear(block.mlpUp, h_buf_.data(), rows, big_.data());
        gelu(big_.data(), rows * 4 * d);
        linear(block.mlpDown, big_.data(), rows, h_buf_.data());
        addInPlace(x_.data(), h_buf_.data(), rows * d);
    }
    // The finished audio states are left in h_buf_, and the loop below projects them anew for each
    // decoder layer, with k_ and v_ as scratch.
    layerNorm(audioNorm_, x_.data(), rows, d, h_buf_.data());

    // Cross-attention keys and values of every decoder layer, once per window, stored in f16
    // with each head's rows together: each decoded token reads them all.
    const std::int64_t heads = h_.textHeads, headSize = h_.textState / heads;
    for (std::size_t i = 0; i < decoderBlocks_.size(); ++i) {
        linear(decoderBlocks_[i].cross.key, h_buf_.data(), rows, k_.data());
        linear(decoderBlocks_[i].cross.value, h_buf_.data(), rows, v_.data());
        pool_.parallelFor(heads * rows, 256, [&](std::int64_t b, std::int64_t e, int) {
            for (std::int64_t job = b; job < e; ++job) {
                // Moves from rows that hold all heads to one run of positions per head. With 1500
                // rows, job 1502 is head 1, position 2: it reads row 2 from column headSize and
                // writes at 1502 * headSize. attendAudio indexes by this layout.
                const std::int64_t head = job / rows, r = job % rows;
                const std::int64_t from = r * h_.textState + head * headSize, to = job * headSize;
                toHalf(k_.data() + from, crossKeys_[i].data() + to, headSize);
                toHalf(v_.data() + from, crossValues_[i].data() + to, headSize);
            }
        });
    }
    // A new window starts a new text. The old self-attention rows need no clearing, since decode
    // reads only rows it has written for the current text.
    fed_ = 0;
    encoded_ = true;
    return true;
}

// Resetting the count is enough: cached rows are overwritten before they are read again. The
// cross-attention caches stay, so the same audio can be decoded anew.
void WhisperTransformer::resetText()
{
    fed_ = 0;
}

// Cross-attention cut into blocks of positions as well as heads, so that even one token gives work
// to many threads: 20 heads and 1500 positions make 160 jobs. Each block has a softmax of its own;
// the serial loop at the end joins them into what one softmax over all positions would give.
void WhisperTransformer::attendAudio(const float* queries, std::int64_t n, const std::uint16_t* keys,
                                     const std::uint16_t* values, float* out)
{
    const std::int64_t d = h_.textState, heads = h_.textHeads, headSize = d / heads, positions = h_.audioContext;
    const float scale = 1.0f / std::sqrt(static_cast<float>(headSize));
    const std::int64_t blocks = (positions + audioBlock - 1) / audioBlock;
    // A partial result is the block's top score, its sum of exponentials relative to that top, and
    // then headSize weighted values.
    const std::int64_t stride = headSize + 2;
    partials_.resize(static_cast<std::size_t>(n * heads * blocks * stride));
    const DotKernel dot = activeKernels().dot[kernelIndex(TensorType::f16)];
    // Each block: softmax over its positions and the values weighted by it, with its maximum
    // score and its sum of exponentials (the reciprocal of its largest probability).
    pool_.parallelFor(n * heads * blocks, 1, [&](std::int64_t b, std::int64_t e, int) {
        float scores[audioBlock];
        float query[256];
        for (std::int64_t job = b; job < e; ++job) {
            // Blocks run fastest, then heads, then queries, which puts the partial results of one
            // query and head next to each other for the joining loop.
            const std::int64_t i = job / (heads * blocks), head = (job / blocks) % heads, block = job % blocks;
            const std::int64_t p0 = block * audioBlock, count = std::min(audioBlock, positions - p0);
            // Scaling the query once replaces scaling every score.
            for (std::int64_t c = 0; c < headSize; ++c)
                query[c] = queries[i * d + head * headSize + c] * scale;
            const std::uint16_t* k = keys + (head * positions + p0) * headSize;
            const std::uint16_t* v = values + (head * positions + p0) * headSize;
            // Taken from the raw scores, because softmax then replaces them in place with
            // probabilities.
            float top = -INFINITY;
            for (std::int64_t p = 0; p < count; ++p) {
                scores[p] = dot(k + p * headSize, query, headSize);
                top = std::max(top, scores[p]);
            }
            softmax(scores, count);
            float* partial = partials_.data() + job * stride;
            float largest = 0;
            std::fill(partial + 2, partial + stride, 0.0f);
            for (std::int64_t p = 0; p < count; ++p) {
                largest = std::max(largest, scores[p]);
                scaledAddHalf(partial + 2, v + p * headSize, scores[p], headSize);
            }
            partial[0] = top;
            // The largest probability is 1 / sum of exp(score - top), so its reciprocal gives that
            // sum without another pass of exponentials. Two equal scores have probabilities of 0.5
            // and a sum of 2.
            partial[1] = 1.0f / largest;
        }
    });
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t head = 0; head < heads; ++head) {
            const float* first = partials_.data() + (i * heads + head) * blocks * stride;
            float top = -INFINITY;
            for (std::int64_t block = 0; block < blocks; ++block)
                top = std::max(top, first[block * stride]);
            float* o = out + i * d + head * headSize;
            std::fill(o, o + headSize, 0.0f);
            double total = 0;
            // Rebasing each block's sum to the overall top keeps the exponents at 0 or below, so
            // they cannot overflow. Blocks with tops 3 and 2 and sums 1.5 and 2 count 1.5 and
            // 0.736, which gives them weights of about 0.67 and 0.33.
            for (std::int64_t block = 0; block < blocks; ++block)
                total += first[block * stride + 1] * std::exp(static_cast<double>(first[block * stride]) - top);
            for (std::int64_t block = 0; block < blocks; ++block) {
                const float* partial = first + block * stride;
                const double weight = partial[1] * std::exp(static_cast<double>(partial[0]) - top) / total;
                scaledAdd(o, partial + 2, static_cast<float>(weight), headSize);
            }
        }
}

// Self-attention of n new queries over the cached keys and values. visible(i) says how many rows
// from the start query i may see, which is what makes the attention causal.
void WhisperTransformer::attendTokens(const float* queries, const float* keys, const float* values, std::int64_t n,
                                      const std::function<std::int64_t(std::int64_t)>& visible, float* out)
{
    const std::int64_t d = h_.textState, heads = h_.textHeads, headSize = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(headSize));
    pool_.parallelFor(n * heads, 1, [&](std::int64_t b, std::int64_t e, int) {
        // Allocated once per share and reused by its jobs. visible must not decrease with i, so
        // that the count for the last query bounds all the others.
        std::vector<float> scores(static_cast<std::size_t>(std::max<std::int64_t>(visible(n - 1), h_.audioContext)));
        for (std::int64_t job = b; job < e; ++job) {
            const std::int64_t i = job / heads, o = (job % heads) * headSize;
            attendOne(queries + i * d + o, keys + o, values + o, visible(i), d, headSize, scale, scores.data(),
                      out + i * d + o);
        }
    });
}

// Feeds tokens after those already in the text. last receives the logits that follow the final
// token fed, first those that follow the first; a span shorter than the vocabulary is left
// untouched, so an empty one skips that work. Returns false without an encoded window. With no
// tokens or a full context it returns true and writes no logits.
bool WhisperTransformer::decode(std::span<const Token> tokens, std::span<float> last, std::span<float> first)
{
    if (!encoded_)
        return false;
    const std::int64_t d = h_.textState;
    // Tokens that do not fit are dropped: with a context of 448 and fed_ at 446, a call with 5
    // tokens feeds 2, and last belongs to the second.
    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(tokens.size()), h_.textContext - fed_);
    if (n <= 0)
        return true;
    const auto size = [](std::int64_t v) { return static_cast<std::size_t>(v); };
    std::vector<float> x(size(n * d)), h(size(n * d)), q(size(n * d)), attn(size(n * d)), up(size(n * 4 * d));
    for (std::int64_t i = 0; i < n; ++i) {
        // Ids outside the vocabulary are clamped to keep the row lookup in range; -1 becomes 0.
        const Token t = std::clamp<Token>(tokens[size(i)], 0, h_.vocabularySize - 1);
        dequantizeRow(tokenEmbedding_->type, tokenEmbedding_->row(t), x.data() + i * d, d);
        // Positions go on from fed_, so a text fed in several calls gets the same positions as in
        // one.
        addInPlace(x.data() + i * d, textPositions_.data() + (fed_ + i) * d, d);
    }
    for (std::size_t layer = 0; layer < decoderBlocks_.size(); ++layer) {
        const Block& block = decoderBlocks_[layer];
        float* keys = selfKeys_[layer].data();
        float* values = selfValues_[layer].data();
        layerNorm(block.self.norm, x.data(), n, d, h.data());
        // Keys and values of the new tokens go straight into the cache behind the earlier ones.
        // This must come before attendTokens, since each token also attends to itself.
        linears(h.data(), n,
                {{&block.self.query, q.data()}, {&block.self.key, keys + fed_ * d}, {&block.self.value, values + fed_ * d}});
        // With fed_ at 10, token 2 of this call sees rows 0 to 12. Later tokens are in the cache
        // already, and only this count hides them.
        attendTokens(q.data(), keys, values, n, [&](std::int64_t i) { return fed_ + i + 1; }, attn.data());
        linear(block.self.out, attn.data(), n, h.data());
        addInPlace(x.data(), h.data(), n * d);

        layerNorm(block.cross.norm, x.data(), n, d, h.data());
        linear(block.cross.query, h.data(), n, q.data());
        attendAudio(q.data(), n, crossKeys_[layer].data(), crossValues_[layer].data(), attn.data());
        linear(block.cross.out, attn.data(), n, h.data());
        addInPlace(x.data(), h.data(), n * d);

        layerNorm(block.mlpNorm, x.data(), n, d, h.data());
        linears(h.data(), n, {{&block.mlpUp, up.data(), true}});
        linear(block.mlpDown, up.data(), n, h.data());
        addInPlace(x.data(), h.data(), n * d);
    }
    layerNorm(textNorm_, x.data(), n, d, h.data());

    // Logits by the token embedding, only for the rows asked for.
    Linear logits{tokenEmbedding_, {}, d, h_.vocabularySize};
    // h holds one normalized row per token fed, so the last token's row starts at (n - 1) * d; a
    // single row takes the dot-product path of linears.
    if (last.size() >= size(h_.vocabularySize))
        linear(logits, h.data() + (n - 1) * d, 1, last.data());
    if (first.size() >= size(h_.vocabularySize))
        linear(logits, h.data(), 1, first.data());
    // Moved on only after the last layer: positions, cache offsets and visible counts in all
    // layers build on the old value.
    fed_ += n;
    return true;
}

} // namespace vesmar::whisper
