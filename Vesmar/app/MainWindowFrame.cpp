#include "app/MainWindowFrame.h"

#include "app/WindowFrame.h"
#include "settings/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>

namespace vesmar {

namespace {
const QString kTrue = QStringLiteral("true");

std::optional<QRect> readFrame(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(' '));
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}
} // namespace

MainWindowFrame::MainWindowFrame(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
{
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(500);
    connect(&saveTimer_, &QTimer::timeout, this, &MainWindowFrame::save);
}

void MainWindowFrame::settle(QWindow* window)
{
    if (!window || window_)
        return;
    window_ = window;
    QRect frame = readFrame(defaults_.stringForKey(key)).value_or(window->geometry());
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        frame = WindowFrame::fit(frame, window->minimumSize(), screen->availableGeometry());
    if (frame != window->geometry())
        window->setGeometry(frame);
    // Set through the window's own property: a window of the views not shown yet takes its
    // visibility from there when it shows, and would drop a state set on it before.
    if (defaults_.stringForKey(maximizedKey) == kTrue)
        window->setProperty("visibility", QWindow::Maximized);
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, &saveTimer_, qOverload<>(&QTimer::start));
    connect(window, &QWindow::windowStateChanged, &saveTimer_, qOverload<>(&QTimer::start));
}

void MainWindowFrame::save()
{
    if (!window_)
        return;
    const Qt::WindowStates states = window_->windowStates();
    // A full-screen or minimised window keeps what was stored before it.
    if (states & (Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const bool maximized = states & Qt::WindowMaximized;
    defaults_.setString(maximizedKey, maximized ? kTrue : QStringLiteral("false"));
    // The frame to come back to when the window is no longer maximised.
    if (maximized)
        return;
    const QRect frame = window_->geometry();
    defaults_.setString(key, QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

void MainWindowFrame::bringForward(QWindow& window)
{
    // Not show(): it puts a maximised window back to its normal frame.
    if (window.windowStates() & Qt::WindowMinimized)
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.setVisible(true);
    window.raise();
    window.requestActivate();
}

} // namespace vesmar
