import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A picker whose choices may be split by dividers and disabled one by one: a button showing
// the chosen entry that opens a menu. Entries come from presenters as maps:
//   {text, value, enabled (default true), divider (true: a separator, nothing else)}
Button {
    id: root
    property var entries: []
    property string current
    signal picked(string value)

    text: {
        for (let i = 0; i < entries.length; ++i)
            if (!entries[i].divider && entries[i].value === current)
                return entries[i].text
        return ""
    }
    indicator: Label {
        x: root.width - width - 8
        y: (root.height - height) / 2
        text: "\u25BE"
    }
    rightPadding: 24
    // Entries may be data (a voice's name): plain text.
    contentItem: Label {
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    onClicked: menu.popup(root, 0, root.height)

    PlainMenu {
        id: menu
        Instantiator {
            model: root.entries
            delegate: PlainMenuItem {
                required property var modelData
                divider: modelData.divider === true
                enabled: !divider && modelData.enabled !== false
                checkable: !divider
                checked: !divider && modelData.value === root.current
                text: modelData.text || ""
                onTriggered: root.picked(modelData.value)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
