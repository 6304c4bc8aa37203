#pragma once

#include "ffmpeg/AudioFileDecoder.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vesmar {

// The samples of one audio file as a player wants them: 32-bit float, interleaved, mono or
// stereo at the file's own rate, sped up or slowed down with the pitch kept (libavfilter's
// "atempo"), from any position. Not thread-safe: one caller at a time.
class PlaybackSamples {
public:
    static std::expected<std::unique_ptr<PlaybackSamples>, FFmpegError> open(const QString& path);
    ~PlaybackSamples();
    PlaybackSamples(const PlaybackSamples&) = delete;
    PlaybackSamples& operator=(const PlaybackSamples&) = delete;

    int sampleRate() const { return rate_; }
    int channels() const { return outChannels_; }
    // The exact length of the file in frames.
    std::int64_t frameCount() const { return decoder_->frameCount(); }
    double duration() const { return double(frameCount()) / rate_; }
    double tempo() const { return tempo_; }

    // Starts again at a frame of the file with a speed (0.5 ... 100, as "atempo" takes it).
    std::expected<void, FFmpegError> restart(std::int64_t frame, double tempo);
    // Fills out with whole frames; fewer than it holds only at the end of the file or before
    // a failure (data that does not decode), which the next call reports. After a short
    // read, a read into nothing tells which of the two it was.
    std::expected<std::size_t, FFmpegError> read(std::span<float> out);
    // The frame of the file that the next frame read stands for.
    double position() const { return startFrame_ + double(outFrames_) * tempo_; }

private:
    PlaybackSamples() = default;
    std::expected<void, FFmpegError> buildFilter();
    std::expected<bool, FFmpegError> pull(); // false at the end

    struct Filter;
    std::unique_ptr<AudioFileDecoder> decoder_;
    std::unique_ptr<Filter> filter_;
    int rate_ = 0;
    int inChannels_ = 0;
    int outChannels_ = 0;
    double tempo_ = 1;
    std::int64_t startFrame_ = 0;
    std::int64_t inFrames_ = 0;  // fed to the filter since the start
    std::int64_t outFrames_ = 0; // handed out since the start
    std::vector<float> pending_;
    std::size_t pendingAt_ = 0;
    bool inputEnded_ = false;
    bool outputEnded_ = false;
    std::optional<FFmpegError> failure_; // met after some frames of a read
};

} // namespace vesmar
