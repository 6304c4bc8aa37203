// The application's composition, built by the class the application runs on: one part's
// change makes the next act, as the running application does it.
#include "ComposedApp.h"

#include "meetings/MeetingTestFiles.h"

#include "importing/AudioImporter.h"
#include "meetings/MeetingLibrary.h"
#include "settings/AppSettings.h"
#include "texts/Texts.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// The texts the window shows now inside the views of a type (a file of the views), in tree order.
QStringList shownTexts(QQuickWindow& window, const QString& view)
{
    QStringList texts;
    std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool inside) {
        if (!item->isVisible())
            return;
        inside = inside || QString::fromLatin1(item->metaObject()->className()).startsWith(view + QStringLiteral("_QMLTYPE"));
        const QVariant text = item->property("text");
        if (inside && item->inherits("QQuickText") && text.isValid())
            texts.append(text.toString());
        for (QQuickItem* child : item->childItems())
            walk(child, inside);
    };
    walk(window.contentItem(), false);
    return texts;
}

TEST(Composition, AnImportedMeetingIsListedAndOpensFromTheImportPage)
{
    ComposedApp app;
    MainWindowShown shown(*app.composition);
    ASSERT_TRUE(shown.window());
    app.composition->start();
    AppComposition& composition = *app.composition;
    ASSERT_TRUE(waitUntil([&] { return app.services->library().hasLoaded(); }));

    QDir().mkpath(app.meetingsFolder());
    const QString source = QDir::tempPath() + QStringLiteral("/Board call.wav");
    writeFile(source, appWav(16000 * 3));
    composition.mainWindow().selectKey(QStringLiteral("importer"));
    composition.importPage().fileChosen(QUrl::fromLocalFile(source));
    ASSERT_TRUE(waitUntil([&] { return composition.importPage().canStart(); }))
        << composition.importPage().blockedBecause().toStdString();
    composition.importPage().setFormTitle(QStringLiteral("Board call"));
    composition.importPage().startImport();
    ASSERT_TRUE(waitUntil([&] { return composition.importPage().state() == QStringLiteral("done"); },
                          std::chrono::seconds(30)))
        << composition.importPage().state().toStdString();

    // The sidebar lists it without the application going to the back and front again.
    ASSERT_TRUE(waitUntil([&] {
        shown.settle();
        return shownTexts(*shown.window(), QStringLiteral("Sidebar")).contains(QStringLiteral("Board call"));
    })) << shownTexts(*shown.window(), QStringLiteral("Sidebar")).join(QStringLiteral(" | ")).toStdString();

    composition.importPage().showMeeting();
    shown.settle();
    EXPECT_EQ(composition.mainWindow().page(), QStringLiteral("meeting"));
    EXPECT_NE(composition.mainWindow().page(), QStringLiteral("gone"));
}

} // namespace
} // namespace vesmar
