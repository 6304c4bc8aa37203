// Draws the main window offscreen with staged recorder states, in both languages, to PNG
// files under the temporary folder for a person to look at. Only the drawing is checked.
#include "Staging.h"

#include "app/IconProvider.h"
#include "app/MainWindowPresenter.h"
#include "app/QuitFlow.h"
#include "app/RecorderPagePresenter.h"
#include "app/RunLanguage.h"
#include "app/ViewEnvironment.h"
#include "meetings/MeetingLibrary.h"
#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

struct Render {
    const char* name;
    StubRecorder::State (*state)();
    bool consent = false;
};

QString renderFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/vesmar-renders");
    QDir().mkpath(folder);
    return folder;
}

QImage renderMainWindow(StubRecorder& recorder, bool consent)
{
    auto defaults = std::make_shared<MemoryDefaults>();
    AppSettings settings(defaults, QDir::homePath(), nullptr);
    MeetingLibrary library([&settings] { return settings.currentMeetingsFolder(); }, std::nullopt,
                           QTimeZone::utc());
    FixedClock clock;
    MainWindowPresenter mainWindow(recorder, settings, library, clock, QTimeZone::utc(), {});
    RecorderPagePresenter page(recorder, settings, {.start = [&] { mainWindow.startRecording(); }});
    QuitFlow quit(recorder, [] {});
    ViewEnvironment environment;
    environment.mainWindow = &mainWindow;
    environment.recorderPage = &page;
    environment.quitFlow = &quit;
    environment.tourMode = true;
    if (consent)
        mainWindow.startRecording();

    QQmlApplicationEngine engine;
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    engine.setInitialProperties({{QStringLiteral("env"), QVariant::fromValue(&environment)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return {};
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return {};
    QCoreApplication::processEvents();
    QImage image = window->grabWindow();
    window->close();
    return image;
}

TEST(AppRender, MainWindowInEachStateAndLanguage)
{
    const Render renders[] = {
        {"idle", &test::idleState},
        {"recording", &test::recordingState},
        {"stopped", &test::stoppedState},
        {"consent", [] {
             auto state = test::idleState();
             state.consentConfirmedAt.reset();
             return state;
         }, true},
    };
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        setRunLanguages(language, language);
        installTranslations(language);
        for (const Render& render : renders) {
            StubRecorder recorder;
            recorder.state = render.state();
            const QImage image = renderMainWindow(recorder, render.consent);
            ASSERT_FALSE(image.isNull()) << render.name;
            EXPECT_EQ(image.size(), QSize(1800, 1040)) << render.name;
            image.save(renderFolder() + QStringLiteral("/main-%1-%2.png").arg(render.name, rawValue(language)));
        }
    }
    setRunLanguages(InterfaceLanguage::en, InterfaceLanguage::en);
    installTranslations(InterfaceLanguage::en);
}

} // namespace
} // namespace vesmar
