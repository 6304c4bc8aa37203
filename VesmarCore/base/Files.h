#pragma once

#include "ErrorLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace vesmar::files {

// Writes data under a temporary name in the target's folder, flushes it to disk, then
// renames it over the target: a crash leaves either the old file or the new one.
std::expected<void, PosixError> writeAtomically(const QString& path, const QByteArray& data);
// The same, but the file is moved to its name without replacing anything: EEXIST when anything
// stands there, before or by the time the file is put in place, which then stays as it is.
std::expected<void, PosixError> writeExclusively(const QString& path, const QByteArray& data);

// The steps of a write under a temporary name, each done when the caller's hook below runs.
enum class WriteStep {
    started, // the temporary name exists
    written, // all of the data is written and flushed there
};
// Writes data whole under a temporary name for `name` in the open folder and flushes it: "."
// and the name, ".tmp-", then a random 32-bit number in base 36, made with the mode. The writes
// above and the info files of moves to the Trash go through it, so that one form (temporaryOf)
// tells what a killed write left. `name` is the target's, or one of the writer's own where the
// target's is settled only later (an info file's). Nothing stays under the temporary name when
// the write fails. Gives the temporary name.
std::expected<QByteArray, PosixError> writeTemporary(int folder, const QByteArray& name, const QByteArray& data,
                                                     mode_t mode, const std::function<void(WriteStep)>& step = {});
// The name a temporary name of writeTemporary's is for; nothing for any other name.
std::optional<QString> temporaryOf(QStringView name);

// Writes all of data to an open file, retrying short and interrupted writes.
std::expected<void, PosixError> writeAll(int fd, const QByteArray& data);

// Moves a file to a name that must not exist yet; never overwrites. Uses
// renameat2(RENAME_NOREPLACE), or link and unlink where the file system refuses it.
std::expected<void, PosixError> moveExclusive(const QString& from, const QString& to);
// Gives a file a second name that must not exist yet, keeping the first (a hard link); where
// the file system has no hard links, a full copy is written under the new name instead.
std::expected<void, PosixError> linkExclusive(const QString& from, const QString& to);

// Keeps the bytes of a damaged file beside it under "<name>.damaged-<time>.<suffix>", the time
// in UTC to the second without colons (2025-03-04T093005Z), and "-2", "-3", ... after the time
// when that name is taken, so a second damaged file of the same second has a name of its own.
// The copy is a second name of the file (linkExclusive): it stays at its own name until what
// replaces it is in place. A copy of the same bytes kept so by an earlier run (killed before the
// replacement was in place) is taken instead. Gives the copy's path, and whether it was made now.
struct KeptAside {
    QString path;
    bool made = false;
};
std::expected<KeptAside, PosixError> keepAside(const QString& path, const QByteArray& bytes, const QDateTime& at);
// The same for a damaged file that nothing replaces: once kept, it leaves its own name.
std::expected<KeptAside, PosixError> setAside(const QString& path, const QByteArray& bytes, const QDateTime& at);

// A descriptor of a regular file opened for reading, or -1 with errno set (EISDIR for a
// folder, EINVAL for a FIFO, socket or device, which are never waited on).
int openRegularForReading(const QString& path);

// The whole of a regular file; the system's error (ENOENT for a missing file) otherwise.
std::expected<QByteArray, PosixError> readAll(const QString& path);
// The same, but EFBIG, before anything is kept, for a file of more than limit bytes.
std::expected<QByteArray, PosixError> readAllUpTo(const QString& path, qsizetype limit);

// Creates an empty file that must not exist yet (O_EXCL): EEXIST when the name is taken.
std::expected<void, PosixError> createExclusive(const QString& path);

// The folder and a name in it, with one "/" between them however the folder ends.
QString joined(const QString& folder, const QString& name);

// What tells one file from another under the same name: its size, and its inode number where
// the file system keeps those across mounts (FAT, exFAT and network shares may number a file
// anew each time).
struct FileIdentity {
    std::int64_t bytes = 0;
    std::optional<QString> inode; // a decimal text: JSON numbers do not hold every 64-bit value
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// The identity of a regular file (a link is not followed); nothing, errno set, otherwise.
std::optional<FileIdentity> regularFileIdentity(const QString& path);

// The size of the regular file at the path, a link followed to it; nothing where no file or
// something else stands (a folder, a FIFO). What a model store counts as a file of its model.
std::optional<std::int64_t> regularFileBytes(const QString& path);

// Whether anything stands at the path; a link counts itself and is not followed.
bool exists(const QString& path);

// The names in a folder, hidden ones included, without "." and ".."; no recursion.
std::expected<QStringList, PosixError> listNames(const QString& folder);

// Moves a file or folder (a link itself, never what it points to) to the user's Trash, or to the
// Trash at the top of the file system it is really on; returns its path there. No link is
// followed at a Trash or its folders, and none another user owns is used: ENOTDIR when one is
// something other than a folder, ELOOP when it is a link, EACCES when another user owns it.
// The file's folder is opened once: the Trash, the Path and the move all go by that folder.
// The info file is whole or absent under its name in the Trash, however the process ends.
// A name too long for the Trash's info file is shortened there; Path keeps it whole.
std::expected<QString, PosixError> moveToTrash(const QString& path);
// The same for a path as the file system's bytes, which need not be UTF-8.
std::expected<QByteArray, PosixError> moveToTrash(const QByteArray& path);

// Moves one file or folder to the Trash: systemTrash() in the application, a stand-in in tests.
using Trash = std::function<std::expected<void, PosixError>(const QString& path)>;
// The user's Trash, through moveToTrash.
Trash systemTrash();

// Removes the info files that a move to the Trash of this system's wrote before it was killed
// short of the move itself: those whose Path lies in one of the folders and whose file never
// reached the Trash, last changed before `before`; and the temporary info files its moves
// write first, of the same age. Info files of other programs are never touched. Lists every
// entry of the Trashes: slow where other programs keep many there, so `stopped`, asked before
// each entry, ends it early (a quit need not wait; the next start sweeps again). Returns how
// many were removed.
int sweepTrashLeftovers(const QStringList& folders, const QDateTime& before,
                        const std::function<bool()>& stopped = {});

// Removes the temporary files (".<name>.tmp-<random>") that writeAtomically or writeExclusively
// left when the process was killed mid-write, but only for the names that `isOwn` says this
// system writes in the folder, and only those last changed before `before`, so a write under
// way is never touched; and the same way the files that `isOlderLeftover` names, temporary
// files of the folder's writes in a form earlier versions gave them. Any other file stays,
// whatever it is named: the folder may be one that other programs write their own temporary
// files into. Returns how many were removed.
int sweepWriteLeftovers(const QString& folder, const QDateTime& before,
                        const std::function<bool(const QString& name)>& isOwn,
                        const std::function<bool(const QString& name)>& isOlderLeftover = {});

// Hook for tests: runs after the temporary file of writeAtomically or writeExclusively is
// written and before it is renamed or moved to its name.
void setBeforeRenameHookForTesting(std::function<void()> hook);
// Hook for tests: runs before moveExclusive, linkExclusive or moveToTrash puts anything at the target.
void setBeforeMoveHookForTesting(std::function<void(const QString& target)> hook);
// The steps of a move to the Trash, each done when the hook below runs.
enum class TrashStep {
    folderOpened, // the file's folder, which every later step goes through
    infoStarted,  // the info file's first name exists
    infoWritten,  // all of its text is written there
    infoPlaced,   // it stands under its name beside the file's name in the Trash
    fileMoved,    // the file is in the Trash
};
// Hook for tests: runs after each step of a move to the Trash.
void setTrashStepHookForTesting(std::function<void(TrashStep)> hook);

} // namespace vesmar::files
