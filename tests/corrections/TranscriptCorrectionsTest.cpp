/*
 * Checks the correction journal by itself, without a meeting folder, and the helper that splits
 * and digests the Markdown file. Journals are built as JSON, read, and then applied to a fixed
 * list of three segments, where operations take effect in order and the last one for a segment
 * wins. Reading keeps what it can and reports the rest through two flags, one for whether the
 * journal was readable in full and one for whether it may be written back. The digest cases fix
 * which changes to a body count as a change.
 */
#include "corrections/CorrectedMarkdown.h"
#include "corrections/TranscriptCorrections.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

using Journal = TranscriptCorrections;
using Operation = TranscriptCorrections::Operation;
using Assignment = TranscriptCorrections::Assignment;

// The same instant as the "final" text that journal() writes.
const QDateTime created(QDate(2026, 3, 5), QTime(14, 40, 0), Qt::UTC);

const QList<Segment> segments = {{0, 2, "one"}, {2.5, 4, "two"}, {5, 6, "three"}};

// The three fixed keys are inserted after the extra ones, so they win over keys of the same name
// in "more".
QJsonObject op(const QString& kind, int segment, double start, const QJsonObject& more = {})
{
    QJsonObject object = more;
    object.insert("op", kind);
    object.insert("segment", segment);
    object.insert("start", start);
    return object;
}

// Without a value the "applied" key is left out altogether, which reads differently from a wrong
// number.
QJsonObject journal(const QJsonArray& operations, const std::optional<QJsonValue>& applied = std::nullopt)
{
    QJsonObject object{{"final", "2026-03-05T14:40:00Z"}, {"operations", operations}};
    if (applied)
        object.insert("applied", *applied);
    return object;
}

TEST(TranscriptCorrections, ReadingIsLenientAndMarksWhatDoesNotReadExactly)
{
    const QJsonArray three = {op("edit", 0, 0, {{"text", "a"}}), op("edit", 1, 2.5, {{"text", "b"}}),
                              op("reset", 0, 0)};
    struct Case {
        const char* name;
        QJsonValue value;
        qsizetype operations;
        qsizetype applied;
        bool readable;
        bool writable;
    };
    // An unknown key is tried at both levels: "note" inside an operation and "future" in the
    // journal itself.
    QJsonObject withNote = journal({op("edit", 0, 0, {{"text", "a"}, {"note", "x"}})});
    QJsonObject extraKey = journal(three);
    extraKey.insert("future", 1);
    QJsonObject badMarkdown = journal(three);
    badMarkdown.insert("markdown", 7);
    // An "applied" out of range is pulled into it, 5 to 3 and -1 to 0, and the journal becomes
    // unreadable and read only. 1.5 is taken as missing, so all three operations apply and writing
    // stays allowed. Elements that are no operation are dropped, which leaves 1 of 2. An unknown
    // kind such as "merge" is kept and readable, but the journal may not be written.
    const std::vector<Case> cases = {
        {"applied missing", journal(three), 3, 3, true, true},
        {"applied past the end", journal(three, 5), 3, 3, false, false},
        {"applied negative", journal(three, -1), 3, 0, false, false},
        {"applied not whole", journal(three, 1.5), 3, 3, true, true},
        {"applied 1", journal(three, 1), 3, 1, true, true},
        {"markdown of another type", badMarkdown, 3, 3, true, true},
        {"an extra key", extraKey, 3, 3, false, false},
        {"an operation with a note", withNote, 1, 1, false, false},
        {"an element that is no object", journal({op("reset", 0, 0), 4}), 1, 1, false, false},
        {"an element without start", journal({QJsonObject{{"op", "reset"}, {"segment", 0}}}), 0, 0, false, false},
        {"an unknown kind", journal({op("merge", 0, 0)}), 1, 1, true, false},
        {"operations not an array", QJsonObject{{"final", "2026-03-05T14:40:00Z"}, {"operations", 3}}, 0, 0, false, false},
        {"an array", QJsonArray{}, 0, 0, false, false},
        {"a number", 3, 0, 0, false, false},
        {"no final", QJsonObject{{"operations", QJsonArray{}}}, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        const Journal read = Journal::read(c.value);
        EXPECT_EQ(read.operations.size(), c.operations) << c.name;
        EXPECT_EQ(read.applied, c.applied) << c.name;
        EXPECT_EQ(read.readable, c.readable) << c.name;
        EXPECT_EQ(read.isWritable(), c.writable) << c.name;
    }
    // A journal without a readable time still gets a defined one.
    EXPECT_EQ(Journal::read(QJsonArray{}).final, Journal::distantPast());
    EXPECT_EQ(Journal::read(badMarkdown).markdown, std::nullopt);
}

TEST(TranscriptCorrections, ApplyingEditsAndMatchingSegments)
{
    // Three operations find no segment: the edit at 5.001 and those for segments -1 and 3. The
    // "merge" does find segment 2, so it is not counted, and it changes nothing.
    const Journal j = Journal::read(journal({op("edit", 0, 0, {{"text", "first"}}), op("edit", 0, 0, {{"text", "again"}}),
                                             op("reset", 0, 0), op("edit", 1, 2.5), op("edit", 2, 5.0009, {{"text", "near"}}),
                                             op("edit", 2, 5.001, {{"text", "far"}}), op("edit", -1, 0, {{"text", "x"}}),
                                             op("edit", 3, 0, {{"text", "x"}}), op("merge", 2, 5)}));
    const QList<Segment> applied = j.apply(segments);
    EXPECT_EQ(applied[0].text, "one");   // edit, edit, reset
    EXPECT_EQ(applied[1].text, "");      // an edit without text
    EXPECT_EQ(applied[2].text, "near");  // 0.001 s away does not match
    // The segment keeps its own start; the operation's 5.0009 serves for matching alone.
    EXPECT_EQ(applied[2].start, 5);
    EXPECT_EQ(j.unmatchedCount(segments), 3);

    // With "applied" at 1 the second edit is an undone one: it stays in the list for redo but has
    // no effect on the text.
    const Journal partly = Journal::read(journal({op("edit", 0, 0, {{"text", "a"}}), op("edit", 1, 2.5, {{"text", "b"}})}, 1));
    EXPECT_EQ(partly.apply(segments)[1].text, "two");
    EXPECT_TRUE(partly.canRedo());
    Journal recorded = partly;
    // Recording cuts off the undone tail first. Two operations with one applied become the first
    // edit and the reset, so the size stays 2 and nothing is left to redo.
    recorded.record(Operation::make("reset", 2, 5, {}, std::nullopt));
    EXPECT_EQ(recorded.operations.size(), 2);
    EXPECT_EQ(recorded.applied, 2);
    EXPECT_FALSE(recorded.canRedo());
}

TEST(TranscriptCorrections, Assignments)
{
    const QJsonObject voice{{"voice", 2}, {"analysis", "2026-03-05T15:00:00Z"}};
    const Journal j = Journal::read(journal({
        op("assign", 0, 0, voice),
        op("assign", 1, 2.5, {{"name", "  Ann \n Lee "}}),
        op("assign", 2, 5, {{"side", "them"}}),
        op("assign", 2, 5, {{"name", "x"}, {"side", "me"}}), // no assignment: clears the side
        op("assign", 0, 0),                                   // nobody
        op("unassign", 1, 2.5),
        op("assign", 1, 2.5, {{"side", "left"}}),
    }));
    const auto assignments = j.assignments(segments);
    // Segment 0 goes from a voice to nobody, which is an entry of its own. Segment 1 is
    // unassigned, and the unknown side "left" adds nothing. Segment 2 loses its side to the
    // operation with both a name and a side. One entry remains.
    ASSERT_EQ(assignments.size(), 1u);
    EXPECT_EQ(assignments.at(0), Assignment::nobody());
    EXPECT_FALSE(j.isWritable());

    struct Case {
        const char* name;
        QJsonObject fields;
        std::optional<Assignment> expected;
    };
    // A voice number means something only within one analysis, so it is no assignment without that
    // time. No fields at all mean nobody, while two kinds at once mean nothing.
    const std::vector<Case> cases = {
        {"voice", voice, Assignment::voice(2, QDateTime(QDate(2026, 3, 5), QTime(15, 0), Qt::UTC))},
        {"voice without analysis", {{"voice", 2}}, std::nullopt},
        {"name", {{"name", " Bo  Ek"}}, Assignment::named("Bo Ek")},
        {"blank name", {{"name", " \t"}}, std::nullopt},
        {"me", {{"side", "me"}}, Assignment::side(CallSide::me)},
        {"nobody", {}, Assignment::nobody()},
        {"name and side", {{"name", "x"}, {"side", "me"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = Operation::read(op("assign", 0, 0, c.fields));
        // Reading succeeds even where no assignment comes out; the two have to be checked apart.
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->assignment(), c.expected) << c.name;
        if (c.expected) {
            // An assignment turned into an operation must give the same assignment back.
            const auto made = Operation::assigning(0, 0, *c.expected, std::nullopt);
            ASSERT_TRUE(made) << c.name;
            EXPECT_EQ(made->assignment(), c.expected) << c.name;
        }
    }
    EXPECT_FALSE(Operation::assigning(0, 0, Assignment::named("  "), std::nullopt));
    // An "assign" with a key this version does not know gives no assignment.
    const Journal foreign = Journal::read(journal({op("assign", 0, 0, {{"side", "me"}}), op("assign", 0, 0, {{"side", "me"}, {"why", 1}})}));
    // The first operation assigns the user's side to segment 0. The second repeats it with the
    // unknown key "why" and clears it again, so no entry is left.
    EXPECT_TRUE(foreign.assignments(segments).empty());
}

TEST(TranscriptCorrections, WritingLeavesOutWhatIsAbsent)
{
    Journal j = Journal::make(created, {Operation::make("edit", 1, 2.5, "b/c", created)}, 0);
    QJsonObject written = j.write();
    EXPECT_FALSE(written.contains("markdown"));
    // QJsonObject returns its keys sorted, so the list is in alphabetical order. Fields without a
    // value must not appear, not even as null.
    EXPECT_EQ(written.value("operations").toArray()[0].toObject().keys(),
              (QStringList{"at", "op", "segment", "start", "text"}));
    // With a digest set, the whole journal has to survive writing and reading unchanged.
    j.markdown = CorrectedMarkdown::digest("x");
    EXPECT_EQ(Journal::read(j.write()), j);
}

TEST(CorrectedMarkdown, SplittingAndDigests)
{
    using Parts = CorrectedMarkdown::Parts;
    struct Case {
        const char* name;
        QString text;
        Parts expected;
    };
    // A heading is a first line that begins with "# ", and the line feeds after it belong to it.
    // If no line feed ends it, two are added. CRLF does not count as a line end here, so such a
    // text becomes all heading and leaves an empty body.
    const std::vector<Case> cases = {
        {"heading and line feeds", "# T — 2026\n\n\n**[0:00:00]** a\n", {"# T — 2026\n\n\n", "**[0:00:00]** a\n"}},
        {"no space after #", "#T\n\nbody", {"", "#T\n\nbody"}},
        {"space before #", " # T\n\nbody", {"", " # T\n\nbody"}},
        {"heading only", "# T", {"# T\n\n", ""}},
        {"CRLF line ends", "# T\r\n\r\nbody\r\n", {"# T\r\n\r\nbody\r\n\n\n", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CorrectedMarkdown::split(c.text), c.expected) << c.name;

    // White space at the end does not change the digest, so a final line break added by an editor
    // is no edit. White space at the start or within the text does change it.
    const QString d = CorrectedMarkdown::digest("body\n");
    EXPECT_EQ(d, CorrectedMarkdown::digest("body \t\n\n"));
    EXPECT_NE(d, CorrectedMarkdown::digest(" body"));
    EXPECT_NE(d, CorrectedMarkdown::digest("bo\ndy"));
    // A body of white space alone counts as empty.
    EXPECT_EQ(CorrectedMarkdown::digest(" \n\t"), CorrectedMarkdown::digest(""));
    EXPECT_EQ(CorrectedMarkdown::digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(d).hasMatch());
}

} // namespace
