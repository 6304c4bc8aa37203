import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The Models pane: the offline note, the set-aside notice and which model does each job.
SettingsPaneFrame {
    id: pane
    required property var models
    Theme { id: theme }

    Repeater {
        model: pane.models.notices
        delegate: NoticeRow {
            required property var modelData
            notice: modelData
            Layout.fillWidth: true
            onAct: (action, argument) => pane.models.act(action, argument)
        }
    }

    FormSection {
        header: qsTrId("models.roles")
        footnote: qsTrId("models.rolesNote")
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                RoleName { text: qsTrId("models.role.live") }
                SymbolIcon { symbol: "lock"; color: theme.secondary }
                Label {
                    text: pane.models.liveModel
                    textFormat: Text.PlainText
                    color: theme.secondary
                }
            }
            Footnote { text: qsTrId("models.roleWhen.live") }
        }
        Repeater {
            model: pane.models.roles
            delegate: ColumnLayout {
                id: role
                required property var modelData
                spacing: 6
                Layout.fillWidth: true
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    RoleName { text: role.modelData.name }
                    MenuPicker {
                        entries: role.modelData.entries
                        current: role.modelData.current
                        Layout.maximumWidth: 280
                        onPicked: value => pane.models.setDefaultModel(role.modelData.role, value)
                    }
                }
                Footnote {
                    text: role.modelData.when
                    Layout.topMargin: -4
                }
                Repeater {
                    model: role.modelData.languages
                    delegate: SettingsRow {
                        required property var modelData
                        Layout.leftMargin: 16
                        label: modelData.name
                        Label {
                            text: modelData.model
                            textFormat: Text.PlainText
                            color: theme.secondary
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    Button {
                        text: qsTrId("models.assignLanguage")
                        onClicked: pane.models.act("assignLanguage", role.modelData.role)
                    }
                }
            }
        }
    }
    // The roles section's footer has a second note.
    Footnote {
        text: qsTrId("models.liveStays")
        Layout.leftMargin: 4
        Layout.topMargin: -12
    }

    SavedModelsSection {
        section: pane.models.savedModels
    }

    // One line, so the row keeps the height of its controls.
    FormSection {
        header: qsTrId("models.servers")
        footnote: qsTrId("models.serversNote")
        Label {
            visible: pane.models.servers.length === 0
            text: qsTrId("models.noServers")
            textFormat: Text.PlainText
            color: theme.secondary
        }
        Repeater {
            model: pane.models.servers
            delegate: ColumnLayout {
                id: server
                required property var modelData
                spacing: 4
                Layout.fillWidth: true
                RowLayout {
                    spacing: 8
                    opacity: server.modelData.dimmed ? 0.55 : 1
                    Layout.fillWidth: true
                    // A plain column: a wrapping line inside nested layouts leaves the
                    // delegate its unwrapped height, and the next server is drawn over it.
                    Column {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            width: parent.width
                            text: server.modelData.address
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            PlainToolTip { visible: addressHover.hovered; text: server.modelData.address }
                            HoverHandler { id: addressHover }
                        }
                        Label {
                            width: parent.width
                            text: server.modelData.detail
                            textFormat: Text.PlainText
                            font.pixelSize: theme.calloutSize
                            color: theme.secondary
                            // Beside two buttons the line is short: it wraps.
                            wrapMode: Text.Wrap
                        }
                        PlaceLabel {
                            symbol: server.modelData.placeSymbol
                            text: server.modelData.placeText
                        }
                        LinkButton {
                            text: qsTrId("models.checkServer")
                            enabled: server.modelData.check !== "checking"
                            onClicked: pane.models.act("checkServer", server.modelData.id)
                        }
                    }
                    Button {
                        text: qsTrId("models.changeModels")
                        visible: pane.models.sheets.canAddServers
                        Layout.alignment: Qt.AlignTop
                        onClicked: pane.models.act("changeModels", server.modelData.id)
                    }
                    Button {
                        text: qsTrId("models.removeServer")
                        Layout.alignment: Qt.AlignTop
                        onClicked: pane.models.act("removeServer", server.modelData.id)
                    }
                }
                RowLayout {
                    visible: server.modelData.check === "checking"
                    spacing: 6
                    BusyIndicator { running: visible; implicitWidth: 18; implicitHeight: 18 }
                    Label {
                        text: server.modelData.checkText
                        textFormat: Text.PlainText
                        color: theme.secondary
                    }
                }
                WarningLine {
                    visible: server.modelData.check === "answered" || server.modelData.check === "failed"
                    symbol: server.modelData.check === "answered" ? "checkmark.circle" : "exclamationmark.triangle"
                    tint: server.modelData.check === "answered" ? "green" : "orange"
                    text: server.modelData.checkText
                }
                WarningLine {
                    visible: server.modelData.missingText !== ""
                    text: server.modelData.missingText
                }
                WarningLine {
                    visible: server.modelData.removeFailed
                    text: qsTrId("models.removeKeyFailed")
                }
            }
        }
        // Only with a connection and a key store can a server be asked and saved; only
        // with an Ollama service is this computer's Ollama offered.
        RowLayout {
            visible: pane.models.sheets.canAddServers || pane.models.canOfferOllama
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                visible: pane.models.canOfferOllama
                text: qsTrId("models.useOllama")
                onClicked: pane.models.act("useOllama", "")
            }
            Button {
                visible: pane.models.sheets.canAddServers
                text: qsTrId("models.addServer")
                onClicked: pane.models.act("addServer", "")
            }
        }
    }
    OllamaOfferDialog {
        visible: pane.models.ollamaOffer !== null
        sheet: pane.models.ollamaOffer
    }
    AddServerDialog { sheet: pane.models.sheets.addServer }
    ServerModelsDialog { sheet: pane.models.sheets.serverModels }
    LanguageAssignmentDialog { sheet: pane.models.sheets.languages }
    ConfirmDialog {
        showing: pane.models.askingRemoval
        title: pane.models.removalTitle
        message: pane.models.removalMessage
        confirmText: qsTrId("models.removeServer")
        onConfirmed: pane.models.act("confirmRemoveServer", "")
        onCanceled: pane.models.act("cancelRemoveServer", "")
    }

    component RoleName: Label {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.minimumWidth: Math.min(implicitWidth, 150)
    }
}
