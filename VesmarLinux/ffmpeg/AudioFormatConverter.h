#pragma once

#include "audio/AudioSource.h"
#include "audio/PcmBuffer.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

namespace vesmar {

// Turns PCM buffers of any format into the shared format: 16 kHz mono float, all input
// channels mixed into one. Holds one resampler for the last input format seen; a buffer
// in another format first drains it. One instance per stream of buffers, used from one
// serial context.
class AudioFormatConverter {
public:
    using Samples = std::expected<std::vector<float>, AudioConversionError>;

    AudioFormatConverter();
    ~AudioFormatConverter();
    AudioFormatConverter(AudioFormatConverter&&) noexcept;
    AudioFormatConverter& operator=(AudioFormatConverter&&) noexcept;

    static const PcmFormat& targetFormat();

    Samples convert(const PcmBuffer& buffer);
    // The samples the resampler still holds; empties the converter.
    Samples flush();

    bool holdsConverter() const { return converter_ != nullptr; }
    // Frames of each output buffer of a pass: 16000 / rate × frames, truncated, plus 1024.
    static std::int64_t outputCapacity(double inputRate, std::int64_t frames);

private:
    struct Converter;
    std::unique_ptr<Converter> converter_;
};

} // namespace vesmar
