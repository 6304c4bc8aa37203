/*
 * Builds a complete ModelFile for a chosen size and weight type without reading anything from
 * disk, and can then write it out as a file. randomModel sets the hyperparameters, filters and
 * words first, then adds the tensors one at a time; fill makes each row as floats and converts it
 * to the tensor's type with quantizeRow. Tensors get consecutive seeds, so the order in which they
 * are added is part of the result. writeModelFile only reads the finished model, and its sequence
 * of writes is the file layout.
 */
#pragma once

// Whisper models with random weights built in memory, at the sizes of published models.
#include "common/Kernels.h"
#include "whisper/WhisperMel.h"
#include "whisper/WhisperModelFile.h"

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vesmar::whisper::bench {

using engines::TensorType;

struct Size {
    const char* name;
    int state, heads, audioLayers, textLayers, melBins, vocabulary;
};

// The width divided by the heads is 64 in each row: 512 / 8, 768 / 12 and 1280 / 20.
inline const Size sizes[] = {
    {"base", 512, 8, 6, 6, 80, 51865},
    {"small", 768, 12, 12, 12, 80, 51865},
    {"large-v3-turbo", 1280, 20, 32, 4, 128, 51866},
};

// Fills rows of a tensor with small pseudo-random values, in parallel.
inline void fill(Tensor& t, std::uint64_t seed)
{
    const std::int64_t n = t.rowLength(), rows = t.rowCount();
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one. The
    // count also shapes the values, as each worker has its own seed and share of rows: a machine
    // with another number of cores builds other weights.
    const int workers = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            std::vector<float> values(static_cast<std::size_t>(n));
            std::uint64_t s = seed * 0x9e3779b97f4a7c15ULL + static_cast<std::uint64_t>(w) + 1;
            // Neighbouring shares meet without gap or overlap: 10 rows over 4 workers split at 0,
            // 2, 5, 7 and 10. Workers therefore write separate rows of the tensor and need no
            // lock.
            for (std::int64_t r = rows * w / workers; r < rows * (w + 1) / workers; ++r) {
                for (float& v : values) {
                    s ^= s << 13;
                    s ^= s >> 7;
                    s ^= s << 17;
                    // The shift keeps the top 24 bits, which a float holds exactly, so the
                    // quotient is in [0, 1) and the value within 0.05 of zero.
                    v = (static_cast<float>(s >> 40) / 16777216.0f - 0.5f) * 0.1f;
                }
                quantizeRow(t.type, values.data(), t.data.data() + r * rowBytes(t.type, n), n);
            }
        });
    // The workers hold references to this function's locals, so they must end before it returns.
    // In this loop `t` is a thread and hides the tensor.
    for (auto& t : threads)
        t.join();
}

// The file type field as the published files have it: the weight type's code in the model
// format (q8_0 7, q5_0 8, q5_1 9), plus 1000 x quantization version 2 for quantized weights.
inline std::int32_t fileTypeOf(TensorType type)
{
    switch (type) {
    case TensorType::f32: return 0;
    case TensorType::f16: return 1;
    case TensorType::q8_0: return 2007;
    case TensorType::q5_0: return 2008;
    case TensorType::q5_1: return 2009;
    }
    return 0;
}

inline ModelFile randomModel(const Size& s, TensorType type)
{
    ModelFile m;
    // The initialiser is positional, so it must follow the field order of HyperParameters; width
    // and heads appear twice, for the audio and the text side.
    m.hyperParameters = {s.vocabulary, 1500, s.state, s.heads, s.audioLayers, 448, s.state, s.heads, s.textLayers,
                         s.melBins, fileTypeOf(type)};
    m.filterBins = frequencyBins;
    m.melFilters.assign(static_cast<std::size_t>(s.melBins) * frequencyBins, 0.01f);
    // The byte tokens, then made-up words for the rest of the text tokens.
    for (int i = 0; i < 50257; ++i)
        m.words.push_back(i < 256 ? std::string(1, static_cast<char>(i))
                                  : std::string{' ', static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26 % 26),
                                                static_cast<char>('a' + i / 676 % 26)});
    std::uint64_t seed = 1;
    auto add = [&](const std::string& name, std::vector<std::int64_t> dims, TensorType t) {
        Tensor tensor;
        tensor.type = t;
        tensor.dims = dims;
        // dims[0] is the row length and the other dimensions multiply into the row count: {3, 80,
        // 512} is 40960 rows of 3 values.
        tensor.data.resize(rowBytes(t, dims[0]) * static_cast<std::size_t>(tensor.elementCount() / dims[0]));
        fill(tensor, seed++);
        m.tensors.emplace(name, std::move(tensor));
    };
    const std::int64_t d = s.state;
    const auto f = TensorType::f32;
    add("encoder.positional_embedding", {d, 1500}, f);
    // The convolution weights are f16 whatever `type` is; their rows are only 3 values long.
    add("encoder.conv1.weight", {3, s.melBins, d}, TensorType::f16);
    add("encoder.conv1.bias", {1, d}, f);
    add("encoder.conv2.weight", {3, d, d}, TensorType::f16);
    add("encoder.conv2.bias", {1, d}, f);
    add("encoder.ln_post.weight", {d}, f);
    add("encoder.ln_post.bias", {d}, f);
    // Adds 9 tensors per attention part and 6 for the MLP: 15 for an encoder block, 24 for a
    // decoder block with cross attention. With the 11 tensors outside the blocks, "base" has 11 +
    // 6 x 15 + 6 x 24 = 245.
    auto block = [&](const std::string& p, bool cross) {
        for (const char* a : {"attn", "cross_attn"}) {
            if (std::strcmp(a, "cross_attn") == 0 && !cross)
                continue;
            add(p + a + "_ln.weight", {d}, f);
            add(p + a + "_ln.bias", {d}, f);
            for (const char* w : {".query", ".key", ".value", ".out"}) {
                add(p + a + w + ".weight", {d, d}, type);
                // The key projection is the one of the four that gets no bias tensor.
                if (std::strcmp(w, ".key") != 0)
                    add(p + a + w + ".bias", {d}, f);
            }
        }
        add(p + "mlp_ln.weight", {d}, f);
        add(p + "mlp_ln.bias", {d}, f);
        add(p + "mlp.0.weight", {d, 4 * d}, type);
        add(p + "mlp.0.bias", {4 * d}, f);
        add(p + "mlp.2.weight", {4 * d, d}, type);
        add(p + "mlp.2.bias", {d}, f);
    };
    for (int i = 0; i < s.audioLayers; ++i)
        block("encoder.blocks." + std::to_string(i) + ".", false);
    add("decoder.positional_embedding", {d, 448}, f);
    add("decoder.token_embedding.weight", {d, s.vocabulary}, type);
    add("decoder.ln.weight", {d}, f);
    add("decoder.ln.bias", {d}, f);
    for (int i = 0; i < s.textLayers; ++i)
        block("decoder.blocks." + std::to_string(i) + ".", true);
    return m;
}

// Writes a model in the model file format, so that other engines can be run on the same weights.
inline bool writeModelFile(const ModelFile& m, const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto put = [&](std::int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    put(static_cast<std::int32_t>(modelFileMagic));
    const HyperParameters& h = m.hyperParameters;
    for (std::int32_t v : {h.vocabularySize, h.audioContext, h.audioState, h.audioHeads, h.audioLayers, h.textContext,
                           h.textState, h.textHeads, h.textLayers, h.melBins, h.fileType})
        put(v);
    // The mel bin count goes out a second time, now as the first dimension of the filter table
    // that follows.
    put(h.melBins);
    put(m.filterBins);
    out.write(reinterpret_cast<const char*>(m.melFilters.data()),
              static_cast<std::streamsize>(m.melFilters.size() * sizeof(float)));
    // This count is 50257 for a model from randomModel, below its vocabulary size, so it cannot be
    // taken from the hyperparameters.
    put(static_cast<std::int32_t>(m.words.size()));
    for (const std::string& w : m.words) {
        // The length prefix is what delimits a word: byte token 0 is a single zero byte, which a
        // terminated string would lose.
        put(static_cast<std::int32_t>(w.size()));
        out.write(w.data(), static_cast<std::streamsize>(w.size()));
    }
    for (const auto& [name, t] : m.tensors) {
        put(static_cast<std::int32_t>(t.dims.size()));
        put(static_cast<std::int32_t>(name.size()));
        // This is the enum's own number, not the code from fileTypeOf. No data size is written, so
        // it has to follow from this type and the dimensions.
        put(static_cast<std::int32_t>(t.type));
        for (std::int64_t d : t.dims)
            put(static_cast<std::int32_t>(d));
        out.write(name.data(), static_cast<std::streamsize>(name.size()));
        out.write(reinterpret_cast<const char*>(t.data.data()), static_cast<std::streamsize>(t.data.size()));
    }
    // A failed open or write leaves the stream in a failed state and later writes do nothing, so
    // this one check after the flush covers them all.
    return static_cast<bool>(out.flush());
}

} // namespace vesmar::whisper::bench
