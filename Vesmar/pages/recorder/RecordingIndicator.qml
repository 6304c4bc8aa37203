import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The status line of a running recording, and the note when it takes no live transcript.
ColumnLayout {
    id: root
    required property var page
    // The width the page gives the line: where the status and the meters do not fit side by
    // side (a call in Polish in the smallest window), the meters go under the status.
    // Negative: always side by side.
    property real available: -1
    Theme { id: theme }
    spacing: 4

    // Placed by hand: a grid layout of this Qt keeps a cell where it was when its row and
    // column change, so the meters stood beside the status past the page's edge.
    Item {
        id: line
        // Measured against the page, not the line: a line of one row is as wide as its row.
        // The badge counts unwrapped: once it wraps, its own width follows the line. Only
        // natural sizes and the page's values: what the line's layout sets would loop back.
        readonly property real statusWidth: dot.implicitWidth + recordingLabel.implicitWidth + elapsed.implicitWidth + 2 * status.spacing
                                            + (root.page.showsCallMeters ? badgeText.advanceWidth + status.spacing : 0)
        readonly property bool oneRow: root.available < 0
                                       || statusWidth + columnSpacing + meters.implicitWidth <= root.available
        readonly property real columnSpacing: 8
        readonly property real rowSpacing: 6
        implicitWidth: oneRow ? status.implicitWidth + columnSpacing + meters.implicitWidth
                              : Math.max(status.implicitWidth, meters.implicitWidth)
        implicitHeight: oneRow ? Math.max(status.height, meters.implicitHeight)
                               : status.height + rowSpacing + meters.implicitHeight
        Layout.fillWidth: !oneRow

        RowLayout {
            id: status
            spacing: 8
            width: line.oneRow ? implicitWidth : Math.min(implicitWidth, line.width)
            y: line.oneRow ? (line.height - height) / 2 : 0

            Rectangle { id: dot; implicitWidth: 10; implicitHeight: 10; radius: 5; color: "#d93025"; Layout.minimumWidth: 10 }
            Label { id: recordingLabel; textFormat: Text.PlainText; text: qsTrId("record.recording"); font.bold: true }
            Label {
                id: elapsed
                textFormat: Text.PlainText
                text: root.page.elapsedText
                font.family: "DejaVu Sans Mono"
                Accessible.name: qsTrId("record.elapsed")
            }
            // The one item that gives way when the status alone is wider than the page: it wraps.
            Label {
                id: badge
                textFormat: Text.PlainText
                visible: root.page.showsCallMeters
                text: root.page.callBadge
                font.pixelSize: theme.calloutSize
                color: theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.minimumWidth: 60
                Layout.maximumWidth: implicitWidth
                TextMetrics { id: badgeText; font: badge.font; text: badge.text }
            }
        }
        RowLayout {
            id: meters
            spacing: 8
            x: line.oneRow ? status.width + line.columnSpacing : 0
            y: line.oneRow ? (line.height - height) / 2 : status.height + line.rowSpacing
            ColumnLayout {
                visible: root.page.showsCallMeters
                spacing: 2
                RowLayout {
                    spacing: 6
                    Label { textFormat: Text.PlainText; text: qsTrId("record.micLevelShort"); Layout.preferredWidth: 70; font.pixelSize: 11; color: theme.secondary }
                    LevelMeter { value: root.page.inputMeter; Accessible.name: qsTrId("record.inputLevel") }
                }
                RowLayout {
                    spacing: 6
                    Label { textFormat: Text.PlainText; text: qsTrId("record.callLevelShort"); Layout.preferredWidth: 70; font.pixelSize: 11; color: theme.secondary }
                    LevelMeter { value: root.page.callMeter; Accessible.name: qsTrId("record.callLevel") }
                }
            }
            LevelMeter {
                visible: !root.page.showsCallMeters
                value: root.page.inputMeter
                Accessible.name: qsTrId("record.inputLevel")
            }
            Label {
                textFormat: Text.PlainText
                visible: root.page.quietText !== ""
                text: root.page.quietText
                font.pixelSize: theme.calloutSize
                font.family: "DejaVu Sans Mono"
                color: theme.secondary
            }
        }
    }
    // On a line of its own: beside the call's meters it would push the line past the page.
    Label {
        textFormat: Text.PlainText
        visible: root.page.noLiveTranscript
        text: qsTrId("transcript.none")
        font.pixelSize: theme.calloutSize
        color: theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
