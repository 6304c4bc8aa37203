#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// The 34 steps "300-meeting-speakers" to "319-notice-extracts-ready-en", in the tour's
// order (320 to 331 before 314): the demo meeting's voices, the speakers sheet, naming a
// voice, a held analysis, the speaker model in the models pane, remembered voices in the
// privacy pane, the meeting as a call with sides, a person for one line, the call's
// speakers, "This is me", a title given by the extracts pass, notifications denied in the
// system and a ready notice. Leaves the meeting 2026-12-04_1002 a call with two voices,
// the speaker model present, no "This is me", the notifications denied and one notice.
std::vector<Step> speakersChapter();

} // namespace vesmar::Screenshots
