/*
 * Runs the corrector against real files in a meeting folder: the JSON that holds the journal and
 * the ".md" that is rewritten from it. An edit or assignment is first saved to the journal, and
 * the ".md" then follows if its body is still the one last written. The fixture supplies a fixed
 * clock and a trash that can refuse, and the tests compare the files on disk with the state the
 * corrector reports. They also cover the cases where writing must not happen: hand edits,
 * read-only or earlier journals, another final transcript and a full disk.
 */
#include "corrections/TranscriptCorrector.h"

#include "corrections/CorrectedMarkdown.h"
#include "finalpass/FinalTranscriptFile.h"
#include "importing/ImportTestFiles.h"
#include "speakers/SpeakerTestFiles.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

using Assignment = TranscriptCorrections::Assignment;
using State = TranscriptCorrector::MarkdownState;

const QString finalAt = "2026-03-05T14:40:00Z";
// This is the heading of the final pass's file, and also the default one the corrector writes when
// there is no ".md".
const QString heading = QString::fromUtf8("# Weekly — 2026-03-05 14:30\n\n");

class TranscriptCorrectorTest : public ::testing::Test {
protected:
    MeetingFolder folder;
    // The clock stands still, so the time recorded with an operation can be compared exactly.
    FixedClock clock{QDateTime(QDate(2026, 3, 5), QTime(16, 0, 0), Qt::UTC)};
    QStringList trashed;
    // The trash callback reads this at the time of the call, so a test can switch it while a
    // corrector is open.
    bool trashRefuses = false;

    // The CRLF inside segment 1 shows that a text that was not corrected reaches the ".md"
    // unchanged. The pause from 4 to 10 leaves room for a gap of its own.
    QList<Segment> segments() const { return {{0, 2, "one"}, {2.5, 4, "two\r\nlines"}, {10, 12, "three"}}; }

    // Builds the JSON anew from the base meeting, so corrections saved earlier are gone unless
    // "extra" brings them.
    void writeMeeting(const QJsonObject& extra = {})
    {
        QJsonArray list;
        for (const Segment& s : segments())
            list.append(s.toJson());
        QJsonObject meeting = folder.baseJSON();
        meeting.insert("final", finalJson(list, finalAt));
        // The first gap starts together with segment 0 and the second lies between segments 1 and
        // 2, for the order of the rows.
        meeting.insert("gaps", QJsonArray{QJsonObject{{"start", 0}, {"end", 0.5}, {"reason", "noData"}},
                                          QJsonObject{{"start", 5}, {"end", 6}, {"reason", "deviceChanged"}}});
        for (auto it = extra.begin(); it != extra.end(); ++it)
            meeting.insert(it.key(), it.value());
        folder.writeJSON(meeting);
    }
    // The ".md" as the final pass writes it.
    void writeFinalMarkdown() { putBytes(folder.files().transcript(), (heading + finalBody()).toUtf8()); }
    QString finalBody() const { return FinalTranscriptFile::markdown(QString(), segments()); }

    // Loads the document as it is on disk now and lets the corrector bring the ".md" up to date
    // once. A test therefore has to write its files before calling this.
    std::unique_ptr<TranscriptCorrector> corrector()
    {
        auto document = CorrectionDocument::load(folder.files(), std::nullopt);
        EXPECT_TRUE(document);
        auto made = std::make_unique<TranscriptCorrector>(
            *document, clock,
            [this](const QString& path) -> std::expected<void, PosixError> {
                // A refusal leaves the file where it is and records nothing. Success removes it,
                // so the corrector finds the path free.
                if (trashRefuses)
                    return std::unexpected(PosixError{EACCES});
                trashed << path;
                QFile::remove(path);
                return {};
            },
            [](int v) { return QString("Speaker %1").arg(v); },
            [](CallSide s) { return s == CallSide::me ? QString("Me") : QString("Them"); }, QTimeZone::utc());
        made->writeMarkdown();
        return made;
    }
    QString markdown() const { return QString::fromUtf8(fileBytes(folder.files().transcript())); }
    // Reads from disk each time, so the checks see what was saved and not what the corrector holds
    // in memory.
    TranscriptCorrections storedJournal() const
    {
        return TranscriptCorrections::read(folder.readJSON().value("corrections"));
    }
};

TEST_F(TranscriptCorrectorTest, EditsUndoRedoAndTheJournalOnDisk)
{
    writeMeeting();
    writeFinalMarkdown();
    auto c = corrector();
    EXPECT_EQ(c->markdown(), State::current);
    EXPECT_FALSE(folder.readJSON().contains("corrections")); // nothing to correct yet

    // True means that nothing went wrong, not that something was recorded. The text equals
    // "two\r\nlines" once white space is evened out, and segments -1 and 3 do not exist.
    EXPECT_TRUE(c->edit(1, "  two \n lines ")); // the same words: nothing recorded
    EXPECT_TRUE(c->edit(-1, "x"));
    EXPECT_TRUE(c->edit(3, "x"));
    EXPECT_FALSE(folder.readJSON().contains("corrections"));

    ASSERT_TRUE(c->edit(0, "uno  dos"));
    EXPECT_TRUE(c->isChanged(0));
    ASSERT_TRUE(c->edit(2, "tres"));
    // Undoing "tres" leaves it open to redo until the next edit drops it. The journal then holds
    // "uno dos" and "deux".
    c->undo();
    EXPECT_TRUE(c->canRedo());
    ASSERT_TRUE(c->edit(1, "deux"));
    TranscriptCorrections journal = storedJournal();
    ASSERT_EQ(journal.operations.size(), 2);
    EXPECT_EQ(journal.applied, 2);
    EXPECT_FALSE(c->canRedo());
    EXPECT_EQ(journal.operations[0].text, "uno dos");
    EXPECT_EQ(journal.operations[0].at, clock.now());
    // The start comes from the segment, so that a later load can match the operation to it.
    EXPECT_EQ(journal.operations[1].start, 2.5);

    // Back to the original words is a reset; white space alone is an empty edit.
    ASSERT_TRUE(c->edit(0, "one"));
    EXPECT_EQ(storedJournal().operations.last().op, "reset");
    ASSERT_TRUE(c->edit(2, " \n "));
    EXPECT_EQ(storedJournal().operations.last().text, "");

    // The ".md" follows, with its heading, and its digest is recorded.
    const QString body = FinalTranscriptFile::markdown(QString(), c->document().correctedSegments());
    // The empty first argument gives the body without a heading, which is also the part the digest
    // covers.
    EXPECT_EQ(markdown(), heading + body);
    // Segment 2 was emptied, so its words are gone from the body.
    EXPECT_FALSE(body.contains("three"));
    EXPECT_EQ(storedJournal().markdown, CorrectedMarkdown::digest(body));
    EXPECT_EQ(c->markdown(), State::current);

    // Four operations are recorded by now. Two undos take "applied" from 4 to 2 and the redo
    // raises it to 3.
    c->undo();
    c->undo();
    EXPECT_EQ(storedJournal().applied, 2);
    c->redo();
    EXPECT_EQ(storedJournal().applied, 3);

    // Rows: a gap that starts with a segment comes first.
    QStringList ids;
    for (const auto& row : c->rows())
        ids << row.id();
    EXPECT_EQ(ids, (QStringList{"g0", "s0", "s1", "g1", "s2"}));
}

TEST_F(TranscriptCorrectorTest, AssignmentsRewriteTheMarkdownWithLabels)
{
    writeMeeting();
    writeFinalMarkdown();
    auto c = corrector();
    // A blank name is no assignment; the call succeeds and records nothing.
    EXPECT_TRUE(c->assign(1, Assignment::named("   ")));
    ASSERT_TRUE(c->assign(1, Assignment::named(" Ann   Lee")));
    EXPECT_TRUE(c->assign(1, Assignment::named("Ann Lee"))); // the same: nothing recorded
    EXPECT_EQ(storedJournal().operations.size(), 1);
    EXPECT_TRUE(c->hasAssignment(1));
    EXPECT_TRUE(markdown().contains("] Ann Lee:** two\r\nlines"));
    c->unassign(1);
    EXPECT_FALSE(c->hasAssignment(1));
    c->unassign(1); // nothing to take away
    // The assignment and the first unassign make two; neither the repeats nor the blank name added
    // any.
    EXPECT_EQ(storedJournal().operations.size(), 2);
    // Without any label left, the file is again exactly what the final pass wrote.
    EXPECT_EQ(markdown(), heading + finalBody());
}

TEST_F(TranscriptCorrectorTest, AHandEditIsNotWrittenOverUntilReplaced)
{
    writeMeeting();
    // Hand-edited with CRLF line ends: no line feed of its own, so no body either.
    putBytes(folder.files().transcript(), "# Mine\r\nMy note\r\n");
    auto c = corrector();
    // The capture starts after the corrector is made, so the counts cover the edits alone.
    LogCapture log;
    // The edit succeeds because the journal is saved even though the ".md" is left alone.
    ASSERT_TRUE(c->edit(0, "uno"));
    EXPECT_EQ(c->markdown(), State::editedByHand);
    EXPECT_EQ(log.count("The final transcript's .md was edited outside Vesmar; it is not written over"), 1);
    ASSERT_TRUE(c->edit(0, "una"));
    EXPECT_EQ(log.count("The final transcript's .md was edited outside Vesmar; it is not written over"), 2);

    // If the old file cannot go to the trash it must stay as it is, since writing then would
    // destroy the hand edit.
    trashRefuses = true;
    c->replaceEditedMarkdown();
    EXPECT_TRUE(c->trashFailed());
    EXPECT_EQ(c->markdown(), State::editedByHand);
    EXPECT_TRUE(markdown().contains("My note"));

    trashRefuses = false;
    c->replaceEditedMarkdown();
    EXPECT_FALSE(c->trashFailed());
    EXPECT_EQ(trashed, QStringList{folder.files().transcript()});
    EXPECT_EQ(c->markdown(), State::current);
    // The CRLF text is kept whole as the heading, with two line feeds.
    const QString body = FinalTranscriptFile::markdown(QString(), c->document().correctedSegments());
    // The heading is taken from the hand-edited file before it goes, so the user's note is still
    // in the new one.
    EXPECT_EQ(markdown(), QString("# Mine\r\nMy note\r\n\n\n") + body);
}

TEST_F(TranscriptCorrectorTest, MissingFilesAndFailedSaves)
{
    writeMeeting();
    auto c = corrector(); // no ".md": nothing to correct, nothing written
    EXPECT_FALSE(QFile::exists(folder.files().transcript()));
    ASSERT_TRUE(c->edit(0, "uno"));
    EXPECT_TRUE(markdown().startsWith(heading)); // written anew with the default heading

    // Another final transcript now: saves fail and nothing changes.
    writeMeeting({{"final", finalJson({segmentJson(0, 2, "one")}, "2026-03-05T18:00:00Z")}});
    // The corrector still holds the transcript of 14:40 while the JSON now has the one of 18:00.
    // Saving would attach the correction to the wrong transcript, so it fails.
    const QByteArray before = fileBytes(folder.files().json());
    LogCapture log;
    EXPECT_FALSE(c->edit(0, "eins"));
    EXPECT_TRUE(c->notSaved());
    EXPECT_EQ(log.count("A correction was not saved to the meeting JSON: OtherFinal VesmarCore.TranscriptCorrector.OtherFinal 1"), 1);
    EXPECT_EQ(fileBytes(folder.files().json()), before);
    // A failed save must not change the document in memory either, or the screen would show a
    // correction that is not stored.
    EXPECT_EQ(c->document().correctedSegments()[0].text, "uno");
    c->clearNotSaved();
    EXPECT_FALSE(c->notSaved());

    // An edit that is turned away beforehand returns false too, but it is no failed save and
    // raises no notice.
    c->setMayWrite(false);
    EXPECT_FALSE(c->edit(0, "eins"));
    EXPECT_FALSE(c->notSaved());

    // The meeting's files moved away under an open corrector.
    writeMeeting();
    auto gone = corrector();
    ASSERT_TRUE(gone->edit(0, "uno"));
    putBytes(folder.files().transcript(), "hand\n");
    ASSERT_TRUE(gone->edit(0, "una"));
    ASSERT_EQ(gone->markdown(), State::editedByHand);
    QFile::remove(folder.files().transcript());
    QFile::remove(folder.files().json());
    // With the JSON gone there is nothing left to save to, and the corrector stops writing
    // altogether.
    gone->replaceEditedMarkdown();
    EXPECT_FALSE(gone->mayWrite());
}

TEST_F(TranscriptCorrectorTest, ACorrectionTheDiskHasNoRoomForSaysSo)
{
    // The lack of space needs a file system small enough to fill; where none can be mounted, the
    // test is skipped.
    SmallDisk disk(folder.path());
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own";
    writeMeeting();
    writeFinalMarkdown();
    auto c = corrector();
    const QByteArray before = fileBytes(folder.files().json());
    disk.fillBut(0);
    EXPECT_FALSE(c->edit(0, "uno"));
    EXPECT_TRUE(c->notSaved());
    EXPECT_TRUE(c->notSavedForSpace());
    // A save that runs out of space must leave the old JSON whole, not cut short.
    EXPECT_EQ(fileBytes(folder.files().json()), before);

    // Once there is room again, the next successful save clears both notices.
    QFile::remove(disk.path() + "/filler");
    EXPECT_TRUE(c->edit(0, "uno"));
    EXPECT_FALSE(c->notSaved());
    EXPECT_FALSE(c->notSavedForSpace());
}

TEST_F(TranscriptCorrectorTest, ReadOnlyJournalsAreAppliedButNeverSaved)
{
    // The unknown "split" makes the journal read only, while the edit before it still applies.
    const QJsonArray operations = {QJsonObject{{"op", "edit"}, {"segment", 0}, {"start", 0}, {"text", "uno"}},
                                   QJsonObject{{"op", "split"}, {"segment", 1}, {"start", 2.5}}};
    writeMeeting({{"corrections", QJsonObject{{"final", finalAt}, {"operations", operations}}}});
    writeFinalMarkdown();
    const QByteArray json = fileBytes(folder.files().json());
    const QByteArray md = fileBytes(folder.files().transcript());
    auto c = corrector();
    EXPECT_FALSE(c->isWritable());
    EXPECT_EQ(c->document().correctedSegments()[0].text, "uno");
    // Segment 0 already reads "uno", so there is nothing to save and the call succeeds. The real
    // change after it is refused.
    EXPECT_TRUE(c->edit(0, "uno")); // nothing to do
    EXPECT_FALSE(c->edit(0, "eins"));
    EXPECT_FALSE(c->canUndo());
    c->undo();
    EXPECT_EQ(fileBytes(folder.files().json()), json);
    // The ".md" keeps the old words as well, although the corrected text differs from them.
    EXPECT_EQ(fileBytes(folder.files().transcript()), md);
}

TEST_F(TranscriptCorrectorTest, EarlierCorrectionsLeaveTheFinalPassFileAlone)
{
    // Voice 1 speaks from 0 to 4 and so covers segments 0 and 1; voice 2 covers segment 2.
    MeetingSpeakers speakers = MeetingSpeakers::make(MeetingRecord::Model("m", "l", "a"), clock.now(), std::nullopt,
                                                     {{0, 4, "a"}, {10, 12, "b"}});
    speakers.voices[0].name = "Ann";
    // The other transcript time is enough to make the corrections earlier ones, even with no
    // operations in them.
    const QJsonObject earlier{{"final", "2026-03-01T10:00:00Z"}, {"operations", QJsonArray{}}};
    writeMeeting({{"speakers", speakers.toJson()}, {"corrections", earlier}});
    writeFinalMarkdown();
    auto c = corrector();
    EXPECT_TRUE(c->hasOnlyEarlierCorrections());
    // Ann's label would change the file, but as long as the earlier corrections are there it is
    // not rewritten.
    EXPECT_EQ(markdown(), heading + finalBody());

    // Without earlier corrections the labels rewrite the final pass's own file.
    writeMeeting({{"speakers", speakers.toJson()}});
    auto labelled = corrector();
    // Segments 0 and 1 have the same label and are joined into one paragraph under a single time.
    EXPECT_TRUE(markdown().startsWith(heading + "**[0:00:00] Ann:** one two\r\nlines"));
    EXPECT_EQ(labelled->markdown(), State::current);
}

} // namespace
