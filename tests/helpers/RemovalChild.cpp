// A recording removal in a process of its own, for the tests that kill it: removes one
// meeting's recording into a Trash folder, and kills itself with SIGKILL just before moving
// the file whose name ends with the given suffix ("-": no kill). Exits 0 when every file went.
//
//   vesmar_removal_child MEETINGS_FOLDER STEM TRASH_FOLDER KILL_BEFORE_SUFFIX
#include "ffmpeg/FFmpegAudioCoding.h"
#include "importing/MeetingAudio.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>

using namespace vesmar;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: vesmar_removal_child MEETINGS_FOLDER STEM TRASH_FOLDER KILL_BEFORE_SUFFIX\n", stderr);
        return 2;
    }
    const MeetingFiles files(args[1], args[2]);
    const QString trashFolder = args[3];
    const QString killBefore = args[4];
    FFmpegAudioCoding coding;
    const MeetingAudio::TrashMover trash = [&](const QString& path) -> std::expected<void, PosixError> {
        if (killBefore != QLatin1String("-") && path.endsWith(killBefore))
            std::raise(SIGKILL);
        if (!QFile::rename(path, trashFolder + QLatin1Char('/') + QFileInfo(path).fileName()))
            return std::unexpected(PosixError{EIO});
        return {};
    };
    const auto removed = MeetingAudio::removeRecording(coding, files, [](const MeetingFiles&) { return false; }, trash,
                                                       QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC));
    return removed && !removed->failure ? 0 : 1;
}
