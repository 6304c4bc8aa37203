import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The meeting's title as a heading that can be edited in place; the field saves on Return
// and when it loses focus, Escape drops the edit.
RowLayout {
    id: root
    required property var field
    property int titleSize: 20
    Theme { id: theme }
    spacing: 10

    Connections {
        target: root.field
        function onFocusDropped() { edit.focus = false; root.forceActiveFocus() }
    }

    TextField {
        id: edit
        Layout.fillWidth: text !== ""
        text: root.field.text
        placeholderText: root.field.prompt
        font.pixelSize: root.titleSize
        font.weight: Font.DemiBold
        leftPadding: 5
        rightPadding: 5
        topPadding: 1
        bottomPadding: 1
        Layout.leftMargin: -5
        hoverEnabled: true
        selectByMouse: true
        Accessible.name: qsTrId("page.titleField")
        background: Rectangle {
            radius: 6
            color: Qt.rgba(0.5, 0.5, 0.55, 0.12)
            opacity: edit.hovered || edit.activeFocus ? 1 : 0
        }
        onTextEdited: root.field.text = text
        // At rest the title shows from its start: a text set from outside puts the cursor at
        // its end, and a title longer than the field then showed its end only.
        function showStart() {
            if (!activeFocus)
                cursorPosition = 0
        }
        onTextChanged: showStart()
        Component.onCompleted: showStart()
        onActiveFocusChanged: {
            root.field.focused = activeFocus
            showStart()
        }
        onAccepted: root.field.submit()
        Keys.onEscapePressed: root.field.revert()
    }
    Label {
        visible: root.field.showsHint
        text: qsTrId("page.titleHint")
        font.pixelSize: theme.calloutSize
        color: theme.secondary
    }
}
