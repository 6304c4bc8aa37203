// The meetings folder's watch on real folders: what happens in the folder and to the folder
// itself is told, also after the folder was moved away, made anew and put back.
#include "meetings/MeetingsFolderWatch.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace vesmar {
namespace {

using namespace std::chrono_literals;

// Creates or empties the file and writes one byte; the file is closed on return. The result tells
// a step that could not be carried out from one that was not told.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

class FolderWatch : public testing::Test {
protected:
    // The paths are built from one another in this order. All of them lie under one temporary
    // folder, so the renames in the tests stay within one file system.
    QTemporaryDir home;
    QString documents = home.filePath(QStringLiteral("Documents"));
    QString folder = documents + QStringLiteral("/Vesmar");
    MeetingsFolderWatch watch{10ms};
    int told = 0;

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(documents));
        // The connection has no context object and so lasts as long as the watch does.
        QObject::connect(&watch, &MeetingsFolderWatch::changed, [this] { ++told; });
    }
    // The step is told within the wait.
    bool tells(const std::function<bool()>& step)
    {
        // The count is taken before the step, so a signal that arrives while the step still runs
        // counts too. One change may be told several times, hence a comparison by greater and not
        // by one more.
        const int before = told;
        // A step that fails ends here without waiting.
        return step() && test::waitUntil([&] { return told > before; });
    }
};

TEST_F(FolderWatch, TellsWhatHappensInTheFolderAndToIt)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // The closing slash is given on purpose: the watch reports the path without it, and its list
    // of watched paths is searched by that form.
    watch.setFolder(folder + QStringLiteral("/"));
    EXPECT_EQ(watch.folder(), folder);
    EXPECT_TRUE(watch.watched().contains(folder));
    // The parent is watched as well because the folder's being moved away, made anew or put back
    // are changes to the parent's entries.
    EXPECT_TRUE(watch.watched().contains(documents));

    const QString away = home.filePath(QStringLiteral("Away"));
    const QString made = home.filePath(QStringLiteral("Made"));
    struct Step {
        const char* what;
        std::function<bool()> step;
    };
    // The steps depend on their order, each starting from what the one before left. The folder
    // made third receives the file of 2026-01-15, is moved to "Made" and comes back ninth, which
    // is why the last step finds that file to remove.
    const Step steps[] = {
        {"a meeting's file added", [&] { return touch(folder + QStringLiteral("/2026-01-14_1400.json")); }},
        {"the folder moved away", [&] { return QDir().rename(folder, away); }},
        {"a new folder made at its path", [&] { return QDir().mkpath(folder); }},
        {"a file added to the new folder", [&] { return touch(folder + QStringLiteral("/2026-01-15_0900.wav")); }},
        {"the new folder moved away", [&] { return QDir().rename(folder, made); }},
        {"the first folder put back", [&] { return QDir().rename(away, folder); }},
        {"a file added to the folder put back", [&] { return touch(folder + QStringLiteral("/2026-01-16_0900.wav")); }},
        {"the folder removed", [&] { return QDir(folder).removeRecursively(); }},
        {"another folder put in its place", [&] { return QDir().rename(made, folder); }},
        {"a file removed from it", [&] { return QFile::remove(folder + QStringLiteral("/2026-01-15_0900.wav")); }},
    };
    for (const Step& s : steps)
        EXPECT_TRUE(tells(s.step)) << s.what;
}

// The setting may name a link: what happens to the folder it points to is told, and so is the
// link pointed elsewhere, as for a folder of its own.
TEST_F(FolderWatch, FollowsAFolderThatIsALink)
{
    // The target lies under a parent other than the link's, so watching the link's parent alone
    // would not show the target being moved or made anew.
    const QString target = home.filePath(QStringLiteral("Synced/Vesmar"));
    const QString away = home.filePath(QStringLiteral("Synced/Away"));
    const QString other = home.filePath(QStringLiteral("Other"));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::link(target, folder));
    watch.setFolder(folder);
    // The path is reported as it was set, not as the link resolves.
    EXPECT_EQ(watch.folder(), folder);

    struct Step {
        const char* what;
        std::function<bool()> step;
    };
    // Between the second and third steps, and again before the sixth, the link points to nothing,
    // and the watch has to find the target when it returns. Removing the folder's path near the
    // end deletes just the link, so its old target stays.
    const Step steps[] = {
        {"a file added to the target", [&] { return touch(target + QStringLiteral("/2026-01-14_1400.json")); }},
        {"the target moved away", [&] { return QDir().rename(target, away); }},
        {"a new target made", [&] { return QDir().mkpath(target); }},
        {"a file added to the new target", [&] { return touch(target + QStringLiteral("/2026-01-15_0900.wav")); }},
        {"the new target removed", [&] { return QDir(target).removeRecursively(); }},
        {"the first target put back", [&] { return QDir().rename(away, target); }},
        {"a file added to the target put back", [&] { return touch(target + QStringLiteral("/2026-01-16_0900.wav")); }},
        {"the link pointed elsewhere", [&] { return QFile::remove(folder) && QFile::link(other, folder); }},
        {"a file added where it points now", [&] { return touch(other + QStringLiteral("/2026-01-17_0900.wav")); }},
    };
    for (const Step& s : steps)
        EXPECT_TRUE(tells(s.step)) << s.what;
}

TEST_F(FolderWatch, AFolderNotMadeYetIsToldWhenItComesAndAnotherFolderIsWatchedInstead)
{
    // The set-up made this parent, so it is removed to leave the home folder as the nearest one
    // that exists.
    QDir(documents).removeRecursively();
    watch.setFolder(folder);
    // While the folder is missing, its nearest existing ancestor is watched alone.
    EXPECT_EQ(watch.watched(), QStringList{home.path()});
    EXPECT_TRUE(tells([&] { return QDir().mkpath(folder); }));
    // The signal can come before the new folder itself is watched. Without this wait the next file
    // could be added too early to be noticed.
    EXPECT_TRUE(test::waitUntil([&] { return watch.watched().contains(folder); }));
    EXPECT_TRUE(tells([&] { return touch(folder + QStringLiteral("/2026-01-14_1400.wav")); }));

    const QString other = home.filePath(QStringLiteral("Other"));
    ASSERT_TRUE(QDir().mkpath(other));
    watch.setFolder(other);
    // The old folder is dropped within the call, so this is checked without waiting.
    EXPECT_FALSE(watch.watched().contains(folder));
    EXPECT_TRUE(tells([&] { return touch(other + QStringLiteral("/2026-01-14_1400.wav")); }));
    // An empty path ends the watching altogether.
    watch.setFolder(QString());
    EXPECT_TRUE(watch.watched().isEmpty());
}

} // namespace
} // namespace vesmar
