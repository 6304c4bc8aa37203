#include "pages/shared/DialogCheck.h"

#include "pages/shared/PageLog.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace vesmar {

QString fallbackDialogProblem(QObject* view, const QString& type)
{
    QQmlEngine* engine = qmlEngine(view);
    if (!engine)
        return {};
    // The file Qt itself loads, the way it loads it: through the engine, so the style's
    // variant and its neighbours resolve as they will for the dialog.
    QQmlComponent component(
        engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/") + type + QStringLiteral(".qml")));
    if (component.isReady())
        return {};
    const QString problem = component.errorString().trimmed();
    qCWarning(windowLog).noquote() << "The" << type << "cannot be made:" << problem;
    return problem;
}

} // namespace vesmar
