import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The meetings sidebar: the ready notices at its top; one list of the recorder row, the import
// row and the meetings under their day and month headings; the recordings-space and offline
// feet below it.
Rectangle {
    id: sidebar
    required property var presenter
    signal openSettings()
    Theme { id: theme }
    color: theme.sidebarBackground

    readonly property color selectedSecondary: Qt.rgba(1, 1, 1, 0.78)

    Connections {
        target: sidebar.presenter
        function onOpenSettingsRequested() { sidebar.openSettings() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Ready transcripts and extracts, newest first, above the rows.
        ColumnLayout {
            id: notices
            visible: noticeRows.count > 0
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 6
            Repeater {
                id: noticeRows
                model: sidebar.presenter.readyNotices
                delegate: NoticeRow {
                    required property var modelData
                    Layout.fillWidth: true
                    notice: modelData
                    onAct: (action, argument) => sidebar.presenter.actOnNotice(action, argument)
                }
            }
        }

        ListView {
            id: list
            objectName: "sidebarList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: notices.visible ? 0 : 8
            clip: true
            model: sidebar.presenter.rows
            Accessible.name: qsTrId("sidebar.label")
            ScrollBar.vertical: ScrollBar {}
            delegate: Loader {
                required property var row
                width: ListView.view.width
                sourceComponent: row.kind === "heading" ? headingRow
                               : row.kind === "note" ? noteRow
                               : row.kind === "unreachable" ? unreachableRow
                               : selectableRow
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: theme.separator }

        // The recordings space: its size, opening its page.
        SidebarFoot {
            Layout.fillWidth: true
            Layout.topMargin: 4
            symbol: "externaldrive"
            title: sidebar.presenter.spaceHeadline
            detail: qsTrId("space.footHint")
            selected: sidebar.presenter.selection === "recordings"
            Accessible.name: qsTrId("space.title")
            onClicked: sidebar.presenter.openSpace()
        }
        // Offline mode, opening the privacy pane.
        SidebarFoot {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            symbol: sidebar.presenter.offlineSymbol
            title: sidebar.presenter.offlineTitle
            detail: sidebar.presenter.offlineDetail
            Accessible.description: qsTrId("settings.privacy")
            onClicked: sidebar.presenter.openPrivacy()
        }
    }

    Component {
        id: headingRow
        Label {
            leftPadding: 18
            topPadding: 10
            bottomPadding: 3
            text: parent ? parent.row.text : ""
            textFormat: Text.PlainText
            font.pixelSize: theme.calloutSize
            font.weight: Font.DemiBold
            color: theme.secondary
        }
    }

    Component {
        id: noteRow
        Label {
            leftPadding: 18
            rightPadding: 18
            topPadding: 4
            bottomPadding: 4
            text: parent ? parent.row.text : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: theme.calloutSize
            color: theme.secondary
        }
    }

    Component {
        id: unreachableRow
        ColumnLayout {
            spacing: 2
            readonly property var row: parent ? parent.row : ({})
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.topMargin: 4
                text: row.text || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                font.pixelSize: theme.calloutSize
                color: theme.secondary
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                text: row.path || ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: theme.calloutSize
                color: theme.secondary
                PlainToolTip { visible: pathHover.hovered; text: row.path || "" }
                HoverHandler { id: pathHover }
            }
        }
    }

    Component {
        id: selectableRow
        ItemDelegate {
            id: rowItem
            readonly property var row: parent ? parent.row : ({})
            readonly property bool isSelected: row.key === sidebar.presenter.selection
            readonly property color primary: isSelected ? "white" : palette.windowText
            readonly property color secondary: isSelected ? sidebar.selectedSecondary : theme.secondary
            // A meeting's pass or the recording's state.
            readonly property color statusColor: isSelected ? (row.kind === "recorder" ? "white" : secondary)
                : row.kind === "recorder" ? theme.tint("red")
                : row.statusTint ? theme.tint(row.statusTint) : theme.secondary
            leftPadding: 18
            rightPadding: 18
            topPadding: 5
            bottomPadding: 5
            PlainToolTip { visible: rowItem.row.kind === "meeting" && rowItem.hovered; delay: 800; text: rowItem.row.help || "" }
            background: Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                radius: 6
                color: rowItem.isSelected ? theme.accent : "transparent"
            }
            onClicked: sidebar.presenter.selection = row.key
            onPressAndHold: if (row.kind === "meeting") rowMenu.popup()
            // Takes the right button for itself: the row would take a right click as a click,
            // select the meeting, and the page's opening (which may rename the meeting's
            // files) would rebuild the row under its menu.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                enabled: rowItem.row.kind === "meeting"
                onClicked: rowMenu.popup()
            }
            PlainMenu {
                id: rowMenu
                PlainMenuItem {
                    text: qsTrId("page.deleteMeeting")
                    enabled: rowMenu.visible && sidebar.presenter.canDelete(rowItem.row.stem)
                    onTriggered: sidebar.presenter.askToDelete(rowItem.row.stem)
                }
            }
            contentItem: ColumnLayout {
                spacing: 2
                // The new-recording and import entries: a symbol and a name.
                RowLayout {
                    spacing: 8
                    visible: (rowItem.row.kind === "recorder" && !rowItem.row.running)
                             || (rowItem.row.kind === "importer" && !rowItem.row.running)
                    SymbolIcon {
                        symbol: rowItem.row.kind === "recorder" ? "record.circle" : "square.and.arrow.down"
                        color: rowItem.isSelected ? "white" : rowItem.row.kind === "recorder" ? theme.tint("red") : theme.accent
                    }
                    Label {
                        Layout.fillWidth: true
                        text: rowItem.row.title || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: rowItem.primary
                    }
                }
                // A meeting, a running recording or a running import: the name.
                Label {
                    Layout.fillWidth: true
                    visible: rowItem.row.kind === "meeting" || rowItem.row.running === true
                    text: rowItem.row.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.weight: Font.DemiBold
                    color: rowItem.primary
                }
                // Its second line. Where the facts and the status do not fit it together,
                // the status takes a line of its own below, so neither loses its end.
                RowLayout {
                    id: line
                    spacing: 0
                    Layout.fillWidth: true
                    visible: rowItem.row.kind === "meeting" || rowItem.row.running === true
                             || rowItem.row.failed === true
                    // Whole points, as the layout places the texts.
                    readonly property real room: Math.floor(rowItem.availableWidth)
                    readonly property real marks: (elapsedText.visible ? Math.ceil(elapsedText.implicitWidth) : 0)
                                                  + (offMacText.visible ? Math.ceil(offMacText.implicitWidth) : 0)
                    readonly property bool hasStatus: (rowItem.row.status || "") !== ""
                    readonly property bool statusBelow: hasStatus && factsText.visible
                        && Math.ceil(factsText.implicitWidth) + Math.ceil(statusText.implicitWidth) + marks > room
                    Label {
                        id: factsText
                        Layout.maximumWidth: Math.max(0, line.room - line.marks
                                                      - (statusText.visible ? Math.ceil(statusText.implicitWidth) : 0))
                        visible: rowItem.row.kind !== "recorder"
                        text: rowItem.row.kind === "meeting" ? rowItem.row.facts : (rowItem.row.detail || "")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: theme.calloutSize
                        font.weight: rowItem.row.failed === true ? Font.DemiBold : Font.Normal
                        color: rowItem.row.failed === true && !rowItem.isSelected ? theme.tint("orange") : rowItem.secondary
                    }
                    Label {
                        id: statusText
                        Layout.maximumWidth: Math.max(0, line.room - line.marks)
                        visible: line.hasStatus && !line.statusBelow
                        text: rowItem.row.status || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: theme.calloutSize
                        font.weight: Font.DemiBold
                        color: rowItem.statusColor
                    }
                    Label {
                        id: elapsedText
                        visible: (rowItem.row.elapsed || "") !== ""
                        text: rowItem.row.elapsed || ""
                        textFormat: Text.PlainText
                        font.pixelSize: theme.calloutSize
                        color: rowItem.secondary
                    }
                    Label {
                        id: offMacText
                        Layout.maximumWidth: rowItem.availableWidth
                        visible: (rowItem.row.offMac || "") !== ""
                        text: rowItem.row.offMac || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: theme.calloutSize
                        color: rowItem.secondary
                    }
                    Item { Layout.fillWidth: true }
                }
                Label {
                    Layout.fillWidth: true
                    visible: line.visible && line.statusBelow
                    text: rowItem.row.statusText || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: theme.calloutSize
                    font.weight: Font.DemiBold
                    color: rowItem.statusColor
                }
            }
        }
    }
}
