import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The live transcript: grows with the recording and keeps the newest text in view while
// the reader stays at the newest end.
Rectangle {
    id: root
    required property var page
    Theme { id: theme }
    radius: 8
    color: theme.boxBackground
    border.color: theme.separator
    border.width: 1
    clip: true

    function toEdge() {
        flick.contentY = root.page.newestAtTop ? 0 : Math.max(0, flick.contentHeight - flick.height)
    }
    function geometryChanged() {
        const next = root.page.followTranscript(flick.contentHeight, flick.contentY, flick.height, flick.width, flick.moving)
        if (isNaN(next))
            return
        flick.contentY = next === Infinity ? Math.max(0, flick.contentHeight - flick.height) : next
    }

    Connections {
        target: root.page
        function onDirectionChanged() { root.toEdge() }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 1
        contentWidth: width
        contentHeight: column.implicitHeight + 20
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        onContentHeightChanged: root.geometryChanged()
        onHeightChanged: root.geometryChanged()
        onWidthChanged: root.geometryChanged()
        // A scroll of the reader's own moves where the next text is held.
        onContentYChanged: root.geometryChanged()
        Component.onCompleted: root.toEdge()

        ColumnLayout {
            id: column
            x: 10
            y: 10
            width: flick.width - 20
            spacing: 8

            RowLayout {
                visible: root.page.placeholder !== ""
                spacing: 6
                BusyIndicator {
                    visible: root.page.listening
                    running: visible
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                }
                Label { textFormat: Text.PlainText; text: root.page.placeholder; color: theme.secondary }
            }
            Label {
                textFormat: Text.PlainText
                visible: root.page.newestAtTop && root.page.volatileText !== ""
                text: root.page.volatileText
                font.italic: true
                color: theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Repeater {
                model: root.page.newestAtTop ? root.page.transcriptRows.slice().reverse() : root.page.transcriptRows
                delegate: RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignTop
                        text: modelData.time
                        font.family: "DejaVu Sans Mono"
                        color: theme.secondary
                    }
                    TextEdit {
                        textFormat: TextEdit.PlainText
                        Layout.fillWidth: true
                        text: modelData.text
                        readOnly: true
                        selectByMouse: true
                        wrapMode: Text.Wrap
                        font.italic: modelData.gap
                        font.pixelSize: theme.bodySize
                        color: modelData.gap ? theme.secondary : palette.windowText
                    }
                }
            }
            Label {
                textFormat: Text.PlainText
                visible: !root.page.newestAtTop && root.page.volatileText !== ""
                text: root.page.volatileText
                font.italic: true
                color: theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
}
