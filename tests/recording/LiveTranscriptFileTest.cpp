/*
 * Checks the Markdown file that a recording fills with its live transcript, and the order in which
 * live text is shown. The file tests go from building the heading, through creating the file and
 * appending timed lines, to reading the bytes back from a temporary folder.
 */
#include "recording/LiveTranscriptFile.h"

#include "meetings/MeetingTestFiles.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

TEST(LiveTranscriptFile, HeadingUsesTheZoneAndTwentyFourHours)
{
    const QDateTime at(QDate(2026, 12, 3), QTime(11, 40), Qt::UTC);
    EXPECT_EQ(LiveTranscriptFile::markdownHeading(QStringLiteral("Weekly sync"), at, QTimeZone::utc()),
              QStringLiteral("# Weekly sync \u2014 2026-12-03 11:40"));
    // A missing title becomes "Meeting", while the empty one below stays empty and leaves two
    // spaces. Warsaw is one hour ahead of UTC in December, so 11:40 turns into 12:40.
    EXPECT_EQ(LiveTranscriptFile::markdownHeading(std::nullopt, at, QTimeZone("Europe/Warsaw")),
              QStringLiteral("# Meeting \u2014 2026-12-03 12:40"));
    EXPECT_EQ(LiveTranscriptFile::markdownHeading(QString(), at, QTimeZone::utc()),
              QStringLiteral("#  \u2014 2026-12-03 11:40"));
}

TEST(LiveTranscriptFile, WritesHeadingNoteAndLinesReplacingAnOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x_live.md"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Without truncation the tail of this longer text would survive behind the new heading.
        old.write("old content that is longer than the heading and the note together, surely");
    }
    const QDateTime at(QDate(2026, 12, 4), QTime(10, 2), Qt::UTC);
    auto file = LiveTranscriptFile::create(path, at, std::nullopt, QTimeZone::utc());
    ASSERT_TRUE(file);
    // This reads the file while it is still open, so create must already have flushed the heading
    // and note.
    EXPECT_EQ(test::readFile(path), QByteArray("# Meeting \xe2\x80\x94 2026-12-04 10:02\n\n_Live draft._\n\n"));
    ASSERT_TRUE((*file)->appendLine(QStringLiteral("Hello *there*"), 3.2, 4.0));
    ASSERT_TRUE((*file)->appendLine(QStringLiteral("Next"), 15.0, 16.0));
    ASSERT_TRUE((*file)->close());
    EXPECT_TRUE(test::readFile(path).endsWith("_Live draft._\n\n**[0:00:03]** Hello *there*\n\n**[0:00:15]** Next\n\n"));
}

TEST(LiveTranscriptFile, CreateFailsInAMissingFolder)
{
    QTemporaryDir dir;
    auto file = LiveTranscriptFile::create(dir.filePath(QStringLiteral("missing/x_live.md")), QDateTime::currentDateTimeUtc(),
                                           std::nullopt, QTimeZone::utc());
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().error.code, ENOENT);
}

TEST(LiveTextDirection, RawValuesAndOrder)
{
    EXPECT_EQ(liveTextDirection(QStringLiteral("newestAtTop")), LiveTextDirection::newestAtTop);
    // Parsing is case-sensitive: an unknown spelling gives no value.
    EXPECT_EQ(liveTextDirection(QStringLiteral("NewestAtTop")), std::nullopt);
    EXPECT_EQ(orderedOffsets(LiveTextDirection::newestAtTop, 3), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(orderedOffsets(LiveTextDirection::newestAtBottom, 3), (std::vector<int>{0, 1, 2}));
}

} // namespace
} // namespace vesmar
