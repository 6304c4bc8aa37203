// The embedding network read from a checkpoint in the published layout, against a plain
// double-precision forward pass of the unfolded PyTorch layers, on every matrix kernel the
// CPU runs; damaged and foreign files fail with a message.
#include "WeSpeakerFixture.h"

#include "common/MappedFile.h"
#include "common/TorchCheckpoint.h"
#include "speakers/KaldiFilterbank.h"
#include "speakers/EmbeddingNetwork.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace vesmar::speakers::test {
namespace {

using Tensors = std::map<std::string, FixtureTensor>;

// (channels, height, width) in double, as PyTorch lays it out.
struct Planes {
    std::int64_t c = 0, h = 0, w = 0;
    std::vector<double> v;
    double& at(std::int64_t ch, std::int64_t y, std::int64_t x) { return v[static_cast<std::size_t>((ch * h + y) * w + x)]; }
    double at(std::int64_t ch, std::int64_t y, std::int64_t x) const
    {
        return v[static_cast<std::size_t>((ch * h + y) * w + x)];
    }
};

// A convolution without bias, with a square kernel laid out as (out, in, k, k). The kernel is not
// flipped, as in PyTorch, and positions outside the input count as zero. The input must have as
// many channels as the weight's second dimension.
Planes convolve(const Planes& in, const FixtureTensor& weight, int stride)
{
    // Padding of k / 2 gives 1 for a 3x3 kernel and 0 for a 1x1. With stride 2, a height of 80
    // becomes (80 + 2 - 3) / 2 + 1 = 40 in the first case and (80 - 1) / 2 + 1 = 40 in the second,
    // so a block's main path and its shortcut can be added.
    const std::int64_t co = weight.shape[0], k = weight.shape[2], pad = k / 2;
    Planes out{co, (in.h + 2 * pad - k) / stride + 1, (in.w + 2 * pad - k) / stride + 1, {}};
    out.v.assign(static_cast<std::size_t>(out.c * out.h * out.w), 0.0);
    for (std::int64_t o = 0; o < co; ++o)
        for (std::int64_t y = 0; y < out.h; ++y)
            for (std::int64_t x = 0; x < out.w; ++x) {
                double s = 0;
                for (std::int64_t i = 0; i < in.c; ++i)
                    for (std::int64_t dy = 0; dy < k; ++dy)
                        for (std::int64_t dx = 0; dx < k; ++dx) {
                            const std::int64_t iy = y * stride - pad + dy, ix = x * stride - pad + dx;
                            if (iy >= 0 && iy < in.h && ix >= 0 && ix < in.w)
                                s += weight.values[static_cast<std::size_t>(((o * in.c + i) * k + dy) * k + dx)] *
                                     in.at(i, iy, ix);
                        }
                out.at(o, y, x) = s;
            }
    return out;
}

// Normalises in place with the stored running mean and variance, as PyTorch does in evaluation
// mode, not with statistics of the input. The 1e-5 is PyTorch's default epsilon; leaving it out
// would shift channels with a small variance.
void batchNorm(Planes& p, const Tensors& t, const std::string& name)
{
    const auto& g = t.at(name + ".weight").values;
    const auto& b = t.at(name + ".bias").values;
    const auto& m = t.at(name + ".running_mean").values;
    const auto& var = t.at(name + ".running_var").values;
    for (std::int64_t c = 0; c < p.c; ++c)
        for (std::int64_t i = 0; i < p.h * p.w; ++i) {
            double& x = p.v[static_cast<std::size_t>(c * p.h * p.w + i)];
            const auto k = static_cast<std::size_t>(c);
            x = (x - m[k]) / std::sqrt(static_cast<double>(var[k]) + 1e-5) * g[k] + b[k];
        }
}

void relu(Planes& p)
{
    for (double& x : p.v)
        x = std::max(x, 0.0);
}

// Walks through the layers by their tensor names: first convolution, four stages of residual
// blocks, pooling over time, output layer. Features come in frame by frame and are turned here so
// that bins run along the height and frames along the width.
std::vector<double> referenceEmbedding(const TinyWeSpeaker& fixture, const std::vector<float>& features, std::int64_t frames)
{
    const Tensors t = fixture.tensors();
    Planes x{1, melBins, frames, {}};
    x.v.resize(static_cast<std::size_t>(melBins * frames));
    for (std::int64_t f = 0; f < frames; ++f)
        for (std::int64_t b = 0; b < melBins; ++b)
            x.at(0, b, f) = features[static_cast<std::size_t>(f * melBins + b)];
    x = convolve(x, t.at("resnet.conv1.weight"), 1);
    batchNorm(x, t, "resnet.bn1");
    relu(x);
    for (int stage = 0; stage < 4; ++stage)
        for (int b = 0; b < fixture.blocks[static_cast<std::size_t>(stage)]; ++b) {
            const std::string p = "resnet.layer" + std::to_string(stage + 1) + "." + std::to_string(b) + ".";
            // The first block of stages two to four halves both axes. A width of 53 frames goes
            // 53, 27, 14, 7 and a height of 80 ends at 10.
            const int stride = b == 0 && stage > 0 ? 2 : 1;
            Planes y = convolve(x, t.at(p + "conv1.weight"), stride);
            batchNorm(y, t, p + "bn1");
            relu(y);
            y = convolve(y, t.at(p + "conv2.weight"), 1);
            batchNorm(y, t, p + "bn2");
            // The block's input is added unchanged unless the checkpoint has shortcut tensors for
            // this block, as it must where the stride or the channel count changes. `x` has to
            // stay untouched until here, which is why the main path works on `y`.
            Planes shortcut = x;
            if (t.contains(p + "shortcut.0.weight")) {
                shortcut = convolve(x, t.at(p + "shortcut.0.weight"), stride);
                batchNorm(shortcut, t, p + "shortcut.1");
            }
            for (std::size_t i = 0; i < y.v.size(); ++i)
                y.v[i] += shortcut.v[i];
            // The second relu comes after the sum; applied to the main path before it, it would
            // give a different network.
            relu(y);
            x = std::move(y);
        }
    // (channel, frequency) flattened channel-major; mean and unbiased deviation over time.
    std::vector<double> stats(static_cast<std::size_t>(2 * x.c * x.h));
    // Means fill the first half and deviations the second, both in the order c * height + y. The
    // output layer's weights are tied to this order, so a swap would give wrong numbers without an
    // error.
    const std::size_t half = stats.size() / 2;
    for (std::int64_t c = 0; c < x.c; ++c)
        for (std::int64_t y = 0; y < x.h; ++y) {
            double sum = 0;
            for (std::int64_t i = 0; i < x.w; ++i)
                sum += x.at(c, y, i);
            const double mean = sum / static_cast<double>(x.w);
            double sq = 0;
            for (std::int64_t i = 0; i < x.w; ++i)
                sq += (x.at(c, y, i) - mean) * (x.at(c, y, i) - mean);
            stats[static_cast<std::size_t>(c * x.h + y)] = mean;
            // The division by width - 1 needs at least two time steps after the halvings. The
            // shortest input used here, 5000 samples or 29 frames, ends with 4.
            stats[half + static_cast<std::size_t>(c * x.h + y)] = std::sqrt(sq / static_cast<double>(x.w - 1));
        }
    const auto& w = t.at("resnet.seg_1.weight");
    const auto& bias = t.at("resnet.seg_1.bias").values;
    std::vector<double> out(static_cast<std::size_t>(fixture.embedding));
    // One row of the weight matrix per output value, each as long as the statistics.
    for (std::size_t e = 0; e < out.size(); ++e) {
        double s = bias[e];
        for (std::size_t i = 0; i < stats.size(); ++i)
            s += w.values[e * stats.size() + i] * stats[i];
        out[e] = s;
    }
    return out;
}

// The fixed seed makes the same audio on each run, so a failure can be repeated. A steady sine
// under the noise gives the features some structure.
std::vector<float> randomAudio(std::size_t n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = noise(random) + 0.2f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    return x;
}

// Keeps the levels this CPU can run, so the tests cover as many kernels as the machine allows.
std::vector<engines::CpuLevel> levels()
{
    std::vector<engines::CpuLevel> out;
    for (auto l : engines::cpuLevels)
        if (engines::cpuRuns(l))
            out.push_back(l);
    return out;
}

TEST(SpeakerModel, forwardPassMatchesThePlainReferenceOnEveryKernel)
{
    const TinyWeSpeaker fixture;
    const std::string bytes = fixture.checkpoint();
    // open() receives a view of the bytes, so the string is kept alive for as long as the
    // checkpoint is used.
    auto checkpoint = engines::TorchCheckpoint::open(std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(checkpoint.has_value()) << checkpoint.error();
    // Lengths that leave odd sizes at every halving, and one window of the analysis.
    for (std::size_t samples : {std::size_t{5000}, std::size_t{8720}, std::size_t{24000}}) {
        // The lengths give 29, 53 and 148 frames. The length is the seed too, so the three inputs
        // differ in their noise as well.
        const auto features = filterbank(randomAudio(samples, static_cast<std::uint32_t>(samples)));
        const std::int64_t frames = static_cast<std::int64_t>(features.size()) / melBins;
        const auto expected = referenceEmbedding(fixture, features, frames);
        for (auto level : levels()) {
            SCOPED_TRACE(std::string(engines::cpuLevelName(level)) + " " + std::to_string(samples));
            // Loaded anew for each level from the same open checkpoint; the reference is computed
            // once per length because it does not depend on the kernel.
            auto model = loadSpeakerModel(*checkpoint, level);
            ASSERT_TRUE(model.has_value()) << model.error();
            EXPECT_EQ((*model)->stageBlocks, fixture.blocks);
            EXPECT_EQ((*model)->embedding, fixture.embedding);
            SpeakerNetwork network(*model);
            const auto got = network.embed(features, frames);
            ASSERT_EQ(got.size(), expected.size());
            // The tolerance follows the largest value of the embedding, so components near zero
            // are not held to a relative error that float arithmetic cannot meet. The small
            // constant covers an embedding that is tiny throughout.
            double scale = 0;
            for (double v : expected)
                scale = std::max(scale, std::abs(v));
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR(got[i], expected[i], 1e-4 * scale + 1e-5) << i;
            // The working memory is reused: a second window gives the same answer.
            EXPECT_EQ(network.embed(features, frames), got);
        }
    }
}

TEST(SpeakerModel, aNaNFeatureGivesTheSameEmbeddingOnEveryKernel)
{
    const TinyWeSpeaker fixture;
    const std::string bytes = fixture.checkpoint();
    auto checkpoint = engines::TorchCheckpoint::open(std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(checkpoint.has_value()) << checkpoint.error();
    auto features = filterbank(randomAudio(8720, 3));
    const std::int64_t frames = static_cast<std::int64_t>(features.size()) / melBins;
    // One NaN in bin 7 of the middle frame: with 53 frames that is index 26 * 80 + 7 = 2087.
    features[static_cast<std::size_t>(frames / 2 * melBins + 7)] = std::numeric_limits<float>::quiet_NaN();
    // The first level's result serves as the reference. referenceEmbedding() cannot: std::max(x,
    // 0.0) hands a NaN in `x` on, so its embedding would not be finite, while the network's must
    // be.
    std::vector<float> first;
    for (auto level : levels()) {
        SCOPED_TRACE(engines::cpuLevelName(level));
        auto model = loadSpeakerModel(*checkpoint, level);
        ASSERT_TRUE(model.has_value()) << model.error();
        const auto got = SpeakerNetwork(*model).embed(features, frames);
        ASSERT_TRUE(std::ranges::all_of(got, [](float v) { return std::isfinite(v); }));
        if (first.empty())
            first = got;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], first[i], 1e-4 * std::abs(first[i]) + 1e-5) << i;
    }
}

// The same weights are written once as a bare state dict and once in the fuller layout. Equal
// tensor counts, and one tensor read under the same name from both, show that the outer layout
// makes no difference to the reader.
TEST(SpeakerModel, plainStateDictReadsLikeTheTrainingCheckpoint)
{
    TinyWeSpeaker plain;
    plain.plainStateDict = true;
    const TinyWeSpeaker full;
    const std::string a = plain.checkpoint(), b = full.checkpoint();
    auto ca = engines::TorchCheckpoint::open(std::as_bytes(std::span(a)));
    auto cb = engines::TorchCheckpoint::open(std::as_bytes(std::span(b)));
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(ca->tensors().size(), cb->tensors().size());
    EXPECT_EQ(*ca->readFloats("resnet.seg_1.bias"), *cb->readFloats("resnet.seg_1.bias"));
}

TEST(SpeakerModel, damagedAndForeignFilesFailClearly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string good = TinyWeSpeaker().checkpoint();
    // Writes one variant and returns its path. The stream is a temporary that closes at the end of
    // its statement, so the file is complete before anyone opens it.
    const auto variant = [&](const std::string& name, const std::string& bytes) {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const auto written = [&](const std::string& name, const TinyWeSpeaker& f) { return variant(name, f.checkpoint()); };
    // From here on, each fixture departs from a good checkpoint in one point, so the message
    // expected for it can be tied to that point.
    TinyWeSpeaker foreign;
    foreign.foreignInStateDict = true;
    TinyWeSpeaker missing;
    missing.skipTensors = {"resnet.layer3.1.bn2.running_var"};
    TinyWeSpeaker misshapen;
    // The tensor is there under its right name, so a loader that looked for names alone would let
    // it through.
    misshapen.wrongShape = "resnet.layer2.0.conv2.weight";
    TinyWeSpeaker noOutput;
    noOutput.skipTensors = {"resnet.seg_1.weight"};
    TinyWeSpeaker missingStage;
    // Leaves out one tensor of the fourth stage's first block; the message has to name that layer.
    missingStage.skipTensors = {"resnet.layer4.0.conv1.weight"};
    std::string flipped = good;
    // Changes 64 bytes a third of the way in. XOR with a value other than zero alters each of them
    // while the file keeps its length, so a check of the size alone would not notice.
    for (std::size_t i = flipped.size() / 3; i < flipped.size() / 3 + 64; ++i)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);

    // `reason` is text that the error message must contain, such as the tensor's name, so that a
    // user can tell what is wrong with the file; `what` labels the case in the test's output.
    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"absent", root + "/absent.bin", ""},
        {"empty", variant("empty.bin", {}), "empty"},
        {"not a zip", variant("text.bin", std::string(5000, 'x')), ""},
        {"truncated", variant("cut.bin", good.substr(0, good.size() / 2)), ""},
        {"truncated near the end", variant("cut2.bin", good.substr(0, good.size() - 100)), ""},
        {"damaged bytes", variant("flipped.bin", flipped), ""},
        {"foreign callable in the weights", written("foreign.bin", foreign), "os.system"},
        {"missing tensor", written("missing.bin", missing), "resnet.layer3.1.bn2.running_var"},
        {"wrong shape", written("shape.bin", misshapen), "resnet.layer2.0.conv2.weight"},
        {"no output layer", written("noout.bin", noOutput), "resnet.seg_1.weight"},
        {"missing stage", written("stage.bin", missingStage), "layer4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This overload takes a path and picks the kernel level itself, unlike the calls above
        // with an open checkpoint.
        auto model = loadSpeakerModel(c.path);
        // Fatal, because error() may be read only when there is no value; a file that loads by
        // mistake ends the test here.
        ASSERT_FALSE(model.has_value());
        EXPECT_FALSE(model.error().empty());
        EXPECT_NE(model.error().find(c.reason), std::string::npos) << model.error();
    }
    // The counterpart to the cases: the unchanged bytes, written by the same helper, do load, so
    // the failures above come from the damage and not from how the files are written.
    EXPECT_TRUE(loadSpeakerModel(variant("good.bin", good)).has_value());
}

} // namespace
} // namespace vesmar::speakers::test
