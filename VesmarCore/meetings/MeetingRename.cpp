#include "MeetingRename.h"

#include "MeetingTitle.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace vesmar::MeetingRename {
namespace {

const QString kPendingStem = QStringLiteral("pendingStem");
const QString kAudioFile = QStringLiteral("audioFile");
const QString kCallAudioFile = QStringLiteral("callAudioFile");
const QString kMicAudioFile = QStringLiteral("micAudioFile");
constexpr std::int64_t kLastNumber = 999;

Failure failure(Failure::Kind kind, QString text = {})
{
    return Failure{kind, std::move(text)};
}

QString fileName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Names read from the JSON count only as plain names inside the folder.
bool existsNamed(const MeetingFiles& files, const QString& name)
{
    const auto path = files.fileNamed(name);
    return path && files::exists(*path);
}

// The extension of a name's last component, as the text after its last ".".
std::optional<QString> pathExtension(const QString& name)
{
    const QString last = name.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == last.size() - 1)
        return std::nullopt;
    return last.mid(dot + 1);
}

// A name of the stem under another stem: the new stem, then what follows the old one; a
// hidden name stays hidden.
QString renamedName(const QString& name, const QString& oldStem, const QString& newStem)
{
    if (name.startsWith(QLatin1Char('.')))
        return QLatin1Char('.') + renamedName(name.mid(1), oldStem, newStem);
    const qsizetype stemLength = text::graphemePrefix(name, text::graphemeCount(oldStem)).size();
    return newStem + name.mid(stemLength);
}

struct Listing {
    QStringList own;    // sorted, the JSON names last
    QStringList others; // everything else in the folder
    std::optional<QString> jsonName;
};

std::expected<Listing, Failure> listOwnNames(const MeetingFiles& files)
{
    auto names = files::listNames(files.folder());
    if (!names)
        return std::unexpected(failure(Failure::Kind::folderUnreadable, errorLogText(names.error())));
    Listing listing;
    for (const QString& name : std::as_const(*names))
        (files.ownsFileName(name) ? listing.own : listing.others).append(name);
    std::sort(listing.own.begin(), listing.own.end(), MeetingFiles::nameLess);

    const QString jsonKey = MeetingFiles::nameKey(files.stem() + QStringLiteral(".json"));
    const auto isJson = [&](const QString& name) { return MeetingFiles::nameKey(name) == jsonKey; };
    std::stable_partition(listing.own.begin(), listing.own.end(), [&](const QString& name) { return !isJson(name); });
    // The exact name when several differ only in case; otherwise the first.
    for (const QString& name : std::as_const(listing.own)) {
        if (isJson(name) && (!listing.jsonName || name == files.stem() + QStringLiteral(".json")))
            listing.jsonName = name;
    }
    return listing;
}

std::optional<QString> chooseStem(const MeetingFiles::StemParts& parts, const std::optional<QString>& slug,
                                  const StemsInUse& inUse)
{
    const QString first = MeetingFiles::composeStem(parts.dateTimePart, parts.number, slug);
    if (!inUse.isTaken(first))
        return first;
    for (std::int64_t n = 2; n <= kLastNumber; ++n) {
        const QString candidate = MeetingFiles::composeStem(parts.dateTimePart, n, slug);
        if (!inUse.isTaken(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> textMember(const QJsonObject& object, const QString& key)
{
    return json::readString(object.value(key));
}

} // namespace

ErrorIdentity errorIdentity(const Failure& failure)
{
    return coreErrorIdentity("MeetingRename.Failure", static_cast<std::int64_t>(failure.kind));
}

std::expected<void, PosixError> moveFile(const QString& source, const QString& target)
{
    auto moved = files::moveExclusive(source, target);
    if (moved || moved.error().code != EEXIST)
        return moved;
    // Where the file system folds case, the target of a case change is the source itself:
    // the same single-linked item under a name of the same key.
    if (MeetingFiles::nameKey(fileName(source)) != MeetingFiles::nameKey(fileName(target)))
        return moved;
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    struct stat a {};
    struct stat b {};
    if (::lstat(from.constData(), &a) != 0 || ::lstat(to.constData(), &b) != 0 || a.st_dev != b.st_dev
        || a.st_ino != b.st_ino || a.st_nlink != 1 || !S_ISREG(a.st_mode))
        return moved;
    if (::rename(from.constData(), to.constData()) != 0)
        return std::unexpected(PosixError{errno});
    return {};
}

// An edit of the JSON in flight would write it back under the old name after the move and
// split the meeting: the JSON moves under its edit lock.
Move lockingJSON(const Move& move)
{
    return [&move](const QString& source, const QString& target) {
        if (!fileName(source).endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
            return move(source, target);
        MeetingJSON::FileLock lock(source);
        return move(source, target);
    };
}

std::expected<MeetingFiles, Failure> renameAfterTitle(const MeetingFiles& files, const std::optional<QString>& title,
                                                      const Move& plainMove, const BeforeMove& beforeMove)
{
    const auto parts = MeetingFiles::stemParts(files.stem());
    if (!parts)
        return std::unexpected(failure(Failure::Kind::notAMeetingStem));
    const std::optional<QString> slug = title ? MeetingTitle::slug(*title) : std::nullopt;

    auto listing = listOwnNames(files);
    if (!listing)
        return std::unexpected(listing.error());
    if (listing->own.isEmpty())
        return std::unexpected(failure(Failure::Kind::noFiles));

    // The meeting's own files never block its new stem; one listing decides for all.
    const auto newStem = chooseStem(*parts, slug, StemsInUse(listing->others));
    if (!newStem)
        return std::unexpected(failure(Failure::Kind::noFreeStem));
    if (*newStem == files.stem())
        return files;
    const MeetingFiles newFiles(files.folder(), *newStem);

    if (beforeMove) {
        const auto before = beforeMove(newFiles);
        if (!before)
            return std::unexpected(failure(Failure::Kind::intentNotWritten, before.error()));
    }

    // No file moves before the JSON says where the meeting is going.
    const std::optional<QString> jsonPath =
        listing->jsonName ? std::optional(files::joined(files.folder(), *listing->jsonName)) : std::nullopt;
    if (jsonPath) {
        const auto recorded = MeetingJSON::edit(*jsonPath, [&](QJsonObject& object) {
            MeetingJSON::setPendingStem(object, files, *newStem);
            return true;
        });
        if (!recorded) {
            const QString text = errorLogText(recorded.error());
            qCWarning(coreLog, "Cannot record the rename in the meeting JSON: %s; no file moved", qUtf8Printable(text));
            return std::unexpected(Failure{Failure::Kind::intentNotWritten, text, MeetingJSON::isDiskFull(recorded.error())});
        }
    }

    const Move move = lockingJSON(plainMove);
    std::vector<std::pair<QString, QString>> moved;
    for (const QString& name : std::as_const(listing->own)) {
        const QString source = files::joined(files.folder(), name);
        const QString target = files::joined(files.folder(), renamedName(name, files.stem(), *newStem));
        const auto result = move(source, target);
        if (result) {
            moved.emplace_back(source, target);
            continue;
        }

        const QString moveText = errorLogText(result.error());
        qCWarning(coreLog, "Cannot rename a file of a meeting: %s; moving back", qUtf8Printable(moveText));
        long notMovedBack = 0;
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            const auto back = move(it->second, it->first);
            if (!back) {
                ++notMovedBack;
                qCWarning(coreLog, "Cannot move a renamed file of a meeting back: %s %s",
                           qUtf8Printable(errorLogText(back.error())), qUtf8Printable(logPrivate(fileName(it->second))));
            }
        }
        if (notMovedBack > 0) {
            qCWarning(coreLog, "A meeting's files are split between two names: %ld not moved back", notMovedBack);
            return std::unexpected(failure(Failure::Kind::rollbackFailed, moveText));
        }
        if (jsonPath) {
            const auto cleared = MeetingJSON::edit(*jsonPath, [](QJsonObject& object) {
                object.remove(kPendingStem);
                return true;
            });
            if (!cleared)
                qCWarning(coreLog, "Cannot clear the rename from the meeting JSON: %s",
                           qUtf8Printable(errorLogText(cleared.error())));
        }
        return std::unexpected(Failure{Failure::Kind::moveFailed, moveText, result.error().code == ENOSPC});
    }

    updateJSONAfterRename(newFiles, files.stem());
    qCInfo(coreLog, "Meeting files renamed after the title: %ld files", long(listing->own.size()));
    return newFiles;
}

std::expected<MeetingFiles, Failure> finishRename(const MeetingFiles& files, const QString& targetStem,
                                                  const Move& plainMove, const BeforeMove& beforeMove)
{
    // The target comes from the meeting JSON: only a stem of one plain name is followed.
    if (!MeetingFiles::isValidStem(targetStem))
        return std::unexpected(failure(Failure::Kind::targetTaken));
    const MeetingFiles result(files.folder(), targetStem);

    auto listing = listOwnNames(files);
    if (!listing)
        return std::unexpected(listing.error());

    const Move move = lockingJSON(plainMove);
    std::vector<std::pair<QString, QString>> pairs;
    for (const QString& name : std::as_const(listing->own)) {
        const QString targetName = renamedName(name, files.stem(), targetStem);
        pairs.emplace_back(files::joined(files.folder(), name), files::joined(files.folder(), targetName));
        // A target that differs only in case or normalisation may be the file itself.
        if (MeetingFiles::nameKey(name) != MeetingFiles::nameKey(targetName) && files::exists(pairs.back().second)) {
            qCWarning(coreLog, "Cannot finish a meeting's rename: a file of the new name exists; nothing moved");
            return std::unexpected(failure(Failure::Kind::targetTaken));
        }
    }

    if (beforeMove) {
        const auto before = beforeMove(result);
        if (!before)
            return std::unexpected(failure(Failure::Kind::intentNotWritten, before.error()));
    }

    for (const auto& [source, target] : pairs) {
        if (source == target)
            continue;
        const auto moved = move(source, target);
        if (!moved) {
            const QString text = errorLogText(moved.error());
            qCWarning(coreLog, "Cannot finish a meeting's rename: %s", qUtf8Printable(text));
            return std::unexpected(Failure{Failure::Kind::moveFailed, text, moved.error().code == ENOSPC});
        }
    }

    updateJSONAfterRename(result, files.stem());
    qCInfo(coreLog, "An unfinished rename of a meeting finished: %ld files moved", long(listing->own.size()));
    return result;
}

void updateJSONAfterRename(const MeetingFiles& newFiles, const QString& oldStem)
{
    const auto edited = MeetingJSON::edit(newFiles.json(), [&](QJsonObject& object) {
        updateFileNames(object, oldStem, newFiles);
        return true;
    });
    if (edited)
        return;
    // A meeting without a JSON keeps going without one.
    if (edited.error().kind == MeetingJSON::Failure::Kind::readFailed && edited.error().code == ENOENT)
        return;
    qCWarning(coreLog, "Meeting renamed, but its JSON still names the old recording: %s",
               qUtf8Printable(errorLogText(edited.error())));
}

void updateFileNames(QJsonObject& object, const QString& oldStem, const MeetingFiles& newFiles)
{
    object.remove(kPendingStem);
    const QString oldPrefix = MeetingFiles::nameKey(oldStem) + QLatin1Char('.');
    const auto followed = [&](const QString& name) -> std::optional<QString> {
        if (MeetingFiles::nameKey(name).startsWith(oldPrefix))
            return renamedName(name, oldStem, newFiles.stem());
        return std::nullopt;
    };

    if (const auto name = textMember(object, kAudioFile)) {
        if (const auto renamed = followed(*name).or_else([&] { return repairedAudioName(*name, newFiles); }))
            object.insert(kAudioFile, *renamed);
    }
    const std::pair<QString, QString> tracks[] = {{kCallAudioFile, newFiles.stem() + QStringLiteral(".system.wav")},
                                                  {kMicAudioFile, newFiles.stem() + QStringLiteral(".mic.wav")}};
    for (const auto& [key, track] : tracks) {
        if (const auto name = textMember(object, key)) {
            if (const auto renamed = followed(*name).or_else([&] { return repairedTrackName(*name, track, newFiles); }))
                object.insert(key, *renamed);
        }
    }
}

std::optional<QString> repairedAudioName(const QString& name, const MeetingFiles& files)
{
    if (existsNamed(files, name))
        return std::nullopt;
    const auto extension = pathExtension(name);
    const QString candidate = extension ? files.stem() + QLatin1Char('.') + *extension : files.stem();
    if (candidate == name || !existsNamed(files, candidate))
        return std::nullopt;
    return candidate;
}

std::optional<QString> repairedTrackName(const QString& name, const QString& trackName, const MeetingFiles& files)
{
    const QString extension = pathExtension(name).value_or(QStringLiteral("wav"));
    const QString candidate = trackName.left(trackName.lastIndexOf(QLatin1Char('.')) + 1) + extension;
    if (candidate == name || existsNamed(files, name) || !existsNamed(files, candidate))
        return std::nullopt;
    return candidate;
}

std::expected<bool, MeetingJSON::Failure> repairRecordingNames(const MeetingFiles& files)
{
    const auto object = MeetingJSON::read(files.json());
    if (!object)
        return std::unexpected(object.error());

    QJsonObject repairs;
    if (const auto name = textMember(*object, kAudioFile)) {
        if (const auto repaired = repairedAudioName(*name, files))
            repairs.insert(kAudioFile, *repaired);
    }
    const std::pair<QString, QString> tracks[] = {{kCallAudioFile, files.stem() + QStringLiteral(".system.wav")},
                                                  {kMicAudioFile, files.stem() + QStringLiteral(".mic.wav")}};
    for (const auto& [key, track] : tracks) {
        if (const auto name = textMember(*object, key)) {
            if (const auto repaired = repairedTrackName(*name, track, files))
                repairs.insert(key, *repaired);
        }
    }
    if (repairs.isEmpty())
        return false;

    const auto edited = MeetingJSON::edit(files.json(), [&](QJsonObject& current) {
        for (auto it = repairs.begin(); it != repairs.end(); ++it)
            current.insert(it.key(), it.value());
        return true;
    });
    if (!edited)
        return std::unexpected(edited.error());
    qCInfo(coreLog, "The meeting JSON names its renamed recording again");
    return true;
}

} // namespace vesmar::MeetingRename

namespace vesmar::MeetingJSON {

std::optional<MeetingRename::Pending> pendingStem(const QJsonObject& object)
{
    const QJsonValue value = object.value(QLatin1String("pendingStem"));
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject pending = value.toObject();
    const auto from = json::readString(pending.value(QLatin1String("from")));
    const auto to = json::readString(pending.value(QLatin1String("to")));
    if (!from || !to)
        return std::nullopt;
    return MeetingRename::Pending{*from, *to};
}

std::expected<std::optional<MeetingRename::Pending>, Failure> readPendingStem(const MeetingFiles& files)
{
    const auto object = read(files.json());
    if (!object) {
        if (object.error().kind == Failure::Kind::notAnObject)
            return std::nullopt;
        return std::unexpected(object.error());
    }
    return pendingStem(*object);
}

void setPendingStem(QJsonObject& object, const MeetingFiles& files, const QString& newStem)
{
    object.insert(QStringLiteral("pendingStem"), QJsonObject{{QStringLiteral("from"), files.stem()},
                                                             {QStringLiteral("to"), newStem}});
}

std::expected<void, Failure> clearPendingStem(const MeetingFiles& files)
{
    const auto edited = edit(files.json(), [](QJsonObject& object) {
        object.remove(QStringLiteral("pendingStem"));
        return true;
    });
    if (!edited)
        return std::unexpected(edited.error());
    return {};
}

} // namespace vesmar::MeetingJSON
