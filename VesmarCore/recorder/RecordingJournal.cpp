#include "RecordingJournal.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"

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

} // namespace

RecordingJournal RecordingJournal::standard()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Vesmar/recordings-in-progress.json")};
}

QList<RecordingJournal::Entry> RecordingJournal::read() const
{
    const auto bytes = files::readAll(path);
    if (!bytes) {
        if (bytes.error().code != ENOENT)
            qCWarning(coreLog, "Cannot read the recordings in progress: %s", qPrintable(errorLogText(bytes.error())));
        return {};
    }
    const auto undecodable = [](const QString& decoderText) {
        qCWarning(coreLog, "Cannot read the recordings in progress: %s",
                   qPrintable(errorLogText(JournalError{decoderText})));
        return QList<Entry>{};
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return undecodable(errorLogText(json::ParseError{parseError.error, parseError.offset}));
    if (!document.isArray())
        return undecodable(errorLogText(EntryDecodeError{1}));
    QList<Entry> entries;
    for (const QJsonValue& value : document.array()) {
        auto entry = decodeEntry(value);
        if (!entry)
            return undecodable(errorLogText(EntryDecodeError{2}));
        entries.append(std::move(*entry));
    }
    return entries;
}

} // namespace vesmar
