import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// The import page: choose an audio file, confirm its form, follow the import's steps to the
// finished meeting or its failure. A file dropped on the page is taken as if chosen.
Item {
    id: root
    required property var page
    Theme { id: theme }

    // The choose block: its button, and below it why an import cannot start now.
    component ChooseBlock: ColumnLayout {
        property string text
        spacing: 6
        Button {
            text: parent.text
            enabled: root.page.blockedBecause === ""
            onClicked: root.page.chooseFile()
        }
        Label {
            visible: root.page.blockedBecause !== ""
            text: root.page.blockedBecause
            textFormat: Text.PlainText
            font.pixelSize: theme.calloutSize
            color: theme.secondary
        }
    }

    // The request summary: the meeting's name and the file's name.
    component Summary: ColumnLayout {
        spacing: 2
        visible: root.page.summaryFile !== ""
        Label {
            Layout.fillWidth: true
            text: root.page.summaryName
            textFormat: Text.PlainText
            font.pixelSize: theme.headlineSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            text: root.page.summaryFile
            textFormat: Text.PlainText
            font.pixelSize: theme.calloutSize
            color: theme.secondary
            elide: Text.ElideMiddle
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(scroll.availableWidth, 640)
            spacing: 14

            Label {
                Layout.topMargin: 16
                Layout.leftMargin: 16
                text: qsTrId("import.heading")
                font.pixelSize: 22
                font.bold: true
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                spacing: 14

                // Idle: what the page does and the choose button.
                Label {
                    Layout.fillWidth: true
                    visible: root.page.state === "idle"
                    text: qsTrId("import.intro")
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    visible: root.page.state === "idle"
                    text: qsTrId("import.formats")
                    wrapMode: Text.Wrap
                    color: theme.secondary
                }
                ChooseBlock {
                    visible: root.page.state === "idle"
                    text: qsTrId("import.choose")
                }

                Summary {
                    Layout.fillWidth: true
                    visible: root.page.state !== "idle" && root.page.summaryFile !== ""
                }
                ImportStages {
                    Layout.fillWidth: true
                    visible: root.page.state === "running" || root.page.state === "done"
                    steps: root.page.steps
                }
                Button {
                    visible: root.page.state === "running"
                    text: qsTrId("import.cancel")
                    enabled: root.page.canCancel
                    onClicked: root.page.cancelImport()
                }

                // Failed: the reason; done: the meeting to open, then its final pass.
                NoticeRow {
                    Layout.fillWidth: true
                    visible: root.page.state === "failed" || root.page.state === "done"
                    notice: root.page.outcomeNotice
                    onAct: root.page.showMeeting()
                }
                FinalPassNoticeView {
                    Layout.fillWidth: true
                    notice: root.page.finalNotice
                }
                ChooseBlock {
                    visible: root.page.state === "failed" || root.page.state === "done"
                    text: qsTrId("import.chooseAnother")
                }
            }
        }
    }

    DropArea {
        anchors.fill: parent
        enabled: root.page.state !== "running"
        onDropped: drop => {
            if (drop.hasUrls && drop.urls.length === 1) {
                root.page.fileDropped(drop.urls[0])
                drop.accept(Qt.CopyAction)
            }
        }
    }

    Connections {
        target: root.page
        function onChooseFileRequested() {
            if (dialogProblem.allows(root.page.dialogProblem(chooser)))
                chooser.open()
        }
        function onChooserClosed() { chooser.close() }
    }
    DialogProblem { id: dialogProblem }
    FileDialog {
        id: chooser
        fileMode: FileDialog.OpenFile
        nameFilters: root.page.nameFilters
        onAccepted: root.page.fileChosen(selectedFile)
    }

    ImportSheet {
        page: root.page
    }
}
