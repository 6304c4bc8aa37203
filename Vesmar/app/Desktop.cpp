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

void openFolder(const QString& folder, std::function<void()> failed)
{
    const auto fail = [failed] {
        qCWarning(appLog, "Neither a file manager nor a folder viewer opened");
        if (failed)
            failed();
    };
    // The desktop's opener says whether anything could open the folder; Qt's own open only
    // says whether the opener started.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            fail();
        return;
    }
    // No parent: a viewer the opener runs in itself outlives the window and is never stopped.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({folder});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        fail();
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, fail](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            fail();
        process->deleteLater();
    });
    process->start();
}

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
    // The folder alone when no file manager takes the files; failed when even that opens nothing.
    const auto showFolder = [folder = QFileInfo(paths.first()).absolutePath(), failed = std::move(failed)] {
        openFolder(folder, failed);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        showFolder();
        return;
    }
    // The file manager may take a while to start: the window never waits for it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [showFolder](QDBusPendingCallWatcher* done) {
        if (done->isError())
            showFolder();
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
