import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A settings pane's form: as tall as its sections up to maxHeight, scrolling beyond it
// (maxHeight 0: always its full height, no scrolling).
Flickable {
    id: root
    property int maxHeight: 0
    default property alias sections: column.data
    readonly property int fullHeight: column.implicitHeight + 2 * column.anchors.margins

    implicitHeight: maxHeight > 0 ? Math.min(maxHeight, fullHeight) : fullHeight
    contentWidth: width
    contentHeight: fullHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentHeight > height
    ScrollBar.vertical: ScrollBar { policy: root.contentHeight > root.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

    // A pane shown again, on its tab or in the window opened again, starts at its top as a
    // new one does.
    onVisibleChanged: contentY = 0
    Connections {
        target: root.Window.window
        function onVisibleChanged() { root.contentY = 0 }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 18
    }
}
