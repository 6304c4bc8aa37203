import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// How many people spoke, then the speakers analysis; the speaker model's download first
// when it is not on this computer.
Popup {
    id: root
    required property var controls
    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 420
    padding: 20
    closePolicy: Popup.CloseOnEscape
    visible: controls.showing
    onClosed: controls.showing = false

    ColumnLayout {
        width: parent.width
        spacing: 14
        Label { text: qsTrId("speakers.title"); font.bold: true; font.pixelSize: theme.headlineSize }
        Label { textFormat: Text.PlainText; text: root.controls.question; wrapMode: Text.Wrap; Layout.fillWidth: true }
        MenuPicker {
            entries: root.controls.peopleOptions.map(option => ({text: option.text, value: String(option.value),
                                                                 divider: option.divider}))
            current: String(root.controls.people)
            Accessible.name: root.controls.question
            onPicked: value => root.controls.people = Number(value)
        }
        Label {
            textFormat: Text.PlainText
            text: root.controls.note
            wrapMode: Text.Wrap
            font.pixelSize: theme.calloutSize
            color: theme.secondary
            Layout.fillWidth: true
        }
        RowLayout {
            visible: root.controls.warnsAgain
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon { symbol: "exclamationmark.triangle"; color: theme.tint("orange"); Layout.alignment: Qt.AlignTop }
            Label {
                text: qsTrId("speakers.againWarning")
                wrapMode: Text.Wrap
                color: theme.tint("orange")
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            visible: root.controls.needsModel
            Layout.fillWidth: true
            spacing: 6
            Label { text: qsTrId("speakers.needsModel"); wrapMode: Text.Wrap; Layout.fillWidth: true }
            SpeakerModelDownloadRow { controls: root.controls }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button { text: qsTrId("consent.cancel"); onClicked: root.controls.showing = false }
            Button {
                text: qsTrId("speakers.start")
                enabled: root.controls.canStart
                highlighted: true
                onClicked: root.controls.start()
            }
        }
    }
}
