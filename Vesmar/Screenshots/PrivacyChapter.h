#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// "150-settings-privacy" to "181-language-models-en": the privacy pane with offline mode on
// and off, the warning before a transcript or a recording leaves this computer, the live
// speech model waiting for and during its download, the models pane at the first start,
// offline, online and with the saved servers' checks, and the server sheets. The demo
// meeting made off this computer ("158", "159") comes with the demo meetings.
std::vector<Step> privacyChapter();

} // namespace vesmar::Screenshots
