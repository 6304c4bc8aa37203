/*
 * Finds the files that belong to a meeting and either reports them with their size or moves them
 * to the Trash. Both plan and moveToTrash go through listFiles, so they choose and order files by
 * the same rules. It settles which stems count, matches the folder's names against them and sorts
 * the matches into three groups. moveToTrash works through the groups in order and stops before
 * the next group once a file has stayed behind.
 */
#include "MeetingDeletion.h"

#include "MeetingJSON.h"
#include "MeetingRename.h"
#include "base/Files.h"
#include "base/Log.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>

namespace vesmar::MeetingDeletion {
namespace {

// Other files (transcripts, drafts, extracts), then the audio, then the JSONs.
using Groups = std::array<QStringList, 3>;

// The size of a regular file; other items have none and count 0.
std::int64_t fileSize(const QString& path)
{
    // lstat does not follow links, so a symbolic link counts 0 and not the size of its target.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        qCWarning(coreLog, "Cannot read the size of a meeting's file: %s", qUtf8Printable(errorLogText(PosixError{errno})));
        return 0;
    }
    return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

// The meeting, and the target of a rename it left half done when that target is a
// stem of the same minute with no JSON of its own.
QList<MeetingFiles> stemsOf(const MeetingFiles& files, bool logs)
{
    const QList<MeetingFiles> alone{files};
    const auto object = MeetingJSON::read(files.json());
    if (!object)
        return alone;
    const auto pending = MeetingJSON::pendingStem(*object);
    // The record counts only when it starts from this very stem and leads to another one.
    if (!pending || pending->from != files.stem() || pending->to == files.stem())
        return alone;
    // The target is read from the file: only one plain stem of the grammar is followed.
    if (!MeetingFiles::isValidStem(pending->to))
        return alone;
    const auto own = MeetingFiles::stemParts(files.stem());
    const auto target = MeetingFiles::stemParts(pending->to);
    if (!own || !target || own->dateTimePart != target->dateTimePart)
        return alone;
    const MeetingFiles targetFiles(files.folder(), pending->to);
    // A target with a JSON is a meeting in its own right, and following the record would delete
    // that meeting's files as well.
    if (files::exists(targetFiles.json())) {
        if (logs)
            qCInfo(coreLog, "A rename record names a target with a JSON of its own; only this meeting's files are deleted");
        return alone;
    }
    return {files, targetFiles};
}

int groupOf(const QString& name, const QStringList& jsonKeys)
{
    if (jsonKeys.contains(MeetingFiles::nameKey(name)))
        return 2;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot + 1).toLower() : QString();
    return extension == QLatin1String("wav") || extension == QLatin1String("m4a") ? 1 : 0;
}

struct Listing {
    QList<MeetingFiles> stems;
    Groups groups;
};

std::optional<Listing> listFiles(const MeetingFiles& files)
{
    auto names = files::listNames(files.folder());
    if (!names) {
        qCWarning(coreLog, "Cannot list the meetings folder to delete a meeting: %s",
                   qUtf8Printable(errorLogText(names.error())));
        return std::nullopt;
    }
    Listing listing{stemsOf(files, true), {}};

    QStringList matched;
    for (const QString& name : std::as_const(*names)) {
        // Each name is tested once against all stems, so a file that both stems own is listed a
        // single time and not moved twice.
        if (std::any_of(listing.stems.begin(), listing.stems.end(),
                        [&](const MeetingFiles& stem) { return stem.ownsFileName(name); }))
            matched.append(name);
    }
    // Sorting before the split gives each group the same name order.
    std::sort(matched.begin(), matched.end(), MeetingFiles::nameLess);

    QStringList jsonKeys;
    for (const MeetingFiles& stem : std::as_const(listing.stems))
        jsonKeys.append(MeetingFiles::nameKey(stem.stem() + QStringLiteral(".json")));
    for (const QString& name : std::as_const(matched))
        listing.groups[groupOf(name, jsonKeys)].append(files::joined(files.folder(), name));
    return listing;
}

} // namespace

std::optional<Plan> plan(const MeetingFiles& files)
{
    const auto listing = listFiles(files);
    if (!listing)
        return std::nullopt;
    Plan result{listing->stems, {}, 0};
    for (const QStringList& group : listing->groups) {
        for (const QString& path : group) {
            result.files.append(path);
            result.bytes += fileSize(path);
        }
    }
    return result;
}

// Lists the folder afresh and does not take a Plan, so the files moved are those present now,
// which may differ from an earlier plan.
Moved moveToTrash(const MeetingFiles& files, const files::Trash& trash)
{
    Moved result;
    const auto listing = listFiles(files);
    if (!listing) {
        // The stems are still reported when the folder cannot be listed, so the caller knows which
        // meeting was meant.
        result.stems = stemsOf(files, false);
        result.folderUnreadable = true;
        return result;
    }
    result.stems = listing->stems;

    // A failure does not end its own group, only the groups after it. With two transcripts, one
    // audio file and one JSON, a failed audio move gives two moved and two stayed: the audio and
    // the untried JSON.
    for (const QStringList& group : listing->groups) {
        // The JSON, which finds the meeting, goes only when everything before it went.
        if (!result.stayed.isEmpty()) {
            result.stayed += group;
            continue;
        }
        for (const QString& path : group) {
            // Read before the move, since the path no longer leads to the file afterwards; it is
            // added only if the move succeeds.
            const std::int64_t size = fileSize(path);
            const auto trashed = trash(path);
            if (!trashed) {
                qCWarning(coreLog, "Cannot move a meeting's file to the Trash: %s",
                           qUtf8Printable(errorLogText(trashed.error())));
                result.stayed.append(path);
                continue;
            }
            result.moved.append(path);
            result.bytes += size;
        }
    }

    if (!result.stayed.isEmpty())
        qCWarning(coreLog, "A meeting moved to the Trash in part: %ld moved, %ld stayed", long(result.moved.size()),
                   long(result.stayed.size()));
    else
        qCInfo(coreLog, "A meeting moved to the Trash: %ld files", long(result.moved.size()));
    return result;
}

} // namespace vesmar::MeetingDeletion
