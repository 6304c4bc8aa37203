import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The General pane: interface language, live transcript order, meetings folder, who "this
// is me" is, compression and notifications. The presenter writes every change at once.
SettingsPaneFrame {
    id: pane
    required property var general
    readonly property var me: general.thisIsMe
    Theme { id: theme }
    MeetingsFolderChoice {
        // Beside the sections, not in their column.
        parent: pane
        chooser: pane.general.folderChooser
    }

    FormSection {
        footnote: qsTrId("settings.interfaceLanguage.note")
        SettingsRow {
            label: qsTrId("settings.interfaceLanguage")
            MenuPicker {
                entries: pane.general.languageEntries
                current: pane.general.interfaceLanguage
                onPicked: value => pane.general.setInterfaceLanguage(value)
            }
        }
    }
    FormSection {
        footnote: qsTrId("settings.liveText.note")
        SettingsRow {
            label: qsTrId("settings.liveText")
            MenuPicker {
                entries: pane.general.liveTextEntries
                current: pane.general.liveText
                onPicked: value => pane.general.setLiveText(value)
            }
        }
    }
    FormSection {
        footnote: qsTrId("settings.meetingsFolder.note")
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Label {
                text: qsTrId("settings.meetingsFolder")
                textFormat: Text.PlainText
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            SymbolIcon { symbol: "folder"; color: theme.secondary }
            Label {
                text: pane.general.folderPath
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                horizontalAlignment: Text.AlignRight
                Layout.maximumWidth: 300
            }
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                text: qsTrId("settings.meetingsFolder.showInFinder")
                onClicked: pane.general.act("showFolder", "")
            }
            Button {
                text: qsTrId("settings.meetingsFolder.change")
                enabled: !pane.general.busy
                onClicked: pane.general.act("changeFolder", "")
            }
        }
        Footnote {
            visible: pane.general.importing
            text: qsTrId("settings.meetingsFolder.fixedDuringImport")
        }
        Repeater {
            model: pane.general.folderNotices
            delegate: NoticeRow {
                required property var modelData
                notice: modelData
                bare: true
                Layout.fillWidth: true
                onAct: (action, argument) => pane.general.act(action, argument)
            }
        }
    }
    FormSection {
        footnote: qsTrId("settings.thisIsMe.note")
        SettingsRow {
            label: qsTrId("settings.thisIsMe")
            MenuPicker {
                entries: pane.me.entries
                current: pane.me.choice
                onPicked: value => pane.me.pick(value)
            }
        }
        TextField {
            id: nameField
            visible: pane.me.typing
            placeholderText: qsTrId("settings.thisIsMe.name")
            text: pane.me.name
            onTextEdited: pane.me.setName(text)
            Layout.fillWidth: true
            Connections {
                target: pane.me
                function onFocusName() { nameField.forceActiveFocus() }
            }
        }
    }
    FormSection {
        footnote: qsTrId("settings.compress.note")
        SettingsRow {
            label: qsTrId("settings.compress")
            SettingsSwitch {
                checked: pane.general.compress
                onToggled: pane.general.setCompress(checked)
            }
        }
    }
    FormSection {
        header: qsTrId("notify.section")
        footnote: qsTrId("notify.settings.note")
        SettingsRow {
            label: qsTrId("notify.recordingEnded.switch")
            SettingsSwitch {
                checked: pane.general.notifyRecordingEnded
                onToggled: pane.general.setNotify("recordingEnded", checked)
            }
        }
        SettingsRow {
            label: qsTrId("notify.transcriptReady.switch")
            SettingsSwitch {
                checked: pane.general.notifyTranscriptReady
                onToggled: pane.general.setNotify("transcriptReady", checked)
            }
        }
        SettingsRow {
            label: qsTrId("notify.extractsReady.switch")
            SettingsSwitch {
                checked: pane.general.notifyExtractsReady
                onToggled: pane.general.setNotify("extractsReady", checked)
            }
        }
        NoticeRow {
            visible: pane.general.permissionNotice.symbol !== undefined
            notice: pane.general.permissionNotice.symbol !== undefined ? pane.general.permissionNotice
                                                                       : ({symbol: "", tint: "", items: []})
            bare: true
            Layout.fillWidth: true
            onAct: (action, argument) => pane.general.act(action, argument)
        }
    }
}
