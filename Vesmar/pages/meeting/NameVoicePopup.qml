import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Names a voice and may ask for it to be remembered; the form presenter saves. Escape
// closes the popup that holds it.
ColumnLayout {
    id: root
    required property var form
    Theme { id: theme }
    spacing: 10

    Label {
        text: qsTrId("speakers.nameTitle")
        font.pixelSize: theme.headlineSize
        font.bold: true
    }
    TextField {
        id: nameField
        Layout.fillWidth: true
        text: root.form.name
        placeholderText: root.form.placeholder
        Accessible.name: qsTrId("speakers.name")
        selectByMouse: true
        onTextEdited: root.form.name = text
        onAccepted: root.form.save()
        // The whole name chosen, to type over, and shown from its start: a long name would
        // otherwise open scrolled to its end.
        Component.onCompleted: {
            forceActiveFocus()
            select(length, 0)
        }
    }
    Switch {
        text: qsTrId("speakers.remember")
        checked: root.form.remember
        enabled: root.form.rememberEnabled
        onToggled: root.form.remember = checked
    }
    Label {
        Layout.fillWidth: true
        text: root.form.note
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: theme.calloutSize
        color: theme.secondary
    }
    Label {
        Layout.fillWidth: true
        text: qsTrId("speakers.sameName")
        wrapMode: Text.Wrap
        font.pixelSize: theme.calloutSize
        color: theme.secondary
    }
    Label {
        Layout.fillWidth: true
        visible: root.form.failureText !== ""
        text: root.form.failureText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: theme.tint("orange")
    }
    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        Button {
            text: qsTrId("consent.cancel")
            onClicked: root.form.cancel()
        }
        Button {
            text: qsTrId("speakers.save")
            highlighted: true
            enabled: !root.form.saving
            onClicked: root.form.save()
        }
    }
}
