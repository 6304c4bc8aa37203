#include "parakeet/ParakeetModel.h"

#include "common/Gemm.h"
#include "common/Kernels.h"
#include "common/ReleasedMemory.h"
#include "common/TarArchive.h"
#include "common/TorchCheckpoint.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace vesmar::parakeet {

WeightForm bestWeightForm()
{
    return engines::hasSimdKernels() ? WeightForm::int8 : WeightForm::half;
}

Linear makeLinear(std::int64_t out, std::int64_t in, const std::vector<float>& weights, std::vector<float> bias,
                  WeightForm form)
{
    Linear l;
    l.in = in;
    l.out = out;
    l.bias = std::move(bias);
    if (form == WeightForm::int8 && engines::hasSimdKernels() && !weights.empty()) {
        l.quantized = engines::packInt8Weights(engines::bestCpuLevel(), out, in, weights.data(), in);
        return l;
    }
    std::vector<std::uint16_t> rows(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        rows[i] = engines::floatToHalf(weights[i]);
    const engines::CpuLevel level = engines::bestCpuLevel();
    if (engines::hasSimdKernels(level) && !rows.empty()) {
        l.level = level;
        l.weight.assign(static_cast<std::size_t>(engines::packedWeightsSize(level, out, in)), 0);
        engines::packWeights(level, out, in, rows.data(), in, l.weight.data(), 0, engines::weightPanels(level, out));
    } else {
        l.weight = std::move(rows);
    }
    return l;
}

void quantizeStepWeights(ParakeetModel& model)
{
    const auto quantize = [](FloatLinear& l) {
        if (l.in % engines::blockLength(engines::TensorType::q8_0) != 0 || l.weight.empty())
            return;
        const std::size_t stride = engines::rowBytes(engines::TensorType::q8_0, l.in);
        l.stepRows.resize(stride * static_cast<std::size_t>(l.out));
        for (std::int64_t r = 0; r < l.out; ++r)
            engines::quantizeRow(engines::TensorType::q8_0, l.weight.data() + r * l.in,
                                 l.stepRows.data() + stride * static_cast<std::size_t>(r), l.in);
    };
    for (LstmLayer& l : model.lstm) {
        quantize(l.input);
        quantize(l.hidden);
    }
    quantize(model.jointPrediction);
    quantize(model.jointOutput);
}

std::int64_t ParakeetModel::weightBytes() const
{
    std::int64_t bytes = 0;
    const auto add = [&](const Linear& l) {
        bytes += static_cast<std::int64_t>(l.weight.size() * 2 + l.bias.size() * 4) + l.quantized.bytes();
    };
    const auto addFloat = [&](const FloatLinear& l) {
        bytes += static_cast<std::int64_t>((l.weight.size() + l.bias.size()) * 4 + l.stepRows.size());
    };
    addFloat(subsampling.pointwise1);
    addFloat(subsampling.pointwise2);
    add(subsampling.projection);
    for (const ConformerLayer& l : layers)
        for (const Linear* m : {&l.feedForward1In, &l.feedForward1Out, &l.queryKeyValue, &l.output,
                                &l.position, &l.pointwise1, &l.pointwise2, &l.feedForward2In, &l.feedForward2Out})
            add(*m);
    bytes += static_cast<std::int64_t>(embedding.size() * 4);
    for (const LstmLayer& l : lstm) {
        addFloat(l.input);
        addFloat(l.hidden);
    }
    addFloat(jointEncoder);
    addFloat(jointPrediction);
    addFloat(jointOutput);
    return bytes;
}

namespace {

using engines::TorchCheckpoint;

// Reads tensors by name and shape; the first problem is kept and later reads do nothing.
class WeightReader {
public:
    WeightReader(const TorchCheckpoint& checkpoint, WeightForm form) : checkpoint_(checkpoint), form_(form) {}
    WeightForm form() const { return form_; }

    bool has(const std::string& name) const { return checkpoint_.find(name) != nullptr; }
    std::optional<std::vector<std::int64_t>> shape(const std::string& name) const
    {
        const auto* t = checkpoint_.find(name);
        if (!t)
            return std::nullopt;
        return t->shape;
    }

    std::vector<float> floats(const std::string& name, std::vector<std::int64_t> expectedShape)
    {
        if (!error_.empty())
            return {};
        const auto* t = checkpoint_.find(name);
        if (!t) {
            error_ = "the checkpoint lacks " + name;
            return {};
        }
        if (t->shape != expectedShape) {
            std::ostringstream s;
            s << "the tensor " << name << " has shape (";
            for (std::size_t i = 0; i < t->shape.size(); ++i)
                s << (i ? ", " : "") << t->shape[i];
            s << "), not the expected (";
            for (std::size_t i = 0; i < expectedShape.size(); ++i)
                s << (i ? ", " : "") << expectedShape[i];
            s << ")";
            error_ = s.str();
            return {};
        }
        auto values = checkpoint_.readFloats(name);
        if (!values) {
            error_ = values.error();
            return {};
        }
        return std::move(*values);
    }
    std::vector<float> optionalFloats(const std::string& name, std::vector<std::int64_t> expectedShape)
    {
        return has(name) ? floats(name, std::move(expectedShape)) : std::vector<float>{};
    }

    Linear linear(const std::string& prefix, std::int64_t out, std::int64_t in, bool convolution = false)
    {
        std::vector<std::int64_t> shape{out, in};
        if (convolution)
            shape.push_back(1);
        const auto w = floats(prefix + ".weight", shape);
        if (!error_.empty())
            return {};
        return makeLinear(out, in, w, optionalFloats(prefix + ".bias", {out}), form_);
    }
    FloatLinear floatLinear(const std::string& weight, const std::string& bias, std::int64_t out, std::int64_t in)
    {
        FloatLinear l;
        l.in = in;
        l.out = out;
        l.weight = floats(weight, {out, in});
        l.bias = bias.empty() ? std::vector<float>{} : optionalFloats(bias, {out});
        return l;
    }
    Norm norm(const std::string& prefix, std::int64_t width)
    {
        return {floats(prefix + ".weight", {width}), floats(prefix + ".bias", {width})};
    }

    const std::string& error() const { return error_; }

private:
    const TorchCheckpoint& checkpoint_;
    WeightForm form_;
    std::string error_;
};

// model_config.yaml as NeMo writes it (block style, `${a.b}` references to other keys), read
// by dotted paths. Missing keys take NeMo's defaults at the call; numbers are checked into
// range, and a value out of range is an error naming its key.
class ModelConfig {
public:
    static std::expected<ModelConfig, std::string> parse(const std::string& text)
    {
        try {
            ModelConfig c;
            c.root_ = YAML::Load(text);
            if (!c.root_.IsMap())
                return std::unexpected(std::string("model_config.yaml is not a map of settings"));
            return c;
        } catch (const YAML::Exception& e) {
            return std::unexpected("model_config.yaml is not readable: " + e.msg);
        }
    }

    std::expected<std::string, std::string> text(const std::string& path, const std::string& fallback) const
    {
        const auto found = find(path);
        if (!found || !*found)
            return found ? std::expected<std::string, std::string>(fallback) : std::unexpected(found.error());
        const auto& [node, key] = **found;
        if (!node.IsScalar())
            return std::unexpected(invalid(key, "is not a single value"));
        return node.Scalar();
    }

    std::expected<bool, std::string> flag(const std::string& path, bool fallback) const
    {
        const auto found = find(path);
        if (!found || !*found)
            return found ? std::expected<bool, std::string>(fallback) : std::unexpected(found.error());
        const auto& [node, key] = **found;
        bool value = false;
        if (!node.IsScalar() || !YAML::convert<bool>::decode(node, value))
            return std::unexpected(invalid(key, "is not true or false"));
        return value;
    }

    std::expected<int, std::string> integer(const std::string& path, int fallback) const
    {
        const auto found = find(path);
        if (!found || !*found)
            return found ? std::expected<int, std::string>(fallback) : std::unexpected(found.error());
        const auto& [node, key] = **found;
        const auto value = node.IsScalar() ? toInt(node.Scalar()) : std::nullopt;
        if (!value)
            return std::unexpected(invalid(key, "is not a whole number within range"));
        return *value;
    }

    // A list of whole numbers, with the key that holds it; none when the key is absent.
    std::expected<std::optional<std::pair<std::vector<int>, std::string>>, std::string>
    integers(const std::string& path) const
    {
        const auto found = find(path);
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            return std::nullopt;
        const auto& [node, key] = **found;
        if (!node.IsSequence())
            return std::unexpected(invalid(key, "is not a list"));
        std::vector<int> out;
        for (const YAML::Node& item : node) {
            const auto value = item.IsScalar() ? toInt(item.Scalar()) : std::nullopt;
            if (!value)
                return std::unexpected(invalid(key, "holds a value that is not a whole number within range"));
            out.push_back(*value);
        }
        return std::pair{std::move(out), key};
    }

private:
    struct Found {
        YAML::Node node;
        std::string key; // where the value is written, after references
    };

    static std::string invalid(const std::string& key, const char* what)
    {
        return "model_config.yaml: " + key + " " + what;
    }

    static std::optional<int> toInt(std::string_view text)
    {
        if (text.starts_with('+'))
            text.remove_prefix(1);
        int value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    // The value at a dotted path, following references; none when absent or null.
    std::expected<std::optional<Found>, std::string> find(const std::string& path, int depth = 0) const
    {
        try {
            const auto node = below(root_, path);
            if (!node)
                return std::nullopt;
            if (node->IsScalar()) {
                const std::string& v = node->Scalar();
                if (v.starts_with("${") && v.ends_with("}") && v.find('$', 1) == std::string::npos) {
                    if (depth >= 8)
                        return std::unexpected(invalid(path, "refers round in a circle"));
                    return find(v.substr(2, v.size() - 3), depth + 1);
                }
            }
            return Found{*node, path};
        } catch (const YAML::Exception& e) {
            return std::unexpected(invalid(path, "cannot be read") + ": " + e.msg);
        }
    }

    // Nodes are only ever constructed here, never assigned: assigning a node writes into the tree.
    static std::optional<YAML::Node> below(const YAML::Node& node, std::string_view path)
    {
        if (!node.IsDefined() || node.IsNull())
            return std::nullopt;
        if (path.empty())
            return node;
        if (!node.IsMap())
            return std::nullopt;
        const auto dot = std::min(path.find('.'), path.size());
        const YAML::Node child = node[std::string(path.substr(0, dot))];
        return below(child, dot < path.size() ? path.substr(dot + 1) : std::string_view());
    }

    YAML::Node root_;
};

std::string asText(std::span<const std::byte> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Protobuf varint; false when it runs past the end.
bool readVarint(const std::string& b, std::size_t& pos, std::uint64_t& value)
{
    value = 0;
    for (int shift = 0; shift < 64 && pos < b.size(); shift += 7) {
        const auto byte = static_cast<std::uint8_t>(b[pos++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool skipField(const std::string& b, std::size_t& pos, std::uint64_t wireType)
{
    std::uint64_t n = 0;
    switch (wireType) {
    case 0: return readVarint(b, pos, n);
    case 1: pos += 8; return pos <= b.size();
    case 5: pos += 4; return pos <= b.size();
    case 2:
        if (!readVarint(b, pos, n) || n > b.size() - pos)
            return false;
        pos += static_cast<std::size_t>(n);
        return true;
    default: return false;
    }
}

} // namespace

std::expected<std::vector<std::string>, std::string> readSentencePieces(const std::string& b)
{
    // ModelProto: field 1 repeats SentencePiece { 1: piece, 2: score, 3: type }.
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    const std::string bad = "damaged SentencePiece model";
    while (pos < b.size()) {
        std::uint64_t tag = 0;
        if (!readVarint(b, pos, tag))
            return std::unexpected(bad);
        if (tag >> 3 != 1 || (tag & 7) != 2) {
            if (!skipField(b, pos, tag & 7))
                return std::unexpected(bad);
            continue;
        }
        std::uint64_t length = 0;
        if (!readVarint(b, pos, length) || length > b.size() - pos)
            return std::unexpected(bad);
        const std::string message = b.substr(pos, static_cast<std::size_t>(length));
        pos += static_cast<std::size_t>(length);
        std::string piece;
        std::uint64_t type = 1;
        std::size_t p = 0;
        while (p < message.size()) {
            std::uint64_t t = 0;
            if (!readVarint(message, p, t))
                return std::unexpected(bad);
            if (t >> 3 == 1 && (t & 7) == 2) {
                std::uint64_t n = 0;
                if (!readVarint(message, p, n) || n > message.size() - p)
                    return std::unexpected(bad);
                piece = message.substr(p, static_cast<std::size_t>(n));
                p += static_cast<std::size_t>(n);
            } else if (t >> 3 == 3 && (t & 7) == 0) {
                if (!readVarint(message, p, type))
                    return std::unexpected(bad);
            } else if (!skipField(message, p, t & 7)) {
                return std::unexpected(bad);
            }
        }
        // Control pieces (<s>, </s>) and unknown ones carry no text of their own.
        if (type == 3)
            piece.clear();
        std::string text;
        for (std::size_t i = 0; i < piece.size();) {
            if (piece.compare(i, 3, "\xe2\x96\x81") == 0) {
                text.push_back(' ');
                i += 3;
            } else {
                text.push_back(piece[i++]);
            }
        }
        pieces.push_back(std::move(text));
    }
    if (pieces.empty())
        return std::unexpected(std::string("the SentencePiece model has no pieces"));
    return pieces;
}

std::expected<std::shared_ptr<const ParakeetModel>, std::string>
loadParakeetModel(const std::string& path, const std::function<void(double)>& progress, WeightForm form)
{
    const auto report = [&](double f) {
        if (progress)
            progress(f);
    };
    auto tar = engines::TarArchive::open(path, [](const std::string& name) {
        return name.ends_with("model_config.yaml") || name.ends_with("model_weights.ckpt") ||
               name.ends_with("tokenizer.model");
    }, mostUnpackedNemoBytes);
    if (!tar)
        return std::unexpected(tar.error());
    const auto* config = tar->findEnding("model_config.yaml");
    const auto* weights = tar->findEnding("model_weights.ckpt");
    const engines::TarArchive::Member* tokenizer = nullptr;
    for (const auto& m : tar->members())
        if (m.name.ends_with("tokenizer.model"))
            tokenizer = &m;
    if (!config || !weights || !tokenizer)
        return std::unexpected(std::string("not a speech model file: it lacks ") +
                               (!config ? "model_config.yaml" : !weights ? "model_weights.ckpt" : "the tokenizer"));
    report(0.05);

    auto yaml = ModelConfig::parse(asText(config->data));
    if (!yaml)
        return std::unexpected(yaml.error());
    // NeMo's encoder defaults where the file says nothing.
    const auto attention = yaml->text("encoder.self_attention_model", "rel_pos");
    const auto subsampling = yaml->text("encoder.subsampling", "striding");
    const auto factor = yaml->integer("encoder.subsampling_factor", 4);
    const auto scalesInput = yaml->flag("encoder.xscaling", true);
    for (const auto* e : {&attention, &subsampling})
        if (!*e)
            return std::unexpected(e->error());
    if (!factor)
        return std::unexpected(factor.error());
    if (!scalesInput)
        return std::unexpected(scalesInput.error());
    if (*attention != "rel_pos")
        return std::unexpected("unsupported attention " + *attention);
    if (*subsampling != "dw_striding")
        return std::unexpected("unsupported subsampling " + *subsampling);
    if (*factor != 8)
        return std::unexpected("unsupported subsampling factor " + std::to_string(*factor));

    auto pieces = readSentencePieces(asText(tokenizer->data));
    if (!pieces)
        return std::unexpected(pieces.error());

    auto checkpoint = TorchCheckpoint::open(weights->data);
    if (!checkpoint)
        return std::unexpected(checkpoint.error());
    report(0.1);

    auto model = engines::makeSharedModel<ParakeetModel>();
    ModelDimensions& d = model->dims;
    WeightReader r(*checkpoint, form);
    d.scalesInput = *scalesInput;

    const auto need = [&](const std::string& name) -> std::vector<std::int64_t> {
        auto s = r.shape(name);
        return s ? *s : std::vector<std::int64_t>{};
    };
    const auto fb = need("preprocessor.featurizer.fb");
    const auto conv0 = need("encoder.pre_encode.conv.0.weight");
    const auto projection = need("encoder.pre_encode.out.weight");
    const auto biasU = need("encoder.layers.0.self_attn.pos_bias_u");
    const auto ff = need("encoder.layers.0.feed_forward1.linear1.weight");
    const auto dw = need("encoder.layers.0.conv.depthwise_conv.weight");
    const auto embed = need("decoder.prediction.embed.weight");
    const auto jointEnc = need("joint.enc.weight");
    if (fb.size() != 3 || conv0.size() != 4 || projection.size() != 2 || biasU.size() != 2 || ff.size() != 2 ||
        dw.size() != 3 || embed.size() != 2 || jointEnc.size() != 2)
        return std::unexpected(std::string("the checkpoint lacks the tensors of a FastConformer TDT model"));
    const FeatureSettings& fs = model->features;
    if (fb[2] != fs.fftSize / 2 + 1)
        return std::unexpected(std::string("the filterbank does not match a 512-point transform"));
    d.melBins = fb[1];
    d.width = projection[0];
    d.heads = biasU[0];
    d.feedForward = ff[0];
    d.kernel = dw[2];
    d.predictionWidth = embed[1];
    d.vocabulary = embed[0] - 1;
    d.jointWidth = jointEnc[0];
    while (r.has("encoder.layers." + std::to_string(d.layers) + ".norm_out.weight"))
        ++d.layers;
    const std::int64_t channels = conv0[0];
    const std::int64_t subsampledBins = (((d.melBins + 1) / 2 + 1) / 2 + 1) / 2;
    if (d.heads <= 0 || d.width % d.heads != 0 || d.layers == 0 || d.kernel % 2 == 0 ||
        projection[1] != channels * subsampledBins || d.vocabulary <= 0)
        return std::unexpected(std::string("the checkpoint's dimensions do not fit together"));
    if (static_cast<std::int64_t>(pieces->size()) != d.vocabulary)
        return std::unexpected(std::string("the tokenizer does not match the model's vocabulary"));
    model->pieces = std::move(*pieces);

    model->filterbank = r.floats("preprocessor.featurizer.fb", {1, d.melBins, fs.fftSize / 2 + 1});
    if (r.has("preprocessor.featurizer.window")) {
        model->window = r.floats("preprocessor.featurizer.window", {fs.windowLength});
    } else {
        model->window.resize(static_cast<std::size_t>(fs.windowLength));
        for (int i = 0; i < fs.windowLength; ++i)
            model->window[static_cast<std::size_t>(i)] =
                static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (fs.windowLength - 1)));
    }

    Subsampling& s = model->subsampling;
    s.channels = channels;
    const std::string pre = "encoder.pre_encode.";
    s.conv0 = r.floats(pre + "conv.0.weight", {channels, 1, 3, 3});
    s.conv0Bias = r.floats(pre + "conv.0.bias", {channels});
    s.depthwise1 = r.floats(pre + "conv.2.weight", {channels, 1, 3, 3});
    s.depthwise1Bias = r.floats(pre + "conv.2.bias", {channels});
    s.pointwise1 = {channels, channels, r.floats(pre + "conv.3.weight", {channels, channels, 1, 1}),
                    r.floats(pre + "conv.3.bias", {channels})};
    s.pointwise2 = {channels, channels, r.floats(pre + "conv.6.weight", {channels, channels, 1, 1}),
                    r.floats(pre + "conv.6.bias", {channels})};
    s.depthwise2 = r.floats(pre + "conv.5.weight", {channels, 1, 3, 3});
    s.depthwise2Bias = r.floats(pre + "conv.5.bias", {channels});
    s.projection = r.linear(pre + "out", d.width, channels * subsampledBins);

    const std::int64_t w = d.width;
    const std::int64_t headWidth = w / d.heads;
    model->layers.resize(static_cast<std::size_t>(d.layers));
    for (std::int64_t i = 0; i < d.layers && r.error().empty(); ++i) {
        const std::string p = "encoder.layers." + std::to_string(i) + ".";
        ConformerLayer& l = model->layers[static_cast<std::size_t>(i)];
        l.feedForward1Norm = r.norm(p + "norm_feed_forward1", w);
        l.feedForward1In = r.linear(p + "feed_forward1.linear1", d.feedForward, w);
        l.feedForward1Out = r.linear(p + "feed_forward1.linear2", w, d.feedForward);
        l.attentionNorm = r.norm(p + "norm_self_att", w);
        {
            std::vector<float> weights, biases;
            bool anyBias = false;
            for (const char* m : {"linear_q", "linear_k", "linear_v"}) {
                const std::string name = p + "self_attn." + m;
                const auto part = r.floats(name + ".weight", {w, w});
                weights.insert(weights.end(), part.begin(), part.end());
                auto bias = r.optionalFloats(name + ".bias", {w});
                anyBias = anyBias || !bias.empty();
                bias.resize(static_cast<std::size_t>(w), 0.0f);
                biases.insert(biases.end(), bias.begin(), bias.end());
            }
            if (r.error().empty())
                l.queryKeyValue = makeLinear(3 * w, w, weights, anyBias ? std::move(biases) : std::vector<float>{}, r.form());
        }
        l.output = r.linear(p + "self_attn.linear_out", w, w);
        l.position = r.linear(p + "self_attn.linear_pos", w, w);
        l.biasU = r.floats(p + "self_attn.pos_bias_u", {d.heads, headWidth});
        l.biasV = r.floats(p + "self_attn.pos_bias_v", {d.heads, headWidth});
        l.convolutionNorm = r.norm(p + "norm_conv", w);
        l.pointwise1 = r.linear(p + "conv.pointwise_conv1", 2 * w, w, true);
        l.depthwise = r.floats(p + "conv.depthwise_conv.weight", {w, 1, d.kernel});
        l.depthwiseBias = r.optionalFloats(p + "conv.depthwise_conv.bias", {w});
        const auto gamma = r.floats(p + "conv.batch_norm.weight", {w});
        const auto beta = r.floats(p + "conv.batch_norm.bias", {w});
        const auto mean = r.floats(p + "conv.batch_norm.running_mean", {w});
        const auto variance = r.floats(p + "conv.batch_norm.running_var", {w});
        l.pointwise2 = r.linear(p + "conv.pointwise_conv2", w, w, true);
        l.feedForward2Norm = r.norm(p + "norm_feed_forward2", w);
        l.feedForward2In = r.linear(p + "feed_forward2.linear1", d.feedForward, w);
        l.feedForward2Out = r.linear(p + "feed_forward2.linear2", w, d.feedForward);
        l.outputNorm = r.norm(p + "norm_out", w);
        if (!r.error().empty())
            break;
        // Batch norm at inference is a per-channel scale and shift: fold it into the convolution.
        if (l.depthwiseBias.empty())
            l.depthwiseBias.assign(static_cast<std::size_t>(w), 0.0f);
        for (std::int64_t c = 0; c < w; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            const float scale = gamma[cc] / std::sqrt(variance[cc] + 1e-5f);
            for (std::int64_t k = 0; k < d.kernel; ++k)
                l.depthwise[static_cast<std::size_t>(c * d.kernel + k)] *= scale;
            l.depthwiseBias[cc] = (l.depthwiseBias[cc] - mean[cc]) * scale + beta[cc];
        }
        report(0.1 + 0.8 * static_cast<double>(i + 1) / static_cast<double>(d.layers));
    }

    const std::int64_t h = d.predictionWidth;
    model->embedding = r.floats("decoder.prediction.embed.weight", {d.vocabulary + 1, h});
    for (int i = 0; r.has("decoder.prediction.dec_rnn.lstm.weight_ih_l" + std::to_string(i)); ++i) {
        const std::string p = "decoder.prediction.dec_rnn.lstm.";
        const std::string n = std::to_string(i);
        LstmLayer l;
        l.input = r.floatLinear(p + "weight_ih_l" + n, p + "bias_ih_l" + n, 4 * h, h);
        l.hidden = r.floatLinear(p + "weight_hh_l" + n, p + "bias_hh_l" + n, 4 * h, h);
        if (l.input.bias.empty())
            l.input.bias.assign(static_cast<std::size_t>(4 * h), 0.0f);
        for (std::size_t k = 0; k < l.hidden.bias.size(); ++k)
            l.input.bias[k] += l.hidden.bias[k];
        l.hidden.bias.clear();
        model->lstm.push_back(std::move(l));
    }
    if (model->lstm.empty())
        return std::unexpected(std::string("the checkpoint lacks the prediction network"));
    model->jointEncoder = r.floatLinear("joint.enc.weight", "joint.enc.bias", d.jointWidth, w);
    model->jointPrediction = r.floatLinear("joint.pred.weight", "joint.pred.bias", d.jointWidth, h);
    std::string outputName;
    for (const auto& [name, t] : checkpoint->tensors())
        if (name.starts_with("joint.joint_net.") && name.ends_with(".weight"))
            outputName = name.substr(0, name.size() - std::string(".weight").size());
    const auto outShape = need(outputName + ".weight");
    if (outputName.empty() || outShape.size() != 2 || outShape[0] <= d.vocabulary + 1)
        return std::unexpected(std::string("the checkpoint lacks the joint network's durations"));
    model->jointOutput = r.floatLinear(outputName + ".weight", outputName + ".bias", outShape[0], d.jointWidth);
    if (!r.error().empty())
        return std::unexpected(r.error());

    // The durations the decoding uses, as NeMo looks for them; one per extra output of the joint.
    const std::int64_t durationCount = outShape[0] - d.vocabulary - 1;
    std::optional<std::pair<std::vector<int>, std::string>> durations;
    for (const char* key : {"decoding.durations", "model_defaults.tdt_durations", "loss.tdt_kwargs.durations"}) {
        auto list = yaml->integers(key);
        if (!list)
            return std::unexpected(list.error());
        if ((durations = std::move(*list)))
            break;
    }
    if (!durations)
        return std::unexpected(std::string("model_config.yaml names no durations of the TDT decoder"));
    if (static_cast<std::int64_t>(durations->first.size()) != durationCount ||
        std::ranges::any_of(durations->first, [](int v) { return v < 0; }))
        return std::unexpected("model_config.yaml: " + durations->second + " does not fit the joint network's " +
                               std::to_string(durationCount) + " durations");
    model->durations = std::move(durations->first);
    if (form == WeightForm::int8)
        quantizeStepWeights(*model);
    report(1.0);
    return std::shared_ptr<const ParakeetModel>(std::move(model));
}

} // namespace vesmar::parakeet
