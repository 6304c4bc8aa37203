import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The import form for the chosen file: title, date and meeting language. Start goes through
// the presenter, which checks again that an import may start.
Popup {
    id: root
    required property var page
    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 480
    padding: 20
    closePolicy: Popup.CloseOnEscape
    visible: root.page.showingForm
    onClosed: root.page.cancelForm()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible
        onActivated: root.page.startImport()
    }

    ColumnLayout {
        width: parent.width
        spacing: 14

        Label {
            text: qsTrId("import.heading")
            font.pixelSize: theme.headlineSize
            font.weight: Font.DemiBold
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                SymbolIcon { symbol: "waveform" }
                Label {
                    Layout.fillWidth: true
                    text: root.page.formFile
                    textFormat: Text.PlainText
                    font.bold: true
                    elide: Text.ElideMiddle
                }
            }
            Label {
                Layout.fillWidth: true
                text: qsTrId("import.staysOnMac")
                wrapMode: Text.Wrap
                font.pixelSize: theme.calloutSize
                color: theme.secondary
            }
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            rowSpacing: 10

            Label { text: qsTrId("main.title") }
            TextField {
                Layout.fillWidth: true
                text: root.page.formTitle
                placeholderText: qsTrId("main.titlePrompt")
                Accessible.name: qsTrId("main.title")
                onTextEdited: root.page.formTitle = text
            }

            Label { Layout.alignment: Qt.AlignTop; Layout.topMargin: 6; text: qsTrId("import.date") }
            ColumnLayout {
                spacing: 4
                DateTimePicker {
                    page: root.page
                    Accessible.name: qsTrId("import.date")
                }
                Label {
                    textFormat: Text.PlainText
                    visible: root.page.formDateSource !== ""
                    text: root.page.formDateSource
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                }
                Label {
                    visible: root.page.formDateInFuture
                    text: qsTrId("import.dateInFuture")
                    font.pixelSize: theme.calloutSize
                    color: theme.tint("orange")
                }
            }

            Label { Layout.alignment: Qt.AlignTop; Layout.topMargin: 6; text: qsTrId("main.language") }
            LanguagePicker {
                Layout.fillWidth: true
                picker: root.page.languagePicker
            }
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: root.page.blockedBecause !== ""
            text: root.page.blockedBecause
            wrapMode: Text.Wrap
            font.pixelSize: theme.calloutSize
            color: theme.secondary
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                text: qsTrId("consent.cancel")
                onClicked: root.page.cancelForm()
            }
            Button {
                text: qsTrId("import.transcribe")
                highlighted: true
                enabled: root.page.canStart
                onClicked: root.page.startImport()
            }
        }
    }
}
