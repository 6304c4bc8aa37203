#pragma once

#include "audio/AudioPlayback.h"
#include "ffmpeg/FFmpegError.h"

#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace vesmar {

class PipeWireGraph;
class PlaybackSamples;
struct PlaybackStream;

// A recording file played through a PipeWire playback stream to the default output:
// decoded by FFmpeg, its speed changed with the pitch kept. The decoding runs on the
// PipeWire loop thread, ahead of the output, which PipeWire's data thread feeds. Ends are
// recorded on the loop thread and reach onEnd on the main thread, later. Without a PipeWire daemon the playback
// still opens (its length is known) but does not play.
class SystemAudioPlayback final : public AudioPlayback, public std::enable_shared_from_this<SystemAudioPlayback> {
public:
    // Fails when the file cannot be decoded.
    static std::expected<std::shared_ptr<SystemAudioPlayback>, AudioPlaybackError> open(const QString& path);
    // As an opener for the players.
    static AudioPlaybackOpener opener();
    ~SystemAudioPlayback() override;

    double duration() const override { return duration_; }
    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    bool isPlaying() const override;
    float rate() const override;
    void setRate(float rate) override;
    bool stoppedBeforeEnd() const override;
    bool play() override;
    void pause() override;

private:
    SystemAudioPlayback() = default;
    friend struct PlaybackStream;
    // On the loop thread, lock held.
    void end(PlaybackEnd how);
    void restartAt(double frame);
    // The frame of the file the output has come to.
    double heardFrame() const;

    QString ext_;
    double duration_ = 0;
    float rate_ = 1;
    std::unique_ptr<PlaybackSamples> samples_;
    std::unique_ptr<PipeWireGraph> graph_;
    std::unique_ptr<PlaybackStream> stream_;
    // Guarded by the loop's lock.
    bool playing_ = false;
    bool draining_ = false;
    bool atEnd_ = false;
    std::optional<PlaybackEnd> ended_;   // since the last play
    std::optional<PlaybackEnd> pending_; // decided, reported once the output drained
    std::optional<FFmpegError> restartFailure_;
};

} // namespace vesmar
