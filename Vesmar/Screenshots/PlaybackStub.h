#pragma once

#include "audio/AudioPlayback.h"

#include <memory>

namespace vesmar::Screenshots {

// A playback that plays nothing: it reports the step's recording length and stands where
// it is put, so a meeting page's player shows the same in every run.
class StubPlayback final : public AudioPlayback {
public:
    explicit StubPlayback(double duration) : duration_(duration) {}
    double duration() const override { return duration_; }
    double currentTime() const override { return time_; }
    void setCurrentTime(double seconds) override { time_ = seconds; }
    bool isPlaying() const override { return false; }
    float rate() const override { return rate_; }
    void setRate(float rate) override { rate_ = rate; }
    bool play() override { return false; }
    void pause() override {}

    static AudioPlaybackOpener opener(double duration)
    {
        return [duration](const QString&) -> std::expected<std::shared_ptr<AudioPlayback>, AudioPlaybackError> {
            return std::make_shared<StubPlayback>(duration);
        };
    }

private:
    double duration_;
    double time_ = 0;
    float rate_ = 1;
};

} // namespace vesmar::Screenshots
