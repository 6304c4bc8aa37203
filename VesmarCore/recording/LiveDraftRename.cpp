#include "LiveDraftRename.h"

#include "base/Files.h"
#include "base/Log.h"
#include "meetings/MeetingFiles.h"

#include <algorithm>
#include <cerrno>

namespace vesmar::LiveDraftRename {

std::optional<long> run(const QString& folder)
{
    auto listing = files::listNames(folder);
    if (!listing) {
        qCWarning(coreLog, "Cannot list the meetings folder to rename old live drafts: %s",
                   qUtf8Printable(errorLogText(listing.error())));
        return std::nullopt;
    }
    QStringList names = std::move(*listing);
    std::sort(names.begin(), names.end());

    static const QString legacySuffix = QStringLiteral("_na-zywo.md");
    long renamed = 0;
    long kept = 0;
    for (const QString& name : std::as_const(names)) {
        if (!name.endsWith(legacySuffix))
            continue;
        const QString stem = name.chopped(legacySuffix.size());
        if (!MeetingFiles::stemParts(stem))
            continue;
        const MeetingFiles files(folder, stem);
        const auto moved = files::moveExclusive(files.legacyLiveDraft(), files.liveDraft());
        if (moved) {
            ++renamed;
            continue;
        }
        ++kept;
        if (moved.error().code == EEXIST)
            qCInfo(coreLog, "A live draft keeps its name from before #69: one with the new name exists");
        else
            qCWarning(coreLog, "A live draft keeps its name from before #69: %s",
                       qUtf8Printable(errorLogText(moved.error())));
    }
    if (renamed > 0)
        qCInfo(coreLog, "Live drafts given their English name: %ld", renamed);
    if (kept > 0)
        qCInfo(coreLog, "Live drafts left under their old name: %ld", kept);
    return renamed;
}

} // namespace vesmar::LiveDraftRename
