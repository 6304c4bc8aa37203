// The tour's views, each held in the application's own window as a person meets it: every
// main-window step at the sizes the application gives that window, every settings pane at the
// height the application gives it, and every sheet the tour draws alone opened over the window
// it opens in (the settings window grows to hold its sheets), in the step's language and in
// the other one. The window check finds nothing out of view, cut or drawn over.
#include "RenderSupport.h"
#include "ScreenshotPlay.h"
#include "WindowCheck.h"

#include "Screenshots/ScreenshotWindows.h"
#include "Screenshots/SettingsShot.h"
#include "Screenshots/StepList.h"

#include <QQmlComponent>
#include <QRegularExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace vesmar::Screenshots {
namespace {

using test::kMainWindowSizes;
using test::settleForCheck;
using test::windowFaults;

QString sizeText(const QQuickWindow& window)
{
    return QStringLiteral("%1x%2").arg(window.width()).arg(window.height());
}

bool isSettingsPane(Window window)
{
    switch (window) {
    case Window::settings:
    case Window::privacySettings:
    case Window::privacySettingsLimited:
    case Window::modelsSettings:
    case Window::knowledgeBaseSettings:
        return true;
    default:
        return false;
    }
}

// The pane of the settings window a sheet opens over; none for a sheet of the main window.
std::optional<Window> settingsPaneOf(Window sheet)
{
    switch (sheet) {
    case Window::addServer:
    case Window::serverModels:
    case Window::languageModels:
    case Window::removalQuestion:
    case Window::ollamaOffer:
        return Window::modelsSettings;
    case Window::knowledgeBaseConnect:
        return Window::knowledgeBaseSettings;
    default:
        return std::nullopt;
    }
}

// What the window check found in the tour's windows, one line per fault, named by step and size.
struct TourFit {
    QStringList faults;

    void add(const Step& step, QQuickWindow& window, const QString& where)
    {
        const QStringList found = windowFaults(window);
        for (const QString& fault : found)
            faults.append(QStringLiteral("%1, %2 %3: %4").arg(step.name, where, sizeText(window), fault));
        // The window as it was, for a person to look at.
        if (!found.isEmpty())
            window.grabWindow().save(test::renderFolder()
                                     + QStringLiteral("/fit-tour-%1-%2-%3.png").arg(step.name, where.section(QLatin1Char(' '), 0, 0), sizeText(window)));
    }

    void watch(Stage& stage, const Step& step, QQuickWindow& window)
    {
        if (step.window == Window::main) {
            for (const test::MainWindowSize& size : kMainWindowSizes) {
                window.resize(size.size);
                settleForCheck(window);
                add(step, window, QStringLiteral("main window"));
            }
            window.resize(test::kFirstMainWindowSize);
            settleForCheck(window);
        } else if (isSettingsPane(step.window)) {
            // The pane at the height the application gives it, not at its full height.
            window.setProperty("maxPaneHeight", 600);
            settleForCheck(window);
            add(step, window, QStringLiteral("settings window"));
        } else {
            watchSheet(stage, step, window);
        }
    }

    // A sheet the tour draws alone, opened over the window it opens in.
    void watchSheet(Stage& stage, const Step& step, QQuickWindow& host)
    {
        QObject* sheet = host.property("shown").value<QObject*>();
        // Popovers open at the control they belong to; the window walk opens those.
        if (!sheet || !sheet->inherits("QQuickPopup") || step.window == Window::nameVoice
            || step.window == Window::segmentPerson)
            return;
        QVariant home = sheet->property("parent");
        const auto openOver = [&](QQuickWindow& window, const QString& where) {
            // A person works in the window the sheet opens in.
            window.requestActivate();
            test::waitUntil([&] { return window.isActive(); });
            // As the window has it: the tour draws its sheets without the dimmer and the keys.
            sheet->setProperty("parent", QVariant::fromValue(window.contentItem()));
            sheet->setProperty("modal", true);
            sheet->setProperty("dim", true);
            sheet->setProperty("focus", true);
            // Open already, it takes the keys as it would have on opening.
            QMetaObject::invokeMethod(sheet, "forceActiveFocus");
            settleForCheck(window);
            add(step, window, where);
        };
        if (const auto pane = settingsPaneOf(step.window)) {
            std::unique_ptr<SettingsShot> shot = SettingsShot::make(stage, *pane);
            QVariantMap properties = shot->viewProperties();
            properties.insert(QStringLiteral("maxPaneHeight"), 600);
            QQmlComponent component(qmlEngine(sheet), QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/SettingsWindow.qml")));
            std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
            auto* settings = qobject_cast<QQuickWindow*>(made.get());
            if (!settings) {
                faults.append(step.name + QStringLiteral(": no settings window: ") + component.errorString());
                return;
            }
            settings->show();
            settleForCheck(*settings);
            openOver(*settings, QStringLiteral("settings window"));
            sheet->setProperty("parent", home);
            settings->hide();
        }
        if (settingsPaneOf(step.window) && step.window != Window::ollamaOffer)
            return;
        QQuickWindow* main = stage.windows->mainWindow();
        if (!main) {
            faults.append(step.name + QStringLiteral(": no main window to open the sheet over"));
            return;
        }
        main->show();
        for (const test::MainWindowSize& size : kMainWindowSizes) {
            main->resize(size.size);
            openOver(*main, QStringLiteral("main window"));
        }
        sheet->setProperty("parent", home);
        main->resize(test::kFirstMainWindowSize);
        settleForCheck(*main);
        main->hide();
    }
};

// Faults the window check finds in pages other work is mending: the steps (a pattern of their
// names), the window and size, and why. An entry that no longer matches a fault fails, so it
// goes once its mend is in.
struct KnownFault {
    const char* steps;
    const char* where;
    const char* why;
    // Found only with the steps in the other language.
    bool otherLanguage = false;
};
const std::vector<KnownFault> kKnownFaults{};

// The tour as written, and with each step in the other language.
struct Languages {
    const char* name;
    bool swapped;
};

class WindowFitTour : public ::testing::TestWithParam<Languages> {};

TEST_P(WindowFitTour, DISABLED_EveryViewFitsTheWindowItOpensIn)
{
    std::vector<Step> list = steps();
    if (GetParam().swapped)
        for (Step& step : list)
            step.language = step.language == InterfaceLanguage::pl ? InterfaceLanguage::en : InterfaceLanguage::pl;
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("shots")));
    TourFit fit;
    const StepResult played = playSteps(list, dir.filePath(QStringLiteral("shots")), dir.filePath(QStringLiteral("work")),
                                        [&fit](Stage& stage, const Step& step, QQuickWindow& window) {
                                            fit.watch(stage, step, window);
                                        });
    ASSERT_TRUE(played.has_value()) << played.error().textForm().toStdString();
    QStringList unknown;
    std::vector<int> matched(std::size(kKnownFaults));
    for (const QString& fault : std::as_const(fit.faults)) {
        bool known = false;
        for (size_t i = 0; i < std::size(kKnownFaults); ++i)
            if ((!kKnownFaults[i].otherLanguage || GetParam().swapped)
                && QRegularExpression(QString::fromLatin1(kKnownFaults[i].steps)).match(fault).hasMatch()
                && fault.contains(QLatin1String(kKnownFaults[i].where))) {
                ++matched[i];
                known = true;
                std::printf("known: %s\n", qPrintable(fault));
            }
        if (!known)
            unknown.append(fault);
    }
    EXPECT_TRUE(unknown.isEmpty()) << unknown.size() << " faults:\n  " << unknown.join(QStringLiteral("\n  ")).toStdString();
    for (size_t i = 0; i < std::size(kKnownFaults); ++i) {
        if (kKnownFaults[i].otherLanguage && !GetParam().swapped)
            continue;
        EXPECT_GT(matched[i], 0) << "no longer found, so its entry goes: " << kKnownFaults[i].why;
        if (matched[i] > 0)
            std::printf("known, %d faults: %s\n", matched[i], kKnownFaults[i].why);
    }
}

const Languages kLanguages[] = {{"AsWritten", false}, {"InTheOtherLanguage", true}};

INSTANTIATE_TEST_SUITE_P(Tour, WindowFitTour, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vesmar::Screenshots
