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
        main.watchFirstFrame(window)
    }
    onClosing: close => {
        close.accepted = false
        env.quitFlow.requestQuit()
    }
    // One key per shortcut: a key listed twice (the platform's standard key is Ctrl+Q on
    // Linux) makes the shortcut ambiguous, and it never fires.
    Shortcut {
        sequence: "Ctrl+Q"
        // The application quits from any of its windows, the settings window included.
        context: Qt.ApplicationShortcut
        onActivated: window.env.quitFlow.requestQuit()
    }
    Shortcut {
        sequences: [StandardKey.Preferences, "Ctrl+,"]
        onActivated: window.openSettings()
    }

    // The settings window is made on first use and kept; it opens on the pane selected.
    property var settingsWindow: null
    function openSettings() {
        if (!env.settings)
            return
        if (!settingsWindow)
            settingsWindow = Qt.createComponent("SettingsWindow.qml").createObject(null, {settings: env.settings})
        settingsWindow.show()
        settingsWindow.raise()
        settingsWindow.requestActivate()
    }
    // Views elsewhere select a pane and ask for the window.
    Connections {
        target: window.env.settings
        ignoreUnknownSignals: true
        function onOpenRequested() { window.openSettings() }
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        // Pages load only with their presenters: a window composed without one has no such page.
        Loader {
            SplitView.minimumWidth: 220
            SplitView.preferredWidth: 250
            SplitView.maximumWidth: 360
            active: !!window.env.sidebar
            sourceComponent: Rectangle {
                color: theme.sidebarBackground
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    Sidebar {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        presenter: window.env.sidebar
                        onOpenSettings: window.openSettings()
                    }
                    // Settings where a person looks for it: the desktop has no application
                    // menu, and not everyone knows the shortcut.
                    SidebarFoot {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        symbol: "gearshape"
                        title: qsTrId("settings.open")
                        Accessible.name: qsTrId("settings.open")
                        onClicked: window.openSettings()
                    }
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
            }
            // The import page uses the dialogs module: loaded from its file, it cannot take the
            // window down with it where that module is missing.
            ViewLoader {
                anchors.fill: parent
                anchors.bottomMargin: deletionNotice.visible ? deletionNotice.height + 24 : 0
                visible: window.main.page === "importer"
                active: !!window.env.importPage
                view: "ImportPage.qml"
                properties: ({page: window.env.importPage})
            }
            Loader {
                anchors.fill: parent
                anchors.bottomMargin: deletionNotice.visible ? deletionNotice.height + 24 : 0
                visible: window.main.page === "recordings"
                active: !!window.env.recordingsPage
                sourceComponent: RecordingsPage { page: window.env.recordingsPage }
            }
            Repeater {
                model: window.env.meetingPages && window.env.meetingPages.page ? [window.env.meetingPages.page] : []
                delegate: MeetingPage {
                    required property var modelData
                    anchors.fill: parent
                    anchors.bottomMargin: deletionNotice.visible ? deletionNotice.height + 24 : 0
                    visible: window.main.page === "meeting"
                    page: modelData
                    onOpenSettings: window.openSettings()
                }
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
                visible: window.main.page === "gone"
                spacing: 8
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    visible: window.main.page === "gone"
                    symbol: "questionmark.folder"
                    color: theme.secondary
                    size: 32
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: window.main.pageTitle
                    font.pixelSize: theme.headlineSize
                    color: theme.secondary
                }
            }
        }
    }

    DeleteMeetingsDialog {
        sheet: window.main.deleteSheet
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
        why: window.main.interruptedWhy
        offer: window.main.interruptedOffer
        finishText: window.main.interruptedFinish
        revealProblem: window.main.interruptedRevealProblem
        onShow: window.main.showInterrupted()
        onLater: window.main.finishInterruptedLater()
        onFinish: window.main.finishInterrupted()
    }
    OllamaOfferDialog {
        visible: window.main.ollamaOffer !== null
        sheet: window.main.ollamaOffer
    }
    Dialog {
        id: quitProblems
        modal: true
        focus: true
        anchors.centerIn: Overlay.overlay
        width: 420
        title: qsTrId("quit.problemTitle")
        visible: window.env.quitFlow.problems !== ""
        standardButtons: Dialog.Ok
        closePolicy: Popup.NoAutoClose
        Label { textFormat: Text.PlainText; width: parent.width; text: window.env.quitFlow.problems; wrapMode: Text.Wrap }
        onAccepted: window.env.quitFlow.problemsSeen()
    }
}
