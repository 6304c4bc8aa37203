import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The models a server listed: a tick to save each and the kind it is saved as. Names come
// from the server: plain text.
ColumnLayout {
    id: root
    required property var sheet
    Theme { id: theme }
    spacing: 6
    Layout.fillWidth: true

    Label {
        visible: root.sheet.found.length === 0
        text: qsTrId("server.listsNone")
        textFormat: Text.PlainText
        color: theme.secondary
    }
    Label {
        visible: root.sheet.found.length > 0
        text: root.sheet.listsText
        textFormat: Text.PlainText
        font.bold: true
    }
    ScrollView {
        id: scroller
        visible: root.sheet.found.length > 0
        clip: true
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(rows.implicitHeight, 320)
        ScrollBar.vertical.policy: rows.implicitHeight > 320 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        ColumnLayout {
            id: rows
            width: scroller.availableWidth
            spacing: 0
            Repeater {
                model: root.sheet.found
                delegate: ColumnLayout {
                    id: entry
                    required property var modelData
                    required property int index
                    spacing: 0
                    Layout.fillWidth: true
                    Rectangle {
                        visible: entry.index > 0
                        color: theme.separator
                        implicitHeight: 1
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        PlainCheckBox {
                            id: tick
                            text: entry.modelData.name
                            checked: entry.modelData.save
                            enabled: entry.modelData.fitsRole
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            onToggled: root.sheet.setSave(entry.modelData.name, checked)
                        }
                        MenuPicker {
                            entries: root.sheet.kindEntries
                            current: entry.modelData.kind
                            enabled: entry.modelData.save
                            Accessible.name: qsTrId("models.kindLabel")
                            onPicked: value => root.sheet.setKind(entry.modelData.name, value)
                        }
                    }
                    Footnote {
                        visible: !entry.modelData.listed
                        text: qsTrId("serverModels.notListed")
                        Layout.leftMargin: tick.indicator ? tick.indicator.width + tick.spacing + tick.leftPadding : 0
                        Layout.topMargin: -6
                        Layout.bottomMargin: 6
                    }
                }
            }
        }
    }
    Footnote {
        visible: root.sheet.showsNoRoleNote
        text: qsTrId("server.noRoleNote")
    }
}
