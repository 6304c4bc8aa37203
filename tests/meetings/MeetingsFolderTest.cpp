/*
 * Tests where a meetings folder lies (local, synced or on an external disk), whether it can be
 * reached, and how its path is stored. A made-up machine supplies the home folder, the external
 * root and the device numbers, so mounting and ejecting a disk is just a change to a list. Folders
 * and links are real ones under a temporary folder, because links are resolved on the file system.
 */
#include "meetings/MeetingsFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "MeetingTestFiles.h"

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

// A home folder and one external root under a temporary folder; device numbers are
// made up: the root is device 1, and a mounted disk any other.
struct Machine {
    // The temporary folder comes first because the paths below are built from it while the members
    // are initialised in order.
    QTemporaryDir dir;
    QString home = dir.filePath("home");
    QString root = dir.filePath("media");
    QStringList mounted; // mount points that are disks of their own

    Machine()
    {
        QDir().mkpath(home);
        QDir().mkpath(root);
    }

    // The device lookup keeps a pointer to this machine, so an environment must not outlive it. It
    // reads the list of mounts at each call, so a disk mounted later shows in environments made
    // before.
    MeetingsFolder::Environment environment() const
    {
        MeetingsFolder::Environment environment;
        environment.home = home;
        environment.runtimeDir = dir.filePath("run");
        environment.externalRoots = {root};
        environment.deviceNumber = [this](const QString& path) -> std::optional<std::uint64_t> {
            // A path that does not exist has no device number, like a status call that fails.
            if (!QFileInfo::exists(path))
                return std::nullopt;
            // Mounts are matched by the exact text of the path. A mounted disk is device 2 and
            // everything else device 1, so a disk shows by differing from its root.
            return mounted.contains(path) ? 2 : 1;
        };
        return environment;
    }
};

} // namespace

TEST(MeetingsFolder, ReachabilityOfTheDefaultAndOfChosenFolders)
{
    Machine machine;
    const auto env = machine.environment();
    const QString missing = machine.dir.filePath("missing/Vesmar");
    const QString file = machine.dir.filePath("file");
    test::writeFile(file);

    // The second value marks the default folder, which counts as reachable even when it is missing
    // or a file stands at its path. A chosen folder must exist and be a folder.
    EXPECT_TRUE((MeetingsFolder{missing, true}.isReachable(env)));
    EXPECT_TRUE((MeetingsFolder{file, true}.isReachable(env)));
    EXPECT_FALSE((MeetingsFolder{missing, false}.isReachable(env)));
    EXPECT_FALSE((MeetingsFolder{file, false}.isReachable(env)));
    EXPECT_TRUE((MeetingsFolder{machine.home, false}.isReachable(env)));
}

TEST(MeetingsFolder, AFolderOnAnExternalDiskNeedsTheDiskMounted)
{
    Machine machine;
    const QString disk = machine.root + "/Disk";
    const QString meetings = disk + "/Meetings";
    ASSERT_TRUE(QDir().mkpath(meetings));

    // Ejected: the mount point left behind is a plain folder on the root's device.
    EXPECT_FALSE((MeetingsFolder{meetings, false}.isReachable(machine.environment())));
    // The canonical path is needed because the temporary folder may itself be reached through a
    // link, and the lookup compares text.
    machine.mounted << QFileInfo(disk).canonicalFilePath(); // as the test resolves it
    EXPECT_TRUE((MeetingsFolder{meetings, false}.isReachable(machine.environment())));
    // The root itself is tested as any other folder.
    machine.mounted.clear();
    // With no disk mounted the root is still reachable: the demand for a mount starts with the
    // folders below it.
    EXPECT_TRUE((MeetingsFolder{machine.root, false}.isReachable(machine.environment())));

    // Reached through a link in the home folder, the folder is where the link points.
    const QString link = machine.home + "/Disk";
    ASSERT_TRUE(QFile::link(disk, link));
    EXPECT_FALSE((MeetingsFolder{link + "/Meetings", false}.isReachable(machine.environment())));
    // The last part does not exist, so the link has to be resolved through the part of the path
    // that does.
    EXPECT_EQ(FolderLocation::of(link + "/Meetings/not-yet", machine.environment()),
              FolderLocation{FolderLocation::ExternalDisk{}});

    // A failed status call makes the disk unreachable.
    auto env = machine.environment();
    // The folder exists and only the lookup fails, so the result rests on the missing device
    // number alone.
    env.deviceNumber = [](const QString&) { return std::nullopt; };
    EXPECT_FALSE(MeetingsFolder::isDiskMounted(meetings, env));
}

TEST(MeetingsFolder, NearestExistingFolderAndStoredPath)
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath("file"));
    EXPECT_EQ(MeetingsFolder::nearestExisting(dir.filePath("a/b/c")), dir.path());
    EXPECT_EQ(MeetingsFolder::nearestExisting(dir.filePath("file/x")), dir.path()); // a file is passed over
    // When nothing on the path exists, the search ends at the file system's root, not with an
    // empty result.
    EXPECT_EQ(MeetingsFolder::nearestExisting("/nonexistent-a/b/c"), "/");
    EXPECT_EQ(MeetingsFolder::nearestExisting(dir.path() + "/./x/.."), dir.path());

    struct Case { const char* path; const char* stored; };
    // Closing slashes are dropped and dots resolved, but the root keeps its slash: "//" becomes
    // "/", not an empty path.
    const Case cases[] = {{"/m/x/", "/m/x"}, {"/m/x", "/m/x"}, {"/m/./y/../x", "/m/x"}, {"/", "/"}, {"//", "/"}};
    for (const auto& c : cases)
        EXPECT_EQ(MeetingsFolder::storedPath(c.path), c.stored) << c.path;
}

TEST(FolderLocation, SyncedLocalOrExternal)
{
    Machine machine;
    const auto env = machine.environment();
    using L = FolderLocation;
    struct Case { QString folder; FolderLocation location; };
    // Service folders match by their whole name, so "DropboxOld" is local. The service comes from
    // the path, as most of these folders are never created. Both the gvfs folder and the external
    // root are local themselves; only what lies below them is synced or external.
    const Case cases[] = {
        {machine.home + "/Dropbox/Meetings/not-yet", L{L::Synced{"Dropbox"}}},
        {machine.home + "/Nextcloud/Vesmar", L{L::Synced{"Nextcloud"}}},
        {machine.home + "/OneDrive", L{L::Synced{"OneDrive"}}},
        {machine.home + "/pCloudDrive/x", L{L::Synced{"pCloud Drive"}}},
        {machine.home + "/DropboxOld/x", L{L::Local{}}},
        {machine.dir.filePath("run/gvfs/google-drive:host=example.com,user=u/Meetings"), L{L::Synced{"Google Drive"}}},
        {machine.dir.filePath("run/gvfs"), L{L::Local{}}},
        {machine.root + "/Disk/Meetings", L{L::ExternalDisk{}}},
        {machine.root, L{L::Local{}}},
        {machine.home + "/Documents/Vesmar", L{L::Local{}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderLocation::of(c.folder, env), c.location) << c.folder.toStdString();

    struct Name { const char* mount; const char* service; };
    // The part before the colon names the service. Kinds without a name of their own are shown as
    // they stand, and a mount without a colon is taken whole.
    const Name names[] = {{"google-drive:host=a", "Google Drive"}, {"onedrive:host=a", "OneDrive"},
                          {"davs:host=cloud", "WebDAV"}, {"dav:host=cloud", "WebDAV"}, {"smb-share:server=x", "smb-share"},
                          {"plain", "plain"}};
    for (const auto& n : names)
        EXPECT_EQ(FolderLocation::gvfsServiceName(n.mount), n.service) << n.mount;
}
