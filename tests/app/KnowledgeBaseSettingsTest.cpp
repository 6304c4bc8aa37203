// The knowledge-base pane, its connect sheet and the server address check: the sheet against
// the local fake vector store, the pane against a sync on it. Keys stay in the key store.
#include "PresenterFixture.h"

#include "base/Tasks.h"
#include "knowledgebase/FakeVectorStore.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "pages/settings/KnowledgeBasePanePresenter.h"
#include "pages/settings/ServerAddressCheck.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "settings/SettingsFakes.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using Kind = test::FakeVectorStore::Kind;

// A server on the local network that lists one store and creates any, and answers a
// request for a store only when the test says so; nothing else.
class LocalNetworkStores final : public KnowledgeBaseConnection {
public:
    using StoreAnswer = QPromise<ModelServerResult<VectorStore>>;
    mutable int created = 0;
    mutable std::vector<std::shared_ptr<StoreAnswer>> storeAnswers;
    void answerStore(size_t index, const QString& name) const
    {
        storeAnswers.at(index)->addResult(ModelServerResult<VectorStore>(VectorStore{"vs", name, 0}));
        storeAnswers.at(index)->finish();
    }
    template <class T>
    static QFuture<ModelServerResult<T>> refused()
    {
        return readyFuture(ModelServerResult<T>(std::unexpected(ModelServerFailure(ModelServerError{}))));
    }
    QFuture<ModelServerResult<VectorStoreList>> listStores(const QUrl&, const Key&) const override
    {
        return readyFuture(ModelServerResult<VectorStoreList>(VectorStoreList{{{"vs_1", "Meetings", 0}}, false}));
    }
    QFuture<ModelServerResult<VectorStore>> createStore(const QString& name, const QUrl&, const Key&) const override
    {
        ++created;
        return readyFuture(ModelServerResult<VectorStore>(VectorStore{"vs_new", name, 0}));
    }
    QFuture<ModelServerResult<VectorStore>> store(const QString&, const QUrl&, const Key&) const override
    {
        auto answer = std::make_shared<StoreAnswer>();
        answer->start();
        storeAnswers.push_back(answer);
        return answer->future();
    }
    QFuture<ModelServerResult<QString>> uploadFile(const QString&, const QString&, const QUrl&, const Key&) const override
    {
        return refused<QString>();
    }
    QFuture<ModelServerResult<void>> attachFile(const QString&, const KnowledgeBaseAttributes&, const QString&, const QUrl&,
                                                const Key&) const override
    {
        return refused<void>();
    }
    QFuture<ModelServerResult<KnowledgeBaseFileStatus>> fileStatus(const QString&, const QString&, const QUrl&,
                                                                   const Key&) const override
    {
        return refused<KnowledgeBaseFileStatus>();
    }
    QFuture<ModelServerResult<void>> updateAttributes(const KnowledgeBaseAttributes&, const QString&, const QString&,
                                                      const QUrl&, const Key&) const override
    {
        return refused<void>();
    }
    QFuture<ModelServerResult<void>> removeFile(const QString&, const QString&, const QUrl&, const Key&) const override
    {
        return refused<void>();
    }
    QFuture<ModelServerResult<void>> deleteFile(const QString&, const QUrl&, const Key&) const override
    {
        return refused<void>();
    }
};

TEST(ServerAddressCheck, GivesTheOneMessageThatSaysWhy)
{
    const OffMacPlace own = OffMacPlace::ownServer, cloud = OffMacPlace::cloud;
    struct Case {
        const char* address;
        OffMacPlace place;
        const char* problem; // none: usable
    };
    const Case cases[] = {
        {"", own, "server.needsAddress"},
        {"   ", own, "server.badAddress"},
        {"https://kb.example.com/v1", own, nullptr},
        {"https://kb.example.com:8443", cloud, nullptr},
        {"  https://kb.example.com  ", cloud, nullptr},
        {"HTTP://kb.example.com", own, "server.plainHTTPRefused"},
        {"http://localhost:8086", cloud, nullptr},
        {"http://127.0.0.1:8086", own, nullptr},
        {"http://[::1]:8086", cloud, nullptr},
        // A name a lookup decides is not this computer, as the gate has it.
        {"http://localhost.:8086", cloud, "server.cloudNeedsHTTPS"},
        {"http://127.0.0.1.:8086", cloud, "server.cloudNeedsHTTPS"},
        {"http://localhost.:8086", own, nullptr},
        {"http://user@localhost:8086", own, "server.badAddress"},
        {"http://user@localhost:8086", cloud, "server.cloudNeedsHTTPS"},
        {"http://192.168.1.20:8086", own, nullptr},
        {"http://192.168.1.20:8086", cloud, "server.cloudNeedsHTTPS"},
        {"http://100.64.1.2", own, nullptr},
        {"http://nas", own, nullptr},
        {"http://nas.local:8086", own, nullptr},
        {"http://nas.local:8086", cloud, "server.cloudNeedsHTTPS"},
        {"http://kb.example.com", own, "server.plainHTTPRefused"},
        {"http://kb.example.com", cloud, "server.cloudNeedsHTTPS"},
        {"http://8.8.8.8", own, "server.plainHTTPRefused"},
        {"http://[2001:4860::8888]", own, "server.plainHTTPRefused"},
        {"http://[fd00::5]:8086", own, nullptr},
        {"http://[fe80::1%25eth0]:8086", own, "server.plainHTTPRefused"},
        {"https://kb.example.com/?q=1", own, "server.badAddress"},
        {"https://kb.example.com/#top", own, "server.badAddress"},
        {"https://user:secret@kb.example.com", own, "server.badAddress"},
        {"kb.example.com:8086", own, "server.badAddress"},
        {"kb.example.com", own, "server.badAddress"},
        {"ftp://kb.example.com", own, "server.badAddress"},
        {"https://kb example.com", own, "server.badAddress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.place == OffMacPlace::cloud ? " cloud" : " own"));
        const auto problem = ServerAddressCheck::problemKey(QString::fromUtf8(c.address), c.place);
        if (c.problem)
            EXPECT_EQ(problem, QString::fromLatin1(c.problem));
        else
            EXPECT_EQ(problem, std::nullopt);
    }
    // A zone index is never this computer; the loopback in brackets is.
    EXPECT_FALSE(ServerAddressCheck::isOnThisComputer(QStringLiteral("http://[fe80::1%25lo]:8086")));
    EXPECT_TRUE(ServerAddressCheck::isOnThisComputer(QStringLiteral("http://[::1]:8086")));
    EXPECT_FALSE(ServerAddressCheck::isOnThisComputer(QStringLiteral("http://me@localhost")));
    EXPECT_FALSE(ServerAddressCheck::isOnThisComputer(QStringLiteral("http://localhost.:8086")));
    // A key no request could carry says so before anything is sent.
    EXPECT_EQ(ServerAddressCheck::formProblem(QStringLiteral("https://kb.example.com"), own, QString(1 << 20, QLatin1Char('k'))),
              QStringLiteral("server.keyTooLong"));
}

class KnowledgeBaseSettings : public ::testing::Test {
protected:
    KnowledgeBaseSettings()
    {
        settings.setOfflineMode(false);
        KnowledgeBaseSync::Services services;
        services.meetings = [] { return QList<MeetingFiles>(); };
        services.timeZone = QTimeZone::utc();
        sync = std::make_unique<KnowledgeBaseSync>(settings, keys, connection, removals, services);
    }

    std::unique_ptr<KnowledgeBaseConnectSheet> sheet()
    {
        return std::make_unique<KnowledgeBaseConnectSheet>(settings, connection, *keys, [this] { ++syncs; });
    }
    // Asks the fake for its stores and waits for the answer.
    void list(KnowledgeBaseConnectSheet& form)
    {
        form.ask();
        ASSERT_EQ(form.listing(), QStringLiteral("asking"));
        ASSERT_TRUE(test::waitUntil([&] { return form.listing() != QLatin1String("asking"); }));
    }
    KnowledgeBase connectDirectly(const QString& store = QStringLiteral("vs_1"), bool key = true)
    {
        const auto base = *KnowledgeBase::make(fake.address(), OffMacPlace::ownServer, QStringLiteral("Office"), key, store,
                                               QStringLiteral("Meetings"), false);
        EXPECT_TRUE(settings.connectKnowledgeBase(base, key ? std::optional<QString>("sk-kb") : std::nullopt, *keys));
        return base;
    }

    QTemporaryDir dir;
    test::FakeVectorStore fake;
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::shared_ptr<const KnowledgeBaseConnection> connection =
        std::make_shared<OpenAICompatibleKnowledgeBase>(GatedTransport::make(gate, NetworkPurpose::knowledgeBase));
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    AppSettings settings{defaults, QDir::homePath(), gate};
    std::shared_ptr<test::ScriptedKeyStore> keys = std::make_shared<test::ScriptedKeyStore>();
    KnowledgeBaseRemovals removals{dir.filePath(QStringLiteral("removals.json"))};
    std::unique_ptr<KnowledgeBaseSync> sync;
    int syncs = 0;
};

TEST_F(KnowledgeBaseSettings, ConnectSheetListsPicksAndKeepsTheKeyOnlyInTheKeyStore)
{
    auto form = sheet();
    QSignalSpy done(form.get(), &KnowledgeBaseConnectSheet::done);
    // A new sheet: own server, nothing to ask yet.
    EXPECT_EQ(form->place(), QStringLiteral("server"));
    EXPECT_EQ(form->askNote(), QStringLiteral("server.needsAddress"));
    EXPECT_FALSE(form->canAsk());
    EXPECT_FALSE(form->canContinue());

    form->setAddress(fake.address().toString());
    form->setKey(QStringLiteral("  sk-kb-secret \n"));
    EXPECT_TRUE(form->onThisComputer());
    EXPECT_EQ(form->askNote(), QStringLiteral("kb.askNote"));
    // Nothing is sent until asked.
    EXPECT_EQ(fake.requests().size(), 0u);
    list(*form);
    ASSERT_EQ(form->listing(), QStringLiteral("listed"));
    EXPECT_EQ(fake.requests(Kind::listStores).front().header("Authorization"), "Bearer sk-kb-secret");
    // One store is picked at once; the label falls back to the host.
    EXPECT_EQ(form->picked(), QStringLiteral("vs_1"));
    ASSERT_TRUE(form->canContinue());
    form->continueToNotice();
    EXPECT_TRUE(form->showsNotice());
    EXPECT_EQ(form->baseLabel(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(form->placeSymbol(), QStringLiteral("laptopcomputer"));
    EXPECT_FALSE(settings.knowledgeBase());

    form->connectBase();
    ASSERT_TRUE(settings.knowledgeBase());
    EXPECT_TRUE(settings.knowledgeBase()->hasKey);
    EXPECT_EQ(settings.knowledgeBase()->storeID, QStringLiteral("vs_1"));
    EXPECT_EQ(keys->keys.keys().value(ServerKeyStore::knowledgeBaseAccount), QStringLiteral("sk-kb-secret"));
    for (const QString& value : defaults->values())
        EXPECT_FALSE(value.contains(QStringLiteral("sk-kb"))) << value.toStdString();
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(done.count(), 1);
}

// A listing shown without asking (the tour's form) serves as the server's answer: nothing is
// sent, two stores wait for a pick, a store created next joins them, and the base connects
// with its key in the key store.
TEST_F(KnowledgeBaseSettings, ConnectSheetTakesAPresetListingAsTheAnswer)
{
    auto form = sheet();
    form->setAddress(fake.address().toString());
    form->setKey(QStringLiteral("sk-kb-secret"));
    form->presetListing(VectorStoreList{{{"vs_1", "Meetings", 12}, {"vs_2", "Docs", 40}}, false});
    EXPECT_EQ(form->listing(), QStringLiteral("listed"));
    EXPECT_EQ(form->picked(), QString());
    EXPECT_FALSE(form->canContinue());
    EXPECT_EQ(fake.requests().size(), 0u);

    form->setNewStore(QStringLiteral("New"));
    form->create();
    ASSERT_TRUE(test::waitUntil([&] { return !form->creating(); }));
    ASSERT_EQ(form->storeEntries().size(), 4);
    EXPECT_EQ(form->picked(), form->storeEntries().last().toMap().value("value").toString());

    form->pick(QStringLiteral("vs_2"));
    form->continueToNotice();
    ASSERT_TRUE(form->showsNotice());
    form->connectBase();
    ASSERT_TRUE(settings.knowledgeBase());
    EXPECT_EQ(settings.knowledgeBase()->storeName, QStringLiteral("Docs"));
    EXPECT_EQ(keys->keys.keys().value(ServerKeyStore::knowledgeBaseAccount), QStringLiteral("sk-kb-secret"));

    // One store is picked at once, as after an answer.
    auto single = sheet();
    single->setAddress(fake.address().toString());
    single->presetListing(VectorStoreList{{{"vs_1", "Meetings", 12}}, false});
    EXPECT_EQ(single->picked(), QStringLiteral("vs_1"));
}

TEST_F(KnowledgeBaseSettings, ConnectSheetWithoutAKeyWritesNothingToTheKeyStore)
{
    auto form = sheet();
    form->setAddress(fake.address().toString());
    form->setLabel(QStringLiteral("  Home base "));
    list(*form);
    form->continueToNotice();
    form->connectBase();
    ASSERT_TRUE(settings.knowledgeBase());
    EXPECT_FALSE(settings.knowledgeBase()->hasKey);
    EXPECT_EQ(settings.knowledgeBase()->label, QStringLiteral("Home base"));
    EXPECT_EQ(keys->writes, 0);
    EXPECT_EQ(fake.requests(Kind::listStores).front().header("Authorization"), "(none)");
}

TEST_F(KnowledgeBaseSettings, ConnectSheetShowsEachListingFailure)
{
    struct Case {
        const char* name;
        int status;
        const char* message;
    };
    for (const Case& c : {Case{"refused without a key", 401, "server.failed.keyRequired"}, Case{"server error", 500, "server.failed.status"},
                          Case{"not an answer", 200, "server.failed.answer"}}) {
        SCOPED_TRACE(c.name);
        fake.script(Kind::listStores, {c.status, c.status == 200 ? "[1,2" : "{}"});
        auto form = sheet();
        form->setAddress(fake.address().toString());
        list(*form);
        EXPECT_EQ(form->listing(), QStringLiteral("failed"));
        EXPECT_EQ(form->listingFailure(), QString::fromLatin1(c.message));
        EXPECT_FALSE(form->canContinue());
        // Retry asks again.
        list(*form);
        EXPECT_EQ(form->listing(), QStringLiteral("listed"));
    }
}

TEST_F(KnowledgeBaseSettings, ConnectSheetCreatesAStoreAndDropsAnswersForAnEditedAddress)
{
    fake.script(Kind::listStores, {200, R"({"data":[{"id":"vs_1","name":"Meetings"},{"id":"vs_2","name":""}],"has_more":true})"});
    auto form = sheet();
    form->setAddress(fake.address().toString());
    list(*form);
    // Two stores: none picked; a nameless one is shown by its id.
    EXPECT_EQ(form->picked(), QString());
    EXPECT_TRUE(form->storesMore());
    const QVariantList entries = form->storeEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[2].toMap().value("text"), QStringLiteral("vs_2"));
    EXPECT_FALSE(form->canContinue());

    fake.script(Kind::createStore, {200, R"({"id":"vs_9","name":"Team notes"})"});
    form->setNewStore(QStringLiteral("  Team notes "));
    ASSERT_TRUE(form->canCreate());
    form->create();
    EXPECT_TRUE(form->creating());
    ASSERT_TRUE(test::waitUntil([&] { return !form->creating(); }));
    EXPECT_NE(fake.requests(Kind::createStore).front().body.find("\"Team notes\""), std::string::npos);
    EXPECT_EQ(form->storeEntries().size(), 4);
    EXPECT_EQ(form->picked(), QStringLiteral("vs_9"));
    EXPECT_EQ(form->newStore(), QString());
    EXPECT_TRUE(form->canContinue());

    // A slow list whose address is edited meanwhile is dropped.
    fake.script(Kind::listStores, {200, R"({"data":[{"id":"vs_late","name":"Late"}],"has_more":false})", std::chrono::milliseconds(300)});
    form->ask();
    form->setAddress(fake.address().toString() + QStringLiteral("/"));
    EXPECT_EQ(form->listing(), QStringLiteral("idle"));
    ASSERT_TRUE(test::waitUntil([&] { return fake.count(Kind::listStores) == 2; }));
    test::waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(form->listing(), QStringLiteral("idle"));
    EXPECT_EQ(form->picked(), QString());
}

TEST_F(KnowledgeBaseSettings, AfterAPlaceSwitchThatFailsTheAddressNothingGoesOn)
{
    // Plain HTTP on the local network, listed for the user's own server, then called cloud.
    auto stores = std::make_shared<LocalNetworkStores>();
    KnowledgeBaseConnectSheet form(settings, stores, *keys, {});
    form.setAddress(QStringLiteral("http://nas.local:8086"));
    form.ask();
    ASSERT_TRUE(test::waitUntil([&] { return form.listing() == QLatin1String("listed"); }));
    form.setNewStore(QStringLiteral("Notes"));
    EXPECT_TRUE(form.canContinue());
    EXPECT_TRUE(form.canCreate());

    form.setPlace(QStringLiteral("cloud"));
    EXPECT_EQ(form.listing(), QStringLiteral("listed"));
    EXPECT_EQ(form.askNote(), QStringLiteral("server.cloudNeedsHTTPS"));
    EXPECT_FALSE(form.canAsk());
    EXPECT_FALSE(form.canContinue());
    EXPECT_FALSE(form.canCreate());
    form.create();
    form.continueToNotice();
    EXPECT_EQ(stores->created, 0);
    EXPECT_FALSE(form.showsNotice());

    // Back to the user's own server: all goes on from the list.
    form.setPlace(QStringLiteral("server"));
    EXPECT_TRUE(form.canCreate());
    form.create();
    ASSERT_TRUE(test::waitUntil([&] { return !form.creating(); }));
    EXPECT_EQ(stores->created, 1);
    EXPECT_EQ(form.picked(), QStringLiteral("vs_new"));
}

TEST_F(KnowledgeBaseSettings, OnThisComputerThePlaceDoesNotMatter)
{
    auto local = sheet();
    local->setAddress(fake.address().toString());
    list(*local);
    local->setPlace(QStringLiteral("cloud"));
    EXPECT_TRUE(local->canContinue());
    EXPECT_EQ(local->placeText(), QStringLiteral("models.place.thisMac"));
}

// A line break or other control character inside the key would go into the header of every
// request as it stands: the form says why and sends nothing. A pasted key's line end is trimmed.
TEST_F(KnowledgeBaseSettings, AKeyWithALineBreakInsideSendsNothing)
{
    auto form = sheet();
    form->setAddress(fake.address().toString());
    for (const QString& key : {QStringLiteral("sk-kb\r\nX-Injected: yes"), QStringLiteral("sk-kb\x01X")}) {
        form->setKey(key);
        EXPECT_EQ(form->askNote(), QStringLiteral("server.keyUnusable"));
        EXPECT_FALSE(form->canAsk());
        form->ask();
        EXPECT_EQ(form->listing(), QStringLiteral("idle"));
    }
    EXPECT_EQ(fake.requests().size(), 0u);
    form->setKey(QStringLiteral("sk-kb\r\n"));
    EXPECT_TRUE(form->canAsk());
}

TEST_F(KnowledgeBaseSettings, AKeyThatCannotBeStoredConnectsNothing)
{
    keys->failWrites = KeychainError{KeychainError::accessDenied};
    auto form = sheet();
    QSignalSpy done(form.get(), &KnowledgeBaseConnectSheet::done);
    form->setAddress(fake.address().toString());
    form->setKey(QStringLiteral("sk-kb"));
    list(*form);
    form->continueToNotice();
    form->connectBase();
    EXPECT_EQ(form->saveError(), QStringLiteral("kb.keyNotStored"));
    EXPECT_TRUE(form->showsNotice());
    EXPECT_FALSE(settings.knowledgeBase());
    EXPECT_EQ(done.count(), 0);
    // Again, once the key store works.
    keys->failWrites.reset();
    form->connectBase();
    EXPECT_TRUE(settings.knowledgeBase());
    EXPECT_EQ(done.count(), 1);
}

TEST_F(KnowledgeBaseSettings, PaneShowsTheBaseItsCountAndItsCheck)
{
    SettingsPaneSelection selection;
    KnowledgeBasePanePresenter pane(settings, *sync, connection, *keys, &selection, QTimeZone::utc());
    EXPECT_FALSE(pane.connected());
    EXPECT_TRUE(pane.notices().isEmpty());
    pane.act(QStringLiteral("connect"));
    ASSERT_TRUE(pane.connectSheet());
    pane.connectSheet()->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return pane.connectSheet() == nullptr; }));

    connectDirectly();
    EXPECT_TRUE(pane.connected());
    EXPECT_EQ(pane.baseLabel(), QStringLiteral("Office"));
    EXPECT_EQ(pane.storeTitle(), QStringLiteral("Meetings"));
    EXPECT_EQ(pane.inBaseCount(), QStringLiteral("0"));
    EXPECT_EQ(pane.placeSymbol(), QStringLiteral("laptopcomputer"));

    pane.act(QStringLiteral("check"));
    EXPECT_EQ(pane.check(), QStringLiteral("checking"));
    ASSERT_TRUE(test::waitUntil([&] { return pane.check() != QLatin1String("checking"); }));
    EXPECT_EQ(pane.check(), QStringLiteral("answered"));
    EXPECT_EQ(fake.requests(Kind::getStore).front().header("Authorization"), "Bearer sk-kb");

    fake.script(Kind::getStore, {404, "{}"});
    pane.act(QStringLiteral("check"));
    ASSERT_TRUE(test::waitUntil([&] { return pane.check() != QLatin1String("checking"); }));
    EXPECT_EQ(pane.check(), QStringLiteral("failed"));
    EXPECT_FALSE(pane.checkText().isEmpty());
}

TEST_F(KnowledgeBaseSettings, ACheckAnswerShowsOnlyUnderTheBaseItWasAskedFor)
{
    auto stores = std::make_shared<LocalNetworkStores>();
    KnowledgeBaseSync::Services services;
    services.meetings = [] { return QList<MeetingFiles>(); };
    KnowledgeBaseSync heldSync(settings, keys, stores, removals, services);
    KnowledgeBasePanePresenter pane(settings, heldSync, stores, *keys, nullptr, QTimeZone::utc());
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    connectDirectly(QStringLiteral("vs_1"));
    pane.act(QStringLiteral("check"));
    ASSERT_TRUE(test::waitUntil([&] { return stores->storeAnswers.size() == 1; }));
    // Left and another base connected and checked while the first answer is under way.
    pane.act(QStringLiteral("disconnect"));
    pane.act(QStringLiteral("disconnectLeave"));
    EXPECT_FALSE(pane.connected());
    EXPECT_FALSE(keys->keys.keys().contains(ServerKeyStore::knowledgeBaseAccount));
    connectDirectly(QStringLiteral("vs_2"));
    pane.act(QStringLiteral("check"));
    ASSERT_TRUE(test::waitUntil([&] { return stores->storeAnswers.size() == 2; }));

    stores->answerStore(0, QStringLiteral("Old"));
    settle();
    EXPECT_EQ(pane.check(), QStringLiteral("checking"));
    stores->answerStore(1, QStringLiteral("New"));
    ASSERT_TRUE(test::waitUntil([&] { return pane.check() == QLatin1String("answered"); }));
    EXPECT_EQ(pane.checkText(), QStringLiteral("kb.checkWorks"));

    // A base saved elsewhere hides the answer given for the one before.
    settings.connectKnowledgeBase(*KnowledgeBase::make(QUrl("https://kb.example.com"), OffMacPlace::cloud,
                                                       QStringLiteral("Cloud"), false, QStringLiteral("vs_3"), {}, false),
                                  std::nullopt, *keys);
    EXPECT_EQ(pane.check(), QString());
}

// The settings window closed while a check was under way: the pane opened again shows only
// the check asked in it.
TEST_F(KnowledgeBaseSettings, ACheckUnderWayWhenTheWindowClosesEndsUnseen)
{
    auto stores = std::make_shared<LocalNetworkStores>();
    KnowledgeBaseSync::Services services;
    services.meetings = [] { return QList<MeetingFiles>(); };
    KnowledgeBaseSync heldSync(settings, keys, stores, removals, services);
    KnowledgeBasePanePresenter pane(settings, heldSync, stores, *keys, nullptr, QTimeZone::utc());
    connectDirectly();
    pane.act(QStringLiteral("check"));
    ASSERT_TRUE(test::waitUntil([&] { return stores->storeAnswers.size() == 1; }));
    pane.closeSheets();
    EXPECT_EQ(pane.check(), QString());
    pane.act(QStringLiteral("check"));
    ASSERT_TRUE(test::waitUntil([&] { return stores->storeAnswers.size() == 2; }));

    stores->answerStore(0, QStringLiteral("Old"));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(pane.check(), QStringLiteral("checking"));
    stores->answerStore(1, QStringLiteral("New"));
    EXPECT_TRUE(test::waitUntil([&] { return pane.check() == QLatin1String("answered"); }));
}

TEST_F(KnowledgeBaseSettings, OfflineModeHoldsBackOnlyABaseOffThisComputer)
{
    SettingsPaneSelection selection;
    KnowledgeBasePanePresenter pane(settings, *sync, connection, *keys, &selection);
    settings.setOfflineMode(true);
    // No base: no note.
    EXPECT_TRUE(pane.notices().isEmpty());
    connectDirectly();
    EXPECT_TRUE(pane.notices().isEmpty());
    settings.connectKnowledgeBase(*KnowledgeBase::make(QUrl("http://nas.local:8086"), OffMacPlace::ownServer,
                                                       QStringLiteral("NAS"), false, QStringLiteral("vs_1"), {}, false),
                                  std::nullopt, *keys);
    ASSERT_EQ(pane.notices().size(), 1);
    EXPECT_EQ(test::symbols(pane.notices()), QStringList{"lock"});
    EXPECT_EQ(pane.placeSymbol(), QStringLiteral("server.rack"));
    EXPECT_EQ(test::noticeActions(pane.notices().first()), QStringList{"openPrivacy"});
    pane.act(QStringLiteral("openPrivacy"));
    EXPECT_EQ(selection.selected(), SettingsPaneSelection::Pane::privacy);
    // The check does not ask a base that offline mode blocks.
    pane.act(QStringLiteral("check"));
    ASSERT_TRUE(test::waitUntil([&] { return pane.check() == QLatin1String("failed"); }));
    EXPECT_EQ(pane.checkText(), QStringLiteral("server.failed.offline"));
}

TEST_F(KnowledgeBaseSettings, DisconnectThatCannotRemoveTheKeyKeepsTheBase)
{
    KnowledgeBasePanePresenter pane(settings, *sync, connection, *keys, nullptr);
    connectDirectly();
    keys->failRemovals = KeychainError{KeychainError::accessDenied};
    pane.act(QStringLiteral("disconnect"));
    EXPECT_TRUE(pane.askingDisconnect());
    pane.act(QStringLiteral("disconnectLeave"));
    EXPECT_FALSE(pane.askingDisconnect());
    EXPECT_TRUE(pane.disconnectFailed());
    EXPECT_TRUE(pane.connected());
    keys->failRemovals.reset();
    pane.act(QStringLiteral("disconnect"));
    pane.act(QStringLiteral("disconnectLeave"));
    EXPECT_FALSE(pane.disconnectFailed());
    EXPECT_FALSE(pane.connected());
}

TEST_F(KnowledgeBaseSettings, RemovalsOfTheBaseAreRetriedAndThoseOfAnotherDropped)
{
    KnowledgeBasePanePresenter pane(settings, *sync, connection, *keys, nullptr, QTimeZone::utc());
    const KnowledgeBase base = connectDirectly();
    const QDateTime since(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);
    removals.add({{base.addressText(), base.storeID, QStringLiteral("file-1"), QStringLiteral("Standup"), since},
                  {QStringLiteral("https://old.example.com"), QStringLiteral("vs_old"), QStringLiteral("file-7"),
                   QStringLiteral("Review"), since}});
    ASSERT_TRUE(pane.showsRemovals());
    const QVariantList rows = pane.removals();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].toMap().value("canDrop").toBool());
    EXPECT_FALSE(rows[0].toMap().value("otherBase").toBool());
    EXPECT_TRUE(rows[1].toMap().value("canDrop").toBool());
    EXPECT_TRUE(rows[1].toMap().value("otherBase").toBool());
    EXPECT_TRUE(pane.showsRetry());

    pane.act(QStringLiteral("drop"), rows[1].toMap().value("id").toString());
    EXPECT_TRUE(pane.askingDrop());
    EXPECT_EQ(pane.dropMessage(), QStringLiteral("kb.dropMessage"));
    pane.act(QStringLiteral("cancelDrop"));
    EXPECT_EQ(pane.removals().size(), 2);
    pane.act(QStringLiteral("drop"), rows[1].toMap().value("id").toString());
    pane.act(QStringLiteral("confirmDrop"));
    EXPECT_FALSE(pane.askingDrop());
    ASSERT_EQ(removals.entries().size(), 1);
    EXPECT_EQ(removals.entries().first().fileID, QStringLiteral("file-1"));
}

} // namespace
} // namespace vesmar
