// The Models pane's roles section and notices, through its presenter.
#include "PresenterFixture.h"

#include "pages/settings/ModelChoiceTexts.h"
#include "pages/settings/ModelsPanePresenter.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "settings/SettingsFakes.h"
#include "support/TestSupport.h"
#include "texts/Texts.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace vesmar {
namespace {

QStringList values(const QVariantList& entries)
{
    QStringList result;
    for (const QVariant& entry : entries)
        result.append(entry.toMap().value("value").toString());
    return result;
}

QStringList texts(const QVariantList& entries)
{
    QStringList result;
    for (const QVariant& entry : entries)
        result.append(entry.toMap().value("text").toString());
    return result;
}

class ModelsPane : public ::testing::Test {
protected:
    ModelsPane()
    {
        ModelChoices choices;
        choices.servers = {*ModelServer::make("office", QUrl("https://speech.office.example.com/v1"), OffMacPlace::ownServer,
                                              "Office box", true, 2, false),
                           *ModelServer::make("ollama", QUrl("http://localhost:11434"), OffMacPlace::ownServer, "Ollama",
                                              false, 1, true)};
        choices.models = {*ServerModel::make("office", "whisper-large-v3", ModelKind::speech),
                          *ServerModel::make("office", "llama3", ModelKind::language),
                          *ServerModel::make("ollama", "qwen3", ModelKind::language)};
        choices.final.languages = {{"pl", "office/whisper-large-v3"}, {"de", "gone/whisper"}};
        settings.setModelChoices(choices);
        settings.setOfflineMode(false);
    }
    void TearDown() override { removeInterfaceTexts(); }

    test::PresenterServices services;
    AppSettings& settings = services.settings;
};

TEST_F(ModelsPane, EachRoleOffersItsBuiltInModelsThenSavedModelsOfItsKind)
{
    ModelsPanePresenter pane(settings, nullptr);
    const QVariantList roles = pane.roles();
    ASSERT_EQ(roles.size(), 2);
    const QVariantMap final = roles[0].toMap(), extracts = roles[1].toMap();
    EXPECT_EQ(final.value("role"), QStringLiteral("final"));
    EXPECT_EQ(values(final.value("entries").toList()),
              (QStringList{"builtin:whisper-large-v3", "builtin:whisper-turbo", "office/whisper-large-v3"}));
    EXPECT_EQ(values(extracts.value("entries").toList()), (QStringList{"builtin:extracts-default", "office/llama3", "ollama/qwen3"}));
    EXPECT_EQ(texts(extracts.value("entries").toList()),
              (QStringList{"models.extractsDefault · models.place.thisMac", "llama3 · Office box", "qwen3 · models.place.thisMac"}));
    EXPECT_EQ(pane.liveModel(), QStringLiteral("Parakeet v3 · models.place.thisMac"));

    // Languages in declared order; a model no longer saved shows as its identifier.
    const QVariantList languages = final.value("languages").toList();
    ASSERT_EQ(languages.size(), 2);
    EXPECT_EQ(languages[0].toMap().value("model"), QStringLiteral("gone/whisper"));
    EXPECT_EQ(languages[1].toMap().value("model"), QStringLiteral("whisper-large-v3 · Office box"));
    EXPECT_TRUE(extracts.value("languages").toList().isEmpty());
}

TEST_F(ModelsPane, OfflineModeMarksServersOffThisComputer)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    ModelsPanePresenter pane(settings, nullptr);
    settings.setOfflineMode(true);
    const QStringList shown = texts(pane.roles()[1].toMap().value("entries").toList());
    EXPECT_NE(shown[1], QStringLiteral("llama3 · Office box"));
    EXPECT_TRUE(shown[1].contains(QStringLiteral("llama3 · Office box")));
    EXPECT_EQ(shown[2], QStringLiteral("qwen3 · ") + localizedText(QStringLiteral("models.place.thisMac")));
    EXPECT_EQ(ModelChoiceTexts::languageName(TranscriptLanguage::pl), QStringLiteral("Polish"));
    // A user name in the address counts as remote, even on this computer.
    const auto withUser = ModelServer::make("u", QUrl("https://me@localhost:8443"), OffMacPlace::ownServer, "Mine", false, 0, false);
    if (withUser) {
        EXPECT_TRUE(ModelChoiceTexts::unavailableOffline(*withUser, true));
    }
}

TEST_F(ModelsPane, ModelsOfOneNameOnServersShownAlikeAreToldApart)
{
    ModelChoices choices;
    const auto add = [&](const char* id, const char* address, const char* label, OffMacPlace place) {
        choices.addServer(*ModelServer::make(id, QUrl(address), place, label, false, 1, false),
                          {*ServerModel::make(id, "small-f32.gguf", ModelKind::language)});
    };
    // On this computer each is shown as this computer: the label tells them apart, the
    // address where the labels match too. Off it each is shown by its label already.
    add("a", "http://127.0.0.1:18480", "Llama A", OffMacPlace::ownServer);
    add("b", "http://127.0.0.1:18480/v1/", "Llama B", OffMacPlace::ownServer);
    add("c", "http://127.0.0.1:18481", "127.0.0.1", OffMacPlace::ownServer);
    add("d", "http://[::1]:18482", "127.0.0.1", OffMacPlace::ownServer);
    add("e", "https://gpu.example.com/v1", "GPU", OffMacPlace::cloud);
    add("f", "https://gpu2.example.com", "GPU", OffMacPlace::cloud);
    add("g", "https://office.example.com", "Office", OffMacPlace::ownServer);
    // A speech model of the same name is in no menu with them.
    choices.addServer(*ModelServer::make("h", QUrl("http://127.0.0.1:9000"), OffMacPlace::ownServer, "Speech", false, 1, false),
                      {*ServerModel::make("h", "small-f32.gguf", ModelKind::speech)});
    settings.setModelChoices(choices);
    ModelsPanePresenter pane(settings, nullptr);
    EXPECT_EQ(texts(pane.roles()[1].toMap().value("entries").toList()),
              (QStringList{"models.extractsDefault · models.place.thisMac",
                           "small-f32.gguf · models.place.thisMac · Llama A",
                           "small-f32.gguf · models.place.thisMac · Llama B",
                           "small-f32.gguf · models.place.thisMac · http://127.0.0.1:18481",
                           "small-f32.gguf · models.place.thisMac · http://[::1]:18482",
                           "small-f32.gguf · GPU · https://gpu.example.com/v1",
                           "small-f32.gguf · GPU · https://gpu2.example.com",
                           "small-f32.gguf · Office"}));
    EXPECT_EQ(ModelChoiceTexts::displayName("h/small-f32.gguf", choices), QStringLiteral("small-f32.gguf · models.place.thisMac"));
}

TEST_F(ModelsPane, ChoosingADefaultAndTheNotices)
{
    SettingsPaneSelection selection;
    ModelsPanePresenter pane(settings, &selection);
    pane.setDefaultModel(QStringLiteral("extracts"), QStringLiteral("ollama/qwen3"));
    EXPECT_EQ(settings.defaultModelID(ModelRole::extracts), QStringLiteral("ollama/qwen3"));
    // A model of the wrong kind, or for the live role, changes nothing.
    pane.setDefaultModel(QStringLiteral("final"), QStringLiteral("ollama/qwen3"));
    pane.setDefaultModel(QStringLiteral("live"), QStringLiteral("builtin:whisper-turbo"));
    pane.setDefaultModel(QStringLiteral("final"), QStringLiteral("builtin:whisper-turbo"));
    EXPECT_EQ(settings.defaultModelID(ModelRole::final), QStringLiteral("builtin:whisper-turbo"));
    EXPECT_EQ(pane.roles()[0].toMap().value("current"), QStringLiteral("builtin:whisper-turbo"));

    EXPECT_TRUE(pane.setAsideText().isEmpty());
    settings.setModelChoicesSetAside(ModelChoicesSetAside{QStringLiteral("modelChoices.damaged"), true});
    EXPECT_EQ(pane.setAsideText(), QStringLiteral("models.setAsideAll"));
    pane.act(QStringLiteral("dismissSetAside"));
    EXPECT_TRUE(pane.setAsideText().isEmpty());

    EXPECT_TRUE(pane.notices().isEmpty());
    settings.setOfflineMode(true);
    EXPECT_TRUE(pane.offline());
    EXPECT_EQ(test::noticeActions(pane.notices().value(0)), QStringList{"openPrivacy"});
    pane.act(QStringLiteral("openPrivacy"));
    EXPECT_EQ(selection.selected(), SettingsPaneSelection::Pane::privacy);
}

TEST_F(ModelsPane, ServerRowsSayWhereTheyRunAndWhatIsSaved)
{
    ModelsPanePresenter pane(settings, nullptr);
    const QVariantList rows = pane.servers();
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap office = rows[0].toMap(), ollama = rows[1].toMap();
    EXPECT_EQ(office.value("detail"), QStringLiteral("Office box · models.keyInKeychain · models.savedCount"));
    EXPECT_EQ(office.value("placeSymbol"), QStringLiteral("server.rack"));
    EXPECT_EQ(ollama.value("detail"), QStringLiteral("Ollama · models.savedCount"));
    EXPECT_EQ(ollama.value("placeSymbol"), QStringLiteral("laptopcomputer"));
    EXPECT_FALSE(office.value("dimmed").toBool());
    settings.setOfflineMode(true);
    EXPECT_TRUE(pane.servers()[0].toMap().value("dimmed").toBool());
    EXPECT_FALSE(pane.servers()[1].toMap().value("dimmed").toBool());
}

TEST_F(ModelsPane, ACheckComparesTheListWithTheSavedModels)
{
    auto connection = std::make_shared<test::FakeConnection>();
    auto keys = std::make_shared<test::ScriptedKeyStore>();
    (void)keys->keys.setKey(QStringLiteral("sk-office"), QStringLiteral("office"));
    connection->answer = QStringList{"whisper-large-v3", " mistral ", "mistral", ""};
    ModelsPanePresenter pane(settings, nullptr, connection, keys);
    pane.act(QStringLiteral("checkServer"), QStringLiteral("office"));
    EXPECT_EQ(pane.servers()[0].toMap().value("check"), QStringLiteral("checking"));
    ASSERT_TRUE(test::waitUntil([&] { return pane.servers()[0].toMap().value("check") == QLatin1String("answered"); }));
    EXPECT_EQ(connection->lastKey, QStringLiteral("sk-office"));
    // llama3 is saved but no longer listed.
    EXPECT_EQ(pane.servers()[0].toMap().value("missingText"), QStringLiteral("models.checkMissing"));

    // A key the store no longer holds fails the check with its message.
    (void)keys->keys.removeKey(QStringLiteral("office"));
    pane.act(QStringLiteral("checkServer"), QStringLiteral("office"));
    ASSERT_TRUE(test::waitUntil([&] { return pane.servers()[0].toMap().value("check") == QLatin1String("failed"); }));
    EXPECT_EQ(pane.servers()[0].toMap().value("checkText"), QStringLiteral("server.failed.keyMissing"));
}

// A check tells what the server lists now: the row shows it and the settings keep it.
TEST_F(ModelsPane, ACheckUpdatesTheCountOfListedModels)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    auto connection = std::make_shared<test::FakeConnection>();
    auto keys = std::make_shared<test::ScriptedKeyStore>();
    (void)keys->keys.setKey(QStringLiteral("sk-office"), QStringLiteral("office"));
    ModelsPanePresenter pane(settings, nullptr, connection, keys);
    const auto detail = [&] { return pane.servers()[0].toMap().value("detail").toString(); };
    ASSERT_TRUE(detail().endsWith(QStringLiteral("2 listed"))) << detail().toStdString();

    for (const QStringList& listed : {QStringList{"whisper-large-v3"}, QStringList{"a", "b", "c", "d", "e"}}) {
        connection->answer = listed;
        pane.act(QStringLiteral("checkServer"), QStringLiteral("office"));
        ASSERT_TRUE(test::waitUntil([&] { return pane.servers()[0].toMap().value("check") == QLatin1String("answered"); }));
        const QString count = QString::number(listed.size());
        EXPECT_TRUE(detail().endsWith(count + QStringLiteral(" listed"))) << detail().toStdString();
        AppSettings stored(services.defaults, QDir::homePath(), nullptr);
        ASSERT_TRUE(stored.modelChoices().server(QStringLiteral("office")));
        EXPECT_EQ(stored.modelChoices().server(QStringLiteral("office"))->listed, listed.size());
    }
}

// A server that answers its list when the test says.
class HeldLists final : public ModelServerConnection {
public:
    using Answer = QPromise<ModelServerResult<QStringList>>;
    mutable std::mutex mutex;
    mutable std::vector<std::shared_ptr<Answer>> answers;
    size_t asked() const
    {
        std::lock_guard lock(mutex);
        return answers.size();
    }
    void answer(size_t index, const QStringList& names) const
    {
        std::lock_guard lock(mutex);
        answers.at(index)->addResult(ModelServerResult<QStringList>(names));
        answers.at(index)->finish();
    }
    QFuture<ModelServerResult<QStringList>> listModels(const QUrl&, const std::optional<QString>&,
                                                       CancellationToken) const override
    {
        std::lock_guard lock(mutex);
        answers.push_back(std::make_shared<Answer>());
        answers.back()->start();
        return answers.back()->future();
    }
    QFuture<TranscriptionResult<QList<Segment>>> transcribe(const QString&, TranscriptLanguage, const ServerTarget&,
                                                            CancellationToken) const override
    {
        return {};
    }
};

// The settings window closed while a check was under way: the pane opened again shows only
// the check asked in it.
TEST_F(ModelsPane, ACheckUnderWayWhenTheWindowClosesEndsUnseen)
{
    auto connection = std::make_shared<HeldLists>();
    ModelsPanePresenter pane(settings, nullptr, connection, std::make_shared<test::ScriptedKeyStore>());
    const auto check = [&] { return pane.servers()[1].toMap().value("check").toString(); };
    pane.act(QStringLiteral("checkServer"), QStringLiteral("ollama"));
    ASSERT_TRUE(test::waitUntil([&] { return connection->asked() == 1; }));
    pane.closeSheets();
    EXPECT_EQ(check(), QString());

    connection->answer(0, {QStringLiteral("qwen3")});
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(check(), QString()) << "the answer reached only the closed pane";
    pane.act(QStringLiteral("checkServer"), QStringLiteral("ollama"));
    EXPECT_EQ(check(), QStringLiteral("checking"));
}

TEST_F(ModelsPane, RemovingAServerTakesItsKeyFirst)
{
    auto keys = std::make_shared<test::ScriptedKeyStore>();
    (void)keys->keys.setKey(QStringLiteral("sk-office"), QStringLiteral("office"));
    ModelsPanePresenter pane(settings, nullptr, std::make_shared<test::FakeConnection>(), keys);
    pane.act(QStringLiteral("removeServer"), QStringLiteral("office"));
    EXPECT_TRUE(pane.askingRemoval());
    EXPECT_EQ(pane.removalMessage(), QStringLiteral("models.removeServerNoteKey"));
    pane.act(QStringLiteral("cancelRemoveServer"));
    EXPECT_FALSE(pane.askingRemoval());

    // The key store refuses: the server stays, saying so.
    keys->failRemovals = KeychainError{KeychainError::accessDenied};
    pane.act(QStringLiteral("removeServer"), QStringLiteral("office"));
    pane.act(QStringLiteral("confirmRemoveServer"));
    ASSERT_EQ(pane.servers().size(), 2);
    EXPECT_TRUE(pane.servers()[0].toMap().value("removeFailed").toBool());

    keys->failRemovals.reset();
    pane.act(QStringLiteral("removeServer"), QStringLiteral("office"));
    pane.act(QStringLiteral("confirmRemoveServer"));
    ASSERT_EQ(pane.servers().size(), 1);
    EXPECT_FALSE(pane.servers()[0].toMap().value("removeFailed").toBool());
    EXPECT_FALSE(keys->keys.keys().contains(QStringLiteral("office")));
    EXPECT_FALSE(settings.modelChoices().serverTarget(QStringLiteral("office/llama3")));

    // A server without a key never touches the key store.
    const int removals = keys->removals;
    pane.act(QStringLiteral("removeServer"), QStringLiteral("ollama"));
    EXPECT_EQ(pane.removalMessage(), QStringLiteral("models.removeServerNote"));
    pane.act(QStringLiteral("confirmRemoveServer"));
    EXPECT_TRUE(pane.servers().isEmpty());
    EXPECT_EQ(keys->removals, removals);
}

} // namespace
} // namespace vesmar
