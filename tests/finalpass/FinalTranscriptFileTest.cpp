/*
 * Checks how final transcripts are turned into text and stored next to their meeting. The first
 * two tests call the grouping and Markdown functions directly with hand-made segments. The fixture
 * tests then write into a temporary folder and read back both outputs, the meeting JSON and the
 * .md file. They depend on the order of a write: the JSON gets its "final" entry first, and the
 * Markdown follows through a temporary file. Hooks before the rename and the move let the tests
 * interfere between those steps.
 */
#include "finalpass/FinalTranscriptFile.h"

#include "base/Files.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingTestFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>

using namespace vesmar;
using namespace vesmar::test;
using FinalTranscriptFile::Passage;

namespace {

// Decodes the text as UTF-8 and takes times in seconds, so tables can use plain literals.
Segment seg(double start, double end, const char* text)
{
    return {start, end, QString::fromUtf8(text)};
}

// Eight segments that touch, 0-10 up to 70-80, so the gap is zero everywhere and only the length
// of a passage can cause a split.
QList<Segment> everyTenSeconds()
{
    QList<Segment> segments;
    for (int t = 0; t <= 70; t += 10)
        segments.append({double(t), double(t + 10), QStringLiteral("s%1").arg(t)});
    return segments;
}

} // namespace

TEST(FinalTranscriptFile, GroupsSegmentsIntoPassagesByGapLengthAndLabel)
{
    using Labels = FinalTranscriptFile::Labels;
    const QString x = QStringLiteral("X");
    struct Case {
        const char* name;
        QList<Segment> segments;
        Labels labels;
        QList<Passage> expected;
    };
    // Gaps run from the end of one kept segment to the start of the next. In the first case 2.5 -
    // 2 = 0.5 s joins and 6 - 4 = 2 s splits. In the blank case the gap is 2.5 - 1 = 1.5 s, which
    // still joins; the dropped segment's own end plays no part. A passage takes the start of its
    // first segment, and a missing label counts as none.
    const QList<Case> cases{
        {"gap over 1.5 s splits, texts trimmed",
         {seg(0, 2, "Hello"), seg(2.5, 4, "  world  "), seg(6, 7, "Again")},
         std::nullopt,
         {{0, std::nullopt, "Hello world"}, {6, std::nullopt, "Again"}}},
        {"exactly 1.5 s keeps one passage", {seg(0, 1, "a"), seg(2.5, 3, "b")}, std::nullopt, {{0, std::nullopt, "a b"}}},
        {"1.51 s splits", {seg(0, 1, "a"), seg(2.51, 3, "b")}, std::nullopt, {{0, std::nullopt, "a"}, {2.51, std::nullopt, "b"}}},
        {"a blank segment is dropped and the gap measured from the one before",
         {seg(0, 1, "a"), seg(1, 5, " \n "), seg(2.5, 3, "b")},
         std::nullopt,
         {{0, std::nullopt, "a b"}}},
        {"labels X, X and none", {seg(0, 1, "a"), seg(1, 2, "b"), seg(2, 3, "c")}, Labels{{x, x, std::nullopt}},
         {{0, x, "a b"}, {2, std::nullopt, "c"}}},
        {"labels shorter than the segments", {seg(0, 1, "a"), seg(1, 2, "b")}, Labels{{x}},
         {{0, x, "a"}, {1, std::nullopt, "b"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinalTranscriptFile::passages(c.segments, c.labels), c.expected) << c.name;

    // Every 10 s without gaps: the segment at 60 s stays, the one at 70 s starts anew.
    const auto passages = FinalTranscriptFile::passages(everyTenSeconds());
    // Stops the test here if the count is wrong, because the next lines index both passages.
    ASSERT_EQ(passages.size(), 2);
    EXPECT_EQ(passages[0].text, "s0 s10 s20 s30 s40 s50 s60");
    EXPECT_EQ(passages[1].start, 70);
}

TEST(FinalTranscriptFile, MarkdownLinesCarryTimeAndLabel)
{
    // 3725.9 s is 1 h, 2 min and 5.9 s, and the fraction is cut rather than rounded, giving
    // 1:02:05. The gap between the segments is only 1 s; they become two lines because their
    // labels differ.
    const QString text = FinalTranscriptFile::markdown(
        QStringLiteral("# T\n\n"), {seg(3725.9, 3727, "Late"), seg(3728, 3729, "Talk")},
        FinalTranscriptFile::Labels{{std::nullopt, QStringLiteral("Ann")}});
    EXPECT_EQ(text, "# T\n\n**[1:02:05]** Late\n\n**[1:02:08] Ann:** Talk\n\n");
    EXPECT_EQ(FinalTranscriptFile::markdown(QStringLiteral("# T\n\n"), {}), "# T\n\n");
}

// Members initialise in the order declared: folder needs home, files needs folder, and transcript
// needs start. Keep that order when adding fields. Each test gets a new fixture and so its own
// folder.
class FinalTranscriptWriterTest : public ::testing::Test {
protected:
    TemporaryHome home;
    QString folder = home.path() + QStringLiteral("/meetings");
    MeetingFiles files{folder, QStringLiteral("2026-05-04_0930_Standup")};
    QDateTime start{QDate(2026, 5, 4), QTime(9, 30), QTimeZone::utc()};
    FinalTranscript transcript{MeetingRecord::Model(QStringLiteral("W"), QStringLiteral("MIT"), QStringLiteral("A")),
                               {seg(0, 2, "Hello")},
                               std::nullopt,
                               start,
                               std::nullopt,
                               std::nullopt};

    void SetUp() override
    {
        // The writer is given no time zone, while the expected headings say 09:30, the UTC time of
        // start. Without this the result would depend on the machine's zone.
        qputenv("TZ", "UTC");
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    QString heading(const char* title) const
    {
        return QStringLiteral("# %1 \u2014 2026-05-04 09:30\n\n").arg(QString::fromUtf8(title));
    }
};

TEST_F(FinalTranscriptWriterTest, AddsFinalToTheJSONAndWritesTheMarkdownUnderItsTitle)
{
    // The padded title shows that the heading is trimmed, and the "other" key shows that adding
    // "final" keeps what the JSON already held.
    writeFile(files.json(), R"({"title": "  Standup  ", "other": 1})");
    MeetingFinalTranscriptWriter writer;
    ASSERT_TRUE(writer.write(transcript, files, start));
    const auto object = MeetingJSON::read(files.json());
    ASSERT_TRUE(object);
    EXPECT_EQ(object->value("final").toObject(), transcript.toJson());
    EXPECT_EQ(object->value("other").toInt(), 1);
    EXPECT_EQ(QString::fromUtf8(readFile(files.transcript())), heading("Standup") + "**[0:00:00]** Hello\n\n");
}

TEST_F(FinalTranscriptWriterTest, WithoutAUsableJSONTheHeadingComesFromTheLiveDraft)
{
    // An empty json or draft means that the file does not exist for the case. A null log means
    // that no message is checked.
    struct Case {
        const char* name;
        std::optional<QByteArray> json;
        std::optional<QByteArray> draft;
        QString heading;
        const char* log;
    };
    const QString drafted = QStringLiteral("# Drafted \u2014 2026-05-04 09:30\n\n");
    const QList<Case> cases{
        {"no JSON, titled draft", std::nullopt, QByteArray("\n# Drafted \xe2\x80\x94 2026-05-04 09:30\n\n_Live draft._\n"),
         drafted, nullptr},
        {"JSON not JSON", QByteArray("{"), std::nullopt, heading("Meeting"),
         "Meeting JSON does not read; the final transcript goes to the .md only"},
        {"JSON not an object", QByteArray("[1]"), QByteArray("Not a heading\n"), heading("Meeting"),
         "Meeting JSON is not an object; the final transcript goes to the .md only"},
        {"JSON without a title ignores the draft", QByteArray("{}"),
         QByteArray("# Drafted \xe2\x80\x94 2026-05-04 09:30\n"), heading("Meeting"), nullptr},
    };
    for (const Case& c : cases) {
        // The cases share one folder, so leftovers must go first. An old transcript would make the
        // next write fail, and an old JSON or draft could supply the wrong heading.
        QFile::remove(files.json());
        QFile::remove(files.liveDraft());
        QFile::remove(files.transcript());
        if (c.json)
            writeFile(files.json(), *c.json);
        if (c.draft)
            writeFile(files.liveDraft(), *c.draft);
        // Created anew for each case, so the count of 1 below covers this write only.
        LogCapture log;
        MeetingFinalTranscriptWriter writer;
        ASSERT_TRUE(writer.write(transcript, files, start)) << c.name;
        EXPECT_EQ(QString::fromUtf8(readFile(files.transcript())), c.heading + "**[0:00:00]** Hello\n\n") << c.name;
        if (c.log) {
            EXPECT_EQ(log.count(QString::fromUtf8(c.log)), 1) << c.name;
        }
    }
}

TEST_F(FinalTranscriptWriterTest, NeverReplacesAMarkdownTranscript)
{
    writeFile(files.json(), "{}");
    writeFile(files.transcript(), "mine");
    MeetingFinalTranscriptWriter writer;
    // An existing transcript is noticed before the JSON is touched, which is why "final" must be
    // absent below.
    EXPECT_EQ(writer.write(transcript, files, start), std::unexpected(FinalTranscriptError::transcriptExists()));
    EXPECT_EQ(readFile(files.transcript()), "mine");
    EXPECT_FALSE(MeetingJSON::read(files.json())->contains("final"));

    // One that appears between the JSON update and the Markdown write stays too.
    QFile::remove(files.transcript());
    int renames = 0; // the JSON's, then the Markdown's temporary file
    // The hook runs just before each rename. On the second one the Markdown is complete under its
    // temporary name, so a file created now is one that an earlier existence check cannot have
    // seen.
    files::setBeforeRenameHookForTesting([&] {
        if (++renames == 2)
            writeFile(files.transcript(), "raced");
    });
    const auto written = writer.write(transcript, files, start);
    // The hook holds a reference to the local counter and stays installed until replaced, so it is
    // cleared before anything else can rename a file.
    files::setBeforeRenameHookForTesting({});
    EXPECT_EQ(written, std::unexpected(FinalTranscriptError::transcriptExists()));
    EXPECT_EQ(readFile(files.transcript()), "raced");
    // The JSON step is not rolled back when the Markdown step fails.
    EXPECT_TRUE(MeetingJSON::read(files.json())->contains("final"));
    // Hidden files are listed as well, so a temporary file left behind under a dot name would show
    // up.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{files.stem() + ".json", files.stem() + ".md"}));
}

// A write killed between its two steps, its file whole under a temporary name and not yet
// under its own, leaves nothing after the next start's sweep; the pass then writes it anew.
TEST_F(FinalTranscriptWriterTest, AWriteKilledBeforeItsFileHasItsNameLeavesNothingTheNextStartKeeps)
{
    struct Case {
        const char* name;
        std::function<void()> kill;
    };
    const QString target = files.transcript();
    const Case cases[] = {
        {"written", [] {
             // The JSON's rename, then the Markdown's temporary file's.
             files::setBeforeRenameHookForTesting([renames = 0]() mutable {
                 if (++renames == 2)
                     std::raise(SIGKILL);
             });
         }},
        {"moving", [target] {
             files::setBeforeMoveHookForTesting([target](const QString& to) {
                 // Only the move onto the transcript's own path kills the process; a move to
                 // another path goes on.
                 if (to == target)
                     std::raise(SIGKILL);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        writeFile(files.json(), "{}");
        // The block runs in a child process, so the hooks and the kill do not reach this one,
        // while the files it wrote stay on disk for the checks below.
        EXPECT_EXIT(
            {
                c.kill();
                MeetingFinalTranscriptWriter writer;
                (void)writer.write(transcript, files, start);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        const auto names = [&] {
            QStringList listed = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            listed.sort();
            return listed;
        };
        ASSERT_EQ(names().size(), 2) << names().join(' ').toStdString(); // the JSON and the temporary file
        EXPECT_FALSE(QFile::exists(target));

        // The time passed lies a second ahead, so a temporary file made a moment ago falls before
        // it.
        MeetingFiles::sweepWriteLeftovers(folder, QDateTime::currentDateTimeUtc().addSecs(1));
        EXPECT_EQ(names(), QStringList{files.stem() + ".json"});
        MeetingFinalTranscriptWriter writer;
        ASSERT_TRUE(writer.write(transcript, files, start));
        EXPECT_EQ(names(), (QStringList{files.stem() + ".json", files.stem() + ".md"}));
    }
}

TEST_F(FinalTranscriptWriterTest, AJSONThatCannotBeWrittenLeavesTheMarkdownUnwritten)
{
    writeFile(files.json(), "{}");
    FinalTranscript bad = transcript;
    // JSON has no number for NaN, so this segment makes the first step fail, and the Markdown step
    // is not reached.
    bad.segments = {seg(std::nan(""), 1, "x")};
    LogCapture log;
    MeetingFinalTranscriptWriter writer;
    const auto written = writer.write(bad, files, start);
    ASSERT_FALSE(written);
    const auto* notWritable = written.error().as<FinalTranscriptError::NotWritable>();
    ASSERT_TRUE(notWritable);
    // The prefix names the step that failed.
    EXPECT_TRUE(notWritable->text.startsWith("json: "));
    EXPECT_FALSE(QFile::exists(files.transcript()));
    EXPECT_EQ(log.count("Final transcript not added to the meeting JSON"), 1);
}

TEST_F(FinalTranscriptWriterTest, TheMarkdownAloneTakesTheGivenHeading)
{
    // The given heading is used as it is, with no date added, and a blank line follows it.
    ASSERT_TRUE(FinalTranscriptFile::write({seg(0, 1, "a")}, files, start, QStringLiteral("# Demo"), QTimeZone::utc()));
    EXPECT_EQ(readFile(files.transcript()), "# Demo\n\n**[0:00:00]** a\n\n");
    // Even with no segments and no heading, a second write is refused because the file from the
    // first is there.
    const auto again = FinalTranscriptFile::write({}, files, start, std::nullopt, QTimeZone::utc());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), FinalTranscriptFile::WriteFailure{FinalTranscriptError::transcriptExists()});
}
