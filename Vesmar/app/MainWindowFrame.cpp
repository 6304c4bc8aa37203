#include "app/MainWindowFrame.h"

#include "app/WindowFrame.h"
#include "settings/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>

namespace vesmar {

namespace {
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
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, &saveTimer_, qOverload<>(&QTimer::start));
}

void MainWindowFrame::save()
{
    if (!window_ || window_->visibility() == QWindow::FullScreen || window_->visibility() == QWindow::Maximized)
        return;
    const QRect frame = window_->geometry();
    defaults_.setString(key, QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

} // namespace vesmar
