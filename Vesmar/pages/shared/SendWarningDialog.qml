import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The warning before a recording or transcript leaves this machine. The sheet presenter
// holds the texts and the box; closing the sheet any way but send is a cancel.
Popup {
    id: root
    required property var sheet
    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 440
    padding: 20
    closePolicy: Popup.CloseOnEscape
    visible: root.sheet.showing
    onClosed: root.sheet.cancel()

    ColumnLayout {
        width: parent.width
        spacing: 12
        Label {
            textFormat: Text.PlainText
            text: root.sheet.title
            font.bold: true
            font.pixelSize: theme.headlineSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label { textFormat: Text.PlainText; text: root.sheet.whatText; wrapMode: Text.Wrap; Layout.fillWidth: true }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: destination.implicitHeight + 20
            radius: 6
            color: theme.noticeBackground
            ColumnLayout {
                id: destination
                anchors.fill: parent
                anchors.margins: 10
                spacing: 4
                Label { textFormat: Text.PlainText; text: root.sheet.model; font.bold: true; wrapMode: Text.Wrap; Layout.fillWidth: true }
                TextEdit {
                    textFormat: TextEdit.PlainText
                    text: root.sheet.address
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: theme.calloutSize
                    Layout.fillWidth: true
                }
            }
        }
        Label { textFormat: Text.PlainText; text: root.sheet.markText; wrapMode: Text.Wrap; Layout.fillWidth: true }
        PlainCheckBox {
            text: root.sheet.dontAskAgainText
            checked: root.sheet.dontAskAgain
            onToggled: root.sheet.dontAskAgain = checked
            padding: 0
        }
        Label {
            textFormat: Text.PlainText
            text: qsTrId("send.othersAsk")
            font.pixelSize: theme.calloutSize
            color: theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button { text: qsTrId("consent.cancel"); onClicked: root.sheet.cancel() }
            Button { text: root.sheet.confirmText; highlighted: true; onClicked: root.sheet.send() }
        }
    }
}
