// Every page, sheet and dialog in the application's own windows as a person meets them: the
// main window at the sizes the application gives it, the settings window at each pane's
// height as the application gives it, in both languages. The window check finds nothing out
// of view, cut or drawn over; the pictures are left for a person to look at.
#include "ModelFakes.h"
#include "WholeWindow.h"
#include "WindowCheck.h"

#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "pages/meeting/KnowledgeBaseRow.h"
#include "pages/meeting/extracts/ExtractsPanel.h"
#include "pages/meeting/SpeakersControls.h"
#include "pages/shared/AudioActionSheet.h"
#include "pages/shared/OllamaOfferSheet.h"
#include "recorder/RecordingJournal.h"
#include "pages/settings/AddServerSheet.h"
#include "pages/settings/KnowledgeBaseConnectSheet.h"
#include "pages/settings/ModelsPaneSheets.h"
#include "pages/settings/SavedModelsSection.h"
#include "Screenshots/TestSignals.h"
#include "texts/Formats.h"
#include "texts/Texts.h"

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;
using Pane = SettingsPaneSelection::Pane;

// The parameter is the interface language. googletest builds a new fixture for each test and
// language, so the switch in the constructor comes before the test body makes its first window,
// and the destructor takes the texts away after the body's windows are gone.
class WindowFit : public ::testing::TestWithParam<InterfaceLanguage> {
protected:
    WindowFit() { switchInterfaceLanguage(GetParam()); }
    ~WindowFit() override { removeInterfaceTexts(); }

    // Goes into the picture names, so the run in one language does not write over the pictures of
    // the other.
    QString language() const { return rawValue(GetParam()); }
};

// The window's faults, each on a line; its picture goes beside the other renders.
void expectFits(QQuickWindow* window, const QString& what)
{
    // The faults are expected, not asserted, so a view that fails still leaves its picture, which
    // is when it is needed most.
    const QStringList faults = windowFaults(*window);
    EXPECT_TRUE(faults.isEmpty()) << what.toStdString() << " at " << window->width() << "x" << window->height() << ":\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
    QString file = what;
    // Each run of other characters becomes one hyphen: "main recorder, the consent" turns into
    // "main-recorder-the-consent". This also removes any percent sign, which the chained arg()
    // calls below could otherwise take for a place marker. The size in the name keeps the pictures
    // of one view at several sizes apart.
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("-"));
    window->grabWindow().save(renderFolder() + QStringLiteral("/fit-%1-%2x%3.png").arg(file).arg(window->width()).arg(window->height()));
}

// Closes the file or folder dialogs open in a window, as their Cancel does.
void rejectDialogs(QQuickWindow* window)
{
    // The dialogs are found by class name and closed by method name, so the test needs no private
    // Qt headers. Dialogs that are not showing are passed over, which makes the call harmless when
    // none is open.
    for (const char* type : {"QQuickFileDialog", "QQuickFolderDialog"})
        for (QObject* dialog : objectsOf(window, type))
            if (dialog->property("visible").toBool())
                QMetaObject::invokeMethod(dialog, "reject");
}

// A base on this computer that does not answer, and a copy of another base's still to remove.
const KnowledgeBaseRemovals::Entry kElsewhere{QStringLiteral("https://old.example.com"), QStringLiteral("vs_old"),
                                              QStringLiteral("file_1"), QStringLiteral("Old call"), WholeWindow::kStart};

// Connects the base at most once per application: a second call finds one connected and returns
// true. The cases of the settings test share one window, so both the connected and the
// disconnecting case can ask for it.
bool connectBase(WholeWindow& w)
{
    if (w.settings.knowledgeBase())
        return true;
    // Nothing is meant to answer at this address. The retry test further down depends on that: its
    // copy has to fail.
    const auto base = *KnowledgeBase::make(QUrl(QStringLiteral("http://127.0.0.1:9")), OffMacPlace::ownServer,
                                           QStringLiteral("Office"), false, QStringLiteral("vs_1"), {}, false);
    return w.settings.connectKnowledgeBase(base, std::nullopt, *w.app.services->keyStore()).has_value();
}

// The server is saved under "box", the name by which later cases tell the models pane which server
// to change or remove. The address has no path, which the saved-address case plays against.
void saveServer(WholeWindow& w)
{
    w.settings.saveServer(*ModelServer::make(QStringLiteral("box"), QUrl(QStringLiteral("http://localhost:11434")),
                                             OffMacPlace::ownServer, QStringLiteral("Box"), false, 0, false),
                          {});
}

// The connect sheet with the form filled in, on an address of this computer.
KnowledgeBaseConnectSheet* connectSheet(WholeWindow& w)
{
    // Goes through the pane's own action, as its button would, and fills the form only if the
    // sheet came up. It returns null otherwise, so callers check before they use it.
    KnowledgeBasePanePresenter& kb = *w.settingsWindow.knowledgeBase();
    kb.act(QStringLiteral("connect"));
    KnowledgeBaseConnectSheet* sheet = kb.connectSheet();
    if (sheet) {
        sheet->setAddress(QStringLiteral("http://127.0.0.1:8086"));
        sheet->setLabel(QStringLiteral("Team knowledge"));
    }
    return sheet;
}

// The connect sheet with its stores already listed. The listing is handed over directly, so these
// cases need no server and no waiting. The third store has no name, which puts such a row into the
// layout as well.
KnowledgeBaseConnectSheet* listedSheet(WholeWindow& w)
{
    KnowledgeBaseConnectSheet* sheet = connectSheet(w);
    if (sheet)
        sheet->presetListing(VectorStoreList{{{QStringLiteral("vs_1"), QStringLiteral("Meetings"), 12},
                                              {QStringLiteral("vs_2"), QStringLiteral("Product decisions 2026"), 3},
                                              {QStringLiteral("vs_3"), QString(), 0}},
                                             true});
    return sheet;
}

// One thing the settings window can show. The test opens the window at the pane first and then
// calls open, which may therefore count on the pane being there.
struct SettingsView {
    const char* name;
    Pane pane;
    // Opens what the case shows on the pane; false when it did not open.
    std::function<bool(WholeWindow&)> open;
};

// The settings window holds each pane, each sheet and each question it opens, in both
// languages: the window grows to hold a sheet taller than the pane.
TEST_P(WindowFit, TheSettingsWindowHoldsEachPaneAndSheet)
{
    // For the cases where the pane itself is all there is to show.
    const auto nothing = [](WholeWindow&) { return true; };
    const SettingsView views[] = {
        {"general", Pane::general, nothing},
        {"models", Pane::models, nothing},
        {"knowledge base", Pane::knowledgeBase, nothing},
        {"privacy", Pane::privacy, nothing},
        {"knowledge base, connect form", Pane::knowledgeBase, [](WholeWindow& w) { return connectSheet(w) != nullptr; }},
        {"knowledge base, stores not listed", Pane::knowledgeBase,
         [](WholeWindow& w) {
             KnowledgeBaseConnectSheet* sheet = connectSheet(w);
             if (!sheet)
                 return false;
             // Replaces the local address the helper filled in. The answer to ask() comes later,
             // so the case counts as open only once the listing says it failed.
             sheet->setAddress(QStringLiteral("https://knowledge.example.com"));
             sheet->ask();
             return waitUntil([&] { return sheet->listing() == QStringLiteral("failed"); });
         }},
        {"knowledge base, stores listed", Pane::knowledgeBase,
         [](WholeWindow& w) {
             // A name is typed for a new store, so the sheet is measured with the list and a
             // filled field together.
             KnowledgeBaseConnectSheet* sheet = listedSheet(w);
             if (sheet)
                 sheet->setNewStore(QStringLiteral("Team"));
             return sheet && sheet->listing() == QStringLiteral("listed");
         }},
        {"knowledge base, notice", Pane::knowledgeBase,
         [](WholeWindow& w) {
             KnowledgeBaseConnectSheet* sheet = listedSheet(w);
             if (!sheet)
                 return false;
             // Follows the steps a person takes: pick a listed store, then continue. showsNotice()
             // tells whether that reached the notice, so a refusal to continue fails the case here
             // and not as a puzzling picture.
             sheet->pick(QStringLiteral("vs_2"));
             sheet->continueToNotice();
             return sheet->showsNotice();
         }},
        {"general, choosing the meetings folder", Pane::general,
         [](WholeWindow& w) {
             // Whether the dialog came up is not asked here; the loop closes whatever dialog is
             // showing before it closes the window.
             w.folderChooser.open();
             return true;
         }},
        {"models, add a server", Pane::models,
         [](WholeWindow& w) {
             w.settingsWindow.models()->act(QStringLiteral("addServer"));
             return w.settingsWindow.models()->sheets()->addServer() != nullptr;
         }},
        {"models, add a server at a saved address", Pane::models,
         [](WholeWindow& w) {
             // The server is saved without a path and typed here with /v1/ and a closing slash.
             // The case opens only if the sheet still recognises it as the saved one, which is
             // what brings the note on screen.
             saveServer(w);
             w.settingsWindow.models()->act(QStringLiteral("addServer"));
             AddServerSheet* sheet = w.settingsWindow.models()->sheets()->addServer();
             if (sheet)
                 sheet->setAddress(QStringLiteral("http://localhost:11434/v1/"));
             return sheet && !sheet->alreadySaved().isEmpty();
         }},
        // The longest notes a key can bring: one no request could carry, one with a control character.
        {"models, add a server, a key too long", Pane::models,
         [](WholeWindow& w) {
             w.settingsWindow.models()->act(QStringLiteral("addServer"));
             AddServerSheet* sheet = w.settingsWindow.models()->sheets()->addServer();
             if (!sheet)
                 return false;
             sheet->setAddress(QStringLiteral("http://localhost:11434/v1/"));
             // 1 << 20 is 1,048,576 letters. The note is compared with the localized text, not
             // with a fixed sentence, so the case holds in both languages.
             sheet->setKey(QString(1 << 20, QLatin1Char('k')));
             return sheet->askNote() == localizedText(QStringLiteral("server.keyTooLong"));
         }},
        {"knowledge base, connect form, a key with a control character", Pane::knowledgeBase,
         [](WholeWindow& w) {
             KnowledgeBaseConnectSheet* sheet = connectSheet(w);
             if (!sheet)
                 return false;
             // The hexadecimal escape ends at the bracket, which is no hex digit. The key thus
             // holds a single control character, followed by the plain characters [2J.
             sheet->setKey(QStringLiteral("sk-1\x1b[2J"));
             return sheet->askNote() == localizedText(QStringLiteral("server.keyUnusable"));
         }},
        {"models, a role's languages", Pane::models,
         [](WholeWindow& w) {
             w.settingsWindow.models()->act(QStringLiteral("assignLanguage"), QStringLiteral("final"));
             return w.settingsWindow.models()->sheets()->languages() != nullptr;
         }},
        {"models, Ollama", Pane::models,
         [](WholeWindow& w) {
             w.settingsWindow.models()->act(QStringLiteral("useOllama"));
             return w.settingsWindow.models()->ollamaOffer() != nullptr;
         }},
        {"models, a server's models", Pane::models,
         [](WholeWindow& w) {
             saveServer(w);
             w.settingsWindow.models()->act(QStringLiteral("changeModels"), QStringLiteral("box"));
             return w.settingsWindow.models()->sheets()->serverModels() != nullptr;
         }},
        {"models, removing a server", Pane::models,
         [](WholeWindow& w) {
             saveServer(w);
             // This raises the question and leaves it unanswered; askingRemoval() confirms that it
             // shows.
             w.settingsWindow.models()->act(QStringLiteral("removeServer"), QStringLiteral("box"));
             return w.settingsWindow.models()->askingRemoval();
         }},
        {"models, removing a model", Pane::models,
         [](WholeWindow& w) {
             // The model has to be ready before its removal is asked for. The test starts
             // preparing it ahead of the loop, and this waits for that to finish.
             if (!waitUntil([&] { return w.app.recorder().modelState() == ModelState::ready(); }))
                 return false;
             SavedModelsSection& saved = *w.settingsWindow.models()->savedModels();
             saved.act(QStringLiteral("removeModel"), QStringLiteral("parakeet"));
             return saved.asking();
         }},
        {"knowledge base, connected", Pane::knowledgeBase, [](WholeWindow& w) { return connectBase(w); }},
        {"knowledge base, disconnecting", Pane::knowledgeBase,
         [](WholeWindow& w) {
             if (!connectBase(w))
                 return false;
             w.settingsWindow.knowledgeBase()->act(QStringLiteral("disconnect"));
             return w.settingsWindow.knowledgeBase()->askingDisconnect();
         }},
        {"knowledge base, dropping a copy", Pane::knowledgeBase,
         [](WholeWindow& w) {
             // The copy has to be among the removals before the pane can ask about it; the entry's
             // own id() then names it to the pane.
             w.app.services->knowledgeBase().removals().add({kElsewhere});
             w.settingsWindow.knowledgeBase()->act(QStringLiteral("drop"), kElsewhere.id());
             return w.settingsWindow.knowledgeBase()->askingDrop();
         }},
    };
    // One application serves all the cases; the settings window is opened and closed again for
    // each.
    WholeWindow w;
    ASSERT_TRUE(w.window);
    // Started once, ahead of the loop, for the case that removes a model and waits for it to be
    // ready.
    w.app.recorder().prepareSpeechModel();
    for (const SettingsView& view : views) {
        SCOPED_TRACE(view.name);
        QQuickWindow* settings = w.openSettings(view.pane);
        ASSERT_TRUE(settings);
        // Asserted, not expected: a case that did not open would be measured as the bare pane and
        // could pass without having shown its sheet.
        ASSERT_TRUE(view.open(w)) << "the case did not open";
        // A window that grows to hold its sheet needs several rounds to reach its height, and the
        // picture's name carries that height.
        settleForCheck(*settings);
        expectFits(settings, QStringLiteral("settings %1 %2").arg(QString::fromLatin1(view.name), language()));
        // An open dialog is rejected before its window closes, so it does not stand over the next
        // case's pane.
        rejectDialogs(settings);
        settings->close();
        w.settle();
    }
}

// One thing the main window can show, with the way back. Cases share a window within a size, so
// anything that would still be open after a change of page needs a close of its own.
struct MainView {
    const char* name;
    // Opens what the case shows in the main window; false when it did not open.
    std::function<bool(WholeWindow&)> open;
    // Closes it again, where the page's own change does not.
    std::function<void(WholeWindow&)> close = {};
};

// The main window holds each page and each sheet it opens at its smallest size, its first
// size and maximised, in both languages.
TEST_P(WindowFit, TheMainWindowHoldsEachPageAndSheet)
{
    // Makes an open function for a page: the outer call keeps the key, and the returned function
    // selects it later on whichever window it is given. Keeping the bare pointer is sound because
    // the keys are string literals, which last as long as the program.
    const auto page = [](const char* key) {
        return [key](WholeWindow& w) {
            w.mainWindow.selectKey(QString::fromLatin1(key));
            return true;
        };
    };
    // Built the same way for the tabs of the meeting. The page can fail to open, and the null
    // pointer then becomes a false result instead of being used.
    const auto meetingTab = [](const char* tab) {
        return [tab](WholeWindow& w) {
            MeetingPagePresenter* opened = w.openMeeting(w.meeting);
            if (opened)
                opened->setTabName(QString::fromLatin1(tab));
            return opened != nullptr;
        };
    };
    const MainView views[] = {
        {"recorder", page("recorder")},
        {"import", page("importer")},
        {"recordings", page("recordings")},
        {"meeting, live", meetingTab("live")},
        {"meeting, final", meetingTab("final")},
        {"meeting, extracts", meetingTab("extracts")},
        {"recorder, about the models",
         [](WholeWindow& w) {
             w.mainWindow.selectKey(QStringLiteral("recorder"));
             w.recorderPage.setShowingAbout(true);
             return true;
         },
         [](WholeWindow& w) { w.recorderPage.setShowingAbout(false); }},
        {"import, the form",
         [](WholeWindow& w) {
             w.mainWindow.selectKey(QStringLiteral("importer"));
             const QString source = w.app.home.path() + QStringLiteral("/Board call.wav");
             // The file is written before the page is told of it, so the form has real audio to
             // read. fromLocalFile takes care of the space in the name.
             writeFile(source, appWav(16000 * 3));
             w.importPage.fileChosen(QUrl::fromLocalFile(source));
             return w.importPage.showingForm();
         }},
        {"import, choosing a file",
         [](WholeWindow& w) {
             w.mainWindow.selectKey(QStringLiteral("importer"));
             // Gives the page a chance to be laid out before its dialog is asked for.
             w.settle();
             w.importPage.chooseFile();
             return true;
         },
         [](WholeWindow& w) { rejectDialogs(w.window); }},
        {"recorder, choosing a folder",
         [](WholeWindow& w) {
             w.mainWindow.selectKey(QStringLiteral("recorder"));
             w.settle();
             w.recorderPage.folderChooser()->open();
             return true;
         },
         [](WholeWindow& w) { rejectDialogs(w.window); }},
        {"recorder, the consent",
         [](WholeWindow& w) {
             w.mainWindow.selectKey(QStringLiteral("recorder"));
             // With the consent still to be given, this shows the question and not a running
             // recording. The close function cancels it, so the later cases start without a
             // recording.
             w.mainWindow.startRecording();
             return w.mainWindow.showingConsent();
         },
         [](WholeWindow& w) { w.mainWindow.cancelConsent(); }},
        {"recordings, compressing",
         [](WholeWindow& w) {
             w.mainWindow.selectKey(QStringLiteral("recordings"));
             RecordingsPagePresenter& page = w.composition.recordingsPage();
             // The recordings are not there at once after the page is selected, and compressing
             // them needs something to select.
             if (!waitUntil([&] { return page.canSelectAll(); }))
                 return false;
             page.compressAll();
             return page.currentAudioSheet() != nullptr;
         },
         [](WholeWindow& w) {
             // Asks for the sheet again instead of remembering it from open: the two functions
             // share no state, and the sheet may be gone by now.
             if (AudioActionSheet* sheet = w.composition.recordingsPage().currentAudioSheet())
                 sheet->cancel();
         }},
        {"deleting a meeting",
         [](WholeWindow& w) {
             // Only the question is opened, and close cancels it. The meeting must survive, since
             // the cases after this one open it again.
             w.mainWindow.askToDelete(w.meeting.stem());
             return w.mainWindow.deleteSheet() != nullptr;
         },
         [](WholeWindow& w) {
             if (w.mainWindow.deleteSheet())
                 w.mainWindow.deleteSheet()->cancel();
         }},
        {"meeting, speakers",
         [](WholeWindow& w) {
             MeetingPagePresenter* opened = w.openMeeting(w.meeting);
             if (!opened || !opened->speakers())
                 return false;
             opened->speakers()->setShowing(true);
             return true;
         },
         [](WholeWindow& w) {
             // The page and its controls are looked up afresh and checked, because either may be
             // missing when the case failed halfway.
             if (w.pages.page() && w.pages.page()->speakers())
                 w.pages.page()->speakers()->setShowing(false);
         }},
        {"meeting, new extract",
         [](WholeWindow& w) {
             MeetingPagePresenter* opened = w.openMeeting(w.meeting);
             if (!opened || !opened->extractsPanel())
                 return false;
             opened->setTabName(QStringLiteral("extracts"));
             opened->extractsPanel()->setCreating(true);
             return true;
         },
         [](WholeWindow& w) {
             if (w.pages.page() && w.pages.page()->extractsPanel())
                 w.pages.page()->extractsPanel()->setCreating(false);
         }},
        {"meeting, naming a voice",
         [](WholeWindow& w) {
             if (!w.openFinal(w.meeting))
                 return false;
             // Finds the heading by the text a person reads, built for the current language with
             // the number 2. namingVoice() is compared with the same number below, so a click that
             // landed on another voice would fail the case.
             QQuickItem* heading =
                 findVisible(w.window->contentItem(), "QQuickAbstractButton", "text", localizedFormat(QStringLiteral("speakers.voice"), plainNumber(2)));
             if (!heading)
                 return false;
             // As a person clicks it: the pointer rests on the name, which shows its tooltip.
             w.hover(heading);
             w.click(heading);
             return w.pages.page()->correctable()->namingVoice() == 2;
         },
         [](WholeWindow& w) { w.press(QKeySequence(Qt::Key_Escape)); }},
        {"meeting, a line's person",
         [](WholeWindow& w) {
             CorrectableTranscript* transcript = w.openFinal(w.meeting);
             if (!transcript)
                 return false;
             transcript->openChooser(1, false);
             return true;
         },
         [](WholeWindow& w) { w.press(QKeySequence(Qt::Key_Escape)); }},
        // Last: the recording it stops leaves its notices on the page. The window is
        // maximised first, so the status line has stood on one row before it must take two.
        {"recorder, a quiet recording",
         [](WholeWindow& w) {
             // The size of this pass is kept so it can be restored after the window has been
             // maximised. At the maximised size itself the two resizes change nothing.
             const QSize size = w.window->size();
             if (!w.app.startRecording())
                 return false;
             // The samples go to the newest source, the one in use once the recording has started.
             // Taking it earlier could reach no source at all.
             w.app.sources.back()->push(Screenshots::quietSamples(45.05));
             if (!waitUntil([&] { return !w.recorderPage.quietText().isEmpty(); }))
                 return false;
             // Entry 2 is the maximised size. Settling there lays the status line out wide, and
             // going back to the smaller size then makes it wrap anew; without the settling in
             // between, the wide layout might never happen.
             w.resize(kMainWindowSizes[2].size);
             w.settle();
             w.resize(size);
             return true;
         },
         [](WholeWindow& w) { w.app.stopRecording(); }},
    };
    // A new application for each size, so the notices left by the last case do not reach the next
    // size.
    for (const auto& [size, name] : kMainWindowSizes) {
        SCOPED_TRACE(name);
        WholeWindow w;
        ASSERT_TRUE(w.window);
        w.resize(size);
        for (const MainView& view : views) {
            SCOPED_TRACE(view.name);
            ASSERT_TRUE(view.open(w)) << "the case did not open";
            w.settle();
            expectFits(w.window, QStringLiteral("main %1 %2").arg(QString::fromLatin1(view.name), language()));
            // Cases without a close function hold an empty std::function, and calling an empty one
            // throws.
            if (view.close)
                view.close(w);
            // Back to the recorder page, so each case starts from the same place and a meeting's
            // page is left before the next case opens one.
            w.mainWindow.selectKey(QStringLiteral("recorder"));
            w.settle();
        }
    }
}

// Titles a person gives a meeting, too long for one line of its page in the smaller windows.
QString longTitle(InterfaceLanguage language)
{
    // Polish gets the Polish title; any other language falls to the English one.
    return language == InterfaceLanguage::pl ? QStringLiteral("Cotygodniowa rozmowa z Małgorzatą o programie wdrożeniowym")
                                             : QStringLiteral("Weekly one-to-one with Alexandra about the onboarding programme");
}

// A finished meeting's long title reads whole on its page at every size of the window.
TEST_P(WindowFit, AMeetingsLongTitleReadsWhole)
{
    const QString title = longTitle(GetParam());
    // Filled by the set-up below while a window is being built, and read after that to open the
    // meeting. It is captured by reference and written again for each size, so it names the
    // meeting of the current application.
    std::optional<MeetingFiles> files;
    const WholeWindowSetUp setUp{.start = [&](ComposedApp& app) {
        files = MeetingFiles::makeNew(app.meetingsFolder(), WholeWindow::kStart.addDays(-1), title, QTimeZone::utc());
        writeFile(files->audio(), appWav(16000 * 26));
        // The meeting is dated one day before the application's start time, the same moment its
        // files were named for.
        QJsonObject object = meetingWithFinal(kWindowLines, title, WholeWindow::kStart.addDays(-1).toString(Qt::ISODate));
        // Points the meeting at the audio written above. The name has to follow this meeting's own
        // stem, which is known only once the files have been made.
        object.insert("audioFile", QString(files->stem() + ".wav"));
        writeMeeting(*files, object);
    }};
    for (const auto& [size, name] : kMainWindowSizes) {
        SCOPED_TRACE(name);
        WholeWindow w(setUp);
        ASSERT_TRUE(w.window);
        w.resize(size);
        MeetingPagePresenter* page = w.openMeeting(*files);
        ASSERT_TRUE(page && page->canEditTitle());
        // Without this, a page that showed no title at all would pass: the check reports a field
        // that cuts its text, not one that is absent.
        ASSERT_TRUE(findField(w.window->contentItem(), title)) << "the page shows no title to edit";
        expectFits(w.window, QStringLiteral("main meeting, a long title %1").arg(language()));
    }
}

// The shown text under root that starts so, or none.
QQuickItem* textStarting(QQuickItem* root, const QString& start)
{
    // Takes the first match in tree order among visible items only, so a hidden copy of the same
    // text is not mistaken for the one on screen. Types derived from QQuickText count as well.
    const QList<QQuickItem*> found = visibleItems(root, [&](QQuickItem* item) {
        return item->inherits("QQuickText") && item->property("text").toString().startsWith(start);
    });
    return found.isEmpty() ? nullptr : found.first();
}

// The saved notice names the meetings folder: a path that fits where it stands reads on one
// line, and one too long for its line breaks only between its folders, right after a slash,
// never at the spaces inside a folder's name, at every size of the window.
TEST_P(WindowFit, APathInANoticeBreaksOnlyBetweenItsFolders)
{
    // A folder for the meetings and how its path should read. With oneLine set, any break inside
    // the path is a failure; without it, breaks are allowed, but only after a slash.
    struct Folder {
        const char* name;
        QString path; // under the home folder
        bool oneLine;
    };
    const Folder folders[] = {
        {"the default folder", QStringLiteral("Documents/Vesmar"), true},
        {"a long folder", QStringLiteral("Documents/Meetings of the quarterly planning group for the northern region/Vesmar recordings"),
         false},
    };
    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.name);
        for (const auto& [size, name] : kMainWindowSizes) {
            SCOPED_TRACE(name);
            // Runs while the window is being built, so the folder exists and is set before
            // anything is recorded into it.
            const WholeWindowSetUp setUp{.start = [&](ComposedApp& app) {
                const QString path = app.home.path() + u'/' + folder.path;
                QDir().mkpath(path);
                app.settings().setMeetingsFolder(path);
            }};
            WholeWindow w(setUp);
            ASSERT_TRUE(w.window);
            w.resize(size);
            w.mainWindow.selectKey(QStringLiteral("recorder"));
            ASSERT_TRUE(w.app.startRecording());
            w.app.sources.back()->push(std::vector<float>(16000, 0.1f));
            ASSERT_TRUE(w.app.stopRecording());
            // The sentence the notice is expected to start with, holding the path in the form
            // pathText gives it. Positions in it count the invisible characters too, as the
            // wrapped lines do.
            const QString shown = pathText(QStringLiteral("~/") + folder.path);
            const QString sentence = localizedFormat("files.savedIn", {shown});
            settleForCheck(*w.window);
            QQuickItem* notice = textStarting(w.window->contentItem(), sentence);
            ASSERT_TRUE(notice) << "no notice says " << sentence.toStdString();
            const QStringList lines = wrappedLines(notice);
            // wrappedLines lays the text out a second time. If it arrived at another number of
            // lines than the item drew, the breaks examined below would not be the ones on the
            // screen.
            ASSERT_EQ(lines.size(), notice->property("lineCount").toInt()) << "laid out otherwise than the item";
            // The path covers the positions from at up to, but not including, end. The notice
            // begins with the sentence, so these positions hold in the lines of the notice as
            // well.
            const qsizetype at = sentence.indexOf(shown);
            const qsizetype end = at + shown.size();
            // Sums the lengths of the lines so far, which gives the position of the break after
            // the current line.
            qsizetype start = 0;
            for (const QString& line : lines) {
                SCOPED_TRACE(line.toStdString());
                // A line that ends inside the path.
                start += line.size();
                // Say the path begins at 9 and ends at 25. A break at 9 stands before it and one
                // at 25 after it, so both are passed over; a break at 20 falls inside and is
                // examined.
                if (start <= at || start >= end)
                    continue;
                EXPECT_FALSE(folder.oneLine) << "the path breaks";
                // Takes out the zero-width space and the word joiner. The line may end with such a
                // character after its slash, and the comparison below would then miss the slash.
                const QString before = sentence.first(start).remove(QChar(0x200B)).remove(QChar(0x2060));
                EXPECT_TRUE(before.endsWith(u'/')) << "the path breaks inside a folder's name";
            }
            expectFits(w.window, QStringLiteral("main recorder, saved in %1 %2").arg(QString::fromLatin1(folder.name), language()));
        }
    }
}

// The height of an item's letters as drawn: its font's size times every scale down to it.
qreal drawnLetterSize(const QQuickItem* item)
{
    const QFont font = item->property("font").value<QFont>();
    // A font sized in points reports a pixel size of -1, so its points are converted at 96 to the
    // inch: 12 points make 16 pixels. Under a parent scaled to 0.5 those letters are drawn 8 high.
    qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    for (; item; item = item->parentItem())
        size *= item->scale();
    return size;
}

// The meeting's knowledge-base switch speaks in the size of the line beside it.
TEST_P(WindowFit, TheKnowledgeBaseSwitchIsLabelledAsTheLineBesideIt)
{
    WholeWindow w;
    ASSERT_TRUE(w.window);
    // Connected once, ahead of the loop, because the same application goes through all the sizes.
    ASSERT_TRUE(connectBase(w));
    for (const auto& [size, name] : kMainWindowSizes) {
        SCOPED_TRACE(name);
        w.resize(size);
        MeetingPagePresenter* page = w.openMeeting(w.meeting);
        ASSERT_TRUE(page);
        // The page can be there before its knowledge-base row is, so the row is waited for.
        ASSERT_TRUE(waitUntil([&] { return page->property("knowledgeBaseRow").value<QObject*>() != nullptr; }));
        settleForCheck(*w.window);
        QQuickItem* toggle = findVisible(w.window->contentItem(), "QQuickSwitch", "text", localizedText("kb.switch"));
        ASSERT_TRUE(toggle);
        const QString line = page->property("knowledgeBaseRow").value<QObject*>()->property("text").toString();
        // An empty line would make the search below match any label without text, and the sizes
        // compared would mean nothing.
        ASSERT_FALSE(line.isEmpty());
        // Searched for within the switch's parent alone, so the same words elsewhere in the window
        // are not taken for the line beside it.
        QQuickItem* beside = findVisible(toggle->parentItem(), "QQuickLabel", "text", line);
        ASSERT_TRUE(beside);
        // Half a pixel allows for rounding in the scales, while a font one pixel larger or smaller
        // still fails.
        EXPECT_NEAR(drawnLetterSize(toggle), drawnLetterSize(beside), 0.5);
        expectFits(w.window, QStringLiteral("main meeting, knowledge base line %1").arg(language()));
        // Leaves the meeting, so the next size opens its page anew.
        w.mainWindow.selectKey(QStringLiteral("recorder"));
        w.settle();
    }
}

// A meeting's copy the base did not take offers to try again on the knowledge-base line, which
// keeps its height: the player bar under it stays where it stood.
TEST_P(WindowFit, TheKnowledgeBaseLineKeepsItsHeightWhenItOffersARetry)
{
    for (const auto& [size, name] : kMainWindowSizes) {
        SCOPED_TRACE(name);
        // A new application for each size: the failed copy would otherwise still be there, and the
        // height before it could not be measured.
        WholeWindow w;
        ASSERT_TRUE(w.window);
        ASSERT_TRUE(connectBase(w));
        w.resize(size);
        MeetingPagePresenter* page = w.openMeeting(w.meeting);
        ASSERT_TRUE(page && page->knowledgeBaseRow());
        KnowledgeBaseRow& row = *page->knowledgeBaseRow();
        settleForCheck(*w.window);
        QQuickItem* bar = findVisible(w.window->contentItem(), "MeetingPlayerBar");
        ASSERT_TRUE(bar);
        // Measured once the window has settled and before the switch is turned on; any earlier,
        // the ordinary layout still under way could look like a shift.
        const qreal before = sceneRect(bar).top();
        // The base does not answer: the copy fails.
        row.setSwitch(true);
        ASSERT_TRUE(waitUntil([&] { return row.showsRetry(); })) << row.text().toStdString();
        settleForCheck(*w.window);
        // Makes sure the button is really drawn. The row saying that it offers a retry is not
        // enough: a button that never appeared would leave the bar where it was and pass.
        ASSERT_TRUE(findVisible(w.window->contentItem(), "QQuickButton", "text", localizedText("model.retry")));
        EXPECT_NEAR(sceneRect(bar).top(), before, 0.5);
        expectFits(w.window, QStringLiteral("main meeting, knowledge base retry %1").arg(language()));
    }
}

// Recordings an earlier run left unfinished, with the long titles a person types.
void writeInterruptedRecordings(ComposedApp& app)
{
    const QString titles[] = {QStringLiteral("Quarterly planning with the regional sales leads and the product team"),
                              QStringLiteral("Interview with the candidate for the senior infrastructure engineer role")};
    for (int i = 0; i < 2; ++i) {
        // Gives the stems 2026-01-11_0900_Interrupted and 2026-01-12_0900_Interrupted, so the two
        // recordings do not share a file.
        const MeetingFiles files(app.meetingsFolder(), QStringLiteral("2026-01-1%1_0900_Interrupted").arg(i + 1));
        writeFile(files.audio(), appWav(16000 * (2 + i)));
        // The journal entry comes after the audio, so it names a file that exists.
        ASSERT_TRUE(RecordingJournal::standard().add(RecordingJournal::Entry::of(
            files, WholeWindow::kStart.addDays(-2 + i), QStringLiteral("en"), std::nullopt, titles[i])));
    }
}

// This computer's Ollama runs with models of long names.
std::shared_ptr<FakeOllama> runningOllama()
{
    // A new fake on each call, so the pulls of one window are not seen by the next.
    auto ollama = std::make_shared<FakeOllama>();
    const OllamaDetection running{OllamaDetection::Running{
        {{QStringLiteral("qwen3:30b-a3b-instruct-2507-q4_K_M"), 18'600'000'000, false},
         {QStringLiteral("llama3.2:3b-instruct-q8_0"), 3'400'000'000, false},
         {QStringLiteral("gpt-oss:120b-cloud"), 384, true}}}};
    ollama->answers = {running, running, running};
    return ollama;
}

// A dialog that belongs to the start of the application. What brings it up has to be in place
// before the window exists, so it travels as a set-up, and shows then confirms the dialog or takes
// it to the step wanted.
struct StartDialog {
    const char* name;
    WholeWindowSetUp setUp;
    // Brings the dialog up as a person meets it; false when it did not show.
    std::function<bool(WholeWindow&)> shows;
};

// Each dialog the application opens by itself as it starts fits the window at its smallest
// size, its first size and maximised, filled as a person meets it.
TEST_P(WindowFit, TheDialogsOpenedAtStartFitTheWindow)
{
    // The fake Ollama of the current window, kept so the case can end its pull. The set-up assigns
    // it again for each window, and it is declared before the cases because two of their functions
    // refer to it.
    std::shared_ptr<FakeOllama> refusing;
    const StartDialog dialogs[] = {
        {"the interrupted recordings", {.start = writeInterruptedRecordings},
         [](WholeWindow& w) { return w.mainWindow.showingInterrupted() && w.mainWindow.interruptedLines().size() == 2; }},
        {"the Ollama offer", {.platform = [](AppPlatform& platform) { platform.ollama = runningOllama(); }},
         [](WholeWindow& w) {
             return waitUntil([&] { return w.mainWindow.ollamaOffer() != nullptr; })
                    && w.mainWindow.ollamaOffer()->step() == QStringLiteral("question");
         }},
        {"the Ollama offer, its models", {.platform = [](AppPlatform& platform) { platform.ollama = runningOllama(); }},
         [](WholeWindow& w) {
             if (!waitUntil([&] { return w.mainWindow.ollamaOffer() != nullptr; }))
                 return false;
             // Takes the step a person takes: accepting the offer leads from the question to the
             // models.
             w.mainWindow.ollamaOffer()->act(QStringLiteral("useOllama"));
             return w.mainWindow.ollamaOffer()->step() == QStringLiteral("models");
         }},
        // The longest failure an install can show: offline mode kept the request from Ollama.
        {"the Ollama offer, an install offline mode refused",
         {.platform = [&](AppPlatform& platform) { platform.ollama = refusing = runningOllama(); }},
         [&](WholeWindow& w) {
             if (!waitUntil([&] { return w.mainWindow.ollamaOffer() != nullptr; }))
                 return false;
             w.mainWindow.ollamaOffer()->act(QStringLiteral("useOllama"));
             w.mainWindow.ollamaOffer()->act(QStringLiteral("install"));
             // The failure is given to a pull under way; if none began, there is nothing to end
             // and the case has not opened.
             if (refusing->pulls.empty())
                 return false;
             // Ends the pull with a network refusal in place of a result. The sheet may take a
             // moment to show it, hence the wait on the next line.
             refusing->endPull(std::unexpected(OllamaPullFailure(NetworkRefusal{})));
             return waitUntil([&] { return w.mainWindow.ollamaOffer()->install() == QStringLiteral("failed"); });
         }},
        {"the consent", {},
         [](WholeWindow& w) {
             w.mainWindow.startRecording();
             return w.mainWindow.showingConsent();
         }},
    };
    for (const StartDialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        for (const auto& [size, name] : kMainWindowSizes) {
            SCOPED_TRACE(name);
            // Five dialogs at three sizes make fifteen applications for each language. None can be
            // shared, since these dialogs belong to a fresh start.
            WholeWindow w(dialog.setUp);
            ASSERT_TRUE(w.window);
            w.resize(size);
            ASSERT_TRUE(dialog.shows(w)) << "the dialog did not show";
            w.settle();
            expectFits(w.window, QStringLiteral("start %1 %2").arg(QString::fromLatin1(dialog.name), language()));
        }
    }
}

// With more recordings than the dialog holds, its scroll bar stays on beside the texts, never
// over the ends of their lines.
TEST_P(WindowFit, TheInterruptedDialogsScrollBarCoversNoText)
{
    // Six recordings on six days, from six days before the start time to one day before it. The
    // number in each title makes the texts differ, so a failure names the line it concerns.
    const auto sixRecordings = [](ComposedApp& app) {
        for (int i = 0; i < 6; ++i) {
            const MeetingFiles files(app.meetingsFolder(), QStringLiteral("2026-01-1%1_0900_Interrupted").arg(i + 1));
            writeFile(files.audio(), appWav(16000 * 2));
            ASSERT_TRUE(RecordingJournal::standard().add(RecordingJournal::Entry::of(
                files, WholeWindow::kStart.addDays(-6 + i), QStringLiteral("en"), std::nullopt,
                QStringLiteral("Quarterly planning with the regional sales leads and the product team, part %1").arg(i + 1))));
        }
    };
    // Counts the dialog's bars over all sizes. The checks on the texts run only where such a bar
    // is found, so without the count a dialog with no bar would pass.
    int kept = 0;
    for (const auto& [size, name] : kMainWindowSizes) {
        SCOPED_TRACE(name);
        WholeWindow w({.start = sixRecordings});
        ASSERT_TRUE(w.window);
        w.resize(size);
        ASSERT_TRUE(w.mainWindow.showingInterrupted());
        w.settle();
        // The lines the dialog lists. They serve to tell its scroll bar from that of a page
        // beneath it.
        const QStringList lines = w.mainWindow.interruptedLines();
        const auto textOf = [](const QQuickItem* text) { return text->property("text").toString(); };
        const QList<QQuickItem*> bars = visibleItems(w.window->contentItem(), [](QQuickItem* item) {
            return item->inherits("QQuickScrollBar") && item->property("policy").toInt() == 2; // AlwaysOn
        });
        for (const QQuickItem* bar : bars) {
            const QList<QQuickItem*> texts = shownTexts(bar->parentItem());
            // A bar belongs to the dialog when at least one text shown under the same parent is
            // one of its lines.
            if (!std::ranges::any_of(texts, [&](QQuickItem* text) { return lines.contains(textOf(text)); }))
                continue; // a page's own bar
            ++kept;
            // A text laid out to run under the bar may put the end of any line there.
            for (const QQuickItem* text : texts)
                EXPECT_LE(sceneRect(text).right(), sceneRect(bar).left() + 1.0) << textOf(text).toStdString();
        }
        expectFits(w.window, QStringLiteral("start the interrupted recordings, six long titles %1").arg(language()));
    }
    // The smallest window is the likeliest to need the bar; one size that keeps it on is enough
    // here.
    EXPECT_GT(kept, 0) << "the dialog's scroll bar was never kept on";
}

// Runs each test above once per language and puts the language into the test's name. googletest
// accepts only letters, digits and underscores there, so the raw value of a language has to keep
// to them.
INSTANTIATE_TEST_SUITE_P(BothLanguages, WindowFit, ::testing::ValuesIn(kAllInterfaceLanguages),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });

} // namespace
} // namespace vesmar
