import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Whether the meeting is copied into the knowledge base, the switch for this meeting, a
// retry after a failed indexing and the way to the settings.
RowLayout {
    id: root
    required property var row
    signal openSettings()
    Theme { id: theme }
    spacing: 8
    implicitHeight: 22

    Switch {
        text: qsTrId("kb.switch")
        font.pixelSize: theme.calloutSize
        checked: root.row.switchOn
        enabled: root.row.switchEnabled
        // Unscaled, so its label is as large as the line beside it; no padding keeps it in the
        // line's height.
        padding: 0
        onToggled: {
            root.row.setSwitch(checked)
            checked = Qt.binding(() => root.row.switchOn)
        }
    }
    SymbolIcon {
        symbol: root.row.symbol
        color: theme.tint(root.row.tint)
        size: 14
    }
    Label {
        // Gives way to the buttons beside it in a narrow window, cut with an ellipsis.
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        text: root.row.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: theme.calloutSize
        color: theme.secondary
        HoverHandler { id: hover }
        PlainToolTip { visible: hover.hovered && parent.truncated; text: parent.text }
    }
    Button {
        visible: root.row.showsRetry
        text: qsTrId("model.retry")
        font.pixelSize: theme.calloutSize
        // A small button laid out as high as the line's text, its frame reaching a little past
        // it: showing it leaves the line's height, and the player under it, where they stood.
        topPadding: 0
        bottomPadding: 0
        topInset: -2
        bottomInset: -2
        implicitHeight: implicitContentHeight
        onClicked: root.row.retry()
    }
    LinkButton {
        visible: root.row.showsLink
        text: qsTrId("kb.pageOpenSettings")
        onClicked: root.row.openSettings()
    }
    Item { Layout.fillWidth: true }
}
