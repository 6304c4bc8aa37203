#pragma once

#include "common/Kernels.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesmar::whisper::test {

using engines::TensorType;

// A tiny Whisper model with random weights, written in the model file format.
struct TinyModel {
    std::int32_t vocabularySize = 51865; // multilingual layout
    std::int32_t audioContext = 1500;
    std::int32_t audioState = 32;
    std::int32_t audioHeads = 2;
    std::int32_t audioLayers = 1;
    std::int32_t textContext = 64;
    std::int32_t textState = 32;
    std::int32_t textHeads = 2;
    std::int32_t textLayers = 1;
    std::int32_t melBins = 80;
    TensorType matrixType = TensorType::f32; // two-dimensional weights; biases stay f32
    int storedWords = 300;
    std::uint32_t seed = 1;
    std::vector<std::string> skipTensors;

    // The whole file's bytes.
    std::string bytes() const;
    void write(const std::string& path) const;
};

// Offset of the first tensor record in bytes() (after magic, parameters, filters, words).
std::size_t firstTensorOffset(const TinyModel& model);

} // namespace vesmar::whisper::test
