import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A symbol and a wrapping text in one tint: a failure or a state under a row or a field.
RowLayout {
    id: root
    property string text
    property string symbol: "exclamationmark.triangle"
    property string tint: "orange"
    Theme { id: theme }
    spacing: 6
    Layout.fillWidth: true
    SymbolIcon {
        symbol: root.symbol
        color: theme.tint(root.tint)
        Layout.alignment: Qt.AlignTop
    }
    Label {
        text: root.text
        textFormat: Text.PlainText
        color: theme.tint(root.tint)
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
