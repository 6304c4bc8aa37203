#include "recorder/RecordingJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vesmar;
using vesmar::test::LogCapture;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(RecordingJournal, ReadsEntriesInFileOrder)
{
    QTemporaryDir dir;
    const RecordingJournal journal{dir.filePath("recordings-in-progress.json")};
    write(journal.path, R"([
      {"folder": "/m", "stem": "2025-03-07_0905", "startedAt": "2025-03-07T09:05:17Z", "language": "pl",
       "liveModel": {"name": "Live", "licence": "MIT", "attribution": "Makers"}, "title": "Plan", "future": 1},
      {"folder": "/m", "stem": "2025-03-07_1000", "startedAt": "2025-03-07T10:00:00Z", "language": "xx",
       "renamingTo": "2025-03-07_1000_b", "keepOnThisMac": true}
    ])");
    const QList<RecordingJournal::Entry> entries = journal.read();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].stem, "2025-03-07_0905");
    EXPECT_EQ(entries[0].startedAt, QDateTime(QDate(2025, 3, 7), QTime(9, 5, 17), QTimeZone::utc()));
    ASSERT_TRUE(entries[0].liveModel);
    EXPECT_EQ(entries[0].liveModel->name, "Live");
    EXPECT_EQ(entries[0].title, "Plan");
    EXPECT_EQ(entries[1].language, "xx");
    EXPECT_EQ(entries[1].renamingTo, "2025-03-07_1000_b");
    EXPECT_EQ(entries[1].keepOnThisMac, true);
}

TEST(RecordingJournal, MissingFileIsEmptyAndDamagedFileIsLogged)
{
    QTemporaryDir dir;
    const RecordingJournal journal{dir.filePath("recordings-in-progress.json")};
    {
        LogCapture log;
        EXPECT_TRUE(journal.read().isEmpty());
        EXPECT_TRUE(log.lines().isEmpty());
    }

    const QByteArray damaged[] = {
        "[{",
        "{}",
        R"([{"folder": "/m", "stem": "s", "startedAt": "2025-03-07T09:05:17Z"}])",
        R"([{"folder": "/m", "stem": "s", "startedAt": "2025-03-07T09:05:17Z", "language": "pl", "title": 3}])",
    };
    for (const QByteArray& bytes : damaged) {
        write(journal.path, bytes);
        LogCapture log;
        EXPECT_TRUE(journal.read().isEmpty()) << bytes.constData();
        ASSERT_EQ(log.lines().size(), 1) << bytes.constData();
        EXPECT_EQ(log.lines()[0].type, QtCriticalMsg);
        EXPECT_TRUE(log.lines()[0].text.startsWith("Cannot read the recordings in progress: ")) << bytes.constData();
        EXPECT_TRUE(QFile::exists(journal.path));
    }
}

namespace {

RecordingJournal::Entry entry(const QString& folder, const QString& stem)
{
    return RecordingJournal::Entry::of(MeetingFiles(folder, stem),
                                       QDateTime(QDate(2025, 3, 7), QTime(9, 5, 17, 400), QTimeZone::utc()),
                                       QStringLiteral("pl"));
}

QStringList stems(const QList<RecordingJournal::Entry>& entries)
{
    QStringList list;
    for (const auto& e : entries)
        list.append(e.folder + QLatin1Char('|') + e.stem);
    return list;
}

} // namespace

TEST(RecordingJournal, AddReplacesTheMeetingsEntriesAndRemoveKeepsOtherFolders)
{
    QTemporaryDir dir;
    const RecordingJournal journal{dir.filePath("Vesmar/recordings-in-progress.json")};
    ASSERT_TRUE(journal.add(entry("/m/", "a")));
    EXPECT_EQ(stems(journal.read()), (QStringList{"/m|a"}));
    EXPECT_EQ(journal.read()[0].startedAt, QDateTime(QDate(2025, 3, 7), QTime(9, 5, 17), QTimeZone::utc()));

    RecordingJournal::Entry renaming = entry("/m", "b");
    renaming.renamingTo = QStringLiteral("c");
    ASSERT_TRUE(journal.add(renaming));
    ASSERT_TRUE(journal.add(entry("/other", "a")));
    ASSERT_TRUE(journal.add(entry("/m", "a")));
    EXPECT_EQ(stems(journal.read()), (QStringList{"/m|b", "/other|a", "/m|a"}));
    ASSERT_TRUE(journal.add(entry("/m", "c"))); // replaces the entry renaming to "c"
    EXPECT_EQ(stems(journal.read()), (QStringList{"/other|a", "/m|a", "/m|c"}));

    ASSERT_TRUE(journal.remove(MeetingFiles("/m/", "a")));
    EXPECT_EQ(stems(journal.read()), (QStringList{"/other|a", "/m|c"}));
    EXPECT_EQ(entry("/", "r").folder, "/");
}

TEST(RecordingJournal, UpdateWritesOnlyChangesAndLeavesADamagedListInPlace)
{
    QTemporaryDir dir;
    const RecordingJournal journal{dir.filePath("list.json")};
    ASSERT_TRUE(journal.add(entry("/m", "a")));
    const QDateTime earlier = QFileInfo(journal.path).lastModified().addSecs(-100);
    {
        QFile file(journal.path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(earlier, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(journal.update([](QList<RecordingJournal::Entry>&) {}));
    EXPECT_EQ(QFileInfo(journal.path).lastModified(), earlier);
    ASSERT_TRUE(journal.setLiveModel(MeetingRecord::Model("Live", "MIT", "M"), MeetingFiles("/m", "a")));
    EXPECT_EQ(journal.read()[0].liveModel->name, "Live");

    write(journal.path, "{}");
    LogCapture log;
    ASSERT_TRUE(journal.update([](QList<RecordingJournal::Entry>& entries) { entries.clear(); }));
    EXPECT_EQ(log.count("Cannot decode the list to update: "), 1);
    QFile file(journal.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "{}");
}

TEST(RecordingJournal, ADamagedListIsMovedAsideByAddAndByTheDamageAwareRead)
{
    QTemporaryDir dir;
    const RecordingJournal journal{dir.filePath("recordings-in-progress.json")};
    write(journal.path, "[{");
    {
        LogCapture log;
        ASSERT_TRUE(journal.add(entry("/m", "a")));
        EXPECT_EQ(log.count("Cannot decode the recordings in progress: "), 1);
        EXPECT_EQ(log.count("recordings-in-progress.json was moved aside to "), 1);
    }
    EXPECT_EQ(stems(journal.read()), (QStringList{"/m|a"}));
    const QStringList aside = QDir(dir.path()).entryList({"recordings-in-progress.damaged-*.json"});
    EXPECT_EQ(aside.size(), 1);

    write(journal.path, "[1]");
    bool ranBefore = false;
    const auto read = journal.decodeOrMoveAside([&] { ranBefore = QFile::exists(journal.path); });
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->movedAside);
    EXPECT_TRUE(read->entries.isEmpty());
    EXPECT_TRUE(ranBefore);
    EXPECT_FALSE(QFile::exists(journal.path));
    const auto missing = journal.decodeOrMoveAside({});
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->movedAside);
}
