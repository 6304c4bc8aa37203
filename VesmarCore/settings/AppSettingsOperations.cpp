// The settings operations that change more than one property, and those on the model
// choices.
#include "AppSettings.h"
#include "SettingsKeys.h"

#include "base/Json.h"
#include "base/Log.h"
#include "network/OllamaConnection.h"
#include "network/ServerCall.h"

#include <QJsonArray>
#include <QUuid>

namespace vesmar {

namespace {

using namespace settingsKeys;

// A key that is needed: trimmed, and refused when nothing is left or when it cannot go into a
// request as it stands.
std::expected<QString, ModelServerError> usableKey(const std::optional<QString>& key)
{
    // There are two layers here: an error when the key cannot be sent, and an empty optional when
    // no key is left. Both come out as an error, so a caller that gets a value has a key to store.
    const auto sendable = serverCall::sendableKey(key);
    if (!sendable)
        return std::unexpected(sendable.error());
    if (!*sendable)
        return std::unexpected(ModelServerError::keyMissing());
    return **sendable;
}

} // namespace

MeetingLanguageMenu AppSettings::languageMenu(InterfaceLanguage interface) const
{
    return MeetingLanguageMenu::make(recentMeetingLanguages_, systemLanguages_, interface);
}

void AppSettings::noteRecentLanguage(TranscriptLanguage language)
{
    const QList<TranscriptLanguage> list = MeetingLanguageMenu::putFirst(language, recentMeetingLanguages_);
    setRecentMeetingLanguages(list);
    defaults_->setString(kRecentMeetingLanguages, MeetingLanguageMenu::joinRecent(list));
}

// A warning is due unless a silenced model has the same silence key as the request. silenceWarning
// compares the same key, and the two must stay alike or a silenced warning would come back.
std::optional<SendWarning> AppSettings::sendWarning(const SendRequest& request) const
{
    const QString key = request.silenceKey();
    for (const SilencedModel& silenced : silencedModels_) {
        if (silenced.silenceKey() == key)
            return std::nullopt;
    }
    return SendWarning(request);
}

void AppSettings::silenceWarning(const SendRequest& request)
{
    const QString key = request.silenceKey();
    for (const SilencedModel& silenced : silencedModels_) {
        if (silenced.silenceKey() == key)
            return;
    }
    auto list = silencedModels_;
    list.emplace_back(request);
    // The list is put in place before it is stored, because storeSilencedWarnings takes no
    // argument and reads silencedModels_.
    setSilencedModels(list);
    storeSilencedWarnings();
}

void AppSettings::unsilenceWarnings(const QString& silenceKey)
{
    auto list = silencedModels_;
    std::erase_if(list, [&](const SilencedModel& m) { return m.silenceKey() == silenceKey; });
    setSilencedModels(list);
    storeSilencedWarnings();
}

void AppSettings::storeSilencedWarnings()
{
    if (const auto text = SilencedModel::storeList(silencedModels_)) {
        defaults_->setString(kSilencedSendWarnings, *text);
    } else {
        // When no text can be made, the stored list is removed, since the old one would no longer
        // match the list in memory. silencedModels_ itself is not changed.
        defaults_->removeObject(kSilencedSendWarnings);
        qCWarning(coreLog, "Silenced send warnings forgotten: the list could not be stored");
    }
}

// Brings the setting into line with the remembered voice it points to. A setting without a
// remembered voice has nothing to look up and stays. voiceName must give nothing only for a voice
// that does not exist, because that answer clears the setting.
void AppSettings::checkThisIsMe(bool voicesUnreadable,
                                const std::function<std::optional<QString>(const QString&)>& voiceName)
{
    if (!thisIsMe_ || !thisIsMe_->remembered)
        return;
    // A voice that cannot be looked up is not taken as gone.
    if (voicesUnreadable)
        return;
    const auto name = voiceName(*thisIsMe_->remembered);
    if (!name) {
        qCInfo(coreLog, "The remembered voice chosen as \"This is me\" is gone; the setting is Nobody");
        setThisIsMe(std::nullopt);
        return;
    }
    // The old name stays when the cleaned one is empty or the same. With "Guest" stored and the
    // voice now called "Host", the setting becomes "Host" with the same remembered voice.
    const QString cleaned = ThisIsMe::cleanName(*name);
    if (cleaned.isEmpty() || cleaned == thisIsMe_->name)
        return;
    setThisIsMe(ThisIsMe{cleaned, thisIsMe_->remembered});
}

void AppSettings::addExtractTemplate(const QString& name, const QString& instruction)
{
    const ExtractTemplate added{name, instruction};
    auto list = extractTemplates_;
    // An entry with the same id is taken out before the new one is appended, so adding a template
    // again does not double it but moves it to the end.
    list.removeIf([&](const ExtractTemplate& t) { return t.id() == added.id(); });
    list.append(added);
    setExtractTemplates(list);
    storeExtractTemplates();
}

void AppSettings::removeExtractTemplate(const QString& templateID)
{
    auto list = extractTemplates_;
    list.removeIf([&](const ExtractTemplate& t) { return t.id() == templateID; });
    setExtractTemplates(list);
    storeExtractTemplates();
}

void AppSettings::storeExtractTemplates()
{
    QJsonArray array;
    for (const ExtractTemplate& t : extractTemplates_)
        array.append(QJsonObject{{QStringLiteral("name"), t.name}, {QStringLiteral("instruction"), t.instruction}});
    defaults_->setString(kExtractTemplates, QString::fromUtf8(json::serialize(array, json::Style::compact)));
}

// The key goes into the key store before the base is saved. If the key is missing, unusable or
// cannot be stored, that error is returned and the settings keep what they held.
std::expected<void, SettingsKeyFailure> AppSettings::connectKnowledgeBase(const KnowledgeBase& base,
                                                                        const std::optional<QString>& key,
                                                                        ServerKeyStore& keys)
{
    if (base.hasKey) {
        const auto trimmed = usableKey(key);
        if (!trimmed)
            return std::unexpected(trimmed.error());
        if (auto stored = keys.setKey(*trimmed, KnowledgeBase::keyAccount); !stored)
            return std::unexpected(stored.error());
    }
    // Without a key, the key store is not touched: a key stored earlier stays.
    storeKnowledgeBase(base);
    qCInfo(coreLog, "Knowledge base connected");
    return {};
}

void AppSettings::storeKnowledgeBase(const KnowledgeBase& base)
{
    setKnowledgeBase(base);
    if (const auto text = base.encoded())
        defaults_->setString(kKnowledgeBase, *text);
}

// The key is removed first: if that fails, the base stays connected with hasKey still set, and the
// call can be repeated. With no base connected there is nothing to do, and that counts as success.
std::expected<void, SettingsKeyFailure> AppSettings::disconnectKnowledgeBase(ServerKeyStore& keys)
{
    if (!knowledgeBase_)
        return {};
    if (knowledgeBase_->hasKey) {
        if (auto removed = keys.removeKey(KnowledgeBase::keyAccount); !removed)
            return std::unexpected(removed.error());
    }
    setKnowledgeBase(std::nullopt);
    defaults_->removeObject(kKnowledgeBase);
    qCInfo(coreLog, "Knowledge base disconnected");
    return {};
}

// Without a base, or with the mark already set, nothing is written.
void AppSettings::changeKnowledgeBase()
{
    if (knowledgeBase_ && !knowledgeBase_->removingCopies)
        storeKnowledgeBase(knowledgeBase_->markedRemovingCopies());
}

void AppSettings::dismissKnowledgeBaseSetAside()
{
    setKnowledgeBaseSetAside(std::nullopt);
}

QString AppSettings::defaultMeetingsFolder() const
{
    return folders_.defaultFolder();
}

MeetingsFolder AppSettings::currentMeetingsFolder() const
{
    // Both paths go through storedPath, so that they are compared in the same form.
    return MeetingsFolder{meetingsFolder_, MeetingsFolder::storedPath(meetingsFolder_)
                                               == MeetingsFolder::storedPath(defaultMeetingsFolder())};
}

FolderLocation AppSettings::meetingsFolderLocation() const
{
    return FolderLocation::of(meetingsFolder_, folders_);
}

// Keeps the folder that was left as the previous one. Going from A to B makes A the previous
// folder, and going on to C makes it B. Going from B back to A clears it instead, because the new
// folder is then the previous one itself. Choosing the current folder changes nothing.
void AppSettings::chooseMeetingsFolder(const QString& folder)
{
    const QString newPath = MeetingsFolder::storedPath(folder);
    if (newPath == MeetingsFolder::storedPath(meetingsFolder_))
        return;
    const QString old = meetingsFolder_;
    setMeetingsFolder(newPath);
    if (!previousMeetingsFolder_)
        setPreviousMeetingsFolder(old);
    else if (MeetingsFolder::storedPath(*previousMeetingsFolder_) == newPath)
        setPreviousMeetingsFolder(std::nullopt);
    else
        setPreviousMeetingsFolder(old);
    defaults_->setString(kMeetingsFolder, newPath);
}

QString AppSettings::displayPath(const QString& folder) const
{
    const QString path = MeetingsFolder::storedPath(folder);
    const QString homePath = MeetingsFolder::storedPath(home_);
    if (path == homePath)
        return QStringLiteral("~");
    // The slash is part of the test, so a folder that only begins with the same letters is not
    // shortened. With the home /home/user, /home/user/Meetings becomes ~/Meetings, while
    // /home/user2/Meetings stays whole.
    if (path.startsWith(homePath + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(homePath.size());
    return path;
}

ChosenModel AppSettings::chosenModel(ModelRole role, std::optional<TranscriptLanguage> language) const
{
    std::optional<QString> code;
    if (language)
        code = transcriptLanguage::code(*language);
    return modelChoices_.chosenModel(role, code, offlineMode_, finalTranscriptModel_);
}

FinalChoice AppSettings::finalChoice(std::optional<TranscriptLanguage> language) const
{
    const ChosenModel chosen = chosenModel(ModelRole::final, language);
    if (const auto* target = std::get_if<ServerTarget>(&chosen.value))
        return FinalChoice{finalTranscriptModel_, *target};
    // The value is either a server target or a built-in model, so only a built-in one gets here.
    // If it does not map to a final model, the final-model setting is used.
    const auto builtIn = std::get<BuiltInModel>(chosen.value);
    return FinalChoice{builtInModel::finalModel(builtIn).value_or(finalTranscriptModel_), std::nullopt};
}

// Gives the id of the default as it is set, without asking whether it can be used now; chosenModel
// also looks at offline mode. Without a stored default it is the id of the built-in model for the
// role.
QString AppSettings::defaultModelID(ModelRole role) const
{
    switch (role) {
    case ModelRole::live:
        return builtInModel::id(BuiltInModel::parakeetV3);
    case ModelRole::final:
        return modelChoices_.final.defaultModel.value_or(
            builtInModel::id(builtInModel::forFinalModel(finalTranscriptModel_)));
    case ModelRole::extracts:
        return modelChoices_.extracts.defaultModel.value_or(builtInModel::id(BuiltInModel::extractsDefault));
    }
    return {};
}

void AppSettings::setDefaultModel(ModelRole role, const QString& choiceID)
{
    // The live role has no choice to store. This return also keeps the pointer from
    // mutableAssignment below from being null, as it is for live.
    if (role == ModelRole::live)
        return;
    ModelChoices choices = modelChoices_;
    const auto builtIn = builtInModel::fromID(choiceID);
    const auto finalModel = builtIn ? builtInModel::finalModel(*builtIn) : std::nullopt;
    if (role == ModelRole::final && finalModel) {
        // The built-in Whisper default lives in the final-model setting.
        setFinalTranscriptModel(*finalModel);
        // A server model left here as the default would be tried before the built-in one.
        choices.final.defaultModel.reset();
    } else if (builtIn == BuiltInModel::extractsDefault) {
        choices.extracts.defaultModel.reset();
    } else {
        choices.mutableAssignment(role)->defaultModel = choiceID;
    }
    setModelChoices(choices);
    storeModelChoices();
}

// An empty choice removes the language's entry, so the language follows the role's default again.
// For the live role the pointer is null and no entry changes.
void AppSettings::setLanguageModel(ModelRole role, TranscriptLanguage language, const std::optional<QString>& choiceID)
{
    ModelChoices choices = modelChoices_;
    if (RoleAssignment* assignment = choices.mutableAssignment(role)) {
        const QString code = transcriptLanguage::code(language);
        if (choiceID)
            assignment->languages.insert(code, *choiceID);
        else
            assignment->languages.remove(code);
    }
    setModelChoices(choices);
    storeModelChoices();
}

// The key is stored under the server's id before the server is saved, so a failure leaves the
// saved servers as they were.
std::expected<void, SettingsKeyFailure> AppSettings::addServer(const ModelServer& server,
                                                               const QList<ServerModel>& models,
                                                               const std::optional<QString>& key, ServerKeyStore& keys)
{
    if (server.hasKey) {
        const auto trimmed = usableKey(key);
        if (!trimmed)
            return std::unexpected(trimmed.error());
        if (auto stored = keys.setKey(*trimmed, server.id); !stored)
            return std::unexpected(stored.error());
    }
    saveServer(server, models);
    return {};
}

// The change is made on a copy, which the setter then puts in place as a whole. Storing comes last
// because storeModelChoices writes modelChoices_, not the copy. The other methods that change the
// model choices keep this order.
void AppSettings::saveServer(const ModelServer& server, const QList<ServerModel>& models)
{
    ModelChoices choices = modelChoices_;
    choices.addServer(server, models);
    setModelChoices(choices);
    qCInfo(coreLog, "Model server saved with %lld models", static_cast<long long>(models.size()));
    storeModelChoices();
}

void AppSettings::replaceServerModels(const QList<ServerModel>& models, const QString& serverID, int listedCount)
{
    ModelChoices choices = modelChoices_;
    if (!choices.replaceServerModels(models, serverID, listedCount)) {
        qCWarning(coreLog, "The models of a server that is not saved were not changed");
        return;
    }
    setModelChoices(choices);
    qCInfo(coreLog, "Model server's saved models replaced, now %lld", static_cast<long long>(models.size()));
    storeModelChoices();
}

void AppSettings::relabelServer(const QString& serverID, const QString& label)
{
    ModelChoices choices = modelChoices_;
    choices.relabelServer(serverID, label);
    setModelChoices(choices);
    storeModelChoices();
}

void AppSettings::noteListedCount(const QString& serverID, int listedCount)
{
    ModelChoices choices = modelChoices_;
    // A count that is already saved, or one for an unknown server, ends here without a write.
    if (!choices.setListedCount(serverID, listedCount))
        return;
    setModelChoices(choices);
    storeModelChoices();
}

void AppSettings::removeServer(const QString& serverID)
{
    // Silenced warnings are matched by address, so they are handled while the server can still be
    // looked up. The address is copied because the pointer goes into modelChoices_. Every entry
    // with that address goes, whichever model it is for.
    if (const ModelServer* server = modelChoices_.server(serverID)) {
        const QUrl address = server->address;
        auto list = silencedModels_;
        const auto before = list.size();
        std::erase_if(list, [&](const SilencedModel& m) { return m.address == address; });
        if (list.size() != before) {
            setSilencedModels(list);
            storeSilencedWarnings();
        }
    }
    ModelChoices choices = modelChoices_;
    choices.removeServer(serverID);
    setModelChoices(choices);
    storeModelChoices();
}

// The key is removed first. If that fails, the server stays saved, and with it the id under which
// its key is kept.
std::expected<void, SettingsKeyFailure> AppSettings::removeServerAndKey(const ModelServer& server,
                                                                       ServerKeyStore& keys)
{
    if (server.hasKey) {
        if (auto removed = keys.removeKey(server.id); !removed)
            return std::unexpected(removed.error());
    }
    removeServer(server.id);
    return {};
}

QString AppSettings::newServerID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool AppSettings::offersOllama() const
{
    return OllamaOffer::shouldOffer(ollamaOfferAnswered_, modelChoices_.servers);
}

void AppSettings::answerOllamaOffer()
{
    if (ollamaOfferAnswered_)
        return;
    setOllamaOfferAnswered(true);
    defaults_->setString(kOllamaOfferAnswered, QStringLiteral("true"));
}

// Works on a copy, so a refusal leaves the settings as they were and the offer unanswered. The new
// id is used only if no local Ollama server is saved yet.
bool AppSettings::acceptOllamaOffer(const QString& modelName, const QStringList& listedNames)
{
    ModelChoices choices = modelChoices_;
    if (!choices.saveOllamaModel(modelName, listedNames, newServerID())) {
        qCWarning(coreLog, "The Ollama offer was not saved: the model has no name");
        return false;
    }
    setModelChoices(choices);
    qCInfo(coreLog, "Ollama saved as a server for the extracts");
    storeModelChoices();
    answerOllamaOffer();
    return true;
}

// Only the notice goes, from the defaults and from memory; the text stored under the key it names
// is not touched here.
void AppSettings::dismissModelChoicesSetAside()
{
    defaults_->removeObject(kModelChoicesSetAside);
    setModelChoicesSetAside(std::nullopt);
}

void AppSettings::storeModelChoices()
{
    if (const auto text = modelChoices_.jsonText())
        defaults_->setString(modelChoicesKey, *text);
}

} // namespace vesmar
