#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <vector>

namespace vesmar::Screenshots {

// The ten steps "400-call-switch" to "409-recording-call-app-silent-en": call recording
// switched on, a call of the whole computer with its level, the call gone silent, the call's
// audio failing while the microphone goes on, the choice of one call application and its
// recording with a silent call. Leaves no recording running and the scope on the whole computer.
std::vector<Step> callChapter();

} // namespace vesmar::Screenshots
