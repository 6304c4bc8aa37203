import QtQuick
import QtQuick.Controls

// A view loaded from its own file, so that a view which cannot load (a QML module it needs
// is missing) leaves the rest of the window working and says so in its place.
Loader {
    id: root
    // The view's file, beside this one, and its initial properties.
    required property string view
    property var properties: ({})
    Component.onCompleted: setSource(view, properties)

    Label {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 40)
        visible: root.status === Loader.Error
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: qsTrId("window.viewUnavailable")
    }
}
