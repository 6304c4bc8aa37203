#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <QObject>

#include <expected>
#include <memory>

namespace vesmar::Screenshots {

class Stage;

// The presenter of a speakers shot on the demo meeting 2026-12-04_1002: the speakers sheet
// (three people chosen, call mode with a call track), the form naming voice 1, or the
// person picker of the second line. None for the other windows.
std::expected<std::unique_ptr<QObject>, ScreenshotFailure> makeSpeakerSheet(Stage& stage, Window window);

} // namespace vesmar::Screenshots
