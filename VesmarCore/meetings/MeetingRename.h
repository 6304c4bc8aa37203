#pragma once

#include "MeetingFiles.h"
#include "MeetingJSON.h"

#include <QJsonObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace vesmar::MeetingRename {

// A rename under way or left unfinished, as the meeting JSON records it under
// "pendingStem": the stem the files are leaving and the one they are moving to.
struct Pending {
    QString from;
    QString to;
    friend bool operator==(const Pending&, const Pending&) = default;
};

// Why a rename did not happen. The text of the first four kinds is the logged text of
// the underlying failure.
struct Failure {
    enum class Kind {
        folderUnreadable, // the meetings folder cannot be listed
        moveFailed,       // a move failed; in a rename every moved file went back
        rollbackFailed,   // a move failed and some moved file could not go back
        intentNotWritten, // the intent or the before-move step failed; nothing moved
        notAMeetingStem,
        noFiles,
        noFreeStem,
        targetTaken, // finishing: a file of the target exists, or the target is no stem
    };
    Kind kind = Kind::moveFailed;
    QString text;
    bool diskFull = false; // moveFailed, intentNotWritten: for want of space on the disk

    friend bool operator==(const Failure&, const Failure&) = default;
};
ErrorIdentity errorIdentity(const Failure& failure);

// Moves one file; must fail, changing nothing, when an item exists at the target.
using Move = std::function<std::expected<void, PosixError>(const QString& source, const QString& target)>;
// Runs with the new files before the first file moves; its failure (a logged text)
// stops the rename.
using BeforeMove = std::function<std::expected<void, QString>(const MeetingFiles& newFiles)>;

// A move within the folder that never replaces an item. A change of letter case alone
// goes through where the file system folds case.
std::expected<void, PosixError> moveFile(const QString& source, const QString& target);

// Renames every file of the stem to the stem the title implies (date-time part, the
// stem's own number while that is free, the title's slug). The intent is written to the
// meeting JSON first and the JSON moves last; a failed move puts moved files back.
// Returns the files afterwards, the same value when nothing had to move.
std::expected<MeetingFiles, Failure> renameAfterTitle(const MeetingFiles& files, const std::optional<QString>& title,
                                                      const Move& move = moveFile,
                                                      const BeforeMove& beforeMove = {});

// Moves the files still under the stem to the target of an unfinished rename. Moves
// nothing back on failure: a later attempt goes on with the files that are left.
std::expected<MeetingFiles, Failure> finishRename(const MeetingFiles& files, const QString& targetStem,
                                                  const Move& move = moveFile,
                                                  const BeforeMove& beforeMove = {});

// Drops the intent and points the recording names at the renamed files. Never fails;
// a failure is logged and the intent stays.
void updateJSONAfterRename(const MeetingFiles& newFiles, const QString& oldStem);

// Points "audioFile", "callAudioFile" and "micAudioFile" at files that exist again after
// a rename was interrupted; whether it changed the JSON.
std::expected<bool, MeetingJSON::Failure> repairRecordingNames(const MeetingFiles& files);

// The steps of the two above.
void updateFileNames(QJsonObject& object, const QString& oldStem, const MeetingFiles& newFiles);
std::optional<QString> repairedAudioName(const QString& name, const MeetingFiles& files);
std::optional<QString> repairedTrackName(const QString& name, const QString& trackName, const MeetingFiles& files);

} // namespace vesmar::MeetingRename

namespace vesmar::MeetingJSON {

// The intent of an object: "pendingStem" with a text "from" and "to". The target is not
// checked here; whoever acts on it requires a valid stem.
std::optional<MeetingRename::Pending> pendingStem(const QJsonObject& object);
// The intent of the stem's JSON file; nothing when the top level is not an object.
std::expected<std::optional<MeetingRename::Pending>, Failure> readPendingStem(const MeetingFiles& files);
// Records a rename of the files' stem to the new stem, replacing any earlier intent.
void setPendingStem(QJsonObject& object, const MeetingFiles& files, const QString& newStem);
// Removes the intent from the stem's JSON file (written also when there was none).
std::expected<void, Failure> clearPendingStem(const MeetingFiles& files);

} // namespace vesmar::MeetingJSON
