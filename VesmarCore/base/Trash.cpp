// The user's Trash as desktops keep it: a "files" folder with what was trashed and an "info"
// folder with where each came from. Written here rather than through QFile::moveToTrash: Qt 6.4
// waits for ever when "info" is not a folder, and when the Trash is a plain file it moves the
// file into the working folder and reports it trashed.
//
// Every folder of a Trash is opened from its parent without following a link, and everything
// in it is done relative to those descriptors: a link planted at a Trash's name (by anyone who
// can write a shared top folder) is refused, never followed, and nothing can be swapped in
// between the checks and the move.
#include "Files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesmar::files {

void runBeforeMoveHook(const QString& target);
void runTrashStepHook(TrashStep step);

namespace {

PosixError lastError()
{
    return PosixError{errno};
}

const QByteArray infoSuffix = QByteArrayLiteral(".trashinfo");
// Set in the info files this system writes, and what tells them from another program's: only
// those are ever removed by the sweep. Desktops ignore lines they do not know.
const QByteArray ownMark = QByteArrayLiteral("X-Vesmar-Trashed=true");

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

// An absolute path without ".", ".." or repeated "/"; relative paths start at the working folder.
QByteArray cleanAbsolute(const QByteArray& path)
{
    QByteArray start = path;
    if (!path.startsWith('/')) {
        char buffer[PATH_MAX];
        start = ::getcwd(buffer, sizeof buffer) ? QByteArray(QByteArray(buffer) + '/' + path) : QByteArray('/' + path);
    }
    QList<QByteArray> parts;
    for (const QByteArray& part : start.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray under(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? QByteArray(folder + name) : QByteArray(folder + '/' + name);
}

// Where the path lies inside the folder, or nothing; both clean and absolute.
std::optional<QByteArray> relativeTo(const QByteArray& folder, const QByteArray& path)
{
    if (folder == "/")
        return path.size() > 1 ? std::optional(path.mid(1)) : std::nullopt;
    if (path.size() > folder.size() + 1 && path.startsWith(folder) && path[folder.size()] == '/')
        return path.mid(folder.size() + 1);
    return std::nullopt;
}

std::optional<QByteArray> realPath(const QByteArray& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    return QByteArray(real.get());
}

// The path an open folder has now, as the system names its descriptor, checked to lead to that
// very folder: ENOENT when it was removed, or moved between the two looks.
std::expected<QByteArray, PosixError> folderPath(int folder)
{
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length < 0)
        return std::unexpected(lastError());
    if (size_t(length) == sizeof buffer)
        return std::unexpected(PosixError{ENAMETOOLONG});
    const QByteArray path(buffer, length);
    struct stat open {}, named {};
    if (::fstat(folder, &open) != 0)
        return std::unexpected(lastError());
    if (!path.startsWith('/') || ::stat(path.constData(), &named) != 0 || named.st_dev != open.st_dev
        || named.st_ino != open.st_ino)
        return std::unexpected(PosixError{ENOENT});
    return path;
}

// A folder of a Trash under the parent, made with mode 0700 when asked and missing, and never a
// link's target: ELOOP for a link, ENOTDIR for something other than a folder, EACCES for a
// folder another user owns, EXDEV for one on another device than the file.
std::expected<Descriptor, PosixError> ownFolder(int parent, const char* name, bool create, dev_t device)
{
    if (create && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return std::unexpected(lastError());
    Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        const int code = errno;
        struct stat st {};
        if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return std::unexpected(PosixError{ELOOP});
        return std::unexpected(PosixError{code});
    }
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0)
        return std::unexpected(lastError());
    if (st.st_uid != ::geteuid())
        return std::unexpected(PosixError{EACCES});
    if (st.st_dev != device)
        return std::unexpected(PosixError{EXDEV});
    return folder;
}

// A Trash that can take the file: its folders open, and what Path is written relative to.
struct TrashPlace {
    QByteArray folder;   // the Trash folder's path, for the paths given back
    QByteArray pathBase; // the top of the file system for relative Paths; empty for absolute ones
    Descriptor files;
    Descriptor info;
};

std::expected<TrashPlace, PosixError> openTrash(int parent, const QByteArray& name, const QByteArray& parentPath,
                                                bool create, dev_t device)
{
    auto trash = ownFolder(parent, name.constData(), create, device);
    if (!trash)
        return std::unexpected(trash.error());
    auto files = ownFolder(trash->get(), "files", create, device);
    if (!files)
        return std::unexpected(files.error());
    auto info = ownFolder(trash->get(), "info", create, device);
    if (!info)
        return std::unexpected(info.error());
    return TrashPlace{under(parentPath, name), {}, std::move(*files), std::move(*info)};
}

// The top of the file system the real folder is on: the last folder up from it on its device.
QByteArray mountTop(const QByteArray& realFolder, dev_t device)
{
    QByteArray top = realFolder;
    while (top != "/") {
        const QByteArray up = parentOf(top);
        struct stat st {};
        if (::lstat(up.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// The Trashes of a file system other than the home's, at the top of the one the folder is
// really on (a link to another disk leads there): "$top/.Trash/$uid" where "$top/.Trash" is a
// sticky folder and not a link, and "$top/.Trash-$uid". Only the first that can be used when
// creating; every one that stands otherwise.
std::expected<std::vector<TrashPlace>, PosixError> topTrashes(const QByteArray& realFolder, dev_t device, bool create)
{
    const QByteArray top = mountTop(realFolder, device);
    Descriptor topFolder(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!topFolder)
        return std::unexpected(lastError());
    const QByteArray uid = QByteArray::number(::getuid());
    std::vector<TrashPlace> places;
    Descriptor shared(::openat(topFolder.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (shared && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX) && st.st_dev == device) {
        if (auto place = openTrash(shared.get(), uid, under(top, ".Trash"), create, device)) {
            place->pathBase = top;
            places.push_back(std::move(*place));
            if (create)
                return places;
        }
    }
    auto own = openTrash(topFolder.get(), ".Trash-" + uid, top, create, device);
    if (own) {
        own->pathBase = top;
        places.push_back(std::move(*own));
    } else if (create) {
        return std::unexpected(own.error());
    }
    return places;
}

// The Trashes for files in the open folder, whose path is `real`: the home Trash for the
// home's file system, the file system's own otherwise, so that a move there is a rename and
// never a copy. The device is the open folder's, whatever stands at its path by now.
std::expected<std::vector<TrashPlace>, PosixError> trashesFor(int folder, const QByteArray& real, bool create)
{
    struct stat st {};
    if (::fstat(folder, &st) != 0)
        return std::unexpected(lastError());
    const dev_t device = st.st_dev;
    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataLocation.isEmpty())
        return std::unexpected(PosixError{ENOENT});
    const QByteArray data = QFile::encodeName(dataLocation);
    if (create && !QDir().mkpath(dataLocation))
        return std::unexpected(PosixError{errno ? errno : EACCES});
    // The data folder itself may be a link: it is the user's own setting.
    Descriptor dataFolder(::open(data.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dataFolder) {
        if (!create && errno == ENOENT)
            return std::vector<TrashPlace>{};
        return std::unexpected(lastError());
    }
    struct stat dataStat {};
    if (::fstat(dataFolder.get(), &dataStat) != 0)
        return std::unexpected(lastError());
    if (dataStat.st_dev == device) {
        auto home = openTrash(dataFolder.get(), "Trash", data, create, device);
        if (!home) {
            if (!create)
                return std::vector<TrashPlace>{};
            return std::unexpected(home.error());
        }
        std::vector<TrashPlace> places;
        places.push_back(std::move(*home));
        return places;
    }
    return topTrashes(real, device, create);
}

// The first `limit` bytes of the text, without splitting a UTF-8 character.
QByteArray cutAtCharacter(const QByteArray& text, qsizetype limit)
{
    qsizetype end = std::max<qsizetype>(limit, 0);
    for (int back = 0; back < 3 && end > 0 && end < text.size() && (uchar(text[end]) & 0xC0) == 0x80; ++back)
        --end;
    return text.left(end);
}

// The name in the Trash: the file's own, or with a number when that is taken; cut to `limit`
// bytes where it is longer, so that its info file's name fits the file system.
QByteArray candidateName(const QByteArray& name, int attempt, qsizetype limit)
{
    QByteArray stem = name;
    QByteArray suffix;
    const qsizetype dot = name.indexOf('.');
    if (dot > 0 && dot < name.size() - 1) {
        stem = name.left(dot);
        suffix = name.mid(dot);
    }
    const QByteArray number = attempt == 0 ? QByteArray() : QByteArray(' ' + QByteArray::number(attempt + 1));
    // A suffix that would leave the stem too little room goes with the stem.
    if (stem.size() + number.size() + suffix.size() > limit && number.size() + suffix.size() > limit / 2) {
        stem = name;
        suffix.clear();
    }
    return cutAtCharacter(stem, limit - number.size() - suffix.size()) + number + suffix;
}

QByteArray trashInfo(const QByteArray& recorded)
{
    return "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() + '\n' + ownMark
        + '\n';
}

bool standsAt(int folder, const QByteArray& name)
{
    struct stat st {};
    return ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The names in an open folder, or the error that stopped its listing.
std::expected<QList<QByteArray>, PosixError> namesIn(int folder)
{
    const int listed = ::dup(folder);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        const PosixError error = lastError();
        if (listed >= 0)
            ::close(listed);
        return std::unexpected(error);
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir))
        names.append(QByteArray(entry->d_name));
    ::closedir(dir);
    return names;
}

// The name's bytes when it reached us through a QString: invalid UTF-8 comes out of
// QFile::decodeName as U+FFFD, which encodes to other bytes. The one name in the folder that
// decodes to the same text is the file meant; EILSEQ when several do, the text's own bytes
// among them or not, since the text cannot tell which of them it came from.
std::expected<QByteArray, PosixError> nameInFolder(int folder, const QByteArray& encoded)
{
    if (!encoded.contains("\xEF\xBF\xBD"))
        return encoded;
    const auto names = namesIn(folder);
    if (!names)
        return std::unexpected(names.error());
    const QString name = QFile::decodeName(encoded);
    std::optional<QByteArray> found;
    for (const QByteArray& entry : *names) {
        if (QFile::decodeName(entry) != name)
            continue;
        if (found)
            return std::unexpected(PosixError{EILSEQ});
        found = entry;
    }
    if (!found)
        return std::unexpected(PosixError{ENOENT});
    return *found;
}

// The info files this system writes are first written whole in "info" under a temporary name
// of its own (writeTemporary's for this name), which no file in the Trash has, and which a
// desktop never lists: it lists only names ending in ".trashinfo".
const QByteArray temporaryFor = QByteArrayLiteral("vesmar-info");
// The form earlier versions gave those names: ".vesmar-info-", a 64-bit number in base 36, ".tmp".
const QByteArray olderTemporaryPrefix = QByteArrayLiteral(".vesmar-info-");
const QByteArray olderTemporarySuffix = QByteArrayLiteral(".tmp");

bool isTemporaryName(const QByteArray& name)
{
    if (temporaryOf(QFile::decodeName(name)) == QLatin1String(temporaryFor))
        return true;
    if (!name.startsWith(olderTemporaryPrefix) || !name.endsWith(olderTemporarySuffix))
        return false;
    const QByteArray random =
        name.mid(olderTemporaryPrefix.size(), name.size() - olderTemporaryPrefix.size() - olderTemporarySuffix.size());
    return !random.isEmpty() && random.size() <= 13
        && std::all_of(random.cbegin(), random.cend(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// The info file written whole under a temporary name in "info" and flushed, so that a move
// killed before it has its name in the Trash leaves only this name, which the next start's
// sweep removes, and never an empty or half-written entry that a desktop lists.
std::expected<QByteArray, PosixError> writeTemporaryInfo(int info, const QByteArray& record)
{
    return writeTemporary(info, temporaryFor, record, 0600, [](WriteStep step) {
        runTrashStepHook(step == WriteStep::started ? TrashStep::infoStarted : TrashStep::infoWritten);
    });
}

// Gives the written info file its name in the Trash in place of its temporary one, never
// replacing a name that stands (EEXIST then, the temporary name kept for another try): a hard
// link, or where the file system has none, a rename that refuses a name in use.
std::expected<void, PosixError> placeInfo(int info, QByteArray& temporary, const QByteArray& infoName)
{
    if (::linkat(info, temporary.constData(), info, infoName.constData(), 0) == 0) {
        ::unlinkat(info, temporary.constData(), 0);
        temporary.clear();
        return {};
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
        return std::unexpected(lastError());
    if (::renameat2(info, temporary.constData(), info, infoName.constData(), RENAME_NOREPLACE) == 0) {
        temporary.clear();
        return {};
    }
    int code = errno;
    // Nor RENAME_NOREPLACE: a look first, as for the file itself.
    if (code == EINVAL || code == ENOSYS) {
        if (standsAt(info, infoName))
            return std::unexpected(PosixError{EEXIST});
        if (::renameat(info, temporary.constData(), info, infoName.constData()) == 0) {
            temporary.clear();
            return {};
        }
        code = errno;
    }
    return std::unexpected(PosixError{code});
}

std::expected<QByteArray, PosixError> moveIntoTrash(const Descriptor& parentFolder, const QByteArray& name)
{
    if (!standsAt(parentFolder.get(), name))
        return std::unexpected(lastError());
    // The Trash and the Path both come from the folder as opened, which the rename goes from.
    const auto parent = folderPath(parentFolder.get());
    if (!parent)
        return std::unexpected(parent.error());
    auto places = trashesFor(parentFolder.get(), *parent, true);
    if (!places)
        return std::unexpected(places.error());
    TrashPlace& place = places->front();
    QByteArray recorded = under(*parent, name);
    if (!place.pathBase.isEmpty()) {
        const auto inside = relativeTo(place.pathBase, recorded);
        if (!inside)
            return std::unexpected(PosixError{EXDEV});
        recorded = *inside;
    }
    const QByteArray record = trashInfo(recorded);
    // The temporary name, while one stands; it is not left where the move fails.
    QByteArray temporary;
    const auto removeTemporary = qScopeGuard([&] {
        if (!temporary.isEmpty())
            ::unlinkat(place.info.get(), temporary.constData(), 0);
    });
    const long nameMax = ::fpathconf(place.info.get(), _PC_NAME_MAX);
    const qsizetype limit = (nameMax > 0 ? qsizetype(nameMax) : qsizetype(NAME_MAX)) - infoSuffix.size();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray trashName = candidateName(name, attempt, limit);
        const QByteArray infoName = trashName + infoSuffix;
        // Written once, and again only after a try that placed it found the file's name taken.
        if (temporary.isEmpty()) {
            auto written = writeTemporaryInfo(place.info.get(), record);
            if (!written)
                return std::unexpected(written.error());
            temporary = *written;
        }
        // The info file claims the name first, as the desktops do; that it replaces nothing
        // settles a race.
        if (auto placed = placeInfo(place.info.get(), temporary, infoName); !placed) {
            if (placed.error().code == EEXIST)
                continue;
            return std::unexpected(placed.error());
        }
        runTrashStepHook(TrashStep::infoPlaced);
        const QByteArray target = place.folder + "/files/" + trashName;
        runBeforeMoveHook(QFile::decodeName(target));
        if (::renameat2(parentFolder.get(), name.constData(), place.files.get(), trashName.constData(), RENAME_NOREPLACE) == 0) {
            runTrashStepHook(TrashStep::fileMoved);
            return target;
        }
        int code = errno;
        // A file system without RENAME_NOREPLACE.
        if ((code == EINVAL || code == ENOSYS) && !standsAt(place.files.get(), trashName)) {
            if (::renameat(parentFolder.get(), name.constData(), place.files.get(), trashName.constData()) == 0) {
                runTrashStepHook(TrashStep::fileMoved);
                return target;
            }
            code = errno;
        }
        ::unlinkat(place.info.get(), infoName.constData(), 0);
        // A name left in "files" without its info is taken too.
        if (standsAt(place.files.get(), trashName))
            continue;
        return std::unexpected(PosixError{code});
    }
    return std::unexpected(PosixError{EEXIST});
}

struct Given {
    QByteArray absolute;
    Descriptor parentFolder;
};

// The path made absolute and clean, with its folder open; the path itself (a link) is what moves.
std::expected<Given, PosixError> given(const QByteArray& path)
{
    const QByteArray absolute = cleanAbsolute(path);
    if (absolute == "/")
        return std::unexpected(PosixError{EINVAL});
    Descriptor folder(::open(parentOf(absolute).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return std::unexpected(lastError());
    return Given{absolute, std::move(folder)};
}

// Last changed before `before`, in milliseconds.
bool changedBefore(const struct stat& st, const QDateTime& before)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000 < before.toMSecsSinceEpoch();
}

// A temporary info file of ours, a plain file last changed before `before`: a move killed
// before its info file had its name.
bool isOwnTemporary(const TrashPlace& place, const QByteArray& name, const QDateTime& before)
{
    struct stat st {};
    return isTemporaryName(name) && ::fstatat(place.info.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(st.st_mode) && changedBefore(st, before);
}

// An info file of ours, last changed before `before`, whose Path lies in one of the folders
// and whose file is not in "files": a move to the Trash stopped between the two.
bool isOwnLeftover(const TrashPlace& place, const QByteArray& infoName, const QList<QByteArray>& folders,
                   const QDateTime& before)
{
    const QByteArray trashName = infoName.chopped(infoSuffix.size());
    if (trashName.isEmpty() || standsAt(place.files.get(), trashName) || errno != ENOENT)
        return false;
    Descriptor file(::openat(place.info.get(), infoName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 65536)
        return false;
    if (!changedBefore(st, before))
        return false;
    QByteArray text(qsizetype(st.st_size), Qt::Uninitialized);
    if (::read(file.get(), text.data(), size_t(text.size())) != text.size())
        return false;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != "[Trash Info]" || !lines.contains(ownMark))
        return false;
    const auto path = std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray& l) { return l.startsWith("Path="); });
    if (path == lines.cend())
        return false;
    QByteArray recorded = QByteArray::fromPercentEncoding(path->mid(5));
    if (!place.pathBase.isEmpty())
        recorded = under(place.pathBase, recorded);
    recorded = cleanAbsolute(recorded);
    return std::any_of(folders.cbegin(), folders.cend(), [&](const QByteArray& f) { return relativeTo(f, recorded).has_value(); });
}

} // namespace

std::expected<QByteArray, PosixError> moveToTrash(const QByteArray& path)
{
    auto from = given(path);
    if (!from)
        return std::unexpected(from.error());
    runTrashStepHook(TrashStep::folderOpened);
    return moveIntoTrash(from->parentFolder, from->absolute.mid(from->absolute.lastIndexOf('/') + 1));
}

std::expected<QString, PosixError> moveToTrash(const QString& path)
{
    auto from = given(QFile::encodeName(path));
    if (!from)
        return std::unexpected(from.error());
    runTrashStepHook(TrashStep::folderOpened);
    const auto name = nameInFolder(from->parentFolder.get(), from->absolute.mid(from->absolute.lastIndexOf('/') + 1));
    if (!name)
        return std::unexpected(name.error());
    auto moved = moveIntoTrash(from->parentFolder, *name);
    if (!moved)
        return std::unexpected(moved.error());
    return QFile::decodeName(*moved);
}

Trash systemTrash()
{
    return [](const QString& path) -> std::expected<void, PosixError> {
        if (auto moved = moveToTrash(path); !moved)
            return std::unexpected(moved.error());
        return {};
    };
}

int sweepTrashLeftovers(const QStringList& folders, const QDateTime& before, const std::function<bool()>& stopped)
{
    QList<QByteArray> ours;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QByteArray clean = cleanAbsolute(QFile::encodeName(folder));
        ours.append(clean);
        if (const auto real = realPath(clean); real && *real != clean)
            ours.append(*real);
    }
    int removed = 0;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const Descriptor open(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const auto real = open ? folderPath(open.get()) : std::unexpected(lastError());
        auto places = real ? trashesFor(open.get(), *real, false) : std::unexpected(real.error());
        if (!places)
            continue;
        for (const TrashPlace& place : *places) {
            struct stat st {};
            if (::fstat(place.info.get(), &st) != 0)
                continue;
            if (std::find(seen.cbegin(), seen.cend(), std::pair(st.st_dev, st.st_ino)) != seen.cend())
                continue;
            seen.emplace_back(st.st_dev, st.st_ino);
            for (const QByteArray& name : namesIn(place.info.get()).value_or(QList<QByteArray>())) {
                if (stopped && stopped())
                    return removed;
                const bool leftover = name.endsWith(infoSuffix) ? isOwnLeftover(place, name, ours, before)
                                                                : isOwnTemporary(place, name, before);
                if (leftover && ::unlinkat(place.info.get(), name.constData(), 0) == 0)
                    ++removed;
            }
        }
    }
    return removed;
}

} // namespace vesmar::files
