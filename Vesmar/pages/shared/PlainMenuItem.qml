import QtQuick
import QtQuick.Controls

// A menu entry whose text is plain: names of people, devices, applications and models come
// from outside, and the style's own label would read markup in them. Or a divider line.
// In a PlainMenu, which is as wide as its widest entry.
MenuItem {
    id: entry
    property bool divider: false
    enabled: !divider
    topPadding: divider ? 4 : undefined
    bottomPadding: divider ? 4 : undefined
    // The style's entry is taller than a line needs.
    height: divider ? topPadding + bottomPadding + 1 : implicitHeight
    contentItem: Item {
        implicitWidth: entry.divider ? 1 : label.implicitWidth
        implicitHeight: entry.divider ? 1 : label.implicitHeight
        Rectangle {
            visible: entry.divider
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 1
            color: theme.separator
        }
        Label {
            id: label
            visible: !entry.divider
            width: parent.width
            height: parent.height
            leftPadding: entry.checkable && entry.indicator ? entry.indicator.width + 6 : 0
            text: entry.text
            textFormat: Text.PlainText
            // Wider than the window lets its menu be: on more lines, never cut.
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
            font: entry.font
            color: entry.highlighted || entry.down ? entry.palette.highlightedText : entry.palette.text
        }
    }
    Theme { id: theme }
}
