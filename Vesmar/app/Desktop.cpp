#include "app/Desktop.h"

#include "app/AppLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vesmar::Desktop {

void revealFiles(const QStringList& paths, std::function<void()> failed)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath());
    // The folder alone when no file manager takes the files; failed when even that opens nothing.
    const auto openFolder = [folder, failed = std::move(failed)] {
        if (!QDesktopServices::openUrl(folder)) {
            qCWarning(appLog, "Neither a file manager nor a folder viewer opened");
            if (failed)
                failed();
        }
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    // The file manager may take a while to start: the window never waits for it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [openFolder](QDBusPendingCallWatcher* done) {
        if (done->isError())
            openFolder();
        done->deleteLater();
    });
}

bool openSoundSettings()
{
    struct Tool {
        const char* program;
        QStringList arguments;
    };
    const Tool tools[] = {
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
        {"pavucontrol", {}},
    };
    for (const Tool& tool : tools) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool.program));
        if (!program.isEmpty() && QProcess::startDetached(program, tool.arguments))
            return true;
    }
    return false;
}

} // namespace vesmar::Desktop
