#pragma once

#include <QObject>
#include <QString>

namespace vesmar {

// Why Qt cannot make its own file or folder dialog ("FileDialog" or "FolderDialog") for a
// view; empty when it can. Without a desktop dialog Qt builds one from QML modules, and
// Qt 6.4 crashes when one of them is missing, so views ask before they open a dialog.
QString fallbackDialogProblem(QObject* view, const QString& type);

} // namespace vesmar
