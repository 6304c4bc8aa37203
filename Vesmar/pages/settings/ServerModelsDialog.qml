import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sheet that changes which models of a saved server are saved. Shown while the pane
// holds its presenter; Escape or Cancel closes it without changing anything.
Popup {
    id: root
    property var sheet: null
    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 520
    padding: 20
    visible: root.sheet !== null
    closePolicy: Popup.CloseOnEscape
    onClosed: if (root.sheet) root.sheet.cancel()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && root.sheet && root.sheet.canSave
        onActivated: root.sheet.save()
    }

    contentItem: Loader {
        active: root.sheet !== null
        sourceComponent: ColumnLayout {
            spacing: 14
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    text: root.sheet.title
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: theme.headlineSize
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Label {
                    text: root.sheet.address
                    textFormat: Text.PlainText
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
            }
            FormSection {
                ModelListingView { sheet: root.sheet }
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Button {
                    text: qsTrId("consent.cancel")
                    onClicked: root.close()
                }
                Button {
                    text: qsTrId("serverModels.save")
                    highlighted: true
                    enabled: root.sheet.canSave
                    onClicked: root.sheet.save()
                }
            }
        }
    }
}
