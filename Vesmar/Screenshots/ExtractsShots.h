#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "pages/meeting/extracts/ExtractsPanel.h"

#include <QObject>

#include <expected>
#include <functional>
#include <memory>

namespace vesmar::Screenshots {

// What a meeting page's extracts panel works with on the stage: its queue, settings and
// the application's store; nothing waits for a final pass, nothing reaches the clipboard.
std::function<ExtractsPanel::Services(std::function<void(double)> playFrom)> extractsPanelServices(Stage& stage);

// The new-extract sheet filled in as a user would write the demo's own extract, in the
// shot's language, to be kept as a template.
std::expected<std::unique_ptr<QObject>, ScreenshotFailure> makeNewExtractSheet(Stage& stage, InterfaceLanguage language);

} // namespace vesmar::Screenshots
