import QtQuick
import QtQuick.Controls

// The tour's window for a shot other than the main window: the dialog alone at the size it
// asks for, or, for a view not built yet, a plain placeholder naming the window (panes at
// their width of 520 points).
ApplicationWindow {
    id: host
    required property var env
    // "consent", "interrupted", "importSheet", "pane" or "sheet"
    required property string kind
    required property string windowName
    Theme { id: theme }

    readonly property var shown: kind === "consent" ? consent : kind === "interrupted" ? interrupted
                               : kind === "importSheet" ? importSheet : placeholder
    width: Math.ceil(shown.width)
    height: Math.ceil(shown === placeholder ? placeholder.height : shown.implicitHeight)
    visible: true
    color: theme.windowBackground
    palette.window: theme.windowBackground
    palette.highlight: theme.accent
    font.pixelSize: theme.bodySize

    ConsentDialog {
        id: consent
        visible: host.kind === "consent"
        modal: false
        dim: false
    }
    InterruptedDialog {
        id: interrupted
        visible: host.kind === "interrupted"
        modal: false
        dim: false
        heading: host.env.mainWindow.interruptedTitle
        lines: host.env.mainWindow.interruptedLines
    }
    ImportSheet {
        id: importSheet
        visible: host.kind === "importSheet"
        modal: false
        dim: false
        page: host.env.importPage
    }
    Rectangle {
        id: placeholder
        visible: host.kind === "pane" || host.kind === "sheet"
        width: host.kind === "pane" ? 520 : 420
        height: 240
        color: theme.boxBackground
        border.color: theme.separator
        Label {
            anchors.centerIn: parent
            text: host.windowName
            textFormat: Text.PlainText
            color: theme.secondary
            font.pixelSize: theme.headlineSize
        }
    }
}
