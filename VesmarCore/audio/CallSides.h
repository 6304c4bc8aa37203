#pragma once

#include "meetings/MeetingFiles.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vesmar {

// Which side of a call speaks: the user or the far side. Stored as "me" and "them".
enum class CallSide { me, them };
QString callSideText(CallSide side);
std::optional<CallSide> callSideFromText(const QString& text);

// The microphone and call tracks of one recording, 16 kHz mono.
struct CallTracks {
    std::vector<float> mic;
    std::vector<float> call;
    friend bool operator==(const CallTracks&, const CallTracks&) = default;
};

// How a segment's speaker is shown: a voice of the meeting's speakers, a named person,
// the user, or the far side.
struct SpeakerLabel {
    struct Voice {
        int number = 0;
        friend bool operator==(const Voice&, const Voice&) = default;
    };
    struct Person {
        QString name;
        friend bool operator==(const Person&, const Person&) = default;
    };
    struct Me {
        friend bool operator==(const Me&, const Me&) = default;
    };
    struct Them {
        friend bool operator==(const Them&, const Them&) = default;
    };
    std::variant<Voice, Person, Me, Them> value;
    friend bool operator==(const SpeakerLabel&, const SpeakerLabel&) = default;
};

// The files of a call recording: the recording (the live sum, or a levelled mix), the
// microphone and call tracks, and the meeting JSON.
struct CallRecordingFiles {
    QString recording;
    QString mic;
    QString call;
    QString json;
    // The meeting's ".wav", ".mic.wav", ".system.wav" and ".json".
    static CallRecordingFiles of(const MeetingFiles& meeting);
};

// Call sides: which side speaks per 0.1 s block and per segment, from the two tracks.
// Pure functions apart from reading files and logging.
namespace CallSides {

inline constexpr std::int64_t blockSamples = 1600;

// The caller's reader of a recording as 16 kHz mono samples; a failure as its log text.
using Reader = std::function<std::expected<std::vector<float>, QString>(const QString& path)>;
// Reads the system's own WAV files.
Reader appWAVReader();

// The two tracks of equal length, or nothing (with a log line saying why) when the pass
// should work on the recording alone. Without a microphone track the microphone is the
// live sum minus the call, unless the JSON says the recording is a levelled mix.
std::optional<CallTracks> readTracks(const CallRecordingFiles& files, const Reader& reader);

// The RMS of each whole block of 1600 samples.
std::vector<float> blockLevels(std::span<const float> samples);
// More than nine blocks above 0.001.
bool hasSound(std::span<const float> samples);
// The value at min(n - 1, trunc(q · (n - 1))) of an ascending array; 0 when empty.
float quantile(std::span<const float> ascending, double q);

struct LevelStatistics {
    float loud = 0;
    float quiet = 0;
    float speech = 0;
};
LevelStatistics levelStatistics(std::span<const float> levels);

std::vector<std::optional<CallSide>> blockActivity(std::span<const float> mic, std::span<const float> call);

// The side of one segment from its times in seconds; a start that is not a number counts
// as 0, an end that is not a number gives nothing.
std::optional<CallSide> segmentSide(double start, double end, std::span<const std::optional<CallSide>> activity);

// One side per segment; a segment is anything with start and end in seconds.
template <class Segments>
std::vector<std::optional<CallSide>> segmentBlocks(const Segments& segments,
                                                   std::span<const std::optional<CallSide>> activity)
{
    std::vector<std::optional<CallSide>> sides;
    for (const auto& segment : segments)
        sides.push_back(segmentSide(double(segment.start), double(segment.end), activity));
    return sides;
}

template <class Segments>
std::vector<std::optional<CallSide>> segmentSides(const Segments& segments, std::span<const float> mic,
                                                  std::span<const float> call)
{
    const auto activity = blockActivity(mic, call);
    return segmentBlocks(segments, std::span<const std::optional<CallSide>>(activity));
}

// The shorter track padded with zeros to the longer one's length.
CallTracks padded(std::span<const float> mic, std::span<const float> call);

// One label per segment from its side and its voice; the side wins on the user's side
// unless the voice is the user's own.
std::vector<std::optional<SpeakerLabel>> speakerLabels(std::span<const std::optional<CallSide>> sides,
                                                       std::span<const std::optional<int>> voices, int count,
                                                       std::optional<int> myVoice);

} // namespace CallSides

} // namespace vesmar
