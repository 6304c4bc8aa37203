import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Confirms deleting whole meetings and shows the deletion at work; the sheet presenter
// decides everything, this only lays it out.
Popup {
    id: root
    property var sheet: null
    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    visible: sheet !== null
    anchors.centerIn: Overlay.overlay
    width: 460
    padding: 20
    // While the deletion runs nothing closes the sheet.
    closePolicy: sheet && sheet.busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    onClosed: if (sheet && !sheet.busy) sheet.cancel()

    ColumnLayout {
        width: parent.width
        spacing: 12
        Label {
            textFormat: Text.PlainText
            text: root.sheet ? root.sheet.title : ""
            font.bold: true
            font.pixelSize: theme.headlineSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            textFormat: Text.PlainText
            visible: text !== ""
            text: root.sheet ? root.sheet.names : ""
            color: theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            textFormat: Text.PlainText
            text: root.sheet ? root.sheet.filesText : ""
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ColumnLayout {
            visible: root.sheet !== null && root.sheet.work.length > 0
            spacing: 4
            Layout.fillWidth: true
            Label { textFormat: Text.PlainText; text: qsTrId("delete.stops"); wrapMode: Text.Wrap; Layout.fillWidth: true }
            Repeater {
                model: root.sheet ? root.sheet.work : []
                delegate: RowLayout {
                    required property var modelData
                    spacing: 6
                    Layout.leftMargin: 8
                    SymbolIcon { symbol: modelData.symbol; color: theme.secondary }
                    Label { textFormat: Text.PlainText; text: modelData.name; wrapMode: Text.Wrap; Layout.fillWidth: true }
                }
            }
        }
        Label {
            textFormat: Text.PlainText
            text: qsTrId("delete.trash")
            font.pixelSize: theme.calloutSize
            color: theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            BusyIndicator {
                visible: root.sheet !== null && root.sheet.busy
                running: visible
                implicitWidth: 20
                implicitHeight: 20
            }
            // Wraps rather than pushing the buttons out of the sheet.
            Label {
                textFormat: Text.PlainText
                visible: root.sheet !== null && root.sheet.busy
                text: root.sheet ? root.sheet.busyText : ""
                font.pixelSize: theme.calloutSize
                color: theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Item { Layout.fillWidth: true; visible: !(root.sheet !== null && root.sheet.busy) }
            Button {
                text: qsTrId("consent.cancel")
                enabled: root.sheet !== null && !root.sheet.busy
                onClicked: root.sheet.cancel()
            }
            Button {
                text: root.sheet ? root.sheet.confirmText : ""
                enabled: root.sheet !== null && root.sheet.canConfirm
                // The red colours hide the disabled look.
                opacity: enabled ? 1 : 0.5
                palette.button: theme.tint("red")
                palette.buttonText: "white"
                onClicked: root.sheet.confirm()
            }
        }
    }
}
