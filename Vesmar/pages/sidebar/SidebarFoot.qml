import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A foot of the sidebar: a symbol, a headline and a hint (none: the headline alone); the
// whole row takes clicks.
AbstractButton {
    id: foot
    property string symbol
    property string title
    property string detail
    property bool selected: false
    Theme { id: theme }

    leftInset: 10
    rightInset: 10
    leftPadding: 20
    rightPadding: 20
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true

    background: Rectangle {
        radius: 6
        color: foot.selected ? Qt.rgba(0, 0, 0, 0.08) : foot.hovered ? Qt.rgba(0, 0, 0, 0.04) : "transparent"
    }
    contentItem: RowLayout {
        spacing: 8
        SymbolIcon {
            Layout.preferredWidth: 18
            Layout.alignment: Qt.AlignVCenter
            symbol: foot.symbol
            color: theme.secondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Label {
                Layout.fillWidth: true
                text: foot.title
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: foot.detail !== ""
                text: foot.detail
                textFormat: Text.PlainText
                font.pixelSize: theme.calloutSize
                color: theme.secondary
                wrapMode: Text.Wrap
            }
        }
    }
}
