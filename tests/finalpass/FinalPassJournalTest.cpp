#include "finalpass/FinalPassJournal.h"

#include "base/Files.h"
#include "meetings/MeetingTestFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

FinalPassJob job(const QString& folder, const QString& stem, bool kept)
{
    return FinalPassJob(MeetingFiles(folder, stem), QDateTime(QDate(2026, 5, 4), QTime(9, 30), QTimeZone::utc()),
                        TranscriptLanguage::pl, FinalModel::turbo, std::nullopt, kept);
}

QJsonArray fileArray(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).array();
}

} // namespace

class FinalPassJournalTest : public ::testing::Test {
protected:
    TemporaryHome home;
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    FinalPassJournal journal{RecordingJournal{FinalPassJournal::standardPath()}, defaults};
};

TEST_F(FinalPassJournalTest, AddsOneEntryPerMeetingWithTheKeepOnlyWhenKept)
{
    ASSERT_TRUE(journal.add(job("/m/", "a", false)));
    ASSERT_TRUE(journal.add(job("/m", "a", true)));
    ASSERT_TRUE(journal.add(job("/m", "b", false)));
    EXPECT_TRUE(journal.list.path.endsWith("/Vesmar/final-transcripts-pending.json"));
    const QJsonArray entries = fileArray(journal.list.path);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject(),
              (QJsonObject{{"folder", "/m"}, {"stem", "a"}, {"startedAt", "2026-05-04T09:30:00Z"},
                           {"language", "pl"}, {"keepOnThisMac", true}}));
    EXPECT_FALSE(entries[1].toObject().contains("keepOnThisMac"));
}

TEST_F(FinalPassJournalTest, ADamagedListIsMovedAsideAndMarked)
{
    QDir().mkpath(journal.list.path.section('/', 0, -2));
    writeFile(journal.list.path, "not json");
    LogCapture log;
    const auto read = journal.readOrMoveAside();
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->movedAside);
    EXPECT_EQ(log.count("final-transcripts-pending.json did not decode; it was moved aside and a new list starts"), 1);
    const auto mark = journal.damagedAt();
    ASSERT_TRUE(mark);
    EXPECT_LE(std::abs(mark->secsTo(QDateTime::currentDateTimeUtc())), 5);
}

// The mark stands in for the list once the damaged one is set aside, so it is on disk before
// the list leaves its name: a kill after the move (before the new list, or before the settings
// were next written) found neither, and a pass the person had kept here went to a server unasked.
TEST(FinalPassJournalKill, TheDamageMarkIsOnDiskBeforeTheListLeavesItsName)
{
    const TemporaryHome home;
    const QString ini = home.path() + "/settings.ini";
    FinalPassJournal journal{RecordingJournal{FinalPassJournal::standardPath()},
                             std::make_shared<QSettingsDefaults>(ini, QVariantMap())};
    QDir().mkpath(journal.list.path.section('/', 0, -2));
    writeFile(journal.list.path, "[{\"folder\": \"/m\", \"stem\": \"a\", \"keepOnThisMac\": tr");
    QByteArray settingsAtTheMove;
    bool listAtTheMove = false;
    files::setBeforeMoveHookForTesting([&](const QString&) {
        settingsAtTheMove = QFile::exists(ini) ? readFile(ini) : QByteArray();
        listAtTheMove = files::exists(journal.list.path);
    });
    const auto added = journal.add(job("/m", "b", false));
    files::setBeforeMoveHookForTesting(nullptr);
    ASSERT_TRUE(added);
    EXPECT_TRUE(listAtTheMove);
    EXPECT_TRUE(settingsAtTheMove.contains(FinalPassJournal::damagedAtKey.toUtf8())) << settingsAtTheMove.constData();
}

// With settings that cannot be written the mark never reaches the disk, so the damaged list
// stays at its name, where it still says which passes were kept here, and reading it fails (a
// pass on a server then asks first). Set aside anyway, a kill before the settings were next
// written found neither, and a kept pass went to a server unasked.
TEST(FinalPassJournalKill, WithSettingsThatCannotBeWrittenTheDamagedListStaysAtItsName)
{
    const TemporaryHome home;
    writeFile(home.path() + "/plain");
    const QString ini = home.path() + "/plain/settings.ini"; // below a plain file
    const auto open = [&] {
        return FinalPassJournal{RecordingJournal{FinalPassJournal::standardPath()},
                                std::make_shared<QSettingsDefaults>(ini, QVariantMap())};
    };
    const FinalPassJournal journal = open();
    QDir().mkpath(journal.list.path.section('/', 0, -2));
    const QByteArray damaged = "[{\"folder\": \"/m\", \"stem\": \"a\", \"keepOnThisMac\": tr";
    writeFile(journal.list.path, damaged);
    LogCapture log;
    EXPECT_FALSE(journal.readOrMoveAside());
    EXPECT_FALSE(journal.add(job("/m", "b", false)));
    EXPECT_EQ(log.count("The mark of a damaged list of final passes cannot be written; the list stays where it is"), 2);
    // What the next run finds.
    EXPECT_EQ(readFile(journal.list.path), damaged);
    EXPECT_FALSE(open().readOrMoveAside());
}

TEST_F(FinalPassJournalTest, TheDamageMarkOnlyMovesLater)
{
    struct Case {
        const char* stored;
        bool replaced;
        bool farFuture;
    };
    for (const Case& c : {Case{"1.5", true, false}, Case{"9999999999", false, false}, Case{"letters", false, true},
                          Case{" 12", false, true}}) {
        defaults->setString(FinalPassJournal::damagedAtKey, QString::fromUtf8(c.stored));
        LogCapture log;
        if (c.farFuture) {
            EXPECT_GT(journal.damagedAt(), QDateTime::currentDateTimeUtc().addYears(1000)) << c.stored;
            EXPECT_EQ(log.count("The time the list of final passes was damaged does not read"), 1) << c.stored;
        }
        journal.markDamaged();
        EXPECT_EQ(defaults->stringForKey(FinalPassJournal::damagedAtKey) != QString::fromUtf8(c.stored), c.replaced)
            << c.stored;
    }
    defaults->setString(FinalPassJournal::damagedAtKey, "1.5");
    EXPECT_EQ(journal.damagedAt(), QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), QTimeZone::utc()));
    const FinalPassJournal withoutDefaults{journal.list, nullptr};
    EXPECT_EQ(withoutDefaults.damagedAt(), std::nullopt);
}

TEST_F(FinalPassJournalTest, EntryEditsFollowRenamesInTheSameFolderOnly)
{
    ASSERT_TRUE(journal.add(job("/m", "a", true)));
    ASSERT_TRUE(journal.add(job("/other", "a", false)));
    const MeetingFiles a("/m", "a"), b("/m/", "b");
    ASSERT_TRUE(journal.list.update(FinalPassJournal::markRename(a, b)));
    EXPECT_EQ(journal.list.read()[0].renamingTo, "b");
    EXPECT_EQ(journal.list.read()[1].renamingTo, std::nullopt);
    ASSERT_TRUE(journal.list.update(FinalPassJournal::unmarkRename(b))); // names b only as its target
    EXPECT_EQ(journal.list.read()[0].renamingTo, "b");
    ASSERT_TRUE(journal.list.update(FinalPassJournal::moveEntries(a, MeetingFiles("/n", "b"))));
    const auto moved = journal.list.read()[0];
    EXPECT_EQ(std::tuple(moved.folder, moved.stem, moved.renamingTo), std::tuple(QString("/n"), QString("b"), std::optional<QString>()));
    EXPECT_EQ(moved.keepOnThisMac, true);
    ASSERT_TRUE(journal.list.update(FinalPassJournal::removeMeeting(MeetingFiles("/n", "b"))));
    EXPECT_EQ(journal.list.read().size(), 1);
}

TEST_F(FinalPassJournalTest, ARenameIsUnfinishedWhileTheMeetingJSONRecordsIt)
{
    const QString folder = home.path();
    RecordingJournal::Entry e = RecordingJournal::Entry::of(MeetingFiles(folder, "a"), QDateTime::currentDateTimeUtc(), "pl", std::nullopt, std::nullopt);
    struct Case {
        std::optional<QByteArray> json;
        bool unfinished;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{"[]", false}, Case{"{", false},
                          Case{R"({"pendingStem": {"from": "a"}})", false},
                          Case{R"({"pendingStem": {"from": "z", "to": "b"}})", false},
                          Case{R"({"pendingStem": {"from": "a", "to": "b"}})", true}}) {
        QFile::remove(MeetingFiles(folder, "a").json());
        if (c.json)
            writeFile(MeetingFiles(folder, "a").json(), *c.json);
        EXPECT_EQ(FinalPassJournal::renameUnfinished(e), c.unfinished) << (c.json ? c.json->constData() : "none");
    }
}
