#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// The steps "300-meeting-speakers" to "319-notice-extracts-ready-en", in the tour's order
// (320 to 331 before 316): the demo meeting's voices, the speakers sheet, naming a voice, a
// held analysis, the speaker model in the models pane, remembered voices in the privacy
// pane, the meeting as a call with sides, a person for one line, the call's speakers,
// "This is me", notifications denied in the system and a ready notice. The automatic title
// (314, 315) waits for the stage's extracts model. Leaves the meeting 2026-12-04_1002 a call with two voices,
// the speaker model present, no "This is me", the notifications denied and one notice.
std::vector<Step> speakersChapter();

} // namespace vesmar::Screenshots
