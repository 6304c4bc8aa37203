import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The Knowledge base pane: the notices of the base, the introduction or the connected base
// with its check, and the server copies still to remove. The presenter decides everything.
SettingsPaneFrame {
    id: pane
    required property var kb
    Theme { id: theme }

    Repeater {
        model: pane.kb.notices
        delegate: NoticeRow {
            required property var modelData
            notice: modelData
            Layout.fillWidth: true
            onAct: (action, argument) => pane.kb.act(action, argument)
        }
    }

    FormSection {
        visible: !pane.kb.connected
        header: qsTrId("settings.knowledgeBase")
        Label {
            text: qsTrId("kb.intro")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Footnote { text: qsTrId("kb.introNothingSent") }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                text: qsTrId("kb.connect")
                onClicked: pane.kb.act("connect", "")
            }
        }
    }

    FormSection {
        visible: pane.kb.connected
        header: qsTrId("settings.knowledgeBase")
        footnote: qsTrId("kb.connectedNote")
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    text: pane.kb.baseLabel
                    textFormat: Text.PlainText
                    font.bold: true
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    text: pane.kb.baseAddress
                    textFormat: Text.PlainText
                    font.pixelSize: theme.calloutSize
                    font.family: "DejaVu Sans Mono"
                    color: theme.secondary
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                    PlainToolTip { visible: addressHover.hovered; text: pane.kb.baseAddress }
                    HoverHandler { id: addressHover }
                }
                PlaceLabel {
                    symbol: pane.kb.placeSymbol
                    text: pane.kb.placeText
                }
                LinkButton {
                    visible: !pane.kb.removingCopies
                    text: qsTrId("models.checkServer")
                    enabled: pane.kb.check !== "checking"
                    onClicked: pane.kb.act("check", "")
                }
            }
            Button {
                visible: !pane.kb.removingCopies
                text: qsTrId("kb.disconnect")
                Layout.alignment: Qt.AlignTop
                onClicked: pane.kb.act("disconnect", "")
            }
        }
        SettingsRow {
            label: qsTrId("kb.store")
            Label {
                text: pane.kb.storeTitle
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                Layout.maximumWidth: 260
            }
        }
        WarningLine {
            visible: pane.kb.removingCopies
            symbol: "hourglass"
            tint: "secondary"
            text: qsTrId("kb.disconnecting")
        }
        SettingsRow {
            visible: !pane.kb.removingCopies
            label: qsTrId("kb.inBaseCount")
            Label {
                text: pane.kb.inBaseCount
                textFormat: Text.PlainText
            }
        }
        RowLayout {
            visible: pane.kb.check === "checking"
            spacing: 6
            BusyIndicator {
                running: visible
                implicitWidth: 18
                implicitHeight: 18
            }
            Label {
                text: pane.kb.checkText
                textFormat: Text.PlainText
                color: theme.secondary
            }
        }
        WarningLine {
            visible: pane.kb.check === "failed" || pane.kb.check === "answered"
            symbol: pane.kb.check === "answered" ? "checkmark.circle" : "exclamationmark.triangle"
            tint: pane.kb.check === "answered" ? "green" : "orange"
            text: pane.kb.checkText
        }
        WarningLine {
            visible: pane.kb.disconnectFailed
            text: qsTrId("kb.disconnectFailed")
        }
        RowLayout {
            visible: pane.kb.disconnectProblem !== ""
            spacing: 8
            Layout.fillWidth: true
            WarningLine {
                text: pane.kb.disconnectProblem === "removalsIncomplete" ? qsTrId("kb.disconnectWaitsForList")
                                                                         : qsTrId("kb.disconnectFailed")
            }
            Button {
                visible: pane.kb.disconnectProblem === "keyNotRemoved"
                text: qsTrId("model.retry")
                enabled: !pane.kb.working
                onClicked: pane.kb.act("retry", "")
            }
        }
    }

    FormSection {
        visible: pane.kb.showsRemovals
        header: qsTrId("kb.removals")
        footnote: qsTrId("kb.removalsNote")
        WarningLine {
            visible: pane.kb.removalsNotStored
            text: qsTrId("kb.removalsNotStored")
        }
        Repeater {
            model: pane.kb.removals
            delegate: ColumnLayout {
                required property var modelData
                spacing: 2
                Layout.fillWidth: true
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Label {
                        text: modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Button {
                        visible: modelData.canDrop
                        text: qsTrId("kb.drop")
                        onClicked: pane.kb.act("drop", modelData.id)
                    }
                }
                Label {
                    text: modelData.detail
                    textFormat: Text.PlainText
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    PlainToolTip { visible: detailHover.hovered; text: modelData.address }
                    HoverHandler { id: detailHover }
                }
                WarningLine {
                    visible: modelData.failure !== ""
                    text: modelData.failure
                }
                Footnote {
                    visible: modelData.otherBase
                    text: qsTrId("kb.removalOtherBase")
                }
            }
        }
        WarningLine {
            visible: pane.kb.removalsWait
            symbol: "lock"
            tint: "secondary"
            text: qsTrId("kb.removalsWait")
        }
        RowLayout {
            visible: pane.kb.showsRetry
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                text: qsTrId("model.retry")
                enabled: pane.kb.canRetry
                onClicked: pane.kb.act("retry", "")
            }
        }
    }

    ConfirmDialog {
        showing: pane.kb.askingDisconnect
        title: pane.kb.disconnectTitle
        message: qsTrId("kb.disconnectMessage")
        confirmText: qsTrId("kb.disconnectRemove")
        otherText: qsTrId("kb.disconnectLeave")
        onConfirmed: pane.kb.act("disconnectRemove", "")
        onOther: pane.kb.act("disconnectLeave", "")
        onCanceled: pane.kb.act("cancelDisconnect", "")
    }
    ConfirmDialog {
        showing: pane.kb.askingDrop
        title: pane.kb.dropTitle
        message: pane.kb.dropMessage
        confirmText: qsTrId("kb.dropConfirm")
        onConfirmed: pane.kb.act("confirmDrop", "")
        onCanceled: pane.kb.act("cancelDrop", "")
    }
    KnowledgeBaseConnectDialog {
        sheet: pane.kb.connectSheet
    }
}
