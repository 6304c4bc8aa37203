#include "MeetingsFolderWatch.h"

#include "meetings/MeetingsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vesmar {
namespace {

std::optional<std::pair<quint64, quint64>> identity(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return std::pair{quint64(status.st_dev), quint64(status.st_ino)};
}

// The folder's path and, when it is a symbolic link, each path the link leads through to
// its target, existing or not. A link's parent sees the link change, not its target.
QStringList spellings(const QString& folder)
{
    QStringList chain{folder};
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(chain.last());
        if (!info.isSymLink())
            break;
        const QString target = QDir::cleanPath(info.symLinkTarget());
        if (target.isEmpty() || chain.contains(target))
            break;
        chain.append(target);
    }
    return chain;
}

} // namespace

MeetingsFolderWatch::MeetingsFolderWatch(std::chrono::milliseconds settle, QObject* parent)
    : QObject(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(settle);
    connect(&settle_, &QTimer::timeout, this, &MeetingsFolderWatch::changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &MeetingsFolderWatch::somethingChanged);
}

void MeetingsFolderWatch::setFolder(const QString& path)
{
    const QString folder = path.isEmpty() ? QString() : MeetingsFolder::storedPath(path);
    if (folder == folder_)
        return;
    folder_ = folder;
    if (const QStringList all = watcher_.directories(); !all.isEmpty())
        watcher_.removePaths(all);
    armed_.reset();
    arm();
}

void MeetingsFolderWatch::arm()
{
    QStringList wanted;
    std::optional<std::pair<quint64, quint64>> folderIdentity;
    if (!folder_.isEmpty()) {
        folderIdentity = identity(folder_);
        if (folderIdentity)
            wanted.append(folder_);
        // Where the link stands and where its target stands: either may be changed.
        for (const QString& spelling : spellings(folder_)) {
            const QString above = MeetingsFolder::nearestExisting(QFileInfo(spelling).path());
            if (above != folder_ && !wanted.contains(above))
                wanted.append(above);
        }
    }
    const QStringList watched = watcher_.directories();
    QStringList gone;
    for (const QString& path : watched) {
        // A folder put at the path in place of the watched one is watched anew.
        const bool replaced = path == folder_ && folderIdentity != armed_;
        if (!wanted.contains(path) || replaced)
            gone.append(path);
    }
    if (!gone.isEmpty())
        watcher_.removePaths(gone);
    QStringList added;
    for (const QString& path : wanted) {
        if (!watcher_.directories().contains(path))
            added.append(path);
    }
    if (!added.isEmpty())
        watcher_.addPaths(added);
    armed_ = watcher_.directories().contains(folder_) ? folderIdentity : std::nullopt;
}

void MeetingsFolderWatch::somethingChanged()
{
    arm();
    if (!settle_.isActive())
        settle_.start();
}

} // namespace vesmar
