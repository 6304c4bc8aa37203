#pragma once

#include <QRect>
#include <QSize>

namespace vesmar::WindowFrame {

// Fits a window's frame into the screen's visible area, never below the minimum size. In
// Qt's coordinates (y grows downwards): a window wider or taller than the area keeps its
// left and top edges on the area's left and top edges.
QRect fit(const QRect& frame, const QSize& minimum, const QRect& visible);

} // namespace vesmar::WindowFrame
