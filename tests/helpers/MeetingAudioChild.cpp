// A compression or a recording removal in a process of its own, for the tests that kill it:
// works on one meeting, with a Trash folder of the test's, and kills itself with SIGKILL at the
// moment given. Exits 0 when the work finished without a failure.
//
//   vesmar_meeting_audio_child compress|remove MEETINGS_FOLDER STEM TRASH_FOLDER KILL
//
// KILL is "-" (no kill), "trash:SUFFIX" (before moving the file whose name ends with SUFFIX
// to the Trash), "move:SUFFIX" (before a new file is moved into place at a name ending with
// SUFFIX) or "write:N" (before the N-th atomic write puts its file in place).
#include "base/Files.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "importing/MeetingAudio.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>

#include <cerrno>
#include <csignal>
#include <cstdio>

using namespace vesmar;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 || (args[1] != QLatin1String("compress") && args[1] != QLatin1String("remove"))) {
        std::fputs("usage: vesmar_meeting_audio_child compress|remove MEETINGS_FOLDER STEM TRASH_FOLDER KILL\n", stderr);
        return 2;
    }
    const MeetingFiles files(args[2], args[3]);
    const QString trashFolder = args[4];
    const QString kill = args[5];
    const auto killAt = [&kill](const char* moment) -> QString {
        const QString prefix = QLatin1String(moment) + QLatin1Char(':');
        return kill.startsWith(prefix) ? kill.mid(prefix.size()) : QString();
    };
    if (const QString suffix = killAt("move"); !suffix.isEmpty())
        files::setBeforeMoveHookForTesting([suffix](const QString& target) {
            if (target.endsWith(suffix))
                std::raise(SIGKILL);
        });
    if (const int n = killAt("write").toInt(); n > 0)
        files::setBeforeRenameHookForTesting([n, writes = 0]() mutable {
            if (++writes == n)
                std::raise(SIGKILL);
        });
    const QString trashBefore = killAt("trash");
    const files::Trash trash = [&](const QString& path) -> std::expected<void, PosixError> {
        if (!trashBefore.isEmpty() && path.endsWith(trashBefore))
            std::raise(SIGKILL);
        if (!QFile::rename(path, trashFolder + QLatin1Char('/') + QFileInfo(path).fileName()))
            return std::unexpected(PosixError{EIO});
        return {};
    };
    const MeetingAudio::BusyTest idle = [](const MeetingFiles&) { return false; };
    FFmpegAudioCoding coding;
    if (args[1] == QLatin1String("remove")) {
        const auto removed = MeetingAudio::removeRecording(coding, files, idle, trash,
                                                           QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC));
        return removed && !removed->failure ? 0 : 1;
    }
    auto compressed = MeetingAudio::compress(coding, files, idle, trash, {}, &app);
    QFutureWatcher<MeetingAudio::CompressionResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &app, [] { QCoreApplication::quit(); });
    watcher.setFuture(compressed);
    app.exec();
    return compressed.isFinished() && compressed.result() ? 0 : 1;
}
