#pragma once

#include "audio/PcmBuffer.h"
#include "base/ErrorLog.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

namespace vesmar {

// A failure reported by FFmpeg, under its own code.
struct FFmpegError {
    int code = 0;
    QString text; // FFmpeg's description, private in logs
    friend bool operator==(const FFmpegError&, const FFmpegError&) = default;
};
inline ErrorIdentity errorIdentity(const FFmpegError& e)
{
    return {QStringLiteral("FFmpegError"), QStringLiteral("FFmpeg"), e.code};
}

// Decodes the first audio stream of any file FFmpeg reads into PCM buffers in the
// stream's own rate, channels and sample format.
class AudioFileDecoder {
public:
    static std::expected<std::unique_ptr<AudioFileDecoder>, FFmpegError> open(const QString& path);
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    const PcmFormat& format() const { return format_; }
    // Frames of the whole stream: from the container when it knows, else counted by decoding.
    std::int64_t frameCount() const { return frames_; }

    // The next decoded frames; nothing at the end of the stream.
    std::expected<std::optional<PcmBuffer>, FFmpegError> read();

private:
    AudioFileDecoder();
    struct State;
    std::unique_ptr<State> state_;
    PcmFormat format_;
    std::int64_t frames_ = 0;
};

} // namespace vesmar
