import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The Privacy pane: offline mode, the silenced send warnings, the recording consent and the
// remembered voices.
SettingsPaneFrame {
    id: pane
    required property var privacy
    Theme { id: theme }

    FormSection {
        footnote: qsTrId("privacy.offlineNote")
        SettingsRow {
            label: qsTrId("privacy.offline")
            SettingsSwitch {
                checked: pane.privacy.offline
                onToggled: pane.privacy.setOffline(checked)
            }
        }
    }
    // The offline section's footer has a second note.
    Footnote {
        text: qsTrId("privacy.offlineException")
        Layout.leftMargin: 4
        Layout.topMargin: -12
    }
    FormSection {
        footnote: pane.privacy.beforeSendingNote
        SettingsRow {
            label: qsTrId("privacy.beforeSending")
            Label {
                visible: pane.privacy.silenced.length === 0
                text: qsTrId("privacy.asksEveryModel")
                textFormat: Text.PlainText
                color: theme.secondary
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignRight
                Layout.maximumWidth: 280
            }
        }
        Repeater {
            model: pane.privacy.silenced
            delegate: RowLayout {
                required property var modelData
                spacing: 8
                Layout.fillWidth: true
                SymbolIcon { symbol: modelData.symbol; color: theme.secondary }
                Label {
                    text: modelData.label
                    textFormat: Text.PlainText
                    color: theme.secondary
                    elide: Text.ElideRight
                    Layout.maximumWidth: 140
                }
                Label {
                    text: modelData.text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Button {
                    text: qsTrId("privacy.askAgain")
                    onClicked: pane.privacy.askAgain(modelData.id)
                }
            }
        }
    }
    FormSection {
        SettingsRow {
            label: qsTrId("privacy.recordingOthers")
            Label {
                text: pane.privacy.consentText
                textFormat: Text.PlainText
                color: pane.privacy.consentConfirmed ? palette.windowText : theme.secondary
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignRight
                Layout.maximumWidth: 280
            }
        }
    }
    FormSection {
        visible: pane.privacy.showsVoices
        header: qsTrId("privacy.voices")
        footnote: qsTrId("privacy.voicesNote")
        RowLayout {
            visible: pane.privacy.voicesUnreadable
            spacing: 6
            SymbolIcon { symbol: "exclamationmark.triangle"; color: theme.tint("orange") }
            Label {
                text: qsTrId("privacy.voicesUnreadable")
                textFormat: Text.PlainText
                color: theme.tint("orange")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Label {
            visible: !pane.privacy.voicesUnreadable && pane.privacy.voices.length === 0
            text: qsTrId("privacy.voicesNone")
            textFormat: Text.PlainText
            color: theme.secondary
        }
        Repeater {
            model: pane.privacy.voices
            delegate: RowLayout {
                required property var modelData
                spacing: 8
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Label {
                        text: modelData.saved
                        textFormat: Text.PlainText
                        font.pixelSize: theme.calloutSize
                        color: theme.secondary
                    }
                }
                Button {
                    text: qsTrId("privacy.removeVoice")
                    onClicked: pane.privacy.askToRemoveVoice(modelData.id)
                }
            }
        }
        RowLayout {
            visible: pane.privacy.removeFailed
            spacing: 6
            SymbolIcon { symbol: "exclamationmark.triangle"; color: theme.tint("orange") }
            Label {
                text: qsTrId("privacy.removeVoiceFailed")
                textFormat: Text.PlainText
                color: theme.tint("orange")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
    ConfirmDialog {
        showing: pane.privacy.confirmingRemoval
        title: pane.privacy.removalTitle
        message: pane.privacy.removalMessage
        confirmText: qsTrId("privacy.removeVoice")
        onConfirmed: pane.privacy.confirmRemoval()
        onCanceled: pane.privacy.cancelRemoval()
    }
}
