#include "RecordingJournal.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "meetings/MeetingsFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStandardPaths>

#include <cerrno>

namespace vesmar {
namespace {

struct JournalError {
    QString text; // errorLogText of the decoder's failure
};
ErrorIdentity errorIdentity(const JournalError&)
{
    return coreErrorIdentity("RecordingJournal.JournalError", 0);
}

struct EntryDecodeError {
    int code = 1;
};
ErrorIdentity errorIdentity(const EntryDecodeError& e)
{
    return coreErrorIdentity("RecordingJournal.EntryDecodeError", e.code);
}

std::optional<RecordingJournal::Entry> decodeEntry(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto folder = json::readString(object.value(QLatin1String("folder")));
    const auto stem = json::readString(object.value(QLatin1String("stem")));
    const auto startedAt = json::readDate(object.value(QLatin1String("startedAt")));
    const auto language = json::readString(object.value(QLatin1String("language")));
    if (!folder || !stem || !startedAt || !language)
        return std::nullopt;
    RecordingJournal::Entry entry{*folder, *stem, *startedAt, *language, {}, {}, {}, {}};
    const auto present = [&](const char* key) { return json::present(object, QLatin1String(key)); };
    if (const auto v = present("liveModel")) {
        auto model = MeetingRecord::Model::fromJson(*v, QStringLiteral("liveModel"));
        if (!model)
            return std::nullopt;
        entry.liveModel = std::move(*model);
    }
    for (const auto& [key, field] : {std::pair{"title", &entry.title}, std::pair{"renamingTo", &entry.renamingTo}}) {
        if (const auto v = present(key)) {
            *field = json::readString(*v);
            if (!*field)
                return std::nullopt;
        }
    }
    if (const auto v = present("keepOnThisMac")) {
        entry.keepOnThisMac = json::readBool(*v);
        if (!entry.keepOnThisMac)
            return std::nullopt;
    }
    return entry;
}

// The first step of every operation: the list, a missing file, a read failure, or a list
// that does not decode (with the decoder's log text).
struct Outcome {
    enum class Kind { list, missing, failed, undecodable };
    Kind kind = Kind::list;
    QList<RecordingJournal::Entry> entries;
    PosixError error;
    QString text;
};

Outcome readOutcome(const QString& path)
{
    const auto bytes = files::readAll(path);
    if (!bytes) {
        if (bytes.error().code == ENOENT)
            return {Outcome::Kind::missing, {}, {}, {}};
        return {Outcome::Kind::failed, {}, bytes.error(), {}};
    }
    const auto undecodable = [](const QString& decoderText) {
        return Outcome{Outcome::Kind::undecodable, {}, {}, errorLogText(JournalError{decoderText})};
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return undecodable(errorLogText(json::ParseError{parseError.error, parseError.offset}));
    if (!document.isArray())
        return undecodable(errorLogText(EntryDecodeError{1}));
    QList<RecordingJournal::Entry> entries;
    for (const QJsonValue& value : document.array()) {
        auto entry = decodeEntry(value);
        if (!entry)
            return undecodable(errorLogText(EntryDecodeError{2}));
        entries.append(std::move(*entry));
    }
    return {Outcome::Kind::list, std::move(entries), {}, {}};
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

RecordingJournal RecordingJournal::standard()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Vesmar/recordings-in-progress.json")};
}

QString RecordingJournal::folderText(const QString& folder)
{
    return MeetingsFolder::storedPath(folder);
}

RecordingJournal::Entry RecordingJournal::Entry::of(const MeetingFiles& files, const QDateTime& startedAt,
                                                    const QString& language,
                                                    const std::optional<MeetingRecord::Model>& liveModel,
                                                    const std::optional<QString>& title)
{
    return {folderText(files.folder()), files.stem(), startedAt, language, liveModel, title, {}, {}};
}

MeetingFiles RecordingJournal::Entry::files() const
{
    return MeetingFiles(folder, stem);
}

bool RecordingJournal::Entry::belongsTo(const MeetingFiles& meeting) const
{
    return (stem == meeting.stem() || (renamingTo && *renamingTo == meeting.stem())) &&
           folder == folderText(meeting.folder());
}

QJsonObject RecordingJournal::Entry::toJson() const
{
    QJsonObject object{{QStringLiteral("folder"), folder},
                       {QStringLiteral("stem"), stem},
                       {QStringLiteral("startedAt"), json::formatDate(startedAt)},
                       {QStringLiteral("language"), language}};
    if (liveModel)
        object.insert(QStringLiteral("liveModel"), liveModel->toJson());
    if (title)
        object.insert(QStringLiteral("title"), *title);
    if (renamingTo)
        object.insert(QStringLiteral("renamingTo"), *renamingTo);
    if (keepOnThisMac)
        object.insert(QStringLiteral("keepOnThisMac"), *keepOnThisMac);
    return object;
}

QList<RecordingJournal::Entry> RecordingJournal::read() const
{
    Outcome outcome = readOutcome(path);
    switch (outcome.kind) {
    case Outcome::Kind::list:
        return std::move(outcome.entries);
    case Outcome::Kind::missing:
        return {};
    case Outcome::Kind::failed:
        qCCritical(coreLog, "Cannot read the recordings in progress: %s", qPrintable(errorLogText(outcome.error)));
        return {};
    case Outcome::Kind::undecodable:
        qCCritical(coreLog, "Cannot read the recordings in progress: %s", qPrintable(outcome.text));
        return {};
    }
    return {};
}

std::expected<void, PosixError> RecordingJournal::add(const Entry& entry) const
{
    Outcome outcome = readOutcome(path);
    if (outcome.kind == Outcome::Kind::failed)
        return std::unexpected(outcome.error);
    if (outcome.kind == Outcome::Kind::undecodable) {
        qCCritical(coreLog, "Cannot decode the recordings in progress: %s", qPrintable(outcome.text));
        if (auto moved = moveAside(); !moved)
            return std::unexpected(moved.error());
        outcome.entries.clear();
    }
    const MeetingFiles meeting(entry.folder, entry.stem);
    QList<Entry> kept;
    for (Entry& e : outcome.entries) {
        if (!e.belongsTo(meeting))
            kept.append(std::move(e));
    }
    kept.append(entry);
    return write(kept);
}

std::expected<void, PosixError> RecordingJournal::update(const Change& change) const
{
    const Outcome outcome = readOutcome(path);
    if (outcome.kind == Outcome::Kind::failed)
        return std::unexpected(outcome.error);
    if (outcome.kind == Outcome::Kind::undecodable) {
        qCCritical(coreLog, "Cannot decode the list to update: %s", qPrintable(outcome.text));
        return {};
    }
    QList<Entry> changed = outcome.entries;
    change(changed);
    if (changed == outcome.entries)
        return {};
    return write(changed);
}

std::expected<void, PosixError> RecordingJournal::remove(const MeetingFiles& meeting) const
{
    const QList<Entry> entries = read();
    QList<Entry> kept;
    for (const Entry& e : entries) {
        if (!e.belongsTo(meeting))
            kept.append(e);
    }
    if (kept.size() == entries.size())
        return {};
    return write(kept);
}

std::expected<void, PosixError> RecordingJournal::setLiveModel(const MeetingRecord::Model& model,
                                                               const MeetingFiles& meeting) const
{
    return update([&](QList<Entry>& entries) {
        for (Entry& e : entries) {
            if (e.belongsTo(meeting))
                e.liveModel = model;
        }
    });
}

std::expected<RecordingJournal::Read, PosixError>
RecordingJournal::decodeOrMoveAside(const std::function<void()>& beforeMovingAside) const
{
    Outcome outcome = readOutcome(path);
    switch (outcome.kind) {
    case Outcome::Kind::list:
        return Read{std::move(outcome.entries), false};
    case Outcome::Kind::missing:
        return Read{};
    case Outcome::Kind::failed:
        return std::unexpected(outcome.error);
    case Outcome::Kind::undecodable:
        break;
    }
    qCCritical(coreLog, "Cannot decode %s: %s", qPrintable(fileName(path)), qPrintable(outcome.text));
    if (beforeMovingAside)
        beforeMovingAside();
    if (auto moved = moveAside(); !moved)
        return std::unexpected(moved.error());
    return Read{{}, true};
}

std::expected<QString, PosixError> RecordingJournal::moveAside() const
{
    const QFileInfo info(path);
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    const QString base = info.completeBaseName() + QStringLiteral(".damaged-") + time;
    // A second damage within the same second takes "-2", "-3"...: it never replaces one set aside.
    QString target;
    for (int n = 1;; ++n) {
        target = files::joined(info.absolutePath(),
                               base + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".json"));
        auto moved = files::moveExclusive(path, target);
        if (moved)
            break;
        if (moved.error().code != EEXIST || n >= 100)
            return std::unexpected(moved.error());
    }
    qCCritical(coreLog, "%s was moved aside to %s", qPrintable(info.fileName()), qPrintable(logPrivate(target)));
    return target;
}

std::expected<void, PosixError> RecordingJournal::write(const QList<Entry>& entries) const
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::unexpected(PosixError{errno ? errno : EACCES});
    QJsonArray array;
    for (const Entry& e : entries)
        array.append(e.toJson());
    return files::writeAtomically(path, json::serialize(QJsonValue(array), json::Style::pretty));
}

} // namespace vesmar
