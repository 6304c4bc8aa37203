#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// Steps "63-recording-title" to "91-settings-folder-during-import-en": a title typed before
// and during a recording and the files renamed at the stop, a rename that waits for the
// meeting's final pass, a rename stopped halfway, then the import page idle, its sheet, the
// import decoding, transcribing, saved, refused, during a recording, without its live engine,
// while the live model loads, and the general settings during an import.
std::vector<Step> importChapter();

} // namespace vesmar::Screenshots
