#include "recorder/RecordingJournal.h"

#include <QFile>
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
        EXPECT_EQ(log.lines()[0].type, QtWarningMsg);
        EXPECT_TRUE(log.lines()[0].text.startsWith("Cannot read the recordings in progress: ")) << bytes.constData();
        EXPECT_TRUE(QFile::exists(journal.path));
    }
}
