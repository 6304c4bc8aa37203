#pragma once

#include "base/ErrorLog.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <vector>

namespace vesmar {

// A failure of the platform's audio decoder, under its own domain and code.
struct AudioDecodingError {
    QString domain;   // e.g. "FFmpeg"
    std::int64_t code = 0;
    QString text;     // the decoder's description; private in logs
    friend bool operator==(const AudioDecodingError&, const AudioDecodingError&) = default;
};
inline ErrorIdentity errorIdentity(const AudioDecodingError& e)
{
    return {QStringLiteral("AudioDecodingError"), e.domain, e.code};
}

// An audio file's own format and length.
struct AudioFileInfo {
    double sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0; // the stream's length as the file states it, else as decoded
    friend bool operator==(const AudioFileInfo&, const AudioFileInfo&) = default;
};

// A format as failures name it: "44100.0 Hz, 2 ch", the rate with at least one decimal.
QString rateAndChannelsText(double sampleRate, int channels);

// The first channel of a whole file, as 32-bit floats at the file's own rate.
struct DecodedAudio {
    AudioFileInfo info;
    std::vector<float> samples; // as many frames as were decoded
};

// Decodes audio files in any format the platform reads (compressed ".m4a" tracks among
// them). Thread-safe: calls share no state.
class AudioFileDecoding {
public:
    virtual ~AudioFileDecoding() = default;
    // The format and length, without decoding more than the platform needs to know them.
    virtual std::expected<AudioFileInfo, AudioDecodingError> info(const QString& path) const = 0;
    // The whole first channel.
    virtual std::expected<DecodedAudio, AudioDecodingError> decodeFirstChannel(const QString& path) const = 0;
};

} // namespace vesmar
