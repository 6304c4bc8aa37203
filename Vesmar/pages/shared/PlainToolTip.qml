import QtQuick
import QtQuick.Controls

// The views' one tooltip. The style's own draws its text in the automatic format, so a
// title, name or address holding markup would show as markup; this one shows it as typed.
//   ToolButton { PlainToolTip { visible: parent.hovered; text: ... } }
ToolTip {
    id: tip
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
