import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The final transcript a person can correct: notices, the hint with undo and redo, and the
// lines with their times, texts, change marks and person controls.
ColumnLayout {
    id: root
    required property var transcript
    property bool titleFocused: false
    property bool tourMode: false
    Theme { id: theme }
    spacing: 8

    Shortcut {
        sequences: [StandardKey.Undo]
        enabled: root.visible && !root.titleFocused && root.transcript.undoEnabled
        onActivated: root.transcript.undo()
    }
    Shortcut {
        sequences: [StandardKey.Redo, "Ctrl+Shift+Z"]
        enabled: root.visible && !root.titleFocused && root.transcript.redoEnabled
        onActivated: root.transcript.redo()
    }
    Connections {
        target: root.transcript
        function onPlayedChanged() {
            const played = root.transcript.playedSegment
            if (played < 0 || root.transcript.editing >= 0)
                return
            for (let i = 0; i < list.count; ++i)
                if (root.transcript.rows[i].id === "s" + played) {
                    list.positionViewAtIndex(i, ListView.Contain)
                    return
                }
        }
    }

    Repeater {
        model: root.transcript.notices
        delegate: NoticeRow {
            required property var modelData
            Layout.fillWidth: true
            notice: modelData
            onAct: (action, argument) => root.transcript.act(action, argument)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Label {
            textFormat: Text.PlainText
            text: root.transcript.hint
            font.pixelSize: theme.calloutSize
            color: theme.secondary
            opacity: root.transcript.canEdit ? 1 : 0
            Accessible.ignored: !root.transcript.canEdit
        }
        Item { Layout.fillWidth: true }
        ToolButton {
            visible: root.transcript.canEdit
            enabled: root.transcript.undoEnabled
            Accessible.name: qsTrId("correction.undo")
            PlainToolTip { visible: parent.hovered; text: qsTrId("correction.undo") }
            contentItem: SymbolIcon { symbol: "arrow.uturn.backward"; color: parent.enabled ? palette.windowText : theme.separator }
            onClicked: root.transcript.undo()
        }
        ToolButton {
            visible: root.transcript.canEdit
            enabled: root.transcript.redoEnabled
            Accessible.name: qsTrId("correction.redo")
            PlainToolTip { visible: parent.hovered; text: qsTrId("correction.redo") }
            contentItem: SymbolIcon { symbol: "arrow.uturn.forward"; color: parent.enabled ? palette.windowText : theme.separator }
            onClicked: root.transcript.redo()
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: 8
        color: theme.boxBackground
        border.color: theme.separator
        border.width: 1
        clip: true

        ListView {
            id: list
            anchors.fill: parent
            anchors.margins: 6
            model: root.transcript.rows
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { visible: list.contentHeight > list.height }
            delegate: ColumnLayout {
                id: row
                required property var modelData
                readonly property bool segment: modelData.kind === "segment"
                readonly property bool editing: segment && root.transcript.editing === modelData.index
                readonly property bool played: segment && root.transcript.playedSegment === modelData.index
                width: list.width - 10
                spacing: 0

                Loader {
                    active: row.segment && row.modelData.head !== ""
                    visible: active
                    Layout.leftMargin: 6
                    Layout.rightMargin: 6
                    sourceComponent: TranscriptHeading {
                        heading: row.modelData.heading
                        transcript: root.transcript
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: line.implicitHeight + 8
                    radius: 6
                    color: row.editing ? Qt.rgba(0.5, 0.5, 0.55, 0.12)
                         : row.played ? Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, 0.14) : "transparent"
                    border.width: row.editing ? 1 : 0
                    border.color: Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, 0.6)
                    HoverHandler { id: hover }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        enabled: row.segment && root.transcript.canEdit
                        onTapped: contextMenu.popup()
                    }

                    RowLayout {
                        id: line
                        x: 6
                        y: 4
                        width: parent.width - 12
                        spacing: 8
                        // Time: plays from here while a recording is there.
                        AbstractButton {
                            id: timeButton
                            Layout.alignment: Qt.AlignTop
                            visible: row.segment && root.transcript.timesPlay
                            enabled: root.transcript.timesEnabled
                            text: row.modelData.time
                            Accessible.name: row.segment ? row.modelData.playHelp : ""
                            PlainToolTip { visible: parent.hovered; text: row.segment ? row.modelData.playHelp : "" }
                            hoverEnabled: true
                            contentItem: Label {
                                textFormat: Text.PlainText
                                text: timeButton.text
                                font.family: "DejaVu Sans Mono"
                                font.pixelSize: theme.bodySize - 1
                                color: timeButton.enabled ? theme.accent : theme.secondary
                            }
                            background: null
                            onClicked: root.transcript.playFrom(row.modelData.start)
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignTop
                            visible: !timeButton.visible
                            text: row.modelData.time
                            font.family: "DejaVu Sans Mono"
                            font.pixelSize: theme.bodySize - 1
                            color: theme.secondary
                        }
                        // Text, or the editor of the line being corrected.
                        Label {
                            visible: !row.editing
                            Layout.fillWidth: true
                            text: !row.segment ? row.modelData.text
                                : row.modelData.empty ? qsTrId("correction.emptySegment") : row.modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.italic: !row.segment || row.modelData.empty
                            color: !row.segment || row.modelData.empty ? theme.secondary : palette.windowText
                            TapHandler {
                                enabled: row.segment
                                onTapped: root.transcript.beginEdit(row.modelData.index)
                            }
                        }
                        TextArea {
                            id: editor
                            visible: row.editing
                            Layout.fillWidth: true
                            text: root.transcript.draft
                            placeholderText: qsTrId("correction.hint")
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            cursorVisible: !root.tourMode && activeFocus
                            background: null
                            onTextChanged: if (row.editing) root.transcript.draft = text
                            onVisibleChanged: if (visible && !root.tourMode) forceActiveFocus()
                            onActiveFocusChanged: if (!activeFocus && row.editing) root.transcript.commitEdit()
                            Keys.onReturnPressed: event => {
                                if (event.modifiers & Qt.ShiftModifier)
                                    event.accepted = false
                                else
                                    root.transcript.commitEdit()
                            }
                            Keys.onEscapePressed: root.transcript.cancelEdit()
                        }
                        // Change mark.
                        RowLayout {
                            visible: row.segment && !row.editing && row.modelData.changed
                            Layout.alignment: Qt.AlignTop
                            spacing: 4
                            Label {
                                text: qsTrId("correction.corrected")
                                font.pixelSize: theme.calloutSize - 1
                                color: theme.secondary
                            }
                            ToolButton {
                                visible: root.transcript.canEdit
                                implicitWidth: 20
                                implicitHeight: 20
                                Accessible.name: qsTrId("correction.reset")
                                PlainToolTip { visible: parent.hovered; text: row.segment ? row.modelData.resetHelp : "" }
                                contentItem: SymbolIcon { symbol: "arrow.uturn.backward.circle"; color: theme.secondary; size: 14 }
                                onClicked: root.transcript.reset(row.modelData.index)
                            }
                        }
                        // Person control.
                        ToolButton {
                            id: personButton
                            visible: row.segment && !row.editing
                            Layout.alignment: Qt.AlignTop
                            enabled: root.transcript.canEdit
                            opacity: row.segment && (row.modelData.assigned || hover.hovered
                                     || root.transcript.forcedHover === row.modelData.index
                                     || root.transcript.choosingPerson === row.modelData.index) ? 1 : 0
                            Accessible.name: qsTrId("person.chooseHelp")
                            PlainToolTip { visible: parent.hovered; text: qsTrId("person.chooseHelp") }
                            contentItem: RowLayout {
                                spacing: 4
                                SymbolIcon {
                                    symbol: row.segment && row.modelData.assigned ? "person.crop.circle.badge.checkmark"
                                                                                   : "person.crop.circle"
                                    color: theme.secondary
                                    size: 14
                                }
                                Label {
                                    visible: row.segment && row.modelData.assigned
                                    text: row.segment ? row.modelData.personText : ""
                                    textFormat: Text.PlainText
                                    font.pixelSize: theme.calloutSize - 1
                                    color: theme.secondary
                                }
                            }
                            onClicked: root.transcript.openChooser(row.modelData.index, false)
                            PersonPicker {
                                transcript: root.transcript
                                index: row.segment ? row.modelData.index : -1
                                y: -height - 4
                            }
                        }
                    }
                    Menu {
                        id: contextMenu
                        MenuItem { text: qsTrId("person.choose"); enabled: false }
                        Instantiator {
                            model: contextMenu.visible && row.segment ? root.transcript.people(row.modelData.index) : []
                            delegate: MenuItem {
                                required property var modelData
                                text: (modelData.current ? "\u2713 " : "") + modelData.name
                                onTriggered: root.transcript.choose(row.modelData.index, modelData.key)
                            }
                            onObjectAdded: (index, object) => contextMenu.insertItem(index + 1, object)
                            onObjectRemoved: (index, object) => contextMenu.removeItem(object)
                        }
                        MenuItem {
                            text: qsTrId("person.new")
                            onTriggered: root.transcript.openChooser(row.modelData.index, true)
                        }
                        MenuItem {
                            text: (row.segment && root.transcript.nobodyIsCurrent(row.modelData.index) ? "\u2713 " : "")
                                  + qsTrId("person.none")
                            onTriggered: root.transcript.chooseNobody(row.modelData.index)
                        }
                        MenuSeparator { visible: row.segment && row.modelData.assigned }
                        MenuItem {
                            visible: row.segment && row.modelData.assigned
                            height: visible ? implicitHeight : 0
                            text: qsTrId("person.restore")
                            onTriggered: root.transcript.restore(row.modelData.index)
                        }
                    }
                }
            }
        }
    }
}
