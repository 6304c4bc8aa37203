#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// Steps "31-list" to "62-meeting-final-model-broken-en": the meetings list over the demo
// meetings (finished, prototype, interrupted, while recording, empty, unreachable), then the
// final pass on the meeting and recorder pages through progress, waiting, loading, written,
// failed, waiting for its model, the model's download, the offer of passes left, the pass
// after a stopped recording and a broken model.
std::vector<Step> meetingsChapter();

} // namespace vesmar::Screenshots
