// Draws the extracts tab offscreen in both languages to PNG files under the temporary
// folder for a person to look at: the plan form, an extract compared with its other
// version under a refused change, the pass waiting for its model, and the one-off sheet.
#include "RenderSupport.h"
#include "ExtractsFixture.h"

#include "app/IconProvider.h"
#include "app/OfflineNetworkAccess.h"
#include "pages/meeting/extracts/ExtractsPreview.h"
#include "texts/Texts.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// The tab in a window of its own, shown.
std::unique_ptr<QObject> showPanel(QQmlEngine& engine, ExtractsPanel& panel)
{
    installOfflineNetworkAccess(engine);
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    id: window
    required property var panel
    width: 900; height: 720; visible: true
    color: "#f6f6f8"
    ExtractsPanelView { anchors.fill: parent; anchors.margins: 16; panel: window.panel }
})",
                      QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/ExtractsRenderHost.qml")));
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("panel"), QVariant::fromValue(&panel)}}));
    if (!qobject_cast<QQuickWindow*>(root.get()))
        ADD_FAILURE() << component.errorString().toStdString();
    return root;
}

QImage renderPanel(ExtractsPanel& panel)
{
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showPanel(engine, panel);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window)
        return {};
    QCoreApplication::processEvents();
    QImage image = window->grabWindow();
    window->close();
    return image;
}

// The first item of a class (C++ or QML) whose property has a value, depth first.
QQuickItem* findItem(QQuickItem* item, const char* className, const char* property, const QVariant& value)
{
    const bool ofClass = item->inherits(className)
                         || QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(className));
    if (ofClass && item->property(property) == value)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, className, property, value))
            return found;
    return nullptr;
}

class ExtractsRender : public ::testing::Test {
protected:
    void TearDown() override { removeInterfaceTexts(); }
};

TEST_F(ExtractsRender, PlanComparisonModelAndSheetInEachLanguage)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        const QString suffix = rawValue(language);
        Extracts e;
        e.services.settings.addExtractTemplate(QStringLiteral("Risks <b>& costs</b>"), QStringLiteral("List risks"));

        // The plan form of a meeting with a final transcript.
        const MeetingSummary planned = e.meeting(QStringLiteral("planned"));
        {
            auto panel = e.panel(planned);
            panel->submitGoal(QStringLiteral("Agree on the hiring plan"));
            const QImage image = renderPanel(*panel);
            ASSERT_FALSE(image.isNull());
            image.save(test::renderFolder() + QStringLiteral("/extracts-plan-%1.png").arg(suffix));
        }

        // Two versions compared, a refused hand edit above them.
        const MeetingSummary written = e.meeting(QStringLiteral("written"));
        {
            auto panel = e.panel(written);
            panel->setChosen(QStringLiteral("decisions"), false);
            panel->setChosen(QStringLiteral("tasks"), false);
            e.model->reply(Extracts::reply(QStringLiteral("We hire one designer in March")));
            panel->prepare();
            ASSERT_TRUE(waitUntil([&] { return e.passEnded(written.files) && panel->showsExtracts(); }));
            e.model->reply(QStringLiteral(
                R"({"lines": [{"text": "One designer joins in March", "segment": 2, "quote": "hire one"}, {"text": "Budget <i>stays</i>"}]})"));
            panel->regenerate(QStringLiteral("builtin:extracts-default"));
            ASSERT_TRUE(waitUntil([&] { return e.passEnded(written.files) && panel->versions().size() == 2; }));
            e.queue->setRefused(RefusedChange{QStringLiteral("summary"),
                                              ExtractsFailure(ExtractsFailure::Kind::changedOutside), false,
                                              QList<ExtractLine>{{QStringLiteral("My own line"), std::nullopt}}},
                                written.files);
            panel->showVersion(2);
            panel->setComparing(true);
            const QImage image = renderPanel(*panel);
            ASSERT_FALSE(image.isNull());
            image.save(test::renderFolder() + QStringLiteral("/extracts-compare-%1.png").arg(suffix));
            panel->setComparing(false);
            const QImage editor = renderPanel(*panel);
            editor.save(test::renderFolder() + QStringLiteral("/extracts-editor-%1.png").arg(suffix));
        }

        // A pass waiting for the built-in model, whose file is missing.
        const MeetingSummary waiting = e.meeting(QStringLiteral("waiting"));
        {
            e.holding = true;
            e.store->present = false;
            auto panel = e.panel(waiting);
            ASSERT_TRUE(e.queue->enqueue(e.job(waiting.files)));
            e.queue->setState(waiting.files.json(), ExtractsPassState::needsModel());
            const QImage image = renderPanel(*panel);
            ASSERT_FALSE(image.isNull());
            image.save(test::renderFolder() + QStringLiteral("/extracts-needs-model-%1.png").arg(suffix));
            e.queue->cancel(waiting.files.json());
            e.holding = false;
            e.store->present = true;
        }

        // The one-off sheet with a name that makes no extract.
        {
            auto panel = e.panel(planned);
            panel->setCreating(true);
            panel->sheet()->setName(QStringLiteral("Summary"));
            panel->sheet()->setInstruction(QStringLiteral("List what we agreed"));
            const QImage image = renderPanel(*panel);
            ASSERT_FALSE(image.isNull());
            image.save(test::renderFolder() + QStringLiteral("/extracts-sheet-%1.png").arg(suffix));
        }
    }
}

// What a person types into the goal field stays while any pass moves on, and is saved when
// the field is left; a goal changed elsewhere shows once nobody types.
TEST_F(ExtractsRender, TheGoalBeingTypedSurvivesOtherPassesAndIsSavedOnLeaving)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    Extracts e;
    const MeetingSummary planned = e.meeting(QStringLiteral("planned"));
    const MeetingSummary other = e.meeting(QStringLiteral("other"));
    auto panel = e.panel(planned);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showPanel(engine, *panel);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
    QQuickItem* field = findItem(window->contentItem(), "QQuickTextArea", "placeholderText",
                                 localizedText("extracts.goalPrompt"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    ASSERT_TRUE(field->hasActiveFocus());
    for (const char key : std::string_view("Agree the budget"))
        QTest::keyClick(window, key);
    ASSERT_EQ(field->property("text").toString(), QStringLiteral("Agree the budget"));

    // Another meeting's pass is queued and waits: the panel changes, the typing stays.
    e.holding = true;
    ASSERT_TRUE(e.queue->enqueue(e.job(other.files)));
    e.queue->setState(other.files.json(), ExtractsPassState::needsModel());
    QCoreApplication::processEvents();
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Agree the budget"));
    EXPECT_EQ(panel->storedGoal(), QString());

    // Leaving the field saves what was typed, for this meeting.
    field->setFocus(false);
    ASSERT_FALSE(field->hasActiveFocus());
    EXPECT_EQ(panel->storedGoal(), QStringLiteral("Agree the budget"));
    EXPECT_EQ(e.panel(planned)->storedGoal(), QStringLiteral("Agree the budget"));

    // Not being typed in, the field follows the stored goal.
    panel->submitGoal(QStringLiteral("Agree the hiring plan"));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Agree the hiring plan"));

    e.queue->cancel(other.files.json());
    e.holding = false;
}

// Only the selected extract's tab stands raised, whichever tab was selected before: the
// style's own face of a tab made while selected, in a strip already shown, stayed raised
// after the selection moved on.
TEST_F(ExtractsRender, OnlyTheSelectedTabStandsRaised)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    Extracts e;
    const MeetingSummary written = e.meeting(QStringLiteral("written"));
    auto panel = e.panel(written);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showPanel(engine, *panel);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);
    // The strip is built anew, while shown, as each extract is written.
    for (const char* line : {"We hire one designer", "The budget stays", "Ana writes the plan"})
        e.model->reply(Extracts::reply(QString::fromLatin1(line)));
    panel->prepare();
    ASSERT_TRUE(waitUntil([&] { return e.passEnded(written.files) && panel->tabs().size() == 3; }));
    QStringList ids;
    QStringList names;
    for (const QVariant& tab : panel->tabs()) {
        ids.append(tab.toMap().value(QStringLiteral("id")).toString());
        names.append(tab.toMap().value(QStringLiteral("name")).toString());
    }
    const QColor windowColor(QStringLiteral("#f6f6f8"));

    const struct {
        const char* name;
        std::vector<int> selections;
    } cases[] = {
        {"first then last", {0, 2}},
        {"last then first", {2, 0}},
        {"each in turn, then the middle", {0, 1, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int index : c.selections) {
            panel->select(ids.at(index));
            QCoreApplication::processEvents();
        }
        const int selected = c.selections.back();
        ASSERT_EQ(panel->selectedIndex(), selected);
        const QImage image = window->grabWindow();
        const double scale = double(image.width()) / window->width();
        for (int i = 0; i < names.size(); ++i) {
            QQuickItem* tab = findItem(window->contentItem(), "QQuickTabButton", "text", names.at(i));
            ASSERT_TRUE(tab) << names.at(i).toStdString();
            // One point below the tab's top edge: the face of the raised tab, the window
            // behind a lowered one.
            const QPointF top = tab->mapToScene(QPointF(tab->width() / 2, 1));
            const QColor seen = image.pixelColor((top * scale).toPoint());
            EXPECT_EQ(seen == windowColor, i != selected) << names.at(i).toStdString() << " shows "
                                                         << seen.name().toStdString();
        }
    }
}

// The regenerate menu shows each entry whole at the narrowest meeting page, in each language:
// the style's menu cut the models' places and the note under them short.
TEST_F(ExtractsRender, TheRegenerateMenuShowsEachEntryWhole)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        SCOPED_TRACE(rawValue(language).toStdString());
        Extracts e;
        const MeetingSummary written = e.meeting(QStringLiteral("written"));
        auto panel = e.panel(written);
        e.model->reply(Extracts::reply(QStringLiteral("We hire one designer in March")));
        panel->setChosen(QStringLiteral("decisions"), false);
        panel->setChosen(QStringLiteral("tasks"), false);
        panel->prepare();
        ASSERT_TRUE(waitUntil([&] { return e.passEnded(written.files) && panel->showsExtracts(); }));
        QQmlEngine engine;
        std::unique_ptr<QObject> root = showPanel(engine, *panel);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // The meeting page's width in the smallest window.
        window->resize(540, 720);
        QCoreApplication::processEvents();
        QQuickItem* button = findItem(window->contentItem(), "QQuickButton", "text",
                                      QString(localizedText("extracts.regenerate") + QStringLiteral("  \u25BE")));
        ASSERT_TRUE(button);
        QMetaObject::invokeMethod(button, "clicked");
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            (void)window->grabWindow();
        }
        const QStringList entries = openMenuEntries(*window);
        ASSERT_TRUE(entries.contains(localizedText("extracts.regenerateNote"))) << "the menu did not open";
        EXPECT_EQ(cutMenuEntries(*window), QStringList());
        window->grabWindow().save(test::renderFolder()
                                  + QStringLiteral("/extracts-regenerate-menu-%1.png").arg(rawValue(language)));
        window->close();
    }
}

} // namespace
} // namespace vesmar
