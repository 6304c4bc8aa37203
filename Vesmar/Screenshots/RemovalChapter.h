#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// The twelve steps "360-settings-models-removable" to "371-settings-models-removed-en": the
// models pane with its removable models, the question before the built-in extracts model
// and the live model go, the live model in use during a recording, failed removals, and the
// pane after Whisper turbo and the live model went to the run's own trash. Leaves offline
// mode off, the built-in model the extracts default, the question at the live model, no
// failed removals and no recording.
std::vector<Step> removalChapter();

} // namespace vesmar::Screenshots
