#pragma once

#include "audio/AudioFileDecoding.h"
#include "audio/AudioSource.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vesmar {

// A source file's own stream: its rate, channels, exact length in frames and coding
// (a four-character code such as 'aac ' or 'lpcm').
struct AudioStreamInfo {
    double sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    std::uint32_t formatCode = 0;
    friend bool operator==(const AudioStreamInfo&, const AudioStreamInfo&) = default;
};

inline constexpr std::uint32_t aacFormatCode = 0x61616320; // 'aac '

// Why a file does not open as audio: it is no media file the platform knows, it holds
// streams but none of audio, or its audio cannot be decoded.
struct AudioOpenFailure {
    enum class Kind { notMedia, noAudioStream, undecodable };
    Kind kind = Kind::notMedia;
    AudioDecodingError error;
    friend bool operator==(const AudioOpenFailure&, const AudioOpenFailure&) = default;
};

// A read that failed in the decoder or in the conversion to 16 kHz mono.
using AudioReadError = std::variant<AudioDecodingError, AudioConversionError>;
inline ErrorIdentity errorIdentity(const AudioReadError& e)
{
    return std::visit([](const auto& c) { return errorIdentity(c); }, e);
}

// A file read in chunks and converted to 16 kHz mono floats. One owner, one thread.
class ConvertedAudioReader {
public:
    virtual ~ConvertedAudioReader() = default;
    virtual const AudioStreamInfo& info() const = 0;
    // Source frames decoded so far.
    virtual std::int64_t position() const = 0;
    // Decodes at least `frames` source frames (fewer at the end), converted; none once the
    // stream has ended.
    virtual std::expected<std::optional<std::vector<float>>, AudioReadError> read(std::int64_t frames) = 0;
    // What the converter still holds after the last read.
    virtual std::expected<std::vector<float>, AudioReadError> flush() = 0;
};

// Samples written into a compressed file as they come.
class CompressedAudioWriter {
public:
    virtual ~CompressedAudioWriter() = default;
    virtual std::expected<void, AudioDecodingError> write(std::span<const float> samples) = 0;
    // Writes what is held and closes the file.
    virtual std::expected<void, AudioDecodingError> finish() = 0;
};

// The platform's audio codecs as importing and compressing recordings use them.
// Thread-safe: calls share no state.
class AudioCoding {
public:
    virtual ~AudioCoding() = default;
    virtual std::expected<std::unique_ptr<ConvertedAudioReader>, AudioOpenFailure>
    openConverted(const QString& path) const = 0;
    // An AAC file in an ".m4a" container: 16000 Hz, one channel, 32000 bits per second.
    virtual std::expected<std::unique_ptr<CompressedAudioWriter>, AudioDecodingError>
    createCompressed(const QString& path) const = 0;
};

} // namespace vesmar
