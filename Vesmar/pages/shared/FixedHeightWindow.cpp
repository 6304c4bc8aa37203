#include "pages/shared/FixedHeightWindow.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace vesmar {

void setFixedHeight(QWindow& window, int height)
{
    if (height > window.maximumHeight()) {
        window.setMaximumHeight(height);
        window.resize(window.width(), height);
        window.setMinimumHeight(height);
    } else {
        window.setMinimumHeight(height);
        window.resize(window.width(), height);
        window.setMaximumHeight(height);
    }
    keepOnScreen(window);
}

void keepOnScreen(QWindow& window)
{
    // Before it shows, the window manager places it; a position given now would stop that.
    if (!window.isVisible() || !window.screen())
        return;
    const QRect area = window.screen()->availableGeometry();
    // The frame's size: the window's own size is the one just asked for, which the frame
    // reported by the window system may not have reached yet.
    const QMargins margins = window.frameMargins();
    const QRect frame(window.framePosition(),
                      QSize(window.width() + margins.left() + margins.right(), window.height() + margins.top() + margins.bottom()));
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (QPoint(x, y) != frame.topLeft())
        window.setFramePosition(QPoint(x, y));
}

} // namespace vesmar
