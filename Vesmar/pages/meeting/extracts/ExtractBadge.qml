import QtQuick
import QtQuick.Controls

// A small capsule label in a tint.
Rectangle {
    id: root
    property string text
    property string tint: "secondary"
    Theme { id: theme }
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 2
    radius: height / 2
    color: Qt.rgba(theme.tint(root.tint).r, theme.tint(root.tint).g, theme.tint(root.tint).b, 0.12)
    Label {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: Font.Medium
        color: theme.tint(root.tint)
    }
}
