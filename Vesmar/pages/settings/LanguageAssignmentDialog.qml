import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sheet that gives a role its own model for chosen languages. Every change is stored
// as it is made, so Done (or Escape) only closes it.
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
    onClosed: if (root.sheet) root.sheet.finish()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && root.sheet !== null
        onActivated: root.close()
    }

    contentItem: Loader {
        active: root.sheet !== null
        sourceComponent: ColumnLayout {
            spacing: 14
            FormSection {
                header: root.sheet.title
                footnote: qsTrId("models.rolesNote")
                Label {
                    visible: root.sheet.noLanguages
                    text: qsTrId("models.noLanguages")
                    textFormat: Text.PlainText
                    color: theme.secondary
                }
                Repeater {
                    model: root.sheet.rows
                    delegate: RowLayout {
                        id: row
                        required property var modelData
                        spacing: 8
                        Layout.fillWidth: true
                        Label {
                            text: row.modelData.name
                            textFormat: Text.PlainText
                        }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                        Label {
                            text: row.modelData.model
                            textFormat: Text.PlainText
                            color: theme.secondary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.maximumWidth: 260
                        }
                        Button {
                            text: qsTrId("models.removeAssignment")
                            onClicked: root.sheet.remove(row.modelData.code)
                        }
                    }
                }
            }
            FormSection {
                SettingsRow {
                    label: qsTrId("main.language")
                    MenuPicker {
                        entries: root.sheet.languageEntries
                        current: root.sheet.language
                        onPicked: value => root.sheet.language = value
                    }
                }
                SettingsRow {
                    label: qsTrId("models.model")
                    MenuPicker {
                        entries: root.sheet.modelEntries
                        current: root.sheet.model
                        Layout.maximumWidth: 300
                        onPicked: value => root.sheet.model = value
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    Button {
                        text: qsTrId("models.assign")
                        enabled: root.sheet.canAssign
                        onClicked: root.sheet.assign()
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Button {
                    text: qsTrId("models.done")
                    highlighted: true
                    onClicked: root.close()
                }
            }
        }
    }
}
