// The way into the settings window and out of it, on the real views offscreen: a control at
// the sidebar's foot opens the window, drawn in both languages for a person to look at; closing
// the window drops its sheets and the work they started, so it opens again on fresh panes.
#include "ModelFakes.h"
#include "PresenterFixture.h"
#include "RenderSupport.h"

#include "app/IconProvider.h"
#include "app/MainWindowPresenter.h"
#include "app/OfflineNetworkAccess.h"
#include "app/QuitFlow.h"
#include "app/ViewEnvironment.h"
#include "knowledgebase/KnowledgeBaseConnection.h"
#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "network/GatedTransport.h"
#include "network/NetworkGate.h"
#include "pages/recorder/RecorderPagePresenter.h"
#include "pages/settings/SettingsWindowPresenter.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "settings/ServerKeyStore.h"
#include "settings/SettingsFakes.h"
#include "support/TestSupport.h"
#include "texts/Texts.h"

#include <QCoreApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// The first visible item of a class (C++ or QML) whose property has a value, depth first.
QQuickItem* findItem(QQuickItem* item, const char* className, const char* property, const QVariant& value)
{
    const bool ofClass = item->inherits(className)
                         || QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(className));
    if (item->isVisible() && ofClass && item->property(property) == value)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, className, property, value))
            return found;
    return nullptr;
}

class SettingsWindowViews : public ::testing::Test {
protected:
    void TearDown() override { removeInterfaceTexts(); }
};

// A person who has never heard of Ctrl+, finds Settings at the sidebar's foot; clicking it
// opens the settings window.
// The settings window over the presenter, not yet shown; fails the test when it does not load.
std::unique_ptr<QObject> makeSettingsWindow(QQmlEngine& engine, SettingsWindowPresenter& settings)
{
    installOfflineNetworkAccess(engine);
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    engine.rootContext()->setContextProperty(QStringLiteral("presenter"), &settings);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nSettingsWindow { settings: presenter }",
                      QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/SettingsWindowHost.qml")));
    std::unique_ptr<QObject> root(component.create());
    EXPECT_TRUE(qobject_cast<QQuickWindow*>(root.get())) << component.errorString().toStdString();
    return root;
}

TEST_F(SettingsWindowViews, TheSidebarsFootOpensTheSettingsWindow)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        SCOPED_TRACE(rawValue(language).toStdString());
        TemporaryHome home;
        PresenterServices services;
        StubRecorder recorder;
        recorder.state = idleState();
        MainWindowPresenter mainWindow(recorder, services.settings, services.library, services.clock, QTimeZone::utc(), {});
        SidebarPresenter sidebar(mainWindow, recorder, services.settings, services.library, QTimeZone::utc(), {});
        RecorderPagePresenter recorderPage(recorder, services.settings, {});
        QuitFlow quit(recorder, [] {});
        SettingsPaneSelection selection;
        GeneralPanePresenter general(services.settings, recorder, nullptr, nullptr, InterfaceLanguage::en, {});
        PrivacyPanePresenter privacy(services.settings, recorder, nullptr);
        SettingsWindowPresenter settings(selection, general, privacy);
        ViewEnvironment environment;
        environment.mainWindow = &mainWindow;
        environment.sidebar = &sidebar;
        environment.recorderPage = &recorderPage;
        environment.quitFlow = &quit;
        environment.settingsPane = &selection;
        environment.settings = &settings;
        ASSERT_TRUE(waitForFuture(services.library.reload()));

        QQmlApplicationEngine engine;
        installOfflineNetworkAccess(engine);
        engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
        engine.setInitialProperties({{QStringLiteral("env"), QVariant::fromValue(&environment)}});
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/Main.qml")));
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_TRUE(window);
        QCoreApplication::processEvents();

        QQuickItem* foot = findItem(window->contentItem(), "SidebarFoot", "title", localizedText("settings.open"));
        ASSERT_TRUE(foot) << "no visible Settings control";
        const QRectF shown = foot->mapRectToScene(QRectF(0, 0, foot->width(), foot->height()));
        EXPECT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(shown));
        EXPECT_LT(shown.left(), window->width() / 3) << "in the sidebar";
        EXPECT_GT(shown.top(), window->height() / 2) << "at its foot";
        window->grabWindow().save(renderFolder() + QStringLiteral("/settings-foot-%1.png").arg(rawValue(language)));

        QTest::mouseClick(window, Qt::LeftButton, {}, shown.center().toPoint());
        auto* opened = window->property("settingsWindow").value<QQuickWindow*>();
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->isVisible());
        opened->close();
        delete opened;
        window->close();
    }
}

// Closing the settings window ends what its sheets started and drops them: an Ollama install
// stops, and the window opens again on panes without the old sheets.
TEST_F(SettingsWindowViews, ClosingTheWindowDropsItsSheetsAndTheirWork)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    PresenterServices services;
    AppSettings& appSettings = services.settings;
    appSettings.setOfflineMode(false);
    StubRecorder recorder;
    recorder.state = idleState();
    auto connection = std::make_shared<FakeConnection>();
    auto keys = std::make_shared<ScriptedKeyStore>();
    FakeOllama ollama;
    ollama.answers = {OllamaDetection{OllamaDetection::Running{}}};
    MemoryKeyStore baseKeys;
    auto gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::shared_ptr<const KnowledgeBaseConnection> baseConnection =
        std::make_shared<OpenAICompatibleKnowledgeBase>(GatedTransport::make(gate, NetworkPurpose::knowledgeBase));
    QTemporaryDir dir;
    KnowledgeBaseRemovals removals(dir.filePath(QStringLiteral("removals.json")));
    KnowledgeBaseSync::Services syncServices;
    syncServices.meetings = [] { return QList<MeetingFiles>(); };
    KnowledgeBaseSync sync(appSettings, std::shared_ptr<ServerKeyStore>(&baseKeys, [](ServerKeyStore*) {}), baseConnection,
                           removals, syncServices);

    SettingsPaneSelection selection;
    GeneralPanePresenter general(appSettings, recorder, nullptr, nullptr, InterfaceLanguage::en, {});
    PrivacyPanePresenter privacy(appSettings, recorder, nullptr);
    ModelsPanePresenter models(appSettings, &selection, connection, keys, {}, &ollama);
    KnowledgeBasePanePresenter knowledgeBase(appSettings, sync, baseConnection, baseKeys, &selection, QTimeZone::utc());
    SettingsWindowPresenter settings(selection, general, privacy, &knowledgeBase, &models);

    QQmlEngine engine;
    std::unique_ptr<QObject> root = makeSettingsWindow(engine, settings);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);

    selection.select(SettingsPaneSelection::Pane::models);
    window->show();
    models.act(QStringLiteral("useOllama"));
    OllamaOfferSheet* offer = models.ollamaOffer();
    ASSERT_TRUE(offer);
    ASSERT_TRUE(waitUntil([&] { return offer->showsInstall(); }));
    offer->act(QStringLiteral("install"));
    ASSERT_FALSE(ollama.pulls.empty());
    const CancellationToken install = ollama.pulls.back().token;
    models.act(QStringLiteral("addServer"));
    models.act(QStringLiteral("assignLanguage"), QStringLiteral("final"));
    knowledgeBase.act(QStringLiteral("connect"));
    ASSERT_TRUE(models.sheets()->addServer());
    ASSERT_TRUE(models.sheets()->languages());
    ASSERT_TRUE(knowledgeBase.connectSheet());

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(install.isCancelled());
    EXPECT_EQ(models.ollamaOffer(), nullptr);
    EXPECT_EQ(models.sheets()->addServer(), nullptr);
    EXPECT_EQ(models.sheets()->languages(), nullptr);
    EXPECT_EQ(knowledgeBase.connectSheet(), nullptr);
    EXPECT_EQ(selection.selected(), SettingsPaneSelection::Pane::general);
    ollama.endPull(std::unexpected(OllamaPullFailure(CancellationError{})));
    QCoreApplication::processEvents();
}

// A window manager that holds a window to the size hints it has when a resize reaches it, as
// openbox does: a size outside them is answered with the nearest one they allow.
class HintsKeeper final : public QObject {
public:
    explicit HintsKeeper(QWindow& window)
        : window_(window)
    {
        window.installEventFilter(this);
    }
    int refused = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Resize)
            return false;
        const int height = static_cast<QResizeEvent*>(event)->size().height();
        const int allowed = std::clamp(height, window_.minimumHeight(), window_.maximumHeight());
        if (height != allowed) {
            ++refused;
            QMetaObject::invokeMethod(&window_, [this, allowed] { window_.resize(window_.width(), allowed); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWindow& window_;
};

// The settings window over the General and Privacy panes alone, not yet shown.
struct TwoPaneWindow {
    PresenterServices services;
    StubRecorder recorder;
    SettingsPaneSelection selection;
    GeneralPanePresenter general{services.settings, recorder, nullptr, nullptr, InterfaceLanguage::en, {}};
    PrivacyPanePresenter privacy{services.settings, recorder, nullptr};
    SettingsWindowPresenter settings{selection, general, privacy};
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    TwoPaneWindow()
    {
        switchInterfaceLanguage(InterfaceLanguage::en);
        recorder.state = idleState();
        root = makeSettingsWindow(engine, settings);
        window = qobject_cast<QQuickWindow*>(root.get());
    }

    // Lets the window follow its pane's height and draw, a few rounds.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            (void)window->grabWindow();
        }
    }
};

// The window is as tall as the pane shown, whichever pane was shown before it, and a pane
// taller than the last one moves the window up rather than past the screen's foot.
TEST_F(SettingsWindowViews, TheWindowFollowsThePaneShownAndStaysOnTheScreen)
{
    TwoPaneWindow shown;
    ASSERT_TRUE(shown.window);
    QQuickWindow* window = shown.window;
    SettingsPaneSelection& selection = shown.selection;
    const auto settle = [&] { shown.settle(); };
    HintsKeeper manager(*window);
    const auto wanted = [&] { return window->property("paneHeight").toInt(); };
    window->show();
    settle();
    const int generalHeight = wanted();
    EXPECT_EQ(window->height(), generalHeight);

    selection.select(SettingsPaneSelection::Pane::privacy);
    settle();
    const int privacyHeight = wanted();
    ASSERT_LT(privacyHeight, generalHeight) << "the panes need heights of their own here";
    EXPECT_EQ(window->height(), privacyHeight) << manager.refused << " resizes refused";
    EXPECT_EQ(window->minimumHeight(), privacyHeight);
    EXPECT_EQ(window->maximumHeight(), privacyHeight);

    // Near the screen's foot, then a taller pane.
    const QRect area = window->screen()->availableGeometry();
    window->setFramePosition(QPoint(area.left() + 10, area.bottom() - window->frameGeometry().height() - 10));
    settle();
    selection.select(SettingsPaneSelection::Pane::general);
    settle();
    EXPECT_EQ(window->height(), generalHeight);
    const QRect frame = window->frameGeometry();
    EXPECT_GE(frame.top(), area.top());
    EXPECT_TRUE(frame.bottom() <= area.bottom() || frame.top() == area.top())
        << "the window's foot at " << frame.bottom() << " on a screen ending at " << area.bottom();
    window->close();
}

// Closed on one pane and opened on another, the window and what it draws are as tall as the
// pane it opens on, however many heights it was given while closed.
TEST_F(SettingsWindowViews, TheWindowOpensAgainAsTallAsThePaneItOpensOn)
{
    TwoPaneWindow shown;
    ASSERT_TRUE(shown.window);
    QQuickWindow* window = shown.window;
    SettingsPaneSelection& selection = shown.selection;
    const auto settle = [&] { shown.settle(); };
    using Pane = SettingsPaneSelection::Pane;
    for (const Pane pane : {Pane::privacy, Pane::privacy, Pane::general}) {
        SCOPED_TRACE(SettingsPaneSelection::name(pane).toStdString());
        selection.select(pane);
        window->show();
        settle();
        const int wanted = window->property("paneHeight").toInt();
        EXPECT_EQ(window->height(), wanted);
        EXPECT_EQ(window->contentItem()->height(), wanted) << "what the window draws";
        // Closing goes back to General, whose height the closed window must not keep.
        window->close();
        QCoreApplication::processEvents();
    }
}

// A window manager that places a window some time after it shows, once it has drawn, where a
// window of the height it had when it showed fits: at the screen's foot, as openbox may.
class LatePlacing final : public QObject {
public:
    explicit LatePlacing(QQuickWindow& window)
        : window_(window)
    {
        window.installEventFilter(this);
        connect(&window, &QQuickWindow::frameSwapped, this, [this] {
            if (std::exchange(placing_, false))
                QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }
    int placed = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            shownHeight_ = window_.height();
            placing_ = true;
        }
        return false;
    }

private:
    void place()
    {
        const QRect area = window_.screen()->availableGeometry();
        window_.setFramePosition(QPoint(area.left() + 10, area.bottom() - std::min(shownHeight_, area.height() / 2)));
        ++placed;
    }

    QQuickWindow& window_;
    int shownHeight_ = 0;
    bool placing_ = false;
};

// The window lies on its screen from its first showing on, wherever the window manager first
// puts it, and again each time it opens.
TEST_F(SettingsWindowViews, TheWindowIsOnTheScreenFromItsFirstShowing)
{
    TwoPaneWindow shown;
    ASSERT_TRUE(shown.window);
    QQuickWindow* window = shown.window;
    LatePlacing manager(*window);
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return manager.placed == opening; }));
        shown.settle();
        const QRect area = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        EXPECT_GE(frame.top(), area.top());
        EXPECT_TRUE(frame.bottom() <= area.bottom() || frame.top() == area.top())
            << "the window's foot at " << frame.bottom() << " on a screen ending at " << area.bottom();
        window->close();
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace vesmar
