import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The extracts tab of a meeting page. Give it the page's ExtractsPanel presenter:
//   ExtractsPanelView { panel: page.extractsPanel }
// Everything shown and every rule is the presenter's; this file lays out and forwards.
ScrollView {
    id: root
    required property var panel
    Theme { id: theme }
    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: root.availableWidth
        spacing: 10

        // A failed read: its reason, then a refused change kept for the meeting.
        Label {
            visible: root.panel.state === "failed"
            text: root.panel.loadProblem
            textFormat: Text.PlainText
            color: theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        BusyIndicator {
            visible: root.panel.state === "loading"
            running: visible
            implicitWidth: 24
            implicitHeight: 24
        }

        // Goal field.
        RowLayout {
            visible: root.panel.state === "document"
            spacing: 6
            Layout.fillWidth: true
            Label {
                text: qsTrId("extracts.goal")
                font.pixelSize: theme.calloutSize
                font.weight: Font.DemiBold
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 4
            }
            TextArea {
                id: goalField
                Layout.fillWidth: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                placeholderText: qsTrId("extracts.goalPrompt")
                font.pixelSize: theme.calloutSize
                Accessible.name: qsTrId("extracts.goal")
                // Not bound to the panel's text: a binding would break with the first key. The
                // panel keeps what is typed, so the draft outlives this view and reaches the
                // meeting it was typed for however the page is left.
                function showGoal() {
                    if (text !== root.panel.goalText)
                        text = root.panel.goalText
                }
                Component.onCompleted: showGoal()
                Connections {
                    target: root.panel
                    function onGoalTextChanged() { goalField.showGoal() }
                }
                onTextChanged: root.panel.goalText = text
                Keys.onReturnPressed: root.panel.submitGoal(text)
                onActiveFocusChanged: if (!activeFocus) root.panel.leaveGoal(text)
            }
        }

        ExtractsPassNoticeView {
            visible: root.panel.state === "document" && root.panel.passNotice.notices.length > 0
            notice: root.panel.passNotice
            Layout.fillWidth: true
        }

        Repeater {
            model: root.panel.notices
            delegate: NoticeRow {
                required property var modelData
                notice: modelData
                Layout.fillWidth: true
                onAct: (action, argument) => root.panel.act(action, argument)
            }
        }

        // Plan form.
        Rectangle {
            visible: root.panel.showsPlan
            Layout.fillWidth: true
            radius: 8
            color: Qt.rgba(0.85, 0.85, 0.88, 0.35)
            implicitHeight: plan.implicitHeight + 28
            ColumnLayout {
                id: plan
                anchors.fill: parent
                anchors.margins: 14
                spacing: 10
                Label { text: qsTrId("extracts.planTitle"); font.bold: true; font.pixelSize: theme.headlineSize }
                Label {
                    text: qsTrId("extracts.planNote")
                    color: theme.secondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: root.panel.planOptions
                        delegate: CheckBox {
                            id: option
                            required property var modelData
                            width: Math.max(150, implicitWidth)
                            text: modelData.name
                            checked: modelData.checked
                            onToggled: root.panel.setChosen(modelData.id, checked)
                            // A template's name is the user's: never markup.
                            contentItem: Label {
                                leftPadding: option.indicator.width + option.spacing
                                verticalAlignment: Text.AlignVCenter
                                text: option.text
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }
                Label {
                    text: root.panel.planModelText
                    textFormat: Text.PlainText
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                }
                Button {
                    text: qsTrId("extracts.prepare")
                    highlighted: true
                    enabled: root.panel.canPrepare
                    onClicked: root.panel.prepare()
                }
                Label {
                    visible: root.panel.needsFinal
                    text: root.panel.needsFinalText
                    textFormat: Text.PlainText
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                }
            }
        }

        // Extracts section: header, actions, versions, notes and lines.
        RowLayout {
            visible: root.panel.showsExtracts
            spacing: 8
            TabBar {
                id: header
                currentIndex: root.panel.selectedIndex
                Accessible.name: qsTrId("extracts.title")
                Repeater {
                    model: root.panel.tabs
                    delegate: PlainTabButton {
                        required property var modelData
                        width: implicitWidth
                        text: modelData.name
                        onClicked: root.panel.select(modelData.id)
                    }
                }
            }
            Button {
                text: qsTrId("extracts.new")
                enabled: root.panel.canCreate
                onClicked: root.panel.creating = true
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            visible: root.panel.showsExtracts
            spacing: 8
            Button {
                text: qsTrId("extracts.copy")
                icon.source: "image://icon/doc.on.doc/202020"
                onClicked: root.panel.copy()
            }
            Button {
                text: qsTrId("files.showInFinder")
                onClicked: root.panel.showInFileManager()
            }
            Button {
                text: qsTrId("extracts.regenerate") + "  \u25BE"
                icon.source: "image://icon/arrow.triangle.2.circlepath/202020"
                enabled: root.panel.canRegenerate
                onClicked: regenerateMenu.popup()
                PlainMenu {
                    id: regenerateMenu
                    PlainMenuItem { text: qsTrId("extracts.regenerateHeader"); enabled: false }
                    Repeater {
                        model: root.panel.regenerateEntries
                        delegate: PlainMenuItem {
                            required property var modelData
                            text: modelData.text + "\n" + modelData.place
                            enabled: modelData.enabled
                            onTriggered: root.panel.regenerate(modelData.id)
                        }
                    }
                    MenuSeparator {}
                    PlainMenuItem { text: qsTrId("extracts.regenerateNote"); enabled: false }
                }
            }
        }
        ColumnLayout {
            visible: root.panel.showsExtracts && root.panel.versions.length > 1
            spacing: 8
            Layout.fillWidth: true
            Flickable {
                Layout.fillWidth: true
                implicitHeight: chips.implicitHeight
                contentWidth: chips.implicitWidth
                clip: true
                Row {
                    id: chips
                    spacing: 8
                    Repeater {
                        model: root.panel.versions
                        delegate: Rectangle {
                            required property var modelData
                            width: Math.min(280, Math.max(200, chip.implicitWidth + 20))
                            height: chip.implicitHeight + 14
                            radius: 8
                            color: modelData.shown ? Qt.rgba(0.17, 0.44, 0.84, 0.1) : "transparent"
                            border.color: modelData.shown ? theme.accent : theme.separator
                            ColumnLayout {
                                id: chip
                                x: 10; y: 7
                                width: parent.width - 20
                                spacing: 3
                                RowLayout {
                                    spacing: 6
                                    Label { textFormat: Text.PlainText; text: modelData.header; font.weight: Font.DemiBold; font.pixelSize: theme.calloutSize }
                                    ExtractBadge { visible: modelData.standing; text: qsTrId("extracts.standing"); tint: "green" }
                                    ExtractBadge { visible: modelData.offMac; text: qsTrId("row.offMac"); tint: "purple" }
                                }
                                Label {
                                    text: modelData.modelLine
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                    font.pixelSize: theme.calloutSize
                                    color: theme.secondary
                                }
                                Label {
                                    text: modelData.dateLine
                                    textFormat: Text.PlainText
                                    font.pixelSize: theme.calloutSize
                                    color: theme.secondary
                                }
                            }
                            TapHandler { onTapped: root.panel.showVersion(modelData.number) }
                        }
                    }
                }
            }
            RowLayout {
                spacing: 8
                Button {
                    text: qsTrId("extracts.makeStanding")
                    enabled: root.panel.canMakeStanding
                    onClicked: root.panel.makeStanding()
                }
                Button {
                    text: qsTrId("extracts.compare")
                    checkable: true
                    checked: root.panel.comparing
                    onToggled: root.panel.comparing = checked
                }
            }
            Label {
                visible: !root.panel.comparing
                text: qsTrId("extracts.standingNote")
                font.pixelSize: theme.calloutSize
                color: theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        NoticeRow {
            visible: root.panel.showsExtracts && root.panel.readFromFile
            Layout.fillWidth: true
            notice: ({symbol: "doc.badge.ellipsis", tint: "secondary",
                      items: [{kind: "text", text: qsTrId("extracts.readFromFile"), bold: false, secondary: false, mono: false, tint: ""}]})
        }
        NoticeRow {
            visible: root.panel.showsExtracts && root.panel.transcriptChanged
            Layout.fillWidth: true
            notice: ({symbol: "info.circle", tint: "secondary",
                      items: [{kind: "text", text: qsTrId("extracts.transcriptChanged"), bold: false, secondary: false, mono: false, tint: ""}]})
        }
        ExtractLinesView {
            visible: root.panel.showsExtracts && root.panel.editor !== null
            editor: root.panel.editor
            Layout.fillWidth: true
        }
        RowLayout {
            visible: root.panel.showsExtracts && root.panel.comparison.length > 0
            spacing: 16
            Layout.fillWidth: true
            Repeater {
                model: root.panel.comparison
                delegate: ColumnLayout {
                    required property var modelData
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    RowLayout {
                        spacing: 6
                        Label { textFormat: Text.PlainText; text: modelData.header; font.weight: Font.DemiBold; font.pixelSize: theme.calloutSize }
                        ExtractBadge { visible: modelData.standing; text: qsTrId("extracts.standing"); tint: "green" }
                        ExtractBadge { visible: modelData.offMac; text: qsTrId("row.offMac"); tint: "purple" }
                    }
                    ExtractLinesView {
                        rows: modelData.rows
                        Layout.fillWidth: true
                        Layout.minimumHeight: 140
                        onPlay: (seconds) => root.panel.playAt(seconds)
                    }
                }
            }
        }
        Label {
            visible: root.panel.showsExtracts && root.panel.noSourceNote
            text: qsTrId("extracts.noSourceNote")
            font.pixelSize: theme.calloutSize
            color: theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Item { Layout.fillHeight: true }
    }

    // The plan form's default action.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && root.panel.showsPlan && root.panel.canPrepare && !root.panel.creating
        onActivated: root.panel.prepare()
    }

    NewExtractDialog {
        sheet: root.panel.sheet
        showing: root.panel.creating
    }
}
