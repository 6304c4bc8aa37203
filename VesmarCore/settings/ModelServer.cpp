/*
 * Turns server, model and choice values into checked structs, stored text and JSON, and back.
 * Every server, whether newly made, edited through changed or read by fromJSON, passes through the
 * file-local checked, which either returns a normalised copy or nothing. Choices are named by text
 * identifiers: a built-in model has the "builtin:" prefix, a server model has its server's id, a
 * slash and its name, and ChosenModel::id picks between the two. Enum texts are spelled once in
 * the rawValue switches, and the reverse lookups search the kAll arrays with them. Failures are
 * reported through empty optionals or std::expected errors.
 */
#include "ModelServer.h"

#include "base/Json.h"
#include "network/OllamaConnection.h"

#include <QSet>

namespace vesmar {

QString rawValue(ModelRole role)
{
    switch (role) {
    case ModelRole::live:
        return QStringLiteral("live");
    case ModelRole::final:
        return QStringLiteral("final");
    case ModelRole::extracts:
        return QStringLiteral("extracts");
    }
    return {};
}

// Compares against rawValue for each listed role, so a role left out of kAllModelRoles could be
// written but not read back. The match is exact and case-sensitive: "final" reads, "Final" gives
// none.
std::optional<ModelRole> modelRoleFromRaw(const QString& raw)
{
    for (const auto role : kAllModelRoles) {
        if (rawValue(role) == raw)
            return role;
    }
    return std::nullopt;
}

QString rawValue(ModelKind kind)
{
    return kind == ModelKind::speech ? QStringLiteral("speech") : QStringLiteral("language");
}

std::optional<ModelKind> modelKindFromRaw(const QString& raw)
{
    for (const auto kind : kAllModelKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

// Live and final both turn audio into text and share the speech kind; only extracts needs a
// language model.
ModelKind kindFor(ModelRole role)
{
    return role == ModelRole::extracts ? ModelKind::language : ModelKind::speech;
}

// Matches fragments anywhere in the lower-cased name, so the order of the tests decides. An
// unrecognised name, even an empty one, counts as a language model.
std::optional<ModelKind> modelKind::guess(const QString& name)
{
    const QString lower = name.toLower();
    const auto containsAny = [&](std::initializer_list<const char*> parts) {
        return std::any_of(parts.begin(), parts.end(), [&](const char* p) { return lower.contains(QLatin1String(p)); });
    };
    // Must come before the speech test: "speech-tts" contains fragments of both lists and has to
    // end as none, not as speech.
    if (containsAny({"embed", "rerank", "tts", "dall-e", "image", "moderation", "vision-only"}))
        return std::nullopt;
    // "Whisper-Large" becomes "whisper-large" and matches here, while "llama3" matches neither
    // list and falls through to language.
    if (containsAny({"whisper", "transcribe", "parakeet", "speech", "stt", "asr"}))
        return ModelKind::speech;
    return ModelKind::language;
}

namespace builtInModel {

// These texts become part of the choice identifiers, so changing one stops identifiers saved
// earlier from matching in fromID.
QString rawValue(BuiltInModel model)
{
    switch (model) {
    case BuiltInModel::parakeetV3:
        return QStringLiteral("parakeet-v3");
    case BuiltInModel::whisperLargeV3:
        return QStringLiteral("whisper-large-v3");
    case BuiltInModel::whisperTurbo:
        return QStringLiteral("whisper-turbo");
    case BuiltInModel::extractsDefault:
        return QStringLiteral("extracts-default");
    }
    return {};
}

std::optional<BuiltInModel> fromRaw(const QString& raw)
{
    for (const auto model : kAllBuiltInModels) {
        if (rawValue(model) == raw)
            return model;
    }
    return std::nullopt;
}

// Raw values hold no slash, and a server model's identifier has one, so the two sorts of
// identifier cannot collide.
QString id(BuiltInModel model)
{
    return QStringLiteral("builtin:") + rawValue(model);
}

std::optional<BuiltInModel> fromID(const QString& choiceID)
{
    for (const auto model : kAllBuiltInModels) {
        if (id(model) == choiceID)
            return model;
    }
    return std::nullopt;
}

ModelRole role(BuiltInModel model)
{
    switch (model) {
    case BuiltInModel::parakeetV3:
        return ModelRole::live;
    case BuiltInModel::whisperLargeV3:
    case BuiltInModel::whisperTurbo:
        return ModelRole::final;
    case BuiltInModel::extractsDefault:
        return ModelRole::extracts;
    }
    return ModelRole::live;
}

// Has a value just for the two models whose role is final; the others give none.
std::optional<FinalModel> finalModel(BuiltInModel model)
{
    switch (model) {
    case BuiltInModel::whisperLargeV3:
        return FinalModel::largeV3;
    case BuiltInModel::whisperTurbo:
        return FinalModel::turbo;
    default:
        return std::nullopt;
    }
}

BuiltInModel forFinalModel(FinalModel model)
{
    return model == FinalModel::turbo ? BuiltInModel::whisperTurbo : BuiltInModel::whisperLargeV3;
}

} // namespace builtInModel

namespace {

// The checks every saved server passes, whether made, changed or read back.
std::optional<ModelServer> checked(ModelServer server)
{
    // Trimming comes before the empty test, so a label of spaces is refused and " Office " is kept
    // as "Office".
    server.label = server.label.trimmed();
    // The slash is refused because ServerModel::id joins server id and name with one. If it were
    // allowed, server "a/b" with model "c" and server "a" with model "b/c" would both give
    // "a/b/c".
    if (server.label.isEmpty() || server.id.isEmpty() || server.id.contains(QLatin1Char('/')))
        return std::nullopt;
    // A server on this machine is tested as an own server, but keeps its own place.
    const OffMacPlace testedPlace = isOnThisMac(server.address) ? OffMacPlace(OffMacPlace::ownServer) : server.place;
    if (!testedPlace.accepts(server.address))
        return std::nullopt;
    // The Ollama mark is kept only for an address that passes the local Ollama test; otherwise the
    // whole server is refused rather than the mark being cleared.
    if (server.isOllama && !OllamaOffer::isLocalOllama(server.address))
        return std::nullopt;
    server.listed = std::max(server.listed, 0);
    return server;
}

QString addressText(const QUrl& address)
{
    return address.toString(QUrl::FullyEncoded);
}

} // namespace

std::optional<ModelServer> ModelServer::make(const QString& id, const QUrl& address, OffMacPlace place,
                                             const QString& label, bool hasKey, int listed, bool isOllama)
{
    return checked(ModelServer{id, address, place, label, hasKey, listed, isOllama});
}

// Works on a copy, so a refused change leaves this server as it was. The id, address, place and
// key flag cannot be changed here, and the full checks run again even when no change is set.
std::optional<ModelServer> ModelServer::changed(const Changes& changes) const
{
    ModelServer copy = *this;
    if (changes.label)
        copy.label = *changes.label;
    if (changes.listed)
        copy.listed = *changes.listed;
    if (changes.isOllama)
        copy.isOllama = *changes.isOllama;
    return checked(std::move(copy));
}

bool ModelServer::isOnThisMac() const
{
    return vesmar::isOnThisMac(address);
}

// Reports missingOrMistyped when a member cannot be read, and notAServer when all members read but
// the checks refuse the combination, such as a blank label.
std::expected<ModelServer, ModelServer::DecodeError> ModelServer::fromJSON(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(DecodeError::missingOrMistyped);
    const QJsonObject o = value.toObject();
    const auto id = json::readString(o.value(QStringLiteral("id")));
    const auto addressText = json::readString(o.value(QStringLiteral("address")));
    const auto placeText = json::readString(o.value(QStringLiteral("place")));
    const auto label = json::readString(o.value(QStringLiteral("label")));
    if (!id || !addressText || !placeText || !label)
        return std::unexpected(DecodeError::missingOrMistyped);
    const QUrl address(*addressText, QUrl::StrictMode);
    const auto place = OffMacPlace::fromRawValue(*placeText);
    if (!address.isValid() || !place)
        return std::unexpected(DecodeError::missingOrMistyped);

    // Optional members: missing or null read as their defaults, another type fails.
    const auto optionalBool = [&](const char* key) -> std::optional<bool> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return false;
        return json::readBool(v);
    };
    const auto hasKey = optionalBool("hasKey");
    const auto isOllama = optionalBool("isOllama");
    std::optional<std::int64_t> listed = 0;
    if (const QJsonValue v = o.value(QStringLiteral("listed")); !v.isUndefined() && !v.isNull())
        listed = json::readInteger(v);
    if (!hasKey || !isOllama || !listed)
        return std::unexpected(DecodeError::missingOrMistyped);
    // Clamped while still 64 bits wide, because narrowing first could wrap: 5000000000 becomes
    // 2147483647, and -3 becomes 0.
    const int count = int(std::clamp<std::int64_t>(*listed, 0, std::numeric_limits<int>::max()));

    auto server = make(*id, address, *place, *label, *hasKey, count, *isOllama);
    if (!server)
        return std::unexpected(DecodeError::notAServer);
    return *server;
}

QJsonObject ModelServer::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("address"), addressText(address)},
        {QStringLiteral("place"), place.rawValue()},
        {QStringLiteral("label"), label},
        {QStringLiteral("hasKey"), hasKey},
        {QStringLiteral("listed"), listed},
        {QStringLiteral("isOllama"), isOllama},
    };
}

// Stores the trimmed name, so " m " and "m" give the same identifier.
std::optional<ServerModel> ServerModel::make(const QString& serverID, const QString& name, ModelKind kind)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || serverID.isEmpty())
        return std::nullopt;
    return ServerModel{serverID, trimmed, kind};
}

std::expected<ServerModel, ServerModel::DecodeError> ServerModel::fromJSON(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(DecodeError::missingOrMistyped);
    const QJsonObject o = value.toObject();
    const auto serverID = json::readString(o.value(QStringLiteral("serverID")));
    const auto name = json::readString(o.value(QStringLiteral("name")));
    const auto kindText = json::readString(o.value(QStringLiteral("kind")));
    // An unknown kind text ends up as none, just like a missing one, and fails as
    // missingOrMistyped below.
    const auto kind = kindText ? modelKindFromRaw(*kindText) : std::nullopt;
    if (!serverID || !name || !kind)
        return std::unexpected(DecodeError::missingOrMistyped);
    auto model = make(*serverID, *name, *kind);
    if (!model)
        return std::unexpected(DecodeError::notAModel);
    return *model;
}

QJsonObject ServerModel::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("serverID"), serverID},
        {QStringLiteral("name"), name},
        {QStringLiteral("kind"), rawValue(kind)},
    };
}

// Names ["b", " a ", "a", ""] with saved models b and c give three rows: b listed and saved, a
// listed only, c saved only. Server ids are not compared, so the caller should pass the saved
// models of a single server.
QList<ListedModel> ListedModel::list(const QStringList& names, const QList<ServerModel>& saved)
{
    QList<ListedModel> rows;
    QSet<QString> seen;
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        std::optional<ServerModel> match;
        for (const ServerModel& model : saved) {
            if (model.name == name) {
                match = model;
                break;
            }
        }
        rows.append(ListedModel{name, match, true});
    }
    for (const ServerModel& model : saved) {
        // The set holds trimmed listed names, so a saved model already matched above does not get
        // a second row.
        if (!seen.contains(model.name))
            rows.append(ListedModel{model.name, model, false});
    }
    return rows;
}

std::optional<OffMacModel> ServerTarget::offMacModel() const
{
    return OffMacModel::make(model.name, server.place, server.label, server.address);
}

MeetingRecord::Model ServerTarget::recordModel() const
{
    // An empty result from offMacModel leaves just the model name in the record, with no place or
    // address.
    if (const auto offMac = offMacModel()) {
        return MeetingRecord::Model(offMac->name, QString(), QString(),
                                    offMac->place == OffMacPlace::cloud ? QStringLiteral("cloud") : QStringLiteral("server"),
                                    addressText(offMac->address));
    }
    return MeetingRecord::Model(model.name, QString(), QString());
}

QString ChosenModel::id() const
{
    if (const auto* builtIn = std::get_if<BuiltInModel>(&value))
        return builtInModel::id(*builtIn);
    // The variant has two alternatives, so once the built-in test fails this one holds the server
    // target.
    return std::get<ServerTarget>(value).model.id();
}

} // namespace vesmar
