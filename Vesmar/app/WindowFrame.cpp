#include "app/WindowFrame.h"

#include <algorithm>

namespace vesmar::WindowFrame {

QRect fit(const QRect& frame, const QSize& minimum, const QRect& visible)
{
    const int width = std::max(minimum.width(), std::min(frame.width(), visible.width()));
    const int height = std::max(minimum.height(), std::min(frame.height(), visible.height()));
    int x = std::min(frame.x(), visible.x() + visible.width() - width);
    x = std::max(visible.x(), x);
    int y = std::min(frame.y(), visible.y() + visible.height() - height);
    y = std::max(visible.y(), y);
    return QRect(x, y, width, height);
}

} // namespace vesmar::WindowFrame
