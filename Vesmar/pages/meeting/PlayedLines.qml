import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A read-only transcript in a framed box, the line being played marked and kept in view.
// rows: a list model of rows {time, text, gap}; loaded false shows an empty box, no rows the
// empty text.
Rectangle {
    id: root
    property var rows: null
    property bool loaded: true
    property string emptyText
    property int playedIndex: -1
    Theme { id: theme }
    radius: 8
    color: theme.boxBackground
    border.color: theme.separator
    border.width: 1
    clip: true

    onPlayedIndexChanged: {
        if (playedIndex >= 0 && playedIndex < list.count)
            list.positionViewAtIndex(playedIndex, ListView.Contain)
    }

    Label {
        visible: root.loaded && list.count === 0 && root.emptyText !== ""
        x: 12
        y: 12
        width: root.width - 24
        text: root.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: theme.secondary
    }
    ListView {
        id: list
        anchors.fill: parent
        anchors.margins: 6
        model: root.loaded ? root.rows : null
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: list.contentHeight > list.height }
        delegate: Rectangle {
            required property var row
            required property int index
            width: list.width - 10
            implicitHeight: line.implicitHeight + 6
            radius: 6
            color: index === root.playedIndex ? Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, 0.14)
                                              : "transparent"
            RowLayout {
                id: line
                x: 6
                y: 3
                width: parent.width - 12
                spacing: 8
                Label {
                    Layout.alignment: Qt.AlignTop
                    text: row.time
                    textFormat: Text.PlainText
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: theme.bodySize - 1
                    color: theme.secondary
                }
                SelectableText {
                    Layout.fillWidth: true
                    text: row.text
                    font.italic: row.gap
                    color: row.gap ? theme.secondary : palette.windowText
                }
            }
        }
    }
}
