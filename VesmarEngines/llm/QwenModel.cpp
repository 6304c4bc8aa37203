#include "llm/QwenModel.h"

#include "llm/QwenMath.h"
#include "llm/BatchAttention.h"
#include "llm/DeltaRule.h"

#include "common/Gemm.h"
#include "common/Kernels.h"
#include "common/KQuants.h"
#include "common/ReleasedMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesmar::llm {

using engines::GgufType;
using namespace math;

namespace {

constexpr const char* architecture = "qwen35";

std::string key(const char* name)
{
    return std::string(architecture) + "." + name;
}

// The rope sections interleave over the rotary pairs: pair i belongs to section i % 3 while
// i < 3 x that section's size, and any other pair takes the fourth position, which is 0 for
// text. Text positions are alike in the first three, so the runner's plain rope is the model's
// only when every pair falls in one of them.
bool sectionsCoverEveryPair(const std::optional<std::vector<std::int64_t>>& sections, std::int64_t pairs)
{
    if (!sections || sections->size() < 3)
        return false;
    for (std::int64_t i = 0; i < pairs; ++i)
        if (i >= 3 * (*sections)[static_cast<std::size_t>(i % 3)])
            return false;
    return true;
}

std::string blockName(std::int64_t block, const char* name)
{
    return "blk." + std::to_string(block) + "." + name;
}

struct Loader {
    const GgufFile& file;
    std::string error;

    std::int64_t positive(const char* name)
    {
        auto v = file.integer(key(name));
        if (!v || *v <= 0) {
            if (error.empty())
                error = "missing or invalid " + key(name);
            return 0;
        }
        return *v;
    }

    const GgufTensor* find(const std::string& name, std::vector<std::int64_t> dims)
    {
        const GgufTensor* t = file.tensor(name);
        if (!t) {
            if (error.empty())
                error = "missing tensor " + name;
            return nullptr;
        }
        std::vector<std::int64_t> have = t->dims;
        while (have.size() > dims.size() && have.back() == 1)
            have.pop_back();
        if (have != dims && error.empty()) {
            std::string want;
            for (auto d : dims)
                want += (want.empty() ? "" : " x ") + std::to_string(d);
            error = "tensor " + name + " is not " + want;
        }
        return error.empty() ? t : nullptr;
    }

    Matrix matrix(const std::string& name, std::int64_t columns, std::int64_t rows)
    {
        const GgufTensor* t = find(name, {columns, rows});
        return t ? Matrix{t, rows, columns} : Matrix{};
    }

    std::vector<float> vector(const std::string& name, std::vector<std::int64_t> dims)
    {
        const GgufTensor* t = find(name, dims);
        if (!t)
            return {};
        std::vector<float> v(static_cast<std::size_t>(t->rows() * t->rowLength()));
        for (std::int64_t r = 0; r < t->rows(); ++r)
            engines::dequantizeGgufRow(t->type, t->row(r), v.data() + r * t->rowLength(), t->rowLength());
        return v;
    }
};

} // namespace

std::expected<std::shared_ptr<const QwenModel>, std::string> QwenModel::open(const std::string& path)
{
    auto file = GgufFile::open(path);
    if (!file)
        return std::unexpected(file.error());
    return fromFile(std::move(*file));
}

std::expected<std::shared_ptr<const QwenModel>, std::string> QwenModel::fromFile(GgufFile file)
{
    auto model = engines::makeSharedModel<QwenModel>();
    model->file_ = std::move(file);
    const GgufFile& f = model->file_;
    const auto arch = f.text("general.architecture");
    if (!arch)
        return std::unexpected(std::string("the file names no architecture"));
    if (*arch != architecture)
        return std::unexpected("unknown architecture \"" + *arch + "\"");

    Loader l{f, {}};
    QwenConfig& c = model->config_;
    c.embedding = l.positive("embedding_length");
    c.blocks = l.positive("block_count");
    c.feedForward = l.positive("feed_forward_length");
    c.heads = l.positive("attention.head_count");
    c.kvHeads = l.positive("attention.head_count_kv");
    c.headSize = l.positive("attention.key_length");
    const auto valueLength = l.positive("attention.value_length");
    c.ropeDimensions = l.positive("rope.dimension_count");
    c.trainingContext = l.positive("context_length");
    c.convKernel = l.positive("ssm.conv_kernel");
    c.innerSize = l.positive("ssm.inner_size");
    c.stateSize = l.positive("ssm.state_size");
    c.valueHeads = l.positive("ssm.time_step_rank");
    c.keyHeads = l.positive("ssm.group_count");
    if (!l.error.empty())
        return std::unexpected(l.error);
    if (auto v = f.integer(key("full_attention_interval"))) {
        if (*v <= 0)
            return std::unexpected(std::string("invalid full attention interval"));
        c.attentionInterval = *v;
    }
    if (auto v = f.integer(key("nextn_predict_layers"))) {
        if (*v < 0 || *v >= c.blocks)
            return std::unexpected(std::string("invalid count of prediction blocks"));
        c.blocks -= *v; // extra prediction blocks are not run
    }
    if (auto v = f.number(key("rope.freq_base")))
        c.ropeBase = *v;
    if (auto v = f.number(key("attention.layer_norm_rms_epsilon")))
        c.rmsEpsilon = *v;
    if (valueLength != c.headSize)
        return std::unexpected(std::string("attention key and value sizes differ"));
    if (c.heads % c.kvHeads != 0 || c.ropeDimensions > c.headSize || c.ropeDimensions % 2 != 0)
        return std::unexpected(std::string("inconsistent attention heads"));
    if (f.find(key("rope.dimension_sections")) && !sectionsCoverEveryPair(f.integers(key("rope.dimension_sections")), c.ropeDimensions / 2))
        return std::unexpected(std::string("rope sections leave rotary pairs out"));
    if (c.innerSize % c.valueHeads != 0 || c.innerSize / c.valueHeads != c.stateSize ||
        c.valueHeads % c.keyHeads != 0)
        return std::unexpected(std::string("inconsistent DeltaNet heads"));
    if (!(c.ropeBase > 0) || !(c.rmsEpsilon > 0))
        return std::unexpected(std::string("invalid rope base or norm epsilon"));

    const GgufTensor* embedding = f.tensor("token_embd.weight");
    if (!embedding || embedding->dims.size() != 2 || embedding->dims[0] != c.embedding)
        return std::unexpected(std::string("missing or misshapen tensor token_embd.weight"));
    c.vocabulary = embedding->dims[1];
    model->tokenEmbedding_ = Matrix{embedding, c.vocabulary, c.embedding};
    model->outputNorm_ = l.vector("output_norm.weight", {c.embedding});
    model->output_ = f.tensor("output.weight") ? l.matrix("output.weight", c.embedding, c.vocabulary)
                                                : model->tokenEmbedding_;

    const std::int64_t e = c.embedding;
    for (std::int64_t i = 0; i < c.blocks && l.error.empty(); ++i) {
        QwenBlock b;
        b.recurrent = c.isRecurrent(i);
        b.attentionNorm = l.vector(blockName(i, "attn_norm.weight"), {e});
        b.postAttentionNorm = l.vector(blockName(i, "post_attention_norm.weight"), {e});
        b.ffnGate = l.matrix(blockName(i, "ffn_gate.weight"), e, c.feedForward);
        b.ffnUp = l.matrix(blockName(i, "ffn_up.weight"), e, c.feedForward);
        b.ffnDown = l.matrix(blockName(i, "ffn_down.weight"), c.feedForward, e);
        if (b.recurrent) {
            b.qkv = l.matrix(blockName(i, "attn_qkv.weight"), e, c.convChannels());
            b.gate = l.matrix(blockName(i, "attn_gate.weight"), e, c.innerSize);
            b.beta = l.matrix(blockName(i, "ssm_beta.weight"), e, c.valueHeads);
            b.alpha = l.matrix(blockName(i, "ssm_alpha.weight"), e, c.valueHeads);
            b.ssmOut = l.matrix(blockName(i, "ssm_out.weight"), c.innerSize, e);
            b.conv = l.vector(blockName(i, "ssm_conv1d.weight"), {c.convKernel, c.convChannels()});
            b.dtBias = l.vector(blockName(i, "ssm_dt.bias"), {c.valueHeads});
            b.decay = l.vector(blockName(i, "ssm_a"), {c.valueHeads});
            b.ssmNorm = l.vector(blockName(i, "ssm_norm.weight"), {c.stateSize});
        } else {
            b.query = l.matrix(blockName(i, "attn_q.weight"), e, 2 * c.heads * c.headSize);
            b.key = l.matrix(blockName(i, "attn_k.weight"), e, c.kvHeads * c.headSize);
            b.value = l.matrix(blockName(i, "attn_v.weight"), e, c.kvHeads * c.headSize);
            b.output = l.matrix(blockName(i, "attn_output.weight"), c.heads * c.headSize, e);
            b.queryNorm = l.vector(blockName(i, "attn_q_norm.weight"), {c.headSize});
            b.keyNorm = l.vector(blockName(i, "attn_k_norm.weight"), {c.headSize});
        }
        model->blocks_.push_back(std::move(b));
    }
    if (!l.error.empty())
        return std::unexpected(l.error);
    return model;
}

// ---- context ----

QwenContext::QwenContext(std::shared_ptr<const QwenModel> model, std::int64_t contextTokens, int threads,
                         std::int64_t microBatch, bool integerProducts)
    : model_(std::move(model)),
      contextTokens_(contextTokens),
      microBatch_(std::max<std::int64_t>(1, microBatch)),
      integerProducts_(integerProducts),
      pool_(engines::threadsFor(threads))
{
    const auto& c = model_->config();
    keys_.resize(c.blocks);
    values_.resize(c.blocks);
    convState_.resize(c.blocks);
    ssmState_.resize(c.blocks);
    scratch_.resize(pool_.threadCount());
    clear();
}

QwenContext::~QwenContext() = default;

void QwenContext::clear()
{
    const auto& c = model_->config();
    position_ = 0;
    for (std::int64_t i = 0; i < c.blocks; ++i) {
        keys_[i].clear();
        values_[i].clear();
        if (c.isRecurrent(i)) {
            convState_[i].assign(static_cast<std::size_t>(c.convChannels() * (c.convKernel - 1)), 0.0f);
            ssmState_[i].assign(static_cast<std::size_t>(c.valueHeads * c.stateSize * c.stateSize), 0.0f);
        }
    }
    logits_.clear();
}

QwenContext::Result QwenContext::decode(std::span<const std::int32_t> tokens, std::int64_t firstPosition,
                                        bool wantLogits, const std::function<bool()>& abort)
{
    const auto& c = model_->config();
    if (tokens.empty())
        return {Status::failed, "no tokens"};
    if (firstPosition != position_)
        return {Status::failed, "position " + std::to_string(firstPosition) + " does not follow the sequence"};
    if (position_ + std::int64_t(tokens.size()) > contextTokens_)
        return {Status::failed, "the context is full"};
    for (auto t : tokens)
        if (t < 0 || t >= c.vocabulary)
            return {Status::failed, "token " + std::to_string(t) + " is outside the vocabulary"};
    logits_.clear();
    for (std::size_t start = 0; start < tokens.size(); start += static_cast<std::size_t>(microBatch_)) {
        if (abort && abort())
            return {Status::aborted, {}};
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(microBatch_), tokens.size() - start);
        runBatch(tokens.data() + start, static_cast<std::int64_t>(count),
                 wantLogits && start + count == tokens.size());
    }
    return {};
}

void QwenContext::product(const Matrix& m, const float* x, std::int64_t count, float* y, std::int64_t ldy)
{
    const GgufTensor& t = *m.tensor;
    const std::int64_t k = m.columns;
    if (count < 4 && integerProducts_ && engines::hasQ8Kernel(t.type)) {
        quantized_.resize(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i)
            engines::quantizeActivations(x + i * k, k, quantized_[i]);
        pool_.parallelFor(m.rows, 16, [&](std::int64_t r0, std::int64_t r1, int) {
            for (std::int64_t r = r0; r < r1; ++r)
                for (std::int64_t i = 0; i < count; ++i)
                    y[i * ldy + r] = engines::dotGgufRowQ8(t.type, t.row(r), quantized_[i], k);
        });
        return;
    }
    if (count < 4 || !engines::hasSimdKernels()) {
        pool_.parallelFor(m.rows, 16, [&](std::int64_t r0, std::int64_t r1, int) {
            for (std::int64_t r = r0; r < r1; ++r)
                for (std::int64_t i = 0; i < count; ++i)
                    y[i * ldy + r] = engines::dotGgufRow(t.type, t.row(r), x + i * k, k);
        });
        return;
    }
    // Rows are expanded to floats a band at a time, then multiplied with every token. Wide
    // bands spread the product's packing of the activations over more columns; enough bands
    // keep every thread busy.
    const std::int64_t perThread = (m.rows / (2 * pool_.threadCount()) + 31) / 32 * 32;
    const std::int64_t band = std::clamp<std::int64_t>(perThread, 32, 512);
    const auto level = engines::bestCpuLevel();
    const std::int64_t bands = (m.rows + band - 1) / band;
    pool_.parallelFor(bands, 1, [&](std::int64_t b0, std::int64_t b1, int thread) {
        auto& buffer = scratch_[thread];
        buffer.resize(static_cast<std::size_t>(band * k));
        for (std::int64_t b = b0; b < b1; ++b) {
            const std::int64_t r0 = b * band, rows = std::min(band, m.rows - r0);
            for (std::int64_t r = 0; r < rows; ++r)
                engines::dequantizeGgufRow(t.type, t.row(r0 + r), buffer.data() + r * k, k);
            engines::gemm(level, count, rows, k, x, k, buffer.data(), k, y + r0, ldy);
        }
    });
}

void QwenContext::runBatch(const std::int32_t* tokens, std::int64_t count, bool wantLogits)
{
    if (count == 1) {
        runToken(tokens[0], wantLogits);
        return;
    }
    const auto& c = model_->config();
    const std::int64_t e = c.embedding;
    std::vector<float> x(static_cast<std::size_t>(count * e)), h(x.size()), out(x.size());
    const Matrix& embedding = model_->tokenEmbedding();
    for (std::int64_t i = 0; i < count; ++i)
        engines::dequantizeGgufRow(embedding.tensor->type, embedding.tensor->row(tokens[i]), x.data() + i * e, e);

    for (std::size_t bi = 0; bi < model_->blocks().size(); ++bi) {
        const QwenBlock& b = model_->blocks()[bi];
        eachToken(count, [&](std::int64_t i0, std::int64_t i1) {
            for (std::int64_t i = i0; i < i1; ++i)
                rmsNorm(x.data() + i * e, b.attentionNorm.data(), h.data() + i * e, e, c.rmsEpsilon);
        });
        if (b.recurrent)
            deltaNet(bi, h.data(), count, out.data());
        else
            attention(bi, h.data(), count, out.data());
        eachToken(count, [&](std::int64_t i0, std::int64_t i1) {
            for (std::int64_t j = i0 * e; j < i1 * e; ++j)
                x[j] += out[j];
            for (std::int64_t i = i0; i < i1; ++i)
                rmsNorm(x.data() + i * e, b.postAttentionNorm.data(), h.data() + i * e, e, c.rmsEpsilon);
        });
        feedForward(b, h.data(), count, out.data());
        eachToken(count, [&](std::int64_t i0, std::int64_t i1) {
            for (std::int64_t j = i0 * e; j < i1 * e; ++j)
                x[j] += out[j];
        });
    }
    position_ += count;
    if (!wantLogits)
        return;
    std::vector<float> last(static_cast<std::size_t>(e));
    rmsNorm(x.data() + (count - 1) * e, model_->outputNorm().data(), last.data(), e, c.rmsEpsilon);
    logits_.resize(static_cast<std::size_t>(c.vocabulary));
    product(model_->outputHead(), last.data(), 1, logits_.data(), c.vocabulary);
}

void QwenContext::feedForward(const QwenBlock& b, const float* h, std::int64_t count, float* out)
{
    const std::int64_t f = model_->config().feedForward;
    std::vector<float> gate(static_cast<std::size_t>(count * f)), up(gate.size());
    products(h, count, {{&b.ffnGate, gate.data(), f}, {&b.ffnUp, up.data(), f}});
    eachToken(count, [&](std::int64_t i0, std::int64_t i1) {
        for (std::int64_t j = i0 * f; j < i1 * f; ++j)
            gate[j] = silu(gate[j]) * up[j];
    });
    products(gate.data(), count, {{&b.ffnDown, out, model_->config().embedding}});
}

void QwenContext::attention(std::size_t block, const float* h, std::int64_t count, float* out)
{
    const auto& c = model_->config();
    const QwenBlock& b = model_->blocks()[block];
    const std::int64_t hs = c.headSize, qWidth = 2 * c.heads * hs, kvWidth = c.kvHeads * hs;
    std::vector<float> q(static_cast<std::size_t>(count * qWidth)), k(static_cast<std::size_t>(count * kvWidth)),
        v(k.size());
    products(h, count, {{&b.query, q.data(), qWidth}, {&b.key, k.data(), kvWidth}, {&b.value, v.data(), kvWidth}});

    auto& keys = keys_[block];
    auto& values = values_[block];
    const std::int64_t start = position_;
    keys.resize(static_cast<std::size_t>((start + count) * kvWidth));
    values.resize(keys.size());
    for (std::int64_t i = 0; i < count; ++i) {
        for (std::int64_t g = 0; g < c.kvHeads; ++g) {
            float* kh = k.data() + i * kvWidth + g * hs;
            rmsNorm(kh, b.keyNorm.data(), kh, hs, c.rmsEpsilon);
            rope(kh, c.ropeDimensions, start + i, c.ropeBase);
        }
        std::memcpy(keys.data() + (start + i) * kvWidth, k.data() + i * kvWidth, sizeof(float) * kvWidth);
        std::memcpy(values.data() + (start + i) * kvWidth, v.data() + i * kvWidth, sizeof(float) * kvWidth);
    }

    const std::int64_t group = c.heads / c.kvHeads;
    const float scale = static_cast<float>(1.0 / std::sqrt(double(hs)));
    std::vector<float> attended(static_cast<std::size_t>(count * c.heads * hs));
    if (count >= 4 && engines::hasSimdKernels()) {
        // A batch: queries normed and rotated, then scores and sums as matrix products.
        std::vector<float> queries(attended.size());
        pool_.parallelFor(count * c.heads, 16, [&](std::int64_t j0, std::int64_t j1, int) {
            for (std::int64_t j = j0; j < j1; ++j) {
                const std::int64_t i = j / c.heads, head = j % c.heads;
                float* query = queries.data() + j * hs;
                rmsNorm(q.data() + i * qWidth + head * 2 * hs, b.queryNorm.data(), query, hs, c.rmsEpsilon);
                rope(query, c.ropeDimensions, start + i, c.ropeBase);
            }
        });
        attendCausal(pool_, queries.data(), count, c.heads, c.kvHeads, hs, keys.data(), values.data(), start,
                     attended.data());
        pool_.parallelFor(count * c.heads, 16, [&](std::int64_t j0, std::int64_t j1, int) {
            for (std::int64_t j = j0; j < j1; ++j) {
                const float* gate = q.data() + (j / c.heads) * qWidth + (j % c.heads) * 2 * hs + hs;
                float* o = attended.data() + j * hs;
                for (std::int64_t d = 0; d < hs; ++d)
                    o[d] *= sigmoid(gate[d]);
            }
        });
        products(attended.data(), count, {{&b.output, out, c.embedding}});
        return;
    }
    pool_.parallelFor(count * c.heads, 1, [&](std::int64_t j0, std::int64_t j1, int) {
        std::vector<float> query(static_cast<std::size_t>(hs)), weights;
        for (std::int64_t j = j0; j < j1; ++j) {
            const std::int64_t i = j / c.heads, head = j % c.heads, g = head / group;
            const float* qg = q.data() + i * qWidth + head * 2 * hs;
            rmsNorm(qg, b.queryNorm.data(), query.data(), hs, c.rmsEpsilon);
            rope(query.data(), c.ropeDimensions, start + i, c.ropeBase);
            const std::int64_t seen = start + i + 1;
            weights.resize(static_cast<std::size_t>(seen));
            float top = -INFINITY;
            for (std::int64_t p = 0; p < seen; ++p) {
                weights[p] = dot(query.data(), keys.data() + p * kvWidth + g * hs, hs) * scale;
                top = std::max(top, weights[p]);
            }
            float sum = 0;
            for (auto& w : weights)
                sum += (w = std::exp(w - top));
            float* o = attended.data() + (i * c.heads + head) * hs;
            std::fill(o, o + hs, 0.0f);
            for (std::int64_t p = 0; p < seen; ++p)
                engines::scaledAdd(o, values.data() + p * kvWidth + g * hs, weights[p] / sum, hs);
            const float* gate = qg + hs;
            for (std::int64_t d = 0; d < hs; ++d)
                o[d] *= sigmoid(gate[d]);
        }
    });
    products(attended.data(), count, {{&b.output, out, c.embedding}});
}

void QwenContext::deltaNet(std::size_t block, const float* h, std::int64_t count, float* out)
{
    const auto& c = model_->config();
    const QwenBlock& b = model_->blocks()[block];
    const std::int64_t channels = c.convChannels(), inner = c.innerSize, heads = c.valueHeads;
    const std::int64_t ds = c.stateSize, kernel = c.convKernel, keyWidth = c.keyWidth();
    std::vector<float> mixed(static_cast<std::size_t>(count * channels)), z(static_cast<std::size_t>(count * inner)),
        beta(static_cast<std::size_t>(count * heads)), alpha(beta.size());
    products(h, count,
             {{&b.qkv, mixed.data(), channels}, {&b.gate, z.data(), inner}, {&b.beta, beta.data(), heads},
              {&b.alpha, alpha.data(), heads}});

    // Causal depthwise convolution over the inputs with the kept ones before them, then silu.
    auto& conv = convState_[block];
    pool_.parallelFor(channels, 256, [&](std::int64_t c0, std::int64_t c1, int) {
        for (std::int64_t ch = c0; ch < c1; ++ch) {
            float* kept = conv.data() + ch * (kernel - 1);
            const float* w = b.conv.data() + ch * kernel;
            for (std::int64_t i = 0; i < count; ++i)
                convolve(mixed[i * channels + ch], kept, w, kernel);
        }
    });

    // q and k L2-normalised in place, once per key head; the gates of each value head.
    pool_.parallelFor(count, 16, [&](std::int64_t t0, std::int64_t t1, int) {
        for (std::int64_t t = t0; t < t1; ++t) {
            for (std::int64_t g = 0; g < 2 * c.keyHeads; ++g) {
                l2Normalize(mixed.data() + t * channels + g * ds, ds, c.rmsEpsilon);
            }
            for (std::int64_t head = 0; head < heads; ++head) {
                float& bt = beta[t * heads + head];
                float& a = alpha[t * heads + head];
                bt = sigmoid(bt);
                a = std::exp(softplus(a + b.dtBias[head]) * b.decay[head]); // the state's decay
            }
        }
    });

    // The gated delta rule, one value head per task, token after token; then the norm of each
    // head's output, gated by silu(z).
    auto& state = ssmState_[block];
    std::vector<float> o(static_cast<std::size_t>(count * inner));
    const float qScale = static_cast<float>(1.0 / std::sqrt(double(ds)));
    pool_.parallelFor(heads, 1, [&](std::int64_t h0, std::int64_t h1, int) {
        std::vector<float> gates(static_cast<std::size_t>(2 * count));
        for (std::int64_t head = h0; head < h1; ++head) {
            const std::int64_t kh = head % c.keyHeads;
            for (std::int64_t t = 0; t < count; ++t) {
                gates[t] = beta[t * heads + head];
                gates[count + t] = alpha[t * heads + head];
            }
            deltaRuleScan(state.data() + head * ds * ds, ds, count, mixed.data() + kh * ds,
                          mixed.data() + keyWidth + kh * ds, mixed.data() + 2 * keyWidth + head * ds, channels,
                          gates.data(), gates.data() + count, qScale, o.data() + head * ds, inner);
            for (std::int64_t t = 0; t < count; ++t) {
                float* ot = o.data() + t * inner + head * ds;
                const float* zt = z.data() + t * inner + head * ds;
                rmsNorm(ot, b.ssmNorm.data(), ot, ds, c.rmsEpsilon);
                for (std::int64_t i = 0; i < ds; ++i)
                    ot[i] *= silu(zt[i]);
            }
        }
    });
    products(o.data(), count, {{&b.ssmOut, out, c.embedding}});
}

} // namespace vesmar::llm
