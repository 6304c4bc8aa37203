import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One model in a list: its name, a detail line (size, place, state), an optional progress
// bar and the row's buttons. Rows come from presenters as maps:
//   {name, detail, symbol, tint, progress (-1: none, -2: indeterminate, else 0..1),
//    buttons: [{text, action, enabled, argument, symbol}]}
// and optionally: placeSymbol and placeText (where the model runs, shown at the trailing
// side), status with statusTint and statusMono (a line under the detail), dimmed. A button
// with a symbol shows only the symbol, with its text as the tooltip.
RowLayout {
    id: root
    required property var row
    signal act(string action, string argument)
    Theme { id: theme }
    spacing: 8
    opacity: root.row.dimmed ? 0.55 : 1
    Layout.fillWidth: true

    SymbolIcon {
        visible: !!root.row.symbol
        symbol: root.row.symbol || ""
        color: theme.tint(root.row.tint || "")
        Layout.alignment: Qt.AlignTop
    }
    // A positioner, not a layout: in a column layout its wrapping texts and bar were at
    // times drawn rows below their place.
    Column {
        id: texts
        spacing: 2
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        Label {
            width: texts.width
            text: root.row.name || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
        Label {
            visible: text !== ""
            width: texts.width
            text: root.row.detail || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: theme.calloutSize
            color: theme.secondary
        }
        Label {
            visible: text !== ""
            width: texts.width
            text: root.row.status || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: theme.calloutSize
            font.family: root.row.statusMono ? "DejaVu Sans Mono" : Qt.application.font.family
            color: root.row.statusTint ? theme.tint(root.row.statusTint) : palette.windowText
        }
        ProgressBar {
            readonly property real value_: root.row.progress === undefined ? -1 : root.row.progress
            visible: value_ !== -1
            width: texts.width
            indeterminate: value_ === -2
            value: value_ >= 0 ? value_ : 0
        }
    }
    PlaceLabel {
        visible: !!root.row.placeText
        symbol: root.row.placeSymbol || ""
        text: root.row.placeText || ""
        Layout.alignment: Qt.AlignTop
        Layout.fillWidth: false
    }
    Repeater {
        model: root.row.buttons || []
        delegate: Button {
            required property var modelData
            readonly property bool iconOnly: !!modelData.symbol
            text: modelData.text
            display: iconOnly ? AbstractButton.IconOnly : AbstractButton.TextOnly
            icon.source: iconOnly ? "image://icon/" + modelData.symbol + "/000000" : ""
            icon.color: "transparent"
            flat: iconOnly
            enabled: modelData.enabled !== false
            Layout.alignment: Qt.AlignTop
            PlainToolTip { visible: parent.iconOnly && parent.hovered; text: parent.modelData.text }
            onClicked: root.act(modelData.action, modelData.argument || "")
        }
    }
}
