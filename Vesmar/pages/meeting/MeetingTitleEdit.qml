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

    // Wrapped, so a long title reads whole at every width, at rest and while it is edited;
    // a title is one line all the same: Return saves instead of breaking it.
    TextArea {
        id: edit
        Layout.fillWidth: text !== ""
        text: root.field.text
        placeholderText: root.field.prompt
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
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
        // What the person typed; the title set from outside is equal by then.
        onTextChanged: if (text !== root.field.text) root.field.text = text
        onActiveFocusChanged: root.field.focused = activeFocus
        Keys.onReturnPressed: root.field.submit()
        Keys.onEnterPressed: root.field.submit()
        Keys.onEscapePressed: root.field.revert()
        // Tab leaves the title as it leaves a one-line field, instead of typing a tab.
        Keys.onTabPressed: leave(true, Qt.TabFocusReason)
        Keys.onBacktabPressed: leave(false, Qt.BacktabFocusReason)
        function leave(forward, reason) {
            const next = nextItemInFocusChain(forward)
            if (next)
                next.forceActiveFocus(reason)
        }
    }
    Label {
        visible: root.field.showsHint
        text: qsTrId("page.titleHint")
        font.pixelSize: theme.calloutSize
        color: theme.secondary
    }
}
