import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Asks before something that cannot be undone: a title, a message, a destructive button and
// Cancel. Escape and Cancel cancel; nothing is the default, so Return does not destroy.
//   ConfirmDialog { showing: ...; title: ...; message: ...; confirmText: ...; onConfirmed: ...; onCanceled: ... }
Popup {
    id: root
    // Whether its owner asks the question. The dialog shows while it does; closed by the
    // owner, it reports nothing back.
    property bool showing: false
    property string title
    property string message
    property string confirmText
    property string cancelText: qsTrId("consent.cancel")
    // An optional second, non-destructive choice beside the destructive one.
    property string otherText
    // While the confirmed work runs the dialog stays and its buttons are off.
    property bool busy: false
    signal confirmed()
    signal other()
    signal canceled()

    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 420
    padding: 20
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    visible: showing
    // Escape closes the popup; it counts as cancel unless the dialog was answered. A question
    // its owner drops says nothing back: the cancel would reach the owner in the middle of
    // the change that closed the dialog.
    property bool answered: false
    onAboutToShow: answered = false
    onClosed: if (!answered && showing) root.canceled()

    ColumnLayout {
        width: parent.width
        spacing: 12
        Label {
            text: root.title
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: theme.headlineSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            visible: text !== ""
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        // Right to left, so the destructive button stands on the right and a row wider than the
        // dialog (the knowledge base's long choices) wraps instead of passing its edge.
        Flow {
            Layout.fillWidth: true
            layoutDirection: Qt.RightToLeft
            spacing: 8
            Button {
                text: root.confirmText
                enabled: !root.busy
                palette.buttonText: theme.tint("red")
                onClicked: {
                    root.answered = true
                    root.confirmed()
                    if (!root.busy)
                        root.close()
                }
            }
            Button {
                visible: root.otherText !== ""
                text: root.otherText
                enabled: !root.busy
                onClicked: {
                    root.answered = true
                    root.other()
                    root.close()
                }
            }
            Button {
                text: root.cancelText
                enabled: !root.busy
                onClicked: root.close()
            }
        }
    }
}
