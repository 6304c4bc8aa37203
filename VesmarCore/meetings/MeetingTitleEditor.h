#pragma once

#include "MeetingFiles.h"
#include "MeetingJSON.h"
#include "MeetingLibrary.h"
#include "MeetingRename.h"
#include "base/ErrorLog.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace vesmar {

// The one model through which a title typed on a meeting's page reaches the meeting: it
// stores the title, renames the files after it (at once, or after the pass that uses
// them), finishes renames left unfinished, and keeps each meeting's problem for its page.
// Main thread only.
class MeetingTitleEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(vesmar::MeetingTitleEditor::Problems problems READ problems NOTIFY problemsChanged)
    Q_PROPERTY(std::optional<vesmar::MeetingTitleEditor::Move> lastMove READ lastMove NOTIFY lastMoveChanged)
    Q_PROPERTY(qint64 changes READ changes NOTIFY changesChanged)

public:
    enum class Problem {
        notSaved,     // the typed title is not in the meeting JSON
        waitsForPass, // saved; the files keep their names until the pass that uses them ends
        notRenamed,   // saved, but the files do not carry it
        notSavedForSpace,   // notSaved, for want of space on the disk
        notRenamedForSpace, // notRenamed, for want of space on the disk
    };
    Q_ENUM(Problem)

    // A rename the editor completed.
    struct Move {
        MeetingFiles from;
        MeetingFiles to;
        friend bool operator==(const Move&, const Move&) = default;
    };

    using RenameFailure = MeetingRename::Failure;
    using Problems = QHash<QString, Problem>;

    using FileMove = MeetingRename::Move;
    using BeforeMove = MeetingRename::BeforeMove;
    using PassEnded = std::function<void(const MeetingFiles&)>;

    // What the editor needs of the recorder.
    class Recorder {
    public:
        virtual ~Recorder() = default;
        // Whether the running recording (starting, recording or stopping) is this meeting.
        virtual bool isRecording(const MeetingFiles& files) const = 0;
        virtual void followRename(const MeetingFiles& from, const MeetingFiles& to) = 0;
    };

    // What the editor needs of the final-pass queue and its list of passes.
    class FinalPasses {
    public:
        virtual ~FinalPasses() = default;
        virtual bool usesFiles(const MeetingFiles& files) const = 0;
        // Marks the listed pass of the old files with the new stem; the failure's log text.
        virtual std::expected<void, QString> recordRename(const MeetingFiles& from, const MeetingFiles& to) = 0;
        virtual void clearRename(const MeetingFiles& files) = 0;
        virtual void followRename(const MeetingFiles& from, const MeetingFiles& to) = 0;
        // One slot: a new handler replaces the one held.
        virtual void setOnPassEnded(PassEnded handler) = 0;
    };

    // What the editor needs of the extracts queue.
    class Extracts {
    public:
        virtual ~Extracts() = default;
        virtual bool isWorkingOn(const MeetingFiles& files) const = 0;
        virtual void followRename(const MeetingFiles& from, const MeetingFiles& to) = 0;
        virtual void setOnPassEnded(PassEnded handler) = 0;
    };

    // The rename operations on a meeting's files and JSON; tests replace them.
    struct Renames {
        std::function<std::expected<MeetingFiles, RenameFailure>(const MeetingFiles&, const std::optional<QString>& title,
                                                                 const FileMove&, const BeforeMove&)>
            renameAfterTitle = MeetingRename::renameAfterTitle;
        std::function<std::expected<MeetingFiles, RenameFailure>(const MeetingFiles&, const QString& targetStem,
                                                                 const FileMove&, const BeforeMove&)>
            finishRename = MeetingRename::finishRename;
        std::function<std::expected<void, MeetingJSON::Failure>(const MeetingFiles&)> clearPendingStem =
            MeetingJSON::clearPendingStem;
        std::function<std::expected<bool, MeetingJSON::Failure>(const MeetingFiles&)> repairRecordingNames =
            MeetingRename::repairRecordingNames;
    };

    // Installs itself as the pass-ended handler of the final passes and, when given, of the
    // extracts; the handlers hold the editor weakly. The queues must outlive the editor.
    MeetingTitleEditor(Recorder& recorder, FinalPasses& finals, Extracts* extracts, QObject* parent = nullptr);
    MeetingTitleEditor(Recorder& recorder, FinalPasses& finals, Extracts* extracts, Renames renames,
                       QObject* parent = nullptr);

    const Problems& problems() const { return problems_; }
    const std::optional<Move>& lastMove() const { return lastMove_; }
    qint64 changes() const { return changes_; }

    // The file move every rename uses; a move that never replaces an item by default.
    void setMove(FileMove move) { move_ = std::move(move); }

    // The folder's stored path, "/", the stem: the same for any spelling of the folder.
    static QString problemKey(const MeetingFiles& files);
    std::optional<Problem> problem(const MeetingFiles& files) const;

    bool canEdit(const MeetingSummary& meeting) const;
    // Whether the page should say the file names do not carry the shown title yet.
    bool filesLagBehind(const MeetingFiles& files, const std::optional<QString>& shownTitle) const;
    // True when the title was stored (or was already the automatic title).
    bool saveTitle(const QString& typed, const MeetingSummary& meeting);
    // A final pass or an extracts run on the meeting ended.
    void passEnded(const MeetingFiles& files);
    // The meeting's page opened: finish or drop an unfinished rename, repair the recording
    // names, and rename files that lag behind the title (a failure of that rename is no
    // problem of the meeting's: the person changed nothing).
    void finishPendingRename(const MeetingSummary& meeting);
    // A recording was saved; a failed rename of its files is the meeting's problem.
    void noteSavedMeeting(const MeetingFiles& files, const std::optional<RenameFailure>& renameFailure);
    // The meeting was deleted.
    void forgetMeeting(const MeetingFiles& files);

    // After a title the person gave: a rename that fails is the meeting's problem.
    void renameOrDefer(const MeetingFiles& files, const std::optional<QString>& title);
    void followMove(const MeetingFiles& from, const MeetingFiles& to);

Q_SIGNALS:
    void problemsChanged();
    void lastMoveChanged();
    void changesChanged();

private:
    void setProblem(const MeetingFiles& files, std::optional<Problem> problem);
    void setLastMove(const std::optional<Move>& move);
    void addChange();
    BeforeMove recordRenameStep(const MeetingFiles& from);
    bool isBusy(const MeetingFiles& files) const;
    // Whether a failed rename becomes the meeting's problem.
    enum class OnFailure { problem, quiet };
    void renameOrDefer(const MeetingFiles& files, const std::optional<QString>& title, OnFailure onFailure);

    Recorder& recorder_;
    FinalPasses& finals_;
    Extracts* extracts_;
    Renames renames_;
    FileMove move_;
    Problems problems_;
    std::optional<Move> lastMove_;
    qint64 changes_ = 0;
};

} // namespace vesmar
