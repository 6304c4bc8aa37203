/*
 * Checks which source a meeting's live and final texts are read from: the JSON record, the live
 * draft or the final markdown. Each test writes real files into a temporary folder, describes the
 * meeting with a hand-made summary, and compares the text read with the expected lines and problem
 * flags. The summary's state is chosen separately from the files, so a test can pair a finished
 * meeting with a JSON that is damaged or gone. Captured log lines show which sources were tried
 * and failed.
 */
#include "meetings/MeetingTexts.h"

#include "base/Json.h"
#include "finalpass/FinalTranscript.h"
#include "meetings/MeetingRecord.h"

#include "support/LogCapture.h"
#include "MeetingTestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesmar;
using vesmar::test::LogCapture;
using vesmar::test::writeFile;
using State = MeetingSummary::State;

namespace {

const QDateTime kStart(QDate(2025, 3, 14), QTime(9, 30), QTimeZone::utc());
// This date also identifies the final transcript: corrections apply only when they carry the same
// one.
const QDateTime kFinalAt(QDate(2025, 3, 14), QTime(10, 15), QTimeZone::utc());
// The start of the log line for a JSON that fails as a whole. Counting it tells how often a read
// tried the JSON and gave up.
const QString kJsonUnreadable = QStringLiteral("Cannot read a meeting JSON in full: ");

const MeetingRecord::Model kModel(QStringLiteral("Model"), QStringLiteral("MIT"), QStringLiteral("Makers"));
const QList<Segment> kLive{{0, 5, "live one"}, {10, 15, "live two"}};
// The gap starts at 5, between the starts 0 and 10 of both the live and the final segments, so it
// is expected in the middle of either text.
const QList<AudioGap> kGaps{{5, 10, GapReason::noData}};
const QList<Segment> kFinal{{0, 6, "final one"}, {10, 16, "final two"}};

QJsonArray gapsJson(const QList<AudioGap>& gaps)
{
    QJsonArray array;
    for (const AudioGap& gap : gaps)
        array.append(toJson(gap));
    return array;
}

TranscriptLine line(const Segment& segment)
{
    return {segment};
}

TranscriptLine line(const AudioGap& gap)
{
    return {gap};
}

// Merging with no gaps only wraps the segments and keeps their order, which is the form expected
// of text read from markdown.
QList<TranscriptLine> segmentLines(const QList<Segment>& segments)
{
    return TranscriptLine::merge(segments, {});
}

// Nothing exists in the folder until a helper writes it; "files" only names the paths.
class MeetingTextsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MeetingFiles files{dir.path(), QStringLiteral("2025-03-14_0930_Plan")};

    // The smallest record that reads: it has neither "live" nor "final", so written as it is it
    // stands for a sound JSON without any text.
    MeetingRecord record() const
    {
        MeetingRecord r;
        r.startedAt = kStart;
        r.language = QStringLiteral("en");
        r.audioFile = files.stem() + ".wav";
        return r;
    }

    // Returns void because the ASSERT macros can only be used in functions that do.
    void writeRecord(const MeetingRecord& r) { ASSERT_TRUE(r.write(files.json())); }

    // A JSON with "live" (and the gaps), optionally marked incomplete.
    void writeLive(std::optional<QString> incomplete = std::nullopt)
    {
        MeetingRecord r = record();
        r.live = MeetingRecord::Live{kModel, kLive, incomplete};
        r.gaps = gapsJson(kGaps);
        writeRecord(r);
    }

    void writeFinal(const QJsonObject& corrections = {})
    {
        MeetingRecord r = record();
        r.gaps = gapsJson(kGaps);
        r.final = FinalTranscript{kModel, kFinal, std::nullopt, kFinalAt, std::nullopt, std::nullopt}.toJson();
        // The member stays unset unless a test gives corrections, so the other tests read a final
        // transcript that has none.
        if (!corrections.isEmpty())
            r.corrections = corrections;
        writeRecord(r);
    }

    // Reads as a header (its first keys are fine) but not in full.
    void writeDamagedJson()
    {
        MeetingRecord r = record();
        r.final = QJsonObject{{"segments", QJsonArray{}}}; // no model, no createdAt
        writeRecord(r);
    }

    // With empty passages the file still exists and reads well but yields no lines, which is a
    // different case from a missing draft.
    void writeDraft(const QString& path, const QByteArray& passages)
    {
        writeFile(path, "# Plan — 2025-03-14 09:30\n\n_Live draft._\n\n" + passages);
    }

    // A transcript one byte above what a page reads, as a synced folder could bring it.
    void writeTooLarge(const QString& path)
    {
        writeDraft(path, "**[0:00:01]** huge\n");
        QFile file(path);
        // Growing the file keeps the valid passage at its start, so "huge" would turn up in the
        // result if the size limit were not applied.
        ASSERT_TRUE(file.resize(maxShownTranscriptBytes + 1));
    }

    // The default duration of 20 seconds becomes the end of the last passage in texts read from
    // markdown, which have start times only.
    MeetingSummary source(State state, std::optional<double> duration = 20,
                          std::optional<QString> transcript = std::nullopt) const
    {
        return {.files = files, .state = state, .duration = duration, .transcript = transcript};
    }

    // As the library lists it: the ".md" when there is one, else the draft.
    std::optional<QString> listedTranscript() const
    {
        // The order is the priority. A folder in a file's place exists too, so it is listed and
        // the failure comes only when it is read.
        for (const QString& path : {files.transcript(), files.liveDraft(), files.legacyLiveDraft()}) {
            if (QFileInfo::exists(path))
                return path;
        }
        return std::nullopt;
    }
};

} // namespace

TEST(TranscriptLineMerge, InterleavesByStart)
{
    // "c" starts before "b", which lets the cases below put segments in the wrong order.
    const Segment a{0, 5, "a"}, b{10, 15, "b"}, c{3, 4, "c"};
    const AudioGap g1{5, 10, GapReason::noData}, g2{20, 25, GapReason::deviceChanged}, g0{0, 1, GapReason::noData};
    struct Case {
        const char* name;
        QList<Segment> segments;
        QList<AudioGap> gaps;
        QList<TranscriptLine> expected;
    };
    const Case cases[] = {
        {"alternating", {a, b}, {g1, g2}, {line(a), line(g1), line(b), line(g2)}},
        {"a gap at a segment's start comes first", {a, b}, {g0}, {line(g0), line(a), line(b)}},
        {"no segments", {}, {g1, g2}, {line(g1), line(g2)}},
        {"no gaps", {a, b}, {}, {line(a), line(b)}},
        {"neither", {}, {}, {}},
        {"unsorted segments keep their order", {b, c}, {g1}, {line(g1), line(b), line(c)}},
        {"unsorted gaps keep their order", {a}, {g2, g0}, {line(a), line(g2), line(g0)}},
    };
    // The expected orders are those of a merge that compares only the heads of both lists. With
    // segments "b" at 10 and "c" at 3, the gap at 5 goes before "b", and "c" is reached only after
    // "b" is out.
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptLine::merge(c.segments, c.gaps), c.expected) << c.name;
}

TEST_F(MeetingTextsTest, LiveTextOfAFinishedMeetingComesFromItsJson)
{
    // The draft holds text found nowhere in the JSON, so a read that used it would show.
    writeDraft(files.liveDraft(), "**[0:00:00]** draft\n");
    const QList<TranscriptLine> merged{line(kLive[0]), line(kGaps[0]), line(kLive[1])};

    // A reason for being incomplete in "live" turns the third value of the result true, without
    // changing the lines or the source.
    writeLive(QStringLiteral("timeout"));
    EXPECT_EQ(MeetingLiveText::read(source(State::finished)),
              (MeetingLiveText{merged, MeetingLiveText::Source::json, true, false}));

    writeLive();
    EXPECT_EQ(MeetingLiveText::read(source(State::finished)),
              (MeetingLiveText{merged, MeetingLiveText::Source::json, false, false}));

    // Without "live" the draft beside it is not consulted.
    writeRecord(record());
    EXPECT_EQ(MeetingLiveText::read(source(State::finished)), MeetingLiveText{});
}

TEST_F(MeetingTextsTest, LiveTextFallsBackToTheDraft)
{
    using Source = MeetingLiveText::Source;
    // What stands at the draft's path. "legacyOnly" puts the same passages under the older draft
    // name and nothing under the present one.
    enum class Draft { passages, noPassages, missing, legacyOnly, unreadable, tooLarge };
    struct Case {
        State state;
        bool damagedJson;
        Draft draft;
        MeetingLiveText expected;
    };
    // A passage ends where the next one starts, here at 4, and the last one ends at the duration
    // of 20.
    const QList<TranscriptLine> draftLines = segmentLines({{0, 4, "hello"}, {4, 20, "there"}});
    // The expected values are the lines, their source, whether the text is incomplete, whether the
    // record was unreadable and whether the draft was too large. A finished meeting whose JSON
    // fails is marked unreadable in every row, while the incomplete mark also needs a draft that
    // could be read.
    const Case cases[] = {
        {State::finished, true, Draft::passages, {draftLines, Source::draft, true, true}},
        {State::finished, true, Draft::noPassages, {{}, Source::none, true, true}},
        {State::finished, true, Draft::missing, {{}, Source::none, false, true}},
        {State::finished, true, Draft::unreadable, {{}, Source::none, false, true}},
        {State::finished, true, Draft::tooLarge, {{}, Source::none, false, true, true}},
        // A JSON that is gone although the library saw it counts as unreadable.
        {State::finished, false, Draft::passages, {draftLines, Source::draft, true, true}},
        {State::interrupted, false, Draft::passages, {draftLines, Source::draft, true, false}},
        {State::interrupted, false, Draft::noPassages, {{}, Source::none, true, false}},
        {State::interrupted, false, Draft::missing, {{}, Source::none, false, false}},
        {State::incomplete, false, Draft::passages, {draftLines, Source::draft, false, false}},
        {State::incomplete, false, Draft::legacyOnly, {draftLines, Source::draft, false, false}},
        {State::incomplete, false, Draft::noPassages, {{}, Source::none, false, false}},
        {State::incomplete, false, Draft::unreadable, {{}, Source::none, false, false}},
        {State::incomplete, false, Draft::tooLarge, {{}, Source::none, false, false, true}},
        // A JSON that does not even read as a header lists the meeting as incomplete.
        {State::incomplete, true, Draft::passages, {draftLines, Source::draft, false, false}},
    };
    const QByteArray passages = "**[0:00:00]** hello\n\n**[0:00:04]** there\n";
    for (const Case& c : cases) {
        const QString name = QStringLiteral("state %1, damaged JSON %2, draft %3")
                                 .arg(int(c.state))
                                 .arg(c.damagedJson)
                                 .arg(int(c.draft));
        // Each case starts from an empty folder, since a draft or JSON left by the case before
        // would change the source. The folder is made again because the helpers write straight
        // into it.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        // Otherwise no JSON is written at all, so a finished meeting with false here is one whose
        // JSON has vanished.
        if (c.damagedJson)
            writeDamagedJson();
        switch (c.draft) {
        case Draft::passages: writeDraft(files.liveDraft(), passages); break;
        case Draft::legacyOnly: writeDraft(files.legacyLiveDraft(), passages); break;
        case Draft::noPassages: writeDraft(files.liveDraft(), {}); break;
        case Draft::unreadable: QDir().mkpath(files.liveDraft()); break; // a folder in the draft's place
        case Draft::tooLarge: writeTooLarge(files.liveDraft()); break;
        case Draft::missing: break;
        }
        LogCapture log;
        EXPECT_EQ(MeetingLiveText::read(source(c.state)), c.expected) << qPrintable(name);
        // Only a finished meeting has its JSON tried. The last case has a damaged JSON too, but
        // its state is incomplete and nothing is logged.
        EXPECT_EQ(log.count(kJsonUnreadable), c.state == State::finished ? 1 : 0) << qPrintable(name);
        // A draft that is missing or has no passages is an ordinary outcome and stays silent; one
        // that exists but cannot be taken is logged once.
        EXPECT_EQ(log.count(QStringLiteral("Cannot read a live draft: ")),
                  c.draft == Draft::unreadable || c.draft == Draft::tooLarge ? 1 : 0)
            << qPrintable(name);
    }
}

TEST_F(MeetingTextsTest, JsonIsReadWholeWithItsNestedRecords)
{
    // Each of these reads as a meeting record's top level but fails one nested record.
    const QJsonObject goodFinal =
        FinalTranscript{kModel, kFinal, std::nullopt, kFinalAt, std::nullopt, std::nullopt}.toJson();
    // The rest of the final transcript stays valid, so the unknown side is the one reason for this
    // record to fail.
    QJsonObject badSides = goodFinal;
    badSides["sides"] = QJsonArray{"me", "nobody"};
    QJsonObject fractionalDate = goodFinal;
    fractionalDate["createdAt"] = "2025-03-14T10:15:00.5Z";
    const struct {
        const char* name;
        QJsonValue gaps;
        QJsonValue final;
    } cases[] = {
        {"gap without reason", QJsonArray{QJsonObject{{"start", 1}, {"end", 2}}}, goodFinal},
        {"gap with an unknown reason", QJsonArray{QJsonObject{{"start", 1}, {"end", 2}, {"reason", "x"}}}, goodFinal},
        {"gap that is no object", QJsonArray{3}, goodFinal},
        {"final side unknown", QJsonArray{}, badSides},
        {"final date with a fraction", QJsonArray{}, fractionalDate},
    };
    // The two files differ in both text and start, so a result shows which of them it came from.
    writeDraft(files.liveDraft(), "**[0:00:01]** draft\n");
    writeFile(files.transcript(), "**[0:00:02]** markdown\n");
    for (const auto& c : cases) {
        MeetingRecord r = record();
        r.live = MeetingRecord::Live{kModel, kLive, std::nullopt};
        r.gaps = c.gaps;
        r.final = c.final;
        writeRecord(r);
        LogCapture log;
        // "live" itself is valid in every case. A fault in the gaps or in the final transcript is
        // still enough to send the live text to the draft, as the record is taken whole or not at
        // all.
        const MeetingLiveText live = MeetingLiveText::read(source(State::finished));
        EXPECT_EQ(live.source, MeetingLiveText::Source::draft) << c.name;
        EXPECT_TRUE(live.recordUnreadable) << c.name;
        const auto final = MeetingFinalText::read(source(State::finished, 20, files.transcript()));
        ASSERT_TRUE(final) << c.name;
        EXPECT_EQ(final->problem, MeetingFinalText::Problem::fromMarkdown) << c.name;
        EXPECT_EQ(final->lines, segmentLines({{2, 20, "markdown"}})) << c.name;
        // The live read and the final read each try the JSON once, which makes two lines, and the
        // next check shows that nothing else was warned about.
        EXPECT_EQ(log.count(kJsonUnreadable), 2) << c.name;
        EXPECT_EQ(log.texts(QtWarningMsg).size(), 2) << c.name;
    }
}

TEST_F(MeetingTextsTest, MarkdownPassagesEndAtTheDurationAndKeepDamagedBytes)
{
    // C3 A9 is "é" in UTF-8, while FF and FE never occur in valid UTF-8. Each of those two turns
    // into one replacement character and the text around them survives.
    writeDraft(files.liveDraft(), "**[0:00:05]** caf\xC3\xA9 \xFF\xFE ok\n\n**[0:10:00]** last\n");
    // The next passage is stamped 0:10:00, which is 600 seconds, so this one runs from 5 to 600.
    const Segment first{5, 600, QStringLiteral("café \uFFFD\uFFFD ok")};
    EXPECT_EQ(MeetingLiveText::read(source(State::incomplete, 900)).lines,
              segmentLines({first, {600, 900, "last"}}));
    // Without a duration there is no end for the last passage, so it gets its own start and lasts
    // zero seconds.
    EXPECT_EQ(MeetingLiveText::read(source(State::incomplete, std::nullopt)).lines,
              segmentLines({first, {600, 600, "last"}}));
}

TEST_F(MeetingTextsTest, FinalTextFromJsonOrMarkdown)
{
    using Problem = MeetingFinalText::Problem;
    enum class Json { withFinal, withoutFinal, damaged, missing };
    enum class Markdown { readable, unreadable, tooLarge, missing };
    struct Case {
        State state;
        Json json;
        Markdown markdown;
        std::optional<MeetingFinalText> expected;
    };
    const QList<TranscriptLine> fromJson{line(kFinal[0]), line(kGaps[0]), line(kFinal[1])};
    const QList<TranscriptLine> fromMarkdown = segmentLines({{3, 20, "md"}});
    // The markdown counts only when the JSON gives no final text. The fromMarkdown problem appears
    // just for a finished meeting with a damaged JSON; for other states the JSON is passed over
    // even when it holds a final transcript, and the markdown is then the normal source.
    const Case cases[] = {
        {State::finished, Json::withFinal, Markdown::readable, MeetingFinalText{fromJson, std::nullopt}},
        {State::finished, Json::withFinal, Markdown::unreadable, MeetingFinalText{fromJson, std::nullopt}},
        {State::finished, Json::withFinal, Markdown::missing, MeetingFinalText{fromJson, std::nullopt}},
        {State::finished, Json::withoutFinal, Markdown::readable, MeetingFinalText{fromMarkdown, std::nullopt}},
        {State::finished, Json::damaged, Markdown::readable, MeetingFinalText{fromMarkdown, Problem::fromMarkdown}},
        {State::finished, Json::damaged, Markdown::unreadable, MeetingFinalText{{}, Problem::unreadable}},
        {State::finished, Json::withoutFinal, Markdown::unreadable, MeetingFinalText{{}, Problem::unreadable}},
        {State::finished, Json::withFinal, Markdown::tooLarge, MeetingFinalText{fromJson, std::nullopt}},
        {State::finished, Json::withoutFinal, Markdown::tooLarge, MeetingFinalText{{}, Problem::tooLarge}},
        {State::finished, Json::damaged, Markdown::tooLarge, MeetingFinalText{{}, Problem::tooLarge}},
        {State::incomplete, Json::missing, Markdown::tooLarge, MeetingFinalText{{}, Problem::tooLarge}},
        {State::finished, Json::withoutFinal, Markdown::missing, std::nullopt},
        {State::finished, Json::damaged, Markdown::missing, std::nullopt},
        {State::interrupted, Json::missing, Markdown::readable, MeetingFinalText{fromMarkdown, std::nullopt}},
        {State::incomplete, Json::damaged, Markdown::readable, MeetingFinalText{fromMarkdown, std::nullopt}},
        {State::incomplete, Json::withFinal, Markdown::readable, MeetingFinalText{fromMarkdown, std::nullopt}},
        {State::incomplete, Json::missing, Markdown::missing, std::nullopt},
    };
    for (const Case& c : cases) {
        const QString name = QStringLiteral("state %1, JSON %2, markdown %3")
                                 .arg(int(c.state))
                                 .arg(int(c.json))
                                 .arg(int(c.markdown));
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        // The draft is there in every case. Where the markdown is missing, listedTranscript
        // returns this draft, and the expected empty result shows that a draft is not taken for a
        // final text.
        writeDraft(files.liveDraft(), "**[0:00:01]** draft\n");
        switch (c.json) {
        case Json::withFinal: writeFinal(); break;
        case Json::withoutFinal: writeRecord(record()); break;
        case Json::damaged: writeDamagedJson(); break;
        case Json::missing: break;
        }
        switch (c.markdown) {
        case Markdown::readable: writeFile(files.transcript(), "# Plan\n\n**[0:00:03]** md\n"); break;
        // A folder in the file's place exists but cannot be opened as a file, whoever runs the
        // tests.
        case Markdown::unreadable: QDir().mkpath(files.transcript()); break;
        case Markdown::tooLarge: writeTooLarge(files.transcript()); break;
        case Markdown::missing: break;
        }
        LogCapture log;
        EXPECT_EQ(MeetingFinalText::read(source(c.state, 20, listedTranscript())), c.expected) << qPrintable(name);
        // An empty text with one of these problems means that the markdown was tried and failed.
        // When the JSON supplied the text, an unreadable or too large markdown leaves no log line.
        const bool markdownRead = c.expected && c.expected->lines.isEmpty()
            && (c.expected->problem == Problem::unreadable || c.expected->problem == Problem::tooLarge);
        EXPECT_EQ(log.count(QStringLiteral("Cannot read a final transcript: ")), markdownRead ? 1 : 0)
            << qPrintable(name);
    }
}

TEST_F(MeetingTextsTest, OnlyAListedMarkdownFileGivesAFinalText)
{
    writeFile(files.transcript(), "**[0:00:03]** md\n");
    writeDraft(files.liveDraft(), "**[0:00:01]** draft\n");
    // The markdown is on disk, but the summary lists no transcript, and the reader does not go
    // looking for one.
    EXPECT_FALSE(MeetingFinalText::read(source(State::incomplete, 20, std::nullopt)));
    EXPECT_FALSE(MeetingFinalText::read(source(State::incomplete, 20, files.liveDraft())));
    // The extra "/./" names the same file, so the listed path has to be compared by meaning and
    // not as plain text.
    EXPECT_TRUE(MeetingFinalText::read(source(State::incomplete, 20, files.folder() + "/./" + files.stem() + ".md")));
}

TEST_F(MeetingTextsTest, CorrectionsApplyOnlyToTheirFinalTranscript)
{
    // The corrected text marks each segment, so a test can see whether they were applied.
    const auto readerWith = [](TextCorrections corrections) -> TextCorrectionsReader {
        corrections.apply = [](const QList<Segment>& segments) {
            QList<Segment> out = segments;
            for (Segment& s : out)
                s.text += QStringLiteral(" (corrected)");
            return out;
        };
        // The reader ignores the JSON it is handed, so each case decides the outcome and the
        // stored corrections only need to be present.
        return [corrections](const QJsonObject&) { return corrections; };
    };
    const QList<Segment> corrected{{0, 6, "final one (corrected)"}, {10, 16, "final two (corrected)"}};
    const QString earlier = QStringLiteral("A meeting's corrections belong to an earlier final transcript; not applied");
    const QString unknown = QStringLiteral("A meeting's corrections hold an operation this version does not know and "
                                           "are not of its final transcript; not applied");
    const QString partial = QStringLiteral("A meeting's corrections do not read in full and are not of its final "
                                           "transcript; not applied");
    struct Case {
        const char* name;
        TextCorrections corrections;
        QList<Segment> expected;
        QStringList infoLog;
        QStringList errorLog;
    };
    // One second is enough to make it another transcript. It is later than the final one, yet the
    // cases below treat it as "earlier": any other date counts as not matching.
    const QDateTime other = kFinalAt.addSecs(1);
    // The values are the date, whether the corrections read in full and whether every operation is
    // known; readerWith fills in the last one. With the same date they are applied whatever the
    // flags say. With another date the flags only choose the log line, and not reading in full
    // outweighs an unknown operation.
    const Case cases[] = {
        {"same date", {kFinalAt, true, true, {}}, corrected, {}, {}},
        {"same date, not read in full", {kFinalAt, false, false, {}}, corrected, {}, {}},
        {"same date, unknown operation", {kFinalAt, true, false, {}}, corrected, {}, {}},
        {"earlier transcript", {other, true, true, {}}, kFinal, {earlier}, {}},
        {"earlier transcript, unknown operation", {other, true, false, {}}, kFinal, {unknown}, {}},
        {"earlier transcript, not read in full", {other, false, false, {}}, kFinal, {}, {partial}},
        {"no date", {std::nullopt, true, true, {}}, kFinal, {earlier}, {}},
    };
    // One JSON serves all the cases, as reading leaves it unchanged.
    writeFinal(QJsonObject{{"final", json::formatDate(kFinalAt)}});
    for (const Case& c : cases) {
        LogCapture log;
        const auto text = MeetingFinalText::read(source(State::finished), readerWith(c.corrections));
        ASSERT_TRUE(text) << c.name;
        // Corrections touch the segments only, so the gap is expected in its usual place between
        // them.
        EXPECT_EQ(text->lines, TranscriptLine::merge(c.expected, kGaps)) << c.name;
        EXPECT_EQ(log.texts(QtInfoMsg), c.infoLog) << c.name;
        EXPECT_EQ(log.texts(QtWarningMsg), c.errorLog) << c.name;
    }

    // Corrections that do not read make the JSON unreadable in full; without a reader
    // they are left out.
    {
        LogCapture log;
        const TextCorrectionsReader failing = [](const QJsonObject&) -> std::expected<TextCorrections, MeetingJSON::Failure> {
            return std::unexpected(MeetingJSON::Failure{MeetingJSON::Failure::Kind::decodeFailed, 0, "corrections"});
        };
        // The summary lists no markdown, so once the JSON has failed there is nothing left to fall
        // back on.
        EXPECT_FALSE(MeetingFinalText::read(source(State::finished), failing));
        EXPECT_EQ(log.count(kJsonUnreadable), 1);
    }
    // The JSON still carries its corrections here, and the uncorrected segments come back without
    // any problem.
    EXPECT_EQ(MeetingFinalText::read(source(State::finished)),
              (MeetingFinalText{TranscriptLine::merge(kFinal, kGaps), std::nullopt}));
}
