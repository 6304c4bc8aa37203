#include "base/Files.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesmar;

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// For names that are not UTF-8, which QFile cannot reach.
QByteArray bytesAt(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return QByteArray(buffer, std::max<ssize_t>(n, 0));
}

// The bytes of the path a QString stands for, its name listed as QFile::decodeName gives it.
QByteArray listedBytes(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    QByteArray found;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (QFile::decodeName(entry->d_name) == QFileInfo(path).fileName())
                found = folder + "/" + entry->d_name;
        }
        ::closedir(dir);
    }
    return found;
}

QStringList filesBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next().mid(folder.size() + 1);
    found.sort();
    return found;
}

void putBytes(const QByteArray& path, const QByteArray& data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << errno;
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
}

} // namespace

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    put(path, "old");
    ASSERT_TRUE(files::writeAtomically(path, "new"));
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"state.json"});
}

TEST(Files, AtomicWriteKeepsTheOldFileWhenTheProcessDiesBeforeTheRename)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    put(path, "old");
    EXPECT_EXIT(
        {
            files::setBeforeRenameHookForTesting([] { ::_exit(3); });
            (void)files::writeAtomically(path, "new");
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(contents(path), "old");
    // The next write still succeeds beside the left-over temporary file.
    ASSERT_TRUE(files::writeAtomically(path, "newer"));
    EXPECT_EQ(contents(path), "newer");
}

// A write killed before its rename leaves its temporary file; the sweep at the next start
// removes it, but never a write of the run under way nor files of other names.
TEST(Files, SweepRemovesOnlyLeftoversOlderThanTheRun)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    put(path, "old");
    EXPECT_EXIT(
        {
            files::setBeforeRenameHookForTesting([] { ::_exit(3); });
            (void)files::writeAtomically(path, "new");
        },
        ::testing::ExitedWithCode(3), "");
    const QStringList others = {".state.json", ".notes.tmp", "a.tmp-1", ".state.json.tmp-X1"};
    for (const QString& name : others)
        put(dir.filePath(name), "keep");
    QDir(dir.path()).mkdir(".folder.tmp-1");
    const auto all = [&] { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    ASSERT_EQ(all().size(), others.size() + 3);

    const auto named = [](const QString& ours) { return [ours](const QString& name) { return name == ours; }; };
    const QDateTime earlierRun = QDateTime::currentDateTimeUtc().addSecs(-60);
    EXPECT_EQ(files::sweepWriteLeftovers(dir.path(), earlierRun, named("state.json")), 0);
    EXPECT_EQ(all().size(), others.size() + 3);

    const QDateTime thisRun = QDateTime::currentDateTimeUtc().addSecs(60);
    EXPECT_EQ(files::sweepWriteLeftovers(dir.path(), thisRun, named("notes.json")), 0); // another file's only
    EXPECT_EQ(all().size(), others.size() + 3);
    EXPECT_EQ(files::sweepWriteLeftovers(dir.path(), thisRun, named("state.json")), 1);
    QStringList expected = others + QStringList{"state.json", ".folder.tmp-1"};
    expected.sort();
    QStringList left = all();
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(contents(path), "old");
}

TEST(Files, AtomicWriteIntoMissingFolderFails)
{
    QTemporaryDir dir;
    const auto result = files::writeAtomically(dir.filePath("missing/state.json"), "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ENOENT);
    EXPECT_EQ(errorLogText(result.error()), QStringLiteral("PosixError POSIX %1").arg(ENOENT));
}

TEST(Files, ExclusiveMoveNeverOverwrites)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("a"), to = dir.filePath("b");
    put(from, "A");
    put(to, "B");
    const auto refused = files::moveExclusive(from, to);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EEXIST);
    EXPECT_EQ(contents(from), "A");
    EXPECT_EQ(contents(to), "B");

    ASSERT_TRUE(QFile::remove(to));
    ASSERT_TRUE(files::moveExclusive(from, to));
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(contents(to), "A");
}

// A second name for a file keeps the first and never takes a name in use; the file under the
// first name can then be replaced atomically without touching the second.
TEST(Files, ExclusiveLinkKeepsBothNamesAndNeverOverwrites)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("a"), to = dir.filePath("b");
    put(from, "A");
    put(to, "B");
    const auto refused = files::linkExclusive(from, to);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EEXIST);
    EXPECT_EQ(contents(to), "B");

    ASSERT_TRUE(QFile::remove(to));
    ASSERT_TRUE(files::linkExclusive(from, to));
    ASSERT_TRUE(files::writeAtomically(from, "new"));
    EXPECT_EQ(contents(from), "new");
    EXPECT_EQ(contents(to), "A");
}

TEST(Files, MoveToTrashUsesTheUsersTrash)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("meeting.wav");
    put(path, "RIFF");
    const auto trashed = files::moveToTrash(path);
    ASSERT_TRUE(trashed) << trashed.error().code;
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(contents(*trashed), "RIFF");
    EXPECT_FALSE(files::moveToTrash(path));
}

// The Trash keeps where each file came from, so it can be put back; a second file of the same
// name takes a name of its own there.
TEST(Files, MoveToTrashRecordsWhereEachFileCameFrom)
{
    test::TemporaryHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath("notes 100%.md");
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QStringList inTrash;
    for (const QByteArray text : {"first", "second"}) {
        put(path, text);
        const auto trashed = files::moveToTrash(path);
        ASSERT_TRUE(trashed) << trashed.error().code;
        EXPECT_EQ(contents(*trashed), text);
        EXPECT_EQ(QFileInfo(*trashed).absolutePath(), trash + "/files");
        inTrash << QFileInfo(*trashed).fileName();
        const QByteArray info = contents(trash + "/info/" + inTrash.last() + ".trashinfo");
        const QByteArray head = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") + "\nDeletionDate=";
        EXPECT_TRUE(info.startsWith(head))
            << info.constData();
    }
    EXPECT_NE(inTrash[0], inTrash[1]);
}

// A name in the Trash is taken by either half standing: an info file alone is another program's
// move under way (desktops claim the info name first), a file alone a move stopped short. Neither
// is replaced or removed; the file takes the next name.
TEST(Files, MoveToTrashNeverTakesANameHalfInUse)
{
    const struct {
        const char* name;
        const char* standing; // below the Trash
    } cases[] = {
        {"an info file alone", "info/a.wav.trashinfo"},
        {"a file alone", "files/a.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome home;
        const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
        ASSERT_TRUE(QDir().mkpath(trash + "/files"));
        ASSERT_TRUE(QDir().mkpath(trash + "/info"));
        const QByteArray theirs = "[Trash Info]\nPath=/elsewhere/a.wav\nDeletionDate=2026-01-02T10:30:00\n";
        put(trash + "/" + c.standing, theirs);
        QTemporaryDir dir;
        put(dir.filePath("a.wav"), "RIFF");
        const auto trashed = files::moveToTrash(dir.filePath("a.wav"));
        ASSERT_TRUE(trashed) << trashed.error().code;
        EXPECT_EQ(*trashed, trash + "/files/a 2.wav");
        EXPECT_EQ(contents(*trashed), "RIFF");
        EXPECT_EQ(contents(trash + "/" + c.standing), theirs);
        EXPECT_TRUE(contents(trash + "/info/a 2.wav.trashinfo").startsWith("[Trash Info]\nPath="));
        QStringList expected{c.standing, "files/a 2.wav", "info/a 2.wav.trashinfo"};
        expected.sort();
        EXPECT_EQ(filesBelow(trash), expected);
    }
}

// A file on another file system goes to that file system's own Trash, so trashing it is a
// rename and never a copy of a large recording. A meetings folder reached through a link to the
// disk is on the disk: its Trash is at the disk's top too, with Path from there, where the
// desktops look for it.
TEST(Files, MoveToTrashKeepsAFileOnItsOwnFileSystem)
{
    struct Case {
        const char* name;
        bool throughALink;
        const char* recorded;
    };
    for (const Case& c : {Case{"on the disk", false, "meetings/a.wav"}, Case{"through a link", true, "x/meetings/a.wav"}}) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome home;
        QTemporaryDir dir;
        test::SmallDisk disk(dir.filePath("other"));
        if (!disk.mounted())
            GTEST_SKIP() << "needs a small file system of its own";
        const QString onDisk = disk.path() + (c.throughALink ? "/x/meetings" : "/meetings");
        ASSERT_TRUE(QDir().mkpath(onDisk));
        QString folder = onDisk;
        if (c.throughALink) {
            folder = dir.filePath("meetings");
            ASSERT_TRUE(QFile::link(onDisk, folder));
        }
        const QString path = folder + "/a.wav";
        put(path, "RIFF");
        const auto trashed = files::moveToTrash(path);
        ASSERT_TRUE(trashed) << trashed.error().code;
        const QString trash = disk.path() + "/.Trash-" + QString::number(::getuid());
        EXPECT_EQ(*trashed, trash + "/files/a.wav");
        EXPECT_EQ(contents(*trashed), "RIFF");
        const QByteArray head = "[Trash Info]\nPath=" + QByteArray(c.recorded) + "\n";
        EXPECT_TRUE(contents(trash + "/info/a.wav.trashinfo").startsWith(head));
        EXPECT_EQ(QDir(onDisk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

// A Trash whose folders are not folders of its own refuses the move at once and leaves the file
// in place: it never waits, never moves the file anywhere else, and never follows a link out of
// the Trash (to a folder of someone else's choosing).
TEST(Files, MoveToTrashRefusesATrashThatIsNotItsOwnFolder)
{
    struct Case {
        const char* name;
        QStringList plainFiles; // below the Trash's parent, made as plain files
        QStringList folders;
        QStringList links;      // links to a folder elsewhere, with folders of the Trash's names
        int code;
    };
    const Case cases[] = {
        {"trash", {"Trash"}, {}, {}, ENOTDIR},
        {"files", {"Trash/files"}, {"Trash", "Trash/info"}, {}, ENOTDIR},
        {"info", {"Trash/info"}, {"Trash", "Trash/files"}, {}, ENOTDIR},
        {"both", {"Trash/files", "Trash/info"}, {"Trash"}, {}, ENOTDIR},
        {"trash a link", {}, {}, {"Trash"}, ELOOP},
        {"files a link", {}, {"Trash", "Trash/info"}, {"Trash/files"}, ELOOP},
        {"info a link", {}, {"Trash", "Trash/files"}, {"Trash/info"}, ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome home;
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir().mkpath(data + "/" + folder));
        for (const QString& file : c.plainFiles)
            put(data + "/" + file, "not a folder");
        QTemporaryDir elsewhere;
        for (const char* folder : {"files", "info"})
            ASSERT_TRUE(QDir(elsewhere.path()).mkdir(folder));
        for (const QString& link : c.links)
            ASSERT_TRUE(QFile::link(elsewhere.path(), data + "/" + link));
        QTemporaryDir dir;
        const QString path = dir.filePath("meeting.wav");
        put(path, "RIFF");
        const QString workingFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        const auto trashed = files::moveToTrash(path);
        ASSERT_TRUE(QDir::setCurrent(workingFolder));
        ASSERT_FALSE(trashed) << trashed->toStdString();
        EXPECT_EQ(trashed.error().code, c.code);
        EXPECT_EQ(contents(path), "RIFF");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"meeting.wav"});
        for (const char* folder : {"", "/files", "/info"})
            EXPECT_EQ(QDir(elsewhere.path() + folder).entryList(QDir::Files | QDir::Hidden), QStringList()) << folder;
    }
}

// A Trash folder's name held by something that is not a folder and cannot be opened as a file
// either (a socket) is refused as not a folder, before anything tries to open it as one.
TEST(Files, MoveToTrashRefusesASocketForATrashFolder)
{
    const struct {
        const char* socket;
        QStringList folders;
    } cases[] = {
        {"Trash", {}},
        {"Trash/files", {"Trash/info"}},
        {"Trash/info", {"Trash/files"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.socket);
        test::TemporaryHome home;
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        ASSERT_TRUE(QDir().mkpath(data));
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir().mkpath(data + "/" + folder));
        const QByteArray socketPath = QFile::encodeName(data + "/" + c.socket);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(socket, 0);
        ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QTemporaryDir dir;
        const QString path = dir.filePath("meeting.wav");
        put(path, "RIFF");
        const auto trashed = files::moveToTrash(path);
        ::close(socket);
        ASSERT_FALSE(trashed) << trashed->toStdString();
        EXPECT_EQ(trashed.error().code, ENOTDIR);
        EXPECT_EQ(contents(path), "RIFF");
    }
}

namespace {

struct TrashLayout {
    QStringList folders;                   // made on the disk, mode 0755
    QStringList sticky;                    // made on the disk, mode 01777
    QStringList plainFiles;
    QList<std::pair<QString, QString>> links; // name on the disk, target below the disk
    QStringList otherOwner;                // made before, owned by another user, mode 0777
};

void lay(const QString& disk, const TrashLayout& layout)
{
    for (const QString& folder : layout.folders + layout.sticky + layout.otherOwner)
        ASSERT_TRUE(QDir().mkpath(disk + "/" + folder));
    for (const QString& folder : layout.sticky)
        ASSERT_EQ(::chmod(QFile::encodeName(disk + "/" + folder).constData(), 01777), 0);
    for (const QString& folder : layout.otherOwner) {
        const QByteArray path = QFile::encodeName(disk + "/" + folder);
        ASSERT_EQ(::chown(path.constData(), 54321, 54321), 0);
        ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    }
    for (const QString& file : layout.plainFiles)
        put(disk + "/" + file, "not a folder");
    for (const auto& [name, target] : layout.links)
        ASSERT_TRUE(QFile::link(disk + "/" + target, disk + "/" + name));
}

} // namespace

// On another file system the file goes to that file system's own Trash, as the desktops look
// for it: "$top/.Trash/$uid" only where "$top/.Trash" is a sticky folder and not a link, and
// "$top/.Trash-$uid" otherwise. Neither is used through a link, nor when another user owns it
// (a folder any user who can write the shared folder or the top could plant); the folders made
// are the user's alone.
TEST(Files, MoveToTrashOnAnotherFileSystemUsesOnlyTheUsersOwnFolders)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a small file system of its own and a folder of another user, so runs as root";
    const QString uid = QString::number(::getuid());
    struct Case {
        const char* name;
        TrashLayout layout;
        QString trash; // where the file goes, below the disk; empty: refused
        int code = 0;
    };
    const Case cases[] = {
        {"none yet", {}, ".Trash-" + uid},
        {"shared", {.sticky = {".Trash"}}, ".Trash/" + uid},
        {"shared, not sticky", {.folders = {".Trash"}}, ".Trash-" + uid},
        {"shared a link", {.sticky = {"planted"}, .links = {{".Trash", "planted"}}}, ".Trash-" + uid},
        {"the user's shared folder a file", {.sticky = {".Trash"}, .plainFiles = {".Trash/" + uid}}, ".Trash-" + uid},
        {"the user's shared folder a link",
         {.folders = {"planted"}, .sticky = {".Trash"}, .links = {{".Trash/" + uid, "planted"}}},
         ".Trash-" + uid},
        {"the user's shared folder another's", {.sticky = {".Trash"}, .otherOwner = {".Trash/" + uid}}, ".Trash-" + uid},
        {"own a link", {.folders = {"planted/files", "planted/info"}, .links = {{".Trash-" + uid, "planted"}}}, {}, ELOOP},
        {"own another's", {.otherOwner = {".Trash-" + uid, ".Trash-" + uid + "/files", ".Trash-" + uid + "/info"}}, {}, EACCES},
        {"own files a link",
         {.folders = {"planted", ".Trash-" + uid + "/info"}, .links = {{".Trash-" + uid + "/files", "planted"}}},
         {},
         ELOOP},
        {"own info a link",
         {.folders = {"planted", ".Trash-" + uid + "/files"}, .links = {{".Trash-" + uid + "/info", "planted"}}},
         {},
         ELOOP},
        {"own a file", {.plainFiles = {".Trash-" + uid}}, {}, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome home;
        QTemporaryDir dir;
        test::SmallDisk disk(dir.filePath("other"));
        ASSERT_TRUE(disk.mounted());
        lay(disk.path(), c.layout);
        const QStringList before = filesBelow(disk.path());
        ASSERT_TRUE(QDir().mkpath(disk.path() + "/meetings"));
        const QString path = disk.path() + "/meetings/a.wav";
        put(path, "RIFF");
        const auto trashed = files::moveToTrash(path);
        if (c.trash.isEmpty()) {
            ASSERT_FALSE(trashed) << trashed->toStdString();
            EXPECT_EQ(trashed.error().code, c.code);
            EXPECT_EQ(contents(path), "RIFF");
            EXPECT_EQ(filesBelow(disk.path()), before + QStringList{"meetings/a.wav"});
            continue;
        }
        ASSERT_TRUE(trashed) << trashed.error().code;
        const QString trash = disk.path() + "/" + c.trash;
        EXPECT_EQ(*trashed, trash + "/files/a.wav");
        EXPECT_EQ(contents(*trashed), "RIFF");
        EXPECT_TRUE(contents(trash + "/info/a.wav.trashinfo").startsWith("[Trash Info]\nPath=meetings/a.wav\n"));
        QStringList after = before + QStringList{c.trash + "/files/a.wav", c.trash + "/info/a.wav.trashinfo"};
        after.sort();
        EXPECT_EQ(filesBelow(disk.path()), after);
        for (const QString& folder : QStringList{trash, trash + "/files", trash + "/info"}) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, ::getuid()) << folder.toStdString();
            EXPECT_EQ(st.st_mode & 07777, 0700u) << folder.toStdString();
        }
    }

    // Nor is the home Trash used when another user owns it.
    test::TemporaryHome home;
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    lay(data, {.otherOwner = {"Trash", "Trash/files", "Trash/info"}});
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    put(path, "RIFF");
    const auto trashed = files::moveToTrash(path);
    ASSERT_FALSE(trashed);
    EXPECT_EQ(trashed.error().code, EACCES);
    EXPECT_EQ(contents(path), "RIFF");
    EXPECT_EQ(filesBelow(data + "/Trash"), QStringList());
}

// Names a person's files can have: bytes that are not UTF-8, and names as long as the file
// system allows, for which "<name>.trashinfo" is too long. They go to the Trash under a name cut
// short where needed (never inside a character), and Path keeps the name whole.
TEST(Files, MoveToTrashTakesEveryNameTheFileSystemAllows)
{
    const QByteArray twoBytes = QString(QChar(0x17C)).toUtf8(); // "ż"
    struct Case {
        const char* name;
        QByteArray file;
        bool asText; // given as a QString, decoded from the listed bytes
    };
    const Case cases[] = {
        {"not UTF-8, as bytes", "caf\xe9 \xff.wav", false},
        {"not UTF-8, as listed", "caf\xe9 \xff.wav", true},
        {"245 bytes", QByteArray(241, 'a') + ".wav", true},
        {"246 bytes", QByteArray(242, 'a') + ".wav", true},
        {"255 bytes", QByteArray(251, 'a') + ".wav", true},
        {"255 bytes of a long suffix", "a." + QByteArray(253, 'b'), true},
        {"254 bytes of two-byte characters", twoBytes.repeated(125) + ".wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome home;
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray path = folder + "/" + c.file;
        const QByteArray trash = QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME")) + "/Trash";
        QList<QByteArray> names, left;
        for (const QByteArray text : {"first", "second", "third"}) {
            putBytes(path, text);
            QByteArray trashed;
            if (c.asText) {
                const auto moved = files::moveToTrash(QFile::decodeName(path));
                ASSERT_TRUE(moved) << moved.error().code;
                trashed = listedBytes(*moved);
            } else {
                const auto moved = files::moveToTrash(path);
                ASSERT_TRUE(moved) << moved.error().code;
                trashed = *moved;
            }
            EXPECT_EQ(bytesAt(path), "<missing>");
            const QByteArray name = trashed.mid(trashed.lastIndexOf('/') + 1);
            EXPECT_EQ(trashed, trash + "/files/" + name);
            EXPECT_LE(name.size() + 10, 255);
            if (QString::fromUtf8(c.file).toUtf8() == c.file) {
                EXPECT_EQ(QString::fromUtf8(name).toUtf8(), name) << "a character was cut";
            }
            EXPECT_FALSE(names.contains(name));
            names << name;
            EXPECT_EQ(bytesAt(trashed), text);
            const QByteArray info = trash + "/info/" + name + ".trashinfo";
            EXPECT_TRUE(bytesAt(info).startsWith(QByteArray("[Trash Info]\nPath=" + path.toPercentEncoding("/") + "\n")));
            left << trashed << info;
        }
        EXPECT_EQ(names[0], c.file.size() <= 245 ? c.file : names[0]);
        // The temporary folders are removed through QString names.
        for (const QByteArray& file : left)
            ::unlink(file.constData());
    }
}

// A name that came through a QString stands for the file whose bytes decode to it; where two
// do, neither is taken for the other, whether or not one of them is the text's own UTF-8.
TEST(Files, MoveToTrashMovesOnlyTheFileATextNameStandsFor)
{
    const QByteArray replacement = "ok\xEF\xBF\xBD.wav"; // U+FFFD, as invalid bytes decode
    struct Case {
        const char* name;
        QList<QByteArray> files;
        QByteArray moved; // empty: refused with EILSEQ
    };
    const Case cases[] = {
        {"two invalid names", {"caf\xe9.wav", "caf\xff.wav"}, {}},
        {"an invalid name beside the text's own bytes", {"ok\xff.wav", replacement}, {}},
        {"the invalid name alone", {"ok\xff.wav"}, "ok\xff.wav"},
        {"the text's own bytes alone", {replacement}, replacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome home;
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        for (const QByteArray& name : c.files)
            putBytes(folder + "/" + name, name);
        const auto trashed = files::moveToTrash(QFile::decodeName(folder + "/" + c.files.first()));
        for (const QByteArray& name : c.files) {
            EXPECT_EQ(bytesAt(folder + "/" + name), name == c.moved ? QByteArray("<missing>") : name);
            ::unlink(QByteArray(folder + "/" + name).constData());
        }
        if (c.moved.isEmpty()) {
            ASSERT_FALSE(trashed);
            EXPECT_EQ(trashed.error().code, EILSEQ);
            continue;
        }
        ASSERT_TRUE(trashed) << trashed.error().code;
        const QByteArray inTrash = listedBytes(*trashed);
        EXPECT_EQ(bytesAt(inTrash), c.moved);
        // The temporary folders are removed through QString names.
        const qsizetype slash = inTrash.lastIndexOf('/');
        const QByteArray info = inTrash.left(slash - 5) + "info" + inTrash.mid(slash) + ".trashinfo";
        EXPECT_TRUE(bytesAt(info).startsWith("[Trash Info]\n")) << info.constData();
        for (const QByteArray& left : {inTrash, info})
            ::unlink(left.constData());
    }
}

namespace {

// A meetings folder in the home's disk, and one on a disk of its own where one can be mounted:
// each has a Trash of its own.
QStringList meetingsFolders(const QTemporaryDir& dir, const test::SmallDisk& disk)
{
    QStringList places{dir.filePath("meetings")};
    if (disk.mounted())
        places << disk.path() + "/meetings";
    return places;
}

} // namespace

// A move killed after its info file was written and before the file went leaves an info file
// without its file (the file itself stays whole in place). The next start's sweep removes such
// info files of its own for its folders, and no other info file.
TEST(Files, TheSweepRemovesOurInfoFilesWhoseFileNeverArrived)
{
    test::TemporaryHome home;
    QTemporaryDir dir;
    test::SmallDisk disk(dir.filePath("other"));
    const QStringList places = meetingsFolders(dir, disk);
    for (const QString& meetings : places) {
        SCOPED_TRACE(meetings.toStdString());
        ASSERT_TRUE(QDir().mkpath(meetings));
        const QString path = meetings + "/a.wav";
        put(path, "RIFF");
        QString infoFolder;
        EXPECT_EXIT(
            {
                files::setBeforeMoveHookForTesting([](const QString& target) {
                    if (target.contains("/files/"))
                        ::_exit(3);
                });
                (void)files::moveToTrash(path);
            },
            ::testing::ExitedWithCode(3), "");
        EXPECT_EQ(contents(path), "RIFF");
        // The Trash this file goes to; a file of ours taken there whole keeps its info file.
        put(meetings + "/b.wav", "RIFF");
        const auto kept = files::moveToTrash(meetings + "/b.wav");
        ASSERT_TRUE(kept);
        infoFolder = QFileInfo(*kept).absolutePath() + "/../info";
        ASSERT_TRUE(QFile::exists(infoFolder + "/a.wav.trashinfo"));
        const QByteArray ours = contents(infoFolder + "/a.wav.trashinfo");
        // Another program's, of a move stopped the same way; ours for a folder not ours.
        QByteArray others = ours;
        others.replace("X-Vesmar-Trashed=true\n", "");
        put(infoFolder + "/c.wav.trashinfo", others);
        QByteArray elsewhere = ours;
        elsewhere.replace("meetings/a.wav", "notes/a.wav");
        put(infoFolder + "/d.wav.trashinfo", elsewhere);
        const QStringList all = QDir(infoFolder).entryList(QDir::Files);

        EXPECT_EQ(files::sweepTrashLeftovers({meetings}, QDateTime::currentDateTimeUtc().addSecs(-60)), 0);
        EXPECT_EQ(files::sweepTrashLeftovers({dir.filePath("notes")}, QDateTime::currentDateTimeUtc().addSecs(60)), 0);
        EXPECT_EQ(QDir(infoFolder).entryList(QDir::Files), all);
        EXPECT_EQ(files::sweepTrashLeftovers({meetings}, QDateTime::currentDateTimeUtc().addSecs(60)), 1);
        EXPECT_EQ(QDir(infoFolder).entryList(QDir::Files),
                  (QStringList{"b.wav.trashinfo", "c.wav.trashinfo", "d.wav.trashinfo"}));
        EXPECT_EQ(contents(path), "RIFF");
        // The file goes under its own name once more.
        const auto again = files::moveToTrash(path);
        ASSERT_TRUE(again);
        EXPECT_EQ(QFileInfo(*again).fileName(), "a.wav");
    }
}

// The temporary info files of a killed move are taken by their names alone, as they may be empty
// or cut short: only names of this system's own, and no other program's temporary files there,
// however like ours they look.
TEST(Files, TheTrashSweepTakesOnlyItsOwnTemporaryInfoFiles)
{
    test::TemporaryHome home;
    QTemporaryDir dir;
    const QString meetings = dir.filePath("meetings");
    ASSERT_TRUE(QDir().mkpath(meetings));
    put(meetings + "/b.wav", "RIFF");
    const auto kept = files::moveToTrash(meetings + "/b.wav");
    ASSERT_TRUE(kept);
    const QString info = QFileInfo(*kept).absolutePath() + "/../info";
    struct Row {
        const char* name;
        bool ours;
    };
    const Row rows[] = {
        {".vesmar-info.tmp-1x2y3z", true},
        {".vesmar-info.tmp-0", true},
        {".vesmar-info-1x2y3z4a5b6c7.tmp", true}, // as earlier versions named them
        {".vesmar-info.tmp-1X2Y", false},
        {".vesmar-info.tmp-01", false},
        {".vesmar-info.tmp-12345678", false},
        {".vesmar-info.tmp-1x2y.part", false},
        {"vesmar-info.tmp-1x2y", false},
        {"..vesmar-info.tmp-1x2y", false},
        {".vesmar-info.trashinfo.tmp-1x2y", false},
        {".a.wav.trashinfo.tmp-1x2y", false}, // another program's, in the form of our other writes
        {".other-info.tmp-1x2y", false},
        {".vesmar-info-1X2Y.tmp", false},
        {".vesmar-info-.tmp", false},
        {".vesmar-info-12345678901234.tmp", false},
        {".vesmar-info-1x2y.tmp.swp", false},
    };
    const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const Row& row : rows) {
        put(info + "/" + row.name, "[Trash Info]\nPa");
        QFile file(info + "/" + row.name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
    }
    // A sweep told to stop, as at a quit, leaves the rest for the next start.
    EXPECT_EQ(files::sweepTrashLeftovers({meetings}, QDateTime::currentDateTimeUtc(), [] { return true; }), 0);
    for (const Row& row : rows)
        EXPECT_TRUE(QFile::exists(info + "/" + row.name)) << row.name;
    EXPECT_EQ(files::sweepTrashLeftovers({meetings}, QDateTime::currentDateTimeUtc()), 3);
    for (const Row& row : rows)
        EXPECT_EQ(QFile::exists(info + "/" + row.name), !row.ours) << row.name;
    EXPECT_TRUE(QFile::exists(info + "/b.wav.trashinfo"));
}

namespace {

QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

// A run killed at any step of a move to the Trash leaves the file whole where it was or in the
// Trash with its info file, and nothing the next start's sweep does not take away: no empty
// or half-written info file, no name taken for good in the Trash. Until then the sweep leaves
// what this run's moves have under way.
TEST(Files, AMoveToTheTrashKilledAtAnyStepLeavesNothingTheNextStartKeeps)
{
    using files::TrashStep;
    struct Case {
        const char* name;
        TrashStep step;
    };
    const Case cases[] = {
        {"folder opened", TrashStep::folderOpened}, {"info started", TrashStep::infoStarted},
        {"info written", TrashStep::infoWritten},   {"info placed", TrashStep::infoPlaced},
        {"file moved", TrashStep::fileMoved},
    };
    for (const Case& c : cases) {
        test::TemporaryHome home;
        QTemporaryDir dir;
        test::SmallDisk disk(dir.filePath("other"));
        const QStringList places = meetingsFolders(dir, disk);
        for (const QString& meetings : places) {
            SCOPED_TRACE(std::string(c.name) + " in " + meetings.toStdString());
            ASSERT_TRUE(QDir().mkpath(meetings));
            const QString path = meetings + "/a.wav";
            put(path, "RIFF");
            EXPECT_EXIT(
                {
                    files::setTrashStepHookForTesting([step = c.step](TrashStep now) {
                        if (now == step)
                            ::_exit(3);
                    });
                    (void)files::moveToTrash(path);
                },
                ::testing::ExitedWithCode(3), "");
            const bool moved = c.step == TrashStep::fileMoved;
            EXPECT_EQ(contents(path), moved ? QByteArray("<missing>") : QByteArray("RIFF"));
            // The Trash this file goes to, found through another file's move.
            put(meetings + "/b.wav", "RIFF");
            const auto other = files::moveToTrash(meetings + "/b.wav");
            ASSERT_TRUE(other) << other.error().code;
            const QString trash = QFileInfo(*other).absolutePath().chopped(QStringLiteral("/files").size());
            const QStringList left = entries(trash + "/info");

            EXPECT_EQ(files::sweepTrashLeftovers({meetings}, QDateTime::currentDateTimeUtc().addSecs(-60)), 0);
            EXPECT_EQ(entries(trash + "/info"), left);
            files::sweepTrashLeftovers({meetings}, QDateTime::currentDateTimeUtc().addSecs(60));
            const QStringList info = entries(trash + "/info");
            EXPECT_EQ(info, moved ? QStringList({"a.wav.trashinfo", "b.wav.trashinfo"}) : QStringList{"b.wav.trashinfo"});
            for (const QString& name : info) {
                const QByteArray text = contents(trash + "/info/" + name);
                EXPECT_TRUE(text.startsWith("[Trash Info]\nPath=") && text.endsWith("X-Vesmar-Trashed=true\n"))
                    << name.toStdString() << ": " << text.constData();
            }
            if (!moved) {
                const auto again = files::moveToTrash(path);
                ASSERT_TRUE(again) << again.error().code;
            }
            EXPECT_EQ(entries(trash + "/files"), QStringList({"a.wav", "b.wav"}));
            EXPECT_EQ(contents(trash + "/files/a.wav"), "RIFF");
            EXPECT_EQ(entries(trash + "/info"), QStringList({"a.wav.trashinfo", "b.wav.trashinfo"}));
        }
    }
}

// Every step of a move goes through the file's folder as first opened: a folder renamed after
// that, with another (or a link to another disk) put at its name, gives neither the Trash nor
// the Path; the file goes from the folder it was in to the Trash of its own disk, and Path
// says where it was.
TEST(Files, MoveToTrashTakesTheTrashAndPathFromTheFolderItOpened)
{
    struct Case {
        const char* name;
        bool onTheDisk;       // the meetings folder is on another disk than the home
        bool replacedByALink; // by a link to a folder on the other file system; else a folder
    };
    const Case cases[] = {
        {"replaced by a folder", false, false},
        {"replaced by a link to another disk", false, true},
        {"on another disk, replaced by a link to the home's", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome home;
        QTemporaryDir dir;
        test::SmallDisk disk(dir.filePath("other"));
        if ((c.onTheDisk || c.replacedByALink) && !disk.mounted())
            continue; // needs a small file system of its own, so runs as root
        const QString base = c.onTheDisk ? disk.path() : dir.path();
        const QString elsewhere = (c.onTheDisk ? dir.path() : disk.path()) + "/elsewhere";
        const QString meetings = base + "/meetings", moved = base + "/moved";
        ASSERT_TRUE(QDir().mkpath(meetings));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        put(meetings + "/a.wav", "RIFF");
        files::setTrashStepHookForTesting([&](files::TrashStep step) {
            if (step != files::TrashStep::folderOpened)
                return;
            ASSERT_TRUE(QDir().rename(meetings, moved));
            if (c.replacedByALink)
                ASSERT_TRUE(QFile::link(elsewhere, meetings));
            else
                ASSERT_TRUE(QDir().mkdir(meetings));
        });
        const auto trashed = files::moveToTrash(meetings + "/a.wav");
        files::setTrashStepHookForTesting({});
        ASSERT_TRUE(trashed) << trashed.error().code;
        const QString trash = c.onTheDisk ? QString(disk.path() + "/.Trash-" + QString::number(::getuid()))
                                          : QString(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash");
        EXPECT_EQ(*trashed, trash + "/files/a.wav");
        EXPECT_EQ(contents(*trashed), "RIFF");
        const QString real = QFileInfo(moved).canonicalFilePath() + "/a.wav";
        const QByteArray recorded = c.onTheDisk ? QByteArray("moved/a.wav") : QUrl::toPercentEncoding(real, "/");
        const QByteArray info = contents(trash + "/info/a.wav.trashinfo");
        EXPECT_TRUE(info.startsWith(QByteArray("[Trash Info]\nPath=" + recorded + "\n"))) << info.constData();
        EXPECT_EQ(entries(moved), QStringList());
        EXPECT_EQ(entries(elsewhere), QStringList());
        EXPECT_EQ(entries(c.onTheDisk ? dir.path() : disk.path()),
                  c.onTheDisk ? QStringList({"elsewhere", "other"}) : QStringList({"elsewhere"}));
    }
}

// Damaged lists are kept aside under names of the time that never collide: a second damaged
// list of the same second takes the next number, and the same bytes kept before are taken again.
TEST(Files, KeepAsideNeverTakesANameInUse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.json");
    const QDateTime at(QDate(2025, 3, 4), QTime(9, 30, 5), QTimeZone::utc());
    const QString stamp = dir.filePath("list.damaged-2025-03-04T093005Z");
    put(stamp + ".json", "earlier");
    struct Step {
        QByteArray bytes;
        bool setAside;
        QString kept;
        bool made;
    };
    const Step steps[] = {
        {"[1", false, stamp + "-2.json", true},
        {"[2", true, stamp + "-3.json", true},
        {"[1", true, stamp + "-2.json", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.bytes.constData());
        QFile::remove(path); // lists are replaced whole, never written over in place
        put(path, step.bytes);
        const auto kept = step.setAside ? files::setAside(path, step.bytes, at) : files::keepAside(path, step.bytes, at);
        ASSERT_TRUE(kept) << kept.error().code;
        EXPECT_EQ(kept->path, step.kept);
        EXPECT_EQ(kept->made, step.made);
        EXPECT_EQ(contents(step.kept), step.bytes);
        EXPECT_EQ(QFile::exists(path), !step.setAside);
    }
    EXPECT_EQ(contents(stamp + ".json"), "earlier");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(Files, ReadListAndCreateExclusively)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(".hidden");
    ASSERT_TRUE(files::createExclusive(a));
    EXPECT_EQ(files::createExclusive(a).error().code, EEXIST);
    EXPECT_EQ(files::readAll(a).value(), QByteArray());
    EXPECT_EQ(files::readAll(dir.filePath("missing")).error().code, ENOENT);
    EXPECT_EQ(files::readAll(dir.path()).error().code, EISDIR);
    EXPECT_EQ(files::listNames(dir.path()).value(), QStringList{".hidden"});
    EXPECT_EQ(files::listNames(dir.filePath("missing")).error().code, ENOENT);
}

TEST(Files, JoinedAndExists)
{
    EXPECT_EQ(files::joined("/m", "a.wav"), "/m/a.wav");
    EXPECT_EQ(files::joined("/m/", "a.wav"), "/m/a.wav");

    QTemporaryDir dir;
    const QString link = dir.filePath("dangling");
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(link).constData()), 0);
    EXPECT_TRUE(files::exists(link)); // the link itself stands there
    EXPECT_TRUE(files::exists(dir.path()));
    EXPECT_FALSE(files::exists(dir.filePath("missing")));
}
