import QtQuick
import QtQuick.Controls

// A tab whose title is plain text (extract names come from the user's templates). Its face
// lies inside a frame of its own: the control places its background from C++, and doing so
// while a tab is made selected in a strip already shown drops the background's own
// placement, so that tab stood raised after the selection moved on.
TabButton {
    id: control

    contentItem: Item {
        implicitWidth: title.implicitWidth
        implicitHeight: title.implicitHeight
        Row {
            id: title
            anchors.centerIn: parent
            spacing: control.spacing
            Image {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.icon.source.toString() !== ""
                source: control.icon.source
                sourceSize.width: control.icon.width
                sourceSize.height: control.icon.height
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                color: control.palette.buttonText
            }
        }
    }

    background: Item {
        implicitHeight: 21
        Rectangle {
            // A strip along the top: the selected tab reaches up to the strip's edge.
            y: control.checked ? 0 : 2
            width: parent.width
            height: parent.height - y
            color: control.checked ? control.palette.base : Qt.darker(control.palette.button, 1.06)
            border.color: control.palette.mid
        }
    }
}
