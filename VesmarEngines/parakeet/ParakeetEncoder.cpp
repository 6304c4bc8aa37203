#include "parakeet/ParakeetEncoder.h"

#include "common/Gemm.h"
#include "common/Kernels.h"
#include "common/ThreadPool.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>

namespace vesmar::parakeet {

namespace {

std::int64_t halved(std::int64_t n)
{
    return (n + 1) / 2; // kernel 3, stride 2, padding 1
}

// C = A B^T, B holding n rows of k: our kernel where the CPU has it, else the BLAS.
void productTransposed(std::int64_t m, std::int64_t n, std::int64_t k, const float* a, std::int64_t lda, const float* b,
                       std::int64_t ldb, float* c, std::int64_t ldc, float scale = 1.0f)
{
    if (engines::hasSimdKernels()) {
        engines::gemm(engines::bestCpuLevel(), m, n, k, a, lda, b, ldb, c, ldc);
        if (scale != 1.0f)
            for (std::int64_t r = 0; r < m; ++r)
                for (std::int64_t j = 0; j < n; ++j)
                    c[r * ldc + j] *= scale;
        return;
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(m), static_cast<int>(n), static_cast<int>(k),
                scale, a, static_cast<int>(lda), b, static_cast<int>(ldb), 0.0f, c, static_cast<int>(ldc));
}

void addRows(float* y, const float* x, std::int64_t n, float scale)
{
    for (std::int64_t i = 0; i < n; ++i)
        y[i] += scale * x[i];
}

// 3x3, stride 2, padding 1 over a (time x bins) plane; depthwise when groups = channels.
void strideConvolve(engines::ThreadPool& pool, const float* in, std::int64_t t, std::int64_t f, const float* weight,
                    const float* bias, std::int64_t channels, bool depthwise, float* out)
{
    const std::int64_t ot = halved(t), of = halved(f);
    pool.parallelFor(channels, 1, [&](std::int64_t first, std::int64_t last, int) {
    for (std::int64_t c = first; c < last; ++c) {
        const float* w = weight + c * 9;
        const float* plane = in + (depthwise ? c : 0) * t * f;
        float* o = out + c * ot * of;
        // Output column j reads input columns 2j-1, 2j, 2j+1: the first lacks the left one and,
        // when the input is odd, the last lacks the right one.
        const std::int64_t full = 2 * (of - 1) + 1 < f ? of : of - 1;
        for (std::int64_t i = 0; i < ot; ++i) {
            float* row = o + i * of;
            std::fill(row, row + of, bias[c]);
            for (int ki = 0; ki < 3; ++ki) {
                const std::int64_t ti = 2 * i + ki - 1;
                if (ti < 0 || ti >= t)
                    continue;
                const float* x = plane + ti * f;
                const float w0 = w[ki * 3], w1 = w[ki * 3 + 1], w2 = w[ki * 3 + 2];
                row[0] += w1 * x[0] + (f > 1 ? w2 * x[1] : 0.0f);
                for (std::int64_t j = 1; j < full; ++j)
                    row[j] += w0 * x[2 * j - 1] + w1 * x[2 * j] + w2 * x[2 * j + 1];
                for (std::int64_t j = std::max<std::int64_t>(1, full); j < of; ++j)
                    row[j] += w0 * x[2 * j - 1] + w1 * x[2 * j];
            }
        }
    }
    });
}

} // namespace

std::int64_t encodedFrames(std::int64_t featureFrames)
{
    return halved(halved(halved(featureFrames)));
}

ParakeetEncoder::ParakeetEncoder(std::shared_ptr<const ParakeetModel> model, engines::ThreadPool& pool)
    : model_(std::move(model)), pool_(pool), scratch_(static_cast<std::size_t>(pool.threadCount()))
{
    // Each depthwise tap as a row across the channels, so a frame's output is a few row products.
    const std::int64_t w = model_->dims.width, kernel = model_->dims.kernel;
    for (const ConformerLayer& l : model_->layers) {
        std::vector<float> taps(static_cast<std::size_t>(kernel * w));
        for (std::int64_t i = 0; i < w; ++i)
            for (std::int64_t j = 0; j < kernel; ++j)
                taps[static_cast<std::size_t>(j * w + i)] = l.depthwise[static_cast<std::size_t>(i * kernel + j)];
        depthwiseTaps_.push_back(std::move(taps));
    }
}

void ParakeetEncoder::product(const float* x, std::int64_t rows, const Linear& l, float* y, bool activate)
{
    const auto finish = [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t r = 0; r < rows; ++r) {
            float* out = y + r * l.out;
            if (!l.bias.empty())
                addRows(out + first, l.bias.data() + first, last - first, 1.0f);
            if (activate)
                engines::swish(out + first, last - first);
        }
    };
    // Threads share the output columns, so each reads only its own part of the weights.
    if (const engines::Int8Weights& q = l.quantized; q.level != engines::CpuLevel::generic) {
        engines::prepareInt8Rows(q, rows, quantizedRows_);
        pool_.parallelFor(rows, 8, [&](std::int64_t b, std::int64_t e, int) {
            engines::quantizeInt8Rows(q, x, l.in, quantizedRows_, b, e);
        });
        const std::int64_t width = engines::int8PanelWidth(q.level);
        pool_.parallelFor(engines::int8Panels(q.level, l.out), 1, [&](std::int64_t b, std::int64_t e, int) {
            const std::int64_t n0 = b * width, n1 = std::min(l.out, e * width);
            engines::gemmInt8(q, quantizedRows_, y, l.out, n0, n1);
            finish(n0, n1);
        });
        return;
    }
    if (l.level != engines::CpuLevel::generic) {
        const std::int64_t width = engines::gemmPanelWidth(l.level);
        pool_.parallelFor(engines::weightPanels(l.level, l.out), 1, [&](std::int64_t b, std::int64_t e, int) {
            const std::int64_t n0 = b * width, n1 = std::min(l.out, e * width);
            engines::gemmPacked(l.level, rows, l.out, l.in, x, l.in, l.weight.data(), y, l.out, n0, n1);
            finish(n0, n1);
        });
        return;
    }
    pool_.parallelFor(l.out, 64, [&](std::int64_t b, std::int64_t e, int thread) {
        auto& expanded = scratch_[static_cast<std::size_t>(thread)].expanded;
        expanded.resize(static_cast<std::size_t>((e - b) * l.in));
        for (std::int64_t r = b; r < e; ++r)
            engines::dequantizeRow(engines::TensorType::f16, l.weight.data() + r * l.in, expanded.data() + (r - b) * l.in,
                                   l.in);
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(rows), static_cast<int>(e - b),
                    static_cast<int>(l.in), 1.0f, x, static_cast<int>(l.in), expanded.data(), static_cast<int>(l.in),
                    0.0f, y + b, static_cast<int>(l.out));
        finish(b, e);
    });
}

void ParakeetEncoder::layerNorm(const Norm& n, const float* x, std::int64_t rows, float* y) const
{
    const std::int64_t w = model_->dims.width;
    pool_.parallelFor(rows, 4, [&](std::int64_t first, std::int64_t last, int) {
    for (std::int64_t r = first; r < last; ++r) {
        const float* in = x + r * w;
        float* out = y + r * w;
        double sum = 0, squares = 0;
        for (std::int64_t i = 0; i < w; ++i)
            sum += in[i];
        const double mean = sum / static_cast<double>(w);
        for (std::int64_t i = 0; i < w; ++i)
            squares += (in[i] - mean) * (in[i] - mean);
        const float scale = static_cast<float>(1.0 / std::sqrt(squares / static_cast<double>(w) + 1e-5));
        for (std::int64_t i = 0; i < w; ++i)
            out[i] = (in[i] - static_cast<float>(mean)) * scale * n.weight[static_cast<std::size_t>(i)] +
                     n.bias[static_cast<std::size_t>(i)];
    }
    });
}

void ParakeetEncoder::feedForward(const Linear& in, const Linear& out, const float* x, std::int64_t rows, float* y)
{
    c_.resize(static_cast<std::size_t>(rows * in.out));
    product(x, rows, in, c_.data(), true);
    product(c_.data(), rows, out, y);
}

void ParakeetEncoder::attention(std::size_t layer, const float* x, std::int64_t rows, float* y)
{
    const ConformerLayer& l = model_->layers[layer];
    const ModelDimensions& d = model_->dims;
    const std::int64_t w = d.width, t = rows, heads = d.heads, hw = w / heads;
    const std::int64_t positions = 2 * t - 1;
    const std::int64_t stride = 3 * w;
    qkv_.resize(static_cast<std::size_t>(t * stride));
    product(x, t, l.queryKeyValue, qkv_.data());
    const float* queries = qkv_.data();
    const float* keys = qkv_.data() + w;
    const float* values = qkv_.data() + 2 * w;

    // The projected distances depend only on the window's length, which a stream keeps.
    std::vector<float>& projected = projectedPositions_[layer];
    if (projected.empty()) {
        projected.resize(static_cast<std::size_t>(positions * w));
        product(positions_.data(), positions, l.position, projected.data());
    }
    const float* p = projected.data();

    const float scale = 1.0f / std::sqrt(static_cast<float>(hw));
    // Row i meets key j at distance i - j, which the projection holds at index t - 1 - i + j:
    // a band of rows [i0, i1) needs only t - 1 + (i1 - i0) of the 2t - 1 positions.
    constexpr std::int64_t band = 48;
    a_.resize(static_cast<std::size_t>(t * w));
    pool_.parallelFor(heads, 1, [&](std::int64_t firstHead, std::int64_t lastHead, int thread) {
        HeadScratch& s = scratch_[static_cast<std::size_t>(thread)];
        s.qu.resize(static_cast<std::size_t>(t * hw));
        s.qv.resize(s.qu.size());
        s.values.resize(s.qu.size());
        s.scores.resize(static_cast<std::size_t>(t * t));
        s.relative.resize(static_cast<std::size_t>(std::min(band, t) * (t - 1 + std::min(band, t))));
        for (std::int64_t h = firstHead; h < lastHead; ++h) {
            for (std::int64_t i = 0; i < t; ++i)
                for (std::int64_t j = 0; j < hw; ++j) {
                    const float q = queries[i * stride + h * hw + j];
                    // The scale goes in with the biases, so no product needs it after.
                    s.qu[static_cast<std::size_t>(i * hw + j)] = (q + l.biasU[static_cast<std::size_t>(h * hw + j)]) * scale;
                    s.qv[static_cast<std::size_t>(i * hw + j)] = (q + l.biasV[static_cast<std::size_t>(h * hw + j)]) * scale;
                    // The head's values transposed, so the last product also takes weight rows.
                    s.values[static_cast<std::size_t>(j * t + i)] = values[i * stride + h * hw + j];
                }
            productTransposed(t, t, hw, s.qu.data(), hw, keys + h * hw, stride, s.scores.data(), t);
            for (std::int64_t i0 = 0; i0 < t; i0 += band) {
                const std::int64_t i1 = std::min(t, i0 + band), first = t - i1, count = t - 1 + i1 - i0;
                productTransposed(i1 - i0, count, hw, s.qv.data() + i0 * hw, hw, p + first * w + h * hw, w,
                                  s.relative.data(), count);
                for (std::int64_t i = i0; i < i1; ++i) {
                    float* row = s.scores.data() + i * t;
                    const float* relative = s.relative.data() + (i - i0) * count + (t - 1 - i - first);
                    for (std::int64_t j = 0; j < t; ++j)
                        row[j] += relative[j];
                    engines::softmax(row, t);
                }
            }
            productTransposed(t, hw, t, s.scores.data(), t, s.values.data(), t, a_.data() + h * hw, w);
        }
    });
    product(a_.data(), t, l.output, y);
}

void ParakeetEncoder::convolution(std::size_t layer, const float* x, std::int64_t rows, float* y)
{
    const ConformerLayer& l = model_->layers[layer];
    const std::int64_t w = model_->dims.width, kernel = model_->dims.kernel, reach = kernel / 2;
    c_.resize(static_cast<std::size_t>(rows * 2 * w));
    product(x, rows, l.pointwise1, c_.data());
    a_.resize(static_cast<std::size_t>(rows * w));
    pool_.parallelFor(rows, 4, [&](std::int64_t first, std::int64_t last, int) {
        for (std::int64_t r = first; r < last; ++r)
            for (std::int64_t i = 0; i < w; ++i) {
                const float gate = c_[static_cast<std::size_t>(r * 2 * w + w + i)];
                a_[static_cast<std::size_t>(r * w + i)] =
                    c_[static_cast<std::size_t>(r * 2 * w + i)] / (1.0f + std::exp(-gate));
            }
    });
    b_.resize(a_.size());
    const float* taps = depthwiseTaps_[layer].data();
    pool_.parallelFor(rows, 4, [&](std::int64_t first, std::int64_t last, int) {
        for (std::int64_t r = first; r < last; ++r) {
            float* out = b_.data() + r * w;
            std::copy(l.depthwiseBias.begin(), l.depthwiseBias.end(), out);
            for (std::int64_t j = std::max<std::int64_t>(0, reach - r); j < std::min(kernel, rows - r + reach); ++j) {
                const float* in = a_.data() + (r + j - reach) * w;
                const float* k = taps + j * w;
                for (std::int64_t i = 0; i < w; ++i)
                    out[i] += k[i] * in[i];
            }
            engines::swish(out, w);
        }
    });
    product(b_.data(), rows, l.pointwise2, y);
}

std::vector<float> ParakeetEncoder::subsample(std::span<const float> features, std::int64_t frames, std::int64_t& rows)
{
    const Subsampling& s = model_->subsampling;
    const std::int64_t c = s.channels, bins = model_->dims.melBins;
    std::int64_t t = halved(frames), f = halved(bins);
    // The planes are large (tens of MB for a long window): kept between calls, never cleared,
    // as every step writes all of its output.
    std::vector<float>& one = planes_[0];
    std::vector<float>& deep = planes_[1];
    std::vector<float>& across = planes_[2];
    one.resize(static_cast<std::size_t>(c * t * f));
    strideConvolve(pool_, features.data(), frames, bins, s.conv0.data(), s.conv0Bias.data(), c, false, one.data());
    pool_.parallelFor(static_cast<std::int64_t>(one.size()), 1 << 16, [&](std::int64_t b, std::int64_t e, int) {
        for (std::int64_t i = b; i < e; ++i)
            one[static_cast<std::size_t>(i)] = std::max(one[static_cast<std::size_t>(i)], 0.0f);
    });
    const auto pair = [&](const std::vector<float>& dw, const std::vector<float>& dwBias, const FloatLinear& pw) {
        const std::int64_t nt = halved(t), nf = halved(f);
        deep.resize(static_cast<std::size_t>(c * nt * nf));
        strideConvolve(pool_, one.data(), t, f, dw.data(), dwBias.data(), c, true, deep.data());
        // Pointwise over channels, position by position: (positions x c) times the weight rows.
        const std::int64_t n = nt * nf;
        across.resize(deep.size());
        std::vector<float>& mixed = one; // read no more: its planes went into deep
        mixed.resize(deep.size());
        pool_.parallelFor(n, 256, [&](std::int64_t b, std::int64_t e, int) {
            for (std::int64_t ch = 0; ch < c; ++ch)
                for (std::int64_t i = b; i < e; ++i)
                    across[static_cast<std::size_t>(i * c + ch)] = deep[static_cast<std::size_t>(ch * n + i)];
        });
        pool_.parallelFor(n, 64, [&](std::int64_t b, std::int64_t e, int) {
            std::vector<float> out(static_cast<std::size_t>((e - b) * c));
            productTransposed(e - b, c, c, across.data() + b * c, c, pw.weight.data(), c, out.data(), c);
            for (std::int64_t i = b; i < e; ++i)
                for (std::int64_t ch = 0; ch < c; ++ch)
                    mixed[static_cast<std::size_t>(ch * n + i)] = std::max(
                        out[static_cast<std::size_t>((i - b) * c + ch)] + pw.bias[static_cast<std::size_t>(ch)], 0.0f);
        });
        t = nt;
        f = nf;
    };
    pair(s.depthwise1, s.depthwise1Bias, s.pointwise1);
    pair(s.depthwise2, s.depthwise2Bias, s.pointwise2);
    // Channels then bins make each frame's input to the projection.
    std::vector<float>& flat = deep; // read no more
    flat.resize(static_cast<std::size_t>(t * c * f));
    pool_.parallelFor(t, 8, [&](std::int64_t b, std::int64_t e, int) {
        for (std::int64_t i = b; i < e; ++i)
            for (std::int64_t ch = 0; ch < c; ++ch)
                for (std::int64_t j = 0; j < f; ++j)
                    flat[static_cast<std::size_t>(i * c * f + ch * f + j)] =
                        one[static_cast<std::size_t>(ch * t * f + i * f + j)];
    });
    std::vector<float> out(static_cast<std::size_t>(t * model_->dims.width));
    product(flat.data(), t, s.projection, out.data());
    rows = t;
    return out;
}

std::vector<float> ParakeetEncoder::encode(std::span<const float> features, std::int64_t frames)
{
    const ModelDimensions& d = model_->dims;
    if (frames <= 0)
        return {};
    std::int64_t rows = 0;
    std::vector<float> x = subsample(features, frames, rows);
    const std::int64_t w = d.width;
    // Sinusoids of the relative distances rows-1 down to -(rows-1), the same for every layer.
    const std::int64_t positions = 2 * rows - 1;
    if (rows != positionRows_) {
        positionRows_ = rows;
        projectedPositions_.resize(model_->layers.size());
        for (std::vector<float>& projected : projectedPositions_)
            projected.clear(); // keeps the memory: the next length is mostly the same size
        positions_.resize(static_cast<std::size_t>(positions * w));
        for (std::int64_t i = 0; i < w; i += 2) {
            const double rate = std::exp(-static_cast<double>(i) * std::log(10000.0) / static_cast<double>(w));
            for (std::int64_t k = 0; k < positions; ++k) {
                const double angle = static_cast<double>(rows - 1 - k) * rate;
                positions_[static_cast<std::size_t>(k * w + i)] = static_cast<float>(std::sin(angle));
                if (i + 1 < w)
                    positions_[static_cast<std::size_t>(k * w + i + 1)] = static_cast<float>(std::cos(angle));
            }
        }
    }
    if (d.scalesInput)
        for (float& v : x)
            v *= std::sqrt(static_cast<float>(w));
    normed_.resize(x.size());
    delta_.resize(x.size());
    float* normed = normed_.data();
    float* delta = delta_.data();
    for (std::size_t layer = 0; layer < model_->layers.size(); ++layer) {
        const ConformerLayer& l = model_->layers[layer];
        layerNorm(l.feedForward1Norm, x.data(), rows, normed);
        feedForward(l.feedForward1In, l.feedForward1Out, normed, rows, delta);
        addRows(x.data(), delta, rows * w, 0.5f);
        layerNorm(l.attentionNorm, x.data(), rows, normed);
        attention(layer, normed, rows, delta);
        addRows(x.data(), delta, rows * w, 1.0f);
        layerNorm(l.convolutionNorm, x.data(), rows, normed);
        convolution(layer, normed, rows, delta);
        addRows(x.data(), delta, rows * w, 1.0f);
        layerNorm(l.feedForward2Norm, x.data(), rows, normed);
        feedForward(l.feedForward2In, l.feedForward2Out, normed, rows, delta);
        addRows(x.data(), delta, rows * w, 0.5f);
        layerNorm(l.outputNorm, x.data(), rows, x.data());
    }
    return x;
}

} // namespace vesmar::parakeet
