#pragma once

#include "audio/AudioFileError.h"
#include "audio/CallSides.h"
#include "audio/WAVReader.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vesmar {

// After a call recording: replaces the live sum in the recording by a levelled mix (one
// gain per track bringing its speech to a common loudness, then a look-ahead limiter),
// and records the gains as "mixLevels" in the meeting JSON.
namespace CallLevels {

inline constexpr float speechTarget = 0.1f;
inline constexpr float lowestGain = 0.251189f;
inline constexpr float highestGain = 15.8489f;
inline constexpr std::size_t fewestSpeechBlocks = 10;
inline constexpr float ceiling = 0.89f;
inline constexpr std::int64_t chunkSamples = 102400;

struct Gains {
    float mic = 1;
    float call = 1;
    // 20 · log10(gain), rounded to hundredths.
    double micDecibels() const;
    double callDecibels() const;
    friend bool operator==(const Gains&, const Gains&) = default;
};

struct Outcome {
    struct Levelled {
        Gains gains;
        friend bool operator==(const Levelled&, const Levelled&) = default;
    };
    struct Kept {
        QString reason;
        friend bool operator==(const Kept&, const Kept&) = default;
    };
    std::variant<Levelled, Kept> value;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Look-ahead peak limiter: instant attack over an 80-sample window, release with a time
// constant of 0.1 s, output delayed by 79 samples and never above the ceiling.
class Limiter {
public:
    static constexpr int length = 80;
    static constexpr std::int64_t keepAfter = 2 * (length - 1); // keep outputs once entered > 158

    // A limiter after 79 pushes of 0.
    static Limiter primed();
    std::optional<float> push(float x);
    std::int64_t entered() const { return entered_; }

    // Pushes samples and appends the outputs that belong to them; finish() pushes the 79
    // zeros that flush the delay. Together they give one output per sample pushed.
    void run(std::span<const float> samples, std::vector<float>& out);
    void finish(std::vector<float>& out);

private:
    std::int64_t entered_ = 0;
    std::array<float, length> inputs_{};
    std::array<float, length> helds_{};
    double heldSum_ = 0;
    float held_ = 1;
    std::array<std::int64_t, length> queueIndex_{};
    std::array<float, length> queueNeed_ = filledOnes();
    int queueStart_ = 0;
    int queueCount_ = 0;

    static std::array<float, length> filledOnes();
};

float speechGain(std::span<const float> levels);
Gains trackGains(std::span<const float> micLevels, std::span<const float> callLevels);
Gains mixGains(std::span<const float> mic, std::span<const float> call);
// Both zero-padded to the longer length, scaled and added.
std::vector<float> scaledSum(std::span<const float> mic, std::span<const float> call, float micGain, float callGain);

// The levelled mix in memory (the length of the longer track) and its gains.
struct Mixed {
    std::vector<float> mix;
    Gains gains;
};
Mixed mixed(std::span<const float> mic, std::span<const float> call);

using TrackReader = AppWAVReader;
// Block levels of one of the system's WAV files, read in chunks.
std::expected<std::vector<float>, AudioFileError> trackLevels(const QString& path, std::int64_t sampleCount);
// Writes the levelled mix of the files' two tracks to a new WAV file and syncs it to disk.
std::expected<void, AudioFileError> writeMix(const CallRecordingFiles& files, std::int64_t sampleCount,
                                             const QString& output, Gains gains);

// Failures of the steps below are reported as their log text.
using StepResult = std::expected<void, QString>;
using LevelsWriter = std::function<StepResult(const QString& jsonPath, Gains gains)>;
using Replacer = std::function<StepResult(const QString& recording, const QString& mix)>;

// Sets "mixLevels" to {"mic": dB, "call": dB}.
void setMixLevels(QJsonObject& object, Gains gains);
// Writes the levels into the meeting JSON through the meeting store's in-place edit.
StepResult writeMixLevels(const QString& jsonPath, Gains gains);
// Puts the mix in the recording's place in one rename (both in the same folder tree).
StepResult replaceRecording(const QString& recording, const QString& mix);

// Levels a call recording. The recording is replaced before the JSON names the levels;
// when the JSON then does not take them the live sum is put back, so the JSON never
// claims a levelled mix over the live sum.
Outcome level(const CallRecordingFiles& files, const LevelsWriter& writeLevels = writeMixLevels,
              const Replacer& replace = replaceRecording);

} // namespace CallLevels

namespace CallSides {

// A call made ready for the final pass.
struct Prepared {
    std::vector<float> mix;
    std::vector<std::optional<CallSide>> activity;
    bool echoRemoved = false;
    CallLevels::Gains gains;
};
// Echo removal, the levelled mix and the block activity, in this order.
Prepared prepare(std::span<const float> mic, std::span<const float> call);

} // namespace CallSides

} // namespace vesmar
