import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The offer to let this computer's Ollama write the extracts: the question, the pick of a
// model or the install of the proposed one, and the offer to move the built-in model to the
// Trash. It never closes itself: its creator removes it when the sheet ends.
Popup {
    id: root
    property var sheet: null
    readonly property string step: sheet ? sheet.step : ""
    readonly property string detection: sheet ? sheet.detection : ""
    Theme { id: theme }
    modal: true
    // Takes the keys, so Tab, Space and Escape work in it.
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 520
    padding: 0
    closePolicy: Popup.NoAutoClose

    function act(action, argument) {
        if (root.sheet)
            root.sheet.act(action, argument === undefined ? "" : argument)
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        ColumnLayout {
            spacing: 14
            Layout.fillWidth: true
            Layout.margins: 20

            // The question.
            FormSection {
                visible: root.step === "question"
                header: qsTrId("ollama.title")
                footnote: qsTrId("ollama.roles") + " " + qsTrId("ollama.later")
                Label {
                    text: qsTrId("ollama.question")
                    textFormat: Text.PlainText
                    font.bold: true
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Label {
                    text: qsTrId("ollama.benefit")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            // The detection and the pick.
            FormSection {
                visible: root.step === "models"
                header: qsTrId("ollama.title")
                footnote: root.detection === "running" || root.detection === "notRunning" ? qsTrId("ollama.roles") : ""
                RowLayout {
                    visible: root.detection === "checking"
                    spacing: 6
                    BusyIndicator { running: visible; implicitWidth: 18; implicitHeight: 18 }
                    Label {
                        text: qsTrId("ollama.checking")
                        textFormat: Text.PlainText
                        color: theme.secondary
                    }
                }
                Label {
                    visible: root.detection === "notFound"
                    text: qsTrId("ollama.notFound")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                RowLayout {
                    visible: root.detection === "notRunning"
                    spacing: 8
                    Layout.fillWidth: true
                    SymbolIcon {
                        symbol: "exclamationmark.triangle"
                        color: theme.tint("orange")
                        Layout.alignment: Qt.AlignTop
                    }
                    Label {
                        text: qsTrId("ollama.notRunning")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Button {
                        text: qsTrId("ollama.checkAgain")
                        onClicked: root.act("checkAgain")
                    }
                }
                RowLayout {
                    visible: root.detection === "running"
                    spacing: 8
                    Layout.fillWidth: true
                    Label {
                        readonly property bool none: root.sheet ? root.sheet.models.length === 0 : true
                        text: none ? qsTrId("ollama.noModel") : qsTrId("ollama.pick")
                        textFormat: Text.PlainText
                        font.bold: !none
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    LinkButton {
                        text: qsTrId("ollama.checkAgain")
                        enabled: root.sheet ? !root.sheet.installing : false
                        onClicked: root.act("checkAgain")
                    }
                }
                Repeater {
                    model: root.detection === "running" && root.sheet ? root.sheet.models : []
                    delegate: AbstractButton {
                        id: modelButton
                        required property var modelData
                        enabled: !root.sheet.installing
                        checkable: false
                        Accessible.role: Accessible.RadioButton
                        Accessible.checked: modelData.picked
                        Accessible.name: modelData.name
                        Layout.fillWidth: true
                        onClicked: root.act("pick", modelData.name)
                        contentItem: RowLayout {
                            spacing: 8
                            opacity: modelButton.enabled ? 1 : 0.5
                            SymbolIcon {
                                symbol: modelButton.modelData.picked ? "largecircle.fill.circle" : "circle"
                                color: modelButton.modelData.picked ? theme.accent : theme.secondary
                            }
                            Label {
                                text: modelButton.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Label {
                                visible: text !== ""
                                text: modelButton.modelData.size
                                textFormat: Text.PlainText
                                font.family: "DejaVu Sans Mono"
                                color: theme.secondary
                            }
                        }
                        background: Item {}
                    }
                }
            }

            // The install of the proposed model.
            FormSection {
                visible: root.step === "models" && root.sheet !== null && root.sheet.showsInstall
                footnote: qsTrId("ollama.installNote")
                WarningLine {
                    visible: root.sheet !== null && root.sheet.install === "failed"
                    text: root.sheet ? root.sheet.installFailure : ""
                }
                ColumnLayout {
                    visible: root.sheet !== null && root.sheet.install === "running"
                    spacing: 6
                    Layout.fillWidth: true
                    Label {
                        text: root.sheet ? root.sheet.installText : ""
                        textFormat: Text.PlainText
                        font.family: "DejaVu Sans Mono"
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    ProgressBar {
                        from: 0; to: 1
                        indeterminate: root.sheet ? root.sheet.installProgress < 0 : true
                        value: root.sheet ? Math.max(0, root.sheet.installProgress) : 0
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Item { Layout.fillWidth: true }
                        Button {
                            text: qsTrId("consent.cancel")
                            onClicked: root.act("cancelInstall")
                        }
                    }
                }
                RowLayout {
                    visible: root.sheet !== null && root.sheet.install !== "running"
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    Button {
                        text: root.sheet ? root.sheet.installButton : ""
                        onClicked: root.act("install")
                    }
                }
            }

            // After the save: the built-in model to the Trash, or kept.
            FormSection {
                visible: root.step === "cleanup"
                header: qsTrId("ollama.title")
                footnote: qsTrId("ollama.cleanupNote")
                Label {
                    text: root.sheet ? root.sheet.savedText : ""
                    textFormat: Text.PlainText
                    font.bold: true
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Label {
                    text: root.sheet ? root.sheet.cleanupText : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                WarningLine {
                    visible: root.sheet !== null && root.sheet.trashFailed
                    text: qsTrId("ollama.trashFailed")
                }
            }
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            Item { Layout.fillWidth: true }
            // The question.
            Button {
                visible: root.step === "question"
                text: root.sheet ? root.sheet.declineText : ""
                onClicked: root.act("decline")
            }
            Button {
                visible: root.step === "question"
                text: qsTrId("models.useOllama")
                highlighted: true
                onClicked: root.act("useOllama")
            }
            // The models.
            Button {
                visible: root.step === "models" && root.sheet !== null && root.sheet.canDecline
                text: qsTrId("ollama.back")
                enabled: root.sheet ? !root.sheet.installing || root.detection === "notFound" : false
                onClicked: root.act("back")
            }
            Button {
                visible: root.step === "models" && root.detection !== "notFound" && root.sheet !== null && !root.sheet.canDecline
                text: qsTrId("consent.cancel")
                onClicked: root.act("cancel")
            }
            Button {
                visible: root.step === "models" && root.detection === "notFound"
                text: qsTrId("about.close")
                highlighted: true
                onClicked: root.act("cancel")
            }
            Button {
                visible: root.step === "models" && root.detection !== "notFound"
                text: qsTrId("ollama.use")
                highlighted: true
                enabled: root.sheet ? root.sheet.canUse : false
                onClicked: root.act("use")
            }
            // The cleanup.
            Button {
                visible: root.step === "cleanup"
                text: qsTrId("ollama.trash")
                enabled: root.sheet ? root.sheet.canTrash : false
                onClicked: root.act("trash")
            }
            Button {
                visible: root.step === "cleanup"
                text: qsTrId("ollama.keep")
                highlighted: true
                onClicked: root.act("keep")
            }
        }
    }

    Shortcut {
        sequence: "Escape"
        enabled: root.visible && root.sheet !== null
            && (root.step === "question" || (root.step === "models" && root.detection !== "notFound" && !root.sheet.canDecline))
        onActivated: root.act(root.step === "question" ? "decline" : "cancel")
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && root.sheet !== null
        onActivated: {
            if (root.step === "question")
                root.act("useOllama")
            else if (root.step === "cleanup")
                root.act("keep")
            else if (root.detection === "notFound")
                root.act("cancel")
            else if (root.sheet.canUse)
                root.act("use")
        }
    }
}
