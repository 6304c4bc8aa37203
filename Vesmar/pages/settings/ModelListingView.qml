import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A server's model listing in a sheet: the question under way, its failure with a retry,
// or the listed models to choose from. The sheet presenter holds the listing.
ColumnLayout {
    id: root
    required property var sheet
    Theme { id: theme }
    spacing: 8
    Layout.fillWidth: true

    RowLayout {
        visible: root.sheet.listing === "idle" || root.sheet.listing === "asking"
        spacing: 6
        BusyIndicator { running: visible; implicitWidth: 18; implicitHeight: 18 }
        Label { text: qsTrId("server.asking"); textFormat: Text.PlainText; color: theme.secondary }
    }
    RowLayout {
        visible: root.sheet.listing === "failed"
        spacing: 8
        Layout.fillWidth: true
        WarningLine { text: root.sheet.listingFailure }
        Button {
            text: qsTrId("model.retry")
            Layout.alignment: Qt.AlignTop
            onClicked: root.sheet.retry()
        }
    }
    FoundModelsList {
        visible: root.sheet.listing === "listed"
        sheet: root.sheet
    }
}
