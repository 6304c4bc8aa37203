import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The recordings space: what each meeting's recording takes; compress, remove or delete the
// ticked meetings, every compressible recording or the recordings older than an age.
Item {
    id: root
    required property var page
    Theme { id: theme }

    // The page scrolls where it cannot give the table a few rows: in a short window the
    // notices and the selection bar take the rest.
    Flickable {
        id: pageView
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * 20)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar { policy: pageView.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
    }

    ColumnLayout {
        id: column
        // Inside the page's scroll.
        parent: pageView.contentItem
        x: 20
        y: 20
        width: pageView.width - 2 * 20
        height: pageView.contentHeight - 2 * 20
        spacing: 12

        Label {
            text: qsTrId("space.title")
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Repeater {
                model: root.page.summary
                delegate: Label {
                    required property var modelData
                    Layout.fillWidth: true
                    text: modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: modelData.style === "orange" ? theme.tint("orange")
                         : modelData.style === "secondary" ? theme.secondary : palette.windowText
                }
            }
        }
        // One row where it fits; in a narrow window (in Polish) the age's controls go under
        // the button, and wrap in turn.
        GridLayout {
            id: filters
            // Measured against the page, not the row: a row of one line is as wide as its line.
            readonly property bool oneRow: compressAll.implicitWidth + 8 + ageControls.oneLine + 2 * columnSpacing
                                           <= root.width - 2 * 20
            Layout.fillWidth: true
            columns: oneRow ? 3 : 1
            columnSpacing: 12
            rowSpacing: 8
            Button {
                id: compressAll
                text: qsTrId("space.compressAll")
                enabled: root.page.canCompressAll
                onClicked: root.page.compressAll()
            }
            Item { visible: filters.oneRow; Layout.fillWidth: true; Layout.minimumWidth: 8 }
            Flow {
                id: ageControls
                readonly property real oneLine: olderThan.implicitWidth + age.implicitWidth + removeOld.implicitWidth + 2 * spacing
                Layout.fillWidth: !filters.oneRow
                Layout.preferredWidth: filters.oneRow ? oneLine : -1
                spacing: 6
                Label { id: olderThan; height: age.height; verticalAlignment: Text.AlignVCenter; text: qsTrId("space.olderThan") }
                ComboBox {
                    id: age
                    model: root.page.ages
                    delegate: PlainMenuItem {
                        required property var modelData
                        required property int index
                        width: age.width
                        text: modelData
                        highlighted: age.highlightedIndex === index
                    }
                    currentIndex: root.page.ageIndex
                    Accessible.name: qsTrId("space.olderThan")
                    onActivated: index => root.page.ageIndex = index
                }
                Button {
                    id: removeOld
                    text: qsTrId("space.removeOld")
                    onClicked: root.page.removeOld()
                }
            }
        }
        Repeater {
            model: root.page.notices
            delegate: NoticeRow {
                required property var modelData
                Layout.fillWidth: true
                notice: modelData
                onAct: (action, argument) => root.page.act(action, argument)
            }
        }

        Label {
            visible: root.page.rows.count === 0
            text: qsTrId("space.empty")
            color: theme.secondary
        }
        // The table.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.page.rows.count > 0
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 10
                spacing: 8
                LinkButton {
                    text: root.page.allSelected ? qsTrId("space.deselectAll") : qsTrId("space.selectAll")
                    enabled: root.page.canSelectAll
                    onClicked: root.page.toggleAll()
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                id: header
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                Layout.topMargin: 4
                spacing: 8
                // The columns give way down to their minimums in a narrow window, as the rows' do.
                Item { Layout.preferredWidth: 22 }
                Label { Layout.fillWidth: true; Layout.minimumWidth: 160; Layout.preferredWidth: 260; text: qsTrId("space.column.meeting"); elide: Text.ElideRight; font.pixelSize: theme.calloutSize; color: theme.secondary }
                Label { Layout.fillWidth: true; Layout.minimumWidth: 56; Layout.preferredWidth: 70; Layout.maximumWidth: 70; text: qsTrId("space.column.recording"); elide: Text.ElideRight; font.pixelSize: theme.calloutSize; color: theme.secondary }
                Label { Layout.fillWidth: true; Layout.minimumWidth: 64; Layout.preferredWidth: 76; Layout.maximumWidth: 76; text: qsTrId("space.column.size"); horizontalAlignment: Text.AlignRight; elide: Text.ElideRight; font.pixelSize: theme.calloutSize; color: theme.secondary }
                Label { Layout.fillWidth: true; Layout.minimumWidth: 70; Layout.preferredWidth: 96; Layout.maximumWidth: 96; text: qsTrId("space.column.state"); elide: Text.ElideRight; font.pixelSize: theme.calloutSize; color: theme.secondary }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Three rows at least, or as many as there are.
                Layout.minimumHeight: Math.min(table.count, 3) * 44 + 2
                Layout.preferredHeight: Layout.minimumHeight
                radius: 8
                color: theme.boxBackground
                border.color: theme.separator
                ListView {
                    id: table
                    // Once: a page that opens with a selection shows its first row.
                    property bool placed: false
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    model: root.page.rows
                    function place() {
                        if (placed || height <= 0 || count === 0)
                            return
                        placed = true
                        if (root.page.firstSelectedRow >= 0)
                            positionViewAtIndex(root.page.firstSelectedRow, ListView.Contain)
                    }
                    onCountChanged: place()
                    onHeightChanged: place()
                    Component.onCompleted: place()
                    ScrollBar.vertical: ScrollBar {}
                    delegate: RowLayout {
                        required property var row
                        required property int index
                        width: ListView.view.width - 20
                        x: 10
                        height: 44
                        spacing: 8
                        PlainCheckBox {
                            Layout.preferredWidth: 22
                            checked: row.selected
                            enabled: row.selectable
                            Accessible.name: qsTrId("space.select").arg(row.name)
                            // The tick is the presenter's: the row stays, so the binding comes back.
                            onToggled: {
                                root.page.setSelected(row.stem, checked)
                                checked = Qt.binding(() => row.selected)
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 160
                            Layout.preferredWidth: 260
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.name
                                textFormat: Text.PlainText
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                PlainToolTip { visible: nameHover.hovered && parent.truncated; text: parent.text }
                                HoverHandler { id: nameHover }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.detail
                                textFormat: Text.PlainText
                                font.pixelSize: theme.calloutSize
                                color: theme.secondary
                                elide: Text.ElideRight
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            Layout.minimumWidth: 56
                            Layout.preferredWidth: 70
                            Layout.maximumWidth: 70
                            text: row.format
                            elide: Text.ElideRight
                            color: row.formatSecondary ? theme.secondary : palette.windowText
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            Layout.minimumWidth: 64
                            Layout.preferredWidth: 76
                            Layout.maximumWidth: 76
                            horizontalAlignment: Text.AlignRight
                            text: row.size
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 70
                            Layout.preferredWidth: 96
                            Layout.maximumWidth: 96
                            text: row.state
                            textFormat: Text.PlainText
                            // On two lines where one does not hold it; what the column still
                            // cuts shows whole on hover.
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: theme.calloutSize
                            color: theme.secondary
                            HoverHandler { id: stateHover }
                            PlainToolTip { visible: stateHover.hovered && parent.truncated; text: parent.text }
                        }
                    }
                }
            }
        }

        // The selection bar.
        Rectangle {
            Layout.fillWidth: true
            visible: root.page.showsSelection
            implicitHeight: bar.implicitHeight + 20
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.05)
            // The text beside the buttons where both fit; in a narrow window the buttons go
            // under it, and wrap in turn.
            GridLayout {
                id: bar
                readonly property bool oneRow: 200 + 8 + selectionButtons.oneLine + 2 * columnSpacing <= width
                anchors.fill: parent
                anchors.margins: 10
                columns: oneRow ? 2 : 1
                columnSpacing: 12
                rowSpacing: 8
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.page.selectionText
                    wrapMode: Text.Wrap
                    font.pixelSize: theme.calloutSize
                }
                Flow {
                    id: selectionButtons
                    readonly property real oneLine: compressSelection.implicitWidth + removeSelection.implicitWidth
                                                    + deleteSelection.implicitWidth + 2 * spacing
                    Layout.fillWidth: !bar.oneRow
                    Layout.preferredWidth: bar.oneRow ? oneLine : -1
                    Layout.leftMargin: bar.oneRow ? 8 : 0
                    spacing: 12
                    Button { id: compressSelection; text: qsTrId("space.compress"); enabled: root.page.canCompressSelection; onClicked: root.page.compressSelection() }
                    Button { id: removeSelection; text: qsTrId("space.remove"); enabled: root.page.canRemoveSelection; onClicked: root.page.removeSelection() }
                    Button { id: deleteSelection; text: qsTrId("space.deleteMeetings"); onClicked: root.page.deleteSelection() }
                }
            }
        }
        Label {
            Layout.fillWidth: true
            text: qsTrId("space.note")
            wrapMode: Text.Wrap
            font.pixelSize: theme.calloutSize
            color: theme.secondary
        }
    }

    AudioActionDialog {
        sheet: root.page.audioSheet
    }
    DeleteMeetingsDialog {
        sheet: root.page.deleteSheet
    }
}
