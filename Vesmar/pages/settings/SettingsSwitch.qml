import QtQuick
import QtQuick.Controls

// The switch of a settings row, whose label is the row's own; any text it is given is plain.
// The text keeps the indicator's room even when empty: the style sizes the switch by it.
Switch {
    id: control
    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.palette.windowText
        leftPadding: control.indicator ? control.indicator.width + (control.text !== "" ? control.spacing : 0) : 0
        verticalAlignment: Text.AlignVCenter
    }
}
