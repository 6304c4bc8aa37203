// The real main window offscreen, walked as a person does: its file and folder dialogs open,
// its shortcuts act, undo follows a closed correction, a voice's naming form opens once, a
// typed goal reaches the meeting it was typed for whichever way the person leaves, and moving
// to another tab keeps what was typed on the one left and closes what it held open.
#include "WholeWindow.h"
#include "WindowCheck.h"

#include "extracts/ExtractsStore.h"
#include "knowledgebase/FakeVectorStore.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "network/CurlTransport.h"
#include "pages/settings/KnowledgeBaseConnectSheet.h"
#include "notifications/MeetingNotifier.h"
#include "pages/settings/SavedModelsSection.h"
#include "texts/Texts.h"

#include <QKeySequence>
#include <QQmlAbstractUrlInterceptor>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

class WindowWalk : public ::testing::Test {
protected:
    WindowWalk() { switchInterfaceLanguage(InterfaceLanguage::en); }
    ~WindowWalk() override { removeInterfaceTexts(); }
};

// Every visible item of a class (C++ or QML) whose property has a value, in tree order.
QList<QQuickItem*> allVisible(QQuickItem* root, const char* className, const char* property, const QVariant& value)
{
    return visibleItems(root, [&](QQuickItem* item) {
        return (item->inherits(className)
                || QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(className)))
               && item->property(property) == value;
    });
}

// The file or folder dialogs a window's views hold.
QList<QObject*> dialogsOf(QQuickWindow* window)
{
    return objectsOf(window, "QQuickFileDialog") + objectsOf(window, "QQuickFolderDialog");
}

QObject* openDialog(QQuickWindow* window)
{
    for (QObject* dialog : dialogsOf(window))
        if (dialog->property("visible").toBool())
            return dialog;
    return nullptr;
}

// The messages open in a window that say a dialog cannot open.
qsizetype saidProblems(QQuickWindow* window)
{
    const QList<QObject*> said = objectsOf(window, "DialogProblem");
    return std::count_if(said.begin(), said.end(), [](QObject* problem) { return problem->property("opened").toBool(); });
}

// Each view's chooser opens a dialog that Qt could make here; a missing part of Qt shows as
// a dialog that never opens, never as a passing test.
TEST_F(WindowWalk, EveryFileAndFolderDialogOpens)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    QMetaObject::invokeMethod(w.window, "openSettings");
    auto* settingsWindow = w.window->property("settingsWindow").value<QQuickWindow*>();
    ASSERT_TRUE(settingsWindow);

    struct Chooser {
        const char* name;
        QString page;
        std::function<void()> open;
        QQuickWindow* root;
    };
    const Chooser choosers[] = {
        {"import page's file", QStringLiteral("importer"), [&] { w.importPage.chooseFile(); }, w.window},
        {"recorder page's folder", QStringLiteral("recorder"), [&] { w.recorderPage.folderChooser()->open(); }, w.window},
        {"settings' meetings folder", QString(), [&] { w.folderChooser.open(); }, settingsWindow},
    };
    ASSERT_EQ(dialogsOf(w.window).size() + dialogsOf(settingsWindow).size(), std::size(choosers))
        << "a dialog of the views has no case here";
    for (const Chooser& chooser : choosers) {
        SCOPED_TRACE(chooser.name);
        if (!chooser.page.isEmpty())
            w.mainWindow.selectKey(chooser.page);
        w.settle();
        ASSERT_EQ(openDialog(chooser.root), nullptr);
        chooser.open();
        w.settle();
        QObject* dialog = openDialog(chooser.root);
        ASSERT_TRUE(dialog) << "the dialog did not open";
        QMetaObject::invokeMethod(dialog, "reject");
        w.settle();
        EXPECT_EQ(openDialog(chooser.root), nullptr);
    }
    settingsWindow->close();
}

// The visible texts in a window, its popups included, in tree order.
QStringList visibleTexts(QQuickWindow* window)
{
    QStringList texts;
    for (const QQuickItem* text : visibleItems(window->contentItem(), [](QQuickItem* item) { return item->inherits("QQuickText"); }))
        texts.append(text->property("text").toString());
    return texts;
}

// A knowledge base connected through the settings window as a person connects one, with the
// keyboard where a person would: the sheet's form and its notice lie in the window, the
// server is asked for its stores with Tab and Space, Return continues, and the confirmation
// stores the base; the window then goes back to the pane's height.
TEST_F(WindowWalk, AKnowledgeBaseIsConnectedThroughTheSettingsWindow)
{
    FakeVectorStore store;
    WholeWindow w({.platform = [](AppPlatform& platform) { platform.transport = CurlTransport::shared(); }});
    ASSERT_TRUE(w.window);
    QQuickWindow* settings = w.openSettings(SettingsPaneSelection::Pane::knowledgeBase);
    ASSERT_TRUE(settings);
    settings->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return settings->isActive(); }));
    const auto fits = [&](const char* shown) {
        settleForCheck(*settings);
        const QStringList faults = windowFaults(*settings);
        EXPECT_TRUE(faults.isEmpty()) << shown << " at " << settings->height() << ":\n  "
                                      << faults.join(QStringLiteral("\n  ")).toStdString();
    };
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(settings, key);
        settleForCheck(*settings);
    };
    const auto button = [&](const char* key) {
        return findVisible(settings->contentItem(), "QQuickButton", "text", localizedText(key));
    };

    QQuickItem* connect = button("kb.connect");
    ASSERT_TRUE(connect);
    QTest::mouseClick(settings, Qt::LeftButton, {}, centreOf(connect));
    settleForCheck(*settings);
    KnowledgeBaseConnectSheet* sheet = w.settingsWindow.knowledgeBase()->connectSheet();
    ASSERT_TRUE(sheet);
    fits("the form");
    for (const QChar c : QString(store.address().toString() + QStringLiteral("/v1")))
        QTest::keyClick(settings, c.toLatin1());
    settleForCheck(*settings);
    ASSERT_EQ(sheet->address(), store.address().toString() + QStringLiteral("/v1")) << "the address field has the keys";

    QQuickItem* ask = button("kb.ask");
    ASSERT_TRUE(ask);
    for (int tabs = 0; tabs < 12 && !ask->hasActiveFocus(); ++tabs)
        press(Qt::Key_Tab);
    ASSERT_TRUE(ask->hasActiveFocus()) << "Tab reaches the button that asks the server";
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return sheet->listing() == QStringLiteral("listed"); })) << sheet->listingFailure().toStdString();
    EXPECT_EQ(store.count(FakeVectorStore::Kind::listStores), 1u);
    ASSERT_TRUE(sheet->canContinue()) << "the one store is picked";
    fits("the form with the server's stores");

    // Return on the focused Ask button asks again; in a field it continues.
    const auto inField = [&] { return settings->activeFocusItem() && settings->activeFocusItem()->inherits("QQuickTextInput"); };
    for (int tabs = 0; tabs < 24 && !inField(); ++tabs)
        press(Qt::Key_Tab);
    ASSERT_TRUE(inField()) << "Tab comes back to the form's fields";
    press(Qt::Key_Return);
    ASSERT_TRUE(sheet->showsNotice()) << "Return continues";
    fits("the notice");
    QQuickItem* confirm = button("kb.connectConfirm");
    ASSERT_TRUE(confirm);
    QTest::mouseClick(settings, Qt::LeftButton, {}, centreOf(confirm));
    ASSERT_TRUE(waitUntil([&] { return w.settings.knowledgeBase().has_value(); })) << "the base is stored";
    EXPECT_EQ(w.settings.knowledgeBase()->storeID, QStringLiteral("vs_1"));
    ASSERT_TRUE(waitUntil([&] { return w.settingsWindow.knowledgeBase()->connectSheet() == nullptr; }));
    settleForCheck(*settings);
    fits("the connected base");
    EXPECT_EQ(settings->height(), settings->property("paneHeight").toInt()) << "the window goes back to the pane's height";
    settings->close();
}

// Qt's own file dialog speaks Polish where Qt's translations leave its texts in English: the
// application gives it its own.
TEST_F(WindowWalk, QtsFileDialogShowsTheApplicationsTextsInPolish)
{
    switchInterfaceLanguage(InterfaceLanguage::pl);
    WholeWindow w;
    ASSERT_TRUE(w.window);
    w.mainWindow.selectKey(QStringLiteral("importer"));
    w.settle();
    w.importPage.chooseFile();
    w.settle();
    QObject* dialog = openDialog(w.window);
    ASSERT_TRUE(dialog) << "the dialog did not open";
    const QStringList shown = visibleTexts(w.window);
    w.window->grabWindow().save(renderFolder() + QStringLiteral("/file-dialog-pl.png"));
    EXPECT_TRUE(shown.contains(localizedText("dialogs.filter"))) << shown.join(" | ").toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Filter"))) << shown.join(" | ").toStdString();
    // The name field's label shows only where a file is saved.
    EXPECT_EQ(QCoreApplication::translate("FileDialog", "File name"), localizedText("dialogs.fileName"));
    EXPECT_NE(localizedText("dialogs.fileName"), QStringLiteral("File name"));
    QMetaObject::invokeMethod(dialog, "reject");
    w.settle();
}

// Sends the named QML files under a folder to a file that needs a module this computer lacks.
class MissingModule final : public QQmlAbstractUrlInterceptor {
public:
    MissingModule(const QString& scratch, QStringList files, QString under)
        : broken_(QUrl::fromLocalFile(scratch + QStringLiteral("/Broken.qml")))
        , files_(std::move(files))
        , under_(std::move(under))
    {
        writeFile(broken_.toLocalFile(), "import Qt.labs.notinstalled\nQtObject {}\n");
    }
    QUrl intercept(const QUrl& url, DataType) override
    {
        const QString path = url.path();
        const bool named = std::any_of(files_.begin(), files_.end(), [&](const QString& file) {
            return path.endsWith(QLatin1Char('/') + file);
        });
        return named && path.contains(under_) ? broken_ : url;
    }

private:
    QUrl broken_;
    QStringList files_;
    QString under_;
};

// Where Qt cannot make its own dialog (a module it needs is missing or broken), choosing a
// file or folder says so in the window instead of crashing it.
TEST_F(WindowWalk, ADialogThatCannotBeMadeIsSaidNotCrashed)
{
    // Qt's dialogs are read from a file that needs a module this computer lacks.
    QTemporaryDir scratch;
    MissingModule missing(scratch.path(), {QStringLiteral("FileDialog.qml"), QStringLiteral("FolderDialog.qml")},
                          QStringLiteral("/Dialogs/quickimpl/"));
    WholeWindow w([&](QQmlEngine& engine) { engine.addUrlInterceptor(&missing); });
    ASSERT_TRUE(w.window);
    w.mainWindow.selectKey(QStringLiteral("importer"));
    w.settle();
    w.importPage.chooseFile();
    w.settle();
    EXPECT_EQ(openDialog(w.window), nullptr);
    EXPECT_EQ(saidProblems(w.window), 1) << "the window says the dialog cannot open";

    w.mainWindow.selectKey(QStringLiteral("recorder"));
    w.settle();
    w.recorderPage.folderChooser()->open();
    w.settle();
    EXPECT_EQ(openDialog(w.window), nullptr);
    EXPECT_EQ(saidProblems(w.window), 2) << "the window says the dialog cannot open";
}

// Where a view of the window needs a module this computer lacks, the window opens all the
// same and says so in that view's place; the meetings-folder dialog says it cannot open.
TEST_F(WindowWalk, AViewThatCannotLoadIsSaidInItsPlace)
{
    QTemporaryDir scratch;
    MissingModule missing(scratch.path(), {QStringLiteral("ImportPage.qml"), QStringLiteral("MeetingsFolderDialog.qml")},
                          QStringLiteral("/Vesmar/qml/"));
    WholeWindow w([&](QQmlEngine& engine) { engine.addUrlInterceptor(&missing); });
    ASSERT_TRUE(w.window) << "the window opens";
    w.mainWindow.selectKey(QStringLiteral("importer"));
    w.settle();
    EXPECT_TRUE(findVisible(w.window->contentItem(), "QQuickLabel", "text", localizedText("window.viewUnavailable")));
    w.mainWindow.selectKey(QStringLiteral("recorder"));
    w.settle();
    EXPECT_EQ(saidProblems(w.window), 0);
    w.recorderPage.folderChooser()->open();
    w.settle();
    EXPECT_EQ(saidProblems(w.window), 1) << "the window says the dialog cannot open";
}

// No view says the same key twice: Qt would then call the shortcut ambiguous and run neither.
TEST_F(WindowWalk, NoShortcutListsAKeyTwice)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(w.openFinal(w.meeting));
    QMetaObject::invokeMethod(w.window, "openSettings");
    auto* settingsWindow = w.window->property("settingsWindow").value<QQuickWindow*>();
    ASSERT_TRUE(settingsWindow);
    QList<QObject*> found = objectsOf(w.window, "QQuickShortcut") + objectsOf(settingsWindow, "QQuickShortcut");
    int shortcuts = 0;
    for (QObject* shortcut : found) {
        ++shortcuts;
        // A standard key reads back once for each of its keys in the platform's scheme.
        QVariantList sequences;
        for (const QVariant& sequence : shortcut->property("sequences").toList())
            if (!sequences.contains(sequence))
                sequences.append(sequence);
        QList<QKeySequence> keys;
        for (const QVariant& sequence : sequences) {
            const QList<QKeySequence> entry =
                sequence.typeId() == QMetaType::QString
                    ? QList<QKeySequence>{QKeySequence(sequence.toString())}
                    : QKeySequence::keyBindings(QKeySequence::StandardKey(sequence.toInt()));
            for (const QKeySequence& key : entry)
                EXPECT_FALSE(keys.contains(key)) << key.toString().toStdString() << " is listed twice";
            keys += entry;
        }
    }
    EXPECT_GT(shortcuts, 2);
    settingsWindow->close();
}

// The window's own shortcuts, pressed in the window: each one runs its action.
TEST_F(WindowWalk, TheWindowsShortcutsAct)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    CorrectableTranscript* transcript = w.openFinal(w.meeting);
    ASSERT_TRUE(transcript);
    transcript->beginEdit(2);
    transcript->setDraft(QStringLiteral("Three bugs are still open."));
    ASSERT_TRUE(transcript->commitEdit());
    w.settle();
    ASSERT_TRUE(transcript->undoEnabled());

    w.press(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_FALSE(transcript->undoEnabled()) << "undo";
    ASSERT_TRUE(transcript->redoEnabled());
    w.press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_TRUE(transcript->undoEnabled()) << "redo";
    EXPECT_FALSE(transcript->redoEnabled()) << "redo";

    w.press(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    auto* settingsWindow = w.window->property("settingsWindow").value<QQuickWindow*>();
    ASSERT_TRUE(settingsWindow) << "settings";
    EXPECT_TRUE(settingsWindow->isVisible());
    QTest::keyClick(settingsWindow, Qt::Key_W, Qt::ControlModifier);
    w.settle();
    EXPECT_FALSE(settingsWindow->isVisible()) << "the settings window closes";

    w.window->requestActivate();
    w.press(QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(waitUntil([&] { return w.quits == 1; })) << "quit";
}

// Quitting is the application's, whichever of its windows has the keys.
TEST_F(WindowWalk, QuitWorksFromTheSettingsWindow)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    w.press(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    auto* settingsWindow = w.window->property("settingsWindow").value<QQuickWindow*>();
    ASSERT_TRUE(settingsWindow);
    settingsWindow->requestActivate();
    QTest::keyClick(settingsWindow, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return w.quits == 1; }));
}

// Return or Escape closes a line's editor; Ctrl+Z then undoes the correction, and keys no
// longer go into the hidden editor.
TEST_F(WindowWalk, UndoWorksAfterTheEditorCloses)
{
    for (const Qt::Key closing : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(closing == Qt::Key_Return ? "Return" : "Escape");
        WholeWindow w;
        ASSERT_TRUE(w.window);
        CorrectableTranscript* transcript = w.openFinal(w.meeting);
        ASSERT_TRUE(transcript);
        if (closing == Qt::Key_Escape) {
            // An earlier correction to undo.
            transcript->beginEdit(0);
            transcript->setDraft(QStringLiteral("Good morning, all."));
            ASSERT_TRUE(transcript->commitEdit());
            w.settle();
        }
        QQuickItem* line = findVisible(w.window->contentItem(), "QQuickLabel", "text", kWindowLines[2].text);
        ASSERT_TRUE(line);
        w.click(line);
        ASSERT_EQ(transcript->editingIndex(), 2);
        w.type(QStringLiteral(" Maybe"));
        w.press(QKeySequence(closing));
        ASSERT_EQ(transcript->editingIndex(), -1);
        ASSERT_TRUE(transcript->undoEnabled());

        w.press(QKeySequence(Qt::CTRL | Qt::Key_Z));
        EXPECT_FALSE(transcript->undoEnabled()) << "the correction is undone";
        EXPECT_TRUE(transcript->redoEnabled());
        w.type(QStringLiteral("abc"));
        EXPECT_EQ(transcript->editingIndex(), -1);
        EXPECT_TRUE(findVisible(w.window->contentItem(), "QQuickLabel", "text", kWindowLines[2].text))
            << "the line shows its text";
    }
}

// A voice heads several runs of lines; naming it at one heading opens one form, at that heading.
TEST_F(WindowWalk, NamingAVoiceOpensOneFormAtTheClickedHeading)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    CorrectableTranscript* transcript = w.openFinal(w.meeting);
    ASSERT_TRUE(transcript);
    const QList<QQuickItem*> headings =
        allVisible(w.window->contentItem(), "QQuickAbstractButton", "text", QStringLiteral("Voice 2"));
    ASSERT_EQ(headings.size(), 2) << "the unnamed voice heads two runs";
    // Whether a form's popup opens right above or right below a heading.
    const auto nextTo = [](QQuickItem* form, QQuickItem* heading) {
        QQuickItem* popup = form;
        while (popup && !QString::fromLatin1(popup->metaObject()->className()).startsWith(QLatin1String("QQuickPopupItem")))
            popup = popup->parentItem();
        if (!popup)
            return false;
        const QRectF a = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
        const QRectF b = heading->mapRectToScene(QRectF(0, 0, heading->width(), heading->height()));
        return std::min(std::abs(a.bottom() - b.top()), std::abs(a.top() - b.bottom())) <= 8;
    };
    for (int clicked : {1, 0}) {
        w.click(headings[clicked]);
        ASSERT_EQ(transcript->namingVoice(), 2);
        const QList<QQuickItem*> forms = allVisible(w.window->contentItem(), "NameVoicePopup", "visible", true);
        ASSERT_EQ(forms.size(), 1) << "one naming form";
        EXPECT_TRUE(nextTo(forms[0], headings[clicked])) << "the form sits at the clicked heading";
        transcript->closeNaming();
        w.settle();
    }
}

// The meeting's title wraps on its page and still edits as a one-line field: Escape drops what
// was typed, Tab goes on without typing a tab, Return saves without breaking the line.
TEST_F(WindowWalk, TheTitleEditsAsOneLine)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    MeetingPagePresenter* page = w.openMeeting(w.meeting);
    ASSERT_TRUE(page && page->titleField());
    const QString title = QStringLiteral("Release planning");
    QQuickItem* field = findField(w.window->contentItem(), title);
    ASSERT_TRUE(field);
    const auto edit = [&](const QString& typed) {
        w.click(field);
        ASSERT_TRUE(field->hasActiveFocus());
        w.press(QKeySequence(Qt::Key_End));
        w.type(typed);
    };

    edit(QStringLiteral(" draft"));
    w.press(QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(page->titleField()->text(), title);
    EXPECT_FALSE(field->hasActiveFocus());

    edit(QString());
    w.press(QKeySequence(Qt::Key_Tab));
    EXPECT_EQ(page->titleField()->text(), title);
    EXPECT_FALSE(field->hasActiveFocus());

    edit(QStringLiteral(" 2"));
    // Saved at once; the page then follows the renamed files and may stand anew, with a field of
    // its own, so neither is held past the key.
    QTest::keyClick(w.window, Qt::Key_Return);
    const QString saved = title + QStringLiteral(" 2");
    EXPECT_TRUE(waitUntil([&] {
        MeetingPagePresenter* now = w.pages.page();
        return now && now->titleField() && now->titleField()->saved() == saved
               && findField(w.window->contentItem(), saved) != nullptr;
    })) << "the title is saved as typed, on one line";
}

// A title saved with Return leaves the page on the tab it was on, whichever that is, though the
// rename may stand the page anew.
TEST_F(WindowWalk, ThePageKeepsItsTabAfterATitle)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    int round = 0;
    for (const char* tab : {"extracts", "final", "live"}) {
        SCOPED_TRACE(tab);
        MeetingPagePresenter* page = w.openMeeting(w.meeting);
        ASSERT_TRUE(page && page->titleField());
        page->setTabName(QString::fromLatin1(tab));
        w.settle();
        ASSERT_EQ(page->tabName(), QString::fromLatin1(tab));
        const QString title = page->titleField()->saved().value_or(QString());
        QQuickItem* field = findField(w.window->contentItem(), title);
        ASSERT_TRUE(field);
        w.click(field);
        ASSERT_TRUE(field->hasActiveFocus());
        w.press(QKeySequence(Qt::Key_End));
        w.type(QStringLiteral(" %1").arg(++round));
        QTest::keyClick(w.window, Qt::Key_Return);
        const QString saved = title + QStringLiteral(" %1").arg(round);
        ASSERT_TRUE(waitUntil([&] {
            MeetingPagePresenter* now = w.pages.page();
            return now && now->titleField() && now->titleField()->saved() == saved && now->meeting().files.stem() != w.meeting.stem()
                   && findField(w.window->contentItem(), saved) != nullptr;
        })) << "the title is saved and the files carry it";
        w.settle();
        EXPECT_EQ(w.pages.page()->tabName(), QString::fromLatin1(tab));
        w.meeting = w.pages.page()->meeting().files;
    }
}

// The goal stored in a meeting's JSON; empty without one.
QString storedGoal(const MeetingFiles& files)
{
    return readMeetingObject(files).value(QStringLiteral("goal")).toString();
}

// Opens the meeting's extracts tab and clicks into its goal field.
QQuickItem* focusGoal(WholeWindow& w, const MeetingFiles& files)
{
    MeetingPagePresenter* page = w.openMeeting(files);
    if (!page || !page->extractsPanel())
        return nullptr;
    page->setTabName(QStringLiteral("extracts"));
    if (!waitUntil([&] { return page->extractsPanel()->state() == QStringLiteral("document"); }))
        return nullptr;
    w.settle();
    QQuickItem* field = findVisible(w.window->contentItem(), "QQuickTextArea", "placeholderText",
                                    localizedText("extracts.goalPrompt"));
    if (field)
        w.click(field);
    return field && field->hasActiveFocus() ? field : nullptr;
}

// A goal typed and never confirmed reaches its meeting whichever way the person leaves.
TEST_F(WindowWalk, ATypedGoalIsKeptHoweverThePageIsLeft)
{
    struct Leaving {
        const char* name;
        std::function<void(WholeWindow&)> leave;
    };
    const Leaving ways[] = {
        {"another page", [](WholeWindow& w) { w.mainWindow.selectKey(QStringLiteral("recorder")); }},
        {"another meeting",
         [](WholeWindow& w) {
             const MeetingFiles other = MeetingFiles::makeNew(w.folder, WholeWindow::kStart.addDays(1),
                                                              QStringLiteral("Retrospective"), QTimeZone::utc());
             writeMeeting(other, meetingWithFinal(kWindowLines, QStringLiteral("Retrospective"),
                                                  WholeWindow::kStart.addDays(1).toString(Qt::ISODate)));
             ASSERT_TRUE(waitForFuture(w.library.reload()));
             w.mainWindow.selectKey(QStringLiteral("meeting:") + other.stem());
         }},
        {"quitting", [](WholeWindow&) { QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"); }},
    };
    for (const Leaving& way : ways) {
        SCOPED_TRACE(way.name);
        WholeWindow w;
        ASSERT_TRUE(w.window);
        ASSERT_TRUE(focusGoal(w, w.meeting));
        w.type(QStringLiteral("Agree the plan"));
        EXPECT_EQ(storedGoal(w.meeting), QString()) << "nothing saved while typing";
        way.leave(w);
        w.settle();
        EXPECT_EQ(storedGoal(w.meeting), QStringLiteral("Agree the plan"));
    }
}

// The popups open in a window.
qsizetype openPopups(QQuickWindow* window)
{
    const QList<QObject*> popups = objectsOf(window, "QQuickPopup");
    return std::count_if(popups.begin(), popups.end(),
                         [](QObject* popup) { return popup->property("opened").toBool(); });
}

// A chooser, a naming form or the one-off extract sheet lives as long as the view of its tab:
// when a notification shows the other tab, it goes, and the tab shows again without it.
TEST_F(WindowWalk, ATabShowsAgainWithNoChooserOrSheetOpen)
{
    struct Opening {
        const char* name;
        const char* tab;
        std::function<void(MeetingPagePresenter&)> open;
    };
    const Opening openings[] = {
        {"a person chooser", "final", [](MeetingPagePresenter& page) { page.correctable()->openChooser(1, false); }},
        {"a voice's naming form", "final", [](MeetingPagePresenter& page) { page.correctable()->openNaming(2); }},
        {"the one-off extract sheet", "extracts",
         [](MeetingPagePresenter& page) { page.extractsPanel()->setCreating(true); }},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name);
        WholeWindow w;
        ASSERT_TRUE(w.window);
        MeetingPagePresenter* page = w.openMeeting(w.meeting);
        ASSERT_TRUE(page && page->extractsPanel());
        const QString tab = QString::fromLatin1(opening.tab);
        page->setTabName(tab);
        ASSERT_TRUE(waitUntil([&] { return page->extractsPanel()->state() == QStringLiteral("document"); }));
        w.settle();
        opening.open(*page);
        w.settle();
        ASSERT_EQ(openPopups(w.window), 1);

        const bool onFinal = tab == QStringLiteral("final");
        w.app.services->notifier().openFromNotification(w.meeting,
                                                        onFinal ? MeetingPlace::extracts : MeetingPlace::transcript);
        w.settle();
        ASSERT_NE(page->tabName(), tab);
        page->setTabName(tab);
        w.settle();
        EXPECT_EQ(page->correctable()->choosingPerson(), -1);
        EXPECT_EQ(page->correctable()->namingVoice(), -1);
        EXPECT_FALSE(page->extractsPanel()->creating());
        EXPECT_EQ(openPopups(w.window), 0);
    }
}

// Text typed on one tab of a meeting and never confirmed is stored when the person moves to the
// other, whether by its tab or by a notification that opens it: the goal and an extract's line
// on the extracts tab, a line of the final transcript.
TEST_F(WindowWalk, TextTypedOnATabIsKeptWhenAnotherTabIsShown)
{
    struct Field {
        const char* name;
        MeetingPlace place;
        // Puts the focus into the field.
        std::function<QQuickItem*(WholeWindow&)> focus;
        std::function<QString(const MeetingFiles&)> stored;
    };
    const auto extractsField = [](const char* placeholder) {
        return [placeholder](WholeWindow& w) -> QQuickItem* {
            MeetingPagePresenter* page = w.pages.page();
            page->setTabName(QStringLiteral("extracts"));
            if (!waitUntil([&] { return page->extractsPanel()->editor() != nullptr; }))
                return nullptr;
            w.settle();
            QQuickItem* field = findVisible(w.window->contentItem(), "QQuickTextArea", "placeholderText",
                                            localizedText(placeholder));
            if (field)
                w.click(field);
            return field;
        };
    };
    const auto text = [](const QString& path) { return QString::fromUtf8(readFile(path)); };
    const Field fields[] = {
        {"the goal", MeetingPlace::extracts, extractsField("extracts.goalPrompt"), storedGoal},
        {"an extract's line", MeetingPlace::extracts, extractsField("extracts.line"),
         [&](const MeetingFiles& files) { return text(files.extractFile(QStringLiteral("summary"))); }},
        {"a transcript line", MeetingPlace::transcript,
         [](WholeWindow& w) -> QQuickItem* {
             w.pages.page()->setTabName(QStringLiteral("final"));
             w.settle();
             QQuickItem* line = findVisible(w.window->contentItem(), "QQuickLabel", "text", kWindowLines[2].text);
             if (line)
                 w.click(line);
             return w.window->activeFocusItem();
         },
         [&](const MeetingFiles& files) { return text(files.json()); }},
    };
    struct Showing {
        const char* name;
        std::function<void(WholeWindow&, MeetingPlace other)> show;
    };
    const Showing ways[] = {
        {"its tab",
         [](WholeWindow& w, MeetingPlace other) {
             QQuickItem* tab = findVisible(w.window->contentItem(), "QQuickButton", "text",
                                           localizedText(other == MeetingPlace::transcript ? "meeting.finalTab"
                                                                                           : "extracts.tab"));
             ASSERT_TRUE(tab);
             w.click(tab);
         }},
        {"a notification",
         [](WholeWindow& w, MeetingPlace other) { w.app.services->notifier().openFromNotification(w.meeting, other); }},
    };
    for (const Field& field : fields)
        for (const Showing& way : ways) {
            SCOPED_TRACE(std::string(field.name) + ", " + way.name);
            WholeWindow w;
            ASSERT_TRUE(w.window);
            ExtractsStore store;
            ASSERT_TRUE(store.addVersion(ExtractDefinition::summary(),
                                         MeetingRecord::Model(QStringLiteral("Model"), {}, {}),
                                         QStringLiteral("instruction"), std::nullopt, WholeWindow::kStart, QString(),
                                         {ExtractLine{QStringLiteral("Ship on Friday"), std::nullopt}}, w.meeting));
            MeetingPagePresenter* page = w.openMeeting(w.meeting);
            ASSERT_TRUE(page && page->extractsPanel());
            QQuickItem* typed = field.focus(w);
            ASSERT_TRUE(typed && typed->hasActiveFocus());
            w.type(QStringLiteral("soon"));
            ASSERT_FALSE(field.stored(w.meeting).contains(QStringLiteral("soon"))) << "nothing saved while typing";

            const MeetingPlace other =
                field.place == MeetingPlace::extracts ? MeetingPlace::transcript : MeetingPlace::extracts;
            way.show(w, other);
            w.settle();
            EXPECT_EQ(page->tabName(),
                      other == MeetingPlace::transcript ? QStringLiteral("final") : QStringLiteral("extracts"));
            EXPECT_TRUE(field.stored(w.meeting).contains(QStringLiteral("soon")));
        }
}

// Another meetings folder holding the same stem is another meeting: a goal typed for the first
// stays with it and never reaches the second, even while the field keeps the focus.
TEST_F(WindowWalk, AGoalStaysWithItsMeetingWhenTheFolderChanges)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    QTemporaryDir elsewhere;
    const MeetingFiles twin(elsewhere.path(), w.meeting.stem());
    ASSERT_TRUE(QFile::copy(w.meeting.json(), twin.json()));
    ASSERT_TRUE(focusGoal(w, w.meeting));
    w.type(QStringLiteral("Agree the plan"));

    w.settings.chooseMeetingsFolder(elsewhere.path());
    ASSERT_TRUE(waitUntil([&] {
        return w.pages.page() && w.pages.page()->meeting().files.sameMeeting(twin);
    })) << "the page shows the other folder's meeting";
    w.settle();
    EXPECT_EQ(storedGoal(w.meeting), QStringLiteral("Agree the plan"));
    w.mainWindow.selectKey(QStringLiteral("recorder"));
    w.settle();
    EXPECT_EQ(storedGoal(twin), QString());
    EXPECT_EQ(storedGoal(w.meeting), QStringLiteral("Agree the plan"));
}

// The settings window closed and opened again shows its panes as new: no check's answer, no
// question left open, whatever the person had started in it.
TEST_F(WindowWalk, TheSettingsWindowOpensAgainWithFreshPanes)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    // A base and a server on this computer that do not answer, a copy of another base's still
    // to remove, and the live model on this computer.
    const auto base = *KnowledgeBase::make(QUrl(QStringLiteral("http://127.0.0.1:9")), OffMacPlace::ownServer,
                                           QStringLiteral("Office"), false, QStringLiteral("vs_1"), {}, false);
    ASSERT_TRUE(w.settings.connectKnowledgeBase(base, std::nullopt, *w.app.services->keyStore()));
    const KnowledgeBaseRemovals::Entry elsewhere{QStringLiteral("https://old.example.com"), QStringLiteral("vs_old"),
                                                 QStringLiteral("file_1"), QStringLiteral("Old call"), WholeWindow::kStart};
    w.app.services->knowledgeBase().removals().add({elsewhere});
    w.settings.saveServer(*ModelServer::make(QStringLiteral("box"), QUrl(QStringLiteral("http://localhost:11434")),
                                             OffMacPlace::ownServer, QStringLiteral("Box"), false, 0, false),
                          {});
    ASSERT_TRUE(waitUntil([&] { return w.app.recorder().modelState() == ModelState::ready(); }));

    KnowledgeBasePanePresenter& kb = *w.settingsWindow.knowledgeBase();
    ModelsPanePresenter& models = *w.settingsWindow.models();
    SavedModelsSection& saved = *models.savedModels();
    const auto serverCheck = [&] { return models.servers().value(0).toMap().value("check").toString(); };
    using Pane = SettingsPaneSelection::Pane;
    struct Started {
        const char* name;
        Pane pane;
        std::function<void()> start;
        std::function<bool()> shown;
    };
    const Started cases[] = {
        {"the base's failed check", Pane::knowledgeBase, [&] { kb.act("check"); },
         [&] { return kb.check() == QStringLiteral("failed"); }},
        {"the disconnect question", Pane::knowledgeBase, [&] { kb.act("disconnect"); },
         [&] { return kb.askingDisconnect(); }},
        {"the drop question", Pane::knowledgeBase, [&] { kb.act("drop", elsewhere.id()); },
         [&] { return kb.askingDrop(); }},
        {"a server's failed check", Pane::models, [&] { models.act("checkServer", QStringLiteral("box")); },
         [&] { return serverCheck() == QStringLiteral("failed"); }},
        {"a server's removal question", Pane::models, [&] { models.act("removeServer", QStringLiteral("box")); },
         [&] { return models.askingRemoval(); }},
        {"a model's removal question", Pane::models, [&] { saved.act("removeModel", QStringLiteral("parakeet")); },
         [&] { return saved.asking(); }},
    };
    for (const Started& started : cases) {
        SCOPED_TRACE(started.name);
        QMetaObject::invokeMethod(w.window, "openSettings");
        auto* settingsWindow = w.window->property("settingsWindow").value<QQuickWindow*>();
        ASSERT_TRUE(settingsWindow);
        w.settingsWindow.pane()->select(started.pane);
        w.settle();
        started.start();
        ASSERT_TRUE(waitUntil(started.shown));
        w.settle();

        settingsWindow->close();
        w.settle();
        QMetaObject::invokeMethod(w.window, "openSettings");
        w.settingsWindow.pane()->select(started.pane);
        w.settle();
        EXPECT_TRUE(settingsWindow->isVisible());
        EXPECT_EQ(kb.check(), QString());
        EXPECT_FALSE(kb.askingDisconnect());
        EXPECT_FALSE(kb.askingDrop());
        EXPECT_EQ(serverCheck(), QString());
        EXPECT_FALSE(models.askingRemoval());
        EXPECT_FALSE(saved.asking());
        EXPECT_EQ(openPopups(settingsWindow), 0);
        settingsWindow->close();
        w.settle();
    }
}

// A page left for another shows as new when it comes back: the recordings page with nothing
// ticked and its first age, the import page without its form or its file chooser, whether the
// person chose another page or a notification opened a meeting.
TEST_F(WindowWalk, APageLeftShowsAsNewWhenItComesBack)
{
    struct Leaving {
        const char* name;
        std::function<void(WholeWindow&)> leave;
    };
    const Leaving ways[] = {
        {"another page", [](WholeWindow& w) { w.mainWindow.selectKey(QStringLiteral("recorder")); }},
        {"a notification",
         [](WholeWindow& w) { w.app.services->notifier().openFromNotification(w.meeting, MeetingPlace::transcript); }},
    };
    struct Page {
        const char* name;
        QString key;
        // Leaves something on the page; true once the window shows it.
        std::function<bool(WholeWindow&)> start;
        std::function<bool(WholeWindow&)> fresh;
    };
    const Page pagesLeft[] = {
        {"recordings, ticked", QStringLiteral("recordings"),
         [](WholeWindow& w) {
             RecordingsPagePresenter& page = w.composition.recordingsPage();
             page.setSelected(w.meeting.stem(), true);
             page.setAgeIndex(2);
             return page.showsSelection();
         },
         [](WholeWindow& w) {
             RecordingsPagePresenter& page = w.composition.recordingsPage();
             return page.selected().isEmpty() && !page.showsSelection() && page.ageIndex() == 0;
         }},
        {"recordings, asking to delete", QStringLiteral("recordings"),
         [](WholeWindow& w) {
             RecordingsPagePresenter& page = w.composition.recordingsPage();
             page.setSelected(w.meeting.stem(), true);
             page.deleteSelection();
             w.settle();
             return page.deleteSheet() != nullptr && openPopups(w.window) == 1;
         },
         [](WholeWindow& w) {
             RecordingsPagePresenter& page = w.composition.recordingsPage();
             return page.deleteSheet() == nullptr && page.selected().isEmpty();
         }},
        {"import, its form", QStringLiteral("importer"),
         [](WholeWindow& w) {
             const QString source = w.app.home.path() + QStringLiteral("/Board call.wav");
             writeFile(source, appWav(16000 * 3));
             w.importPage.fileChosen(QUrl::fromLocalFile(source));
             w.settle();
             return w.importPage.showingForm() && openPopups(w.window) == 1;
         },
         [](WholeWindow& w) { return !w.importPage.showingForm(); }},
        {"import, its file chooser", QStringLiteral("importer"),
         [](WholeWindow& w) {
             w.importPage.chooseFile();
             w.settle();
             return openDialog(w.window) != nullptr;
         },
         [](WholeWindow& w) { return openDialog(w.window) == nullptr; }},
    };
    for (const Page& page : pagesLeft)
        for (const Leaving& way : ways) {
            SCOPED_TRACE(std::string(page.name) + ", left for " + way.name);
            WholeWindow w;
            ASSERT_TRUE(w.window);
            ASSERT_TRUE(waitUntil([&] { return w.composition.recordingsPage().canSelectAll(); }));
            w.mainWindow.selectKey(page.key);
            w.settle();
            ASSERT_TRUE(page.start(w));

            way.leave(w);
            w.settle();
            EXPECT_NE(w.mainWindow.selectionKey(), page.key);
            EXPECT_EQ(openPopups(w.window), 0) << "nothing of the page stays over the next";
            EXPECT_EQ(openDialog(w.window), nullptr);
            w.mainWindow.selectKey(page.key);
            w.settle();
            EXPECT_TRUE(page.fresh(w));
            EXPECT_EQ(openPopups(w.window), 0);
        }
}

// A deletion's notice shows on the page the window is left on, until the person dismisses it or
// shows another page; the next deletion's notice shows again.
TEST_F(WindowWalk, ADeletionsNoticeGoesWithThePageItShowedOn)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    const MeetingFiles other = MeetingFiles::makeNew(w.folder, WholeWindow::kStart.addDays(1),
                                                     QStringLiteral("Retrospective"), QTimeZone::utc());
    writeMeeting(other, meetingWithFinal(kWindowLines, QStringLiteral("Retrospective"),
                                         WholeWindow::kStart.addDays(1).toString(Qt::ISODate)));
    ASSERT_TRUE(waitForFuture(w.library.reload()));
    // What the window shows of the notice: its line that says what went to the Trash.
    const auto noticeShown = [&] {
        w.settle();
        const QList<QQuickItem*> texts = allVisible(w.window->contentItem(), "QQuickText", "visible", true);
        const bool drawn = std::any_of(texts.begin(), texts.end(), [](QQuickItem* text) {
            return text->property("text").toString().startsWith(QStringLiteral("Moved 1 meeting"));
        });
        EXPECT_EQ(drawn, w.mainWindow.showingDeletionNotice());
        return drawn;
    };
    const auto deleteMeeting = [&](const MeetingFiles& files) {
        w.mainWindow.askToDelete(files.stem());
        if (!w.mainWindow.deleteSheet())
            return false;
        w.mainWindow.deleteSheet()->confirm();
        return waitUntil([&] { return !w.mainWindow.deleteSheet() && !QFileInfo::exists(files.json()); });
    };

    // Deleted from its own page: the notice shows on the recorder page that comes forward.
    ASSERT_TRUE(w.openMeeting(w.meeting));
    ASSERT_TRUE(deleteMeeting(w.meeting));
    EXPECT_EQ(w.mainWindow.selectionKey(), QStringLiteral("recorder"));
    EXPECT_TRUE(noticeShown());
    w.mainWindow.selectKey(QStringLiteral("recordings"));
    EXPECT_FALSE(noticeShown()) << "another page goes without it";
    w.mainWindow.selectKey(QStringLiteral("recorder"));
    EXPECT_FALSE(noticeShown()) << "nor does it come back";

    // Deleted from the sidebar while another page shows: the notice stays on that page.
    ASSERT_TRUE(deleteMeeting(other));
    EXPECT_EQ(w.mainWindow.selectionKey(), QStringLiteral("recorder"));
    EXPECT_TRUE(noticeShown()) << "the next deletion's notice shows";
    w.mainWindow.selectKey(QStringLiteral("importer"));
    EXPECT_FALSE(noticeShown());
}

// A meeting whose file names lag its title: right-clicking its sidebar row opens the row's
// menu at once, and leaves the meeting and its files as they were.
TEST_F(WindowWalk, RightClickingARowWhoseNamesLagShowsItsMenu)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    QJsonObject object = readMeetingObject(w.meeting);
    object.insert("title", "Budget review");
    writeMeeting(w.meeting, object);
    ASSERT_TRUE(waitForFuture(w.library.reload()));
    w.settle();
    QQuickItem* row = findVisible(w.window->contentItem(), "QQuickLabel", "text", QStringLiteral("Budget review"));
    ASSERT_TRUE(row);
    const QString selected = w.mainWindow.selectionKey();
    w.click(row, Qt::RightButton);
    EXPECT_EQ(w.mainWindow.selectionKey(), selected) << "a right click selects nothing";
    EXPECT_TRUE(QFileInfo::exists(w.meeting.json())) << "nor renames the files under the menu";
    const QList<QObject*> menus = objectsOf(w.window, "QQuickMenu");
    EXPECT_EQ(std::count_if(menus.begin(), menus.end(), [](QObject* menu) { return menu->property("visible").toBool(); }), 1)
        << "the row's menu opens";
}

} // namespace
} // namespace vesmar
