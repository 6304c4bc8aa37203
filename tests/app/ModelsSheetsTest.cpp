// The Models pane's sheets through their presenters: adding a server and changing a saved
// server's models against a local fake OpenAI-compatible server, and the language sheet.
#include "PresenterFixture.h"

#include "base/Tasks.h"
#include "network/ModelServerConnection.h"
#include "network/NetworkGate.h"
#include "pages/settings/AddServerSheet.h"
#include "pages/settings/LanguageAssignmentSheet.h"
#include "pages/settings/ModelsPanePresenter.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "pages/settings/ServerModelsSheet.h"
#include "settings/SettingsFakes.h"
#include "support/TestSupport.h"
#include "texts/Texts.h"

#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

namespace vesmar {
namespace {

// An OpenAI-compatible server on 127.0.0.1 that lists the names it is given, or answers
// with the status it is given, and remembers what it was sent.
class FakeModelServer {
public:
    // The route is registered before the server starts, so no request can arrive ahead of it. The
    // handler keeps a pointer to this object, which therefore has to stay in place while the
    // server runs.
    FakeModelServer()
    {
        // One request per connection, so the server stops at once.
        server_.server().set_keep_alive_max_count(1);
        server_.server().Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
            // The handler runs on a thread of the server while the test reads and changes the same
            // fields from its own.
            std::lock_guard lock(mutex_);
            ++requests_;
            // Holds the header of the latest request, and an empty string when none was sent, so a
            // test can tell that a request went out without a key.
            authorization_ = request.has_header("Authorization") ? request.get_header_value("Authorization") : "";
            response.status = status_;
            std::string data;
            // The names a and b become two objects with a comma between them. Names go in
            // unescaped, so a test must not use quotes or backslashes in them.
            for (const std::string& name : names_)
                data += (data.empty() ? "" : ",") + ("{\"id\":\"" + name + "\",\"object\":\"model\"}");
            response.set_content("{\"object\":\"list\",\"data\":[" + data + "]}", "application/json");
        });
        server_.start();
    }
    QString address() const { return server_.baseUrl() + QStringLiteral("/v1"); }
    // Sets names and status together: calling it with names alone also ends an earlier failure,
    // because the status falls back to 200.
    void list(std::vector<std::string> names, int status = 200)
    {
        std::lock_guard lock(mutex_);
        names_ = std::move(names);
        status_ = status;
    }
    // Counts the failed answers too.
    int requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::string authorization() const
    {
        std::lock_guard lock(mutex_);
        return authorization_;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    int status_ = 200;
    int requests_ = 0;
    std::string authorization_;
    // Declared last and so destroyed first, while the fields its handler uses still exist.
    test::LoopbackServer server_;
};

// A connection whose answers the test gives, one request at a time.
class HeldConnection final : public ModelServerConnection {
public:
    // Requests in the order they were made. Mutable because listModels is const and the sheets
    // hold the connection as a pointer to const.
    mutable std::vector<std::shared_ptr<QPromise<ModelServerResult<QStringList>>>> pending;
    // Answers the request with this index, in whatever order the test likes, but once each, since
    // the promise is finished here. An index that was never asked throws.
    void answer(size_t index, ModelServerResult<QStringList> result) const
    {
        pending.at(index)->addResult(std::move(result));
        pending.at(index)->finish();
    }
    // The cancellation token is ignored on purpose of the tests: a request the sheet has given up
    // can still be answered, which is how a late answer is produced.
    QFuture<ModelServerResult<QStringList>> listModels(const QUrl&, const std::optional<QString>&,
                                                       CancellationToken) const override
    {
        auto promise = std::make_shared<QPromise<ModelServerResult<QStringList>>>();
        promise->start();
        pending.push_back(promise);
        return promise->future();
    }
    // Part of the interface that the sheets' tests do not use; it answers at once with an error.
    QFuture<TranscriptionResult<QList<Segment>>> transcribe(const QString&, TranscriptLanguage, const ServerTarget&,
                                                            CancellationToken) const override
    {
        return readyFuture(TranscriptionResult<QList<Segment>>(std::unexpect, ModelServerError::tooLarge()));
    }
};

QStringList names(const QList<FoundModel>& found)
{
    QStringList result;
    for (const FoundModel& model : found)
        result.append(model.name);
    return result;
}

// The identifiers behind a picker's entries, in their order. An entry that stands for no choice
// gives an empty string.
QStringList values(const QVariantList& entries)
{
    QStringList result;
    for (const QVariant& entry : entries)
        result.append(entry.toMap().value("value").toString());
    return result;
}

// Waits until the sheet has left "asking", whatever came of it. A sheet that never asked passes at
// once, so a test that needs a list or a failure checks for it afterwards.
bool settles(ServerListingSheet& sheet)
{
    return test::waitUntil([&] { return sheet.listing() != QLatin1String("asking"); });
}

// The common ground of the sheet tests: settings, a local server, a key store the test can make
// fail, and a real connection to the server. No texts are installed unless a test switches the
// language, so texts come back as their keys and can be compared directly.
class ModelsSheets : public ::testing::Test {
protected:
    ModelsSheets() { settings.setOfflineMode(false); }
    void TearDown() override { removeInterfaceTexts(); }

    // A test passes its own connection to control the answers; otherwise the sheet talks to the
    // fake server.
    std::unique_ptr<AddServerSheet> addSheet(std::shared_ptr<const ModelServerConnection> through = {})
    {
        return std::make_unique<AddServerSheet>(settings, through ? through : connection, keys);
    }

    test::PresenterServices services;
    // Refers into services, which has to be declared before it.
    AppSettings& settings = services.settings;
    FakeModelServer fake;
    std::shared_ptr<test::ScriptedKeyStore> keys = std::make_shared<test::ScriptedKeyStore>();
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    // The connection has an empty key store of its own. A key that arrives at the fake server was
    // therefore handed over by the sheet and not looked up by the connection.
    std::shared_ptr<const ModelServerConnection> connection =
        std::make_shared<OpenAICompatibleConnection>(gate, std::make_shared<MemoryKeyStore>());
};

TEST(FoundModels, NewServersStartUntickedAndSavedServersKeepWhatIsSaved)
{
    // After the name come fitsRole, listed, save and kind. The name decides the suggestion:
    // whisper-1 is taken for speech, the embedding and tts models fit no role, and none starts
    // ticked.
    const QList<FoundModel> fresh = FoundModel::ofNewServer({"whisper-1", "text-embedding-3", "tts-speech", "gpt-4.1"});
    EXPECT_EQ(fresh, (QList<FoundModel>{{"whisper-1", true, true, false, ModelKind::speech},
                                        {"text-embedding-3", false, true, false, ModelKind::language},
                                        {"tts-speech", false, true, false, ModelKind::language},
                                        {"gpt-4.1", true, true, false, ModelKind::language}}));

    // A listed name that is saved keeps its saved kind; a saved name no longer listed stays, ticked.
    const QList<ServerModel> saved{*ServerModel::make("s", "gpt-4.1", ModelKind::speech),
                                   *ServerModel::make("s", "old-model", ModelKind::language)};
    // Rows follow the server's order, with saved models it did not list added at the end. For a
    // new server gpt-4.1 would be suggested as a language model, but here the saved kind, speech,
    // wins.
    EXPECT_EQ(FoundModel::ofSavedServer({"whisper-1", "gpt-4.1"}, saved),
              (QList<FoundModel>{{"whisper-1", true, true, false, ModelKind::speech},
                                 {"gpt-4.1", true, true, true, ModelKind::speech},
                                 {"old-model", true, false, true, ModelKind::language}}));
}

TEST_F(ModelsSheets, AddressProblemsDisableAsking)
{
    auto sheet = addSheet();
    struct Case {
        const char* address;
        const char* place;
        const char* note; // the ask row's text
    };
    // The chosen place counts as well as the address: plain HTTP to a local name passes for an own
    // server but not for the cloud, while localhost passes even as cloud. Parameters or a login in
    // the address make it bad even over HTTPS.
    const Case cases[] = {
        {"", "server", "server.needsAddress"},
        {"   ", "server", "server.badAddress"},
        {"http://192.168.1.20:8080/v1", "server", "server.askNote"},
        {"http://gpu-box:8080/v1", "server", "server.askNote"},
        {"http://gpu.local:8080/v1", "cloud", "server.cloudNeedsHTTPS"},
        {"http://models.example.com/v1", "server", "server.plainHTTPRefused"},
        // Plain HTTP to a public address is refused even as a literal.
        {"http://8.8.8.8:8080/v1", "server", "server.plainHTTPRefused"},
        {"http://localhost:8080/v1", "cloud", "server.askNote"},
        {"https://api.example.com/v1?x=1", "cloud", "server.badAddress"},
        {"https://me:pw@api.example.com/v1", "cloud", "server.badAddress"},
        {"https://api.example.com/v1", "cloud", "server.askNote"},
    };
    // One sheet goes through the cases in turn, so each result must come from the current place
    // and address, not from what an earlier case left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        sheet->setPlace(QString::fromLatin1(c.place));
        sheet->setAddress(QString::fromLatin1(c.address));
        EXPECT_EQ(sheet->askNote(), QString::fromLatin1(c.note));
        // One column tells both things: "server.askNote" means the server can be asked, and any
        // other note is the reason it cannot.
        EXPECT_EQ(sheet->canAsk(), QLatin1String(c.note) == QLatin1String("server.askNote"));
    }
    // This computer is shown instead of the place picker.
    EXPECT_FALSE(sheet->onThisComputer());
    // The IPv6 loopback address counts as this computer too. The last case of the table left a
    // public address, hence the false above.
    sheet->setAddress(QStringLiteral("http://[::1]:8080"));
    EXPECT_TRUE(sheet->onThisComputer());
    // A refused address is never asked.
    sheet->setAddress(QStringLiteral("http://8.8.8.8/v1"));
    // Calls ask directly, past the disabled button, so the refusal has to be in the sheet itself.
    sheet->ask();
    EXPECT_EQ(sheet->listing(), QStringLiteral("idle"));
}

// A line break, NUL or other control character inside the key would go into the request's header
// as it stands: the sheet says why and asks nothing. A pasted key's line end is trimmed.
TEST_F(ModelsSheets, AKeyWithALineBreakInsideIsNeverAsked)
{
    auto sheet = addSheet();
    sheet->setAddress(fake.address());
    // CR with LF, LF alone, NUL, escape and delete, each with text after it, so trimming the end
    // cannot remove them.
    for (const QString& key : {QStringLiteral("sk-1\r\nX-Injected: yes"), QStringLiteral("sk-1\nX"),
                               QString(QStringLiteral("sk-1") + QChar(0) + QStringLiteral("X")),
                               QStringLiteral("sk-1\x1b[2J"), QStringLiteral("sk-1\x7fX")}) {
        sheet->setKey(key);
        EXPECT_EQ(sheet->askNote(), QStringLiteral("server.keyUnusable"));
        EXPECT_FALSE(sheet->canAsk());
        sheet->ask();
        EXPECT_EQ(sheet->listing(), QStringLiteral("idle"));
    }
    EXPECT_EQ(fake.requests(), 0);
    // The same line end with nothing behind it is trimmed, and the key becomes usable.
    sheet->setKey(QStringLiteral("sk-1\r\n"));
    EXPECT_EQ(sheet->askNote(), QStringLiteral("server.askNote"));
}

TEST_F(ModelsSheets, AddingAServerAsksOnlyOnTheButtonAndKeepsTheKeyInTheKeyStore)
{
    // One model for speech, one for language and one that fits no role.
    fake.list({"whisper-large-v3", "llama3.1:8b", "nomic-embed-text"});
    auto sheet = addSheet();
    QSignalSpy done(sheet.get(), &ServerListingSheet::done);
    sheet->setAddress(fake.address());
    // The spaces and the line end around the key must be gone both in the request's header and in
    // the key store, which are checked separately below.
    sheet->setKey(QStringLiteral("  sk-secret-1 \n"));
    EXPECT_EQ(fake.requests(), 0);
    EXPECT_FALSE(sheet->canSave());

    sheet->ask();
    // The state changes within the call, so the button is blocked before any answer can come.
    EXPECT_EQ(sheet->listing(), QStringLiteral("asking"));
    ASSERT_TRUE(settles(*sheet));
    ASSERT_EQ(sheet->listing(), QStringLiteral("listed"));
    EXPECT_EQ(fake.requests(), 1);
    EXPECT_EQ(fake.authorization(), "Bearer sk-secret-1");
    EXPECT_EQ(names(*sheet->entries()), (QStringList{"whisper-large-v3", "llama3.1:8b", "nomic-embed-text"}));
    EXPECT_EQ(sheet->listsText(), QStringLiteral("server.lists"));
    EXPECT_TRUE(sheet->showsNoRoleNote());
    // Nothing starts ticked; a model that serves no role cannot be ticked; an unticked kind stays.
    EXPECT_FALSE(sheet->canSave());
    sheet->setSave(QStringLiteral("nomic-embed-text"), true);
    // The kind can be changed only on a ticked model. llama3.1:8b is not ticked yet, so it stays a
    // language model and is saved as one below.
    sheet->setKind(QStringLiteral("llama3.1:8b"), QStringLiteral("speech"));
    EXPECT_FALSE(sheet->canSave());
    EXPECT_EQ(sheet->entries()->at(1).kind, ModelKind::language);
    sheet->setSave(QStringLiteral("whisper-large-v3"), true);
    sheet->setSave(QStringLiteral("llama3.1:8b"), true);
    EXPECT_TRUE(sheet->canSave());

    sheet->save();
    // Saving signals done before it returns, so no wait is needed.
    ASSERT_EQ(done.size(), 1);
    const ModelChoices choices = settings.modelChoices();
    ASSERT_EQ(choices.servers.size(), 1);
    const ModelServer& saved = choices.servers.first();
    // No label: the host names the server.
    EXPECT_EQ(saved.label, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(saved.hasKey);
    // Counts what the server lists, including the embedding model that was not saved: 3 listed, 2
    // saved.
    EXPECT_EQ(saved.listed, 3);
    EXPECT_EQ(saved.place, OffMacPlace::ownServer);
    EXPECT_EQ(choices.modelsOf(saved.id),
              (QList<ServerModel>{*ServerModel::make(saved.id, "whisper-large-v3", ModelKind::speech),
                                  *ServerModel::make(saved.id, "llama3.1:8b", ModelKind::language)}));
    // The whole store is compared, so an extra entry or one under another id would fail too.
    EXPECT_EQ(keys->keys.keys(), (QHash<QString, QString>{{saved.id, QStringLiteral("sk-secret-1")}}));
    // The key is nowhere in the stored settings.
    EXPECT_FALSE(choices.jsonText()->contains(QStringLiteral("sk-secret")));
}

TEST_F(ModelsSheets, AddingWithoutAKeyAndWhenTheKeyStoreRefuses)
{
    fake.list({"gpt-4.1"});
    auto sheet = addSheet();
    sheet->setAddress(fake.address());
    sheet->setLabel(QStringLiteral(" Workstation "));
    sheet->setKey(QStringLiteral("sk-2"));
    sheet->ask();
    ASSERT_TRUE(settles(*sheet));
    sheet->setSave(QStringLiteral("gpt-4.1"), true);

    // The key store refuses: the sheet stays as entered and nothing is saved.
    keys->failWrites = KeychainError{KeychainError::accessDenied};
    QSignalSpy done(sheet.get(), &ServerListingSheet::done);
    sheet->save();
    // The key is written before the server is stored, so a refusal leaves no saved server that
    // claims a key it does not have.
    EXPECT_EQ(sheet->saveError(), QStringLiteral("server.keyNotStored"));
    EXPECT_TRUE(done.isEmpty());
    EXPECT_TRUE(settings.modelChoices().servers.isEmpty());
    // The listing stays, so the user does not have to ask and tick again after a refused key.
    EXPECT_EQ(sheet->listing(), QStringLiteral("listed"));

    // A key of spaces is no key: the key store is not touched.
    keys->failWrites.reset();
    // Remembered here and compared after the save, because the store's count may not start at
    // zero.
    const int writes = keys->writes;
    // Any change of the key clears the listing and the error of the last save, which is why the
    // test asks and ticks again below.
    sheet->setKey(QStringLiteral("   "));
    EXPECT_EQ(sheet->listing(), QStringLiteral("idle"));
    EXPECT_TRUE(sheet->saveError().isEmpty());
    sheet->ask();
    ASSERT_TRUE(settles(*sheet));
    // Empty means that the request had no Authorization header at all, rather than one with an
    // empty key.
    EXPECT_EQ(fake.authorization(), "");
    sheet->setSave(QStringLiteral("gpt-4.1"), true);
    sheet->save();
    // The spy has watched since before the refused save, so the single signal belongs to this one.
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(keys->writes, writes);
    ASSERT_EQ(settings.modelChoices().servers.size(), 1);
    EXPECT_FALSE(settings.modelChoices().servers.first().hasKey);
    EXPECT_EQ(settings.modelChoices().servers.first().label, QStringLiteral("Workstation"));
}

TEST_F(ModelsSheets, TheSheetSaysWhenTheAddressIsSavedAlready)
{
    // The expected sentence holds the label of the saved server, so real texts are needed here
    // instead of keys.
    switchInterfaceLanguage(InterfaceLanguage::en);
    fake.list({"small-f32.gguf"});
    ModelChoices choices;
    choices.addServer(*ModelServer::make("saved", QUrl(fake.address()), OffMacPlace::ownServer, "Llama box", false, 1, false),
                      {*ServerModel::make("saved", "small-f32.gguf", ModelKind::language)});
    settings.setModelChoices(choices);
    auto sheet = addSheet();
    QSignalSpy done(sheet.get(), &ServerListingSheet::done);
    const QString saved = localizedFormat(QStringLiteral("server.alreadySaved"), {QStringLiteral("Llama box")});
    const QString base = fake.address().chopped(3); // without "/v1"
    // Addresses are compared in the form they would be asked in: a missing "/v1", a slash at the
    // end and a doubled slash make no difference. The case of the path does, and so does another
    // host or port.
    const struct {
        QString address;
        bool same;
    } cases[] = {{base, true}, {base + QStringLiteral("/"), true}, {base + QStringLiteral("//v1/"), true},
                 {base + QStringLiteral("/V1"), false},
                 {base + QStringLiteral("/api"), false}, {QStringLiteral("http://localhost:1/v1"), false}, {QString(), false}};
    for (const auto& c : cases) {
        sheet->setAddress(c.address);
        // An address that matches no saved server gives an empty string, which also clears the
        // sentence of the case before.
        EXPECT_EQ(sheet->alreadySaved(), c.same ? saved : QString()) << c.address.toStdString();
    }
    // Only said: a second server at the address (another key, another label) can be saved.
    sheet->setAddress(base + QStringLiteral("/"));
    sheet->setLabel(QStringLiteral("Llama box, second key"));
    sheet->ask();
    ASSERT_TRUE(settles(*sheet));
    sheet->setSave(QStringLiteral("small-f32.gguf"), true);
    sheet->save();
    EXPECT_EQ(done.size(), 1);
    // The second server gets an entry of its own instead of replacing the first at the same
    // address.
    EXPECT_EQ(settings.modelChoices().servers.size(), 2);
}

TEST_F(ModelsSheets, AServerThatFailsShowsWhyAndCanBeAskedAgain)
{
    // A 401 means two things to the sheet, depending on whether a key was sent; the test goes
    // through both.
    fake.list({}, 401);
    auto sheet = addSheet();
    sheet->setAddress(fake.address());
    sheet->ask();
    ASSERT_TRUE(settles(*sheet));
    EXPECT_EQ(sheet->listing(), QStringLiteral("failed"));
    // No key was typed: the server wants one, it refused none.
    EXPECT_EQ(sheet->listingFailure(), QStringLiteral("server.failed.keyRequired"));
    EXPECT_FALSE(sheet->canSave());
    // A new key leaves the failed state, so the sheet is asked afresh rather than retried.
    sheet->setKey(QStringLiteral("sk-wrong"));
    sheet->ask();
    ASSERT_TRUE(settles(*sheet));
    EXPECT_EQ(sheet->listingFailure(), QStringLiteral("server.failed.unauthorized"));

    fake.list({}, 503);
    // Asks again with the same address and key.
    sheet->retry();
    ASSERT_TRUE(settles(*sheet));
    EXPECT_EQ(sheet->listingFailure(), QStringLiteral("server.failed.status"));

    // A server that lists nothing answers with an empty list, and nothing can be saved.
    fake.list({});
    // Status 200 again, with no names: an empty list is an answer, not a failure.
    sheet->retry();
    ASSERT_TRUE(settles(*sheet));
    EXPECT_EQ(sheet->listing(), QStringLiteral("listed"));
    EXPECT_TRUE(sheet->found().isEmpty());
    EXPECT_FALSE(sheet->canSave());
    // Two answers of 401, one of 503 and one empty list: each ask sent exactly one request.
    EXPECT_EQ(fake.requests(), 4);
}

TEST_F(ModelsSheets, AnAnswerForAnEarlierAddressOrKeyIsDropped)
{
    auto held = std::make_shared<HeldConnection>();
    auto sheet = addSheet(held);
    sheet->setAddress(QStringLiteral("http://gpu-box:8080/v1"));
    sheet->ask();
    // Changing the key gives up the request in flight. The sheet is idle at once and can ask again
    // while the first request is still open.
    sheet->setKey(QStringLiteral("sk-3"));
    EXPECT_EQ(sheet->listing(), QStringLiteral("idle"));
    sheet->ask();
    ASSERT_EQ(held->pending.size(), 2u);
    // The older answer comes back last; the mark is handed back after both answers.
    held->answer(1, QStringList{"fresh"});
    held->answer(0, QStringList{"stale"});
    bool handedBack = false;
    // Queued behind the answers in the sheet's event queue, so by the time it runs the stale one
    // has been handled. Without it the check could pass simply because that answer had not arrived
    // yet.
    QMetaObject::invokeMethod(sheet.get(), [&] { handedBack = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(test::waitUntil([&] { return handedBack; }));
    EXPECT_EQ(names(*sheet->entries()), QStringList{"fresh"});

    // Changing the place keeps the listing, but the address must still pass for it.
    sheet->setSave(QStringLiteral("fresh"), true);
    EXPECT_TRUE(sheet->canSave());
    // Plain HTTP to gpu-box is allowed for an own server but not for the cloud, so the same
    // listing can no longer be saved.
    sheet->setPlace(QStringLiteral("cloud"));
    EXPECT_EQ(sheet->listing(), QStringLiteral("listed"));
    EXPECT_FALSE(sheet->canSave());
    // Called past the disabled button: save itself must refuse.
    sheet->save();
    EXPECT_TRUE(settings.modelChoices().servers.isEmpty());
}

// A saved server that points at the fake one, with its key stored. Of its two models the tests
// list one and leave out the other, retired-model, which is also the default for extracts, so
// dropping it must change that choice as well.
class ServerModels : public ModelsSheets {
protected:
    ServerModels()
    {
        ModelChoices choices;
        choices.servers = {*ModelServer::make("box", QUrl(fake.address()), OffMacPlace::ownServer, "Box", true, 2, false)};
        choices.models = {*ServerModel::make("box", "whisper-large-v3", ModelKind::speech),
                          *ServerModel::make("box", "retired-model", ModelKind::language)};
        choices.extracts.defaultModel = QStringLiteral("box/retired-model");
        settings.setModelChoices(choices);
        (void)keys->keys.setKey(QStringLiteral("sk-box"), QStringLiteral("box"));
    }
    // Reads the server from the settings anew on each call, so a second sheet starts from what the
    // first one saved. The server must still be there, since the result is dereferenced.
    std::unique_ptr<ServerModelsSheet> sheet()
    {
        return std::make_unique<ServerModelsSheet>(settings, *settings.modelChoices().server("box"), connection, keys);
    }
};

TEST_F(ServerModels, ListsWithTheStoredKeyAndKeepsSavedModelsTheServerNoLongerLists)
{
    fake.list({"llama3.1:8b", "whisper-large-v3", "qwen3:4b", "bge-embed", "mistral"});
    auto models = sheet();
    EXPECT_EQ(models->title(), QStringLiteral("serverModels.title"));
    EXPECT_FALSE(models->canSave());
    // Creating the sheet sends nothing; showing it does.
    models->appear();
    EXPECT_EQ(models->listing(), QStringLiteral("asking"));
    ASSERT_TRUE(settles(*models));
    EXPECT_EQ(fake.requests(), 1);
    // The key comes from the key store by the server's id; nobody types it in this sheet.
    EXPECT_EQ(fake.authorization(), "Bearer sk-box");
    const QList<FoundModel> found = *models->entries();
    // The five listed names in the server's order, then the saved one it left out.
    EXPECT_EQ(names(found), (QStringList{"llama3.1:8b", "whisper-large-v3", "qwen3:4b", "bge-embed", "mistral", "retired-model"}));
    EXPECT_TRUE(found[1].save);
    EXPECT_EQ(found[1].kind, ModelKind::speech);
    EXPECT_FALSE(found[0].save);
    EXPECT_TRUE(found[5].save);
    EXPECT_FALSE(found[5].listed);
    EXPECT_FALSE(found[3].fitsRole);
    // Shown again, a sheet with a listing does not ask.
    models->appear();
    EXPECT_EQ(fake.requests(), 1);

    models->setSave(QStringLiteral("qwen3:4b"), true);
    QSignalSpy done(models.get(), &ServerListingSheet::done);
    models->save();
    EXPECT_EQ(done.size(), 1);
    const ModelChoices choices = settings.modelChoices();
    // Saved in the order of the rows, ticked ones only: the new qwen3:4b lands between the two
    // that were saved before.
    EXPECT_EQ(choices.modelsOf("box"), (QList<ServerModel>{*ServerModel::make("box", "whisper-large-v3", ModelKind::speech),
                                                          *ServerModel::make("box", "qwen3:4b", ModelKind::language),
                                                          *ServerModel::make("box", "retired-model", ModelKind::language)}));
    // The count is what the server lists now, not the saved models it no longer lists.
    EXPECT_EQ(choices.server("box")->listed, 5);
    EXPECT_EQ(choices.extracts.defaultModel, QStringLiteral("box/retired-model"));

    // Unticking the model the server no longer lists drops it and the choice that named it.
    auto again = sheet();
    // A new sheet has no listing yet, so it asks again and the retired model gets its row back.
    again->appear();
    ASSERT_TRUE(settles(*again));
    again->setSave(QStringLiteral("retired-model"), false);
    again->save();
    EXPECT_FALSE(settings.modelChoices().serverTarget(QStringLiteral("box/retired-model")));
    // The default is cleared, not left naming a model that is gone.
    EXPECT_EQ(settings.modelChoices().extracts.defaultModel, std::nullopt);
}

TEST_F(ServerModels, AKeyThatIsGoneOrAFailingServerLeavesTheSavedModelsAlone)
{
    (void)keys->keys.removeKey(QStringLiteral("box"));
    auto models = sheet();
    models->appear();
    ASSERT_TRUE(settles(*models));
    // The server is saved as having a key. When the store has none, the sheet fails before sending
    // anything rather than asking without it.
    EXPECT_EQ(models->listingFailure(), QStringLiteral("server.failed.keyMissing"));
    EXPECT_EQ(fake.requests(), 0);
    const ModelChoices before = settings.modelChoices();
    // Without a listing there is nothing to save. Taking the missing list for an empty one would
    // delete the saved models.
    models->save();
    EXPECT_EQ(settings.modelChoices(), before);

    // A store that cannot be read is told apart from one that has no key, because the user has to
    // do something different about it.
    keys->failReads = KeychainError{KeychainError::noBackendAvailable};
    // Retry reads the key store again, so a key that has come back is picked up without reopening
    // the sheet.
    models->retry();
    ASSERT_TRUE(settles(*models));
    EXPECT_EQ(models->listingFailure(), QStringLiteral("server.failed.keyUnreadable"));

    keys->failReads.reset();
    (void)keys->keys.setKey(QStringLiteral("sk-box"), QStringLiteral("box"));
    fake.list({}, 500);
    models->retry();
    ASSERT_TRUE(settles(*models));
    EXPECT_EQ(models->listingFailure(), QStringLiteral("server.failed.status"));
    EXPECT_FALSE(models->canSave());

    // A preset listing is shown without asking, and saving it with nothing ticked keeps the server.
    auto preset = sheet();
    // With no saved models given, "a" starts unticked.
    preset->presetListing(FoundModel::ofSavedServer({"a"}, {}));
    preset->appear();
    // Still the one request that was answered with 500; the preset added none.
    EXPECT_EQ(fake.requests(), 1);
    // A saved server may be left with no ticked model, whereas a new one needs at least one. Its
    // models go, the server stays, and the count becomes 1 for the listed "a".
    preset->save();
    ASSERT_TRUE(settings.modelChoices().server("box"));
    EXPECT_TRUE(settings.modelChoices().modelsOf("box").isEmpty());
    EXPECT_EQ(settings.modelChoices().server("box")->listed, 1);
}

// One speech model and one language model on the same server, so each role should offer exactly
// one of them.
class LanguageSheet : public ModelsSheets {
protected:
    LanguageSheet()
    {
        ModelChoices choices;
        choices.servers = {*ModelServer::make("box", QUrl("https://models.example.com/v1"), OffMacPlace::ownServer, "Box",
                                              false, 2, false)};
        choices.models = {*ServerModel::make("box", "whisper-1", ModelKind::speech),
                          *ServerModel::make("box", "llama3", ModelKind::language)};
        settings.setModelChoices(choices);
    }
};

TEST_F(LanguageSheet, AssigningAndRemovingAreStoredAtOnce)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    LanguageAssignmentSheet sheet(settings, ModelRole::final);
    EXPECT_TRUE(sheet.noLanguages());
    EXPECT_TRUE(sheet.rows().isEmpty());
    // The 25 languages and the empty first entry.
    EXPECT_EQ(sheet.languageEntries().size(), 26);
    // Nothing chosen, then the built-in models for the role, then the server models of the fitting
    // kind. llama3 is missing here and whisper-1 is missing for extracts.
    EXPECT_EQ(values(sheet.modelEntries()),
              (QStringList{"", "builtin:whisper-large-v3", "builtin:whisper-turbo", "box/whisper-1"}));
    EXPECT_EQ(values(LanguageAssignmentSheet(settings, ModelRole::extracts).modelEntries()),
              (QStringList{"", "builtin:extracts-default", "box/llama3"}));

    // One picker alone, or a model the role does not offer, cannot assign.
    sheet.setLanguage(QStringLiteral("pl"));
    EXPECT_FALSE(sheet.canAssign());
    // A language model cannot serve the final role. The sheet accepts the call but does not let
    // the pair be assigned.
    sheet.setModel(QStringLiteral("box/llama3"));
    EXPECT_FALSE(sheet.canAssign());
    sheet.setModel(QStringLiteral("box/whisper-1"));
    EXPECT_TRUE(sheet.canAssign());
    sheet.setLanguage(QString());
    EXPECT_FALSE(sheet.canAssign());
    sheet.setLanguage(QStringLiteral("pl"));
    sheet.assign();
    sheet.setLanguage(QStringLiteral("de"));
    sheet.setModel(QStringLiteral("builtin:whisper-turbo"));
    sheet.assign();
    // Assigning empties both pickers, so a second press cannot repeat the assignment.
    EXPECT_TRUE(sheet.language().isEmpty());
    EXPECT_TRUE(sheet.model().isEmpty());

    // Rows in declared order; the languages leave the picker.
    const QVariantList rows = sheet.rows();
    ASSERT_EQ(rows.size(), 2);
    // German comes first although Polish was assigned first: the rows do not follow the order of
    // assignment.
    EXPECT_EQ(rows[0].toMap().value("code"), QStringLiteral("de"));
    // The name of the model, then the label of its server.
    EXPECT_EQ(rows[1].toMap().value("model"), QStringLiteral("whisper-1 · Box"));
    EXPECT_FALSE(values(sheet.languageEntries()).contains(QStringLiteral("pl")));
    EXPECT_EQ(settings.modelChoices().final.languages,
              (QMap<QString, QString>{{"pl", "box/whisper-1"}, {"de", "builtin:whisper-turbo"}}));
    EXPECT_TRUE(settings.modelChoices().extracts.languages.isEmpty());

    sheet.remove(QStringLiteral("pl"));
    // Stored before finish is called; finish just signals that the sheet can close.
    EXPECT_EQ(settings.modelChoices().final.languages, (QMap<QString, QString>{{"de", "builtin:whisper-turbo"}}));
    QSignalSpy done(&sheet, &LanguageAssignmentSheet::done);
    sheet.finish();
    EXPECT_EQ(done.size(), 1);
}

TEST_F(LanguageSheet, LanguagesSortByCodePointsAndOddEntriesShowAsTheyAre)
{
    switchInterfaceLanguage(InterfaceLanguage::pl);
    LanguageAssignmentSheet sheet(settings, ModelRole::extracts);
    // Names as the locale gives them, compared by code point: "ł" after every plain letter.
    const QStringList codes = values(sheet.languageEntries());
    EXPECT_EQ(codes.first(), QString());
    // The Polish name of Latvian starts with "ł", U+0142, which is above all plain letters.
    // Sorting by the rules of the language would put it right after "l".
    EXPECT_EQ(codes.last(), QStringLiteral("lv"));
    // Index 0 is the empty entry, so English is 1 and Bulgarian 2.
    EXPECT_EQ(codes.indexOf(QStringLiteral("bg")), 2); // angielski, bułgarski
    // An entry whose server is gone shows its identifier; one of an unknown code is not
    // listed, yet the role has entries.
    ModelChoices choices = settings.modelChoices();
    // The sheet is already open when the entries change; its rows are read from the settings each
    // time they are asked for.
    choices.extracts.languages = {{"fr", "gone/model"}, {"xx", "box/llama3"}};
    settings.setModelChoices(choices);
    const QVariantList rows = sheet.rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value("model"), QStringLiteral("gone/model"));
    EXPECT_FALSE(sheet.noLanguages());
    sheet.remove(QStringLiteral("fr"));
    sheet.remove(QStringLiteral("xx"));
    EXPECT_TRUE(sheet.rows().isEmpty());
    // The unknown code has no row, and removing it does nothing, so the entry stays stored. That
    // is why the sheet still says the role has languages although it shows none.
    EXPECT_EQ(settings.modelChoices().extracts.languages, (QMap<QString, QString>{{"xx", "box/llama3"}}));
    EXPECT_FALSE(sheet.noLanguages());

    // With every language assigned only the first entry is left.
    for (TranscriptLanguage language : transcriptLanguage::allCases())
        settings.setLanguageModel(ModelRole::extracts, language, QStringLiteral("builtin:extracts-default"));
    // All 25 languages have left the picker. The stored "xx" makes a 26th entry but no row, so the
    // rows below number 25.
    EXPECT_EQ(sheet.languageEntries().size(), 1);
    EXPECT_EQ(sheet.rows().size(), 25);
}

TEST_F(LanguageSheet, ThePaneOpensAndClosesEachSheet)
{
    ModelsPanePresenter pane(settings, nullptr, connection, keys);
    ModelsPaneSheets* sheets = pane.sheets();
    ASSERT_TRUE(sheets->canAddServers());
    // The live role has no languages to assign, so the act is ignored and no sheet opens.
    pane.act(QStringLiteral("assignLanguage"), QStringLiteral("live"));
    EXPECT_EQ(sheets->languages(), nullptr);
    pane.act(QStringLiteral("assignLanguage"), QStringLiteral("extracts"));
    ASSERT_NE(sheets->languages(), nullptr);
    EXPECT_EQ(sheets->languages()->role(), ModelRole::extracts);
    sheets->languages()->finish();
    // The pane drops the sheet only after the signal has been handled, so the pointer is read
    // again from the presenter instead of being kept.
    ASSERT_TRUE(test::waitUntil([&] { return sheets->languages() == nullptr; }));

    // An id that no saved server has opens nothing.
    pane.act(QStringLiteral("changeModels"), QStringLiteral("nobody"));
    EXPECT_EQ(sheets->serverModels(), nullptr);
    pane.act(QStringLiteral("changeModels"), QStringLiteral("box"));
    ASSERT_NE(sheets->serverModels(), nullptr);
    EXPECT_EQ(sheets->serverModels()->server().id, QStringLiteral("box"));
    // Opened through the pane, the sheet starts asking without a separate call to appear.
    EXPECT_EQ(sheets->serverModels()->listing(), QStringLiteral("asking"));
    sheets->serverModels()->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return sheets->serverModels() == nullptr; }));

    pane.act(QStringLiteral("addServer"));
    ASSERT_NE(sheets->addServer(), nullptr);
    sheets->addServer()->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return sheets->addServer() == nullptr; }));
    // The cancelled sheet stored nothing: the one server is the fixture's own.
    EXPECT_EQ(settings.modelChoices().servers.size(), 1);

    // Without a connection and a key store no server sheet opens.
    ModelsPanePresenter bare(settings, nullptr);
    // The acts below are ignored as well, so hiding the buttons is not the only thing that keeps
    // the sheets shut.
    EXPECT_FALSE(bare.sheets()->canAddServers());
    bare.act(QStringLiteral("addServer"));
    bare.act(QStringLiteral("changeModels"), QStringLiteral("box"));
    EXPECT_EQ(bare.sheets()->addServer(), nullptr);
    EXPECT_EQ(bare.sheets()->serverModels(), nullptr);
}

} // namespace
} // namespace vesmar
