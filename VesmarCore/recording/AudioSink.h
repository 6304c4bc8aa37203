#pragma once

#include "audio/AudioFileError.h"
#include "audio/AudioSource.h"
#include "audio/AudioSpan.h"
#include "audio/CallMix.h"
#include "audio/SignalWatch.h"
#include "audio/WAVWriter.h"
#include "base/Clock.h"
#include "recording/Transcriber.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesmar {

// The capture or the WAV writing failed; the text is the error's description.
struct RecordingError {
    enum class Kind { capture, wavWrite };
    Kind kind = Kind::capture;
    QString text;

    static RecordingError capture(QString text) { return {Kind::capture, std::move(text)}; }
    static RecordingError wavWrite(QString text) { return {Kind::wavWrite, std::move(text)}; }
    QString caseName() const;
    // The default text form: case(“message”), as StartFailure.other carries it.
    QString textForm() const;
    friend bool operator==(const RecordingError&, const RecordingError&) = default;
};
inline ErrorIdentity errorIdentity(const RecordingError& e)
{
    return coreErrorIdentity("RecordingError", static_cast<int>(e.kind));
}

// A description of a recording-file failure for messages.
QString describe(const AudioFileError& error);

// Receives every microphone chunk of a recording under one lock: pads missing time,
// mixes in the call, writes the WAV files, measures levels and runs of zero or steady
// input, and hands the written audio to the live transcriber.
class AudioSink {
public:
    static constexpr std::int64_t blockSamples = 1600;

    struct Update {
        std::int64_t samples = 0;
        float level = 0; // RMS of the last block, 0…1
        std::optional<RecordingError> error;
        double zeroSeconds = 0;
        double quietSeconds = 0;
        std::optional<AudioGap> recovered;
        float callLevel = 0;
        double callSilentSeconds = 0;
    };

    struct State {
        std::optional<WAVWriter> writer;
        std::shared_ptr<ChunkStream> feed;
        std::int64_t samples = 0;
        std::optional<RecordingError> error;
        std::optional<RecordingError> sourceError;
        float squares = 0;
        float peak = 0;
        std::int64_t sinceUpdate = 0;
        SignalWatch watch;
        std::optional<std::chrono::nanoseconds> lastArrival;
        std::optional<GapReason> expectedGap;
        std::int64_t staleSamples = 0;
        std::int64_t abandonedThrough = -1;
        std::vector<AudioGap> gaps;
        std::int64_t generation = 0;
        std::optional<WAVWriter> callWriter;
        std::optional<WAVWriter> micWriter;
        float callSquares = 0;
        std::int64_t callCount = 0;
        std::int64_t callSilent = 0;
        // While the microphone delivers nothing, the call's chunks pad it: the time the
        // padding reached, and whether it is still going on.
        std::optional<std::chrono::nanoseconds> callPaddedAt;
        bool callPadding = false;
    };

    // What close leaves: the sample count, the error to report, the gaps, the zero runs.
    struct Snapshot {
        std::int64_t samples = 0;
        std::optional<RecordingError> error;
        std::vector<AudioGap> gaps;
        std::vector<AudioSpan> zeroRuns;
    };

    AudioSink(State state, std::chrono::nanoseconds padAfter, std::function<void(const Update&)> onUpdate,
              std::shared_ptr<CallMix> callMix, const Clock& clock);

    // On the capture's delivery thread, one chunk at a time.
    void append(const AudioChunk& chunk, std::int64_t generation);
    // On the call's delivery thread: queues the chunk for the microphone's chunks, or pads
    // the microphone with it when no microphone chunk arrived for the padding limit.
    void appendCall(const AudioChunk& chunk);
    // At stop, or after a failed start.
    Snapshot close(std::chrono::nanoseconds now);

    // Runs f on the state under the sink's lock.
    template <class F>
    auto withState(F&& f)
    {
        std::lock_guard lock(mutex_);
        return f(state_);
    }

    const std::shared_ptr<CallMix>& callMix() const { return callMix_; }
    const Clock& clock() const { return clock_; }

private:
    struct Received {
        std::optional<Update> update;
        std::shared_ptr<ChunkStream> feed;
        std::vector<float> padding;
        std::vector<float> mixed;
    };
    Received receive(std::int64_t generation, const AudioChunk& chunk, std::chrono::nanoseconds now);
    std::expected<std::vector<float>, AudioFileError> mixCall(std::span<const float> stretch, bool padFront);
    std::int64_t samplesFor(double seconds) const;
    void alignTracks();
    Received failWrite(const AudioFileError& error);
    std::optional<std::chrono::nanoseconds> coveredUntil() const;

    std::mutex mutex_;
    State state_;
    std::chrono::nanoseconds padAfter_;
    std::function<void(const Update&)> onUpdate_;
    std::shared_ptr<CallMix> callMix_;
    const Clock& clock_;
    std::chrono::nanoseconds created_;
};

} // namespace vesmar
