#include "WeSpeakerFixture.h"

#include <zip.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vesmar::speakers::test {

namespace {

class Pickle {
public:
    void op(char c) { out_.push_back(c); }
    void global(const std::string& module, const std::string& name) { out_ += "c" + module + "\n" + name + "\n"; }
    void text(const std::string& s)
    {
        op('X');
        const auto n = static_cast<std::uint32_t>(s.size());
        out_.append(reinterpret_cast<const char*>(&n), 4);
        out_ += s;
    }
    void integer(std::int64_t v)
    {
        op('J');
        const auto n = static_cast<std::int32_t>(v);
        out_.append(reinterpret_cast<const char*>(&n), 4);
    }
    void real(double v)
    {
        op('G');
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 7; i >= 0; --i)
            out_.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
    }
    void put(std::uint8_t index)
    {
        op('q');
        out_.push_back(static_cast<char>(index));
    }
    void get(std::uint8_t index)
    {
        op('h');
        out_.push_back(static_cast<char>(index));
    }
    void tuple(const std::vector<std::int64_t>& values)
    {
        op('(');
        for (auto v : values)
            integer(v);
        op('t');
    }
    void emptyOrderedDict()
    {
        global("collections", "OrderedDict");
        op(')');
        op('R');
    }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    check(target, "zip source");
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    check(archive, "zip open");
    for (const auto& [name, bytes] : entries) {
        void* copy = std::malloc(bytes.size() + 1);
        std::memcpy(copy, bytes.data(), bytes.size());
        zip_source_t* s = zip_source_buffer(archive, copy, bytes.size(), 1);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), s, ZIP_FL_OVERWRITE);
        check(index >= 0, "zip add");
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    check(zip_close(archive) == 0, "zip close");
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(size), '\0');
    zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

} // namespace

std::map<std::string, FixtureTensor> TinyWeSpeaker::tensors() const
{
    std::mt19937 random(seed);
    std::map<std::string, FixtureTensor> t;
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
            if (b == 0 && (stage > 0 || in != out)) {
                conv(p + "shortcut.0.weight", out, in, 1);
                norm(p + "shortcut.1", out);
            }
            in = out;
        }
    }
    const std::int64_t pooled = 2 * (c * 8) * 10;
    add("resnet.seg_1.weight", {embedding, pooled}, 1.0f / std::sqrt(static_cast<float>(pooled)));
    add("resnet.seg_1.bias", {embedding}, 0.1f);
    for (const auto& name : skipTensors)
        t.erase(name);
    return t;
}

std::string TinyWeSpeaker::checkpoint() const
{
    const auto all = tensors();
    Pickle p;
    p.op('\x80');
    p.op('\x02');
    if (!plainStateDict) {
        p.op('}');
        p.op('(');
        p.text("epoch");
        p.integer(41);
        p.text("pytorch-lightning_version");
        p.text("2.0.9");
        p.text("state_dict");
    }
    p.emptyOrderedDict();
    p.op('(');
    std::vector<std::pair<std::string, std::string>> entries;
    int key = 0;
    bool rebuildKept = false;
    for (const auto& [name, tensor] : all) {
        p.text(name);
        const bool counter = name.ends_with("num_batches_tracked");
        if (foreignInStateDict && key == 3) {
            p.global("os", "system");
        } else if (rebuildKept) {
            p.get(1);
        } else {
            p.global("torch._utils", "_rebuild_tensor_v2");
            p.put(1);
            rebuildKept = true;
        }
        p.op('(');
        p.op('(');
        p.text("storage");
        p.global("torch", counter ? "LongStorage" : "FloatStorage");
        p.text(std::to_string(key));
        p.text("cpu");
        p.integer(static_cast<std::int64_t>(tensor.values.size()));
        p.op('t');
        p.op('Q');
        p.integer(0);
        p.tuple(tensor.shape);
        std::vector<std::int64_t> stride(tensor.shape.size());
        std::int64_t s = 1;
        for (std::size_t i = tensor.shape.size(); i-- > 0;) {
            stride[i] = s;
            s *= tensor.shape[i];
        }
        p.tuple(stride);
        p.op('\x89');
        p.emptyOrderedDict();
        p.op('t');
        p.op('R');
        std::string data;
        for (float v : tensor.values) {
            if (counter) {
                const auto n = static_cast<std::int64_t>(v);
                data.append(reinterpret_cast<const char*>(&n), 8);
            } else {
                data.append(reinterpret_cast<const char*>(&v), 4);
            }
        }
        entries.emplace_back("pytorch_model/data/" + std::to_string(key), std::move(data));
        ++key;
    }
    p.op('u');
    p.op('}');
    p.text("_metadata");
    p.emptyOrderedDict();
    p.op('s');
    p.op('b');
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
        entries.emplace_back("pytorch_model/data/extra", std::string(reinterpret_cast<const char*>(&score), 4));
    }
    p.op('.');
    entries.insert(entries.begin(), {"pytorch_model/data.pkl", p.bytes()});
    entries.emplace_back("pytorch_model/version", "3\n");
    return zipOf(entries);
}

void TinyWeSpeaker::write(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = checkpoint();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good(), "write");
}

} // namespace vesmar::speakers::test
