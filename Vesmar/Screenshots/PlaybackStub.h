#pragma once

#include "audio/AudioPlayback.h"
#include "importing/AudioCoding.h"

#include <memory>

namespace vesmar::Screenshots {

// A playback that plays nothing: it reports a fixed length and stands where it is put, so
// a meeting page's player shows the same in every run. It claims to play
// unless it was made to refuse.
class StubPlayback final : public AudioPlayback {
public:
    explicit StubPlayback(double duration, bool starts = true) : duration_(duration), starts_(starts) {}
    double duration() const override { return duration_; }
    double currentTime() const override { return time_; }
    void setCurrentTime(double seconds) override { time_ = seconds; }
    bool isPlaying() const override { return playing_; }
    float rate() const override { return rate_; }
    void setRate(float rate) override { rate_ = rate; }
    bool play() override
    {
        playing_ = starts_;
        return starts_;
    }
    void pause() override { playing_ = false; }

    static AudioPlaybackOpener opener(double duration, bool starts = true)
    {
        return [duration, starts](const QString&) -> std::expected<std::shared_ptr<AudioPlayback>, AudioPlaybackError> {
            return std::make_shared<StubPlayback>(duration, starts);
        };
    }
    // Reports the length of the file it opens, as the codecs read it; the given duration
    // when they cannot.
    static AudioPlaybackOpener opener(const AudioCoding& coding, double duration, bool starts = true)
    {
        return [&coding, duration, starts](const QString& path) -> std::expected<std::shared_ptr<AudioPlayback>, AudioPlaybackError> {
            double length = duration;
            if (const auto reader = coding.openConverted(path); reader && (*reader)->info().sampleRate > 0)
                length = double((*reader)->info().frames) / (*reader)->info().sampleRate;
            return std::make_shared<StubPlayback>(length, starts);
        };
    }

private:
    double duration_;
    bool starts_;
    bool playing_ = false;
    double time_ = 0;
    float rate_ = 1;
};

} // namespace vesmar::Screenshots
