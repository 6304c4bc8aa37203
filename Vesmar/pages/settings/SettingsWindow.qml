import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesmar.Windows

// The settings window: one tab per pane, the tab bound to the shared pane selection. It is
// 520 wide and as tall as the pane shown, up to 600 for the pane itself (0: no limit), or as
// a sheet open over it.
ApplicationWindow {
    id: window
    required property var settings
    readonly property var panes: [
        {name: "general", title: "settings.general", symbol: "gearshape"},
        {name: "models", title: "settings.models", symbol: "cpu"},
        {name: "knowledgeBase", title: "settings.knowledgeBase", symbol: "books.vertical"},
        {name: "privacy", title: "settings.privacy", symbol: "hand.raised"}
    ]
    readonly property int selectedIndex: Math.max(0, panes.findIndex(p => p.name === settings.pane.selected))
    property int maxPaneHeight: 600
    Theme { id: theme }

    // What the pane shown asks for.
    readonly property int paneHeight: tabs.implicitHeight + stack.children[selectedIndex].implicitHeight
    // The tallest sheet open over the pane with 12 points above and below it: the window
    // grows to hold a sheet while it is open and goes back to the pane's height after.
    readonly property int sheetHeight: {
        const open = stack.Overlay.overlay ? stack.Overlay.overlay.children : []
        let tallest = 0
        for (let i = 0; i < open.length; ++i)
            if (open[i].visible)
                tallest = Math.max(tallest, open[i].implicitHeight)
        return tallest > 0 ? Math.ceil(tallest) + 24 : 0
    }
    // Given to the window's hints beside it, not bound to its height: bound, the hints
    // followed the height the window system reported, and a window manager that kept the old
    // height kept the hints there too.
    FixedHeightWindow {
        window: window
        height: Math.max(window.paneHeight, window.sheetHeight)
    }

    width: 520
    minimumWidth: 520
    maximumWidth: 520
    title: qsTrId(panes[selectedIndex].title)
    color: theme.windowBackground
    palette.window: theme.windowBackground
    palette.highlight: theme.accent
    font.pixelSize: theme.bodySize

    // The window opened next time starts on General, without the sheets it had.
    onClosing: settings.closed()

    Shortcut {
        sequences: [StandardKey.Close]
        onActivated: window.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TabBar {
            id: tabs
            Layout.fillWidth: true
            currentIndex: window.selectedIndex
            // Each tab as wide as its title, the room left shared out: a long title (in
            // English "Knowledge Base") is not cut while a short one has room to spare.
            readonly property real titlesWidth: {
                let sum = 0;
                for (let i = 0; i < tabTitles.count; ++i) {
                    const tab = tabTitles.itemAt(i);
                    if (tab)
                        sum += tab.implicitWidth;
                }
                return sum;
            }
            readonly property real spare: tabTitles.count > 0
                ? Math.max(0, width - titlesWidth - spacing * (tabTitles.count - 1)) / tabTitles.count : 0
            Repeater {
                id: tabTitles
                model: window.panes
                delegate: PlainTabButton {
                    required property var modelData
                    width: implicitWidth + tabs.spare
                    text: qsTrId(modelData.title)
                    icon.source: "image://icon/" + modelData.symbol + "/" + theme.secondary.toString().slice(1)
                    onClicked: window.settings.pane.selected = modelData.name
                }
            }
        }
        StackLayout {
            id: stack
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: window.selectedIndex
            GeneralPane {
                general: window.settings.general
                maxHeight: window.maxPaneHeight
                // Shown while the window is open on this pane.
                readonly property bool showing: window.visible && window.selectedIndex === 0
                onShowingChanged: showing ? general.shown() : general.hidden()
                Component.onCompleted: if (showing) general.shown()
            }
            Item {
                implicitHeight: modelsPane.item ? modelsPane.item.implicitHeight : 160
                Loader {
                    id: modelsPane
                    anchors.fill: parent
                    active: window.settings.models !== null
                    sourceComponent: ModelsPane {
                        models: window.settings.models
                        maxHeight: window.maxPaneHeight
                    }
                }
            }
            Item {
                implicitHeight: knowledgeBase.item ? knowledgeBase.item.implicitHeight : 160
                Loader {
                    id: knowledgeBase
                    anchors.fill: parent
                    active: window.settings.knowledgeBase !== null
                    sourceComponent: KnowledgeBasePane {
                        kb: window.settings.knowledgeBase
                        maxHeight: window.maxPaneHeight
                    }
                }
            }
            PrivacyPane {
                privacy: window.settings.privacy
                maxHeight: window.maxPaneHeight
            }
        }
    }
}
