#pragma once

class QWindow;

namespace vesmar {

// Gives a window whose height is fixed (its minimum and maximum heights equal) a new height.
// The hint on the side of the change moves first, then the window, then the other hint: a
// window manager holds a window to the hints it has when the resize reaches it, so a window
// made smaller under a minimum that still held its old height kept that height. A window that
// shows is then kept on its screen.
void setFixedHeight(QWindow& window, int height);

// Moves a shown window so its frame lies in its screen's visible area; a window taller or
// wider than the area keeps its top or left edge on the area's.
void keepOnScreen(QWindow& window);

} // namespace vesmar
