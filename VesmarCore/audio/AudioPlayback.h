#pragma once

#include "base/ErrorLog.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace vesmar {

// How a playback ended by itself.
enum class PlaybackEnd { finished, stopped, undecodable };

// Why a playback did not open: the implementation's own failure, as it logs.
struct AudioPlaybackError {
    ErrorIdentity identity;
    QString text; // the implementation's description, private in logs
};
inline ErrorIdentity errorIdentity(const AudioPlaybackError& e)
{
    return e.identity;
}

// One recording file played to the system's output. Held through a shared pointer and
// used on the main thread only; ends reach onEnd on the main thread, later.
class AudioPlayback {
public:
    using EndHandler = std::function<void(PlaybackEnd)>;

    virtual ~AudioPlayback() = default;

    virtual double duration() const = 0; // seconds
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual bool isPlaying() const = 0;
    virtual float rate() const = 0;
    virtual void setRate(float rate) = 0;
    // The last playing stopped short of the end. Without an end state of its own, a
    // playback counts as stopped early when it stands more than half a second before the end.
    virtual bool stoppedBeforeEnd() const { return currentTime() < duration() - 0.5; }
    // Starts at currentTime; true when playing started.
    virtual bool play() = 0;
    // Stops playing and keeps the position.
    virtual void pause() = 0;

    const EndHandler& onEnd() const { return onEnd_; }
    void setOnEnd(EndHandler handler) { onEnd_ = std::move(handler); }

private:
    EndHandler onEnd_;
};

// Makes a playback for a file; called on the main thread.
using AudioPlaybackOpener
    = std::function<std::expected<std::shared_ptr<AudioPlayback>, AudioPlaybackError>(const QString& path)>;

} // namespace vesmar
