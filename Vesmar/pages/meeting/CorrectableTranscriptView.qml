import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The final transcript a person can correct: notices, the hint with undo and redo, and the
// lines with their times, texts, change marks and person controls.
ColumnLayout {
    id: root
    required property var transcript
    property bool titleFocused: false
    Theme { id: theme }
    spacing: 8

    Shortcut {
        sequences: [StandardKey.Undo]
        enabled: root.visible && !root.titleFocused && root.transcript.undoEnabled
        onActivated: root.transcript.undo()
    }
    Shortcut {
        // The standard key holds Ctrl+Shift+Z on every Linux desktop; listing it again would
        // make the shortcut ambiguous.
        sequences: [StandardKey.Redo]
        enabled: root.visible && !root.titleFocused && root.transcript.redoEnabled
        onActivated: root.transcript.redo()
    }
    Connections {
        target: root.transcript
        function onPlayedChanged() {
            const played = root.transcript.playedSegment
            if (played < 0 || root.transcript.editing >= 0)
                return
            const at = root.transcript.rows.indexOf("s" + played)
            if (at >= 0)
                list.positionViewAtIndex(at, ListView.Contain)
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
        // An empty transcript has nothing to correct: no hint, no undo.
        visible: root.transcript.hint !== ""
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

        Label {
            id: emptyLabel
            visible: root.transcript.emptyText !== ""
            x: 12
            y: 12
            width: parent.width - 24
            text: root.transcript.emptyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: theme.secondary
        }
        ListView {
            id: list
            anchors.fill: parent
            anchors.margins: 6
            // The gap lines of an empty transcript go under its text, not over it.
            anchors.topMargin: emptyLabel.visible ? emptyLabel.y + emptyLabel.height + 6 : 6
            model: root.transcript.rows
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { visible: list.contentHeight > list.height }
            delegate: ColumnLayout {
                id: entry
                required property var row
                readonly property bool segment: row.kind === "segment"
                readonly property bool editing: segment && root.transcript.editing === row.index
                readonly property bool played: segment && root.transcript.playedSegment === row.index
                width: list.width - 10
                spacing: 0

                Loader {
                    active: entry.segment && entry.row.head !== ""
                    visible: active
                    Layout.leftMargin: 6
                    Layout.rightMargin: 6
                    sourceComponent: TranscriptHeading {
                        heading: entry.row.heading
                        transcript: root.transcript
                        line: entry.row.index
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: line.implicitHeight + 8
                    radius: 6
                    color: entry.editing ? Qt.rgba(0.5, 0.5, 0.55, 0.12)
                         : entry.played ? Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, 0.14) : "transparent"
                    border.width: entry.editing ? 1 : 0
                    border.color: Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, 0.6)
                    HoverHandler { id: hover }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        enabled: entry.segment && root.transcript.canEdit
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
                            visible: entry.segment && root.transcript.timesPlay
                            enabled: root.transcript.timesEnabled
                            text: entry.row.time
                            Accessible.name: entry.segment ? entry.row.playHelp : ""
                            PlainToolTip { visible: parent.hovered; text: entry.segment ? entry.row.playHelp : "" }
                            hoverEnabled: true
                            contentItem: Label {
                                textFormat: Text.PlainText
                                text: timeButton.text
                                font.family: "DejaVu Sans Mono"
                                font.pixelSize: theme.bodySize - 1
                                color: timeButton.enabled ? theme.accent : theme.secondary
                            }
                            background: null
                            onClicked: root.transcript.playFrom(entry.row.start)
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignTop
                            visible: !timeButton.visible
                            text: entry.row.time
                            font.family: "DejaVu Sans Mono"
                            font.pixelSize: theme.bodySize - 1
                            color: theme.secondary
                        }
                        // Text, or the editor of the line being corrected.
                        Label {
                            visible: !entry.editing
                            Layout.fillWidth: true
                            text: !entry.segment ? entry.row.text
                                : entry.row.empty ? qsTrId("correction.emptySegment") : entry.row.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.italic: !entry.segment || entry.row.empty
                            color: !entry.segment || entry.row.empty ? theme.secondary : palette.windowText
                            TapHandler {
                                enabled: entry.segment
                                onTapped: root.transcript.beginEdit(entry.row.index)
                            }
                        }
                        TextArea {
                            id: editor
                            visible: entry.editing
                            Layout.fillWidth: true
                            text: root.transcript.draft
                            placeholderText: qsTrId("correction.hint")
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            background: null
                            onTextChanged: if (entry.editing) root.transcript.draft = text
                            // A hidden editor would keep the focus and take Ctrl+Z and every
                            // typed key: the list takes it back when the editor closes.
                            onVisibleChanged: {
                                if (visible)
                                    forceActiveFocus()
                                else if (!visible && activeFocus) {
                                    // The list is a focus scope: it would hand the focus
                                    // straight back to an editor that keeps it.
                                    focus = false
                                    list.forceActiveFocus()
                                }
                            }
                            onActiveFocusChanged: if (!activeFocus && entry.editing) root.transcript.commitEdit()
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
                            visible: entry.segment && !entry.editing && entry.row.changed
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
                                PlainToolTip { visible: parent.hovered; text: entry.segment ? entry.row.resetHelp : "" }
                                contentItem: SymbolIcon { symbol: "arrow.uturn.backward.circle"; color: theme.secondary; size: 14 }
                                onClicked: root.transcript.reset(entry.row.index)
                            }
                        }
                        // Person control.
                        ToolButton {
                            id: personButton
                            visible: entry.segment && !entry.editing
                            Layout.alignment: Qt.AlignTop
                            enabled: root.transcript.canEdit
                            opacity: entry.segment && (entry.row.assigned || hover.hovered
                                     || root.transcript.forcedHover === entry.row.index
                                     || root.transcript.choosingPerson === entry.row.index) ? 1 : 0
                            Accessible.name: qsTrId("person.chooseHelp")
                            PlainToolTip { visible: parent.hovered; text: qsTrId("person.chooseHelp") }
                            contentItem: RowLayout {
                                spacing: 4
                                SymbolIcon {
                                    symbol: entry.segment && entry.row.assigned ? "person.crop.circle.badge.checkmark"
                                                                                   : "person.crop.circle"
                                    color: theme.secondary
                                    size: 14
                                }
                                Label {
                                    visible: entry.segment && entry.row.assigned
                                    text: entry.segment ? entry.row.personText : ""
                                    textFormat: Text.PlainText
                                    font.pixelSize: theme.calloutSize - 1
                                    color: theme.secondary
                                }
                            }
                            onClicked: root.transcript.openChooser(entry.row.index, false)
                            PersonPicker {
                                transcript: root.transcript
                                index: entry.segment ? entry.row.index : -1
                                y: -height - 4
                            }
                        }
                    }
                    PlainMenu {
                        id: contextMenu
                        PlainMenuItem { text: qsTrId("person.choose"); enabled: false }
                        Instantiator {
                            model: contextMenu.visible && entry.segment ? root.transcript.people(entry.row.index) : []
                            delegate: PlainMenuItem {
                                required property var modelData
                                text: (modelData.current ? "\u2713 " : "") + modelData.name
                                onTriggered: root.transcript.choose(entry.row.index, modelData.key)
                            }
                            onObjectAdded: (index, object) => contextMenu.insertItem(index + 1, object)
                            onObjectRemoved: (index, object) => contextMenu.removeItem(object)
                        }
                        PlainMenuItem {
                            text: qsTrId("person.new")
                            onTriggered: root.transcript.openChooser(entry.row.index, true)
                        }
                        PlainMenuItem {
                            // Read with the rows' version: the delegate outlives changes of the rows.
                            text: (entry.segment && root.transcript.rowsVersion >= 0
                                   && root.transcript.nobodyIsCurrent(entry.row.index) ? "\u2713 " : "")
                                  + qsTrId("person.none")
                            onTriggered: root.transcript.chooseNobody(entry.row.index)
                        }
                        MenuSeparator { visible: entry.segment && entry.row.assigned }
                        PlainMenuItem {
                            visible: entry.segment && entry.row.assigned
                            height: visible ? implicitHeight : 0
                            text: qsTrId("person.restore")
                            onTriggered: root.transcript.restore(entry.row.index)
                        }
                    }
                }
            }
        }
    }
}
