/*
 * Carries out changes to the journal and decides when the ".md" may be written. change() is the
 * common path: it works on a copy, saves that, and only then replaces the journal in memory and
 * calls writeMarkdown(). That method compares digests of the body to tell text written here from
 * text edited by hand, and stops at the latter. replaceEditedMarkdown() is the way out of that
 * state and moves the edited file to the Trash first. The setters emit their signal only when a
 * value really changes.
 */
#include "TranscriptCorrector.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "corrections/CorrectedMarkdown.h"
#include "finalpass/FinalTranscriptFile.h"
#include "recording/LiveTranscriptFile.h"

#include <cerrno>

namespace vesmar {

ErrorIdentity errorIdentity(const TranscriptCorrector::SaveFailure& failure)
{
    if (const auto* json = std::get_if<MeetingJSON::Failure>(&failure))
        return MeetingJSON::errorIdentity(*json);
    return coreErrorIdentity("TranscriptCorrector.OtherFinal", 1);
}

// Segments and gaps are numbered separately, so the letter keeps s3 and g3 apart within one list.
QString TranscriptCorrector::Row::id() const
{
    if (const auto* segment = std::get_if<SegmentRow>(&value))
        return QStringLiteral("s%1").arg(segment->index);
    return QStringLiteral("g%1").arg(std::get<GapRow>(value).index);
}

// Only a reference to the clock is kept, so it must outlive this object. No file is touched here:
// the Markdown state starts as current and is not checked until writeMarkdown() runs.
TranscriptCorrector::TranscriptCorrector(CorrectionDocument document, const Clock& clock, files::Trash trash,
                                         CallSides::VoiceNamer unnamedVoice, CallSides::SideNamer sideLabel,
                                         QTimeZone zone, QObject* parent)
    : QObject(parent), document_(std::move(document)), clock_(clock), trash_(std::move(trash)),
      unnamedVoice_(std::move(unnamedVoice)), sideLabel_(std::move(sideLabel)), zone_(std::move(zone))
{
}

// The setter itself writes nothing. Turning this off makes change(), writeMarkdown() and
// replaceEditedMarkdown() return early.
void TranscriptCorrector::setMayWrite(bool mayWrite)
{
    if (mayWrite_ == mayWrite)
        return;
    mayWrite_ = mayWrite;
    Q_EMIT mayWriteChanged();
}

// Changes memory only. Callers save the same journal first, so that the document shown never runs
// ahead of the meeting JSON.
void TranscriptCorrector::setJournal(TranscriptCorrections journal)
{
    if (document_.journal == journal)
        return;
    document_.journal = std::move(journal);
    Q_EMIT documentChanged();
}

void TranscriptCorrector::setMarkdown(MarkdownState state)
{
    if (markdown_ == state)
        return;
    markdown_ = state;
    Q_EMIT markdownChanged();
}

void TranscriptCorrector::setNotSaved(bool value, bool forSpace)
{
    // Both values are compared, because a failure for want of space followed by one of another
    // kind must be signalled too.
    if (notSaved_ == value && notSavedForSpace_ == forSpace)
        return;
    notSaved_ = value;
    notSavedForSpace_ = forSpace;
    Q_EMIT notSavedChanged();
}

void TranscriptCorrector::setTrashFailed(bool value)
{
    if (trashFailed_ == value)
        return;
    trashFailed_ = value;
    Q_EMIT trashFailedChanged();
}

bool TranscriptCorrector::isWritable() const
{
    return document_.journal.isWritable();
}

// A read-only journal offers no undo even when operations are applied, since moving the count has
// to be saved.
bool TranscriptCorrector::canUndo() const
{
    return isWritable() && document_.journal.applied > 0;
}

bool TranscriptCorrector::canRedo() const
{
    return isWritable() && document_.journal.applied < document_.journal.operations.size();
}

// Undone operations count as well: the journal must hold none at all, not merely have none in
// effect.
bool TranscriptCorrector::hasOnlyEarlierCorrections() const
{
    return document_.earlierCorrections && document_.journal.operations.isEmpty();
}

// Compares the texts rather than looking for operations, so a segment that was edited and then
// reset counts as unchanged.
bool TranscriptCorrector::isChanged(qsizetype index) const
{
    if (index < 0 || index >= document_.original.size())
        return false;
    return document_.correctedSegments()[index].text != document_.original[index].text;
}

bool TranscriptCorrector::hasAssignment(qsizetype index) const
{
    return document_.validAssignments().contains(index);
}

// Merges segments and gaps by start time; both lists must be in that order. A gap that starts
// together with a segment comes first: segments at 0, 5 and 12 with gaps at 5 and 20 give s0, g0,
// s1, s2, g1.
QList<TranscriptCorrector::Row> TranscriptCorrector::rows() const
{
    const QList<Segment> corrected = document_.correctedSegments();
    QList<Row> rows;
    qsizetype gap = 0;
    for (qsizetype i = 0; i < corrected.size(); ++i) {
        while (gap < document_.gaps.size() && document_.gaps[gap].start <= corrected[i].start) {
            rows.append(Row{Row::GapRow{gap, document_.gaps[gap]}});
            ++gap;
        }
        rows.append(Row{Row::SegmentRow{i, corrected[i], document_.original[i].text}});
    }
    // Gaps that start after the last segment, or all gaps when there are no segments.
    for (; gap < document_.gaps.size(); ++gap)
        rows.append(Row{Row::GapRow{gap, document_.gaps[gap]}});
    return rows;
}

std::optional<QList<std::optional<QString>>> TranscriptCorrector::labelTexts() const
{
    return document_.labelTexts(unnamedVoice_, sideLabel_);
}

// ---- Changes

std::expected<void, TranscriptCorrector::SaveFailure> TranscriptCorrector::saveJournal(
    const MeetingFiles& files, const TranscriptCorrections& journal)
{
    const QJsonObject encoded = journal.write();
    bool otherFinal = false;
    // The date is checked inside the edit, on the very object that would receive the journal, so
    // corrections do not land beside a transcript they were not made for. The flag carries the
    // reason out of the callback.
    const auto edited = MeetingJSON::edit(files.json(), [&](QJsonObject& object) {
        const QJsonValue final = object.value(QLatin1String("final"));
        const auto createdAt =
            final.isObject() ? json::readDateWithOffset(final.toObject().value(QLatin1String("createdAt"))) : std::nullopt;
        // A missing or unreadable creation date counts as another transcript.
        if (!createdAt || *createdAt != journal.final) {
            otherFinal = true;
            return false;
        }
        object.insert(QStringLiteral("corrections"), encoded);
        return true;
    });
    if (!edited)
        return std::unexpected(SaveFailure{edited.error()});
    if (otherFinal)
        return std::unexpected(SaveFailure{OtherFinal{}});
    return {};
}

// Returns true once the journal is saved. A failure to write the ".md" afterwards does not change
// that; it shows in the Markdown state instead.
bool TranscriptCorrector::change(const std::function<void(TranscriptCorrections&)>& apply)
{
    if (!isWritable() || !mayWrite_)
        return false;
    // Working on a copy leaves the document as it was when saving fails, so there is nothing to
    // roll back.
    TranscriptCorrections copy = document_.journal;
    apply(copy);
    if (auto saved = saveJournal(document_.files, copy); !saved) {
        qCWarning(coreLog, "A correction was not saved to the meeting JSON: %s",
                  qUtf8Printable(errorLogText(saved.error())));
        // For OtherFinal this is null, and the failure is not put down to disk space.
        const auto* written = std::get_if<MeetingJSON::Failure>(&saved.error());
        setNotSaved(true, written && MeetingJSON::isDiskFull(*written));
        return false;
    }
    setNotSaved(false);
    // The journal has to be in place first, because writeMarkdown() builds the text from
    // document_.
    setJournal(std::move(copy));
    writeMarkdown();
    return true;
}

bool TranscriptCorrector::recordOperation(TranscriptCorrections::Operation operation)
{
    // The operation is moved out of the capture, which works because change() calls the function
    // at most once.
    return change([&](TranscriptCorrections& journal) { journal.record(std::move(operation)); });
}

// False means that a change was not saved. An index out of range or a text without a real change
// returns true, as there was nothing to save.
bool TranscriptCorrector::edit(qsizetype index, const QString& text)
{
    if (index < 0 || index >= document_.original.size())
        return true;
    const QString changed = normalizedText(text);
    // Texts that differ only in spacing are not recorded, so they add no step to undo.
    if (changed == normalizedText(document_.correctedSegments()[index].text))
        return true;
    const Segment& original = document_.original[index];
    // Typing the original words again is stored as a reset, which brings back the original text
    // exactly. If that had two spaces between words, an edit would keep the normalized single one.
    if (changed == normalizedText(original.text))
        return recordOperation(
            TranscriptCorrections::Operation::make(QStringLiteral("reset"), index, original.start, {}, clock_.now()));
    return recordOperation(
        TranscriptCorrections::Operation::make(QStringLiteral("edit"), index, original.start, changed, clock_.now()));
}

// Does nothing for an unchanged segment; otherwise an empty step would enter the history and cut
// off the redo tail.
void TranscriptCorrector::reset(qsizetype index)
{
    if (index < 0 || index >= document_.original.size() || !isChanged(index))
        return;
    recordOperation(TranscriptCorrections::Operation::make(QStringLiteral("reset"), index,
                                                           document_.original[index].start, {}, clock_.now()));
}

// Adds an operation instead of deleting the earlier "assign", so undo can bring the assignment
// back.
void TranscriptCorrector::unassign(qsizetype index)
{
    if (index < 0 || index >= document_.original.size() || !hasAssignment(index))
        return;
    recordOperation(TranscriptCorrections::Operation::make(QStringLiteral("unassign"), index,
                                                           document_.original[index].start, {}, clock_.now()));
}

bool TranscriptCorrector::assign(qsizetype index, const TranscriptCorrections::Assignment& given)
{
    TranscriptCorrections::Assignment assignment = given;
    if (auto* named = std::get_if<TranscriptCorrections::Assignment::Named>(&assignment.value)) {
        // Cleaned before the comparison below, so that the same name with other spacing is
        // recognized as already assigned.
        named->name = normalizedText(named->name);
        if (named->name.isEmpty())
            return true;
    }
    if (index < 0 || index >= document_.original.size())
        return true;
    const auto valid = document_.validAssignments();
    if (const auto found = valid.find(index); found != valid.end() && found->second == assignment)
        return true;
    auto operation = TranscriptCorrections::Operation::assigning(index, document_.original[index].start, assignment,
                                                                  clock_.now());
    if (!operation)
        return true;
    return recordOperation(std::move(*operation));
}

// Only the count moves: with 3 operations, applied goes from 3 to 2 and the third stays for
// redo(). Going through change() saves the step and updates the ".md".
void TranscriptCorrector::undo()
{
    if (isWritable() && document_.journal.applied >= 1)
        change([](TranscriptCorrections& journal) { --journal.applied; });
}

void TranscriptCorrector::redo()
{
    if (isWritable() && document_.journal.applied < document_.journal.operations.size())
        change([](TranscriptCorrections& journal) { ++journal.applied; });
}

// Only clears the flag; the failed change is not tried again.
void TranscriptCorrector::clearNotSaved()
{
    setNotSaved(false);
}

// ---- The corrected Markdown

QString TranscriptCorrector::correctedBody() const
{
    // The heading is left empty because digests cover the body alone; writeCorrectedFile() puts
    // the heading in front.
    return FinalTranscriptFile::markdown(QString(), document_.correctedSegments(), labelTexts());
}

QString TranscriptCorrector::defaultHeading() const
{
    return LiveTranscriptFile::markdownHeading(document_.title, document_.startedAt, zone_) + QStringLiteral("\n\n");
}

void TranscriptCorrector::markNotWritten()
{
    // trashedNotWritten must survive further failed attempts, as writeMarkdown() needs it to
    // choose the heading of the trashed file.
    if (markdown_ != MarkdownState::trashedNotWritten)
        setMarkdown(MarkdownState::notWritten);
}

// Saves directly instead of through change(), which would call writeMarkdown() again. A failure is
// only logged, since the correction itself is already stored.
void TranscriptCorrector::storeDigest(const QString& digest)
{
    if (!isWritable() || document_.journal.markdown == digest)
        return;
    TranscriptCorrections copy = document_.journal;
    copy.markdown = digest;
    if (auto saved = saveJournal(document_.files, copy); !saved) {
        qCWarning(coreLog, "The corrected .md is written, its digest is not: %s",
                  qUtf8Printable(errorLogText(saved.error())));
        return;
    }
    setJournal(std::move(copy));
}

void TranscriptCorrector::writeCorrectedFile(const QString& heading, const QString& body)
{
    if (auto written = files::writeAtomically(document_.files.transcript(), (heading + body).toUtf8()); !written) {
        qCWarning(coreLog, "Cannot write the corrected .md: %s", qUtf8Printable(errorLogText(written.error())));
        markNotWritten();
        return;
    }
    setMarkdown(MarkdownState::current);
    // Set before the digest is saved: if that fails, this object still recognizes the file as its
    // own on the next change.
    written_ = CorrectedMarkdown::digest(body);
    storeDigest(*written_);
}

// Brings the file in line with the journal. It can be called repeatedly: a body that already
// matches is not written again.
void TranscriptCorrector::writeMarkdown()
{
    if (!mayWrite_ || !isWritable())
        return;
    setTrashFailed(false);
    const QList<Segment> corrected = document_.correctedSegments();
    const auto labels = labelTexts();
    const bool anyLabel =
        labels && std::any_of(labels->begin(), labels->end(), [](const auto& l) { return l.has_value(); });
    const bool labelsMatter = anyLabel && !hasOnlyEarlierCorrections();
    // Nothing to correct and no digest stored, so the file is left alone. With a digest a
    // corrected body was written before, and undoing every change must still put the original text
    // back.
    if (!document_.journal.markdown && corrected == document_.original && !labelsMatter) {
        setMarkdown(MarkdownState::current);
        return;
    }
    const QString body = FinalTranscriptFile::markdown(QString(), corrected, labels);
    const QString path = document_.files.transcript();
    const auto bytes = files::readAll(path);
    if (!bytes) {
        // Only a missing file may be created anew. After any other error the content is unknown
        // and could hold edits made by hand.
        if (bytes.error().code != ENOENT) {
            qCWarning(coreLog, "Cannot read the final transcript's .md: %s", qUtf8Printable(errorLogText(bytes.error())));
            markNotWritten();
            return;
        }
        // With the JSON gone too, the meeting is no longer in this place, and writing would leave
        // a lone ".md" behind. The state stays untouched, which replaceEditedMarkdown() relies on.
        if (!files::exists(document_.files.json()))
            return;
        const QString heading = markdown_ == MarkdownState::trashedNotWritten && trashedHeader_ ? *trashedHeader_
                                                                                                : defaultHeading();
        writeCorrectedFile(heading, body);
        return;
    }
    const CorrectedMarkdown::Parts parts = CorrectedMarkdown::split(QString::fromUtf8(*bytes));
    const QString found = CorrectedMarkdown::digest(parts.body);
    // The wanted body is already there, for example when an earlier write succeeded but saving its
    // digest did not. Only the digest is brought up to date.
    if (found == CorrectedMarkdown::digest(body)) {
        if (document_.journal.markdown != found)
            storeDigest(found);
        setMarkdown(MarkdownState::current);
        return;
    }
    // The body may be replaced if it is the one noted in the journal, the one this object last
    // wrote, or the plain uncorrected transcript. Any other body counts as edited by hand.
    const bool ours = found == document_.journal.markdown || found == written_
                   || found == CorrectedMarkdown::digest(FinalTranscriptFile::markdown(QString(), document_.original));
    if (ours) {
        // The heading found in the file is kept, so a changed heading neither blocks the update
        // nor gets lost.
        writeCorrectedFile(parts.heading, body);
        return;
    }
    qCInfo(coreLog, "The final transcript's .md was edited outside Vesmar; it is not written over");
    setMarkdown(MarkdownState::editedByHand);
}

void TranscriptCorrector::replaceEditedMarkdown()
{
    if (markdown_ != MarkdownState::editedByHand || !mayWrite_)
        return;
    const QString path = document_.files.transcript();
    QString heading = defaultHeading();
    // The heading has to be read before the file is moved away; the default serves when the file
    // cannot be read or has none.
    if (const auto bytes = files::readAll(path)) {
        const QString own = CorrectedMarkdown::split(QString::fromUtf8(*bytes)).heading;
        if (!own.isEmpty())
            heading = own;
    }
    if (files::exists(path)) {
        // If the move fails, nothing is written and the state stays editedByHand, so the edited
        // text remains in place and the call can be repeated.
        if (auto moved = trash_(path); !moved) {
            qCWarning(coreLog, "Cannot move the edited .md to the Trash: %s", qUtf8Printable(errorLogText(moved.error())));
            setTrashFailed(true);
            return;
        }
        setTrashFailed(false);
        qCInfo(coreLog, "The edited .md went to the Trash; the corrected text replaces it");
        // Remembered in case the write below fails: a later writeMarkdown() then finds no file and
        // takes the heading from here.
        trashedHeader_ = heading;
        writeCorrectedFile(heading, correctedBody());
        // Sets this failure apart from an ordinary one: the edited file is already in the Trash
        // and no new one has taken its place.
        if (markdown_ == MarkdownState::notWritten)
            setMarkdown(MarkdownState::trashedNotWritten);
        return;
    }
    qCInfo(coreLog, "The edited .md is already gone; writing the corrected text again");
    setTrashFailed(false);
    writeMarkdown();
    // writeMarkdown() leaves the state unchanged when the meeting JSON is missing as well, so an
    // unchanged state here is taken to mean that the files moved.
    if (markdown_ == MarkdownState::editedByHand) {
        qCInfo(coreLog, "The meeting's files moved away; corrections are off on its page");
        setMayWrite(false);
    }
}

} // namespace vesmar
