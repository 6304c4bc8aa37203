// Draws the Models pane with its server buttons and each of its sheets offscreen, in both
// languages, to PNG files under the temporary folder for a person to look at. Only the
// drawing is checked here.
#include "RenderSupport.h"
#include "PresenterFixture.h"

#include "app/IconProvider.h"
#include "network/NetworkRequest.h"
#include "pages/settings/ModelsPanePresenter.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "settings/SettingsFakes.h"
#include "support/TestSupport.h"
#include "texts/Texts.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// Compiles the QML, shows its window and returns the picture, or a null image when the QML does
// not compile or its root is not a window. Sheets are reached through the presenter property, so
// the property must be set, and the sheet open, before the call.
QImage render(QQmlEngine& engine, const QByteArray& qml)
{
    QQmlComponent component(&engine);
    // A base address for the in-memory text, which lets it use the dialogs of that folder without
    // importing them.
    component.setData(qml, QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/ModelsSheetsRender.qml")));
    if (!component.isReady()) {
        // ADD_FAILURE records the error without returning, so it works in a function with a return
        // value, and the empty image has to be returned by hand.
        ADD_FAILURE() << component.errorString().toStdString();
        return {};
    }
    // Owns the window until the return. The grabbed image is a value of its own and outlives it.
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window)
        return {};
    window->show();
    // Never true, so the wait always lasts its 150 ms and the window has that long to draw.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(150));
    return window->grabWindow();
}

// Puts one piece of QML inside a window 580 wide. The content is pasted in unchanged, so it must
// be valid QML by itself; a height of 560 becomes "height: 560;" in the text.
QByteArray inWindow(const QByteArray& content, int height = 720)
{
    return "import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 580; height: " + QByteArray::number(height) +
           "; color: \"#f6f6f8\"; font.pixelSize: 13; " + content + " }";
}

class ModelsSheetsRender : public ::testing::Test {
protected:
    // Takes the texts away after a failed test too, so no language carries over into the next one.
    void TearDown() override { removeInterfaceTexts(); }
};

TEST_F(ModelsSheetsRender, ThePaneAndEachSheetInEachLanguage)
{
    test::PresenterServices services;
    AppSettings& settings = services.settings;
    settings.setOfflineMode(false);
    ModelChoices choices;
    // The tags are part of the label, so that the pictures show whether it is drawn as plain
    // characters.
    choices.servers = {*ModelServer::make("box", QUrl("http://gpu-box.local:8080/v1"), OffMacPlace::ownServer,
                                          "GPU box <b>under the desk</b>", true, 4, false)};
    choices.models = {*ServerModel::make("box", "whisper-large-v3", ModelKind::speech),
                      *ServerModel::make("box", "llama3.1:70b", ModelKind::language),
                      *ServerModel::make("box", "qwen2.5:32b", ModelKind::language)};
    // One language for each kind of entry: a model on the saved server, a built-in model, and one
    // whose server is not among the saved ones.
    choices.final.languages = {{"pl", "box/whisper-large-v3"}, {"de", "builtin:whisper-turbo"}, {"cs", "gone/model"}};
    settings.setModelChoices(choices);
    auto connection = std::make_shared<test::FakeConnection>();
    // Two of the three saved models are in this answer. The missing qwen2.5:32b is the one the
    // server sheet draws as no longer listed, and the last three names are new to it.
    connection->answer = QStringList{"whisper-large-v3", "llama3.1:70b", "mistral-small:24b", "nomic-embed-text",
                                     "kokoro-tts"};
    // The key is filed under the server's id, box, which is where the sheet for a saved server
    // looks for it.
    auto keys = std::make_shared<test::ScriptedKeyStore>();
    (void)keys->keys.setKey(QStringLiteral("sk-box"), QStringLiteral("box"));

    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        SettingsPaneSelection selection;
        ModelsPanePresenter pane(settings, &selection, connection, keys);
        // Comes after the pane so that it goes first: its context property points at the pane.
        QQmlEngine engine;
        engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
        engine.rootContext()->setContextProperty(QStringLiteral("presenter"), &pane);
        // The ASSERT ends just this lambda, so one null picture does not stop the others.
        // ModelsRender writes to the render folder with the same "models-" prefix, so names must
        // differ between the two tests.
        const auto save = [&](const QImage& image, const char* name) {
            ASSERT_FALSE(image.isNull()) << name;
            image.save(test::renderFolder() + QStringLiteral("/models-%1-%2.png").arg(QLatin1String(name), rawValue(language)));
        };

        // The height follows the pane, so nothing is cut off at the bottom.
        save(render(engine, "import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 520; height: pane.implicitHeight;"
                            " color: \"#f6f6f8\"; font.pixelSize: 13; ModelsPane { id: pane; width: parent.width; models: presenter } }"),
             "pane");

        // Adding a server: first an address plain HTTP may not reach, then a filled sheet
        // with the server's answer.
        pane.act(QStringLiteral("addServer"));
        // The sheet belongs to the presenter, so this pointer must not be used once cancel has
        // been called.
        AddServerSheet* add = pane.sheets()->addServer();
        ASSERT_TRUE(add);
        const QByteArray addQml = inWindow("AddServerDialog { sheet: presenter.sheets.addServer }");
        add->setAddress(QStringLiteral("http://models.example.com/v1"));
        save(render(engine, addQml), "add-refused");
        add->setAddress(QStringLiteral("http://gpu-box.local:8080/v1"));
        add->setLabel(QStringLiteral("GPU box"));
        add->setKey(QStringLiteral("sk-not-shown"));
        // The order matters: changing the key drops a listing, so address and key come before it,
        // and ticks can be set only on models already listed.
        add->presetListing(FoundModel::ofNewServer(connection->answer.value()));
        add->setSave(QStringLiteral("whisper-large-v3"), true);
        add->setSave(QStringLiteral("mistral-small:24b"), true);
        save(render(engine, addQml), "add-listed");
        add->cancel();
        // The presenter lets go of a closed sheet a little later, not inside cancel, so the next
        // sheet waits for it.
        ASSERT_TRUE(test::waitUntil([&] { return pane.sheets()->addServer() == nullptr; }));

        // A saved server's models: one it no longer lists stays, marked.
        pane.act(QStringLiteral("changeModels"), QStringLiteral("box"));
        ServerModelsSheet* models = pane.sheets()->serverModels();
        ASSERT_TRUE(models);
        // This sheet asks the server by itself when it opens. Drawing without the wait could catch
        // it still asking.
        ASSERT_TRUE(test::waitUntil([&] { return models->listing() == QLatin1String("listed"); }));
        save(render(engine, inWindow("ServerModelsDialog { sheet: presenter.sheets.serverModels }")), "server-models");
        models->cancel();
        ASSERT_TRUE(test::waitUntil([&] { return pane.sheets()->serverModels() == nullptr; }));

        // The final role's languages, with a language chosen.
        pane.act(QStringLiteral("assignLanguage"), QStringLiteral("final"));
        LanguageAssignmentSheet* languages = pane.sheets()->languages();
        ASSERT_TRUE(languages);
        // French is not among the assigned pl, de and cs, so the picker still offers it.
        languages->setLanguage(QStringLiteral("fr"));
        save(render(engine, inWindow("LanguageAssignmentDialog { sheet: presenter.sheets.languages }", 560)), "languages");
        languages->finish();
        ASSERT_TRUE(test::waitUntil([&] { return pane.sheets()->languages() == nullptr; }));
    }
}

// A key pasted whole reaches the sheet whole, however long: the field cutting it short would
// send a cut key instead of saying that the key is too long.
TEST_F(ModelsSheetsRender, TheKeyFieldTakesAKeyLongerThanAnyRequestCanCarry)
{
    test::PresenterServices services;
    services.settings.setOfflineMode(false);
    SettingsPaneSelection selection;
    ModelsPanePresenter pane(services.settings, &selection, std::make_shared<test::FakeConnection>(),
                             std::make_shared<test::ScriptedKeyStore>());
    QQmlEngine engine;
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    engine.rootContext()->setContextProperty(QStringLiteral("presenter"), &pane);
    pane.act(QStringLiteral("addServer"));
    ASSERT_TRUE(pane.sheets()->addServer());
    // The window is built here rather than through render, because the field has to be reached
    // while the window is still alive.
    QQmlComponent component(&engine);
    component.setData(inWindow("AddServerDialog { sheet: presenter.sheets.addServer }"),
                      QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/ModelsSheetsRender.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);
    window->show();
    QQuickItem* field = nullptr;
    // The search is repeated until the dialog has created its field. The class is matched by name
    // because Qt keeps the type of its text input private.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QQuickItem* item : window->contentItem()->findChildren<QQuickItem*>())
            if (item->inherits("QQuickTextInput") && item->property("echoMode").toInt() == 2) // Password
                field = item;
        return field != nullptr;
    }));
    // Three characters longer than the whole limit for a request's head.
    const QString key = QStringLiteral("sk-") + QString(NetworkRequest::headSendLimit, QLatin1Char('a'));
    field->setProperty("text", key);
    // A text input cuts what it is given to its maximum length without an error, so comparing the
    // sizes is what reveals a cut.
    EXPECT_EQ(field->property("text").toString().size(), key.size());
}

} // namespace
} // namespace vesmar
