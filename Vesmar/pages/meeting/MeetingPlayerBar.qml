import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The meeting's player: play and pause, then why it cannot play, or the position, a slider
// and the speed.
Rectangle {
    id: root
    required property var bar
    Theme { id: theme }
    implicitHeight: row.implicitHeight + 12
    implicitWidth: row.implicitWidth + 20
    radius: 8
    color: theme.boxBackground
    border.color: theme.separator
    border.width: 1

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.visible && root.bar.canPlay
        onActivated: root.bar.toggle()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 10
        ToolButton {
            enabled: root.bar.canPlay
            display: AbstractButton.IconOnly
            text: root.bar.playing ? qsTrId("correction.pause") : qsTrId("correction.play")
            contentItem: SymbolIcon {
                symbol: root.bar.playing ? "pause.fill" : "play.fill"
                color: parent.enabled ? palette.windowText : theme.separator
            }
            PlainToolTip { visible: parent.hovered; delay: 600; text: qsTrId("correction.playPauseHelp") }
            onClicked: root.bar.toggle()
        }
        Label {
            visible: root.bar.unavailableText !== ""
            Layout.fillWidth: true
            text: root.bar.unavailableText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: theme.secondary
        }
        Label {
            visible: root.bar.unavailableText === ""
            text: root.bar.positionText
            textFormat: Text.PlainText
            font.family: "DejaVu Sans Mono"
            font.pixelSize: theme.calloutSize
            color: theme.secondary
        }
        Slider {
            id: slider
            visible: root.bar.unavailableText === ""
            Layout.fillWidth: true
            from: 0
            to: root.bar.sliderMaximum
            value: root.bar.time
            Accessible.name: qsTrId("player.position")
            // Only the user's moves seek; following playback sets value without moved().
            onMoved: root.bar.seek(value)
        }
        ComboBox {
            id: rate
            visible: root.bar.unavailableText === ""
            model: root.bar.rates
            delegate: PlainMenuItem {
                required property var modelData
                required property int index
                width: rate.width
                text: modelData
                highlighted: rate.highlightedIndex === index
            }
            currentIndex: root.bar.rateIndex
            Layout.preferredWidth: 84
            Accessible.name: qsTrId("correction.speed")
            PlainToolTip { visible: parent.hovered; delay: 600; text: qsTrId("correction.speed") }
            onActivated: index => root.bar.rateIndex = index
        }
    }
}
