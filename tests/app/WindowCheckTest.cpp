// The window check on small windows of its own: what it calls a fault (a control past the
// window's foot, a text drawn over another or under a box, a part cut by what holds it and
// cannot scroll, a sheet the keys do not reach, a field at rest that cuts its text, a popup
// over a tooltip) and what it leaves alone (a list that scrolls, the page beneath a sheet, the
// field being typed in, a tooltip over a popup).
#include "WindowCheck.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace vesmar::test {
namespace {

// One small window and the faults the check must report for it. An empty list of faults is an
// expectation too: the test compares the number of faults first, so a window the check should
// leave alone fails on a single line.
struct Case {
    const char* name;
    // QML for the body of a window 300 wide and 200 high; the test wraps the imports and the
    // Window element around it. A Button at y 190 therefore starts inside the window and runs past
    // its foot at 200.
    const char* content;
    // Each names the text of one fault's item and what the fault says.
    QList<std::pair<QString, QString>> faults;
};

// Every case takes the same path: its text becomes a component, the component a window, and the
// window is made active and drawn once before it is checked. The faults may come in any order, and
// their coordinates are not compared.
TEST(WindowCheck, FindsWhatAPersonCannotReachOrRead)
{
    const Case cases[] = {
        {"a button past the window's foot",
         R"(Button { y: 190; text: "Continue" })",
         {{"Continue", "outside the window"}}},
        {"a text a box is drawn over",
         R"(Text { text: "Saved" }
            Rectangle { width: 100; height: 30; color: "white" })",
         {{"Saved", "drawn under Rectangle"}}},
        {"two texts drawn over each other",
         R"(Text { text: "0:00:06 [gap 47 s]" }
            Text { y: 4; text: "The final transcript is empty." })",
         {{"0:00:06 [gap 47 s]", "drawn under Text \"The final transcript is empty.\""}}},
        {"a list that scrolls to its last row",
         R"(ListView { width: 200; height: 100; model: 20; delegate: Text { text: "Row " + index } })",
         {}},
        {"a column cut by a box that does not scroll",
         R"(Flickable {
                width: 200; height: 40; clip: true; interactive: false
                contentHeight: column.height
                Column { id: column; Text { text: "First" } Text { text: "Second" } Text { text: "Third" } }
            })",
         {{"Third", "which cannot scroll to it"}}},
        {"a text cut by the box that holds it",
         R"(Item { width: 60; height: 20; clip: true; Text { text: "A text longer than its box" } })",
         {{"A text longer than its box", "cut by Item"}}},
        {"the page beneath a sheet",
         R"(Text { text: "The page" }
            Button { y: 190; text: "Beneath" }
            Popup { modal: true; visible: true; focus: true; x: 40; y: 40; Button { text: "Done" } })",
         {}},
        {"a sheet without the keys",
         R"(Button { text: "The page"; focus: true }
            Popup { modal: true; visible: true; x: 40; y: 40; Button { text: "Done" } })",
         {{"", "the keys do not reach the sheet"}}},
        {"a sheet with the keys",
         R"(Button { text: "The page"; focus: true }
            Popup { modal: true; visible: true; focus: true; x: 40; y: 40; Button { text: "Done" } })",
         {}},
        {"a text past its sheet's edge",
         R"(Popup {
                modal: true; visible: true; focus: true; x: 20; y: 20; width: 150
                Column { Label { text: "Fits" } Label { text: "A line too long for the sheet it is in" } }
            })",
         {{"A line too long for the sheet it is in", "past the edge of its sheet"}}},
        {"a sheet taller than its window",
         R"(Popup {
                modal: true; visible: true; focus: true; anchors.centerIn: Overlay.overlay
                Column { Label { text: "Connect" } Item { width: 1; height: 200 } Button { text: "Continue" } }
            })",
         {{"Continue", "outside the window"}}},
        {"a field that cuts its text",
         R"(TextField { width: 120; text: "A title longer than its field" })",
         {{"A title longer than its field", "shows its text cut"}}},
        {"a field being typed in",
         R"(TextField { width: 120; focus: true; text: "A title longer than its field" })",
         {}},
        {"a tooltip under a popup opened after it",
         R"(Button {
                y: 120; text: "Voice 2"
                ToolTip { id: tip; visible: true; text: "Name this speaker" }
                Popup { id: form; y: -80; width: 200; height: 76 }
                Component.onCompleted: form.open()
            })",
         {{"Name this speaker", "drawn under"}}},
        {"a tooltip over a popup",
         R"(Button {
                y: 120; text: "Voice 2"
                ToolTip { visible: true; z: 1; text: "Name this speaker" }
                Popup { id: form; y: -80; width: 200; height: 76 }
                Component.onCompleted: form.open()
            })",
         {}},
    };
    for (const Case& shown : cases) {
        SCOPED_TRACE(shown.name);
        // Locals are destroyed in reverse order, so the window goes first, then the component,
        // then the engine both depend on.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The QML is compiled from memory. The address beside it serves as the base for relative
        // names and appears in error messages; nothing is loaded from it here.
        component.setData(QByteArray("import QtQuick\nimport QtQuick.Controls\nWindow { width: 300; height: 200; visible: true\n")
                              + shown.content + "\n}",
                          QUrl(QStringLiteral("qrc:/window-check/Case.qml")));
        // create() hands the object to its caller, hence the unique_ptr. It returns null when the
        // QML does not compile; the cast then gives null as well, and the assertion below prints
        // the component's errors.
        std::unique_ptr<QObject> root(component.create());
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        // Items take the keys only in an active window. Without this wait the case of a sheet
        // without the keys would have no fault to show, and the field with focus would not count
        // as being typed in.
        window->requestActivate();
        ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
        // Handles what activation has queued, then draws a frame, so the check meets items that
        // have been laid out. The picture itself is not wanted.
        QCoreApplication::processEvents();
        (void)window->grabWindow();
        const QStringList faults = windowFaults(*window);
        // The exact count catches a fault nobody expected, which the search below would pass over.
        // The whole list is printed on a mismatch.
        EXPECT_EQ(faults.size(), shown.faults.size()) << faults.join(QLatin1Char('\n')).toStdString();
        for (const auto& [text, fault] : shown.faults) {
            // The quotes tie the match to the whole text: "Saved" in quotes does not match a
            // longer text that merely begins with it.
            const QString named = QLatin1Char('"') + text + QLatin1Char('"');
            // Both parts must stand on the same line, and on one line alone: an item reported
            // twice for the same fault fails, as does one reported for a different reason.
            EXPECT_EQ(std::count_if(faults.begin(), faults.end(),
                                    [&](const QString& line) { return line.contains(named) && line.contains(fault); }),
                      1)
                << text.toStdString() << ": " << fault.toStdString() << "\n" << faults.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace
} // namespace vesmar::test
