#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// Steps "92-recordings" to "142-meeting-player-recording-runs-en": the recordings space
// (a selection, all selected, the remove and compress sheets, a compression, a removal, no
// old recordings), a meeting whose recording was removed, the compression setting, then
// the demo meeting's transcript while it plays and while it is corrected (an edit, an undo,
// a hand-edited Markdown file, a failed move to the Trash, a journal that cannot be
// changed, corrections of an earlier transcript, a failed playback) and the player's states.
std::vector<Step> recordingsChapter();

} // namespace vesmar::Screenshots
