#include "parakeet/ParakeetDecoder.h"

#include "common/Gemm.h"
#include "common/Kernels.h"
#include "common/ThreadPool.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vesmar::parakeet {

namespace {

float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

} // namespace

void ParakeetDecoder::apply(const FloatLinear& l, const float* x, float* y, bool accumulate)
{
    // One row at a time is memory-bound: the rows are shared out when there are threads.
    const auto start = [&](std::int64_t r) {
        return accumulate ? y[r] : l.bias.empty() ? 0.0f : l.bias[static_cast<std::size_t>(r)];
    };
    std::function<void(std::int64_t, std::int64_t, int)> rows;
    if (!l.stepRows.empty()) {
        // q8_0 rows: x quantized once, then integer products block by block.
        const std::size_t stride = engines::rowBytes(engines::TensorType::q8_0, l.in);
        quantizedInput_.resize(stride);
        engines::quantizeRow(engines::TensorType::q8_0, x, quantizedInput_.data(), l.in);
        const engines::QuantizedDotKernel dot =
            engines::activeKernels().dotByQ8[engines::kernelIndex(engines::TensorType::q8_0)];
        rows = [&, stride, dot](std::int64_t b, std::int64_t e, int) {
            for (std::int64_t r = b; r < e; ++r)
                y[r] = start(r) + dot(l.stepRows.data() + stride * static_cast<std::size_t>(r), quantizedInput_.data(), l.in);
        };
    } else {
        rows = [&](std::int64_t b, std::int64_t e, int) {
            for (std::int64_t r = b; r < e; ++r)
                y[r] = start(r) + engines::dotRow(engines::TensorType::f32, l.weight.data() + r * l.in, x, l.in);
        };
    }
    if (pool_ && l.out * l.in >= 1 << 18)
        pool_->parallelFor(l.out, 256, rows);
    else
        rows(0, l.out, 0);
}

ParakeetDecoder::ParakeetDecoder(std::shared_ptr<const ParakeetModel> model) : model_(std::move(model)) {}

DecoderState ParakeetDecoder::initialState() const
{
    const auto size = model_->lstm.size() * static_cast<std::size_t>(model_->dims.predictionWidth);
    DecoderState s;
    s.hidden.assign(size, 0.0f);
    s.cell.assign(size, 0.0f);
    return s;
}

void ParakeetDecoder::predict(int token, std::vector<float>& hidden, std::vector<float>& cell)
{
    const std::int64_t h = model_->dims.predictionWidth;
    input_.assign(static_cast<std::size_t>(h), 0.0f);
    if (token >= 0)
        std::copy_n(model_->embedding.begin() + token * h, h, input_.begin());
    gates_.resize(static_cast<std::size_t>(4 * h));
    for (std::size_t layer = 0; layer < model_->lstm.size(); ++layer) {
        const LstmLayer& l = model_->lstm[layer];
        float* hl = hidden.data() + layer * static_cast<std::size_t>(h);
        float* cl = cell.data() + layer * static_cast<std::size_t>(h);
        apply(l.input, input_.data(), gates_.data());
        apply(l.hidden, hl, gates_.data(), true);
        for (std::int64_t i = 0; i < h; ++i) {
            const float in = sigmoid(gates_[static_cast<std::size_t>(i)]);
            const float forget = sigmoid(gates_[static_cast<std::size_t>(h + i)]);
            const float candidate = std::tanh(gates_[static_cast<std::size_t>(2 * h + i)]);
            const float out = sigmoid(gates_[static_cast<std::size_t>(3 * h + i)]);
            cl[i] = forget * cl[i] + in * candidate;
            hl[i] = out * std::tanh(cl[i]);
        }
        std::copy_n(hl, h, input_.begin());
    }
}

std::vector<DecodedToken> ParakeetDecoder::decode(const float* encoded, std::int64_t frames, DecoderState& state,
                                                  std::int64_t firstFrame, engines::ThreadPool* pool)
{
    pool_ = pool;
    const ModelDimensions& d = model_->dims;
    const std::int64_t joint = d.jointWidth, blank = d.vocabulary;
    std::vector<DecodedToken> tokens;
    if (frames <= 0)
        return tokens;

    // The encoder side of the joint, for every frame at once.
    projected_.resize(static_cast<std::size_t>(frames * joint));
    const auto project = [&](std::int64_t b, std::int64_t e, int) {
        if (engines::hasSimdKernels())
            engines::gemm(engines::bestCpuLevel(), e - b, joint, d.width, encoded + b * d.width, d.width, model_->jointEncoder.weight.data(),
                                d.width, projected_.data() + b * joint, joint);
        else
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(e - b), static_cast<int>(joint),
                        static_cast<int>(d.width), 1.0f, encoded + b * d.width, static_cast<int>(d.width),
                        model_->jointEncoder.weight.data(), static_cast<int>(d.width), 0.0f,
                        projected_.data() + b * joint, static_cast<int>(joint));
        if (!model_->jointEncoder.bias.empty())
            for (std::int64_t f = b; f < e; ++f)
                for (std::int64_t i = 0; i < joint; ++i)
                    projected_[static_cast<std::size_t>(f * joint + i)] += model_->jointEncoder.bias[static_cast<std::size_t>(i)];
    };
    if (pool)
        pool->parallelFor(frames, 8, project);
    else
        project(0, frames, 0);

    if (!state.started) {
        predict(-1, state.hidden, state.cell);
        state.started = true;
    }
    prediction_.resize(static_cast<std::size_t>(joint));
    const auto top = (model_->lstm.size() - 1) * static_cast<std::size_t>(d.predictionWidth);
    apply(model_->jointPrediction, state.hidden.data() + top, prediction_.data());

    joint_.resize(static_cast<std::size_t>(joint));
    logits_.resize(static_cast<std::size_t>(model_->jointOutput.out));
    std::int64_t t = state.overshoot;
    while (t < frames) {
        int symbols = 0;
        std::int64_t skip = 0;
        do {
            const float* e = projected_.data() + t * joint;
            for (std::int64_t i = 0; i < joint; ++i)
                joint_[static_cast<std::size_t>(i)] = std::max(e[i] + prediction_[static_cast<std::size_t>(i)], 0.0f);
            apply(model_->jointOutput, joint_.data(), logits_.data());
            const auto tokenEnd = logits_.begin() + blank + 1;
            const int token = static_cast<int>(std::max_element(logits_.begin(), tokenEnd) - logits_.begin());
            const int durationIndex = static_cast<int>(std::max_element(tokenEnd, logits_.end()) - tokenEnd);
            skip = model_->durations[static_cast<std::size_t>(durationIndex)];
            if (token == blank) {
                skip = std::max<std::int64_t>(skip, 1); // a blank must move on
            } else {
                tokens.push_back({token, firstFrame + t, static_cast<int>(skip)});
                predict(token, state.hidden, state.cell);
                apply(model_->jointPrediction, state.hidden.data() + top, prediction_.data());
            }
            ++symbols;
            t += skip;
        } while (skip == 0 && symbols < maxSymbolsPerFrame);
        if (skip == 0)
            ++t; // too many symbols on one frame
    }
    state.overshoot = t - frames;
    return tokens;
}

} // namespace vesmar::parakeet
