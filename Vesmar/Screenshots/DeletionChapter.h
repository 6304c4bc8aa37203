#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// The ten steps "600-delete-dialog-one-working" to "609-meeting-folder-menu-en": the sheet
// that deletes meetings for one meeting whose work must stop, the same while the work is
// being stopped, and three meetings at once; the recordings page with two meetings ticked
// for deletion; the page of the main demo meeting. Nothing is deleted. Starts from the demo
// folder listed and no recording running, whatever the chapters before left; leaves the
// library rescanned and the deletion and recordings-page boxes empty.
std::vector<Step> deletionChapter();

} // namespace vesmar::Screenshots
