/*
 * Builds a small random speaker network and writes it as a PyTorch checkpoint, opcode by opcode.
 * write() stores what checkpoint() returns, and checkpoint() takes its weights from tensors(), so
 * a test can compare a loaded file with tensors() of the same struct. Nothing is cached: the
 * weights follow from the struct's fields alone, and the same seed gives them again. Pickle is a
 * stack language, so the order of the p calls is the format itself.
 */
#include "WeSpeakerFixture.h"

#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vesmar::speakers::test {

namespace {

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

} // namespace

std::map<std::string, FixtureTensor> TinyWeSpeaker::tensors() const
{
    std::mt19937 random(seed);
    std::map<std::string, FixtureTensor> t;
    // One generator feeds all tensors, so a tensor's values depend on those added before it.
    // Values lie within scale of the offset: running_var, with 0.4 around 1.0, stays between 0.6
    // and 1.4 and so positive. An empty shape gives n = 1, a scalar.
    const auto add = [&](const std::string& name, std::vector<std::int64_t> shape, float scale, float offset = 0) {
        if (name == wrongShape)
            ++shape[0];
        std::int64_t n = 1;
        for (auto d : shape)
            n *= d;
        std::vector<float> v(static_cast<std::size_t>(n));
        for (float& x : v)
            x = offset + scale * (static_cast<float>(random() % 20001) / 10000.0f - 1.0f);
        t[name] = {std::move(shape), std::move(v)};
    };
    const auto norm = [&](const std::string& p, std::int64_t c) {
        add(p + ".weight", {c}, 0.3f, 1.0f);
        add(p + ".bias", {c}, 0.2f);
        add(p + ".running_mean", {c}, 0.2f);
        add(p + ".running_var", {c}, 0.4f, 1.0f);
        add(p + ".num_batches_tracked", {}, 0.0f, 12.0f);
    };
    const auto conv = [&](const std::string& name, std::int64_t out, std::int64_t in, std::int64_t k) {
        // The scale shrinks with the number of inputs to one output, so sums keep a similar size
        // at any width: in = 1, k = 3 gives 1.2 / 3 = 0.4, in = 8 gives about 0.14.
        add(name, {out, in, k, k}, 1.2f / std::sqrt(static_cast<float>(in * k * k)));
    };
    const std::int64_t c = channels;
    conv("resnet.conv1.weight", c, 1, 3);
    norm("resnet.bn1", c);
    std::int64_t in = c;
    for (int stage = 0; stage < 4; ++stage) {
        const std::int64_t out = c << stage;
        for (int b = 0; b < blocks[static_cast<std::size_t>(stage)]; ++b) {
            const std::string p = "resnet.layer" + std::to_string(stage + 1) + "." + std::to_string(b) + ".";
            conv(p + "conv1.weight", out, in, 3);
            norm(p + "bn1", out);
            conv(p + "conv2.weight", out, out, 3);
            norm(p + "bn2", out);
            // Stage 0 begins with in == out == c and gets no shortcut. Later stages double the
            // width, so their first block needs a 1x1 convolution on the side path.
            if (b == 0 && (stage > 0 || in != out)) {
                conv(p + "shortcut.0.weight", out, in, 1);
                norm(p + "shortcut.1", out);
            }
            in = out;
        }
    }
    // c * 8 is the width of the last stage, c << 3; 8 channels give 2 * 64 * 10 = 1280.
    const std::int64_t pooled = 2 * (c * 8) * 10;
    add("resnet.seg_1.weight", {embedding, pooled}, 1.0f / std::sqrt(static_cast<float>(pooled)));
    add("resnet.seg_1.bias", {embedding}, 0.1f);
    // Erased after all values are drawn, so the remaining tensors keep the values they would have
    // anyway.
    for (const auto& name : skipTensors)
        t.erase(name);
    return t;
}

std::string TinyWeSpeaker::checkpoint() const
{
    const auto all = tensors();
    vesmar::test::PickleWriter p;
    p.op('\x80');
    p.op('\x02');
    if (!plainStateDict) {
        p.op('}');
        // This mark stays open across the whole state dict. The last 'u' of the second block
        // closes it, so both blocks must run under the same condition.
        p.op('(');
        p.text("epoch");
        p.integer(41);
        p.text("pytorch-lightning_version");
        p.text("2.0.9");
        p.text("state_dict");
    }
    auto storages = vesmar::test::writeStateDict(
        p, all, {.memoRebuild = true, .foreignGlobalAt = foreignInStateDict ? 3 : -1});
    if (!plainStateDict) {
        // Metadata the way a training library stores it: instances of its own classes
        // (a version string subclass, a dataclass with an enum) that a reader must not build.
        p.text("pyannote.audio");
        p.op('}');
        p.op('(');
        p.text("versions");
        p.op('}');
        p.op('(');
        p.text("torch");
        p.global("torch.torch_version", "TorchVersion");
        p.op('(');
        p.text("2.0.1");
        p.op('t');
        p.op('\x81');
        p.op('u');
        p.text("specifications");
        p.global("pyannote.audio.core.task", "Specifications");
        p.op(')');
        p.op('\x81');
        p.op('}');
        p.op('(');
        p.text("problem");
        p.global("pyannote.audio.core.task", "Problem");
        p.op('(');
        p.integer(1);
        p.op('t');
        p.op('R');
        p.text("duration");
        p.real(3.0);
        p.text("classes");
        p.op(']');
        p.op('(');
        p.text("speaker#1");
        p.text("speaker#2");
        p.op('e');
        p.op('u');
        p.op('b');
        p.op('u');
        p.text("callbacks");
        p.op('}');
        p.op('(');
        p.text("best_model_score");
        // 'R' needs a callable below its argument tuple. It comes from memo slot 1, which is why
        // memoRebuild is set above.
        p.get(1);
        p.op('(');
        p.op('(');
        p.text("storage");
        p.global("torch", "FloatStorage");
        p.text("extra");
        p.text("cpu");
        p.integer(1);
        p.op('t');
        p.op('Q');
        p.integer(0);
        p.op(')');
        p.op(')');
        p.op('\x89');
        p.emptyOrderedDict();
        p.op('t');
        p.op('R');
        p.op('u');
        p.text("optimizer_states");
        p.op(']');
        p.text("hyper_parameters");
        p.op('}');
        p.op('(');
        p.text("sample_rate");
        p.integer(16000);
        p.text("window_type");
        p.text("hamming");
        p.op('u');
        p.op('u');
        const float score = 0.5f;
        // The key must equal the one in the persistent id above; the empty size tuple there means
        // one float, hence 4 bytes.
        storages.emplace_back("extra", std::string(reinterpret_cast<const char*>(&score), 4));
    }
    p.op('.');
    return vesmar::test::torchArchive("pytorch_model", p.bytes(), storages, false);
}

void TinyWeSpeaker::write(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = checkpoint();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good(), "write");
}

} // namespace vesmar::speakers::test
