#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <QVariantMap>

#include <memory>

namespace vesmar::Screenshots {

class Stage;

// The settings window of a shot: its presenters composed on the stage's models as the
// windowed application composes them on its own, the pane the shot names selected. Made
// fresh per shot; the window that shows it goes first. Main thread.
class SettingsShot {
public:
    // None when the window is no settings pane.
    static std::unique_ptr<SettingsShot> make(Stage& stage, Window window);
    ~SettingsShot();

    // The initial properties of the settings window's view.
    QVariantMap viewProperties() const;

private:
    struct Parts;
    explicit SettingsShot(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

} // namespace vesmar::Screenshots
