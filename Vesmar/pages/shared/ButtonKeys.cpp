#include "pages/shared/ButtonKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace vesmar {
namespace {

bool isReturn(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
           && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool pressedByKeys(QObject* object)
{
    const auto* item = qobject_cast<QQuickItem*>(object);
    return item && item->inherits("QQuickAbstractButton") && item->hasActiveFocus() && item->isEnabled()
           && !item->property("checkable").toBool();
}

} // namespace

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!isReturn(key) || !pressedByKeys(watched))
        return false;
    // The button takes the key before any shortcut of its sheet or page.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key.isAutoRepeat());
    QCoreApplication::sendEvent(watched, &space);
    event->setAccepted(space.isAccepted());
    return true;
}

void installButtonKeys()
{
    static QObject* installedOn = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installedOn == app)
        return;
    installedOn = app;
    app->installEventFilter(new ButtonKeys(app));
}

} // namespace vesmar
