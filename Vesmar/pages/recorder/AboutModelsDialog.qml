import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Names the model behind the live transcript: its name, licence and attribution.
Popup {
    id: root
    required property var model
    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 420
    padding: 20
    closePolicy: Popup.CloseOnEscape

    ColumnLayout {
        width: parent.width
        spacing: 12
        Label { textFormat: Text.PlainText; text: qsTrId("about.title"); font.bold: true; font.pixelSize: theme.headlineSize }
        GridLayout {
            columns: 2
            columnSpacing: 12
            rowSpacing: 6
            Layout.fillWidth: true
            Label { textFormat: Text.PlainText; text: qsTrId("about.model"); color: theme.secondary; Layout.alignment: Qt.AlignRight | Qt.AlignTop }
            TextEdit { textFormat: TextEdit.PlainText; text: root.model[0] || ""; readOnly: true; selectByMouse: true; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Label { textFormat: Text.PlainText; text: qsTrId("about.licence"); color: theme.secondary; Layout.alignment: Qt.AlignRight | Qt.AlignTop }
            TextEdit { textFormat: TextEdit.PlainText; text: root.model[1] || ""; readOnly: true; selectByMouse: true; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Label { textFormat: Text.PlainText; text: qsTrId("about.attribution"); color: theme.secondary; Layout.alignment: Qt.AlignRight | Qt.AlignTop }
            TextEdit { textFormat: TextEdit.PlainText; text: root.model[2] || ""; readOnly: true; selectByMouse: true; wrapMode: Text.Wrap; Layout.fillWidth: true }
        }
        Label { textFormat: Text.PlainText; text: qsTrId("about.privacy"); color: theme.secondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
        RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                text: qsTrId("about.close")
                highlighted: true
                onClicked: root.close()
                focus: true
            }
        }
    }
}
