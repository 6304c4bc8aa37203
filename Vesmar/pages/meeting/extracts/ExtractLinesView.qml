import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The lines of one version: editable fields driven by the editor's draft, or read-only
// rows in a comparison. Each line's source time plays the recording from there.
Rectangle {
    id: root
    // The editor presenter; null for read-only rows.
    property var editor: null
    // Read-only rows when there is no editor: {text, time, start, hasSource, playable}.
    property var rows: root.editor ? root.editor.rows : []
    property bool editable: root.editor ? root.editor.editable : false
    signal play(real seconds)

    Theme { id: theme }
    radius: 8
    color: theme.boxBackground
    border.color: theme.separator
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8

        Repeater {
            model: root.rows
            delegate: RowLayout {
                id: line
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 8
                Label { text: "\u2022"; color: theme.secondary; Layout.alignment: Qt.AlignTop }
                TextArea {
                    visible: root.editable
                    Layout.fillWidth: true
                    text: line.modelData.text
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    placeholderText: qsTrId("extracts.line")
                    background: null
                    padding: 0
                    font.pixelSize: theme.bodySize
                    onTextChanged: if (root.editor) root.editor.setText(line.index, text)
                    onActiveFocusChanged: if (root.editor) root.editor.setFocused(activeFocus ? line.index : -1)
                    Keys.onReturnPressed: root.editor.commit()
                    Component.onCompleted: if (root.editor && root.editor.focusRequest === line.index) forceActiveFocus()
                }
                SelectableText {
                    visible: !root.editable
                    Layout.fillWidth: true
                    text: line.modelData.text
                }
                ExtractBadge {
                    visible: !line.modelData.hasSource
                    text: qsTrId("extracts.noSource")
                    tint: "orange"
                }
                LinkButton {
                    visible: line.modelData.playable
                    text: line.modelData.time
                    font.family: "DejaVu Sans Mono"
                    PlainToolTip { visible: parent.hovered; text: qsTrId("extracts.playPassage") }
                    onClicked: root.editor ? root.editor.play(line.index) : root.play(line.modelData.start)
                }
                Label {
                    visible: line.modelData.hasSource && !line.modelData.playable && line.modelData.time !== ""
                    text: line.modelData.time
                    textFormat: Text.PlainText
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                }
                ToolButton {
                    visible: root.editable
                    icon.source: "image://icon/minus.circle/6b6b70"
                    PlainToolTip { visible: parent.hovered; text: qsTrId("extracts.removeLine") }
                    Accessible.name: qsTrId("extracts.removeLine")
                    onClicked: root.editor.removeLine(line.index)
                }
            }
        }
        LinkButton {
            visible: root.editable
            text: qsTrId("extracts.addLine")
            onClicked: root.editor.addLine()
        }
    }
}
