#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// The forty steps "196-new-recording-goal" to "233-meeting-extracts-model-ready-en" (with
// 234 and 235 played after 223): the goal and chosen extracts of the recorder, the extracts
// role in the models pane, the demo meeting's plan, extracts, versions and comparison, a
// pass preparing, failed and waiting for the model, the new-extract sheet, an own extract,
// a refused hand edit, and the built-in model missing, downloading, being checked, ready
// and broken. Leaves the own template saved, the demo meeting with its extracts, its last
// pass cancelled, the stub model released and the model file present.
std::vector<Step> extractsChapter();

} // namespace vesmar::Screenshots
