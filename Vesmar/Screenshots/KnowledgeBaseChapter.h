#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// The eight steps "700-settings-knowledge-base-none" to
// "707-settings-knowledge-base-removals-en": the knowledge-base pane without a base, a
// meeting's page without one, the connect sheet's notice, the demo meeting not in the
// connected base, its failed upload, its copy in the base, and the pane listing two
// removals, one of them failed. Starts from whatever the chapters before left: the demo
// meeting is listed (and written when it is missing) with a final transcript. Leaves no
// base connected, its key gone, offline mode on, the demo meeting off, no removals.
std::vector<Step> knowledgeBaseChapter();

} // namespace vesmar::Screenshots
