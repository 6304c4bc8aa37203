import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The recorder page: the form for the next recording, the start and stop row, the
// notices and the live transcript. Every value and rule is the presenter's.
Item {
    id: root
    required property var page
    property bool tourMode: false
    Theme { id: theme }
    implicitWidth: 480
    implicitHeight: 420

    MeetingsFolderChoice { chooser: root.page.folderChooser }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && !aboutDialog.visible && !root.page.finalNotice.sendWarning.showing
        onActivated: {
            if (root.page.phase === "recording")
                root.page.stop()
            else if ((root.page.phase === "idle" || root.page.phase === "finished") && root.page.canStart)
                root.page.start()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        GridLayout {
            columns: 2
            columnSpacing: 12
            rowSpacing: 8
            Layout.fillWidth: true

            Label { textFormat: Text.PlainText; text: qsTrId("main.microphone"); Layout.alignment: Qt.AlignRight | Qt.AlignVCenter }
            ComboBox {
                id: microphone
                enabled: !root.page.setupLocked
                model: root.page.microphones
                textRole: "label"
                currentIndex: root.page.microphoneIndex
                displayText: currentIndex < 0 ? "" : currentText
                Layout.preferredWidth: 360
                onActivated: index => root.page.chooseMicrophone(index)
                delegate: PlainMenuItem {
                    required property var modelData
                    required property int index
                    width: microphone.width
                    text: modelData.label
                    highlighted: microphone.highlightedIndex === index
                }
            }

            Item { Layout.preferredWidth: 0; Layout.preferredHeight: 0 }
            ColumnLayout {
                enabled: !root.page.setupLocked
                spacing: 2
                Layout.fillWidth: true
                Switch {
                    text: qsTrId("record.call.toggle")
                    checked: root.page.recordsCall
                    onToggled: root.page.recordsCall = checked
                    padding: 0
                }
                RowLayout {
                    visible: root.page.recordsCall
                    spacing: 6
                    ComboBox {
                        id: callSource
                        model: root.page.callSources
                        textRole: "label"
                        Accessible.name: qsTrId("record.call.source")
                        currentIndex: root.page.callSourceIndex
                        Layout.preferredWidth: 240
                        onActivated: index => root.page.chooseCallSource(index)
                        delegate: PlainMenuItem {
                            required property var modelData
                            required property int index
                            width: callSource.width
                            divider: modelData.divider === true
                            text: divider ? "" : modelData.label
                            highlighted: callSource.highlightedIndex === index
                        }
                    }
                    ToolButton {
                        icon.source: "image://icon/arrow.clockwise/000000"
                        PlainToolTip { visible: parent.hovered; text: qsTrId("record.call.refreshApps") }
                        Accessible.name: qsTrId("record.call.refreshApps")
                        onClicked: root.page.refreshCallApps()
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    text: root.page.callNote
                    wrapMode: Text.Wrap
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                    Layout.fillWidth: true
                }
            }

            Label { textFormat: Text.PlainText; text: qsTrId("main.language"); Layout.alignment: Qt.AlignRight | Qt.AlignTop; Layout.topMargin: 6 }
            LanguagePicker {
                enabled: !root.page.setupLocked
                picker: root.page.languagePicker
                Layout.fillWidth: true
            }

            Label { textFormat: Text.PlainText; text: qsTrId("main.title"); Layout.alignment: Qt.AlignRight | Qt.AlignVCenter }
            TextField {
                enabled: !root.page.detailsLocked
                text: root.page.title
                placeholderText: qsTrId("main.titlePrompt")
                Layout.preferredWidth: 360
                onTextEdited: root.page.title = text
                cursorVisible: !root.tourMode && activeFocus
            }

            Label { textFormat: Text.PlainText; text: qsTrId("extracts.goal"); Layout.alignment: Qt.AlignRight | Qt.AlignTop; Layout.topMargin: 6 }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                TextArea {
                    textFormat: TextEdit.PlainText
                    enabled: !root.page.detailsLocked
                    text: root.page.goal
                    placeholderText: qsTrId("extracts.goalPrompt")
                    wrapMode: TextEdit.Wrap
                    Layout.preferredWidth: 360
                    background: Rectangle {
                        color: parent.enabled ? "white" : "transparent"
                        border.color: parent.activeFocus ? theme.accent : "#b4b4b8"
                        radius: 2
                    }
                    Layout.maximumHeight: 3 * font.pixelSize * 1.6 + topPadding + bottomPadding
                    onTextChanged: if (text !== root.page.goal) root.page.goal = text
                }
                Label {
                    textFormat: Text.PlainText
                    text: qsTrId("extracts.goalNote")
                    wrapMode: Text.Wrap
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                    Layout.fillWidth: true
                }
            }

            Label { textFormat: Text.PlainText; text: qsTrId("extracts.choose"); Layout.alignment: Qt.AlignRight | Qt.AlignTop; Layout.topMargin: 4 }
            Flow {
                enabled: !root.page.detailsLocked
                spacing: 4
                Layout.maximumWidth: 360
                Layout.fillWidth: true
                Repeater {
                    model: root.page.extracts
                    delegate: PlainCheckBox {
                        required property var modelData
                        text: modelData.label
                        checked: modelData.chosen
                        padding: 2
                        onToggled: root.page.setExtractChosen(modelData.id, checked)
                    }
                }
            }
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Button {
                visible: root.page.phase !== "recording"
                text: root.page.phase === "stopping" ? qsTrId("record.stopping") : qsTrId("record.start")
                highlighted: true
                enabled: (root.page.phase === "idle" || root.page.phase === "finished") && root.page.canStart
                onClicked: root.page.start()
            }
            Button {
                id: stopButton
                visible: root.page.phase === "recording"
                text: qsTrId("record.stop")
                highlighted: true
                onClicked: root.page.stop()
            }
            BusyIndicator {
                visible: root.page.phase === "starting" || root.page.phase === "stopping"
                running: visible && !root.tourMode
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            Label {
                textFormat: Text.PlainText
                visible: root.page.phase === "idle" || root.page.phase === "finished"
                text: root.page.reminder
                wrapMode: Text.Wrap
                font.pixelSize: theme.calloutSize
                color: theme.secondary
                Layout.fillWidth: true
            }
            RecordingIndicator {
                visible: root.page.phase === "recording"
                page: root.page
                // What the row leaves beside the stop and information buttons (three spaces
                // with the filler between them).
                available: root.width - 2 * 16 - stopButton.implicitWidth - aboutButton.implicitWidth - 3 * 12
                Layout.fillWidth: true
            }
            Item { Layout.fillWidth: root.page.phase === "starting" || root.page.phase === "stopping" }
            ToolButton {
                id: aboutButton
                icon.source: "image://icon/info.circle/6b6b70"
                PlainToolTip { visible: parent.hovered; text: qsTrId("about.title") }
                Accessible.name: qsTrId("about.title")
                onClicked: root.page.showingAbout = true
            }
        }

        // The notices scroll when the page is short, so the transcript keeps its room.
        Flickable {
            id: noticesView
            visible: root.page.notices.length > 0 || root.page.finalNotice.notices.length > 0
            clip: true
            contentWidth: width
            contentHeight: notices.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar { policy: noticesView.interactive ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            Layout.fillWidth: true
            // Filling lets the layout give it less than it asks for, never more.
            Layout.fillHeight: true
            Layout.preferredHeight: notices.implicitHeight
            Layout.maximumHeight: notices.implicitHeight
            Layout.minimumHeight: Math.min(notices.implicitHeight, 60)

        ColumnLayout {
            id: notices
            width: noticesView.width - (noticesView.interactive ? 12 : 0)
            spacing: 8
            Repeater {
                model: root.page.notices
                delegate: NoticeRow {
                    required property var modelData
                    notice: modelData
                    Layout.fillWidth: true
                    onAct: (action, argument) => root.page.act(action, argument)
                }
            }
            FinalPassNoticeView {
                id: finalNotice
                notice: root.page.finalNotice
                Layout.fillWidth: true
            }
        }
        }

        TranscriptBox {
            id: transcript
            visible: root.page.showsTranscript
            page: root.page
            tourMode: root.tourMode
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 80
        }
        // Without the box the notices stand at the top.
        Item { visible: !transcript.visible; Layout.fillHeight: true }
    }

    AboutModelsDialog {
        id: aboutDialog
        model: root.page.aboutModel
        visible: root.page.showingAbout
        onClosed: root.page.showingAbout = false
    }
}
