#pragma once

#include "audio/AudioFileDecoding.h"
#include "meetings/MeetingFiles.h"

#include <QString>

#include <optional>

namespace vesmar {

// Where a meeting's recording lies now: as recorded (".wav") or after compression (".m4a").
namespace MeetingAudio {

// The stem's ".wav" when it exists, else its ".m4a", else none.
std::optional<QString> mainTrack(const MeetingFiles& files);
// The stem's ".system.wav" when it exists, else its ".system.m4a", else none.
std::optional<QString> callTrack(const MeetingFiles& files);
// The stem's ".mic.wav" when it exists, else its ".mic.m4a", else none.
std::optional<QString> micTrack(const MeetingFiles& files);

// The length of an audio file in seconds: the system's own WAV files from their size on
// disk, others through the decoder; none when it cannot be known.
std::optional<double> duration(const QString& path, const AudioFileDecoding* decoder);

} // namespace MeetingAudio

} // namespace vesmar
