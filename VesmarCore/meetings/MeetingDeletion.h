#pragma once

#include "MeetingFiles.h"
#include "base/Files.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace vesmar::MeetingDeletion {

// What a deletion would move: the meeting, and the target of a rename it left half
// done; the files in the order they move (other files, then audio, then the JSONs).
struct Plan {
    QList<MeetingFiles> stems;
    QStringList files;
    std::int64_t bytes = 0;
    friend bool operator==(const Plan&, const Plan&) = default;
};

// What a deletion did.
struct Moved {
    QList<MeetingFiles> stems;
    QStringList moved;    // now in the Trash, in the order moved
    std::int64_t bytes = 0; // of the moved files
    QStringList stayed;   // failed moves, then the untried files of later groups
    bool folderUnreadable = false;

    bool isComplete() const { return !moved.isEmpty() && stayed.isEmpty() && !folderUnreadable; }
    bool foundNothing() const { return moved.isEmpty() && stayed.isEmpty() && !folderUnreadable; }
    friend bool operator==(const Moved&, const Moved&) = default;
};

// The files a deletion would move and their size; nothing when the folder cannot be
// listed. Touches no file; any thread.
std::optional<Plan> plan(const MeetingFiles& files);

// Moves the meeting's files to the Trash one by one. A group that has a failure keeps
// the later groups in place, so the JSON goes last and only with everything else.
Moved moveToTrash(const MeetingFiles& files, const files::Trash& trash);

} // namespace vesmar::MeetingDeletion
