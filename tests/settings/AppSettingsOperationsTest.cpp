#include "settings/AppSettings.h"

#include "SettingsFakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

using TL = TranscriptLanguage;

class Operations : public ::testing::Test {
protected:
    std::optional<QString> stored(const QString& key) const { return defaults->stringForKey(key); }
    // No key may reach the settings store.
    bool defaultsHold(const QString& secret) const
    {
        const auto values = defaults->values();
        return std::any_of(values.begin(), values.end(), [&](const QString& v) { return v.contains(secret); });
    }
    static ModelServer server(const QString& id, const QString& address, bool hasKey)
    {
        return *ModelServer::make(id, QUrl(address), OffMacPlace::cloud, "Lab", hasKey, 0, false);
    }
    static SendRequest request(const QString& name, SendRequest::Payload payload, const QString& address = "https://a.example")
    {
        return SendRequest{*OffMacModel::make(name, OffMacPlace::cloud, "Lab", QUrl(address)), payload, 60};
    }

    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    AppSettings settings{defaults, "/home/ann", nullptr};
    ScriptedKeyStore keys;
};

TEST_F(Operations, RecentLanguagesKeepThreeMostRecentFirst)
{
    settings.noteRecentLanguage(TL::pl);
    settings.noteRecentLanguage(TL::en);
    settings.noteRecentLanguage(TL::de);
    settings.noteRecentLanguage(TL::fr);
    EXPECT_EQ(stored("recentMeetingLanguages"), "fr,de,en");
    defaults->removeObject("recentMeetingLanguages");
    settings.noteRecentLanguage(TL::fr);
    EXPECT_EQ(stored("recentMeetingLanguages"), "fr,de,en");
}

TEST_F(Operations, LanguageMenuPutsRecentBeforeSystemLanguages)
{
    settings.noteRecentLanguage(TL::de);
    settings.setSystemLanguages({"pl-PL", "de-AT", "en-US"});
    const MeetingLanguageMenu menu = settings.languageMenu(InterfaceLanguage::pl);
    EXPECT_EQ(menu.top, (QList<TL>{TL::de, TL::pl, TL::en}));
    EXPECT_EQ(menu, MeetingLanguageMenu::make({TL::de}, {"pl-PL", "de-AT", "en-US"}, InterfaceLanguage::pl));
}

TEST_F(Operations, SilencedWarningsMatchModelAddressPlaceAndPayload)
{
    const auto text = request("m", SendRequest::TranscriptText{"summary"});
    ASSERT_TRUE(settings.sendWarning(text));
    settings.silenceWarning(text);
    settings.silenceWarning(text);
    EXPECT_EQ(settings.silencedModels().size(), 1u);
    EXPECT_EQ(settings.sendWarning(request("m", SendRequest::TranscriptText{"tasks"})), std::nullopt);
    EXPECT_TRUE(settings.sendWarning(request("m", SendRequest::Recording{})));
    EXPECT_TRUE(settings.sendWarning(request("m", SendRequest::TranscriptText{}, "https://b.example")));

    defaults->removeObject("silencedSendWarnings");
    settings.unsilenceWarnings("nothing matches");
    EXPECT_TRUE(stored("silencedSendWarnings"));
    settings.unsilenceWarnings(text.silenceKey());
    EXPECT_TRUE(settings.silencedModels().empty());
}

TEST_F(Operations, ThisIsMeFollowsTheRememberedVoices)
{
    struct Voice {
        QString name;
    };
    struct Voices {
        bool broken = false;
        std::map<QString, Voice> voices;
        bool unreadable() const { return broken; }
        std::optional<Voice> voice(const QString& id) const
        {
            const auto it = voices.find(id);
            return it == voices.end() ? std::nullopt : std::optional<Voice>(it->second);
        }
        std::expected<void, PosixError> remove(const QString& id)
        {
            if (broken)
                return std::unexpected(PosixError{EACCES});
            voices.erase(id);
            return {};
        }
    };
    settings.setThisIsMe(ThisIsMe::make("Ada", "v1"));
    Voices voices{false, {{"v1", {"  Ada   Lis "}}}};
    settings.checkThisIsMe(voices);
    EXPECT_EQ(settings.thisIsMe(), ThisIsMe::make("Ada Lis", "v1"));
    voices.voices["v1"].name = "   ";
    settings.checkThisIsMe(voices);
    EXPECT_EQ(settings.thisIsMe()->name, "Ada Lis");

    voices.broken = true;
    EXPECT_FALSE(settings.forgetVoice("v1", voices));
    voices.voices.clear();
    settings.checkThisIsMe(voices);
    EXPECT_TRUE(settings.thisIsMe());

    voices = Voices{false, {{"v1", {"Ada"}}}};
    EXPECT_TRUE(settings.forgetVoice("v1", voices));
    EXPECT_EQ(settings.thisIsMe(), std::nullopt);
    EXPECT_EQ(stored("thisIsMe"), std::nullopt);
}

TEST_F(Operations, TemplateOfTheSameIdentityReplacesAndMovesToTheEnd)
{
    settings.addExtractTemplate("Weekly risks", "a");
    settings.addExtractTemplate("Actions", "b");
    settings.addExtractTemplate("weekly RISKS", "c");
    EXPECT_EQ(settings.extractTemplates(), (QList<ExtractTemplate>{{"Actions", "b"}, {"weekly RISKS", "c"}}));
    settings.removeExtractTemplate("template:actions");
    EXPECT_EQ(stored("extractTemplates"), R"([{"instruction":"c","name":"weekly RISKS"}])");
}

TEST_F(Operations, KnowledgeBaseKeysFollowTheConnectedBase)
{
    const auto withKey = *KnowledgeBase::make(QUrl("https://kb.example"), OffMacPlace::cloud, "KB", true, "vs1", "", false);
    const auto withoutKey = *KnowledgeBase::make(QUrl("https://kb2.example"), OffMacPlace::cloud, "KB2", false, "vs2", "", false);

    EXPECT_EQ(settings.connectKnowledgeBase(withKey, QString(" \n"), keys).error(),
              SettingsKeyFailure(ModelServerError::keyMissing()));
    // A line break inside the key would go into its requests' header as it stands.
    EXPECT_EQ(settings.connectKnowledgeBase(withKey, QString("sk-kb\r\nX-Injected: yes"), keys),
              (std::expected<void, SettingsKeyFailure>(std::unexpected(ModelServerError::keyUnusable()))));
    EXPECT_EQ(settings.knowledgeBase(), std::nullopt);
    EXPECT_EQ(keys.writes, 0);

    keys.failWrites = KeychainError{KeychainError::noBackendAvailable};
    EXPECT_EQ(settings.connectKnowledgeBase(withKey, QString("sk-kb"), keys).error(),
              SettingsKeyFailure(KeychainError{KeychainError::noBackendAvailable}));
    EXPECT_EQ(settings.knowledgeBase(), std::nullopt);
    keys.failWrites.reset();

    ASSERT_TRUE(settings.connectKnowledgeBase(withKey, QString(" sk-kb\n"), keys));
    EXPECT_EQ(keys.keys.key("knowledge-base").value(), std::optional<QString>("sk-kb"));
    EXPECT_FALSE(defaultsHold("sk-kb"));

    // A new base without a key does not touch the key store: the stored key stays.
    ASSERT_TRUE(settings.connectKnowledgeBase(withoutKey, std::nullopt, keys));
    EXPECT_EQ(keys.keys.key("knowledge-base").value(), std::optional<QString>("sk-kb"));
    ASSERT_TRUE(settings.disconnectKnowledgeBase(keys));
    EXPECT_EQ(keys.keys.key("knowledge-base").value(), std::optional<QString>("sk-kb"));

    ASSERT_TRUE(settings.connectKnowledgeBase(withKey, QString("sk-kb"), keys));
    keys.failRemovals = KeychainError{KeychainError::accessDenied};
    EXPECT_FALSE(settings.disconnectKnowledgeBase(keys));
    EXPECT_EQ(settings.knowledgeBase(), withKey);
    keys.failRemovals.reset();
    ASSERT_TRUE(settings.disconnectKnowledgeBase(keys));
    EXPECT_EQ(settings.knowledgeBase(), std::nullopt);
    EXPECT_EQ(stored("knowledgeBase"), std::nullopt);
    EXPECT_TRUE(keys.keys.keys().isEmpty());
}

TEST_F(Operations, LeavingBaseIsMarkedOnce)
{
    const auto base = *KnowledgeBase::make(QUrl("https://kb.example"), OffMacPlace::cloud, "KB", false, "vs", "", false);
    ASSERT_TRUE(settings.connectKnowledgeBase(base, std::nullopt, keys));
    settings.changeKnowledgeBase();
    EXPECT_TRUE(settings.knowledgeBase()->removingCopies);
    EXPECT_TRUE(KnowledgeBase::read(stored("knowledgeBase")).base->removingCopies);
}

TEST_F(Operations, MeetingsFolderRemembersThePreviousOne)
{
    settings.chooseMeetingsFolder("/data/A");
    settings.setPreviousMeetingsFolder(std::nullopt);
    settings.chooseMeetingsFolder("/data/A/");
    EXPECT_EQ(settings.previousMeetingsFolder(), std::nullopt);
    settings.chooseMeetingsFolder("/data/B");
    EXPECT_EQ(settings.previousMeetingsFolder(), "/data/A");
    settings.chooseMeetingsFolder("/data/A");
    EXPECT_EQ(settings.previousMeetingsFolder(), std::nullopt);
    settings.chooseMeetingsFolder("/data/C");
    EXPECT_EQ(settings.previousMeetingsFolder(), "/data/A");
    EXPECT_EQ(stored("meetingsFolder"), "/data/C");

    EXPECT_EQ(settings.displayPath("/home/ann"), "~");
    EXPECT_EQ(settings.displayPath("/home/ann/Meetings"), "~/Meetings");
    EXPECT_EQ(settings.displayPath("/home/anna/Meetings"), "/home/anna/Meetings");
    EXPECT_EQ(settings.displayPath("/srv/x"), "/srv/x");
}

TEST(SettingsFolders, DefaultFolderAndLocationFollowTheGivenFolders)
{
    MeetingsFolder::Environment folders;
    folders.home = "/home/ola";
    folders.documents = "/home/ola/Dokumenty";
    folders.externalRoots = {"/media/ola"};
    AppSettings settings(std::make_shared<MemoryDefaults>(), folders, nullptr);
    EXPECT_EQ(settings.home(), "/home/ola");
    EXPECT_EQ(settings.meetingsFolder(), "/home/ola/Dokumenty/Vesmar");
    EXPECT_TRUE(settings.currentMeetingsFolder().createsWhenMissing);
    EXPECT_EQ(settings.meetingsFolderLocation(), FolderLocation{FolderLocation::Local{}});

    const std::pair<QString, FolderLocation> cases[] = {
        {"/home/ola/Dropbox/Meetings", FolderLocation{FolderLocation::Synced{"Dropbox"}}},
        {"/media/ola/Archiwum/Vesmar", FolderLocation{FolderLocation::ExternalDisk{}}},
        {"/srv/meetings", FolderLocation{FolderLocation::Local{}}},
    };
    for (const auto& [folder, location] : cases) {
        settings.chooseMeetingsFolder(folder);
        EXPECT_EQ(settings.meetingsFolderLocation(), location) << folder.toStdString();
        EXPECT_FALSE(settings.currentMeetingsFolder().createsWhenMissing) << folder.toStdString();
    }
}

TEST_F(Operations, DefaultModelsOfTheRoles)
{
    settings.setFinalTranscriptModel(FinalModel::turbo);
    EXPECT_EQ(settings.defaultModelID(ModelRole::final), "builtin:whisper-turbo");
    settings.setFinalTranscriptModel(FinalModel::largeV3);
    settings.setDefaultModel(ModelRole::final, "builtin:whisper-turbo");
    EXPECT_EQ(settings.finalTranscriptModel(), FinalModel::turbo);
    EXPECT_EQ(stored("finalTranscriptModel"), "turbo");
    EXPECT_EQ(settings.modelChoices().final.defaultModel, std::nullopt);
    EXPECT_EQ(settings.defaultModelID(ModelRole::final), "builtin:whisper-turbo");
    EXPECT_EQ(settings.finalChoice(TL::pl), (FinalChoice{FinalModel::turbo, std::nullopt}));

    settings.saveServer(server("s1", "https://a.example", false), {{"s1", "whisper", ModelKind::speech}});
    settings.setDefaultModel(ModelRole::final, "s1/whisper");
    EXPECT_EQ(settings.finalTranscriptModel(), FinalModel::turbo);
    settings.setOfflineMode(false);
    const FinalChoice choice = settings.finalChoice(std::nullopt);
    EXPECT_EQ(choice.model, FinalModel::turbo);
    ASSERT_TRUE(choice.server);
    EXPECT_EQ(choice.server->model.name, "whisper");

    settings.setDefaultModel(ModelRole::extracts, "builtin:whisper-turbo");
    EXPECT_EQ(settings.defaultModelID(ModelRole::extracts), "builtin:whisper-turbo");
    settings.setDefaultModel(ModelRole::extracts, "builtin:extracts-default");
    EXPECT_EQ(settings.modelChoices().extracts.defaultModel, std::nullopt);

    defaults->removeObject("modelChoices");
    settings.setDefaultModel(ModelRole::live, "s1/whisper");
    EXPECT_EQ(stored("modelChoices"), std::nullopt);
    settings.setLanguageModel(ModelRole::final, TL::de, std::nullopt);
    EXPECT_TRUE(stored("modelChoices"));
}

TEST_F(Operations, AddingAServerStoresItsKeyOnlyInTheKeyStore)
{
    const auto s1 = server("s1", "https://a.example", true);
    EXPECT_EQ(settings.addServer(s1, {}, QString("  "), keys).error(), SettingsKeyFailure(ModelServerError::keyMissing()));
    const QString nul = QString("sk-1") + QChar(0);
    for (const QString& split : {QString("sk-1\nX-Injected: yes"), QString("sk-1\r\n\r\nGET / HTTP/1.1"), nul})
        EXPECT_EQ(settings.addServer(s1, {}, split, keys),
                  (std::expected<void, SettingsKeyFailure>(std::unexpected(ModelServerError::keyUnusable()))));
    EXPECT_EQ(keys.writes, 0);
    EXPECT_TRUE(settings.modelChoices().servers.isEmpty());
    keys.failWrites = KeychainError{KeychainError::noBackendAvailable};
    EXPECT_FALSE(settings.addServer(s1, {}, QString("sk-1"), keys));
    EXPECT_TRUE(settings.modelChoices().servers.isEmpty());
    keys.failWrites.reset();

    ASSERT_TRUE(settings.addServer(s1, {{"s1", "m", ModelKind::language}}, QString("sk-secret-1 "), keys));
    EXPECT_EQ(keys.keys.key("s1").value(), std::optional<QString>("sk-secret-1"));
    EXPECT_EQ(settings.modelChoices().servers.size(), 1);
    EXPECT_FALSE(defaultsHold("sk-secret-1"));

    // Saved again without a key: the key store is not touched.
    ASSERT_TRUE(settings.addServer(server("s1", "https://a.example", false), {}, std::nullopt, keys));
    EXPECT_EQ(keys.keys.key("s1").value(), std::optional<QString>("sk-secret-1"));
}

TEST_F(Operations, RemovingAServerTakesItsKeyAndItsSilencedWarnings)
{
    const auto s1 = server("s1", "https://a.example", true);
    ASSERT_TRUE(settings.addServer(s1, {{"s1", "m", ModelKind::language}}, QString("sk-1"), keys));
    settings.silenceWarning(request("m", SendRequest::Recording{}));
    settings.silenceWarning(request("other", SendRequest::TranscriptText{}));
    settings.silenceWarning(request("m", SendRequest::Recording{}, "https://b.example"));
    settings.setDefaultModel(ModelRole::extracts, "s1/m");

    keys.failRemovals = KeychainError{KeychainError::accessDenied};
    EXPECT_EQ(settings.removeServerAndKey(s1, keys).error(), SettingsKeyFailure(KeychainError{KeychainError::accessDenied}));
    EXPECT_EQ(settings.modelChoices().servers.size(), 1);
    keys.failRemovals.reset();

    ASSERT_TRUE(settings.removeServerAndKey(s1, keys));
    EXPECT_TRUE(settings.modelChoices().servers.isEmpty());
    EXPECT_EQ(settings.modelChoices().extracts.defaultModel, std::nullopt);
    EXPECT_EQ(keys.keys.key("s1").value(), std::nullopt);
    ASSERT_EQ(settings.silencedModels().size(), 1u);
    EXPECT_EQ(settings.silencedModels()[0].address, QUrl("https://b.example"));

    // A server saved without a key is removed without touching the key store.
    const auto s2 = server("s2", "https://c.example", false);
    settings.saveServer(s2, {});
    ASSERT_TRUE(keys.keys.setKey("sk-2", "s2"));
    EXPECT_TRUE(settings.removeServerAndKey(s2, keys));
    EXPECT_TRUE(settings.modelChoices().servers.isEmpty());
    EXPECT_EQ(keys.keys.key("s2").value(), std::optional<QString>("sk-2"));

    // Removing only the server leaves its key in the key store.
    const auto s3 = server("s3", "https://d.example", true);
    ASSERT_TRUE(settings.addServer(s3, {}, QString("sk-3"), keys));
    settings.removeServer("s3");
    EXPECT_TRUE(settings.modelChoices().servers.isEmpty());
    EXPECT_EQ(keys.keys.key("s3").value(), std::optional<QString>("sk-3"));
}

TEST_F(Operations, ReplacingModelsOfAnUnknownServerWritesNothing)
{
    settings.replaceServerModels({{"nobody", "m", ModelKind::speech}}, "nobody", 1);
    EXPECT_EQ(stored("modelChoices"), std::nullopt);
    settings.saveServer(server("s1", "https://a.example", false), {});
    settings.replaceServerModels({{"s1", "m", ModelKind::speech}}, "s1", 3);
    EXPECT_EQ(ModelChoices::read(stored("modelChoices")).choices->server("s1")->listed, 3);
    settings.relabelServer("s1", " New ");
    EXPECT_EQ(settings.modelChoices().server("s1")->label, "New");
}

TEST_F(Operations, TheOllamaOffer)
{
    EXPECT_TRUE(settings.offersOllama());
    EXPECT_FALSE(settings.acceptOllamaOffer(" ", {"llama3"}));
    EXPECT_TRUE(settings.offersOllama());
    EXPECT_EQ(stored("ollamaOfferAnswered"), std::nullopt);

    ASSERT_TRUE(settings.acceptOllamaOffer("llama3", {"llama3"}));
    const QString id = settings.modelChoices().servers[0].id;
    EXPECT_FALSE(settings.offersOllama());
    EXPECT_EQ(stored("ollamaOfferAnswered"), "true");
    ASSERT_TRUE(settings.acceptOllamaOffer("qwen", {"llama3", "qwen"}));
    EXPECT_EQ(settings.modelChoices().servers.size(), 1);
    EXPECT_EQ(settings.modelChoices().servers[0].id, id);
    EXPECT_EQ(settings.modelChoices().extracts.defaultModel, id + "/qwen");
    const QString fresh = AppSettings::newServerID();
    EXPECT_EQ(fresh, fresh.toLower());
    EXPECT_NE(fresh, id);
}

} // namespace
