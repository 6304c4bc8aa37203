#include "recording/LiveDraftRename.h"

#include "meetings/MeetingTestFiles.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesmar;

using test::writeFile;

namespace {
QByteArray read(const QString& path)
{
    return QFile::exists(path) ? test::readFile(path) : QByteArray("<missing>");
}
} // namespace

TEST(LiveDraftRenameTest, OldDraftsOfMeetingStemsGetTheCurrentName)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("2024-05-01_0930_na-zywo.md"), "a");
    writeFile(dir.filePath("2024-05-02_1000-2_Plan_na-zywo.md"), "b");
    writeFile(dir.filePath("notes_na-zywo.md"), "c");
    writeFile(dir.filePath("2024-05-03_0930_Weekly_na-zywo.md"), "old");
    writeFile(dir.filePath("2024-05-03_0930_Weekly_live.md"), "new");

    test::LogCapture log;
    EXPECT_EQ(LiveDraftRename::run(dir.path()), 2);
    EXPECT_EQ(log.texts(QtInfoMsg), (QStringList{"A live draft keeps its name from before #69: one with the new name exists",
                                                 "Live drafts given their English name: 2",
                                                 "Live drafts left under their old name: 1"}));
    EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty());
    EXPECT_EQ(read(dir.filePath("2024-05-01_0930_live.md")), "a");
    EXPECT_EQ(read(dir.filePath("2024-05-02_1000-2_Plan_live.md")), "b");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("2024-05-01_0930_na-zywo.md")));
    // Not a meeting stem, and a draft whose new name is taken: both stay as they were.
    EXPECT_EQ(read(dir.filePath("notes_na-zywo.md")), "c");
    EXPECT_EQ(read(dir.filePath("2024-05-03_0930_Weekly_na-zywo.md")), "old");
    EXPECT_EQ(read(dir.filePath("2024-05-03_0930_Weekly_live.md")), "new");

    QDir(dir.path()).remove("2024-05-03_0930_Weekly_na-zywo.md");
    test::LogCapture quiet;
    EXPECT_EQ(LiveDraftRename::run(dir.path()), 0);
    EXPECT_TRUE(quiet.lines().isEmpty());
}

TEST(LiveDraftRenameTest, UnlistableFolderGivesNothing)
{
    QTemporaryDir dir;
    test::LogCapture log;
    EXPECT_EQ(LiveDraftRename::run(dir.filePath("missing")), std::nullopt);
    EXPECT_EQ(log.texts(QtWarningMsg),
              QStringList{"Cannot list the meetings folder to rename old live drafts: PosixError POSIX 2"});
    writeFile(dir.filePath("file"), "x");
    EXPECT_EQ(LiveDraftRename::run(dir.filePath("file")), std::nullopt);
}
