import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The main window: the meetings sidebar and the page of the selected item.
ApplicationWindow {
    id: window
    required property var env
    readonly property var main: env.mainWindow
    Theme { id: theme }

    width: 900
    height: 520
    minimumWidth: 760
    minimumHeight: 460
    visible: true
    title: main.title
    color: theme.windowBackground
    palette.window: theme.windowBackground
    palette.highlight: theme.accent
    font.pixelSize: theme.bodySize

    Component.onCompleted: {
        if (env.frame)
            env.frame.settle(window)
        main.shown()
    }
    onClosing: close => {
        close.accepted = false
        env.quitFlow.requestQuit()
    }
    Shortcut {
        sequences: [StandardKey.Quit, "Ctrl+Q"]
        onActivated: window.env.quitFlow.requestQuit()
    }
    Shortcut {
        sequences: [StandardKey.Preferences, "Ctrl+,"]
        onActivated: window.openSettings()
    }

    // The settings window is made on first use and kept.
    property var settingsWindow: null
    function openSettings() {
        if (!settingsWindow)
            settingsWindow = Qt.createComponent("SettingsWindow.qml").createObject(null)
        settingsWindow.show()
        settingsWindow.raise()
        settingsWindow.requestActivate()
    }

    component SidebarRow: ItemDelegate {
        Layout.fillWidth: true
        background: Rectangle { radius: 6; color: parent.highlighted ? theme.accent : "transparent" }
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        Rectangle {
            SplitView.minimumWidth: 220
            SplitView.preferredWidth: 250
            SplitView.maximumWidth: 360
            color: theme.sidebarBackground

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 2

                // Ready transcripts and extracts, newest first.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 6
                    visible: window.main.readyNotices.length > 0
                    spacing: 6
                    Repeater {
                        model: window.main.readyNotices
                        delegate: NoticeRow {
                            required property var modelData
                            Layout.fillWidth: true
                            notice: ({symbol: "checkmark.circle", tint: "green", items: [
                                {kind: "text", text: modelData.text},
                                {kind: "buttons", buttons: [
                                    {text: qsTrId("notify.notice.open"), action: "open", enabled: true, argument: modelData.id},
                                    {text: qsTrId("notify.notice.dismiss"), action: "dismiss", enabled: true, argument: modelData.id}]}]})
                            onAct: (action, argument) => action === "open" ? window.main.openReadyNotice(argument)
                                                                           : window.main.dismissReadyNotice(argument)
                        }
                    }
                }

                SidebarRow {
                    text: qsTrId("sidebar.newRecording")
                    icon.source: "image://icon/record.circle/d93025"
                    highlighted: window.main.selection === "recorder" || window.main.selection === ""
                    onClicked: window.main.selection = "recorder"
                }
                SidebarRow {
                    text: qsTrId("import.heading")
                    icon.source: "image://icon/square.and.arrow.down/000000"
                    highlighted: window.main.selection === "importer"
                    onClicked: window.main.selection = "importer"
                }
                SidebarRow {
                    text: qsTrId("space.title")
                    icon.source: "image://icon/folder/000000"
                    highlighted: window.main.selection === "recordings"
                    onClicked: window.main.selection = "recordings"
                }
                Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: theme.separator; Layout.topMargin: 4; Layout.bottomMargin: 4 }
                ListView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: window.main.meetings
                    delegate: ItemDelegate {
                        required property var modelData
                        background: Rectangle { radius: 6; color: parent.highlighted ? theme.accent : "transparent" }
                        width: ListView.view.width
                        highlighted: window.main.selection === modelData.key
                        onClicked: window.main.selection = modelData.key
                        onPressAndHold: rowMenu.popup()
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: rowMenu.popup()
                        }
                        Menu {
                            id: rowMenu
                            MenuItem {
                                text: qsTrId("page.deleteMeeting")
                                enabled: rowMenu.visible && window.main.canDelete(modelData.stem)
                                onTriggered: window.main.askToDelete(modelData.stem)
                            }
                        }
                        contentItem: ColumnLayout {
                            spacing: 0
                            Label { text: modelData.name; elide: Text.ElideRight; Layout.fillWidth: true }
                            Label { text: modelData.day; font.pixelSize: 11; color: theme.secondary }
                        }
                    }
                }
                SidebarRow {
                    text: qsTrId("settings.open")
                    icon.source: "image://icon/gearshape/000000"
                    onClicked: window.openSettings()
                }
            }
        }

        Item {
            SplitView.fillWidth: true
            SplitView.minimumWidth: 480

            RecorderPage {
                anchors.fill: parent
                anchors.topMargin: 12
                // The deletion notice is an inset at the foot of the detail.
                anchors.bottomMargin: deletionNotice.visible ? deletionNotice.height + 24 : 0
                visible: window.main.page === "recorder"
                page: window.env.recorderPage
                tourMode: window.env.tourMode
            }
            // The outcome of a deletion asked in this window, until dismissed.
            NoticeRow {
                id: deletionNotice
                z: 1
                visible: window.main.showingDeletionNotice
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.bottomMargin: 12
                notice: window.main.showingDeletionNotice ? window.main.deletionNotice : ({symbol: "", tint: "", items: []})
                onAct: (action, argument) => action === "reveal" ? window.main.revealFiles(argument)
                                                                 : window.main.dismissDeletionNotice()
            }
            ColumnLayout {
                anchors.centerIn: parent
                visible: window.main.page !== "recorder" && window.main.page !== ""
                spacing: 8
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    visible: window.main.page === "gone"
                    symbol: "questionmark.folder"
                    color: theme.secondary
                    size: 32
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: window.main.page === "importer" ? qsTrId("import.heading")
                        : window.main.page === "recordings" ? qsTrId("space.title")
                        : window.main.pageTitle
                    font.pixelSize: theme.headlineSize
                    color: theme.secondary
                }
            }
        }
    }

    DeleteMeetingsDialog {
        sheet: window.main.deleteSheet
        tourMode: window.env.tourMode === true
    }
    ConsentDialog {
        visible: window.main.showingConsent
        onCancel: window.main.cancelConsent()
        onRecord: window.main.confirmConsentAndRecord()
    }
    InterruptedDialog {
        visible: window.main.showingInterrupted && !window.main.showingConsent
        heading: window.main.interruptedTitle
        lines: window.main.interruptedLines
        onShow: window.main.showInterrupted()
        onLater: window.main.finishInterruptedLater()
        onFinish: window.main.finishInterrupted()
    }
    OllamaOfferDialog {
        visible: window.main.showingOllamaOffer
        notRunning: window.main.ollamaNotRunning
        onDecline: window.main.declineOllama()
        onLater: window.main.closeOllamaOffer()
    }
    Dialog {
        id: quitProblems
        modal: true
        anchors.centerIn: Overlay.overlay
        width: 420
        title: qsTrId("quit.problemTitle")
        visible: window.env.quitFlow.problems !== ""
        standardButtons: Dialog.Ok
        closePolicy: Popup.NoAutoClose
        Label { width: parent.width; text: window.env.quitFlow.problems; wrapMode: Text.Wrap }
        onAccepted: window.env.quitFlow.problemsSeen()
    }
}
