import QtQuick
import QtQuick.Controls

// A notice's menu button: item {title, entries: [{text, action, enabled, argument}]}.
Button {
    id: root
    required property var item
    signal act(string action, string argument)
    Theme { id: theme }
    text: root.item.title + "  \u25BE"
    font.pixelSize: theme.calloutSize
    onClicked: menu.popup()
    PlainMenu {
        id: menu
        Repeater {
            model: root.item.entries
            delegate: PlainMenuItem {
                required property var modelData
                text: modelData.text
                enabled: modelData.enabled
                onTriggered: root.act(modelData.action, modelData.argument)
            }
        }
    }
}
