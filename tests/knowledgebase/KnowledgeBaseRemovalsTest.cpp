/*
 * Checks that the list of files still to be removed from a knowledge base survives restarts,
 * damaged files and failed writes. The tests write or spoil a JSON file in a temporary folder,
 * build the list from its path and a fixed clock, and compare the entries in memory, the bytes on
 * disk and the messages logged. A second object built on the same path stands for the next start
 * of the app. The cases go from clean lists over damaged ones to paths that cannot be read or
 * written, and end with picking entries by base.
 */
#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "base/Files.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

using Entry = KnowledgeBaseRemovals::Entry;
// The seconds matter: a list set aside is named after this time, so 09:30:05 becomes 093005 in
// asidePath().
const QDateTime kNow(QDate(2025, 3, 4), QTime(9, 30, 5), Qt::UTC);
const QDateTime kSince(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);

struct RemovalsTest : ::testing::Test {
    QString path() const { return dir.path() + "/Vesmar/knowledge-base-removals.json"; }
    QString asidePath() const { return dir.path() + "/Vesmar/knowledge-base-removals.damaged-2025-03-04T093005Z.json"; }
    // Each call builds a new object that shares no memory with an earlier one, so what it lists
    // can only have come from the disk.
    std::unique_ptr<KnowledgeBaseRemovals> open() const
    {
        return std::make_unique<KnowledgeBaseRemovals>(path(), [] { return kNow; });
    }
    void put(const QString& file, const QByteArray& bytes) const
    {
        // Makes the Vesmar folder whatever the file's own path is; a file elsewhere needs a folder
        // that already exists.
        QDir().mkpath(dir.path() + "/Vesmar");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray contents(const QString& file) const
    {
        QFile f(file);
        // The marker tells a missing file from an empty one in a failed comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir dir;
    // a and b differ by file on one store, while c is on another server. The empty title of b has
    // to survive storing as well.
    const Entry a{"https://kb.example.org/", "vs_1", "f1", "Standup", kSince};
    const Entry b{"https://kb.example.org/", "vs_1", "f2", "", kSince};
    const Entry c{"http://localhost:8086", "vs_2", "f3", "Other", kSince};
};

} // namespace

TEST_F(RemovalsTest, NoFileIsAnEmptyListAndTheFirstAddWritesIt)
{
    LogCapture log;
    const auto removals = open();
    EXPECT_TRUE(removals->entries().isEmpty());
    EXPECT_FALSE(removals->incomplete() || removals->notStored() || removals->setAside());
    EXPECT_EQ(log.count(""), 0);

    QSignalSpy changed(removals.get(), &KnowledgeBaseRemovals::entriesChanged);
    // The duplicate within one call is dropped, and the whole call gives one signal, not one for
    // each entry.
    removals->add({a, a, b});
    EXPECT_EQ(removals->entries(), (QList<Entry>{a, b}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(contents(path()), R"([
  {
    "address" : "https://kb.example.org/",
    "fileID" : "f1",
    "since" : "2025-03-01T08:00:00Z",
    "storeID" : "vs_1",
    "title" : "Standup"
  },
  {
    "address" : "https://kb.example.org/",
    "fileID" : "f2",
    "since" : "2025-03-01T08:00:00Z",
    "storeID" : "vs_1",
    "title" : ""
  }
])");
    EXPECT_EQ(open()->entries(), (QList<Entry>{a, b}));
}

TEST_F(RemovalsTest, ListingTwiceOrRemovingWhatIsNotListedWritesNothing)
{
    const auto removals = open();
    removals->add({a});
    // With the file gone, a write by the calls below would show at once, because it would bring
    // the file back.
    QFile::remove(path());
    // Same address, store and file ID as a, so it counts as a already listed: the first title and
    // time stay, and further down it removes a despite the differences.
    Entry renamed = a;
    renamed.title = "New title";
    renamed.since = kNow;
    removals->add({renamed});
    removals->remove({b, c});
    EXPECT_EQ(removals->entries(), QList<Entry>{a});
    EXPECT_FALSE(QFile::exists(path()));
    removals->add({c});
    removals->remove({renamed});
    EXPECT_EQ(removals->entries(), QList<Entry>{c});
    EXPECT_EQ(open()->entries(), QList<Entry>{c});
    // Removing the last entry stores an empty array and does not delete the file.
    removals->remove({c});
    EXPECT_EQ(contents(path()), "[]");
}

TEST_F(RemovalsTest, AnEmptyArrayIsNotRewritten)
{
    // The blank is the marker: a rewrite would leave "[]", as the test before shows for an emptied
    // list.
    put(path(), "[ ]");
    const auto removals = open();
    EXPECT_TRUE(removals->entries().isEmpty());
    EXPECT_EQ(contents(path()), "[ ]");
}

// Entries a and c, and three that do not read.
const QByteArray kPartlyReadable
    = R"([{"address":"https://kb.example.org/","storeID":"vs_1","fileID":"f1","title":"Standup","since":"2025-03-01T08:00:00Z"},
 {"address":"https://kb.example.org/","storeID":"vs_1","fileID":"","title":"x","since":"2025-03-01T08:00:00Z"},
 {"address":"https://kb.example.org/","storeID":"vs_1","title":"x","since":"2025-03-01T08:00:00Z"},
 {"address":"https://kb.example.org/","storeID":"vs_1","fileID":"f9","title":"x","since":"2025-03-01T08:00:00.5Z"},
 {"address":"http://localhost:8086","storeID":"vs_2","fileID":"f3","title":"Other","since":"2025-03-01T08:00:00Z"}])";

TEST_F(RemovalsTest, EntriesThatDoNotReadAreDroppedAndTheFileKeptAside)
{
    // Of the five entries the second has an empty fileID, the third has none and the fourth has a
    // time with a fraction of a second. That makes the three that are dropped, and a and c keep
    // their order.
    put(path(), kPartlyReadable);
    const QByteArray original = contents(path());
    LogCapture log;
    const auto removals = open();
    EXPECT_EQ(removals->entries(), (QList<Entry>{a, c}));
    EXPECT_EQ(log.count("Knowledge base removals: 3 entries do not read"), 1);
    EXPECT_EQ(log.count("knowledge-base-removals.json was kept aside"), 1);
    // The two flags are independent: entries were lost, so the list is incomplete, but what was
    // read is safely back on disk, so it is not unstored.
    EXPECT_TRUE(removals->incomplete());
    EXPECT_FALSE(removals->notStored());
    EXPECT_EQ(removals->setAside(), asidePath());
    EXPECT_EQ(contents(asidePath()), original);
    EXPECT_EQ(open()->entries(), (QList<Entry>{a, c}));
    removals->forgetSetAside();
    EXPECT_FALSE(removals->setAside());
}

// A start killed once the partly readable list is kept aside, before the list of what it read
// is in place: the start after it finds the list as it was, reads the same removals, and
// takes the copy kept aside before instead of keeping a second one.
TEST_F(RemovalsTest, AStartKilledBeforeTheReadEntriesAreStoredForgetsNone)
{
    put(path(), kPartlyReadable);
    const QString folder = QFileInfo(path()).path();
    // Takes names and bytes together, so the folder can be rebuilt later just as it was.
    const auto onDisk = [&] {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            files.insert(name, contents(folder + "/" + name));
        return files;
    };
    QMap<QString, QByteArray> atTheKill;
    // The hook runs while the new list is written but not yet renamed into place. If it ran more
    // than once, the last picture would win.
    files::setBeforeRenameHookForTesting([&] { atTheKill = onDisk(); });
    (void)open();
    // The hook outlives this test and holds references to its locals, so it has to go before they
    // do; left in place it would also overwrite the picture at the next write.
    files::setBeforeRenameHookForTesting(nullptr);
    ASSERT_FALSE(atTheKill.isEmpty());

    // The open() above ran to its end, so its result is cleared away and the folder put back to
    // the moment of the kill.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    for (auto file = atTheKill.cbegin(); file != atTheKill.cend(); ++file)
        put(folder + "/" + file.key(), file.value());
    // The clock is a minute on, so a second copy would be named for 09:31:05 and show up below as
    // another file and another setAside() path.
    KnowledgeBaseRemovals next(path(), [] { return kNow.addSecs(60); });
    EXPECT_EQ(next.entries(), (QList<Entry>{a, c}));
    EXPECT_EQ(next.setAside(), asidePath());
    // The map sorts its keys, and ".damaged" comes before ".json".
    EXPECT_EQ(onDisk().keys(), QStringList({QFileInfo(asidePath()).fileName(), QFileInfo(path()).fileName()}));
    EXPECT_EQ(contents(asidePath()), kPartlyReadable);
    EXPECT_EQ(open()->entries(), (QList<Entry>{a, c}));
}

TEST_F(RemovalsTest, AListThatDoesNotDecodeIsMovedAsideAndNotReplacedUntilAChange)
{
    // One is valid JSON with an object where the array should be, the other is cut off.
    for (const QByteArray& bytes : {QByteArray(R"({"entries":[]})"), QByteArray("[{")}) {
        // Otherwise the second turn would find the name taken and set its list aside under a
        // numbered one.
        QFile::remove(asidePath());
        put(path(), bytes);
        LogCapture log;
        const auto removals = open();
        EXPECT_EQ(log.count("The knowledge base removals do not decode: "), 1);
        EXPECT_TRUE(removals->entries().isEmpty());
        EXPECT_TRUE(removals->incomplete());
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(contents(asidePath()), bytes);
        removals->add({b});
        EXPECT_EQ(open()->entries(), QList<Entry>{b});
        QFile::remove(path());
    }
}

// A damaged list is never written over: where the name of its time is taken it is set aside
// under the next number, and one that cannot be set aside at all (here its name would grow too
// long) stays as it is while the removals live for this run only.
TEST_F(RemovalsTest, ADamagedFileIsNeverWrittenOver)
{
    put(path(), "not json");
    put(asidePath(), "taken");
    {
        const auto removals = open();
        const QString next = dir.path() + "/Vesmar/knowledge-base-removals.damaged-2025-03-04T093005Z-2.json";
        EXPECT_EQ(removals->setAside(), next);
        EXPECT_EQ(contents(next), "not json");
        EXPECT_EQ(contents(asidePath()), "taken");
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_FALSE(removals->notStored());
    }
    // The name has 245 characters, within the usual limit of 255; the 27 of
    // ".damaged-2025-03-04T093005Z" would bring it to 272, so the rename fails.
    const QString longName = dir.path() + "/Vesmar/" + QString(240, QLatin1Char('k')) + ".json";
    put(longName, "not json");
    LogCapture log;
    KnowledgeBaseRemovals removals(longName, [] { return kNow; });
    EXPECT_EQ(log.count("A damaged list of removals could not be moved aside: "), 1);
    EXPECT_TRUE(removals.notStored());
    EXPECT_TRUE(removals.incomplete());
    EXPECT_FALSE(removals.setAside());
    // Each of the three changes tries to store, is refused and logs it, which gives the count of
    // 3, while the list in memory still follows them.
    removals.add({a});
    removals.remove({a});
    removals.add({b});
    EXPECT_EQ(removals.entries(), QList<Entry>{b});
    EXPECT_EQ(log.count("Knowledge base removals not stored: the list on disk did not read"), 3);
    EXPECT_EQ(contents(longName), "not json");
}

TEST_F(RemovalsTest, AFileThatDoesNotReadKeepsTheListInMemory)
{
    // Opening a folder as a file fails, which is not taken for a missing file: that would be a
    // complete, empty list without any message.
    QDir().mkpath(path()); // a folder where the file should be
    LogCapture log;
    const auto removals = open();
    EXPECT_EQ(log.count("The knowledge base removals do not read; kept for this run only: "), 1);
    EXPECT_TRUE(removals->notStored() && removals->incomplete());
    removals->add({a});
    EXPECT_EQ(removals->entries(), QList<Entry>{a});
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(RemovalsTest, AFailedWriteIsReportedAndClearedByTheNextOne)
{
    // A plain file stands where the folder should be, so nothing can be created beneath it.
    put(dir.path() + "/blocker", "");
    KnowledgeBaseRemovals removals(dir.path() + "/blocker/knowledge-base-removals.json", [] { return kNow; });
    LogCapture log;
    removals.add({a});
    EXPECT_TRUE(removals.notStored());
    EXPECT_EQ(log.count("Knowledge base removals not stored: "), 1);
    EXPECT_EQ(removals.entries(), QList<Entry>{a});
}

TEST_F(RemovalsTest, EntriesByBase)
{
    const auto removals = open();
    // Added out of order on purpose: both queries keep the order of the list and do not group by
    // store.
    removals->add({a, c, b});
    const auto kb = KnowledgeBase::make(QUrl("https://kb.example.org/"), OffMacPlace::cloud, "KB", false, "vs_1", "", false);
    // Addresses are compared as text, so a missing slash at the end makes this another base, and
    // the entries do not match.
    const auto noSlash = KnowledgeBase::make(QUrl("https://kb.example.org"), OffMacPlace::cloud, "KB", false, "vs_1", "", false);
    EXPECT_EQ(removals->entriesForBase(kb), (QList<Entry>{a, b}));
    EXPECT_EQ(removals->entriesNotOnBase(kb), QList<Entry>{c});
    EXPECT_TRUE(removals->entriesForBase(noSlash).isEmpty());
    EXPECT_TRUE(removals->entriesForBase(std::nullopt).isEmpty());
    EXPECT_EQ(removals->entriesNotOnBase(std::nullopt), (QList<Entry>{a, c, b}));
    // The title and the time are not part of the ID, so it stays the same when a meeting is
    // renamed.
    EXPECT_EQ(a.id(), "https://kb.example.org/ vs_1 f1");
}
