// The keys of every sheet and dialog, as a person who works with the keyboard uses them: Tab
// to a button and Return (or Space) presses that button and no other; Return with the focus
// in a field or on a check box does the default action; Escape cancels.
#include "ModelFakes.h"
#include "WholeWindow.h"

#include "pages/settings/KnowledgeBaseConnectSheet.h"
#include "pages/settings/KnowledgeBasePanePresenter.h"
#include "pages/shared/DeleteMeetingsSheet.h"
#include "pages/shared/OllamaOfferSheet.h"
#include "recorder/RecordingJournal.h"
#include "texts/Texts.h"

#include <gtest/gtest.h>


namespace vesmar {
namespace {

using namespace test;
using Pane = SettingsPaneSelection::Pane;

// Whatever the sheet shows the person, in a word: which of its actions ran.
using Outcome = std::function<QString(WholeWindow&)>;
// A button's text as the sheet shows it.
using Text = std::function<QString(WholeWindow&)>;

Text key(const char* id)
{
    return [id](WholeWindow&) { return localizedText(QString::fromLatin1(id)); };
}

struct Pressed {
    Text button;
    QString outcome;
};

struct KeysCase {
    const char* name;
    WholeWindowSetUp setUp;
    // Opens the sheet; the window whose keys it takes, or none when it did not open.
    std::function<QQuickWindow*(WholeWindow&)> open;
    Outcome outcome;
    // What the sheet shows before any key.
    QString asking;
    std::vector<Pressed> buttons;
    QString escaped;
    // Return where no button has the focus: on the item of this class that the first Tabs
    // reach (a field or a check box), and what the default action leaves.
    const char* defaultFocus = nullptr;
    QString returned;
};

QQuickItem* focused(QQuickWindow* window)
{
    return window->activeFocusItem();
}

bool isButton(const QQuickItem* item)
{
    return item && item->inherits("QQuickAbstractButton") && !item->property("checkable").toBool();
}

// Tabs on until the focus is on what the test looks for, as a person does.
bool tabTo(WholeWindow& w, QQuickWindow* window, const std::function<bool(QQuickItem*)>& reached)
{
    for (int i = 0; i < 24; ++i) {
        if (QQuickItem* item = focused(window); item && reached(item))
            return true;
        QTest::keyClick(window, Qt::Key_Tab);
        w.settle();
    }
    return false;
}

void pressKey(WholeWindow& w, QQuickWindow* window, Qt::Key key)
{
    QTest::keyClick(window, key);
    w.settle();
}

// A recording a key started ends before its window goes.
void endRecording(WholeWindow& w)
{
    if (w.mainWindow.recording()) {
        EXPECT_TRUE(w.app.stopRecording());
    }
}

// The outcome, once what the key started has had its time.
QString outcomeAfter(WholeWindow& w, const KeysCase& c, const QString& expected)
{
    (void)waitUntil([&] { return c.outcome(w) == expected; }, std::chrono::seconds(3));
    return c.outcome(w);
}

void writeInterrupted(ComposedApp& app)
{
    const MeetingFiles files(app.meetingsFolder(), QStringLiteral("2026-01-12_0900_Interrupted"));
    writeFile(files.audio(), appWav(16000 * 15));
    ASSERT_TRUE(RecordingJournal::standard().add(RecordingJournal::Entry::of(
        files, WholeWindow::kStart.addDays(-2), QStringLiteral("en"), std::nullopt, QStringLiteral("Board call"))));
}

std::shared_ptr<FakeOllama> runningOllama()
{
    auto ollama = std::make_shared<FakeOllama>();
    const OllamaDetection running{
        OllamaDetection::Running{{{QStringLiteral("llama3.2:3b-instruct-q8_0"), 3'400'000'000, false}}}};
    ollama->answers = {running, running, running};
    return ollama;
}

std::vector<KeysCase> cases()
{
    const auto mainWindow = [](WholeWindow& w) { return w.window; };
    return {
        {.name = "the consent",
         .open =
             [mainWindow](WholeWindow& w) -> QQuickWindow* {
                 w.mainWindow.startRecording();
                 w.settle();
                 if (!w.mainWindow.showingConsent())
                     return nullptr;
                 // Ticked as a person ticks it, so that its own button may start the recording.
                 const QString tick = localizedText(QStringLiteral("consent.checkbox"));
                 if (!tabTo(w, w.window, [&](QQuickItem* item) { return item->property("text").toString() == tick; }))
                     return nullptr;
                 QTest::keyClick(w.window, Qt::Key_Space);
                 w.settle();
                 return focused(w.window)->property("checked").toBool() ? mainWindow(w) : nullptr;
             },
         .outcome =
             [](WholeWindow& w) {
                 if (w.mainWindow.showingConsent())
                     return QStringLiteral("asking");
                 return QString::fromLatin1(w.app.recorder().consentConfirmedAt() ? "recording" : "cancelled");
             },
         .asking = "asking",
         .buttons = {{key("consent.cancel"), "cancelled"}, {key("record.start"), "recording"}},
         .escaped = "cancelled",
         .defaultFocus = "QQuickCheckBox",
         .returned = "recording"},
        {.name = "the interrupted recordings",
         .setUp = {.start = writeInterrupted},
         .open = [mainWindow](WholeWindow& w) { return w.mainWindow.showingInterrupted() ? mainWindow(w) : nullptr; },
         .outcome =
             [](WholeWindow& w) {
                 if (w.mainWindow.showingInterrupted())
                     return QString::fromLatin1(w.app.revealed.isEmpty() ? "asking" : "shown");
                 return QString::fromLatin1(RecordingJournal::standard().read().isEmpty() ? "finished" : "later");
             },
         .asking = "asking",
         .buttons = {{key("files.showInFinder"), "shown"},
                     {key("interrupted.later"), "later"},
                     {[](WholeWindow& w) { return w.mainWindow.interruptedFinish(); }, "finished"}},
         .escaped = "later"},
        {.name = "the Ollama offer",
         .setUp = {.platform = [](AppPlatform& platform) { platform.ollama = runningOllama(); }},
         .open =
             [mainWindow](WholeWindow& w) -> QQuickWindow* {
                 if (!waitUntil([&] { return w.mainWindow.ollamaOffer() != nullptr; }))
                     return nullptr;
                 w.settle();
                 return mainWindow(w);
             },
         .outcome =
             [](WholeWindow& w) {
                 OllamaOfferSheet* offer = w.mainWindow.ollamaOffer();
                 return offer ? offer->step() : QStringLiteral("declined");
             },
         .asking = "question",
         .buttons = {{[](WholeWindow& w) { return w.mainWindow.ollamaOffer()->declineText(); }, "declined"},
                     {key("models.useOllama"), "models"}},
         .escaped = "declined"},
        {.name = "deleting a meeting",
         .open =
             [mainWindow](WholeWindow& w) -> QQuickWindow* {
                 w.mainWindow.askToDelete(w.meeting.stem());
                 w.settle();
                 return w.mainWindow.deleteSheet() ? mainWindow(w) : nullptr;
             },
         .outcome =
             [](WholeWindow& w) {
                 if (w.mainWindow.deleteSheet())
                     return QStringLiteral("asking");
                 return QString::fromLatin1(QFile::exists(w.meeting.json()) ? "cancelled" : "deleted");
             },
         .asking = "asking",
         .buttons = {{key("consent.cancel"), "cancelled"},
                     {[](WholeWindow& w) {
                          return w.mainWindow.deleteSheet()->property("confirmText").toString();
                      },
                      "deleted"}},
         .escaped = "cancelled"},
        {.name = "connecting the knowledge base",
         .open =
             [](WholeWindow& w) -> QQuickWindow* {
                 QQuickWindow* settings = w.openSettings(Pane::knowledgeBase);
                 if (!settings)
                     return nullptr;
                 KnowledgeBasePanePresenter& kb = *w.settingsWindow.knowledgeBase();
                 kb.act(QStringLiteral("connect"));
                 KnowledgeBaseConnectSheet* sheet = kb.connectSheet();
                 if (!sheet)
                     return nullptr;
                 sheet->setAddress(QStringLiteral("http://127.0.0.1:8086"));
                 sheet->setLabel(QStringLiteral("Team knowledge"));
                 sheet->presetListing(VectorStoreList{{{QStringLiteral("vs_1"), QStringLiteral("Meetings"), 12}}, true});
                 settleForCheck(*settings);
                 return settings;
             },
         .outcome =
             [](WholeWindow& w) {
                 KnowledgeBaseConnectSheet* sheet = w.settingsWindow.knowledgeBase()->connectSheet();
                 if (!sheet)
                     return QStringLiteral("cancelled");
                 return QString::fromLatin1(sheet->showsNotice() ? "notice" : "form");
             },
         .asking = "form",
         .buttons = {{key("consent.cancel"), "cancelled"}, {key("kb.continue"), "notice"}},
         .escaped = "cancelled",
         .defaultFocus = "QQuickTextInput",
         .returned = "notice"},
    };
}

class DialogKeys : public ::testing::Test {
protected:
    DialogKeys() { switchInterfaceLanguage(InterfaceLanguage::en); }
    ~DialogKeys() override { removeInterfaceTexts(); }
};

// Tab to each button of each sheet, then Return or Space: that button's action runs, and no other.
TEST_F(DialogKeys, AFocusedButtonIsPressedByReturnAsBySpace)
{
    for (const KeysCase& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const Pressed& pressed : c.buttons) {
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
                SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
                WholeWindow w(c.setUp);
                ASSERT_TRUE(w.window);
                QQuickWindow* window = c.open(w);
                ASSERT_TRUE(window) << "the sheet did not open";
                ASSERT_EQ(c.outcome(w), c.asking);
                const QString text = pressed.button(w);
                SCOPED_TRACE(text.toStdString());
                ASSERT_TRUE(tabTo(w, window, [&](QQuickItem* item) {
                    return isButton(item) && item->property("text").toString() == text;
                })) << "Tab never reached the button";
                pressKey(w, window, key);
                EXPECT_EQ(outcomeAfter(w, c, pressed.outcome), pressed.outcome);
                endRecording(w);
            }
        }
    }
}

// Escape cancels; Return where no button has the focus does the default action.
TEST_F(DialogKeys, EscapeCancelsAndReturnElsewhereDoesTheDefault)
{
    for (const KeysCase& c : cases()) {
        SCOPED_TRACE(c.name);
        {
            WholeWindow w(c.setUp);
            ASSERT_TRUE(w.window);
            QQuickWindow* window = c.open(w);
            ASSERT_TRUE(window) << "the sheet did not open";
            pressKey(w, window, Qt::Key_Escape);
            EXPECT_EQ(outcomeAfter(w, c, c.escaped), c.escaped) << "Escape";
            endRecording(w);
        }
        if (!c.defaultFocus)
            continue;
        WholeWindow w(c.setUp);
        ASSERT_TRUE(w.window);
        QQuickWindow* window = c.open(w);
        ASSERT_TRUE(window) << "the sheet did not open";
        ASSERT_TRUE(tabTo(w, window, [&](QQuickItem* item) { return item->inherits(c.defaultFocus); }))
            << "Tab never reached a " << c.defaultFocus;
        pressKey(w, window, Qt::Key_Return);
        EXPECT_EQ(outcomeAfter(w, c, c.returned), c.returned) << "Return on a " << c.defaultFocus;
        endRecording(w);
    }
}

} // namespace
} // namespace vesmar
