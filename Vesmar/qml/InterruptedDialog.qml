import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The offer to finish the recordings an earlier run left unfinished.
Popup {
    id: root
    required property string heading
    required property var lines
    required property string why
    required property string offer
    required property string finishText
    // Said when the files were asked to be shown and nothing showed them.
    property string revealProblem
    signal show()
    signal later()
    signal finish()
    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    // Never wider or taller than the window: the texts wrap to the width, and a list of many
    // recordings scrolls above the buttons. A window sized by the dialog itself sets no bound.
    property real maximumWidth: Overlay.overlay ? Overlay.overlay.width - 40 : 460
    property real maximumHeight: Overlay.overlay ? Overlay.overlay.height - 40 : implicitHeight
    width: Math.min(460, maximumWidth)
    height: Math.min(implicitHeight, maximumHeight)
    padding: 20
    closePolicy: Popup.CloseOnEscape
    onClosed: root.later()

    contentItem: ColumnLayout {
        spacing: 12
        Flickable {
            id: texts
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            implicitHeight: column.implicitHeight
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar { id: bar; policy: texts.contentHeight > texts.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            ColumnLayout {
                id: column
                // The texts leave the scroll bar its room, shown or not: a bar kept on over the
                // ends of the lines would hide them, and a width that followed the bar would
                // wrap the texts anew each time it came or went.
                width: texts.width - bar.width - 4
                spacing: 12
                Label { textFormat: Text.PlainText; text: root.heading; font.bold: true; font.pixelSize: theme.headlineSize; wrapMode: Text.Wrap; Layout.fillWidth: true }
                Label { textFormat: Text.PlainText; text: root.why; wrapMode: Text.Wrap; Layout.fillWidth: true }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Repeater {
                        model: root.lines
                        delegate: Label {
                            required property string modelData
                            textFormat: Text.PlainText
                            text: modelData
                            font.bold: true
                            font.family: "DejaVu Sans"
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
                Label { textFormat: Text.PlainText; text: root.offer; wrapMode: Text.Wrap; Layout.fillWidth: true }
                Label {
                    visible: text !== ""
                    textFormat: Text.PlainText
                    text: root.revealProblem
                    color: theme.tint("orange")
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Button { text: qsTrId("files.showInFinder"); onClicked: root.show() }
            Item { Layout.fillWidth: true }
            Button { text: qsTrId("interrupted.later"); onClicked: root.close() }
            Button { text: root.finishText; highlighted: true; onClicked: root.finish() }
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible
        onActivated: root.finish()
    }
}
