#pragma once

#include "audio/PcmBuffer.h"
#include "ffmpeg/FFmpegError.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

namespace vesmar {

// Decodes the first audio stream of any file FFmpeg reads into PCM buffers in the
// stream's own rate, channels and sample format.
class AudioFileDecoder {
public:
    static std::expected<std::unique_ptr<AudioFileDecoder>, FFmpegError> open(const QString& path);
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    const PcmFormat& format() const { return format_; }
    // Frames of the whole stream: the container's own length where it states the decoded
    // length (MP4 with its edit list, WAV, AIFF, CAF), else counted by decoding (MP3, whose
    // stated length includes the encoder's padding; ADTS, whose length FFmpeg only
    // estimates). Decoding stops there, so an AAC encoder's end padding is not delivered.
    std::int64_t frameCount() const { return frames_; }
    // The stream's coding as a four-character code: 'aac ', 'lpcm' for PCM, '.mp3', else
    // FFmpeg's own codec number.
    std::uint32_t formatCode() const { return formatCode_; }

    // The next decoded frames; nothing at the end of the stream. A file without streams
    // fails to open with AVERROR_INVALIDDATA; one with streams but no audio stream with
    // AVERROR_STREAM_NOT_FOUND.
    std::expected<std::optional<PcmBuffer>, FFmpegError> read();
    // Moves to a frame of the stream: the next read starts there, as near as the stream's
    // timestamps tell (exactly for PCM).
    std::expected<void, FFmpegError> seek(std::int64_t frame);

private:
    AudioFileDecoder();
    static std::expected<std::unique_ptr<AudioFileDecoder>, FFmpegError> open(const QString& path, bool count);
    struct State;
    std::unique_ptr<State> state_;
    PcmFormat format_;
    std::int64_t frames_ = 0;
    std::int64_t delivered_ = 0;
    std::int64_t skipTo_ = -1; // after a seek: frames before it are dropped
    std::uint32_t formatCode_ = 0;
};

} // namespace vesmar
