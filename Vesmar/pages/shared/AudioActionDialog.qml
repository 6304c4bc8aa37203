import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Confirms compressing or removing recordings; the sheet presenter decides everything.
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
    closePolicy: Popup.CloseOnEscape
    onClosed: if (sheet) sheet.cancel()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && root.sheet && root.sheet.kind === "compress"
        onActivated: root.sheet.confirm()
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: root.sheet ? root.sheet.title : ""
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: theme.headlineSize
            wrapMode: Text.Wrap
        }
        Repeater {
            model: root.sheet ? root.sheet.lines : []
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 6
                SymbolIcon {
                    visible: modelData.symbol !== ""
                    Layout.preferredWidth: 18
                    symbol: modelData.symbol
                    color: theme.secondary
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: modelData.style === "callout" ? theme.calloutSize : theme.bodySize
                    color: modelData.style === "orange" ? theme.tint("orange")
                         : modelData.style === "secondary" || modelData.style === "callout" ? theme.secondary
                         : palette.windowText
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                visible: root.sheet && root.sheet.canCompressInstead
                text: qsTrId("remove.compressInstead")
                onClicked: root.sheet.compressInstead()
            }
            Item { Layout.fillWidth: true }
            Button {
                text: qsTrId("consent.cancel")
                onClicked: root.sheet.cancel()
            }
            Button {
                text: root.sheet ? root.sheet.confirmText : ""
                highlighted: true
                enabled: root.sheet && root.sheet.canConfirm
                palette.buttonText: root.sheet && root.sheet.kind === "remove" ? theme.tint("red") : undefined
                onClicked: root.sheet.confirm()
            }
        }
    }
}
