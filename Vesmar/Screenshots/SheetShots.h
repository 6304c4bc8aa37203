#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <QObject>

#include <expected>
#include <memory>

namespace vesmar::Screenshots {

class Stage;

// The presenter of a sheet shot, made from the stage's boxes as a step left them: the send
// warning, the add-server form, a saved server's models and a role's languages. None for
// the other windows; a failure when the sheet has nothing to show.
std::expected<std::unique_ptr<QObject>, ScreenshotFailure> makeSheet(Stage& stage, Window window);

} // namespace vesmar::Screenshots
