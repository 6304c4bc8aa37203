// The user's Trash as desktops keep it: a "files" folder with what was trashed and an "info"
// folder with where each came from. Written here rather than through QFile::moveToTrash: Qt 6.4
// waits for ever when "info" is not a folder, and when the Trash is a plain file it moves the
// file into the working folder and reports it trashed.
#include "Files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesmar::files {
namespace {

PosixError lastError()
{
    return PosixError{errno};
}

// A folder the Trash needs, made when missing; ENOTDIR when something else stands there.
std::expected<void, PosixError> trashFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) == 0)
        return {};
    if (errno != EEXIST)
        return std::unexpected(lastError());
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return std::unexpected(lastError());
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(PosixError{ENOTDIR});
    return {};
}

struct TrashPlace {
    QString folder;
    QString pathBase; // what the info's Path is relative to; empty for absolute paths
};

dev_t deviceOf(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// The top of the mounted file system that holds the folder.
QString mountTop(const QString& folder)
{
    QString top = folder;
    const dev_t device = deviceOf(QFile::encodeName(folder));
    while (top != QLatin1String("/")) {
        const QString up = QFileInfo(top).absolutePath();
        if (deviceOf(QFile::encodeName(up)) != device)
            break;
        top = up;
    }
    return top;
}

// The home Trash for a file on the home's file system; on another, that file system's own
// Trash, so the move stays a rename.
std::expected<TrashPlace, PosixError> trashFor(const QString& parent)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::unexpected(PosixError{ENOENT});
    const QString home = data + QStringLiteral("/Trash");
    const QByteArray dataPath = QFile::encodeName(data);
    if (::mkdir(dataPath.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(lastError());
    const dev_t fileDevice = deviceOf(QFile::encodeName(parent));
    if (fileDevice == deviceOf(dataPath))
        return TrashPlace{home, {}};

    const QString top = mountTop(parent);
    const QString uid = QString::number(::getuid());
    const QByteArray shared = QFile::encodeName(top + QStringLiteral("/.Trash"));
    struct stat st {};
    // A shared ".Trash" counts only as the desktops require: a real folder with the sticky bit.
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
        return TrashPlace{top + QStringLiteral("/.Trash/") + uid, top};
    return TrashPlace{top + QStringLiteral("/.Trash-") + uid, top};
}

QByteArray trashInfo(const QString& path, const TrashPlace& place)
{
    QString recorded = path;
    if (!place.pathBase.isEmpty())
        recorded = QDir(place.pathBase).relativeFilePath(path);
    return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recorded, "/")
        + "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() + "\n";
}

// The name in the Trash: the file's own, or with a number when that is taken.
QString candidateName(const QString& name, int attempt)
{
    if (attempt == 0)
        return name;
    const QFileInfo info(name);
    const QString suffix = info.completeSuffix();
    const QString stem = suffix.isEmpty() || info.baseName().isEmpty() ? name : info.baseName();
    const QString numbered = stem + QStringLiteral(" ") + QString::number(attempt + 1);
    return stem == name ? numbered : numbered + QStringLiteral(".") + suffix;
}

} // namespace

std::expected<QString, PosixError> moveToTrash(const QString& path)
{
    // The path as given, a link itself and not what it points to.
    const QFileInfo given(path);
    const QString absolute = QDir::cleanPath(given.absoluteFilePath());
    if (!exists(absolute))
        return std::unexpected(PosixError{ENOENT});
    const QString parent = QFileInfo(absolute).absolutePath();

    const auto place = trashFor(parent);
    if (!place)
        return std::unexpected(place.error());
    const QString files = place->folder + QStringLiteral("/files");
    const QString info = place->folder + QStringLiteral("/info");
    for (const QString& folder : {place->folder, files, info})
        if (auto made = trashFolder(QFile::encodeName(folder)); !made)
            return std::unexpected(made.error());

    const QByteArray record = trashInfo(absolute, *place);
    const QString name = QFileInfo(absolute).fileName();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString trashName = candidateName(name, attempt);
        const QByteArray infoPath = QFile::encodeName(info + QStringLiteral("/") + trashName + ".trashinfo");
        // The info file claims the name first, as the desktops do; its O_EXCL settles a race.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(lastError());
        }
        auto written = writeAll(fd, record);
        if (::close(fd) != 0 && written)
            written = std::unexpected(lastError());
        if (!written) {
            ::unlink(infoPath.constData());
            return std::unexpected(written.error());
        }
        const QString target = files + QStringLiteral("/") + trashName;
        const QByteArray from = QFile::encodeName(absolute), to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return target;
        int code = errno;
        // A file system without RENAME_NOREPLACE.
        if ((code == EINVAL || code == ENOSYS) && !exists(target)) {
            if (::rename(from.constData(), to.constData()) == 0)
                return target;
            code = errno;
        }
        ::unlink(infoPath.constData());
        // A name left in "files" without its info is taken too.
        if (exists(target))
            continue;
        return std::unexpected(PosixError{code});
    }
    return std::unexpected(PosixError{EEXIST});
}

Trash systemTrash()
{
    return [](const QString& path) -> std::expected<void, PosixError> {
        if (auto moved = moveToTrash(path); !moved)
            return std::unexpected(moved.error());
        return {};
    };
}

} // namespace vesmar::files
