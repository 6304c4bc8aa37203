#include "MeetingRecord.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "finalpass/FinalTranscript.h"
#include "recording/RecordingSession.h"

#include <QJsonArray>

#include <algorithm>
#include <tuple>

namespace vesmar {
namespace {

using Failure = MeetingJSON::Failure;

std::unexpected<Failure> decodeFailure(const QString& key)
{
    return std::unexpected(Failure{Failure::Kind::decodeFailed, 0, key});
}

// An optional text: absent, or a text; anything else fails.
bool readOptionalString(const QJsonObject& object, QLatin1String key, std::optional<QString>& out)
{
    const auto value = json::present(object, key);
    if (!value)
        return true;
    out = json::readString(*value);
    return out.has_value();
}

void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<QJsonValue>& value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace

MeetingRecord::KeptField MeetingRecord::KeptField::read(const QJsonObject& object, QStringView key, const char* label)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (value.isString())
        return {value};
    if (label)
        qCInfo(coreLog, "A model's %s in a meeting's JSON is not a string; kept as it is", label);
    return {value};
}

MeetingRecord::Model::Model(QString name, QString licence, QString attribution, const std::optional<QString>& place,
                            const std::optional<QString>& address)
    : name(std::move(name))
    , licence(std::move(licence))
    , attribution(std::move(attribution))
{
    setPlace(place);
    setAddress(address);
}

std::optional<QString> MeetingRecord::Model::place() const
{
    return placeField.value ? json::readString(*placeField.value) : std::nullopt;
}

void MeetingRecord::Model::setPlace(const std::optional<QString>& place)
{
    placeField.value = place ? std::optional<RawJSON>(*place) : std::nullopt;
}

std::optional<QString> MeetingRecord::Model::address() const
{
    return addressField.value ? json::readString(*addressField.value) : std::nullopt;
}

void MeetingRecord::Model::setAddress(const std::optional<QString>& address)
{
    addressField.value = address ? std::optional<RawJSON>(*address) : std::nullopt;
}

bool MeetingRecord::Model::isOffMac() const
{
    return placeField.value.has_value() || addressField.value.has_value();
}

QJsonObject MeetingRecord::Model::toJson() const
{
    QJsonObject object{{QStringLiteral("name"), name},
                       {QStringLiteral("licence"), licence},
                       {QStringLiteral("attribution"), attribution}};
    insertIfPresent(object, QStringLiteral("place"), placeField.value);
    insertIfPresent(object, QStringLiteral("address"), addressField.value);
    return object;
}

std::expected<MeetingRecord::Model, MeetingJSON::Failure> MeetingRecord::Model::fromJson(const QJsonValue& value,
                                                                                         const QString& key)
{
    if (!value.isObject())
        return decodeFailure(key);
    const QJsonObject object = value.toObject();
    const auto name = json::readString(object.value(QLatin1String("name")));
    const auto licence = json::readString(object.value(QLatin1String("licence")));
    const auto attribution = json::readString(object.value(QLatin1String("attribution")));
    if (!name || !licence || !attribution)
        return decodeFailure(key);
    Model model;
    model.name = *name;
    model.licence = *licence;
    model.attribution = *attribution;
    model.placeField = KeptField::read(object, u"place", "place");
    model.addressField = KeptField::read(object, u"address", "address");
    return model;
}

QJsonValue MeetingRecord::MixLevels::toJson() const
{
    if (kept)
        return *kept;
    QJsonObject object;
    if (mic)
        object.insert(QStringLiteral("mic"), *mic);
    if (call)
        object.insert(QStringLiteral("call"), *call);
    return object;
}

MeetingRecord::MixLevels MeetingRecord::MixLevels::fromJson(const QJsonValue& value)
{
    MixLevels levels;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        levels.mic = json::readDouble(object.value(QLatin1String("mic")));
        levels.call = json::readDouble(object.value(QLatin1String("call")));
        if (levels.mic && levels.call)
            return levels;
    }
    qCInfo(coreLog, "A meeting's mixLevels does not read in full; kept as it is");
    levels.kept = value;
    return levels;
}

void MeetingRecord::setTitle(const std::optional<MeetingTitle::Fields>& fields)
{
    title = fields ? fields->title : std::nullopt;
    titleSource = fields ? fields->source : std::nullopt;
}

QJsonObject MeetingRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("schemaVersion"), static_cast<qint64>(schemaVersion)},
                       {QStringLiteral("startedAt"), json::formatDate(startedAt)},
                       {QStringLiteral("language"), language},
                       {QStringLiteral("audioFile"), audioFile}};
    if (live) {
        QJsonObject liveObject{{QStringLiteral("model"), live->model.toJson()},
                               {QStringLiteral("segments"), Segment::listToJson(live->segments)}};
        insertIfPresent(liveObject, QStringLiteral("incomplete"), live->incomplete);
        object.insert(QStringLiteral("live"), liveObject);
    }
    insertIfPresent(object, QStringLiteral("gaps"), gaps);
    insertIfPresent(object, QStringLiteral("zeroSignal"), zeroSignal);
    insertIfPresent(object, QStringLiteral("stopReason"), stopReason);
    insertIfPresent(object, QStringLiteral("final"), final);
    insertIfPresent(object, QStringLiteral("title"), title);
    insertIfPresent(object, QStringLiteral("titleSource"), titleSource);
    insertIfPresent(object, QStringLiteral("audioRemovedAt"), audioRemovedAt);
    if (imported) {
        object.insert(QStringLiteral("imported"),
                      QJsonObject{{QStringLiteral("fileName"), imported->fileName},
                                  {QStringLiteral("importedAt"), json::formatDate(imported->importedAt)},
                                  {QStringLiteral("dateSource"), imported->dateSource}});
    }
    insertIfPresent(object, QStringLiteral("corrections"), corrections);
    insertIfPresent(object, QStringLiteral("callAudioFile"), callAudioFile);
    insertIfPresent(object, QStringLiteral("micAudioFile"), micAudioFile);
    if (mixLevels)
        object.insert(QStringLiteral("mixLevels"), mixLevels->toJson());
    return object;
}

std::expected<QByteArray, MeetingJSON::Failure> MeetingRecord::encoded() const
{
    return MeetingJSON::encoded(toJson());
}

std::expected<void, MeetingJSON::Failure> MeetingRecord::write(const QString& path) const
{
    const auto bytes = encoded();
    if (!bytes)
        return std::unexpected(bytes.error());
    MeetingJSON::FileLock lock(path);
    const auto written = files::writeAtomically(path, *bytes);
    if (!written)
        return std::unexpected(Failure{Failure::Kind::writeFailed, written.error().code});
    return {};
}

std::expected<MeetingRecord, MeetingJSON::Failure> MeetingRecord::fromJson(const QJsonObject& object)
{
    MeetingRecord record;
    const auto schemaVersion = json::readInteger(object.value(QLatin1String("schemaVersion")));
    if (!schemaVersion)
        return decodeFailure(QStringLiteral("schemaVersion"));
    record.schemaVersion = *schemaVersion;
    const auto startedAt = json::readDateWithOffset(object.value(QLatin1String("startedAt")));
    if (!startedAt)
        return decodeFailure(QStringLiteral("startedAt"));
    record.startedAt = *startedAt;
    const auto language = json::readString(object.value(QLatin1String("language")));
    if (!language)
        return decodeFailure(QStringLiteral("language"));
    record.language = *language;
    const auto audioFile = json::readString(object.value(QLatin1String("audioFile")));
    if (!audioFile)
        return decodeFailure(QStringLiteral("audioFile"));
    record.audioFile = *audioFile;

    if (const auto live = json::present(object, QLatin1String("live"))) {
        if (!live->isObject())
            return decodeFailure(QStringLiteral("live"));
        const QJsonObject liveObject = live->toObject();
        auto model = Model::fromJson(liveObject.value(QLatin1String("model")), QStringLiteral("live.model"));
        if (!model)
            return std::unexpected(model.error());
        const auto segments = Segment::listFromJson(liveObject.value(QLatin1String("segments")));
        if (!segments)
            return decodeFailure(QStringLiteral("live.segments"));
        Live value{*model, *segments, std::nullopt};
        if (!readOptionalString(liveObject, QLatin1String("incomplete"), value.incomplete))
            return decodeFailure(QStringLiteral("live.incomplete"));
        record.live = std::move(value);
    }
    // The nested records are read by their own types' rules: a gap or span whose keys do
    // not read, a stop reason that is not one of its cases, or a final transcript that does
    // not read fails the whole record. The corrections journal never fails to read: a broken
    // one is the corrections' own unreadable state.
    for (const auto& [key, field, readsElement] :
         {std::tuple{QLatin1String("gaps"), &record.gaps,
                     +[](const QJsonValue& v) { return v.isObject() && audioGapFromJson(v.toObject()).has_value(); }},
          std::tuple{QLatin1String("zeroSignal"), &record.zeroSignal,
                     +[](const QJsonValue& v) { return v.isObject() && audioSpanFromJson(v.toObject()).has_value(); }}}) {
        if (const auto value = json::present(object, key)) {
            const QJsonArray elements = value->toArray();
            if (!value->isArray() || !std::all_of(elements.begin(), elements.end(), readsElement))
                return decodeFailure(key);
            *field = *value;
        }
    }
    if (const auto value = json::present(object, QLatin1String("final"))) {
        if (!FinalTranscript::fromJson(*value))
            return decodeFailure(QStringLiteral("final"));
        record.final = *value;
    }
    if (const auto value = json::present(object, QLatin1String("corrections")))
        record.corrections = *value;
    if (const auto value = json::present(object, QLatin1String("stopReason"))) {
        const auto text = json::readString(*value);
        if (!text || !vesmar::stopReason(*text))
            return decodeFailure(QStringLiteral("stopReason"));
        record.stopReason = *text;
    }
    for (const auto& [key, field] : {std::pair{QLatin1String("title"), &record.title},
                                     std::pair{QLatin1String("titleSource"), &record.titleSource},
                                     std::pair{QLatin1String("audioRemovedAt"), &record.audioRemovedAt},
                                     std::pair{QLatin1String("callAudioFile"), &record.callAudioFile},
                                     std::pair{QLatin1String("micAudioFile"), &record.micAudioFile}}) {
        if (!readOptionalString(object, key, *field))
            return decodeFailure(key);
    }
    if (const auto imported = json::present(object, QLatin1String("imported"))) {
        const QJsonObject importedObject = imported->toObject();
        const auto fileName = json::readString(importedObject.value(QLatin1String("fileName")));
        const auto importedAt = json::readDateWithOffset(importedObject.value(QLatin1String("importedAt")));
        const auto dateSource = json::readString(importedObject.value(QLatin1String("dateSource")));
        if (!imported->isObject() || !fileName || !importedAt || !dateSource)
            return decodeFailure(QStringLiteral("imported"));
        record.imported = Imported{*fileName, *importedAt, *dateSource};
    }
    if (const auto mixLevels = json::present(object, QLatin1String("mixLevels")))
        record.mixLevels = MixLevels::fromJson(*mixLevels);
    return record;
}

std::expected<MeetingRecord, MeetingJSON::Failure> MeetingRecord::read(const QString& path)
{
    const auto object = MeetingJSON::read(path);
    if (!object)
        return std::unexpected(object.error());
    return fromJson(*object);
}

} // namespace vesmar
