#include "meetings/MeetingRename.h"

#include "base/Files.h"
#include "base/Json.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "MeetingTestFiles.h"
#include "importing/ImportTestFiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <thread>
#include <unistd.h>

using namespace vesmar;
using Kind = MeetingRename::Failure::Kind;
using vesmar::test::readFile;
using vesmar::test::writeFile;

namespace {

const QString kStem = QStringLiteral("2025-03-04_1030");

QStringList sortedNames(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

void writeJSON(const QString& path, const QJsonObject& object)
{
    writeFile(path, QJsonDocument(object).toJson());
}

QJsonObject readJSON(const QString& path)
{
    return json::parseObject(readFile(path)).value_or(QJsonObject{{"unreadable", true}});
}

// A meeting folder with one meeting of the given stem: its JSON names its recording.
struct Folder {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    void touch(const QString& name) const { writeFile(file(name), name.toUtf8()); }

    MeetingFiles meeting(const QString& stem, const QStringList& suffixes) const
    {
        const MeetingFiles files(path(), stem);
        for (const QString& suffix : suffixes) {
            if (suffix == QLatin1String(".json"))
                writeJSON(files.json(), QJsonObject{{"audioFile", QString(stem + ".wav")}, {"schemaVersion", 3}});
            else
                touch(stem + suffix);
        }
        return files;
    }
};

// Records every move and fails the ones the test picks (counted from 1).
struct ScriptedMove {
    QStringList log;
    std::function<bool(int call, const QString& source)> fails = [](int, const QString&) { return false; };
    int calls = 0;

    MeetingRename::Move operator()()
    {
        return [this](const QString& source, const QString& target) -> std::expected<void, PosixError> {
            ++calls;
            if (fails(calls, source))
                return std::unexpected(PosixError{EIO});
            log << QFileInfo(source).fileName() + " > " + QFileInfo(target).fileName();
            return MeetingRename::moveFile(source, target);
        };
    }
};

const QStringList kFive = {".json", ".wav", "_live.md", ".md", ".summary.md"};

} // namespace

TEST(MeetingRename, MovesEveryFileJSONLastAfterRecordingTheIntent)
{
    Folder folder;
    const MeetingFiles files = folder.meeting(kStem, kFive);
    folder.touch("2025-03-04_1030-2.wav"); // another meeting's
    folder.touch(".2025-03-04_1030.summary.md.pending"); // a hidden file of the meeting
    folder.touch(".2025-03-04_1030-2.json.tmp-x1");      // and one of the other
    std::optional<MeetingRename::Pending> intentAtFirstMove;
    ScriptedMove move;
    move.fails = [&](int call, const QString&) {
        if (call == 1)
            intentAtFirstMove = MeetingJSON::readPendingStem(files).value_or(std::nullopt);
        return false;
    };

    const auto renamed = MeetingRename::renameAfterTitle(files, QStringLiteral("Plan"), move());
    ASSERT_TRUE(renamed) << int(renamed.error().kind);
    EXPECT_EQ(renamed->stem(), "2025-03-04_1030_Plan");
    EXPECT_EQ(intentAtFirstMove, (MeetingRename::Pending{kStem, "2025-03-04_1030_Plan"}));
    EXPECT_EQ(move.log, QStringList({".2025-03-04_1030.summary.md.pending > .2025-03-04_1030_Plan.summary.md.pending",
                                     "2025-03-04_1030.md > 2025-03-04_1030_Plan.md",
                                     "2025-03-04_1030.summary.md > 2025-03-04_1030_Plan.summary.md",
                                     "2025-03-04_1030.wav > 2025-03-04_1030_Plan.wav",
                                     "2025-03-04_1030_live.md > 2025-03-04_1030_Plan_live.md",
                                     "2025-03-04_1030.json > 2025-03-04_1030_Plan.json"}));
    EXPECT_EQ(sortedNames(folder.path()),
              QStringList({".2025-03-04_1030-2.json.tmp-x1", ".2025-03-04_1030_Plan.summary.md.pending",
                           "2025-03-04_1030-2.wav", "2025-03-04_1030_Plan.json", "2025-03-04_1030_Plan.md",
                           "2025-03-04_1030_Plan.summary.md", "2025-03-04_1030_Plan.wav",
                           "2025-03-04_1030_Plan_live.md"}));
    const QJsonObject json = readJSON(renamed->json());
    EXPECT_FALSE(json.contains("pendingStem"));
    EXPECT_EQ(json.value("audioFile"), "2025-03-04_1030_Plan.wav");
}

TEST(MeetingRename, ChoosesTheStemTheTitleImplies)
{
    struct Case {
        const char* name;
        QString stem;
        std::optional<QString> title;
        QStringList others; // files of other meetings
        QString expected;
    };
    const Case cases[] = {
        {"plain", kStem, "Plan", {}, "2025-03-04_1030_Plan"},
        {"taken by another meeting", kStem, "Plan", {"2025-03-04_1030_Plan.json"}, "2025-03-04_1030-2_Plan"},
        {"taken by any file of a stem", kStem, "Plan", {"2025-03-04_1030_plan.summary.md"}, "2025-03-04_1030-2_Plan"},
        {"own number kept", "2025-03-04_1030-3_Old", "Plan", {}, "2025-03-04_1030-3_Plan"},
        {"own number taken", "2025-03-04_1030-3_Old", "Plan", {"2025-03-04_1030-3_Plan_live.md"},
         "2025-03-04_1030-2_Plan"},
        {"no slug", "2025-03-04_1030_Plan", "!!!", {}, kStem},
        {"no title", "2025-03-04_1030_Plan", std::nullopt, {}, kStem},
        {"case alone", "2025-03-04_1030_plan", "Plan", {}, "2025-03-04_1030_Plan"},
    };
    for (const auto& c : cases) {
        Folder folder;
        const MeetingFiles files = folder.meeting(c.stem, {".json", ".wav"});
        for (const QString& other : c.others)
            folder.touch(other);
        const auto renamed = MeetingRename::renameAfterTitle(files, c.title);
        ASSERT_TRUE(renamed) << c.name;
        EXPECT_EQ(renamed->stem(), c.expected) << c.name;
        EXPECT_TRUE(QFile::exists(renamed->audio())) << c.name;
        EXPECT_EQ(readJSON(renamed->json()).value("audioFile"), QString(c.expected + ".wav")) << c.name;
    }
}

TEST(MeetingRename, SameStemMovesAndWritesNothing)
{
    Folder folder;
    const MeetingFiles files = folder.meeting("2025-03-04_1030_Plan", {".json", ".wav"});
    const QByteArray before = readFile(files.json());
    ScriptedMove move;
    bool beforeMoveCalled = false;
    test::LogCapture logs;
    const auto renamed = MeetingRename::renameAfterTitle(files, QStringLiteral("Plan!"), move(),
                                                         [&](const MeetingFiles&) -> std::expected<void, QString> {
                                                             beforeMoveCalled = true;
                                                             return {};
                                                         });
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, files);
    EXPECT_EQ(move.calls, 0);
    EXPECT_FALSE(beforeMoveCalled);
    EXPECT_EQ(readFile(files.json()), before);
    EXPECT_TRUE(logs.texts().isEmpty());
}

TEST(MeetingRename, FailuresBeforeAnyMoveLeaveTheFolderAlone)
{
    struct Case {
        const char* name;
        QString stem;
        QStringList suffixes;
        std::function<void(Folder&)> prepare;
        MeetingRename::BeforeMove beforeMove;
        MeetingRename::Failure expected;
    };
    const auto fillNumbers = [](Folder& folder) {
        folder.touch("2025-03-04_1030_Plan.json");
        for (int n = 2; n <= 999; ++n)
            folder.touch(QStringLiteral("2025-03-04_1030-%1_Plan.wav").arg(n));
    };
    const Case cases[] = {
        {"not a meeting stem", "notes", {".json"}, {}, {}, {Kind::notAMeetingStem, {}}},
        {"no files", kStem, {}, [](Folder& f) { f.touch("2025-03-04_1030-2.wav"); }, {}, {Kind::noFiles, {}}},
        {"no free stem", kStem, {".json", ".wav"}, fillNumbers, {}, {Kind::noFreeStem, {}}},
        {"JSON not an object", kStem, {".wav"}, [](Folder& f) { writeFile(f.file(kStem + ".json"), "[1]"); }, {},
         {Kind::intentNotWritten, "NotAnObject VesmarCore.MeetingJSON.NotAnObject 1"}},
        {"before-move step fails", kStem, {".json", ".wav"}, {},
         [](const MeetingFiles&) -> std::expected<void, QString> { return std::unexpected(QStringLiteral("journal")); },
         {Kind::intentNotWritten, "journal"}},
    };
    for (const auto& c : cases) {
        Folder folder;
        const MeetingFiles files = folder.meeting(c.stem, c.suffixes);
        if (c.prepare)
            c.prepare(folder);
        const QStringList before = sortedNames(folder.path());
        const QByteArray json = readFile(files.json());
        ScriptedMove move;
        const auto renamed = MeetingRename::renameAfterTitle(files, QStringLiteral("Plan"), move(), c.beforeMove);
        ASSERT_FALSE(renamed) << c.name;
        EXPECT_EQ(renamed.error(), c.expected) << c.name;
        EXPECT_EQ(move.calls, 0) << c.name;
        EXPECT_EQ(sortedNames(folder.path()), before) << c.name;
        EXPECT_EQ(readFile(files.json()), json) << c.name;
    }

    const MeetingFiles missing(QStringLiteral("/nonexistent-meetings"), kStem);
    const auto unreadable = MeetingRename::renameAfterTitle(missing, QStringLiteral("Plan"));
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), (MeetingRename::Failure{Kind::folderUnreadable, "PosixError POSIX 2"}));
}

// A rename whose intent does not fit on the disk says it was for want of space.
TEST(MeetingRename, AFullDiskIsToldAndMovesNothing)
{
    Folder folder;
    test::SmallDisk disk(folder.file("small"));
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own";
    const MeetingFiles files(disk.path(), kStem);
    writeJSON(files.json(), QJsonObject{{"audioFile", QString(kStem + ".wav")}, {"notes", QString(64 * 1024, 'n')}});
    writeFile(files.audio(), "wav");
    disk.fillBut(8192);
    const QStringList before = sortedNames(disk.path());
    const auto renamed = MeetingRename::renameAfterTitle(files, QStringLiteral("Plan"));
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), (MeetingRename::Failure{Kind::intentNotWritten, "PosixError POSIX 28", true}));
    EXPECT_EQ(sortedNames(disk.path()), before);
}

TEST(MeetingRename, AFailedMoveMovesTheOthersBack)
{
    Folder folder;
    const MeetingFiles files = folder.meeting(kStem, kFive);
    const QStringList before = sortedNames(folder.path());
    ScriptedMove move;
    move.fails = [](int call, const QString&) { return call == 3; };
    test::LogCapture logs;

    const auto renamed = MeetingRename::renameAfterTitle(files, QStringLiteral("Plan"), move());
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), (MeetingRename::Failure{Kind::moveFailed, "PosixError POSIX 5"}));
    EXPECT_EQ(sortedNames(folder.path()), before);
    EXPECT_FALSE(readJSON(files.json()).contains("pendingStem"));
    EXPECT_EQ(move.calls, 5); // two forward, the failure, two back
    EXPECT_EQ(logs.count("Cannot rename a file of a meeting: PosixError POSIX 5; moving back"), 1);
}

TEST(MeetingRename, AFailedMoveBackLeavesTheIntentForTheFinish)
{
    Folder folder;
    const MeetingFiles files = folder.meeting(kStem, kFive);
    ScriptedMove move;
    // The third move fails, and so does the move back of the first file.
    move.fails = [](int call, const QString& source) {
        return call == 3 || source.endsWith(QLatin1String("2025-03-04_1030_Plan.md"));
    };
    test::LogCapture logs;

    const auto renamed = MeetingRename::renameAfterTitle(files, QStringLiteral("Plan"), move());
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), (MeetingRename::Failure{Kind::rollbackFailed, "PosixError POSIX 5"}));
    EXPECT_EQ(logs.count("A meeting's files are split between two names: 1 not moved back"), 1);
    const auto pending = MeetingJSON::readPendingStem(files);
    ASSERT_TRUE(pending);
    ASSERT_EQ(*pending, (MeetingRename::Pending{kStem, "2025-03-04_1030_Plan"}));
    EXPECT_TRUE(QFile::exists(folder.file("2025-03-04_1030_Plan.md")));

    const auto finished = MeetingRename::finishRename(files, (*pending)->to);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->stem(), "2025-03-04_1030_Plan");
    EXPECT_EQ(sortedNames(folder.path()),
              QStringList({"2025-03-04_1030_Plan.json", "2025-03-04_1030_Plan.md", "2025-03-04_1030_Plan.summary.md",
                           "2025-03-04_1030_Plan.wav", "2025-03-04_1030_Plan_live.md"}));
    const QJsonObject json = readJSON(finished->json());
    EXPECT_FALSE(json.contains("pendingStem"));
    EXPECT_EQ(json.value("audioFile"), "2025-03-04_1030_Plan.wav");
    EXPECT_EQ(logs.count("An unfinished rename of a meeting finished: 4 files moved"), 1);
}

TEST(MeetingRename, FinishRefusesTakenAndInvalidTargets)
{
    // A target read from the JSON is followed only when it is one stem of one plain name.
    const QString invalid[] = {"2025-03-04_1030_a/b", "../2025-03-04_1030", "..", ".", "",
                               "2025-03-04_1030_a.b", "2025-03-04_1030_a\nb", kStem + QChar(0), "notes",
                               "/tmp/2025-03-04_1030"};
    for (const QString& target : invalid) {
        // The folder does not exist: a target that was listed for would fail otherwise.
        const MeetingFiles files(QStringLiteral("/nonexistent-meetings"), kStem);
        ScriptedMove move;
        const auto finished = MeetingRename::finishRename(files, target, move());
        ASSERT_FALSE(finished) << target.toStdString();
        EXPECT_EQ(finished.error(), (MeetingRename::Failure{Kind::targetTaken, {}})) << target.toStdString();
    }

    Folder folder;
    const MeetingFiles files = folder.meeting(kStem, {".json", ".wav", ".md"});
    folder.touch("2025-03-04_1030_Plan.wav");
    const QStringList before = sortedNames(folder.path());
    ScriptedMove move;
    const auto taken = MeetingRename::finishRename(files, QStringLiteral("2025-03-04_1030_Plan"), move());
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, Kind::targetTaken);
    EXPECT_EQ(move.calls, 0);
    EXPECT_EQ(sortedNames(folder.path()), before);
}

TEST(MeetingRename, PartialFinishKeepsTheIntentAndGoesOnLater)
{
    Folder folder;
    const MeetingFiles files = folder.meeting(kStem, {".json", ".wav", ".md"});
    ASSERT_TRUE(MeetingJSON::edit(files.json(), [&](QJsonObject& object) {
        MeetingJSON::setPendingStem(object, files, QStringLiteral("2025-03-04_1030_Plan"));
        return true;
    }));
    ScriptedMove move;
    move.fails = [](int call, const QString&) { return call == 2; };
    const auto partial = MeetingRename::finishRename(files, QStringLiteral("2025-03-04_1030_Plan"), move());
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error().kind, Kind::moveFailed);
    EXPECT_EQ(sortedNames(folder.path()),
              QStringList({"2025-03-04_1030.json", "2025-03-04_1030.wav", "2025-03-04_1030_Plan.md"}));
    EXPECT_TRUE(MeetingJSON::readPendingStem(files).value_or(std::nullopt));

    const auto finished = MeetingRename::finishRename(files, QStringLiteral("2025-03-04_1030_Plan"));
    ASSERT_TRUE(finished);
    EXPECT_EQ(sortedNames(folder.path()),
              QStringList({"2025-03-04_1030_Plan.json", "2025-03-04_1030_Plan.md", "2025-03-04_1030_Plan.wav"}));
    EXPECT_FALSE(readJSON(finished->json()).contains("pendingStem"));
}

TEST(MeetingRename, ReadsTheIntentOnlyWhenComplete)
{
    struct Case { const char* json; std::optional<MeetingRename::Pending> pending; };
    const Case cases[] = {
        {R"({"pendingStem": {"from": "a", "to": "b"}})", MeetingRename::Pending{"a", "b"}},
        {R"({"pendingStem": {"from": "a"}})", std::nullopt},
        {R"({"pendingStem": {"from": "a", "to": 2}})", std::nullopt},
        {R"({"pendingStem": "b"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([{"pendingStem": {"from": "a", "to": "b"}}])", std::nullopt},
    };
    QTemporaryDir dir;
    const MeetingFiles files(dir.path(), kStem);
    for (const auto& c : cases) {
        writeFile(files.json(), c.json);
        const auto read = MeetingJSON::readPendingStem(files);
        ASSERT_TRUE(read) << c.json;
        EXPECT_EQ(*read, c.pending) << c.json;
    }
    writeFile(files.json(), "{");
    EXPECT_EQ(MeetingJSON::readPendingStem(files).error().kind, MeetingJSON::Failure::Kind::parseFailed);
    QFile::remove(files.json());
    EXPECT_EQ(MeetingJSON::readPendingStem(files).error().kind, MeetingJSON::Failure::Kind::readFailed);
    EXPECT_FALSE(MeetingJSON::clearPendingStem(files)); // no JSON is created
    EXPECT_FALSE(QFile::exists(files.json()));
}

TEST(MeetingRename, OpeningAfterACrashRepairsTheRecordingNames)
{
    // The crash came after the JSON moved and before it was updated.
    Folder folder;
    const QString newStem = QStringLiteral("2025-03-04_1030_Plan");
    const MeetingFiles files(folder.path(), newStem);
    writeJSON(files.json(), QJsonObject{{"audioFile", QString(kStem + ".m4a")},
                                        {"callAudioFile", QString(kStem + ".system.m4a")},
                                        {"micAudioFile", QString(kStem + ".mic.wav")},
                                        {"pendingStem", QJsonObject{{"from", kStem}, {"to", newStem}}},
                                        {"speakers", QJsonObject{{"kept", true}}}});
    for (const char* suffix : {".m4a", ".system.m4a", ".mic.wav"})
        folder.touch(newStem + suffix);

    const auto pending = MeetingJSON::readPendingStem(files);
    ASSERT_TRUE(pending && *pending);
    EXPECT_NE((*pending)->from, files.stem()); // so the intent is dropped
    ASSERT_TRUE(MeetingJSON::clearPendingStem(files));
    test::LogCapture logs;
    EXPECT_EQ(MeetingRename::repairRecordingNames(files), true);
    const QJsonObject json = readJSON(files.json());
    EXPECT_FALSE(json.contains("pendingStem"));
    EXPECT_EQ(json.value("audioFile"), QString(newStem + ".m4a"));
    EXPECT_EQ(json.value("callAudioFile"), QString(newStem + ".system.m4a"));
    EXPECT_EQ(json.value("micAudioFile"), QString(newStem + ".mic.wav"));
    EXPECT_EQ(json.value("speakers"), (QJsonObject{{"kept", true}}));
    EXPECT_EQ(logs.count("The meeting JSON names its renamed recording again"), 1);

    const QByteArray repaired = readFile(files.json());
    EXPECT_EQ(MeetingRename::repairRecordingNames(files), false);
    EXPECT_EQ(readFile(files.json()), repaired);
}

TEST(MeetingRename, RepairsNameOnlyFilesThatExistInTheFolder)
{
    Folder folder;
    const MeetingFiles files(folder.path(), QStringLiteral("2025-03-04_1030_Plan"));
    folder.touch("2025-03-04_1030_Plan.m4a");
    folder.touch("2025-03-04_1030_Plan.system.wav");
    folder.touch("present.wav");
    struct Case { const char* name; std::optional<QString> audio; std::optional<QString> track; };
    const Case cases[] = {
        {"2025-03-04_1030.m4a", "2025-03-04_1030_Plan.m4a", std::nullopt},
        {"2025-03-04_1030.system.wav", std::nullopt, "2025-03-04_1030_Plan.system.wav"},
        {"recording", std::nullopt, "2025-03-04_1030_Plan.system.wav"}, // no extension: wav
        {"present.wav", std::nullopt, std::nullopt},            // names a file that exists
        {"2025-03-04_1030_Plan.m4a", std::nullopt, std::nullopt}, // already the candidate
        {"2025-03-04_1030.flac", std::nullopt, std::nullopt},   // no such file of the stem
        {"../elsewhere/x.m4a", "2025-03-04_1030_Plan.m4a", std::nullopt},
        // An extension is the last component's: "y" has none.
        {"x.m4a/../../y", std::nullopt, "2025-03-04_1030_Plan.system.wav"},
    };
    const QString track = QStringLiteral("2025-03-04_1030_Plan.system.wav");
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(MeetingRename::repairedAudioName(name, files), c.audio) << c.name;
        EXPECT_EQ(MeetingRename::repairedTrackName(name, track, files), c.track) << c.name;
    }
}

TEST(MeetingRename, DefaultMoveNeverReplacesAnItem)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.wav");
    const QString b = dir.filePath("A.wav");
    writeFile(a, "a");
    writeFile(b, "b");
    EXPECT_EQ(MeetingRename::moveFile(a, b), std::unexpected(PosixError{EEXIST}));
    // A second link of the same file is another name, not a case change of this one.
    QFile::remove(b);
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);
    EXPECT_EQ(MeetingRename::moveFile(a, b), std::unexpected(PosixError{EEXIST}));
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_TRUE(MeetingRename::moveFile(a, dir.filePath("c.wav")));
    EXPECT_EQ(readFile(dir.filePath("c.wav")), "a");
}

TEST(MeetingRename, AnEditInFlightCannotRecreateTheJSONUnderItsOldName)
{
    Folder folder;
    const MeetingFiles files = folder.meeting(kStem, {".json", ".wav"});
    std::promise<void> read;
    std::promise<void> moved;
    std::shared_future<void> movedFuture = moved.get_future().share();
    std::thread editor;
    const MeetingRename::Move move = [&](const QString& source, const QString& target) {
        if (source.endsWith(".json")) {
            // An edit of the old JSON starts just as it moves: it reads the file and writes it
            // back once the move is done, unless the move holds it off.
            editor = std::thread([&] {
                (void)MeetingJSON::edit(files.json(), [&](QJsonObject& object) {
                    read.set_value();
                    movedFuture.wait();
                    object.insert("title", "Edited");
                    return true;
                });
            });
            (void)read.get_future().wait_for(std::chrono::milliseconds(200));
        }
        auto result = MeetingRename::moveFile(source, target);
        if (source.endsWith(".json"))
            moved.set_value();
        return result;
    };
    const auto renamed = MeetingRename::renameAfterTitle(files, QStringLiteral("Plan"), move);
    editor.join();
    ASSERT_TRUE(renamed);
    EXPECT_EQ(sortedNames(folder.path()), QStringList({"2025-03-04_1030_Plan.json", "2025-03-04_1030_Plan.wav"}));
}
