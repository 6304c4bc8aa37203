#pragma once

#include "common/Kernels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesmar::whisper {

using engines::TensorType;

// The file starts with these four bytes, "lmgg" on disk (0x67676d6c little-endian).
inline constexpr std::uint32_t modelFileMagic = 0x67676d6c;

struct HyperParameters {
    std::int32_t vocabularySize = 0;
    std::int32_t audioContext = 0;
    std::int32_t audioState = 0;
    std::int32_t audioHeads = 0;
    std::int32_t audioLayers = 0;
    std::int32_t textContext = 0;
    std::int32_t textState = 0;
    std::int32_t textHeads = 0;
    std::int32_t textLayers = 0;
    std::int32_t melBins = 0;
    std::int32_t fileType = 0; // weight type, plus 1000 x the quantization version
    friend bool operator==(const HyperParameters&, const HyperParameters&) = default;
};

// A tensor as stored: dims[0] is the length of a row (the fastest-varying index).
struct Tensor {
    TensorType type = TensorType::f32;
    std::vector<std::int64_t> dims;
    std::vector<std::byte> data;

    std::int64_t elementCount() const;
    std::int64_t rowLength() const { return dims.empty() ? 0 : dims[0]; }
    std::int64_t rowCount() const { return rowLength() == 0 ? 0 : elementCount() / rowLength(); }
    const std::byte* row(std::int64_t r) const { return data.data() + r * rowBytes(type, rowLength()); }
};

struct ModelFile {
    HyperParameters hyperParameters;
    std::int32_t filterBins = 0;          // frequency bins of each mel filter (201)
    std::vector<float> melFilters;        // melBins x filterBins
    std::vector<std::string> words;       // token bytes by id, as stored (may be fewer than the vocabulary)
    std::map<std::string, Tensor> tensors;
};

struct LoadFailure {
    enum class Kind {
        unreadable,            // the file does not open or read
        notAModel,             // wrong magic
        truncated,             // the file ends inside a record
        badHyperParameters,    // sizes out of range or inconsistent
        badMelFilters,
        badVocabulary,
        badTensor,             // a tensor record with impossible dims or name
        unsupportedTensorType,
        duplicateTensor,
        missingTensor,         // a tensor the network needs is absent
        wrongTensorShape,      // present, but not the shape the network needs
        outOfMemory,
        cancelled,             // the caller stopped the load
    };
    Kind kind = Kind::unreadable;
    std::string detail; // a tensor name or field, for the log

    friend bool operator==(const LoadFailure&, const LoadFailure&) = default;
};

const char* loadFailureName(LoadFailure::Kind kind);

// The most of a tensor read at once: a cancel waits for no more than this, however large the
// file's tensors are (a published model may keep gigabytes in one).
inline constexpr std::int64_t modelReadPieceBytes = std::int64_t{16} << 20;

// Reads a whole model file, checking every size against what remains of the file. cancelled
// is asked before each piece of at most pieceBytes of a tensor's data: a large model takes
// seconds to read, and a pass that is no longer wanted (the application quits) should not
// wait for it.
std::expected<ModelFile, LoadFailure> readModelFile(const std::string& path,
                                                    const std::function<bool()>& cancelled = {},
                                                    std::int64_t pieceBytes = modelReadPieceBytes);

} // namespace vesmar::whisper
