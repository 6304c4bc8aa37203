#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace vesmar::files {
namespace {

std::function<void()>& beforeRenameHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void(const QString&)>& beforeMoveHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

std::function<void(TrashStep)>& trashStepHook()
{
    static std::function<void(TrashStep)> hook;
    return hook;
}

PosixError lastError()
{
    return PosixError{errno};
}

// A temporary name: "." and the target's name, ".tmp-", then a random 32-bit number in base 36.
const QString temporaryMark = QStringLiteral(".tmp-");

QByteArray temporaryRandom()
{
    return QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void runBeforeMoveHook(const QString& target)
{
    if (beforeMoveHook())
        beforeMoveHook()(target);
}

std::expected<void, PosixError> writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(lastError());
        }
        p += n;
        left -= n;
    }
    return {};
}

void runTrashStepHook(TrashStep step)
{
    if (trashStepHook())
        trashStepHook()(step);
}

void setTrashStepHookForTesting(std::function<void(TrashStep)> hook)
{
    trashStepHook() = std::move(hook);
}

void setBeforeRenameHookForTesting(std::function<void()> hook)
{
    beforeRenameHook() = std::move(hook);
}

void setBeforeMoveHookForTesting(std::function<void(const QString& target)> hook)
{
    beforeMoveHook() = std::move(hook);
}

std::optional<QString> temporaryOf(QStringView temporary)
{
    const qsizetype mark = temporary.lastIndexOf(temporaryMark);
    if (mark < 2 || !temporary.startsWith(u'.'))
        return std::nullopt;
    const QStringView random = temporary.mid(mark + temporaryMark.size());
    if (random.isEmpty() || random.size() > 7 || (random.size() > 1 && random.startsWith(u'0'))
        || !std::all_of(random.begin(), random.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
           }))
        return std::nullopt;
    return temporary.mid(1, mark - 1).toString();
}

std::expected<QByteArray, PosixError> writeTemporary(int folder, const QByteArray& name, const QByteArray& data,
                                                     mode_t mode, const std::function<void(WriteStep)>& step)
{
    const QByteArray prefix = '.' + name + QFile::encodeName(temporaryMark);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary = prefix + temporaryRandom();
        const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(lastError());
        }
        if (step)
            step(WriteStep::started);
        auto written = writeAll(fd, data);
        if (written && ::fsync(fd) != 0)
            written = std::unexpected(lastError());
        if (::close(fd) != 0 && written)
            written = std::unexpected(lastError());
        if (!written) {
            ::unlinkat(folder, temporary.constData(), 0);
            return std::unexpected(written.error());
        }
        if (step)
            step(WriteStep::written);
        return temporary;
    }
    return std::unexpected(PosixError{EEXIST});
}

namespace {

// Where a write beside its target stands: the folder, the target, and the temporary file written.
struct Temporary {
    QByteArray folder;
    QByteArray target;
    QByteArray path;
};

std::expected<Temporary, PosixError> writeBeside(const QString& path, const QByteArray& data)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(lastError());
    auto temporary = writeTemporary(fd, QFile::encodeName(info.fileName()), data, 0644);
    ::close(fd);
    if (!temporary)
        return std::unexpected(temporary.error());
    if (beforeRenameHook())
        beforeRenameHook()();
    return Temporary{folder, QFile::encodeName(info.absoluteFilePath()), folder + '/' + *temporary};
}

} // namespace

std::expected<void, PosixError> writeAtomically(const QString& path, const QByteArray& data)
{
    const auto temporary = writeBeside(path, data);
    if (!temporary)
        return std::unexpected(temporary.error());
    if (::rename(temporary->path.constData(), temporary->target.constData()) != 0) {
        const PosixError error = lastError();
        ::unlink(temporary->path.constData());
        return std::unexpected(error);
    }
    syncFolder(temporary->folder);
    return {};
}

std::expected<void, PosixError> writeExclusively(const QString& path, const QByteArray& data)
{
    if (exists(path))
        return std::unexpected(PosixError{EEXIST});
    const auto temporary = writeBeside(path, data);
    if (!temporary)
        return std::unexpected(temporary.error());
    // Put in place without replacing: a file that appeared meanwhile stays as it is.
    auto moved = moveExclusive(QFile::decodeName(temporary->path), path);
    if (!moved) {
        ::unlink(temporary->path.constData());
        return moved;
    }
    syncFolder(temporary->folder);
    return {};
}

int sweepWriteLeftovers(const QString& folder, const QDateTime& before,
                        const std::function<bool(const QString& name)>& isOwn,
                        const std::function<bool(const QString& name)>& isOlderLeftover)
{
    const auto names = listNames(folder);
    if (!names)
        return 0;
    int removed = 0;
    for (const QString& name : *names) {
        const auto written = temporaryOf(name);
        if (!(written && isOwn(*written)) && !(isOlderLeftover && isOlderLeftover(name)))
            continue;
        const QByteArray path = QFile::encodeName(joined(folder, name));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const qint64 changed = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        if (changed >= before.toMSecsSinceEpoch())
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

std::expected<void, PosixError> moveExclusive(const QString& from, const QString& to)
{
    runBeforeMoveHook(to);
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(lastError());
    // Some file systems have no RENAME_NOREPLACE; a hard link fails on an existing name too.
    struct stat st {};
    if (::lstat(source.constData(), &st) != 0)
        return std::unexpected(lastError());
    if (S_ISDIR(st.st_mode)) {
        if (::access(target.constData(), F_OK) == 0)
            return std::unexpected(PosixError{EEXIST});
        if (::rename(source.constData(), target.constData()) != 0)
            return std::unexpected(lastError());
        return {};
    }
    if (::link(source.constData(), target.constData()) != 0)
        return std::unexpected(lastError());
    if (::unlink(source.constData()) != 0) {
        const PosixError error = lastError();
        ::unlink(target.constData());
        return std::unexpected(error);
    }
    return {};
}

std::expected<void, PosixError> linkExclusive(const QString& from, const QString& to)
{
    runBeforeMoveHook(to);
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) == 0)
        return {};
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return std::unexpected(lastError());
    auto bytes = readAll(from);
    if (!bytes)
        return std::unexpected(bytes.error());
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(lastError());
    auto written = writeAll(fd, *bytes);
    if (written && ::fsync(fd) != 0)
        written = std::unexpected(lastError());
    if (::close(fd) != 0 && written)
        written = std::unexpected(lastError());
    if (!written)
        ::unlink(target.constData());
    return written;
}

std::expected<KeptAside, PosixError> keepAside(const QString& path, const QByteArray& bytes, const QDateTime& at)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString prefix = info.completeBaseName() + QStringLiteral(".damaged-");
    const QString suffix = info.suffix().isEmpty() ? QString() : QString(QLatin1Char('.') + info.suffix());
    for (const QString& name : listNames(folder).value_or(QStringList())) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix))
            continue;
        const QString kept = joined(folder, name);
        if (QFileInfo(kept).size() == bytes.size() && readAllUpTo(kept, bytes.size()).value_or(QByteArray()) == bytes)
            return KeptAside{kept, false};
    }
    const QString stamp = at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHHmmss")) + QLatin1Char('Z');
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString number = attempt == 1 ? QString() : QString(QLatin1Char('-') + QString::number(attempt));
        const QString target = joined(folder, prefix + stamp + number + suffix);
        auto linked = linkExclusive(path, target);
        if (linked)
            return KeptAside{target, true};
        if (linked.error().code != EEXIST)
            return std::unexpected(linked.error());
    }
    return std::unexpected(PosixError{EEXIST});
}

std::expected<KeptAside, PosixError> setAside(const QString& path, const QByteArray& bytes, const QDateTime& at)
{
    auto kept = keepAside(path, bytes, at);
    if (kept && ::unlink(QFile::encodeName(path).constData()) != 0)
        return std::unexpected(lastError());
    return kept;
}

int openRegularForReading(const QString& path)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = !S_ISREG(st.st_mode) && st.st_mode != 0 ? (S_ISDIR(st.st_mode) ? EISDIR : EINVAL) : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::expected<QByteArray, PosixError> readAll(const QString& path)
{
    return readAllUpTo(path, std::numeric_limits<qsizetype>::max());
}

std::expected<QByteArray, PosixError> readAllUpTo(const QString& path, qsizetype limit)
{
    const int fd = openRegularForReading(path);
    if (fd < 0)
        return std::unexpected(lastError());
    const auto fail = [fd](int code) -> std::expected<QByteArray, PosixError> {
        ::close(fd);
        return std::unexpected(PosixError{code});
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    // Refused before anything is read; a file that grows while it is read is stopped too.
    if (st.st_size > limit)
        return fail(EFBIG);
    QByteArray bytes;
    // Grown piece by piece, a large file would be copied on the way; its size is bounded here.
    if (limit < std::numeric_limits<qsizetype>::max())
        bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            break;
        if (n > limit - bytes.size())
            return fail(EFBIG);
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

namespace {

bool keepsInodes(const QString& path)
{
    struct statfs info {};
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case 0x2fc12fc1: // ZFS
    case 0xca451a4e: // bcachefs
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<FileIdentity> regularFileIdentity(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    FileIdentity identity{static_cast<std::int64_t>(info.st_size), std::nullopt};
    if (keepsInodes(path))
        identity.inode = QString::number(static_cast<quint64>(info.st_ino));
    return identity;
}

std::optional<std::int64_t> regularFileBytes(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

std::expected<void, PosixError> createExclusive(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(lastError());
    ::close(fd);
    return {};
}

QString joined(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::expected<QStringList, PosixError> listNames(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::unexpected(lastError());
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
            names.append(QFile::decodeName(n));
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        return std::unexpected(PosixError{readError});
    return names;
}

} // namespace vesmar::files
