#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// The eight steps "site-recording.pl" to "site-privacy.en", the pictures of the product
// website in Polish and English: the recorder while the website meeting records, the
// finished meeting's transcript and decisions, and the privacy pane in offline mode. Each
// language's meeting lives in its own folder beside the listed meetings; the stage's
// lists stay on the English one, with no recording running.
std::vector<Step> websiteChapter();

} // namespace vesmar::Screenshots
