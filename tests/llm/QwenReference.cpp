#include "QwenReference.h"

#include "common/KQuants.h"

#include <cmath>

namespace vesmar::llm::test {

namespace {

std::vector<std::vector<double>> expand(const Matrix& m)
{
    std::vector<std::vector<double>> out;
    if (!m.tensor)
        return out;
    std::vector<float> row(static_cast<std::size_t>(m.columns));
    for (std::int64_t r = 0; r < m.rows; ++r) {
        engines::dequantizeGgufRow(m.tensor->type, m.tensor->row(r), row.data(), m.columns);
        out.emplace_back(row.begin(), row.end());
    }
    return out;
}

std::vector<double> widen(const std::vector<float>& v)
{
    return {v.begin(), v.end()};
}

std::vector<double> times(const std::vector<std::vector<double>>& m, const std::vector<double>& x)
{
    std::vector<double> y(m.size());
    for (std::size_t r = 0; r < m.size(); ++r)
        for (std::size_t i = 0; i < x.size(); ++i)
            y[r] += m[r][i] * x[i];
    return y;
}

std::vector<double> norm(const std::vector<double>& x, const double* w, std::size_t from, std::size_t n, double eps)
{
    double ss = 0;
    for (std::size_t i = 0; i < n; ++i)
        ss += x[from + i] * x[from + i];
    const double s = 1.0 / std::sqrt(ss / double(n) + eps);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i)
        y[i] = x[from + i] * s * w[i];
    return y;
}

double silu(double x)
{
    return x / (1 + std::exp(-x));
}

double sigmoid(double x)
{
    return 1 / (1 + std::exp(-x));
}

void rotate(std::vector<double>& x, std::int64_t dims, std::int64_t pos, double base)
{
    for (std::int64_t i = 0; i < dims / 2; ++i) {
        const double theta = double(pos) / std::pow(base, 2.0 * double(i) / double(dims));
        const double a = x[i], b = x[i + dims / 2];
        x[i] = a * std::cos(theta) - b * std::sin(theta);
        x[i + dims / 2] = a * std::sin(theta) + b * std::cos(theta);
    }
}

} // namespace

QwenReference::QwenReference(const QwenModel& model) : c_(model.config())
{
    embedding_ = expand(model.tokenEmbedding());
    head_ = expand(model.outputHead());
    outNorm_ = widen(model.outputNorm());
    for (const auto& b : model.blocks()) {
        Block r;
        r.attnNorm = widen(b.attentionNorm);
        r.postNorm = widen(b.postAttentionNorm);
        r.ffnGate = expand(b.ffnGate);
        r.ffnUp = expand(b.ffnUp);
        r.ffnDown = expand(b.ffnDown);
        r.qkv = expand(b.qkv);
        r.gate = expand(b.gate);
        r.beta = expand(b.beta);
        r.alpha = expand(b.alpha);
        r.ssmOut = expand(b.ssmOut);
        r.query = expand(b.query);
        r.key = expand(b.key);
        r.value = expand(b.value);
        r.output = expand(b.output);
        r.conv = widen(b.conv);
        r.dt = widen(b.dtBias);
        r.a = widen(b.decay);
        r.ssmNorm = widen(b.ssmNorm);
        r.qNorm = widen(b.queryNorm);
        r.kNorm = widen(b.keyNorm);
        r.history.assign(static_cast<std::size_t>(c_.convKernel - 1), std::vector<double>(c_.convChannels(), 0.0));
        r.state.assign(static_cast<std::size_t>(c_.valueHeads * c_.stateSize * c_.stateSize), 0.0);
        blocks_.push_back(std::move(r));
    }
}

std::vector<double> QwenReference::step(std::int32_t token)
{
    const auto e = static_cast<std::size_t>(c_.embedding);
    std::vector<double> x = embedding_[static_cast<std::size_t>(token)];
    for (std::size_t bi = 0; bi < blocks_.size(); ++bi) {
        Block& b = blocks_[bi];
        const auto h = norm(x, b.attnNorm.data(), 0, e, c_.rmsEpsilon);
        std::vector<double> attended;
        if (c_.isRecurrent(static_cast<std::int64_t>(bi))) {
            auto mixed = times(b.qkv, h);
            const auto z = times(b.gate, h), beta = times(b.beta, h), alpha = times(b.alpha, h);
            const std::int64_t K = c_.convKernel, C = c_.convChannels(), ds = c_.stateSize;
            std::vector<double> conv(static_cast<std::size_t>(C));
            for (std::int64_t ch = 0; ch < C; ++ch) {
                double s = mixed[ch] * b.conv[ch * K + K - 1];
                for (std::int64_t j = 0; j < K - 1; ++j)
                    s += b.history[j][ch] * b.conv[ch * K + j];
                conv[ch] = silu(s);
            }
            b.history.erase(b.history.begin());
            b.history.push_back(mixed);
            attended.assign(static_cast<std::size_t>(c_.innerSize), 0.0);
            for (std::int64_t head = 0; head < c_.valueHeads; ++head) {
                const std::int64_t kh = head % c_.keyHeads;
                std::vector<double> q(conv.begin() + kh * ds, conv.begin() + (kh + 1) * ds);
                std::vector<double> k(conv.begin() + c_.keyWidth() + kh * ds,
                                      conv.begin() + c_.keyWidth() + (kh + 1) * ds);
                const double* v = conv.data() + 2 * c_.keyWidth() + head * ds;
                for (auto* u : {&q, &k}) {
                    double n = 0;
                    for (double t : *u)
                        n += t * t;
                    n = std::max(std::sqrt(n), c_.rmsEpsilon);
                    for (double& t : *u)
                        t /= n;
                }
                const double bt = sigmoid(beta[head]);
                const double sp = std::log1p(std::exp(alpha[head] + b.dt[head]));
                const double g = std::exp(sp * b.a[head]);
                double* S = b.state.data() + head * ds * ds;
                // S = g S;  S += beta (v - S k) k^T;  o = S q / sqrt(ds)
                for (std::int64_t i = 0; i < ds * ds; ++i)
                    S[i] *= g;
                std::vector<double> err(ds);
                for (std::int64_t i = 0; i < ds; ++i) {
                    double sk = 0;
                    for (std::int64_t j = 0; j < ds; ++j)
                        sk += S[i * ds + j] * k[j];
                    err[i] = (v[i] - sk) * bt;
                }
                std::vector<double> o(ds);
                for (std::int64_t i = 0; i < ds; ++i) {
                    for (std::int64_t j = 0; j < ds; ++j) {
                        S[i * ds + j] += err[i] * k[j];
                        o[i] += S[i * ds + j] * q[j];
                    }
                    o[i] /= std::sqrt(double(ds));
                }
                const auto n = norm(o, b.ssmNorm.data(), 0, ds, c_.rmsEpsilon);
                for (std::int64_t i = 0; i < ds; ++i)
                    attended[head * ds + i] = n[i] * silu(z[head * ds + i]);
            }
            x = [&] {
                auto y = times(b.ssmOut, attended);
                for (std::size_t i = 0; i < e; ++i)
                    y[i] += x[i];
                return y;
            }();
        } else {
            const std::int64_t hs = c_.headSize;
            const auto qg = times(b.query, h), kAll = times(b.key, h), vAll = times(b.value, h);
            std::vector<double> keys, values;
            for (std::int64_t g = 0; g < c_.kvHeads; ++g) {
                auto k = norm(kAll, b.kNorm.data(), g * hs, hs, c_.rmsEpsilon);
                rotate(k, c_.ropeDimensions, position_, c_.ropeBase);
                keys.insert(keys.end(), k.begin(), k.end());
            }
            b.keys.push_back(keys);
            b.values.push_back(vAll);
            attended.assign(static_cast<std::size_t>(c_.heads * hs), 0.0);
            for (std::int64_t head = 0; head < c_.heads; ++head) {
                const std::int64_t g = head / (c_.heads / c_.kvHeads);
                auto q = norm(qg, b.qNorm.data(), head * 2 * hs, hs, c_.rmsEpsilon);
                rotate(q, c_.ropeDimensions, position_, c_.ropeBase);
                std::vector<double> w(b.keys.size());
                double top = -1e300, sum = 0;
                for (std::size_t p = 0; p < w.size(); ++p) {
                    for (std::int64_t d = 0; d < hs; ++d)
                        w[p] += q[d] * b.keys[p][g * hs + d];
                    w[p] /= std::sqrt(double(hs));
                    top = std::max(top, w[p]);
                }
                for (double& t : w)
                    sum += (t = std::exp(t - top));
                for (std::int64_t d = 0; d < hs; ++d) {
                    double o = 0;
                    for (std::size_t p = 0; p < w.size(); ++p)
                        o += w[p] / sum * b.values[p][g * hs + d];
                    attended[head * hs + d] = o * sigmoid(qg[head * 2 * hs + hs + d]);
                }
            }
            auto y = times(b.output, attended);
            for (std::size_t i = 0; i < e; ++i)
                x[i] += y[i];
        }
        const auto h2 = norm(x, b.postNorm.data(), 0, e, c_.rmsEpsilon);
        auto gate = times(b.ffnGate, h2);
        const auto up = times(b.ffnUp, h2);
        for (std::size_t i = 0; i < gate.size(); ++i)
            gate[i] = silu(gate[i]) * up[i];
        const auto down = times(b.ffnDown, gate);
        for (std::size_t i = 0; i < e; ++i)
            x[i] += down[i];
    }
    ++position_;
    return times(head_, norm(x, outNorm_.data(), 0, e, c_.rmsEpsilon));
}

} // namespace vesmar::llm::test
