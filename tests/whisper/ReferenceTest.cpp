// The transformer against a plain, slow forward pass written from the model's definition.
#include "ModelFixture.h"

#include "whisper/WhisperEngine.h"
#include "whisper/WhisperMel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vesmar::whisper {

using namespace engines;
namespace {

using Matrix = std::vector<std::vector<double>>; // [row][column]

struct Reference {
    const ModelFile& model;

    std::vector<double> values(const std::string& name) const
    {
        const Tensor& t = model.tensors.at(name);
        const float* f = reinterpret_cast<const float*>(t.data.data());
        return {f, f + t.elementCount()};
    }

    // x (rows x in) times the stored weight (out rows of in) plus bias.
    Matrix linear(const Matrix& x, const std::string& name, bool bias = true) const
    {
        const auto w = values(name + ".weight");
        const std::size_t in = x[0].size(), out = w.size() / in;
        const auto b = bias ? values(name + ".bias") : std::vector<double>(out, 0.0);
        Matrix y(x.size(), std::vector<double>(out));
        for (std::size_t r = 0; r < x.size(); ++r)
            for (std::size_t o = 0; o < out; ++o) {
                double s = b[o];
                for (std::size_t i = 0; i < in; ++i)
                    s += x[r][i] * w[o * in + i];
                y[r][o] = s;
            }
        return y;
    }

    Matrix norm(Matrix x, const std::string& name) const
    {
        const auto g = values(name + ".weight"), b = values(name + ".bias");
        for (auto& row : x) {
            double mean = 0, var = 0;
            for (double v : row)
                mean += v;
            mean /= row.size();
            for (double v : row)
                var += (v - mean) * (v - mean);
            var /= row.size();
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = (row[i] - mean) / std::sqrt(var + 1e-5) * g[i] + b[i];
        }
        return x;
    }

    static double gelu(double v) { return 0.5 * v * (1 + std::erf(v / std::sqrt(2.0))); }

    static void add(Matrix& x, const Matrix& y)
    {
        for (std::size_t r = 0; r < x.size(); ++r)
            for (std::size_t i = 0; i < x[r].size(); ++i)
                x[r][i] += y[r][i];
    }

    // Multi-head attention of q over k and v; with `causal`, row i sees keys 0..i.
    static Matrix attend(const Matrix& q, const Matrix& k, const Matrix& v, int heads, bool causal)
    {
        const std::size_t d = q[0].size(), hs = d / heads;
        Matrix out(q.size(), std::vector<double>(d, 0.0));
        for (int h = 0; h < heads; ++h)
            for (std::size_t i = 0; i < q.size(); ++i) {
                const std::size_t visible = causal ? i + 1 : k.size();
                std::vector<double> s(visible);
                double top = -1e300, sum = 0;
                for (std::size_t j = 0; j < visible; ++j) {
                    for (std::size_t c = 0; c < hs; ++c)
                        s[j] += q[i][h * hs + c] * k[j][h * hs + c];
                    s[j] /= std::sqrt(double(hs));
                    top = std::max(top, s[j]);
                }
                for (double& x : s)
                    sum += (x = std::exp(x - top));
                for (std::size_t j = 0; j < visible; ++j)
                    for (std::size_t c = 0; c < hs; ++c)
                        out[i][h * hs + c] += s[j] / sum * v[j][h * hs + c];
            }
        return out;
    }

    Matrix mlp(const Matrix& x, const std::string& p) const
    {
        Matrix h = linear(norm(x, p + "mlp_ln"), p + "mlp.0");
        for (auto& row : h)
            for (double& v : row)
                v = gelu(v);
        return linear(h, p + "mlp.2");
    }

    // Convolution with kernel 3, padding 1; weights stored [out][in][3].
    Matrix conv(const Matrix& x, const std::string& name, int stride) const
    {
        const auto w = values(name + ".weight"), b = values(name + ".bias");
        const std::size_t in = x[0].size(), out = b.size(), frames = x.size() / stride;
        Matrix y(frames, std::vector<double>(out));
        for (std::size_t t = 0; t < frames; ++t)
            for (std::size_t o = 0; o < out; ++o) {
                double s = b[o];
                for (std::size_t i = 0; i < in; ++i)
                    for (int k = 0; k < 3; ++k) {
                        const long src = long(t * stride) + k - 1;
                        if (src >= 0 && src < long(x.size()))
                            s += w[(o * in + i) * 3 + k] * x[src][i];
                    }
                y[t][o] = gelu(s);
            }
        return y;
    }

    std::vector<double> logits(const std::vector<float>& mel, const std::vector<Token>& tokens) const
    {
        const auto& h = model.hyperParameters;
        Matrix x(windowFrames, std::vector<double>(h.melBins));
        for (int t = 0; t < windowFrames; ++t)
            for (int m = 0; m < h.melBins; ++m)
                x[t][m] = mel[m * windowFrames + t];
        x = conv(conv(x, "encoder.conv1", 1), "encoder.conv2", 2);
        const auto audioPositions = values("encoder.positional_embedding");
        for (std::size_t t = 0; t < x.size(); ++t)
            for (int i = 0; i < h.audioState; ++i)
                x[t][i] += audioPositions[t * h.audioState + i];
        for (int l = 0; l < h.audioLayers; ++l) {
            const std::string p = "encoder.blocks." + std::to_string(l) + ".";
            const Matrix n = norm(x, p + "attn_ln");
            add(x, linear(attend(linear(n, p + "attn.query"), linear(n, p + "attn.key", false),
                                 linear(n, p + "attn.value"), h.audioHeads, false),
                          p + "attn.out"));
            add(x, mlp(x, p));
        }
        const Matrix audio = norm(x, "encoder.ln_post");

        const auto embedding = values("decoder.token_embedding.weight");
        const auto textPositions = values("decoder.positional_embedding");
        const std::size_t d = h.textState;
        Matrix y(tokens.size(), std::vector<double>(d));
        for (std::size_t i = 0; i < tokens.size(); ++i)
            for (std::size_t c = 0; c < d; ++c)
                y[i][c] = embedding[tokens[i] * d + c] + textPositions[i * d + c];
        for (int l = 0; l < h.textLayers; ++l) {
            const std::string p = "decoder.blocks." + std::to_string(l) + ".";
            Matrix n = norm(y, p + "attn_ln");
            add(y, linear(attend(linear(n, p + "attn.query"), linear(n, p + "attn.key", false),
                                 linear(n, p + "attn.value"), h.textHeads, true),
                          p + "attn.out"));
            n = norm(y, p + "cross_attn_ln");
            add(y, linear(attend(linear(n, p + "cross_attn.query"), linear(audio, p + "cross_attn.key", false),
                                 linear(audio, p + "cross_attn.value"), h.textHeads, false),
                          p + "cross_attn.out"));
            add(y, mlp(y, p));
        }
        const Matrix out = norm(y, "decoder.ln");
        std::vector<double> result(h.vocabularySize);
        for (int v = 0; v < h.vocabularySize; ++v)
            for (std::size_t c = 0; c < d; ++c)
                result[v] += out.back()[c] * embedding[v * d + c];
        return result;
    }
};

TEST(WhisperTransformer, MatchesAPlainForwardPass)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("model.bin")).toStdString();
    test::TinyModel tiny;
    tiny.audioState = tiny.textState = 16; // small enough for the plain pass
    tiny.melBins = 8;
    tiny.audioLayers = tiny.textLayers = 2; // later layers see earlier outputs
    tiny.write(path);
    const auto model = readModelFile(path);
    ASSERT_TRUE(model.has_value());

    std::mt19937 random(2);
    std::normal_distribution<float> normal(0.0f, 0.5f);
    std::vector<float> mel(static_cast<std::size_t>(tiny.melBins) * windowFrames);
    for (float& v : mel)
        v = normal(random);
    const std::vector<Token> tokens{50258, 50259, 50359, 440, 1000};
    const auto expected = Reference{*model}.logits(mel, tokens);

    double largest = 0;
    for (double v : expected)
        largest = std::max(largest, std::fabs(v));
    // Every product path: BLAS, and each kernel of our own that the CPU runs.
    for (const CpuLevel level : cpuLevels) {
        if (!cpuRuns(level))
            continue;
        SCOPED_TRACE(cpuLevelName(level));
        auto engine = WhisperEngine::load(path, {3, level});
        ASSERT_TRUE(engine.has_value());
        WhisperNetwork& net = *(*engine)->network();
        net.encode(mel, {});
        std::vector<float> logits(expected.size());
        net.decode(std::span(tokens).first(3), logits, {});
        net.decode(std::span(tokens).subspan(3), logits, {});
        for (std::size_t i = 0; i < logits.size(); i += 13)
            ASSERT_NEAR(logits[i], expected[i], 1e-4 * largest) << i;
    }
}

} // namespace
} // namespace vesmar::whisper
