/*
 * Loads a ResNet speaker model from a PyTorch checkpoint and turns filterbank features into an
 * embedding vector. Loading checks tensor shapes and values, folds each batch norm into its
 * convolution and packs the weights for the CPU level; the result is shared as const. embed then
 * runs the stem and the residual blocks, pools mean and deviation over time, and applies a final
 * linear layer. Its activations live in four member buffers that are reused between calls, so one
 * network can serve only one embed at a time.
 */
#include "speakers/EmbeddingNetwork.h"

#include "common/Kernels.h"
#include "common/ReleasedMemory.h"
#include "common/MappedFile.h"
#include "common/TorchCheckpoint.h"
#include "speakers/KaldiFilterbank.h"

#include <algorithm>
#include <cmath>

namespace vesmar::speakers {

namespace {

using engines::CpuLevel;
using engines::TorchCheckpoint;

// PyTorch's default for batch norm. It is not among the tensors read here, so it has to match the
// value the model was trained with.
constexpr float batchNormEpsilon = 1e-5f;

// Formats a shape for error messages, such as [32, 1, 3, 3].
std::string shapeText(const std::vector<std::int64_t>& shape)
{
    std::string s = "[";
    for (std::size_t i = 0; i < shape.size(); ++i)
        s += (i ? ", " : "") + std::to_string(shape[i]);
    return s + "]";
}

// Keeps a reference to the checkpoint, which must outlive the reader.
class Reader {
public:
    explicit Reader(const TorchCheckpoint& checkpoint) : checkpoint_(checkpoint) {}

    bool has(const std::string& name) const { return checkpoint_.find(name) != nullptr; }

    std::expected<std::vector<float>, std::string> read(const std::string& name, const std::vector<std::int64_t>& shape) const
    {
        const auto* t = checkpoint_.find(name);
        if (!t)
            return std::unexpected("the speaker model lacks " + name);
        // An exact match is required because the callers index the values by the expected shape
        // without further checks.
        if (t->shape != shape)
            return std::unexpected("the speaker model's " + name + " has the shape " + shapeText(t->shape) + ", not " +
                                   shapeText(shape));
        auto values = checkpoint_.readFloats(name);
        if (!values)
            return std::unexpected(values.error());
        // One NaN or infinity in the weights would spread through the sums of the network, so it
        // is refused at load time.
        for (float v : *values)
            if (!std::isfinite(v))
                return std::unexpected("the speaker model's " + name + " holds a value that is not a number");
        return values;
    }

    // A bias-free convolution followed by a batch norm, folded into one.
    std::expected<FoldedConvolution, std::string> convolution(const std::string& conv, const std::string& norm, int inputs,
                                                              int outputs, int kernel, int stride) const
    {
        auto w = read(conv + ".weight", {outputs, inputs, kernel, kernel});
        if (!w)
            return std::unexpected(w.error());
        std::vector<float> gamma, beta, mean, var;
        // Reads the four per-channel tensors of the norm, each with one value per output channel,
        // into the vector paired with its name.
        for (auto [field, out] : {std::pair{".weight", &gamma}, {".bias", &beta}, {".running_mean", &mean},
                                   {".running_var", &var}}) {
            auto v = read(norm + field, {outputs});
            if (!v)
                return std::unexpected(v.error());
            *out = std::move(*v);
        }
        FoldedConvolution c;
        c.inputs = inputs;
        c.outputs = outputs;
        c.kernel = kernel;
        c.stride = stride;
        const std::int64_t depth = c.depth();
        c.weights.resize(static_cast<std::size_t>(outputs * depth));
        c.bias.resize(static_cast<std::size_t>(outputs));
        for (int o = 0; o < outputs; ++o) {
            // read lets any finite value through; a negative variance could make the square root
            // below NaN.
            if (var[static_cast<std::size_t>(o)] < 0)
                return std::unexpected("the speaker model's " + norm + ".running_var is negative");
            // The norm computes gamma * (v - mean) / sqrt(var + epsilon) + beta, which is linear
            // in v, so it can be merged into the weights and a bias. With gamma 2, var 4, mean 3
            // and beta 1, scale is about 1 and the bias about 1 - 3 = -2.
            const float scale = gamma[static_cast<std::size_t>(o)] / std::sqrt(var[static_cast<std::size_t>(o)] + batchNormEpsilon);
            c.bias[static_cast<std::size_t>(o)] = beta[static_cast<std::size_t>(o)] - mean[static_cast<std::size_t>(o)] * scale;
            // Also reorders from PyTorch's (output, input, row, column) to input channel fastest,
            // as the planes are stored. With 2 inputs and kernel 3, output 0, input 1, row 0,
            // column 2 moves from index 11 to 5.
            for (int i = 0; i < inputs; ++i)
                for (int y = 0; y < kernel; ++y)
                    for (int x = 0; x < kernel; ++x)
                        c.weights[static_cast<std::size_t>(o * depth + (y * kernel + x) * inputs + i)] =
                            (*w)[static_cast<std::size_t>(((o * inputs + i) * kernel + y) * kernel + x)] * scale;
        }
        return c;
    }

private:
    const TorchCheckpoint& checkpoint_;
};

// The plain weights are kept beside the packed ones, so packing can be repeated for another level.
// Block 0 leaves packed empty, and the network then uses the plain weights.
void pack(FoldedConvolution& c, CpuLevel level)
{
    c.block = channelBlock(level, c.outputs);
    c.packed = c.block ? packConvolution(c.weights, c.outputs, c.depth(), c.block) : std::vector<float>{};
}

// Clears the one-pixel border of a (height + 2) x (width + 2) x channels plane.
void clearBorder(float* plane, std::int64_t height, std::int64_t width, std::int64_t channels)
{
    // Clears the whole top and bottom rows, then the first and last pixel of each row between. The
    // interior is left to whoever fills the plane.
    const std::int64_t row = (width + 2) * channels;
    std::fill(plane, plane + row, 0.0f);
    std::fill(plane + (height + 1) * row, plane + (height + 2) * row, 0.0f);
    for (std::int64_t y = 1; y <= height; ++y) {
        std::fill(plane + y * row, plane + y * row + channels, 0.0f);
        std::fill(plane + y * row + (width + 1) * channels, plane + (y + 1) * row, 0.0f);
    }
}

std::int64_t halved(std::int64_t n, int stride)
{
    // Must agree with the output size that speakers::convolve works out, or the border would be
    // cleared in the wrong place: 80 gives 40 and 5 gives 3 in both.
    return stride == 1 ? n : (n + 1) / 2; // kernel 3 with padding 1, or kernel 1, both at stride 2
}

} // namespace

int SpeakerModel::pooledFrequencies() const
{
    // Three of the four stages halve the mel axis. The halving rounds up and this division rounds
    // down, so they agree only when melBins is a multiple of 8.
    return melBins / 8;
}

int SpeakerModel::pooledLength() const
{
    // Mean and deviation for each channel and frequency, the last stage having 8 times the stem's
    // channels. With 32 channels and 10 frequencies that is 2 * 32 * 8 * 10 = 5120.
    return 2 * channels * 8 * pooledFrequencies();
}

// Has to run again whenever model.level changes, because the block sizes follow from it.
void packSpeakerModel(SpeakerModel& model)
{
    pack(model.stem, model.level);
    for (auto& block : model.blocks) {
        pack(block.first, model.level);
        pack(block.second, model.level);
        if (block.projected)
            pack(block.shortcut, model.level);
    }
}

std::expected<std::shared_ptr<const SpeakerModel>, std::string> loadSpeakerModel(const TorchCheckpoint& checkpoint,
                                                                                 CpuLevel level)
{
    const Reader r(checkpoint);
    const auto* stem = checkpoint.find("resnet.conv1.weight");
    if (!stem)
        return std::unexpected(std::string("the speaker model lacks resnet.conv1.weight (not a WeSpeaker ResNet checkpoint)"));
    // The channel count is taken from the file, so it is bounded before the cast to int and before
    // later stages multiply it by up to 8. The stem's other dimensions are checked when it is read
    // below.
    if (stem->shape.size() != 4 || stem->shape[0] < 1 || stem->shape[0] > 4096)
        return std::unexpected("the speaker model's resnet.conv1.weight has the shape " + shapeText(stem->shape));
    auto model = engines::makeSharedModel<SpeakerModel>();
    model->level = level;
    model->channels = static_cast<int>(stem->shape[0]);
    auto s = r.convolution("resnet.conv1", "resnet.bn1", 1, model->channels, 3, 1);
    if (!s)
        return std::unexpected(s.error());
    model->stem = std::move(*s);

    int inputs = model->channels;
    for (int stage = 0; stage < 4; ++stage) {
        // Channels double with each stage: 32 at the stem gives 32, 64, 128 and 256.
        const int outputs = model->channels << stage;
        int count = 0;
        for (;; ++count) {
            const std::string p = "resnet.layer" + std::to_string(stage + 1) + "." + std::to_string(count) + ".";
            // The number of blocks is not stored but found by probing names; the first missing
            // index ends the stage.
            if (!r.has(p + "conv1.weight"))
                break;
            ResidualBlock block;
            // Only the first block of stages 2 to 4 halves the resolution.
            const int stride = count == 0 && stage > 0 ? 2 : 1;
            auto first = r.convolution(p + "conv1", p + "bn1", inputs, outputs, 3, stride);
            if (!first)
                return std::unexpected(first.error());
            auto second = r.convolution(p + "conv2", p + "bn2", outputs, outputs, 3, 1);
            if (!second)
                return std::unexpected(second.error());
            block.first = std::move(*first);
            block.second = std::move(*second);
            // The residual is added value by value, so when stride or channel count changes the
            // shape, a 1x1 convolution has to bring the input to the output's shape. The first
            // stage keeps both and needs none.
            block.projected = stride != 1 || inputs != outputs;
            if (block.projected) {
                auto shortcut = r.convolution(p + "shortcut.0", p + "shortcut.1", inputs, outputs, 1, stride);
                if (!shortcut)
                    return std::unexpected(shortcut.error());
                block.shortcut = std::move(*shortcut);
            }
            model->blocks.push_back(std::move(block));
            inputs = outputs;
        }
        // Every stage needs a block. This also guarantees that blocks is not empty when embed asks
        // for the last one.
        if (count == 0)
            return std::unexpected("the speaker model lacks resnet.layer" + std::to_string(stage + 1) + ".0.conv1.weight");
        model->stageBlocks.push_back(count);
    }

    const auto* out = checkpoint.find("resnet.seg_1.weight");
    if (!out || out->shape.size() != 2)
        return std::unexpected(std::string("the speaker model lacks resnet.seg_1.weight"));
    model->embedding = static_cast<int>(out->shape[0]);
    if (model->embedding < 1)
        return std::unexpected(std::string("the speaker model's embedding is empty"));
    // The expected width comes from the stem's channels and melBins, so a checkpoint made for
    // another feature size is refused here.
    auto w = r.read("resnet.seg_1.weight", {model->embedding, model->pooledLength()});
    if (!w)
        return std::unexpected(w.error());
    auto b = r.read("resnet.seg_1.bias", {model->embedding});
    if (!b)
        return std::unexpected(b.error());
    model->outWeights = std::move(*w);
    model->outBias = std::move(*b);

    // Packing changes the model, so it comes before the pointer is handed out as const.
    packSpeakerModel(*model);
    return std::shared_ptr<const SpeakerModel>(std::move(model));
}

std::expected<std::shared_ptr<const SpeakerModel>, std::string> loadSpeakerModel(const std::string& path)
{
    auto file = engines::MappedFile::open(path);
    if (!file)
        return std::unexpected(file.error());
    if (file->bytes().empty())
        return std::unexpected(std::string("the speaker model file is empty"));
    // The checkpoint is opened over the mapped bytes, so file must live until loading is done. The
    // model keeps its own vectors and does not need the mapping afterwards.
    auto checkpoint = TorchCheckpoint::open(file->bytes());
    if (!checkpoint)
        return std::unexpected(checkpoint.error());
    return loadSpeakerModel(*checkpoint, engines::bestCpuLevel());
}

SpeakerNetwork::SpeakerNetwork(std::shared_ptr<const SpeakerModel> model) : model_(std::move(model)) {}

// Activations are (height, width, channels) planes with channels fastest and a zero border:
// height is the mel axis, width is time.
void SpeakerNetwork::convolve(const FoldedConvolution& conv, const float* in, std::int64_t height, std::int64_t width,
                              float* out, const float* residual, bool relu)
{
    ConvolutionJob job;
    job.in = {in, height, width, conv.inputs};
    job.kernel = conv.kernel;
    job.stride = conv.stride;
    job.outputs = conv.outputs;
    job.block = conv.block;
    // Must follow the same choice as job.block, which tells the kernels how these weights are laid
    // out.
    job.weights = conv.block ? conv.packed.data() : conv.weights.data();
    job.bias = conv.bias.data();
    job.residual = residual;
    job.relu = relu;
    job.out = out;
    // The buffers are reused for planes of other shapes, so old values may lie where this plane's
    // border falls. The kernels write only the interior, and the next convolution reads the border
    // as zeros.
    clearBorder(out, halved(height, conv.stride), halved(width, conv.stride), conv.outputs);
    speakers::convolve(model_->level, job);
}

// Expects frames rows of melBins values, one row per time step, with at least one frame, since the
// pooling divides by the length.
std::vector<float> SpeakerNetwork::embed(std::span<const float> features, std::int64_t frames)
{
    const SpeakerModel& m = *model_;
    std::int64_t h = melBins, w = frames;
    // Buffers grow but never shrink, so repeated calls of similar length do not allocate again.
    // Old contents remain.
    const auto need = [](std::vector<float>& v, std::int64_t n) {
        if (static_cast<std::int64_t>(v.size()) < n)
            v.resize(static_cast<std::size_t>(n));
    };
    // The first stage's planes are the largest; every later stage halves both axes and
    // doubles the channels.
    const std::int64_t largest = (h + 2) * (w + 2) * m.channels;
    need(a_, largest);
    need(b_, largest);
    need(c_, largest);
    need(d_, largest);
    // The input plane: (mel, time) with one channel.
    clearBorder(d_.data(), h, w, 1);
    // Transposes from time rows to mel rows and skips the border. With w = 100, bin 1 at time 2
    // goes to 2 * 102 + 3 = 207.
    for (std::int64_t t = 0; t < w; ++t)
        for (std::int64_t f = 0; f < h; ++f)
            d_[static_cast<std::size_t>((f + 1) * (w + 2) + t + 1)] = features[static_cast<std::size_t>(t * melBins + f)];
    convolve(m.stem, d_.data(), h, w, a_.data(), nullptr, true);
    float* x = a_.data();
    float* mid = b_.data();
    float* y = c_.data();
    // d_ held the input plane, which nothing reads once the stem has run, so it can serve as the
    // shortcut's output.
    float* shortcut = d_.data();
    for (const ResidualBlock& block : m.blocks) {
        const std::int64_t oh = halved(h, block.first.stride), ow = halved(w, block.first.stride);
        convolve(block.first, x, h, w, mid, nullptr, true);
        // Without a projection the block's own input is the residual. It is read while the second
        // convolution writes, which is why that one writes to y and not over x.
        const float* residual = x;
        if (block.projected) {
            // No ReLU here: the activation comes once, after the second convolution has added the
            // residual.
            convolve(block.shortcut, x, h, w, shortcut, nullptr, false);
            residual = shortcut;
        }
        convolve(block.second, mid, oh, ow, y, residual, true);
        // The block's output becomes the next block's input, and the old input buffer is free to
        // be written.
        std::swap(x, y);
        h = oh;
        w = ow;
    }

    // Mean and unbiased deviation over time for each (channel, frequency), channel-major.
    const std::int64_t channels = m.blocks.back().second.outputs;
    const std::int64_t pooled = channels * h;
    std::vector<float> stats(static_cast<std::size_t>(2 * pooled));
    for (std::int64_t f = 0; f < h; ++f)
        for (std::int64_t c = 0; c < channels; ++c) {
            // Sums in double, which keeps rounding error small over long recordings.
            double sum = 0;
            for (std::int64_t t = 0; t < w; ++t)
                sum += x[((f + 1) * (w + 2) + t + 1) * channels + c];
            const double mean = sum / static_cast<double>(w);
            double squares = 0;
            for (std::int64_t t = 0; t < w; ++t) {
                const double d = x[((f + 1) * (w + 2) + t + 1) * channels + c] - mean;
                squares += d * d;
            }
            // Means fill the first half and deviations the second, both ordered by channel, then
            // frequency. With 256 channels and h = 10, channel 3 at frequency 4 has its mean at 34
            // and its deviation at 2560 + 34 = 2594.
            stats[static_cast<std::size_t>(c * h + f)] = static_cast<float>(mean);
            // A single time step has no unbiased deviation (0 / 0), so 0 is used. This happens for
            // up to 8 input frames: 8 halves to 4, 2 and 1, while 9 gives 5, 3 and 2.
            stats[static_cast<std::size_t>(pooled + c * h + f)] =
                w > 1 ? static_cast<float>(std::sqrt(squares / static_cast<double>(w - 1))) : 0.0f;
        }
    std::vector<float> embedding(static_cast<std::size_t>(m.embedding));
    // Each output is one row of the weight matrix times the statistics, plus its bias. The row
    // length 2 * pooled has to equal pooledLength, the width checked at loading. The vector is not
    // scaled to unit length.
    for (int e = 0; e < m.embedding; ++e)
        embedding[static_cast<std::size_t>(e)] =
            m.outBias[static_cast<std::size_t>(e)] +
            engines::dotRow(engines::TensorType::f32, m.outWeights.data() + static_cast<std::int64_t>(e) * 2 * pooled,
                            stats.data(), 2 * pooled);
    return embedding;
}

} // namespace vesmar::speakers
