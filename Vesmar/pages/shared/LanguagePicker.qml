import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The meeting-language menu: recent languages first, then all others; a note for the
// languages whose transcripts were not measured.
ColumnLayout {
    id: root
    required property var picker
    Theme { id: theme }
    spacing: 6

    Button {
        id: button
        text: root.picker.selectedName + "  ▾"
        Accessible.name: qsTrId("main.language")
        onClicked: menu.popup(button, 0, button.height)
        PlainMenu {
            id: menu
            Repeater {
                model: root.picker.entries
                delegate: PlainMenuItem {
                    required property var modelData
                    text: modelData.label
                    enabled: !modelData.header
                    font.bold: modelData.header
                    checkable: !modelData.header
                    checked: !modelData.header && modelData.label === root.picker.selectedName
                    onTriggered: root.picker.choose(modelData.code)
                }
            }
        }
    }
    RowLayout {
        visible: root.picker.showsNote
        spacing: 4
        Layout.fillWidth: true
        SymbolIcon { symbol: "info.circle"; color: theme.secondary; size: 14; Layout.alignment: Qt.AlignTop }
        Label {
            textFormat: Text.PlainText
            text: root.picker.note
            wrapMode: Text.Wrap
            font.pixelSize: theme.calloutSize
            color: theme.secondary
            Layout.fillWidth: true
        }
    }
}
