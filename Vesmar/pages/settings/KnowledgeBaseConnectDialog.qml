import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The connect sheet of the knowledge base: the form (address, label, place, key, the
// server's stores), then the notice of what will be sent and where. Shown while the pane
// holds a sheet presenter; Escape or Cancel closes it without storing anything.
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
        enabled: root.visible && root.sheet && !root.sheet.showsNotice && root.sheet.canContinue
        onActivated: root.sheet.continueToNotice()
    }

    contentItem: Loader {
        active: root.sheet !== null
        sourceComponent: root.sheet && root.sheet.showsNotice ? notice : form
    }

    Component {
        id: form
        ColumnLayout {
            spacing: 14
            Label {
                text: qsTrId("kb.connectTitle")
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: theme.headlineSize
            }
            GridLayout {
                columns: 2
                columnSpacing: 12
                rowSpacing: 8
                Layout.fillWidth: true
                Label { text: qsTrId("server.address"); textFormat: Text.PlainText }
                TextField {
                    Layout.fillWidth: true
                    // An example, shown as written.
                    placeholderText: "http://knowledge.local:8086"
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
                TextField {
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    // Past what any request can carry, so a key too long is said as such rather
                    // than cut at the field's own 32767 characters and sent cut.
                    maximumLength: 2097152
                    placeholderText: qsTrId("server.keyPrompt")
                    text: root.sheet.key
                    onTextEdited: root.sheet.key = text
                }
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
                        text: qsTrId("kb.ask")
                        enabled: root.sheet.canAsk
                        onClicked: root.sheet.ask()
                    }
                }
                RowLayout {
                    visible: root.sheet.listing === "asking"
                    spacing: 6
                    Layout.alignment: Qt.AlignHCenter
                    BusyIndicator { running: visible; implicitWidth: 18; implicitHeight: 18 }
                    Label { text: qsTrId("kb.asking"); textFormat: Text.PlainText; color: theme.secondary }
                }
                RowLayout {
                    visible: root.sheet.listing === "failed"
                    spacing: 8
                    Layout.fillWidth: true
                    WarningLine { text: root.sheet.listingFailure }
                    Button {
                        text: qsTrId("model.retry")
                        onClicked: root.sheet.ask()
                    }
                }
                ColumnLayout {
                    visible: root.sheet.listing === "listed"
                    spacing: 8
                    Layout.fillWidth: true
                    Footnote {
                        visible: root.sheet.storesEmpty
                        text: qsTrId("kb.storesNone")
                    }
                    SettingsRow {
                        visible: !root.sheet.storesEmpty
                        label: qsTrId("kb.store")
                        MenuPicker {
                            entries: root.sheet.storeEntries
                            current: root.sheet.picked
                            onPicked: value => root.sheet.picked = value
                        }
                    }
                    Footnote {
                        visible: root.sheet.storesMore
                        text: qsTrId("kb.storesMore")
                    }
                    RowLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        Label { text: qsTrId("kb.newStore"); textFormat: Text.PlainText }
                        TextField {
                            Layout.fillWidth: true
                            placeholderText: qsTrId("kb.newStorePrompt")
                            text: root.sheet.newStore
                            onTextEdited: root.sheet.newStore = text
                        }
                        BusyIndicator {
                            visible: root.sheet.creating
                            running: visible
                            implicitWidth: 18
                            implicitHeight: 18
                        }
                        Button {
                            text: qsTrId("kb.create")
                            enabled: root.sheet.canCreate
                            onClicked: root.sheet.create()
                        }
                    }
                    WarningLine {
                        visible: root.sheet.createError !== ""
                        text: root.sheet.createError
                    }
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
                    text: qsTrId("kb.continue")
                    highlighted: true
                    enabled: root.sheet.canContinue
                    onClicked: root.sheet.continueToNotice()
                }
            }
        }
    }

    Component {
        id: notice
        ColumnLayout {
            spacing: 12
            Label {
                text: qsTrId("kb.noticeTitle")
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: theme.headlineSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                text: qsTrId("kb.noticeWhat")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: destination.implicitHeight + 20
                radius: 6
                color: theme.noticeBackground
                ColumnLayout {
                    id: destination
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 4
                    Label {
                        text: root.sheet.baseLabel
                        textFormat: Text.PlainText
                        font.bold: true
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    SelectableText {
                        text: root.sheet.baseAddress
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: theme.calloutSize
                        Layout.fillWidth: true
                    }
                    PlaceLabel {
                        symbol: root.sheet.placeSymbol
                        text: root.sheet.placeText
                    }
                }
            }
            Label {
                text: root.sheet.whereText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Footnote { text: qsTrId("kb.noticeNothingNow") }
            WarningLine {
                visible: root.sheet.saveError !== ""
                text: root.sheet.saveError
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
                    text: qsTrId("kb.connectConfirm")
                    highlighted: true
                    onClicked: root.sheet.connectBase()
                }
            }
        }
    }
}
