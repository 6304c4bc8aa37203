import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One meeting's page: header, player row with the files menu, status notices and the
// transcript tabs. Every rule is the presenter's; this lays it out.
Item {
    id: root
    required property var page
    // The extracts panel, and the correctable transcript once the page read a correction
    // document; a host may put others in their place.
    property Component extractsPanel: Component { ExtractsPanelView { panel: root.page.extractsPanel } }
    property Component correctableTranscript: Component {
        CorrectableTranscriptView {
            transcript: root.page.correctable
            titleFocused: root.page.titleField !== null && root.page.titleField.focused
        }
    }
    signal openSettings()
    Theme { id: theme }
    implicitWidth: 480
    implicitHeight: 420

    Connections {
        target: root.page
        function onOpenSettingsRequested() { root.openSettings() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14

        // Header.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Loader {
                active: root.page.canEditTitle
                visible: active
                Layout.fillWidth: true
                sourceComponent: MeetingTitleEdit { field: root.page.titleField }
            }
            SelectableText {
                visible: !root.page.canEditTitle
                Layout.fillWidth: true
                text: root.page.titleText
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Label {
                text: root.page.dateLine
                textFormat: Text.PlainText
                font.family: "DejaVu Sans"
                color: theme.secondary
            }
            Loader {
                active: root.page.knowledgeBaseRow !== null
                visible: active
                Layout.fillWidth: true
                sourceComponent: KnowledgeBaseLine { row: root.page.knowledgeBaseRow }
            }
        }

        // Player row.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            MeetingPlayerBar {
                Layout.fillWidth: true
                bar: root.page.playerBar
            }
            ToolButton {
                id: filesButton
                Accessible.name: qsTrId("page.filesMenu")
                PlainToolTip { visible: parent.hovered; delay: 600; text: qsTrId("page.filesMenu.help") }
                contentItem: SymbolIcon { symbol: "folder"; color: palette.windowText }
                onClicked: filesMenu.popup(filesButton, 0, filesButton.height)
                Component.onCompleted: if (root.page.filesMenuShown) filesMenu.popup(filesButton, 0, filesButton.height)
                PlainMenu {
                    id: filesMenu
                    Instantiator {
                        model: root.page.filesMenu
                        delegate: PlainMenuItem {
                            required property var modelData
                            divider: modelData.divider
                            text: modelData.text
                            enabled: modelData.enabled
                            onTriggered: root.page.menu(modelData.action)
                        }
                        onObjectAdded: (index, object) => filesMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => filesMenu.removeItem(object)
                    }
                }
            }
        }

        // Status notices, then the final pass and the speakers analysis.
        Repeater {
            model: root.page.notices
            delegate: NoticeRow {
                required property var modelData
                Layout.fillWidth: true
                notice: modelData
                onAct: (action, argument) => root.page.act(action, argument)
            }
        }
        FinalPassNoticeView {
            Layout.fillWidth: true
            notice: root.page.finalNotice
        }
        Repeater {
            model: root.page.speakers.notices
            delegate: NoticeRow {
                required property var modelData
                Layout.fillWidth: true
                notice: modelData
                onAct: (action, argument) => root.page.speakers.act(action, argument)
            }
        }

        // Tabs.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8

            Label {
                visible: !root.page.hasFinal
                text: qsTrId("meeting.liveText")
                font.pixelSize: theme.headlineSize
                font.bold: true
            }
            RowLayout {
                visible: root.page.hasFinal
                Layout.fillWidth: true
                Row {
                    spacing: 0
                    Accessible.name: qsTrId("meeting.textVersion")
                    Repeater {
                        model: root.page.tabs
                        delegate: Button {
                            required property var modelData
                            text: modelData.text
                            checkable: true
                            checked: root.page.tab === modelData.tab
                            font.pixelSize: theme.calloutSize
                            onClicked: {
                                root.page.tab = modelData.tab
                                checked = Qt.binding(() => root.page.tab === modelData.tab)
                            }
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    visible: root.page.showsSpeakersButton
                    text: root.page.speakers.buttonText
                    enabled: root.page.speakers.buttonEnabled
                    font.pixelSize: theme.calloutSize
                    PlainToolTip { visible: parent.hovered && text !== ""; text: root.page.speakers.buttonHelp }
                    onClicked: root.page.speakers.showing = true
                }
            }
            NoticeRow {
                visible: root.page.tabNotice.symbol !== undefined
                Layout.fillWidth: true
                notice: visible ? root.page.tabNotice : ({symbol: "", tint: "", items: []})
            }
            Label {
                textFormat: Text.PlainText
                visible: root.page.content === "live" && root.page.liveNote !== ""
                text: root.page.liveNote
                font.pixelSize: theme.calloutSize
                color: theme.secondary
            }
            Label {
                textFormat: Text.PlainText
                visible: root.page.content === "final" && root.page.finalNote !== ""
                text: root.page.finalNote
                font.pixelSize: theme.calloutSize
                color: theme.secondary
            }
            PlayedLines {
                visible: root.page.content === "live"
                Layout.fillWidth: true
                Layout.fillHeight: true
                rows: root.page.liveRows
                loaded: root.page.liveLoaded
                emptyText: root.page.liveEmpty
                playedIndex: root.page.livePlayedIndex
            }
            PlayedLines {
                visible: root.page.content === "final" && !(root.page.correctable && root.correctableTranscript)
                Layout.fillWidth: true
                Layout.fillHeight: true
                rows: root.page.finalRows
                emptyText: root.page.finalEmpty
                playedIndex: root.page.finalPlayedIndex
            }
            Loader {
                active: root.page.content === "final" && root.page.correctable !== null && root.correctableTranscript !== null
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: root.correctableTranscript
            }
            Loader {
                active: root.page.content === "extracts" && root.page.extractsPanel !== null && root.extractsPanel !== null
                visible: root.page.content === "extracts"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: root.extractsPanel
            }
        }
    }

    AudioActionDialog {
        sheet: root.page.audioSheet
    }
    SpeakersSheet {
        controls: root.page.speakers
    }
}
