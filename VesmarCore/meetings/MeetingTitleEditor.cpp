#include "MeetingTitleEditor.h"

#include "MeetingTitle.h"
#include "MeetingsFolder.h"
#include "base/Log.h"

#include <QFileInfo>
#include <QPointer>

namespace vesmar {

namespace {

// The start of a meeting JSON read as the list reads it, or nothing when it does not read.
std::optional<QDateTime> startedAtOf(const MeetingFiles& files)
{
    const auto header = MeetingScan::readHeader(files.json());
    if (!header)
        return std::nullopt;
    return header->startedAt;
}

std::optional<QString> storedText(const MeetingTitle::Stored& stored)
{
    if (const auto* title = std::get_if<MeetingTitle::Stored::Title>(&stored.value))
        return title->text;
    if (const auto* automatic = std::get_if<MeetingTitle::Stored::Automatic>(&stored.value))
        return automatic->text;
    return std::nullopt;
}

bool holdsReadablePending(const MeetingFiles& files)
{
    const auto object = MeetingJSON::read(files.json());
    return object && MeetingJSON::pendingStem(*object);
}

} // namespace

MeetingTitleEditor::MeetingTitleEditor(Recorder& recorder, FinalPasses& finals, Extracts* extracts, QObject* parent)
    : MeetingTitleEditor(recorder, finals, extracts, Renames{}, parent)
{
}

MeetingTitleEditor::MeetingTitleEditor(Recorder& recorder, FinalPasses& finals, Extracts* extracts, Renames renames,
                                       QObject* parent)
    : QObject(parent)
    , recorder_(recorder)
    , finals_(finals)
    , extracts_(extracts)
    , renames_(std::move(renames))
    , move_(MeetingRename::moveFile)
{
    const auto handler = [editor = QPointer<MeetingTitleEditor>(this)](const MeetingFiles& files) {
        if (editor)
            editor->passEnded(files);
    };
    finals_.setOnPassEnded(handler);
    if (extracts_)
        extracts_->setOnPassEnded(handler);
}

QString MeetingTitleEditor::problemKey(const MeetingFiles& files)
{
    return MeetingsFolder::storedPath(files.folder()) + QLatin1Char('/') + files.stem();
}

std::optional<MeetingTitleEditor::Problem> MeetingTitleEditor::problem(const MeetingFiles& files) const
{
    const auto found = problems_.constFind(problemKey(files));
    if (found == problems_.constEnd())
        return std::nullopt;
    return *found;
}

void MeetingTitleEditor::setProblem(const MeetingFiles& files, std::optional<Problem> problem)
{
    const QString key = problemKey(files);
    if (problem) {
        const auto found = problems_.constFind(key);
        if (found != problems_.constEnd() && *found == *problem)
            return;
        problems_.insert(key, *problem);
    } else if (problems_.remove(key) == 0) {
        return;
    }
    Q_EMIT problemsChanged();
}

void MeetingTitleEditor::setLastMove(const std::optional<Move>& move)
{
    if (lastMove_ == move)
        return;
    lastMove_ = move;
    Q_EMIT lastMoveChanged();
}

void MeetingTitleEditor::addChange()
{
    ++changes_;
    Q_EMIT changesChanged();
}

bool MeetingTitleEditor::isBusy(const MeetingFiles& files) const
{
    return finals_.usesFiles(files) || (extracts_ && extracts_->isWorkingOn(files));
}

MeetingTitleEditor::BeforeMove MeetingTitleEditor::recordRenameStep(const MeetingFiles& from)
{
    return [this, from](const MeetingFiles& to) { return finals_.recordRename(from, to); };
}

bool MeetingTitleEditor::canEdit(const MeetingSummary& meeting) const
{
    return meeting.state == MeetingSummary::State::finished && !recorder_.isRecording(meeting.files);
}

bool MeetingTitleEditor::saveTitle(const QString& typed, const MeetingSummary& meeting)
{
    if (!canEdit(meeting))
        return false;

    MeetingFiles files = meeting.files;
    if (!QFileInfo::exists(files.json())) {
        // The page may still show the meeting under the stem it had before the editor renamed it.
        const bool followed = lastMove_ && lastMove_->from == files && startedAtOf(lastMove_->to) == meeting.startedAt;
        if (!followed) {
            qCWarning(coreLog, "Meeting title not saved: the meeting's JSON is gone");
            setProblem(files, Problem::notSaved);
            return false;
        }
        files = lastMove_->to;
    }

    const std::optional<QString> title = MeetingTitle::clean(typed);
    const MeetingTitle::Stored stored = MeetingTitle::read(files);
    // A title given again as it stands (a field left unchanged) is stored already and only
    // tidies the names: nothing is written, and a failed rename is told only where the page
    // tells of one already.
    const bool stands = title ? storedText(stored) == title
                              : std::holds_alternative<MeetingTitle::Stored::RemovedByUser>(stored.value);
    const OnFailure onFailure = stands && !problem(files) ? OnFailure::quiet : OnFailure::problem;
    if (!stands) {
        const auto written = MeetingTitle::writeUser(title, files);
        if (!written) {
            qCWarning(coreLog, "Meeting title not saved: %s", qUtf8Printable(errorLogText(written.error())));
            setProblem(files, MeetingJSON::isDiskFull(written.error()) ? Problem::notSavedForSpace : Problem::notSaved);
            return false;
        }
        setProblem(files, std::nullopt);
        addChange();
    } else if (onFailure == OnFailure::problem) {
        setProblem(files, std::nullopt); // the rename below tells again what still holds
    }

    renameOrDefer(files, title, onFailure);
    return true;
}

void MeetingTitleEditor::renameOrDefer(const MeetingFiles& files, const std::optional<QString>& title)
{
    renameOrDefer(files, title, OnFailure::problem);
}

void MeetingTitleEditor::renameOrDefer(const MeetingFiles& files, const std::optional<QString>& title, OnFailure onFailure)
{
    // The recording renames its files itself when it stops.
    if (recorder_.isRecording(files))
        return;

    if (holdsReadablePending(files)) {
        qCInfo(coreLog, "Meeting title saved; its unfinished rename is finished when its page opens");
        return;
    }

    if (isBusy(files)) {
        if (const auto parts = MeetingFiles::stemParts(files.stem())) {
            const auto slug = title ? MeetingTitle::slug(*title) : std::nullopt;
            if (MeetingFiles::composeStem(parts->dateTimePart, parts->number, slug) == files.stem())
                return;
        }
        qCInfo(coreLog, "Meeting files are renamed after the pass that uses them");
        setProblem(files, Problem::waitsForPass);
        return;
    }

    const auto renamed = renames_.renameAfterTitle(files, title, move_, recordRenameStep(files));
    if (renamed) {
        if (*renamed == files)
            setProblem(files, std::nullopt);
        else
            followMove(files, *renamed);
        return;
    }
    const RenameFailure& failure = renamed.error();
    if (failure.kind == RenameFailure::Kind::rollbackFailed) {
        // The intent stays in the JSON: the page finishes the rename when it opens.
        qCWarning(coreLog, "Meeting files split between two names after a failed rename: %s",
                   qUtf8Printable(failure.text));
        setProblem(files, std::nullopt);
        addChange();
        return;
    }
    qCWarning(coreLog, "Meeting files not renamed after the title: %s", qUtf8Printable(errorLogText(failure)));
    finals_.clearRename(files);
    if (onFailure == OnFailure::problem)
        setProblem(files, failure.diskFull ? Problem::notRenamedForSpace : Problem::notRenamed);
    addChange();
}

void MeetingTitleEditor::followMove(const MeetingFiles& from, const MeetingFiles& to)
{
    setProblem(from, std::nullopt);
    setProblem(to, std::nullopt);
    finals_.followRename(from, to);
    if (extracts_)
        extracts_->followRename(from, to);
    recorder_.followRename(from, to);
    if (from != to)
        setLastMove(Move{from, to});
    addChange();
}

void MeetingTitleEditor::passEnded(const MeetingFiles& files)
{
    const MeetingTitle::Stored stored = MeetingTitle::read(files);
    if (const auto text = storedText(stored)) {
        renameOrDefer(files, text);
    } else if (std::holds_alternative<MeetingTitle::Stored::RemovedByUser>(stored.value)) {
        renameOrDefer(files, std::nullopt);
    } else if (std::holds_alternative<MeetingTitle::Stored::None>(stored.value)) {
        if (problem(files) == Problem::waitsForPass)
            setProblem(files, std::nullopt);
    } else {
        qCWarning(coreLog, "Meeting JSON unreadable after a pass; its files keep their names");
        if (problem(files) == Problem::waitsForPass)
            setProblem(files, Problem::notRenamed);
    }
}

void MeetingTitleEditor::finishPendingRename(const MeetingSummary& meeting)
{
    const MeetingFiles& files = meeting.files;
    if (!canEdit(meeting) || isBusy(files))
        return;
    const auto object = MeetingJSON::read(files.json());
    if (!object)
        return;

    if (object->contains(QStringLiteral("pendingStem"))) {
        const auto pending = MeetingJSON::pendingStem(*object);
        if (pending && pending->from == files.stem()) {
            const auto finished = renames_.finishRename(files, pending->to, move_, recordRenameStep(files));
            if (finished) {
                followMove(files, *finished);
                return;
            }
            const RenameFailure& failure = finished.error();
            switch (failure.kind) {
            case RenameFailure::Kind::intentNotWritten:
                qCWarning(coreLog, "The final passes listed cannot record a rename to finish: %s",
                           qUtf8Printable(failure.text));
                return;
            case RenameFailure::Kind::targetTaken:
                qCInfo(coreLog, "A rename record whose target is taken is dropped; the title picks a free name");
                finals_.clearRename(files);
                break;
            default:
                qCWarning(coreLog, "A meeting's unfinished rename could not finish: %s",
                           qUtf8Printable(errorLogText(failure)));
                addChange();
                return;
            }
        }
        const auto cleared = renames_.clearPendingStem(files);
        if (!cleared) {
            qCWarning(coreLog, "Cannot clear a rename from the meeting JSON: %s",
                       qUtf8Printable(errorLogText(cleared.error())));
            return;
        }
        qCInfo(coreLog, "A rename record that needs no finishing was dropped");
        addChange();
    }

    const auto repaired = renames_.repairRecordingNames(files);
    if (!repaired)
        qCWarning(coreLog, "Cannot repair the recording's name in the meeting JSON: %s",
                   qUtf8Printable(errorLogText(repaired.error())));
    else if (*repaired)
        addChange();

    const MeetingTitle::Stored stored = MeetingTitle::read(files);
    if (MeetingTitle::stemLagsBehind(files, stored)) {
        qCInfo(coreLog, "Meeting files lag behind the title; renaming them");
        renameOrDefer(files, storedText(stored), OnFailure::quiet);
    }
}

bool MeetingTitleEditor::filesLagBehind(const MeetingFiles& files, const std::optional<QString>& shownTitle) const
{
    // The page finishes a recorded rename when it opens.
    if (holdsReadablePending(files))
        return false;
    const MeetingTitle::Stored stored = MeetingTitle::read(files);
    if (const auto text = storedText(stored)) {
        if (shownTitle != text)
            return false;
    } else if (shownTitle) {
        return false;
    }
    if (problem(files))
        return true;
    return MeetingTitle::stemLagsBehind(files, stored);
}

void MeetingTitleEditor::noteSavedMeeting(const MeetingFiles& files, const std::optional<RenameFailure>& renameFailure)
{
    if (!renameFailure)
        return;
    setProblem(files, renameFailure->diskFull ? Problem::notRenamedForSpace : Problem::notRenamed);
    addChange();
}

void MeetingTitleEditor::forgetMeeting(const MeetingFiles& files)
{
    setProblem(files, std::nullopt);
    if (lastMove_ && (lastMove_->from.sameMeeting(files) || lastMove_->to.sameMeeting(files)))
        setLastMove(std::nullopt);
}

} // namespace vesmar
