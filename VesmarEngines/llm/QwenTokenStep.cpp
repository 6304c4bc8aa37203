// The single-token step of generation. A generated token reads every weight once, so its
// speed is the speed of streaming the weights: each input is quantized to 8 bits once, the
// products that share an input run as one parallel loop over all their rows (one wait per
// input, not per matrix), and the small per-head work is fused into one loop per block.
#include "llm/DeltaRule.h"
#include "llm/QwenMath.h"
#include "llm/QwenModel.h"

#include "common/KQuantRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesmar::llm {

using namespace math;

namespace {

// Rows are taken in steps of about this many bytes of weights: each thread streams its own
// contiguous share of the rows step after step (the hardware prefetch runs ahead only in a
// long unbroken run, and the feed-forward's gate and up rows alternate step by step), and a
// thread done early takes steps from the others. At least a few steps per share, so that
// the threads still finish together on the smaller matrices.
constexpr std::size_t blockBytes = 512 * 1024;
constexpr std::int64_t stepsPerShare = 4;

std::int64_t blockRows(std::size_t rowBytes)
{
    return std::max<std::int64_t>(16, static_cast<std::int64_t>(blockBytes / std::max<std::size_t>(rowBytes, 1)) / 16 * 16);
}

// body(r0, r1) over [0, rows) in steps of at most `block` rows, each thread of the pool
// streaming its own share.
template <class Body>
void forRowBlocks(engines::ThreadPool& pool, std::int64_t rows, std::int64_t block, const Body& body)
{
    const std::int64_t shared = rows / (stepsPerShare * pool.threadCount()) / 16 * 16;
    pool.parallelRuns(rows, std::max<std::int64_t>(16, std::min(block, shared)),
                      [&](std::int64_t r0, std::int64_t r1, int) { body(r0, r1); });
}

} // namespace

engines::CpuLevel QwenContext::rowLevel(std::int64_t columns) const
{
    // Without integer products, or for rows the 8-bit activations cannot cover, floats.
    if (!integerProducts_ || columns % 256 != 0)
        return engines::CpuLevel::generic;
    return engines::bestCpuLevel();
}

void QwenContext::tokenProducts(const float* x, std::int64_t columns, std::initializer_list<TokenProduct> targets)
{
    const auto level = rowLevel(columns);
    engines::quantizeTokenActivations(x, columns, tokenInput_, engines::hasSimdKernels(level));
    std::int64_t total = 0;
    std::size_t widest = 0;
    for (const auto& t : targets) {
        total += t.matrix->rows;
        widest = std::max(widest, t.matrix->tensor->rowBytes());
    }
    forRowBlocks(pool_, total, blockRows(widest), [&](std::int64_t r0, std::int64_t r1) {
        std::int64_t base = 0;
        for (const auto& t : targets) {
            const GgufTensor& m = *t.matrix->tensor;
            const std::int64_t from = std::max(r0, base), to = std::min(r1, base + t.matrix->rows);
            if (from < to)
                engines::rowsTimesToken(level, m.type, m.row(from - base), m.rowBytes(), to - from, tokenInput_,
                                        t.y + (from - base));
            base += t.matrix->rows;
        }
    });
}

void QwenContext::tokenFeedForward(const QwenBlock& b, const float* h, float* out)
{
    const auto& c = model_->config();
    const std::int64_t f = c.feedForward;
    const auto level = rowLevel(c.embedding);
    engines::quantizeTokenActivations(h, c.embedding, tokenInput_, engines::hasSimdKernels(level));
    std::vector<float> gate(static_cast<std::size_t>(f)), up(gate.size());
    const GgufTensor& g = *b.ffnGate.tensor;
    const GgufTensor& u = *b.ffnUp.tensor;
    forRowBlocks(pool_, f, blockRows(g.rowBytes() + u.rowBytes()), [&](std::int64_t r0, std::int64_t r1) {
        engines::rowsTimesToken(level, g.type, g.row(r0), g.rowBytes(), r1 - r0, tokenInput_, gate.data() + r0);
        engines::rowsTimesToken(level, u.type, u.row(r0), u.rowBytes(), r1 - r0, tokenInput_, up.data() + r0);
        for (std::int64_t r = r0; r < r1; ++r)
            gate[r] = silu(gate[r]) * up[r];
    });
    tokenProducts(gate.data(), f, {{&b.ffnDown, out}});
}

void QwenContext::tokenAttention(std::size_t block, const float* h, float* out)
{
    const auto& c = model_->config();
    const QwenBlock& b = model_->blocks()[block];
    const std::int64_t hs = c.headSize, qWidth = 2 * c.heads * hs, kvWidth = c.kvHeads * hs;
    std::vector<float> q(static_cast<std::size_t>(qWidth)), k(static_cast<std::size_t>(kvWidth)), v(k.size());
    tokenProducts(h, c.embedding, {{&b.query, q.data()}, {&b.key, k.data()}, {&b.value, v.data()}});

    auto& keys = keys_[block];
    auto& values = values_[block];
    const std::int64_t position = position_;
    for (std::int64_t g = 0; g < c.kvHeads; ++g) {
        float* kh = k.data() + g * hs;
        rmsNorm(kh, b.keyNorm.data(), kh, hs, c.rmsEpsilon);
        rope(kh, c.ropeDimensions, position, c.ropeBase);
    }
    keys.resize(static_cast<std::size_t>((position + 1) * kvWidth));
    values.resize(keys.size());
    std::memcpy(keys.data() + position * kvWidth, k.data(), sizeof(float) * kvWidth);
    std::memcpy(values.data() + position * kvWidth, v.data(), sizeof(float) * kvWidth);

    // The query heads of a key/value head go together, so each cached key and value is read
    // once for all of them; long contexts are cut into spans whose softmax parts are merged
    // after (each span keeps its largest score, its sum of weights and its weighted values).
    const std::int64_t group = c.heads / c.kvHeads, seen = position + 1;
    const float scale = static_cast<float>(1.0 / std::sqrt(double(hs)));
    std::vector<float> queries(static_cast<std::size_t>(c.heads * hs));
    for (std::int64_t head = 0; head < c.heads; ++head) {
        float* query = queries.data() + head * hs;
        rmsNorm(q.data() + head * 2 * hs, b.queryNorm.data(), query, hs, c.rmsEpsilon);
        rope(query, c.ropeDimensions, position, c.ropeBase);
    }
    const std::int64_t spans = std::clamp<std::int64_t>(
        std::min(seen / 256, (4 * std::int64_t{pool_.threadCount()} + c.kvHeads - 1) / c.kvHeads), 1, seen);
    const std::int64_t tasks = c.kvHeads * spans;
    // per task and query head of its group: largest score, sum of weights, weighted values
    std::vector<float> tops(static_cast<std::size_t>(tasks * group)), sums(tops.size()),
        parts(static_cast<std::size_t>(tasks * group * hs));
    pool_.parallelFor(tasks, 1, [&](std::int64_t t0, std::int64_t t1, int thread) {
        for (std::int64_t task = t0; task < t1; ++task) {
            const std::int64_t g = task / spans, span = task % spans;
            const std::int64_t p0 = seen * span / spans, p1 = seen * (span + 1) / spans, length = p1 - p0;
            auto& buffer = scratch_[static_cast<std::size_t>(thread)];
            buffer.resize(static_cast<std::size_t>(group * length));
            float* scores = buffer.data(); // [query head of the group][position]
            const float* groupQueries = queries.data() + g * group * hs;
            for (std::int64_t p = p0; p < p1; ++p) {
                const float* key = keys.data() + p * kvWidth + g * hs;
                for (std::int64_t j = 0; j < group; ++j)
                    scores[j * length + p - p0] = dot(groupQueries + j * hs, key, hs) * scale;
            }
            float* partTops = tops.data() + task * group;
            float* partSums = sums.data() + task * group;
            for (std::int64_t j = 0; j < group; ++j) {
                float* w = scores + j * length;
                const float top = *std::max_element(w, w + length);
                float sum = 0;
                for (std::int64_t p = 0; p < length; ++p)
                    sum += (w[p] = std::exp(w[p] - top));
                partTops[j] = top;
                partSums[j] = sum;
            }
            float* partValues = parts.data() + task * group * hs;
            std::fill(partValues, partValues + group * hs, 0.0f);
            for (std::int64_t p = p0; p < p1; ++p) {
                const float* value = values.data() + p * kvWidth + g * hs;
                for (std::int64_t j = 0; j < group; ++j)
                    engines::scaledAdd(partValues + j * hs, value, scores[j * length + p - p0], hs);
            }
        }
    });
    std::vector<float> attended(static_cast<std::size_t>(c.heads * hs), 0.0f);
    for (std::int64_t head = 0; head < c.heads; ++head) {
        const std::int64_t g = head / group, j = head % group;
        float top = -INFINITY;
        for (std::int64_t span = 0; span < spans; ++span)
            top = std::max(top, tops[(g * spans + span) * group + j]);
        float total = 0;
        float* o = attended.data() + head * hs;
        for (std::int64_t span = 0; span < spans; ++span) {
            const std::int64_t task = g * spans + span;
            const float weight = std::exp(tops[task * group + j] - top);
            total += weight * sums[task * group + j];
            engines::scaledAdd(o, parts.data() + (task * group + j) * hs, weight, hs);
        }
        const float* gate = q.data() + head * 2 * hs + hs;
        for (std::int64_t d = 0; d < hs; ++d)
            o[d] *= sigmoid(gate[d]) / total;
    }
    tokenProducts(attended.data(), c.heads * hs, {{&b.output, out}});
}

void QwenContext::tokenDeltaNet(std::size_t block, const float* h, float* out)
{
    const auto& c = model_->config();
    const QwenBlock& b = model_->blocks()[block];
    const std::int64_t inner = c.innerSize, heads = c.valueHeads, ds = c.stateSize, kernel = c.convKernel;
    const std::int64_t keyWidth = c.keyWidth();
    std::vector<float> mixed(static_cast<std::size_t>(c.convChannels())), z(static_cast<std::size_t>(inner)),
        beta(static_cast<std::size_t>(heads)), alpha(beta.size()), o(z.size());
    tokenProducts(h, c.embedding, {{&b.qkv, mixed.data()}, {&b.gate, z.data()}, {&b.beta, beta.data()},
                                   {&b.alpha, alpha.data()}});

    // One task per key head: the convolution of its q and k channels and of the value heads
    // that share it, then those value heads' steps and gated norms.
    auto& conv = convState_[block];
    auto& state = ssmState_[block];
    const float qScale = static_cast<float>(1.0 / std::sqrt(double(ds)));
    auto convolveRange = [&](std::int64_t first) {
        for (std::int64_t ch = first; ch < first + ds; ++ch)
            convolve(mixed[ch], conv.data() + ch * (kernel - 1), b.conv.data() + ch * kernel, kernel);
    };
    pool_.parallelFor(c.keyHeads, 1, [&](std::int64_t k0, std::int64_t k1, int) {
        for (std::int64_t kh = k0; kh < k1; ++kh) {
            float* q = mixed.data() + kh * ds;
            float* k = mixed.data() + keyWidth + kh * ds;
            convolveRange(kh * ds);
            convolveRange(keyWidth + kh * ds);
            l2Normalize(q, ds, c.rmsEpsilon);
            l2Normalize(k, ds, c.rmsEpsilon);
            for (std::int64_t head = kh; head < heads; head += c.keyHeads) {
                convolveRange(2 * keyWidth + head * ds);
                const float bt = sigmoid(beta[head]);
                const float decay = std::exp(softplus(alpha[head] + b.dtBias[head]) * b.decay[head]);
                float* oh = o.data() + head * ds;
                // The same scan as a prompt's, so both paths share the state's layout.
                deltaRuleScan(state.data() + head * ds * ds, ds, 1, q, k, mixed.data() + 2 * keyWidth + head * ds, 0,
                              &bt, &decay, qScale, oh, ds);
                rmsNorm(oh, b.ssmNorm.data(), oh, ds, c.rmsEpsilon);
                for (std::int64_t i = 0; i < ds; ++i)
                    oh[i] *= silu(z[head * ds + i]);
            }
        }
    });
    tokenProducts(o.data(), inner, {{&b.ssmOut, out}});
}

void QwenContext::runToken(std::int32_t token, bool wantLogits)
{
    const auto& c = model_->config();
    const std::int64_t e = c.embedding;
    std::vector<float> x(static_cast<std::size_t>(e)), h(x.size()), out(x.size());
    const Matrix& embedding = model_->tokenEmbedding();
    engines::dequantizeGgufRow(embedding.tensor->type, embedding.tensor->row(token), x.data(), e);
    for (std::size_t bi = 0; bi < model_->blocks().size(); ++bi) {
        const QwenBlock& b = model_->blocks()[bi];
        rmsNorm(x.data(), b.attentionNorm.data(), h.data(), e, c.rmsEpsilon);
        if (b.recurrent)
            tokenDeltaNet(bi, h.data(), out.data());
        else
            tokenAttention(bi, h.data(), out.data());
        for (std::int64_t j = 0; j < e; ++j)
            x[j] += out[j];
        rmsNorm(x.data(), b.postAttentionNorm.data(), h.data(), e, c.rmsEpsilon);
        tokenFeedForward(b, h.data(), out.data());
        for (std::int64_t j = 0; j < e; ++j)
            x[j] += out[j];
    }
    position_ += 1;
    if (!wantLogits)
        return;
    rmsNorm(x.data(), model_->outputNorm().data(), h.data(), e, c.rmsEpsilon);
    logits_.resize(static_cast<std::size_t>(c.vocabulary));
    tokenProducts(h.data(), e, {{&model_->outputHead(), logits_.data()}});
}

} // namespace vesmar::llm
