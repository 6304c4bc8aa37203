/*
 * Picks the application's icon, for windows by a theme lookup with a built-in fallback, for
 * notifications as a string another process can resolve.
 */
#include "app/AppIcon.h"

#include "app/AppLog.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace vesmar::AppIcon {
namespace {

const QString builtIn = QStringLiteral(":/app/com.example.vesmar.svg");

} // namespace

QIcon window()
{
    return QIcon::fromTheme(name, QIcon(builtIn));
}

QString forNotifications(const QString& folder)
{
    if (QIcon::hasThemeIcon(name))
        return name;
    QFile source(builtIn);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray svg = source.readAll();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".svg");
    QFile copy(path);
    // Written once; a copy of an earlier build's icon is replaced.
    if (!copy.open(QIODevice::ReadOnly) || copy.readAll() != svg) {
        copy.close();
        // QSaveFile puts the new content in place only on commit, so a failed or short write
        // leaves any earlier copy as it was.
        QSaveFile written(path);
        if (!QDir().mkpath(folder) || !written.open(QIODevice::WriteOnly) || written.write(svg) != svg.size()
            || !written.commit()) {
            qCWarning(appLog, "The notifications go without an icon: %s",
                      qUtf8Printable(logPrivate(written.errorString())));
            return {};
        }
    }
    return QUrl::fromLocalFile(path).toString();
}

} // namespace vesmar::AppIcon
