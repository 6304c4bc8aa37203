#include "base/Files.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QTimeZone>

#include <gtest/gtest.h>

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

    const QDateTime earlierRun = QDateTime::currentDateTimeUtc().addSecs(-60);
    EXPECT_EQ(files::sweepWriteLeftovers(dir.path(), earlierRun), 0);
    EXPECT_EQ(all().size(), others.size() + 3);

    const QDateTime thisRun = QDateTime::currentDateTimeUtc().addSecs(60);
    EXPECT_EQ(files::sweepWriteLeftovers(dir.path(), thisRun), 1);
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

// A file on another file system goes to that file system's own Trash, so trashing it is a
// rename and never a copy of a large recording.
TEST(Files, MoveToTrashKeepsAFileOnItsOwnFileSystem)
{
    test::TemporaryHome home;
    QTemporaryDir dir;
    test::SmallDisk disk(dir.filePath("other"));
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own";
    const QString path = disk.path() + "/meetings/a.wav";
    ASSERT_TRUE(QDir().mkpath(disk.path() + "/meetings"));
    put(path, "RIFF");
    const auto trashed = files::moveToTrash(path);
    ASSERT_TRUE(trashed) << trashed.error().code;
    const QString trash = disk.path() + "/.Trash-" + QString::number(::getuid());
    EXPECT_EQ(*trashed, trash + "/files/a.wav");
    EXPECT_EQ(contents(*trashed), "RIFF");
    EXPECT_TRUE(contents(trash + "/info/a.wav.trashinfo").startsWith("[Trash Info]\nPath=meetings/a.wav\n"));
}

// A Trash whose folders are not folders refuses the move at once and leaves the file in place;
// it never waits, and never moves the file anywhere else.
TEST(Files, MoveToTrashRefusesATrashThatIsNotAFolder)
{
    struct Case {
        const char* name;
        QStringList plainFiles; // below the Trash's parent, made as plain files
        QStringList folders;
    };
    const Case cases[] = {
        {"trash", {"Trash"}, {}},
        {"files", {"Trash/files"}, {"Trash", "Trash/info"}},
        {"info", {"Trash/info"}, {"Trash", "Trash/files"}},
        {"both", {"Trash/files", "Trash/info"}, {"Trash"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome home;
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir().mkpath(data + "/" + folder));
        for (const QString& file : c.plainFiles)
            put(data + "/" + file, "not a folder");
        QTemporaryDir dir;
        const QString path = dir.filePath("meeting.wav");
        put(path, "RIFF");
        const QString workingFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        const auto trashed = files::moveToTrash(path);
        ASSERT_TRUE(QDir::setCurrent(workingFolder));
        ASSERT_FALSE(trashed) << trashed->toStdString();
        EXPECT_EQ(trashed.error().code, ENOTDIR);
        EXPECT_EQ(contents(path), "RIFF");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"meeting.wav"});
    }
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
