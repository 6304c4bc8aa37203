#include "pages/shared/FixedHeightWindow.h"

#include "pages/shared/ButtonKeys.h"

#include <QEvent>
#include <QQmlEngine>
#include <QScreen>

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

FixedHeightWindow::FixedHeightWindow(QObject* parent)
    : QObject(parent)
{
    placing_.setSingleShot(true);
    placing_.setInterval(kPlacingTime);
}

void FixedHeightWindow::setWindow(QWindow* window)
{
    if (window == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    for (const QMetaObject::Connection& connection : std::as_const(watching_))
        disconnect(connection);
    watching_.clear();
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
        // The window manager's own placing arrives as moves and resizes.
        for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
            watching_.append(connect(window_, signal, this, &FixedHeightWindow::placed));
        watching_.append(connect(window_, &QWindow::screenChanged, this, &FixedHeightWindow::apply));
    }
    apply();
    Q_EMIT windowChanged();
}

void FixedHeightWindow::setHeight(int height)
{
    if (height == height_)
        return;
    height_ = height;
    apply();
    Q_EMIT heightChanged();
}

bool FixedHeightWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Show) {
        // The window shows as tall as its content asks, before the window manager sees it.
        placing_.start();
        apply();
    }
    return false;
}

void FixedHeightWindow::apply()
{
    // A closed window has no native window: resized now, it would open at the new size while
    // its content kept the old one, for the window system reports no change when it opens.
    if (window_ && window_->isVisible() && height_ > 0)
        setFixedHeight(*window_, height_);
}

void FixedHeightWindow::placed()
{
    if (window_ && placing_.isActive())
        keepOnScreen(*window_);
}

void registerWindowTypes()
{
    qmlRegisterType<FixedHeightWindow>("Vesmar.Windows", 1, 0, "FixedHeightWindow");
    installButtonKeys();
}

} // namespace vesmar
