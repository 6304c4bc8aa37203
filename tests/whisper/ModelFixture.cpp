#include "ModelFixture.h"

#include <algorithm>
#include <fstream>
#include <random>

namespace vesmar::whisper::test {

using namespace engines;

namespace {

void put32(std::string& out, std::int32_t v)
{
    out.append(reinterpret_cast<const char*>(&v), 4);
}

void putFloat(std::string& out, float v)
{
    out.append(reinterpret_cast<const char*>(&v), 4);
}

std::string header(const TinyModel& m)
{
    std::string out;
    put32(out, 0x67676d6c);
    const std::int32_t fileType = m.matrixType == TensorType::f32   ? 0
                                  : m.matrixType == TensorType::f16 ? 1
                                                                    : 2000 + static_cast<std::int32_t>(m.matrixType);
    for (std::int32_t v : {m.vocabularySize, m.audioContext, m.audioState, m.audioHeads, m.audioLayers, m.textContext,
                           m.textState, m.textHeads, m.textLayers, m.melBins, fileType})
        put32(out, v);
    put32(out, m.melBins);
    put32(out, 201);
    for (int b = 0; b < m.melBins; ++b)
        for (int k = 0; k < 201; ++k)
            putFloat(out, (k >= 2 * b && k < 2 * b + 4) ? 0.01f : 0.0f);
    put32(out, m.storedWords);
    for (int i = 0; i < m.storedWords; ++i) {
        // Byte tokens first, then made-up two-letter words.
        std::string word = i < 256 ? std::string(1, static_cast<char>(i))
                                   : std::string{' ', static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26 % 26)};
        put32(out, static_cast<std::int32_t>(word.size()));
        out += word;
    }
    return out;
}

} // namespace

std::size_t firstTensorOffset(const TinyModel& model)
{
    return header(model).size();
}

std::string TinyModel::bytes() const
{
    std::string out = header(*this);
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.2f);

    auto tensor = [&](const std::string& name, std::vector<std::int32_t> dims, TensorType type) {
        if (std::find(skipTensors.begin(), skipTensors.end(), name) != skipTensors.end())
            return;
        put32(out, static_cast<std::int32_t>(dims.size()));
        put32(out, static_cast<std::int32_t>(name.size()));
        put32(out, static_cast<std::int32_t>(type));
        std::int64_t count = 1;
        for (auto d : dims) {
            put32(out, d);
            count *= d;
        }
        out += name;
        std::vector<float> values(static_cast<std::size_t>(count));
        for (float& v : values)
            v = normal(random);
        std::string data(rowBytes(type, dims[0]) * static_cast<std::size_t>(count / dims[0]), '\0');
        for (std::int64_t r = 0; r < count / dims[0]; ++r)
            quantizeRow(type, values.data() + r * dims[0], data.data() + r * rowBytes(type, dims[0]), dims[0]);
        out += data;
    };
    const TensorType m = matrixType, f = TensorType::f32;
    // Convolutions stay in f16, as the published quantized models keep them.
    const TensorType conv = m == f ? f : TensorType::f16;

    tensor("encoder.positional_embedding", {audioState, audioContext}, f);
    tensor("encoder.conv1.weight", {3, melBins, audioState}, conv);
    tensor("encoder.conv1.bias", {1, audioState}, f);
    tensor("encoder.conv2.weight", {3, audioState, audioState}, conv);
    tensor("encoder.conv2.bias", {1, audioState}, f);
    tensor("encoder.ln_post.weight", {audioState}, f);
    tensor("encoder.ln_post.bias", {audioState}, f);
    auto block = [&](const std::string& prefix, std::int32_t state, bool cross) {
        auto attention = [&](const std::string& a) {
            tensor(prefix + a + "_ln.weight", {state}, f);
            tensor(prefix + a + "_ln.bias", {state}, f);
            tensor(prefix + a + ".query.weight", {state, state}, m);
            tensor(prefix + a + ".query.bias", {state}, f);
            tensor(prefix + a + ".key.weight", {state, state}, m);
            tensor(prefix + a + ".value.weight", {state, state}, m);
            tensor(prefix + a + ".value.bias", {state}, f);
            tensor(prefix + a + ".out.weight", {state, state}, m);
            tensor(prefix + a + ".out.bias", {state}, f);
        };
        attention("attn");
        if (cross)
            attention("cross_attn");
        tensor(prefix + "mlp_ln.weight", {state}, f);
        tensor(prefix + "mlp_ln.bias", {state}, f);
        tensor(prefix + "mlp.0.weight", {state, 4 * state}, m);
        tensor(prefix + "mlp.0.bias", {4 * state}, f);
        tensor(prefix + "mlp.2.weight", {4 * state, state}, m);
        tensor(prefix + "mlp.2.bias", {state}, f);
    };
    for (int i = 0; i < audioLayers; ++i)
        block("encoder.blocks." + std::to_string(i) + ".", audioState, false);
    tensor("decoder.positional_embedding", {textState, textContext}, f);
    tensor("decoder.token_embedding.weight", {textState, vocabularySize}, m);
    tensor("decoder.ln.weight", {textState}, f);
    tensor("decoder.ln.bias", {textState}, f);
    for (int i = 0; i < textLayers; ++i)
        block("decoder.blocks." + std::to_string(i) + ".", textState, true);
    return out;
}

void TinyModel::write(const std::string& path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string data = bytes();
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
}

} // namespace vesmar::whisper::test
