#include "meetings/MeetingDeletion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "MeetingTestFiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

using namespace vesmar;
using vesmar::test::writeFile;

namespace {

const QString kStem = QStringLiteral("2025-03-04_0930");

// A Trash that records what it was given and refuses the names the test picks.
struct FakeTrash {
    QStringList given;
    QStringList refused;
    QString trashFolder;

    files::Trash operator()()
    {
        return [this](const QString& path) -> std::expected<void, PosixError> {
            const QString name = QFileInfo(path).fileName();
            given << name;
            if (refused.contains(name))
                return std::unexpected(PosixError{EACCES});
            if (!QFile::rename(path, trashFolder + QLatin1Char('/') + name))
                return std::unexpected(PosixError{EIO});
            return {};
        };
    }
};

struct Folder {
    QTemporaryDir dir;
    QTemporaryDir trashDir;
    FakeTrash trash{{}, {}, trashDir.path()};

    QString path() const { return dir.path(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    // Each file holds as many bytes as its name has characters.
    void touch(const QStringList& names) const
    {
        for (const QString& name : names)
            writeFile(file(name), name.toUtf8());
    }
    MeetingFiles meeting(const QString& stem = kStem) const { return MeetingFiles(path(), stem); }
    QStringList paths(const QStringList& names) const
    {
        QStringList result;
        for (const QString& name : names)
            result << file(name);
        return result;
    }
    std::int64_t bytes(const QStringList& names) const
    {
        std::int64_t total = 0;
        for (const QString& name : names)
            total += name.toUtf8().size();
        return total;
    }
    QStringList left() const
    {
        QStringList names = QDir(path()).entryList(QDir::Files | QDir::Hidden);
        std::sort(names.begin(), names.end());
        return names;
    }
};

const QStringList kMeeting = {"2025-03-04_0930.wav", "2025-03-04_0930.mic.wav", "2025-03-04_0930.json",
                              "2025-03-04_0930_live.md", "2025-03-04_0930.md"};
const QStringList kMeetingInOrder = {"2025-03-04_0930.md", "2025-03-04_0930_live.md", "2025-03-04_0930.mic.wav",
                                     "2025-03-04_0930.wav", "2025-03-04_0930.json"};

} // namespace

TEST(MeetingDeletion, PlansTheMeetingsOwnFilesInMoveOrder)
{
    struct Case {
        const char* name;
        QStringList present; // the meeting's and other meetings' files
        QString json;        // the meeting JSON's text, when not the plain one
        QStringList planned; // in order
        int stems;
    };
    const QString rename = QStringLiteral(R"({"pendingStem": {"from": "%1", "to": "%2"}})");
    const QStringList others = {"2025-03-04_0930-2.wav", "2025-03-04_0930_standup.wav", "2025-03-04_0930x.md"};
    const Case cases[] = {
        {"own files only", kMeeting + others, {}, kMeetingInOrder, 1},
        {"names compared by key", {"2025-03-04_0930.WAV", "2025-03-04_0930_na-zywo.md", "2025-03-04_0930.summary.md",
                                   "2025-03-04_0930.JSON"},
         {}, {"2025-03-04_0930.summary.md", "2025-03-04_0930_na-zywo.md", "2025-03-04_0930.WAV",
              "2025-03-04_0930.JSON"}, 1},
        {"pending rename target", {"2025-03-04_0930.json", "2025-03-04_0930.wav", "2025-03-04_0930_live.md",
                                   "2025-03-04_0930_standup.md", "2025-03-04_0930_standup.wav",
                                   "2025-03-04_0930_standup.summary.md"},
         rename.arg(kStem, "2025-03-04_0930_standup"),
         {"2025-03-04_0930_live.md", "2025-03-04_0930_standup.md", "2025-03-04_0930_standup.summary.md",
          "2025-03-04_0930.wav", "2025-03-04_0930_standup.wav", "2025-03-04_0930.json"}, 2},
        {"hidden files of the stem", {"2025-03-04_0930.json", "2025-03-04_0930.summary.md",
                                      ".2025-03-04_0930.summary.md.pending", ".2025-03-04_0930.json.tmp-x1",
                                      ".2025-03-04_0930-2.json.tmp-x1"},
         {}, {".2025-03-04_0930.json.tmp-x1", ".2025-03-04_0930.summary.md.pending", "2025-03-04_0930.summary.md",
              "2025-03-04_0930.json"}, 1},
        {"target with a JSON of its own", {"2025-03-04_0930.json", "2025-03-04_0930_standup.json",
                                           "2025-03-04_0930_standup.wav"},
         rename.arg(kStem, "2025-03-04_0930_standup"), {"2025-03-04_0930.json"}, 1},
    };
    for (const auto& c : cases) {
        Folder folder;
        folder.touch(c.present);
        if (!c.json.isEmpty())
            writeFile(folder.file(kStem + ".json"), c.json.toUtf8());
        const auto planned = MeetingDeletion::plan(folder.meeting());
        ASSERT_TRUE(planned) << c.name;
        EXPECT_EQ(planned->files, folder.paths(c.planned)) << c.name;
        EXPECT_EQ(planned->stems.size(), c.stems) << c.name;
        EXPECT_EQ(planned->stems.front(), folder.meeting()) << c.name;
        std::int64_t bytes = 0;
        for (const QString& path : planned->files)
            bytes += QFileInfo(path).size();
        EXPECT_EQ(planned->bytes, bytes) << c.name;
    }
}

TEST(MeetingDeletion, FollowsOnlyRenameRecordsThatNameASiblingStem)
{
    const QString target = QStringLiteral("2025-03-04_0930_x");
    struct Case { const char* name; QString json; bool followed; };
    const auto record = [](const QString& from, const QString& to) {
        return QStringLiteral(R"({"pendingStem": {"from": "%1", "to": "%2"}})").arg(from, to);
    };
    const Case cases[] = {
        {"a sibling stem", record(kStem, target), true},
        {"another minute", record(kStem, "2025-03-05_0930_x"), false},
        {"the stem itself", record(kStem, kStem), false},
        {"from another stem", record("2025-03-04_0931", target), false},
        {"a dot", record(kStem, "2025-03-04_0930_x.y"), false},
        {"a folder", record(kStem, "2025-03-04_0930_x/y"), false},
        {"out of the folder", record(kStem, "2025-03-04_0930_x/../../y"), false},
        {"a line break", record(kStem, "2025-03-04_0930_x\\ny"), false},
        {"a NUL", record(kStem, "2025-03-04_0930_x\\u0000"), false},
        {"no date-time part", record(kStem, "notes"), false},
        {"incomplete", R"({"pendingStem": {"from": "2025-03-04_0930"}})", false},
        {"JSON not an object", "[]", false},
        {"JSON unreadable", "{", false},
    };
    for (const auto& c : cases) {
        Folder folder;
        folder.touch({kStem + ".wav", target + ".wav"});
        writeFile(folder.file(kStem + ".json"), c.json.toUtf8());
        const auto planned = MeetingDeletion::plan(folder.meeting());
        ASSERT_TRUE(planned) << c.name;
        const QList<MeetingFiles> stems = c.followed ? QList{folder.meeting(), folder.meeting(target)}
                                                     : QList{folder.meeting()};
        EXPECT_EQ(planned->stems, stems) << c.name;
        EXPECT_EQ(planned->files.contains(folder.file(target + ".wav")), c.followed) << c.name;
    }
}

TEST(MeetingDeletion, TargetWithAJSONOfItsOwnIsLogged)
{
    Folder folder;
    folder.touch({"2025-03-04_0930_standup.json"});
    writeFile(folder.file(kStem + ".json"), R"({"pendingStem": {"from": "2025-03-04_0930", "to": "2025-03-04_0930_standup"}})");
    test::LogCapture logs;
    ASSERT_TRUE(MeetingDeletion::plan(folder.meeting()));
    EXPECT_EQ(logs.texts(),
              QStringList{"A rename record names a target with a JSON of its own; only this meeting's files are deleted"});
}

TEST(MeetingDeletion, FailedMovesKeepLaterGroupsInPlace)
{
    struct Case {
        const char* name;
        QStringList refused;
        QStringList moved;
        QStringList stayed;
        QString logged;
    };
    const Case cases[] = {
        {"all moved", {}, kMeetingInOrder, {}, "A meeting moved to the Trash: 5 files"},
        {"first transcript refused", {"2025-03-04_0930.md"}, {"2025-03-04_0930_live.md"},
         {"2025-03-04_0930.md", "2025-03-04_0930.mic.wav", "2025-03-04_0930.wav", "2025-03-04_0930.json"},
         "A meeting moved to the Trash in part: 1 moved, 4 stayed"},
        {"a track refused", {"2025-03-04_0930.mic.wav"},
         {"2025-03-04_0930.md", "2025-03-04_0930_live.md", "2025-03-04_0930.wav"},
         {"2025-03-04_0930.mic.wav", "2025-03-04_0930.json"},
         "A meeting moved to the Trash in part: 3 moved, 2 stayed"},
        {"JSON refused", {"2025-03-04_0930.json"}, kMeetingInOrder.mid(0, 4), {"2025-03-04_0930.json"},
         "A meeting moved to the Trash in part: 4 moved, 1 stayed"},
    };
    for (const auto& c : cases) {
        Folder folder;
        folder.touch(kMeeting + QStringList{"2025-03-04_0930-2.wav"});
        folder.trash.refused = c.refused;
        test::LogCapture logs;
        const auto moved = MeetingDeletion::moveToTrash(folder.meeting(), folder.trash());
        EXPECT_EQ(moved.moved, folder.paths(c.moved)) << c.name;
        EXPECT_EQ(moved.stayed, folder.paths(c.stayed)) << c.name;
        EXPECT_EQ(moved.bytes, folder.bytes(c.moved)) << c.name;
        EXPECT_EQ(moved.isComplete(), c.stayed.isEmpty()) << c.name;
        EXPECT_FALSE(moved.foundNothing()) << c.name;
        EXPECT_FALSE(moved.folderUnreadable) << c.name;
        // A file of a later group is never tried once an earlier group failed.
        QStringList tried = c.moved + c.refused;
        std::sort(tried.begin(), tried.end());
        QStringList given = folder.trash.given;
        std::sort(given.begin(), given.end());
        EXPECT_EQ(given, tried) << c.name;
        QStringList left = c.stayed + QStringList{"2025-03-04_0930-2.wav"};
        std::sort(left.begin(), left.end());
        EXPECT_EQ(folder.left(), left) << c.name;
        EXPECT_TRUE(logs.texts().contains(c.logged)) << c.name;
    }
}

TEST(MeetingDeletion, NothingFoundAndUnreadableFolder)
{
    Folder folder;
    folder.touch({"2025-03-04_0930-2.wav"});
    const auto empty = MeetingDeletion::plan(folder.meeting());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (MeetingDeletion::Plan{{folder.meeting()}, {}, 0}));
    test::LogCapture logs;
    const auto nothing = MeetingDeletion::moveToTrash(folder.meeting(), folder.trash());
    EXPECT_TRUE(nothing.foundNothing());
    EXPECT_FALSE(nothing.isComplete());
    EXPECT_TRUE(logs.texts().contains("A meeting moved to the Trash: 0 files"));

    const MeetingFiles missing(folder.file("missing"), kStem);
    EXPECT_FALSE(MeetingDeletion::plan(missing));
    const auto unreadable = MeetingDeletion::moveToTrash(missing, folder.trash());
    EXPECT_EQ(unreadable, (MeetingDeletion::Moved{{missing}, {}, 0, {}, true}));
    EXPECT_FALSE(unreadable.foundNothing());
    EXPECT_TRUE(logs.texts().contains("Cannot list the meetings folder to delete a meeting: PosixError POSIX 2"));
}
