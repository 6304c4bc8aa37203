#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <QQmlEngine>

#include <expected>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace vesmar::Screenshots {

// The off-screen windows of the shots. A main shot is the application's own main window
// at 900 by 520 points, built fresh per step with the step's selection (or kept as the last
// main step left it); a settings pane is the settings window on that pane, 520 points wide;
// any other shot is its sheet or dialog alone, at the size it asks for. Views not built yet
// draw a plain placeholder naming the window. Main thread.
class ScreenshotWindows {
public:
    explicit ScreenshotWindows(Stage& stage);
    ~ScreenshotWindows();

    // The window that shows the step's view, ready to be drawn.
    std::expected<QQuickWindow*, ScreenshotFailure> show(const Step& step);
    // The main window as the last main step left it; none before the first.
    QQuickWindow* mainWindow() const;
    // Takes every window off the screen (hidden, not closed: closing the main window asks to quit).
    void closeAll();

private:
    struct Shot;
    std::expected<std::unique_ptr<Shot>, ScreenshotFailure> makeShot(const Step& step);

    Stage& stage_;
    QQmlEngine engine_;
    std::unique_ptr<Shot> main_;
    std::unique_ptr<Shot> other_;
};

// The live-text scroller of a window: the flickable view of the recorder page's transcript
// box; none while the box is not shown.
QQuickItem* transcriptScrollView(QQuickWindow* window);
// The distance in points from the bottom of the visible area to the end of the content;
// 0 when scrolled to the end.
double scrollOffset(const QQuickItem* scroller);

} // namespace vesmar::Screenshots
