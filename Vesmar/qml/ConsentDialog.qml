import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The reminder before the first recording: the others must agree to be recorded.
Popup {
    id: root
    signal cancel()
    signal record()
    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 420
    padding: 20
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: confirmed.checked = false
    onClosed: root.cancel()

    ColumnLayout {
        width: parent.width
        spacing: 12
        Label { textFormat: Text.PlainText; text: qsTrId("consent.title"); font.bold: true; font.pixelSize: theme.headlineSize; wrapMode: Text.Wrap; Layout.fillWidth: true }
        Label { textFormat: Text.PlainText; text: qsTrId("consent.body"); wrapMode: Text.Wrap; Layout.fillWidth: true }
        Label { textFormat: Text.PlainText; text: qsTrId("consent.notLegalAdvice"); font.pixelSize: theme.calloutSize; color: theme.secondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
        CheckBox { id: confirmed; text: qsTrId("consent.checkbox"); padding: 0 }
        RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button { text: qsTrId("consent.cancel"); onClicked: root.close() }
            Button {
                text: qsTrId("record.start")
                highlighted: true
                enabled: confirmed.checked
                onClicked: root.record()
            }
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && confirmed.checked
        onActivated: root.record()
    }
}
