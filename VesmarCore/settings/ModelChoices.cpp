/*
 * Holds the saved servers, their models and the model chosen for each role, and turns them into
 * JSON text and back. Choices refer to models by id, so the methods that take models away call
 * dropUnsavedChoices, which clears the choices left without a model. chosenModel turns the stored
 * choices into one model to use: it tests the language's choice and then the default with usable,
 * and ends at a built-in model. The changes are made in memory only, and the caller has to store
 * jsonText afterwards.
 */
#include "ModelChoices.h"

#include "base/Json.h"
#include "base/Log.h"
#include "network/OllamaConnection.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

namespace vesmar {

namespace {

struct ChoicesReadError {
    enum Code { notJSON = 1, notAnObject, serversNotAnArray, modelsNotAnArray } code = notJSON;
};
ErrorIdentity errorIdentity(const ChoicesReadError& e)
{
    return coreErrorIdentity("ModelChoices.ReadError", e.code);
}

const QString kFinal = QStringLiteral("final");
const QString kExtracts = QStringLiteral("extracts");

} // namespace

// Reads what it can: a value that is not an object gives an empty assignment, and an unreadable
// language map still leaves the default model.
RoleAssignment RoleAssignment::fromJSON(const QJsonValue& value)
{
    RoleAssignment assignment;
    if (!value.isObject())
        return assignment;
    const QJsonObject o = value.toObject();
    assignment.defaultModel = json::readString(o.value(QStringLiteral("defaultModel")));
    const QJsonValue languages = o.value(QStringLiteral("languages"));
    if (languages.isObject()) {
        QMap<QString, QString> map;
        const QJsonObject object = languages.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A map of text to text: one entry of another type makes it unreadable.
            if (!it.value().isString())
                return RoleAssignment{assignment.defaultModel, {}};
            map.insert(it.key(), it.value().toString());
        }
        assignment.languages = std::move(map);
    }
    return assignment;
}

QJsonObject RoleAssignment::toJSON() const
{
    QJsonObject languagesObject;
    for (auto it = languages.begin(); it != languages.end(); ++it)
        languagesObject.insert(it.key(), it.value());
    QJsonObject o{{QStringLiteral("languages"), languagesObject}};
    if (defaultModel)
        o.insert(QStringLiteral("defaultModel"), *defaultModel);
    return o;
}

QJsonObject ModelChoices::toJSON() const
{
    QJsonArray serversArray;
    for (const ModelServer& s : servers)
        serversArray.append(s.toJSON());
    QJsonArray modelsArray;
    for (const ServerModel& m : models)
        modelsArray.append(m.toJSON());
    return QJsonObject{
        {kExtracts, extracts.toJSON()},
        {kFinal, final.toJSON()},
        {QStringLiteral("models"), modelsArray},
        {QStringLiteral("servers"), serversArray},
    };
}

std::optional<QString> ModelChoices::jsonText() const
{
    // Serialising an in-memory JSON object cannot fail here.
    return QString::fromUtf8(json::serialize(toJSON(), json::Style::compact));
}

// No text means that nothing was saved and gives empty choices, while a text that cannot be read
// as a whole gives no choices at all, so the caller can tell the two apart. Single entries that do
// not read are left out and counted.
ModelChoices::ReadResult ModelChoices::read(const std::optional<QString>& text)
{
    if (!text)
        return {ModelChoices{}, 0};

    const auto fail = [](ChoicesReadError::Code code) {
        qCWarning(coreLog, "Saved models do not read: %s", qUtf8Printable(errorLogText(ChoicesReadError{code})));
        return ReadResult{std::nullopt, 0};
    };
    const auto object = json::parseObject(text->toUtf8());
    if (!object) {
        return fail(object.error().code == json::ParseError::notAnObject ? ChoicesReadError::notAnObject
                                                                          : ChoicesReadError::notJSON);
    }
    const QJsonValue serversValue = object->value(QStringLiteral("servers"));
    const QJsonValue modelsValue = object->value(QStringLiteral("models"));
    // Absent or null: none saved.
    const auto absent = [](const QJsonValue& v) { return v.isUndefined() || v.isNull(); };
    if (!absent(serversValue) && !serversValue.isArray())
        return fail(ChoicesReadError::serversNotAnArray);
    if (!absent(modelsValue) && !modelsValue.isArray())
        return fail(ChoicesReadError::modelsNotAnArray);
    const QJsonArray serverEntries = serversValue.toArray();
    const QJsonArray modelEntries = modelsValue.toArray();

    ModelChoices choices;
    // Servers are read before models, because a model is kept only if its server was. In both
    // lists the first readable entry with an id wins.
    QSet<QString> serverIDs;
    for (const QJsonValue& entry : serverEntries) {
        const auto server = ModelServer::fromJSON(entry);
        if (server && !serverIDs.contains(server->id)) {
            serverIDs.insert(server->id);
            choices.servers.append(*server);
        }
    }
    QSet<QString> modelIDs;
    for (const QJsonValue& entry : modelEntries) {
        const auto parsed = ServerModel::fromJSON(entry);
        if (parsed && serverIDs.contains(parsed->serverID) && !modelIDs.contains(parsed->id())) {
            modelIDs.insert(parsed->id());
            choices.models.append(*parsed);
        }
    }
    // Counts the entries left out for whatever reason. With 3 server entries, one a duplicate, and
    // 4 model entries, one of an unknown server, it is 7 - 2 - 3 = 2.
    const int skipped = int(serverEntries.size() + modelEntries.size() - choices.servers.size() - choices.models.size());
    if (skipped > 0)
        qCWarning(coreLog, "Saved models: %d entries do not read", skipped);

    choices.final = RoleAssignment::fromJSON(object->value(kFinal));
    choices.extracts = RoleAssignment::fromJSON(object->value(kExtracts));
    // Runs once models and assignments are both in place. The choices it drops are not part of the
    // skipped count.
    choices.dropUnsavedChoices();
    return {std::move(choices), skipped};
}

// The pointer goes into the servers list and must not be used after that list changes. Null means
// that no server has the id.
const ModelServer* ModelChoices::server(const QString& id) const
{
    for (const ModelServer& s : servers) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

QList<ServerModel> ModelChoices::modelsOf(const QString& serverID) const
{
    QList<ServerModel> result;
    for (const ServerModel& m : models) {
        if (m.serverID == serverID)
            result.append(m);
    }
    return result;
}

std::optional<ServerTarget> ModelChoices::serverTarget(const QString& modelID) const
{
    for (const ServerModel& m : models) {
        if (m.id() == modelID) {
            if (const ModelServer* s = server(m.serverID))
                return ServerTarget{m, *s};
            return std::nullopt;
        }
    }
    return std::nullopt;
}

RoleAssignment ModelChoices::assignment(ModelRole role) const
{
    switch (role) {
    case ModelRole::final:
        return final;
    case ModelRole::extracts:
        return extracts;
    case ModelRole::live:
        break;
    }
    return {};
}

// Null for the live role, which has no stored assignment, so a caller has to test the pointer or
// rule live out first.
RoleAssignment* ModelChoices::mutableAssignment(ModelRole role)
{
    switch (role) {
    case ModelRole::final:
        return &final;
    case ModelRole::extracts:
        return &extracts;
    case ModelRole::live:
        break;
    }
    return nullptr;
}

bool ModelChoices::usesBuiltInExtracts() const
{
    const QString builtIn = builtInModel::id(BuiltInModel::extractsDefault);
    // No default counts as built-in, because chosenModel then falls back to that model.
    if (!extracts.defaultModel || *extracts.defaultModel == builtIn)
        return true;
    // A QMap iterator gives the value, so the test sees model ids, not language codes.
    return std::any_of(extracts.languages.begin(), extracts.languages.end(),
                       [&](const QString& id) { return id == builtIn; });
}

void ModelChoices::dropUnsavedChoices()
{
    // Valid ids are those of the saved models and of the built-in ones. Whether a model fits the
    // role is not checked here; usable does that when a model is chosen.
    QSet<QString> valid;
    for (const ServerModel& m : models)
        valid.insert(m.id());
    for (const auto model : kAllBuiltInModels)
        valid.insert(builtInModel::id(model));

    int dropped = 0;
    for (RoleAssignment* a : {&final, &extracts}) {
        if (a->defaultModel && !valid.contains(*a->defaultModel)) {
            a->defaultModel.reset();
            ++dropped;
        }
        for (auto it = a->languages.begin(); it != a->languages.end();) {
            if (!valid.contains(it.value())) {
                // erase gives the next entry, so the iterator is moved on by hand only when
                // nothing was erased.
                it = a->languages.erase(it);
                ++dropped;
            } else {
                ++it;
            }
        }
    }
    if (dropped > 0)
        qCInfo(coreLog, "Model choices dropped, their model no longer saved: %d", dropped);
}

// Taking out a server with the same id first makes this a replacement. removeServer also clears
// the choices of its old models, whereas replaceServerModels keeps those of models that stay.
void ModelChoices::addServer(const ModelServer& newServer, const QList<ServerModel>& newModels)
{
    removeServer(newServer.id);
    servers.append(newServer);
    QSet<QString> appended;
    for (const ServerModel& m : newModels) {
        if (m.serverID == newServer.id && !appended.contains(m.id())) {
            appended.insert(m.id());
            models.append(m);
        }
    }
}

void ModelChoices::removeServer(const QString& id)
{
    servers.removeIf([&](const ModelServer& s) { return s.id == id; });
    models.removeIf([&](const ServerModel& m) { return m.serverID == id; });
    dropUnsavedChoices();
}

void ModelChoices::relabelServer(const QString& id, const QString& label)
{
    for (ModelServer& s : servers) {
        if (s.id == id) {
            if (auto relabelled = s.changed({.label = label}))
                s = *relabelled;
            return;
        }
    }
}

// True only when the saved count changed. An unknown id, a change that is refused and an equal
// count all give false, which tells the caller that there is nothing to store.
bool ModelChoices::setListedCount(const QString& id, int listedCount)
{
    for (ModelServer& s : servers) {
        if (s.id != id)
            continue;
        const auto counted = s.changed({.listed = listedCount});
        if (!counted || counted->listed == s.listed)
            return false;
        s = *counted;
        return true;
    }
    return false;
}

// The new models are in place before the choices are checked, so the choice of a model in both the
// old and the new list can stay. If the server had a and b and the new list is a and c, a choice
// of b is dropped. An unknown server gives false and changes nothing.
bool ModelChoices::replaceServerModels(const QList<ServerModel>& newModels, const QString& serverID, int listedCount)
{
    auto it = std::find_if(servers.begin(), servers.end(), [&](const ModelServer& s) { return s.id == serverID; });
    if (it == servers.end())
        return false;
    if (auto counted = it->changed({.listed = listedCount}))
        *it = *counted;
    else
        qCWarning(coreLog, "A saved server no longer passes its checks; its count of listed models stays");

    QList<ServerModel> kept;
    QSet<QString> ids;
    for (const ServerModel& m : newModels) {
        if (m.serverID == serverID && !ids.contains(m.id())) {
            ids.insert(m.id());
            kept.append(m);
        }
    }
    models.removeIf([&](const ServerModel& m) { return m.serverID == serverID; });
    models.append(kept);
    dropUnsavedChoices();

    // A model can keep its id and change its kind, which dropUnsavedChoices does not notice. If
    // the default for the extracts is now a speech model, it is reset here. Ids not in this map,
    // such as those of built-in models or other servers, are left alone.
    QHash<QString, ModelKind> kinds;
    for (const ServerModel& m : kept)
        kinds.insert(m.id(), m.kind);
    int dropped = 0;
    const auto dropWrongKind = [&](RoleAssignment& a, ModelKind wrong) {
        const auto isWrong = [&](const QString& id) {
            const auto found = kinds.constFind(id);
            return found != kinds.constEnd() && *found == wrong;
        };
        if (a.defaultModel && isWrong(*a.defaultModel)) {
            a.defaultModel.reset();
            ++dropped;
        }
        for (auto entry = a.languages.begin(); entry != a.languages.end();) {
            if (isWrong(entry.value())) {
                entry = a.languages.erase(entry);
                ++dropped;
            } else {
                ++entry;
            }
        }
    };
    dropWrongKind(final, ModelKind::language);
    dropWrongKind(extracts, ModelKind::speech);
    if (dropped > 0)
        qCInfo(coreLog, "Model choices dropped, their model's kind changed: %d", dropped);
    return true;
}

// Makes the model the default for the extracts, under the local Ollama server already saved or
// under a new one. Each check comes before the change it guards, so an empty result leaves the
// choices as they were.
std::optional<ServerModel> ModelChoices::saveOllamaModel(const QString& modelName, const QStringList& listedNames,
                                                         const QString& newServerID)
{
    auto found = std::find_if(servers.begin(), servers.end(),
                              [](const ModelServer& s) { return OllamaOffer::isLocalOllama(s.address); });
    // The id is copied because the append below may move the list, after which found must not be
    // used.
    const QString serverID = found != servers.end() ? found->id : newServerID;
    const auto model = ServerModel::make(serverID, modelName, ModelKind::language);
    if (!model)
        return std::nullopt;

    if (found == servers.end()) {
        const auto server = ModelServer::make(newServerID, OllamaOffer::address(), OffMacPlace::ownServer,
                                              OllamaOffer::label, false, 0, true);
        if (!server)
            return std::nullopt;
        servers.append(*server);
    } else {
        const auto marked = found->changed({.isOllama = true});
        if (!marked) {
            qCWarning(coreLog, "The saved Ollama server no longer passes its checks; nothing was saved");
            return std::nullopt;
        }
        *found = *marked;
    }

    // replaceServerModels drops the server's models that it is not given, so the whole list goes
    // in, with the new model in place of one of the same name or at the end.
    QList<ServerModel> serverModels = modelsOf(serverID);
    const auto same = std::find_if(serverModels.begin(), serverModels.end(),
                                   [&](const ServerModel& m) { return m.name == model->name; });
    if (same != serverModels.end())
        *same = *model;
    else
        serverModels.append(*model);
    // What the server lists now: saved models it no longer lists are not counted.
    const auto listedNow = ListedModel::list(listedNames, {});
    replaceServerModels(serverModels, serverID, int(listedNow.size()));
    // Choices for single languages are not set here and still come before this default.
    extracts.defaultModel = model->id();
    return model;
}

// A built-in model must belong to the role. A server model must be saved, be of the role's kind
// and, in offline mode, run on this machine. The live role takes built-in models only.
std::optional<ChosenModel> ModelChoices::usable(const QString& choiceID, ModelRole role, bool offlineMode) const
{
    if (const auto builtIn = builtInModel::fromID(choiceID)) {
        if (builtInModel::role(*builtIn) == role)
            return ChosenModel{*builtIn};
        return std::nullopt;
    }
    if (role == ModelRole::live)
        return std::nullopt;
    const auto target = serverTarget(choiceID);
    if (!target || target->model.kind != kindFor(role))
        return std::nullopt;
    // Offline, only a server on this machine can serve.
    if (offlineMode && !target->server.isOnThisMac())
        return std::nullopt;
    return ChosenModel{*target};
}

bool ModelChoices::isUsable(const QString& choiceID, ModelRole role, bool offlineMode) const
{
    return usable(choiceID, role, offlineMode).has_value();
}

ChosenModel ModelChoices::chosenModel(ModelRole role, const std::optional<QString>& languageCode, bool offlineMode,
                                      FinalModel finalModel) const
{
    BuiltInModel fallBack = BuiltInModel::parakeetV3;
    switch (role) {
    case ModelRole::live:
        return ChosenModel{BuiltInModel::parakeetV3};
    case ModelRole::final:
        fallBack = builtInModel::forFinalModel(finalModel);
        break;
    case ModelRole::extracts:
        fallBack = BuiltInModel::extractsDefault;
        break;
    }
    const RoleAssignment a = assignment(role);
    // Holds at most two ids, the language's first. Offline, with a remote model chosen for pl and
    // a default on this machine, the first is refused and the default is returned.
    QStringList candidates;
    if (languageCode) {
        if (const auto it = a.languages.constFind(*languageCode); it != a.languages.constEnd())
            candidates.append(*it);
    }
    if (a.defaultModel)
        candidates.append(*a.defaultModel);
    for (const QString& candidate : candidates) {
        if (auto chosen = usable(candidate, role, offlineMode))
            return *chosen;
    }
    // The fallback does not go through usable, so the caller gets a model even when both choices
    // are refused.
    return ChosenModel{fallBack};
}

QString ModelChoicesSetAside::storedText() const
{
    return (nothingRead ? QStringLiteral("none:") : QStringLiteral("some:")) + key;
}

// Takes apart what storedText writes. The cut is at the first colon, so some:a:b gives the word
// some and the key a:b. Another word or an empty key is logged and gives nothing.
std::optional<ModelChoicesSetAside> ModelChoicesSetAside::read(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const qsizetype colon = text->indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString word = text->left(colon);
        const QString key = text->mid(colon + 1);
        if ((word == QLatin1String("none") || word == QLatin1String("some")) && !key.isEmpty())
            return ModelChoicesSetAside{key, word == QLatin1String("none")};
    }
    qCInfo(coreLog, "The notice of saved models set aside does not read; it is not shown");
    return std::nullopt;
}

} // namespace vesmar
