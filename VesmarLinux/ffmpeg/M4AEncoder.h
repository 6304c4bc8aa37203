#pragma once

#include "ffmpeg/FFmpegError.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

struct AVPacket;

namespace vesmar {

// Encodes float samples into an audio file with one of FFmpeg's encoders that take planar
// floats ("aac", "libmp3lame"), as it grows: samples are gathered into the encoder's own
// frame size. An AAC file takes its bit rate, each of its frames half of it or more.
class AudioFileEncoder {
public:
    struct Settings {
        const char* container = "ipod"; // FFmpeg's muxer name: "ipod" (.m4a), "adts", "mp3"
        const char* codec = "aac";
        int sampleRate = 16000;
        int channels = 1;
        std::int64_t bitRate = 32000;
        // Whether "aac" reads the bit rate anew for each frame, so that it can be steered;
        // unset, as aacEncoderFollowsBitRate finds.
        std::optional<bool> followsBitRate;
    };
    static std::expected<std::unique_ptr<AudioFileEncoder>, FFmpegError> create(const QString& path,
                                                                                const Settings& settings);
    ~AudioFileEncoder();
    AudioFileEncoder(const AudioFileEncoder&) = delete;
    AudioFileEncoder& operator=(const AudioFileEncoder&) = delete;

    // Interleaved samples, a whole number of frames.
    std::expected<void, FFmpegError> write(std::span<const float> interleaved);
    // Encodes what is held, drains the encoder, writes the trailer and closes the file.
    std::expected<void, FFmpegError> finish();

private:
    AudioFileEncoder();
    std::expected<void, FFmpegError> encodeFrame(int frames);
    struct State;
    std::unique_ptr<State> state_;
};

// Whether FFmpeg's "aac" encoder reads the bit rate anew for each frame, as the file encoder
// steers it to hold a file to its bit rate; found once, by encoding noise.
bool aacEncoderFollowsBitRate();

// An AAC frame (a raw_data_block) padded to `bytes` with fill elements put before its end
// element, which decoders skip; false, and the frame left as it is, when it does not end with
// an end element and the zeros that align it, or holds `bytes` already.
bool padAacFrame(AVPacket& packet, int bytes);

// A whole file at once.
std::expected<void, FFmpegError> writeAudioFile(const QString& path, const AudioFileEncoder::Settings& settings,
                                                std::span<const float> interleaved);

// Mono float samples as AAC in an MP4 (".m4a") container with FFmpeg's "aac" encoder.
std::expected<void, FFmpegError> writeM4A(const QString& path, std::span<const float> samples, int sampleRate,
                                          std::int64_t bitRate = 64000);

} // namespace vesmar
