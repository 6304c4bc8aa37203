import QtQuick
import QtQuick.Controls

// Says that a file or folder dialog cannot open on this computer. Without a dialog of the
// desktop, Qt makes its own from QML modules; where one of them is missing, opening the
// dialog would crash the application, so the view asks its presenter first.
Dialog {
    id: problem
    property string details: ""
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 440
    title: qsTrId("dialogs.unavailableTitle")
    standardButtons: Dialog.Ok

    // Whether a dialog may open, given the presenter's answer why it cannot be made (empty:
    // it can); when not, says so.
    function allows(problemText) {
        if (problemText === "")
            return true
        details = problemText
        open()
        return false
    }

    Label {
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: qsTrId("dialogs.unavailable").arg(problem.details)
    }
}
