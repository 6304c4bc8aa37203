#pragma once

#include "corrections/TranscriptCorrections.h"
#include "speakers/MeetingSpeakers.h"

#include <QString>

#include <optional>

namespace vesmar {

// How a voice of a meeting is called: the name the meeting stores for it (cleaned), else
// "Voice n", or on the user's side the user's own name or the side's name.
QString voiceDisplayName(const MeetingSpeakers::Voice& voice, const MeetingSpeakers& speakers,
                         const std::optional<QString>& me);
// How the person a line is assigned to is called.
QString assignmentName(const TranscriptCorrections::Assignment& assignment, const MeetingSpeakers* speakers,
                       const std::optional<QString>& me);

} // namespace vesmar
