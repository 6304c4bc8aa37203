#pragma once

#include "audio/AudioFileDecoding.h"
#include "audio/AudioSpan.h"
#include "finalpass/FinalTranscriptError.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace vesmar {

// Reading a recording for the final pass and planning which spans of it to transcribe.
namespace FinalAudio {

// The whole recording as 16 kHz mono floats. The system's own WAV files are read
// directly; any other file (a compressed ".m4a" track, a foreign WAV) goes through the
// decoder, and without one it does not read. Every failure is unreadableAudio.
std::expected<std::vector<float>, FinalTranscriptError> read(const QString& path, const AudioFileDecoding* decoder);

inline constexpr std::int64_t silenceRun = 16000;
inline constexpr std::int64_t baseMargin = 4000;
inline constexpr std::int64_t shortStretch = 16000;
inline constexpr std::int64_t minimumClip = 24000;

// The spans to transcribe and those left out because they hold exact digital silence.
struct Plan {
    std::optional<QList<AudioSpan>> clips; // none: transcribe everything; empty: nothing to transcribe
    QList<AudioSpan> skipped;
    friend bool operator==(const Plan&, const Plan&) = default;
};
Plan plan(std::span<const float> samples);

} // namespace FinalAudio

} // namespace vesmar
