// Draws the settings window's panes offscreen, in both languages, to PNG files under the
// temporary folder for a person to look at: the window at its size (the pane scrolls at
// 600) and each pane at its full height. Only the drawing is checked here.
#include "RenderSupport.h"
#include "PresenterFixture.h"
#include "Staging.h"

#include "app/IconProvider.h"
#include "knowledgebase/FakeVectorStore.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "meetings/MeetingTestFiles.h"
#include "notifications/MeetingNotifier.h"
#include "pages/settings/SettingsWindowPresenter.h"
#include "speakers/RememberedVoices.h"
#include "support/TestSupport.h"
#include "texts/Texts.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// A window or a bare pane, made from QML text with the presenters as context values.
QImage render(QQmlEngine& engine, const QByteArray& qml, const std::function<void(QQuickWindow&)>& inspect = {})
{
    // Type names such as SettingsWindow and GeneralPane are found through the folder of the URL
    // given with the text. The URL is only a base for the text: no file of that name has to exist.
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/SettingsRender.qml")));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> object(component.create());
    // The cast gives null both when creation failed and when the root is no window. The caller
    // then gets a null image, which its own isNull assertion turns into a failure.
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window)
        return {};
    window->show();
    // The condition never holds, so this waits out its 150 ms, time for the shown window to settle
    // before it is grabbed.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(150));
    QImage image = window->grabWindow();
    // The window dies with `object` when this function returns, so a callback has to copy out what
    // it needs and must not keep the reference.
    if (inspect)
        inspect(*window);
    return image;
}

class SettingsRender : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test early, so the language switched to last does not
    // reach the next test.
    void TearDown() override { removeInterfaceTexts(); }
};

// Settings, voices and notifier are made once and serve every round. The presenters and the engine
// are made anew after each language switch, so nothing they hold carries over from the round
// before.
TEST_F(SettingsRender, GeneralAndPrivacyPanesInEachLanguage)
{
    test::PresenterServices services;
    AppSettings& settings = services.settings;
    StubRecorder recorder;
    recorder.state = test::idleState();
    QTemporaryDir dir;
    // The voices file lies in the temporary folder, which is declared first and so outlives the
    // object using it.
    RememberedVoices voices(dir.filePath(QStringLiteral("voices.json")));
    // A fixed time, read in UTC by the privacy pane below, keeps the dates in the pictures the
    // same on every machine. The second voice is saved 20 days later, on 25 March, and its name
    // holds markup so that a person can see how the pane draws it.
    const QDateTime saved(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);
    (void)voices.remember(QStringLiteral("Anna Nowak"), {0.1f}, saved);
    (void)voices.remember(QStringLiteral("<b>Jan</b> Kowalski"), {0.2f}, saved.addDays(20));
    settings.chooseMeetingsFolder(QDir::homePath() + QStringLiteral("/Documents/Vesmar"));
    settings.chooseMeetingsFolder(QDir::homePath() + QStringLiteral("/Dropbox/Meetings"));
    // Needs the voices remembered above: first() must not be called on an empty list.
    settings.setThisIsMe(ThisIsMe::make(QStringLiteral("Anna Nowak"), voices.voices().first().id));
    // The two entries differ in both place and payload: a recording for the user's own server,
    // transcript text for the cloud.
    settings.setSilencedModels(
        {SilencedModel(QStringLiteral("whisper-large-v3"), OffMacPlace::ownServer, QStringLiteral("Office box"),
                       QUrl(QStringLiteral("http://10.0.0.5:8000/v1")), SendRequest::PayloadKind::recording),
         SilencedModel(QStringLiteral("gpt-4.1-mini"), OffMacPlace::cloud, QStringLiteral("Cloud"),
                       QUrl(QStringLiteral("https://api.example.com/v1")), SendRequest::PayloadKind::transcriptText)});
    ModelChoices choices;
    // The results of make() are dereferenced unchecked, so the values here must be ones it
    // accepts. The models below name this server by its id, "office".
    choices.servers = {*ModelServer::make("office", QUrl("https://speech.office.example.com/v1"), OffMacPlace::ownServer,
                                          "Office box", true, 2, false)};
    choices.models = {*ServerModel::make("office", "whisper-large-v3", ModelKind::speech),
                      *ServerModel::make("office", "llama3.1:70b", ModelKind::language)};
    // The choice joins the server's id and the model's name with a slash: "office" and
    // "whisper-large-v3" give "office/whisper-large-v3". Change one of them above and this must
    // follow.
    choices.final.languages = {{"pl", "office/whisper-large-v3"}};
    settings.setModelChoices(choices);
    settings.setModelChoicesSetAside(ModelChoicesSetAside{QStringLiteral("modelChoices.damaged"), false});
    test::NoAlerts denied;
    MeetingNotifier notifier(denied, [] { return MeetingNotifier::Switches{}; },
                             [](const MeetingFiles& files) { return NotifiedMeeting{files, {}, {}}; });
    notifier.refreshPermission();
    // The permission is empty until an answer is in. Waiting for it here keeps the first pictures
    // from showing a different state than the later ones.
    ASSERT_TRUE(test::waitUntil([&] { return notifier.permission().has_value(); }));

    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        // One selection is shared by the models pane, the window presenter and the loop below, so
        // selecting a pane here is what changes the pane the window shows.
        SettingsPaneSelection selection;
        // The language passed here stays pl in every round, whatever language is being drawn. An
        // import counts as running throughout, so the pane is drawn in that state.
        GeneralPanePresenter general(settings, recorder, &notifier, &voices, InterfaceLanguage::pl,
                                     {.importRunning = [] { return true; }, .openNotificationSettings = [] { return true; }});
        PrivacyPanePresenter privacy(settings, recorder, &voices, QTimeZone::utc());
        ModelsPanePresenter models(settings, &selection);
        // The null is the place of the knowledge base presenter, which this test does without; the
        // next test fills it.
        SettingsWindowPresenter window(selection, general, privacy, nullptr, &models);
        // Declared after the presenters so that it is destroyed before them: its context holds a
        // bare pointer to `window`.
        QQmlEngine engine;
        // The engine takes ownership of the provider, so each engine needs a new one and nothing
        // here deletes it.
        engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
        engine.rootContext()->setContextProperty(QStringLiteral("presenter"), &window);

        struct Shot {
            const char* name;
            SettingsPaneSelection::Pane pane;
            QByteArray qml;
        };
        // The window shots share one text and differ only in the pane selected. The pane shots
        // bind the window's height to the pane's implicit height, so the whole pane is drawn
        // without scrolling.
        const Shot shots[] = {
            {"window-general", SettingsPaneSelection::Pane::general,
             "import QtQuick\nSettingsWindow { settings: presenter }"},
            {"window-privacy", SettingsPaneSelection::Pane::privacy,
             "import QtQuick\nSettingsWindow { settings: presenter }"},
            {"window-models", SettingsPaneSelection::Pane::models,
             "import QtQuick\nSettingsWindow { settings: presenter }"},
            {"pane-general", SettingsPaneSelection::Pane::general,
             "import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 520; height: pane.implicitHeight;"
             " color: \"#f6f6f8\"; font.pixelSize: 13; GeneralPane { id: pane; width: parent.width; general: presenter.general } }"},
            {"pane-privacy", SettingsPaneSelection::Pane::privacy,
             "import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 520; height: pane.implicitHeight;"
             " color: \"#f6f6f8\"; font.pixelSize: 13; PrivacyPane { id: pane; width: parent.width; privacy: presenter.privacy } }"},
        };
        for (const Shot& shot : shots) {
            SCOPED_TRACE(shot.name);
            // Comes before render(), which builds a new window from the presenters' present state.
            selection.select(shot.pane);
            const QImage image = render(engine, shot.qml);
            ASSERT_FALSE(image.isNull());
            // A grabbed image is measured in device pixels: 520 wide at a scale of 2 gives 1040.
            // At another scale this check fails.
            EXPECT_EQ(image.width(), 1040);
            image.save(test::renderFolder() + QStringLiteral("/settings-%1-%2.png").arg(shot.name, rawValue(language)));
        }
        // The removal question over the privacy pane, naming the user's own voice.
        privacy.askToRemoveVoice(voices.voices().first().id);
        selection.select(SettingsPaneSelection::Pane::privacy);
        const QImage image = render(engine, "import QtQuick\nSettingsWindow { settings: presenter }");
        ASSERT_FALSE(image.isNull());
        image.save(test::renderFolder() + QStringLiteral("/settings-remove-voice-%1.png").arg(rawValue(language)));
        // The question is withdrawn, not confirmed: the voices are shared by the rounds, and the
        // next one needs the same first voice.
        privacy.cancelRemoval();
    }
}

// Each round takes the same settings through a sequence: no base, a connected base with its two
// questions, then the connect sheet. As settings and removals outlive a round, it has to clear up
// what it added.
TEST_F(SettingsRender, KnowledgeBasePaneAndConnectSheetInEachLanguage)
{
    test::PresenterServices services;
    AppSettings& settings = services.settings;
    settings.setOfflineMode(false);
    test::FakeVectorStore fake;
    auto gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::shared_ptr<const KnowledgeBaseConnection> connection =
        std::make_shared<OpenAICompatibleKnowledgeBase>(GatedTransport::make(gate, NetworkPurpose::knowledgeBase));
    MemoryKeyStore keys;
    QTemporaryDir dir;
    KnowledgeBaseRemovals removals(dir.filePath(QStringLiteral("removals.json")));
    KnowledgeBaseSync::Services syncServices;
    syncServices.meetings = [] { return QList<MeetingFiles>(); };
    // The key store lives on the stack, so the shared pointer gets a deleter that does nothing.
    // The store is declared before the sync and so outlives it.
    KnowledgeBaseSync sync(settings, std::shared_ptr<ServerKeyStore>(&keys, [](ServerKeyStore*) {}), connection, removals,
                           syncServices);
    const QDateTime since(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);
    const KnowledgeBase nas = *KnowledgeBase::make(QUrl(QStringLiteral("http://nas.local:8086")), OffMacPlace::ownServer,
                                                   QStringLiteral("NAS in the office"), false, QStringLiteral("vs_1"),
                                                   QStringLiteral("Meetings"), false);

    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        SettingsPaneSelection selection;
        selection.select(SettingsPaneSelection::Pane::knowledgeBase);
        StubRecorder recorder;
        recorder.state = test::idleState();
        GeneralPanePresenter general(settings, recorder, nullptr, nullptr, InterfaceLanguage::en, {});
        PrivacyPanePresenter privacy(settings, recorder, nullptr);
        KnowledgeBasePanePresenter pane(settings, sync, connection, keys, &selection, QTimeZone::utc());
        SettingsWindowPresenter window(selection, general, privacy, &pane);
        QQmlEngine engine;
        engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
        engine.rootContext()->setContextProperty(QStringLiteral("presenter"), &window);
        const QByteArray windowQml = "import QtQuick\nSettingsWindow { settings: presenter }";
        // An ASSERT inside a lambda leaves only the lambda: after a null image the test goes on to
        // the next picture. The name in the message tells which call failed.
        const auto save = [&](const QImage& image, const char* name) {
            ASSERT_FALSE(image.isNull()) << name;
            image.save(test::renderFolder() + QStringLiteral("/settings-kb-%1-%2.png").arg(QLatin1String(name), rawValue(language)));
        };

        settings.setOfflineMode(false);
        (void)settings.disconnectKnowledgeBase(keys);
        save(render(engine, windowQml), "intro");

        // Connected to a base off this computer in offline mode, with copies still to remove.
        settings.setOfflineMode(true);
        ASSERT_TRUE(settings.connectKnowledgeBase(nas, std::nullopt, keys));
        // The first removal is at the connected base, with its address and store vs_1; the second
        // is at another address and store, so the pane has both cases to draw.
        removals.add({{nas.addressText(), nas.storeID, QStringLiteral("file-1"), QStringLiteral("Weekly sync"), since},
                      {QStringLiteral("https://old.example.com"), QStringLiteral("vs_old"), QStringLiteral("file-7"),
                       QStringLiteral("Quarterly review"), since}});
        pane.act(QStringLiteral("check"));
        // The check ends some time after act() returns. Without the wait the picture could catch
        // it still running.
        ASSERT_TRUE(test::waitUntil([&] { return pane.check() == QLatin1String("failed"); }));
        save(render(engine, windowQml), "connected");
        // Its questions show their buttons whole.
        for (const char* asked : {"disconnect", "drop"}) {
            SCOPED_TRACE(std::string(asked) + " " + rawValue(language).toStdString());
            // Dropping concerns one removal and needs its id, while disconnecting takes an empty
            // one. The list must therefore still hold an entry when "drop" is asked.
            pane.act(QString::fromLatin1(asked), asked == std::string("drop") ? removals.entries().first().id() : QString());
            QStringList cut;
            // The cut texts are collected while the window is alive, inside render(), and `cut` is
            // filled before the check below reads it.
            save(render(engine, windowQml, [&](QQuickWindow& shown) { cut = test::cutButtonTexts(shown); }),
                 asked == std::string("drop") ? "drop" : "disconnect");
            EXPECT_EQ(cut, QStringList());
            // Cancelling keeps the base connected and the removals in place for the next question,
            // and keeps two questions from being up at once.
            pane.act(asked == std::string("drop") ? QStringLiteral("cancelDrop") : QStringLiteral("cancelDisconnect"));
        }
        // The removals outlive the round, so without this the next language would start with them
        // still listed.
        removals.remove(removals.entries());

        // The connect sheet: its form with the listed stores, then its notice.
        settings.setOfflineMode(false);
        (void)settings.disconnectKnowledgeBase(keys);
        pane.act(QStringLiteral("connect"));
        // The pane holds the sheet and lets go of it after cancel(), so this pointer must not be
        // used past that call.
        KnowledgeBaseConnectSheet* sheet = pane.connectSheet();
        ASSERT_TRUE(sheet);
        sheet->setAddress(fake.address().toString());
        sheet->setLabel(QStringLiteral("Meetings archive"));
        // The answer has to be in place before ask() sends the request. With has_more false, this
        // one page is the whole list.
        fake.script(test::FakeVectorStore::Kind::listStores,
                    {200, R"({"data":[{"id":"vs_1","name":"Meetings"},{"id":"vs_2","name":"Team notes"}],"has_more":false})"});
        sheet->ask();
        // The list arrives later, and only then is there a store vs_2 to pick.
        ASSERT_TRUE(test::waitUntil([&] { return sheet->listing() == QLatin1String("listed"); }));
        sheet->pick(QStringLiteral("vs_2"));
        // The dialog is bound to the pane's own sheet, so each render shows the step that sheet
        // has reached: first the form, then the notice.
        const QByteArray sheetQml = "import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 580; height: 640;"
                                    " color: \"#f6f6f8\"; font.pixelSize: 13;"
                                    " KnowledgeBaseConnectDialog { sheet: presenter.knowledgeBase.connectSheet } }";
        save(render(engine, sheetQml), "sheet-form");
        sheet->continueToNotice();
        save(render(engine, sheetQml), "sheet-notice");
        sheet->cancel();
        // The sheet goes some time after cancel() returns, so the round waits for it before its
        // presenters are destroyed.
        ASSERT_TRUE(test::waitUntil([&] { return pane.connectSheet() == nullptr; }));
    }
}

} // namespace
} // namespace vesmar
