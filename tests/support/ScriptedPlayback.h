#pragma once

#include "audio/AudioPlayback.h"
#include "base/Tasks.h"

namespace vesmar::test {

// A playback that does what the test tells it; it keeps no end state of its own.
class ScriptedPlayback final : public AudioPlayback {
public:
    explicit ScriptedPlayback(double length) : length(length) {}

    double length;
    double position = 0;
    bool playing = false;
    float speed = 1;
    bool starts = true; // false: play() refuses, as a device that went away does
    int plays = 0;

    double duration() const override { return length; }
    double currentTime() const override { return position; }
    void setCurrentTime(double seconds) override { position = seconds; }
    bool isPlaying() const override { return playing; }
    float rate() const override { return speed; }
    void setRate(float rate) override { speed = rate; }
    bool play() override
    {
        ++plays;
        playing = starts;
        return starts;
    }
    void pause() override { playing = false; }

    // Ends by itself; the owner hears of it later, on the main thread.
    void end(PlaybackEnd how)
    {
        playing = false;
        onMainThread([handler = onEnd(), how] {
            if (handler)
                handler(how);
        });
    }
};

} // namespace vesmar::test
