import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The one-off extract sheet: name, instruction, model and "save as template". The sheet
// presenter checks the input; the panel prepares.
Popup {
    id: root
    required property var sheet
    property bool showing: false
    signal dismissed()

    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 520
    padding: 20
    closePolicy: Popup.CloseOnEscape
    visible: root.showing
    onClosed: if (root.showing) root.sheet.cancel()

    ColumnLayout {
        width: parent.width
        spacing: 12
        Label {
            text: qsTrId("extracts.newTitle")
            font.bold: true
            font.pixelSize: theme.headlineSize
        }
        Label {
            text: qsTrId("extracts.newNote")
            color: theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        GridLayout {
            columns: 2
            columnSpacing: 10
            rowSpacing: 8
            Layout.fillWidth: true
            Label { text: qsTrId("extracts.nameLabel") }
            TextField {
                Layout.fillWidth: true
                text: root.sheet.name
                placeholderText: qsTrId("extracts.namePrompt")
                onTextEdited: root.sheet.name = text
                onAccepted: if (root.sheet.canPrepare) root.sheet.prepare()
            }
            Label { text: qsTrId("extracts.instruction"); Layout.alignment: Qt.AlignTop }
            TextArea {
                Layout.fillWidth: true
                Layout.minimumHeight: 80
                text: root.sheet.instruction
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.pixelSize: theme.bodySize
                onTextChanged: root.sheet.instruction = text
                background: Rectangle { radius: 4; border.color: theme.separator; color: theme.boxBackground }
            }
            Label { text: qsTrId("models.model") }
            MenuPicker {
                entries: root.sheet.modelEntries
                current: root.sheet.model
                onPicked: (value) => root.sheet.model = value
            }
            Item { width: 1; height: 1 }
            CheckBox {
                text: qsTrId("extracts.saveTemplate")
                checked: root.sheet.saveTemplate
                onToggled: root.sheet.saveTemplate = checked
            }
        }
        Label {
            visible: text !== ""
            text: root.sheet.invalidText
            textFormat: Text.PlainText
            font.pixelSize: theme.calloutSize
            color: theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            visible: root.sheet.showsSetAside
            text: qsTrId("extracts.templatesSetAside")
            font.pixelSize: theme.calloutSize
            color: theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                text: qsTrId("consent.cancel")
                onClicked: root.sheet.cancel()
            }
            Button {
                text: qsTrId("extracts.prepareOne")
                highlighted: true
                enabled: root.sheet.canPrepare
                onClicked: root.sheet.prepare()
            }
        }
    }
    Shortcut {
        sequences: ["Ctrl+Return"]
        enabled: root.visible && root.sheet.canPrepare
        onActivated: root.sheet.prepare()
    }

    ConfirmDialog {
        title: qsTrId("extracts.replaceTemplateTitle")
        message: root.sheet.replaceQuestion
        confirmText: qsTrId("extracts.replaceTemplateConfirm")
        showing: root.sheet.asksReplace
        onConfirmed: root.sheet.answerReplace(true)
        onCanceled: root.sheet.answerReplace(false)
    }
}
