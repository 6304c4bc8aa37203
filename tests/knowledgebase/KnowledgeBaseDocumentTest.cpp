/*
 * Checks the Markdown document built from a meeting and the two digests that tell whether its text
 * or its attributes changed. One group of tests passes segments and labels straight to the
 * builder; the other writes a meeting file and goes through the source, which ends in a document
 * or in a reason why there is none. The source takes replaceable readers for corrections and
 * recording lengths, so the tests can steer both without real audio. The readers and the meeting
 * file must be set before the source is asked.
 */
#include "MeetingFixtures.h"

#include "base/Text.h"
#include "knowledgebase/KnowledgeBaseDocument.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

const QTimeZone kUTC = QTimeZone::utc();
// The seconds and milliseconds are there to be cut: the heading shows 09:30, and the started_at
// attribute counts whole seconds.
const QDateTime kStart(QDate(2025, 3, 4), QTime(9, 30, 15, 700), Qt::UTC);

// Simple label functions, so the expected text shows which of the two supplied a speaker's name.
QString voice(int n)
{
    return QStringLiteral("Voice %1").arg(n);
}
QString side(CallSide s)
{
    return s == CallSide::me ? QStringLiteral("Me") : QStringLiteral("Them");
}

struct DocumentTest : ::testing::Test {
    // Builds from the files as they are now, so each call sees the latest meeting and readers.
    KnowledgeBaseDocument::Source source(std::optional<std::int64_t> known = std::nullopt,
                                         const std::optional<QString>& me = std::nullopt)
    {
        return KnowledgeBaseDocument::source(files, me, known, voice, side, kUTC, readers);
    }
    // For tests that expect a document. Any other outcome records a failure and gives an empty
    // document, so the caller's comparisons fail without std::get throwing.
    KnowledgeBaseDocument document(std::optional<std::int64_t> known = std::nullopt,
                                   const std::optional<QString>& me = std::nullopt)
    {
        const auto s = source(known, me);
        EXPECT_TRUE(std::holds_alternative<KnowledgeBaseDocument>(s));
        return std::holds_alternative<KnowledgeBaseDocument>(s) ? std::get<KnowledgeBaseDocument>(s)
                                                                 : KnowledgeBaseDocument{};
    }

    // Declared before the files, whose initializer uses its path; members are built in this order.
    // The folder is removed with the fixture.
    QTemporaryDir dir;
    MeetingFiles files{dir.path(), "2025-03-04_0930_standup"};
    KnowledgeBaseDocument::Readers readers;
};

} // namespace

TEST(KnowledgeBaseDocumentMake, TextAttributesAndDigests)
{
    // Four segments give two lines. The first two share a speaker and join into one; the third is
    // blank and is skipped; the last has a blank label and so gets no name. Times are cut to whole
    // seconds: 3725.9 is shown as 1:02:05.
    const QList<Segment> segments{{3725.9, 3727.0, " Hello "}, {3728.2, 3730, "there"}, {3731, 3732, "  "},
                                  {3790, 3791, "Next"}};
    const QList<std::optional<QString>> labels{QString(" Ann "), QString(" Ann "), std::nullopt, QString("   ")};
    const auto d = KnowledgeBaseDocument::make("stem", QString("Standup"), kStart, "en", 3792, segments, labels, kUTC);
    EXPECT_EQ(d.fileName, "stem.md");
    const QString lines = "[1:02:05] Ann: Hello there\n\n[1:03:10] Next\n";
    EXPECT_EQ(d.text, QString::fromUtf8("# Standup — 2025-03-04 09:30\n\n") + lines);
    // The hash covers only the transcript lines, not the heading, so a new title or time zone does
    // not look like an edited transcript.
    EXPECT_EQ(d.hash, text::sha256Hex(lines.toUtf8()));
    // The attributes are written one per line, sorted by key and tagged with their type, so the
    // same set always gives the same digest. The start 09:30:15.7 counts as 1741080615; its
    // fraction is dropped.
    const QString canonical = "duration=number:3792\nkind=text:transcript\nlanguage=text:en\n"
                              "started_at=number:1741080615\ntitle=text:Standup\nvesmar_meeting=text:stem";
    EXPECT_EQ(KnowledgeBaseDocument::attributesText(d.attributes), canonical);
    EXPECT_EQ(d.attributesHash, text::sha256Hex(canonical.toUtf8()));
    EXPECT_EQ(d.duration, 3792);
    EXPECT_EQ(d.title, "Standup");

    // A new title changes the attributes and the heading but not the transcript hash.
    const auto renamed = KnowledgeBaseDocument::make("stem", QString("Retro"), kStart, "en", 3792, segments, labels, kUTC);
    EXPECT_EQ(renamed.hash, d.hash);
    EXPECT_NE(renamed.attributesHash, d.attributesHash);
    EXPECT_NE(renamed.text, d.text);
    // Another zone moves only the time in the heading, from 09:30 to 10:30. Neither digest may
    // change, or the same meeting would look different after travel.
    const auto zoned = KnowledgeBaseDocument::make("stem", QString("Standup"), kStart, "en", 3792, segments, labels,
                                                   QTimeZone("Europe/Warsaw"));
    EXPECT_NE(zoned.text, d.text);
    EXPECT_EQ(zoned.hash, d.hash);
    EXPECT_EQ(zoned.attributesHash, d.attributesHash);
    // The reverse case: an edited segment changes the transcript hash and leaves the attributes
    // alone.
    QList<Segment> edited = segments;
    edited[3].text = "Later";
    const auto changed = KnowledgeBaseDocument::make("stem", QString("Standup"), kStart, "en", 3792, edited, labels, kUTC);
    EXPECT_NE(changed.hash, d.hash);
    EXPECT_EQ(changed.attributesHash, d.attributesHash);
}

TEST(KnowledgeBaseDocumentMake, BlankTranscriptAndNoTitle)
{
    const auto d = KnowledgeBaseDocument::make("s", std::nullopt, kStart, "", 0, {{0, 1, "  "}}, std::nullopt, kUTC);
    EXPECT_EQ(d.text, QString::fromUtf8("# Meeting — 2025-03-04 09:30\n\n"));
    EXPECT_EQ(d.hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The heading falls back to "Meeting", but the attribute stays empty and does not pretend that
    // the meeting has a title.
    EXPECT_EQ(std::get<QString>(d.attributes.at("title")), "");
}

// Halves round up. Negative, infinite and NaN lengths give no value. 1e300 is held at the largest
// integer, since converting a double that does not fit is undefined behaviour.
TEST(KnowledgeBaseDocumentMake, WholeSeconds)
{
    using K = KnowledgeBaseDocument;
    EXPECT_EQ(K::wholeSeconds(12.5), 13);
    EXPECT_EQ(K::wholeSeconds(12.4), 12);
    EXPECT_EQ(K::wholeSeconds(-1), std::nullopt);
    EXPECT_EQ(K::wholeSeconds(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(K::wholeSeconds(std::nan("")), std::nullopt);
    EXPECT_EQ(K::wholeSeconds(1e300), std::numeric_limits<std::int64_t>::max());
}

TEST_F(DocumentTest, OutcomesOfAMeetingThatDoesNotRead)
{
    using D = KnowledgeBaseDocument;
    {
        LogCapture log;
        // No meeting file has been written yet, so this covers a file that does not exist; the
        // next one is JSON but not an object. Both are logged.
        EXPECT_TRUE(std::holds_alternative<D::Unreadable>(source()));
        writeMeetingBytes(files, "[1,2]");
        EXPECT_TRUE(std::holds_alternative<D::Unreadable>(source()));
        EXPECT_EQ(log.count("A meeting's JSON does not read for its knowledge base copy: "), 2);
    }
    writeMeetingBytes(files, "{}");
    EXPECT_TRUE(std::holds_alternative<D::NoTranscript>(source()));
    writeMeetingBytes(files, R"({"title":"x","startedAt":"2025-03-04T09:30:00Z"})");
    EXPECT_TRUE(std::holds_alternative<D::NoTranscript>(source()));
    // A final that is null is damaged data and counts as unreadable, while an absent final, as
    // above, only means there is no transcript yet.
    writeMeetingBytes(files, R"({"title":"x","startedAt":"2025-03-04T09:30:00Z","final":null})");
    EXPECT_TRUE(std::holds_alternative<D::Unreadable>(source()));

    writeMeeting(files, meetingWithFinal({{0, 1, "a"}}));
    // The meeting itself reads well here. Incomplete corrections must still hold the document
    // back, or a transcript without the user's edits would be taken as current.
    readers.corrected = [](auto&&...) { return std::unexpected(CorrectedFinalProblem::incomplete); };
    LogCapture log;
    EXPECT_TRUE(std::holds_alternative<D::Unreadable>(source()));
    EXPECT_EQ(log.count("A meeting's corrections or voices do not read in full; its knowledge base copy waits"), 1);
}

TEST_F(DocumentTest, TheCorrectionsSeamGivesSegmentsLabelsTitleAndStart)
{
    writeMeeting(files, meetingWithFinal({{0, 1, "as written"}}));
    std::optional<QString> seenMe;
    readers.corrected = [&](const MeetingFiles& f, const std::optional<QString>& me,
                            const std::function<QString(int)>& unnamed, const std::function<QString(CallSide)>& sides)
        -> std::expected<CorrectedFinal, CorrectedFinalProblem> {
        // Records the name it was given, to show that it reaches the reader unchanged.
        seenMe = me;
        EXPECT_EQ(f, files);
        // Title, start and text all differ from the meeting on disk, so the document can only have
        // taken them from here. The labels come from the functions passed in: unnamed(2) gives
        // "Voice 2".
        return CorrectedFinal{kStart, QString("Corrected"), {{0, 2, "edited"}, {2, 3, "reply"}},
                              QList<std::optional<QString>>{unnamed(2), sides(CallSide::them)}};
    };
    const auto d = document(std::nullopt, QString("Ann"));
    EXPECT_EQ(seenMe, "Ann");
    EXPECT_EQ(d.text, QString::fromUtf8("# Corrected — 2025-03-04 09:30\n\n[0:00:00] Voice 2: edited\n\n"
                                        "[0:00:02] Them: reply\n"));
    // No length is known or recorded, so the end of the last segment, 3, is used.
    EXPECT_EQ(d.duration, 3);
}

TEST_F(DocumentTest, WithoutTheSeamTheCallSidesLabelTheFinalAsWritten)
{
    QJsonObject meeting = meetingWithFinal({{0, 1, "hi"}, {1.2, 2, "hello"}}, "");
    // toObject() returns a copy, so the changed object has to be inserted back into the meeting
    // below.
    QJsonObject final = meeting["final"].toObject();
    // One side for each segment, in the same order.
    final.insert("sides", QJsonArray{"me", "them"});
    meeting.insert("final", final);
    writeMeeting(files, meeting);
    // The user's name replaces "Me", with its outer blanks trimmed and the inner ones reduced to
    // one.
    EXPECT_EQ(document(std::nullopt, QString("  Ann   Smith ")).text,
              QString::fromUtf8("# Meeting — 2025-03-04 09:30\n\n[0:00:00] Ann Smith: hi\n\n[0:00:01] Them: hello\n"));
    EXPECT_EQ(document().text,
              QString::fromUtf8("# Meeting — 2025-03-04 09:30\n\n[0:00:00] Me: hi\n\n[0:00:01] Them: hello\n"));
}

// Walks down the order of sources: the length passed in, the meeting's audioDuration, the .wav,
// the .m4a, and last the end of the final segment. A value that cannot be used passes the question
// on to the next source.
TEST_F(DocumentTest, DurationComesFromWhatIsKnownFirst)
{
    QJsonObject meeting = meetingWithFinal({{0, 1, "a"}, {5, 41.4, "b"}});
    int measured = 0;
    std::map<QString, std::optional<double>> lengths;
    readers.recordingLength = [&](const QString& path) {
        ++measured;
        // The lookup adds an empty entry for an unknown path, which stands for a recording whose
        // length cannot be read.
        return lengths[path];
    };
    writeMeeting(files, meeting);
    EXPECT_EQ(document(7).duration, 7);
    // There is no recording yet, so the last segment's end decides: 41.4 rounds to 41.
    EXPECT_EQ(document().duration, 41);

    meeting.insert("audioDuration", 12.5);
    writeMeeting(files, meeting);
    EXPECT_EQ(document().duration, 13);
    EXPECT_EQ(measured, 0);

    // A negative length is not usable, so the recordings are asked.
    meeting.insert("audioDuration", -1);
    writeMeeting(files, meeting);
    // Empty files are enough, because the reader above supplies the lengths. The temporary object
    // closes the file at the end of the statement.
    QFile(files.url(u".wav")).open(QIODevice::WriteOnly);
    QFile(files.url(u".m4a")).open(QIODevice::WriteOnly);
    lengths[files.url(u".m4a")] = 99.6;
    LogCapture log;
    // The .wav has no length, which is logged, and the .m4a answers 99.6, rounded to 100. That
    // makes two measurements in all.
    EXPECT_EQ(document().duration, 100);
    EXPECT_EQ(log.count("Cannot read the length of a recording: "), 1);
    EXPECT_EQ(measured, 2);

    // Once both can be read, the .wav wins.
    lengths[files.url(u".wav")] = 20.0;
    EXPECT_EQ(document().duration, 20);

    writeMeeting(files, meetingWithFinal({}));
    QFile::remove(files.url(u".wav"));
    QFile::remove(files.url(u".m4a"));
    // With no segments and no recordings the length is 0, not absent.
    EXPECT_EQ(document().duration, 0);
}

TEST_F(DocumentTest, SameFilesGiveTheSameDocument)
{
    writeMeeting(files, meetingWithFinal({{0, 1, "a"}, {2, 3, "b"}}));
    // Two separate builds must be equal; if anything varied between them, an unchanged meeting
    // would look changed.
    EXPECT_EQ(document(), document());
    // The attribute that ties a document to its meeting is the stem of the meeting's files, so it
    // does not depend on the title.
    EXPECT_EQ(std::get<QString>(document().attributes.at("vesmar_meeting")), files.stem());
    EXPECT_EQ(std::get<QString>(document().attributes.at("language")), "en");
}
