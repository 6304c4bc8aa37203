import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sheet that saves a model server: address, label, where it runs and an optional key,
// then the models the server lists when asked. Shown while the pane holds its presenter;
// Escape or Cancel closes it without saving anything.
Popup {
    id: root
    property var sheet: null
    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 520
    padding: 20
    visible: root.sheet !== null
    closePolicy: Popup.CloseOnEscape
    onClosed: if (root.sheet) root.sheet.cancel()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && root.sheet && root.sheet.canSave
        onActivated: root.sheet.save()
    }

    contentItem: Loader {
        active: root.sheet !== null
        sourceComponent: ColumnLayout {
            spacing: 14
            GridLayout {
                columns: 2
                columnSpacing: 12
                rowSpacing: 8
                Layout.fillWidth: true
                Label { text: qsTrId("server.address"); textFormat: Text.PlainText }
                TextField {
                    Layout.fillWidth: true
                    // An example, shown as written.
                    placeholderText: "http://models.local:8080/v1"
                    text: root.sheet.address
                    onTextEdited: root.sheet.address = text
                    Component.onCompleted: forceActiveFocus()
                }
                Label { text: qsTrId("server.label"); textFormat: Text.PlainText }
                TextField {
                    Layout.fillWidth: true
                    placeholderText: qsTrId("server.labelPrompt")
                    text: root.sheet.label
                    onTextEdited: root.sheet.label = text
                }
                Label { text: qsTrId("server.place"); textFormat: Text.PlainText }
                Item {
                    implicitHeight: Math.max(thisComputer.implicitHeight, placePicker.implicitHeight)
                    Layout.fillWidth: true
                    PlaceLabel {
                        id: thisComputer
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.sheet.onThisComputer
                        symbol: "laptopcomputer"
                        text: qsTrId("models.place.thisMac")
                    }
                    MenuPicker {
                        id: placePicker
                        visible: !root.sheet.onThisComputer
                        entries: root.sheet.placeEntries
                        current: root.sheet.place
                        onPicked: value => root.sheet.place = value
                    }
                }
                Label { text: qsTrId("server.key"); textFormat: Text.PlainText }
                // The key is written to the sheet and never read back from it.
                TextField {
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    // Past what any request can carry, so a key too long is said as such rather
                    // than cut at the field's own 32767 characters and sent cut.
                    maximumLength: 2097152
                    placeholderText: qsTrId("server.keyPrompt")
                    onTextEdited: root.sheet.setKey(text)
                }
            }
            WarningLine {
                visible: root.sheet.alreadySaved !== ""
                text: root.sheet.alreadySaved
            }
            ColumnLayout {
                spacing: 6
                Layout.fillWidth: true
                Footnote { text: qsTrId("server.addressNote") }
                Footnote { text: qsTrId("server.keyNote") }
            }
            FormSection {
                RowLayout {
                    visible: root.sheet.listing === "idle"
                    spacing: 8
                    Layout.fillWidth: true
                    Label {
                        text: root.sheet.askNote
                        textFormat: Text.PlainText
                        color: theme.secondary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Button {
                        text: qsTrId("server.ask")
                        enabled: root.sheet.canAsk
                        onClicked: root.sheet.ask()
                    }
                }
                ModelListingView {
                    visible: root.sheet.listing !== "idle"
                    sheet: root.sheet
                }
                WarningLine {
                    visible: root.sheet.saveError !== ""
                    text: root.sheet.saveError
                }
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Button {
                    text: qsTrId("consent.cancel")
                    onClicked: root.close()
                }
                Button {
                    text: qsTrId("server.save")
                    highlighted: true
                    enabled: root.sheet.canSave
                    onClicked: root.sheet.save()
                }
            }
        }
    }
}
