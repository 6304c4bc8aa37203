import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The recorder page: the form for the next recording, the start and stop row, the
// notices and the live transcript. Every value and rule is the presenter's.
Item {
    id: root
    required property var page
    Theme { id: theme }
    implicitWidth: 480
    implicitHeight: 420

    MeetingsFolderChoice { chooser: root.page.folderChooser }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && !aboutDialog.visible && !root.page.finalNotice.sendWarning.showing
        onActivated: {
            if (root.page.phase === "recording")
                root.page.stop()
            else if ((root.page.phase === "idle" || root.page.phase === "finished") && root.page.canStart)
                root.page.start()
        }
    }

    // A notice that comes is brought into view, and kept there while the page lays it out (its
    // texts wrap to their width only once placed) and the window changes, until the person
    // scrolls, a notice comes or goes, or the page hides: a frame of a busy machine may come
    // long after the notice. Those the page opens with, or that come while another page
    // shows, when this one shows.
    property var keeping: null
    Connections {
        target: root.page
        function onNoticesArrived() {
            if (root.visible)
                Qt.callLater(root.showArrived)
        }
    }
    onVisibleChanged: {
        keeping = null
        if (visible)
            Qt.callLater(showArrived)
    }
    Component.onCompleted: Qt.callLater(showArrived)

    function noticeCount() {
        return page.notices.length + page.finalNotice.notices.length
    }
    function noticeAt(index) {
        return index < noticeRows.count ? noticeRows.itemAt(index) : finalNotice.row(index - noticeRows.count)
    }
    function showArrived() {
        if (!visible)
            return
        const arrived = page.takeArrivedNotices()
        if (arrived.first === undefined)
            return
        // Placed from where the page stood when they came, whatever it passed through since.
        arrived.from = pageView.contentY
        arrived.count = noticeCount()
        keeping = arrived
        placeKept()
    }
    // Placed once the page's layout has run: called while the layout moves the notices, the
    // rows below the one that moved still stand where they were.
    function keepArrived() {
        if (keeping)
            Qt.callLater(placeKept)
    }
    function placeKept() {
        if (!keeping)
            return
        // By place: once a notice comes or goes, the places name others.
        if (noticeCount() !== keeping.count) {
            keeping = null
            return
        }
        const first = noticeAt(keeping.first)
        const last = noticeAt(keeping.last)
        const shown = noticeAt(keeping.shown)
        if (!first || !last || !shown)
            return
        const top = first.mapToItem(pageView.contentItem, 0, 0).y
        const bottom = last.mapToItem(pageView.contentItem, 0, last.height).y
        if (bottom - top <= pageView.height - 2 * 16)
            pageView.showSpan(top, bottom, keeping.from)
        else
            pageView.showSpan(shown.mapToItem(pageView.contentItem, 0, 0).y,
                              shown.mapToItem(pageView.contentItem, 0, shown.height).y, keeping.from)
    }

    // The page scrolls where its parts do not fit the window; the transcript takes the room
    // left over.
    Flickable {
        id: pageView
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 2 * 16)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar { policy: pageView.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        // Scrolls as little from the place from as brings top to bottom into view, top first
        // when they do not fit.
        property real placedY: 0
        function showSpan(top, bottom, from) {
            let y = from
            if (bottom + 16 > y + height)
                y = bottom + 16 - height
            if (top - 16 < y)
                y = top - 16
            placedY = Math.max(0, Math.min(y, contentHeight - height))
            contentY = placedY
        }
        onContentHeightChanged: root.keepArrived()
        // The person scrolls: the page stays where they take it. The page going back inside
        // its bounds as its content shrinks is not the person.
        onContentYChanged: {
            const bound = Math.max(0, contentHeight - height)
            if (root.keeping && Math.abs(contentY - placedY) > 0.5 && !(placedY > bound && Math.abs(contentY - bound) <= 0.5))
                root.keeping = null
        }
    }

    ColumnLayout {
        id: content
        // Inside the page's scroll.
        parent: pageView.contentItem
        x: 16
        y: 16
        width: pageView.width - 2 * 16
        height: pageView.contentHeight - 2 * 16
        spacing: 12

        GridLayout {
            columns: 2
            columnSpacing: 12
            rowSpacing: 8
            Layout.fillWidth: true

            Label { textFormat: Text.PlainText; text: qsTrId("main.microphone"); Layout.alignment: Qt.AlignRight | Qt.AlignVCenter }
            ComboBox {
                id: microphone
                enabled: !root.page.setupLocked
                model: root.page.microphones
                textRole: "label"
                currentIndex: root.page.microphoneIndex
                displayText: currentIndex < 0 ? "" : currentText
                Layout.preferredWidth: 360
                onActivated: index => root.page.chooseMicrophone(index)
                delegate: PlainMenuItem {
                    required property var modelData
                    required property int index
                    width: microphone.width
                    text: modelData.label
                    highlighted: microphone.highlightedIndex === index
                }
            }

            Item { Layout.preferredWidth: 0; Layout.preferredHeight: 0 }
            ColumnLayout {
                enabled: !root.page.setupLocked
                spacing: 2
                Layout.fillWidth: true
                Switch {
                    text: qsTrId("record.call.toggle")
                    checked: root.page.recordsCall
                    onToggled: root.page.recordsCall = checked
                    padding: 0
                }
                RowLayout {
                    visible: root.page.recordsCall
                    spacing: 6
                    ComboBox {
                        id: callSource
                        model: root.page.callSources
                        textRole: "label"
                        Accessible.name: qsTrId("record.call.source")
                        currentIndex: root.page.callSourceIndex
                        Layout.preferredWidth: 240
                        onActivated: index => root.page.chooseCallSource(index)
                        delegate: PlainMenuItem {
                            required property var modelData
                            required property int index
                            width: callSource.width
                            divider: modelData.divider === true
                            text: divider ? "" : modelData.label
                            highlighted: callSource.highlightedIndex === index
                        }
                    }
                    ToolButton {
                        icon.source: "image://icon/arrow.clockwise/000000"
                        PlainToolTip { visible: parent.hovered; text: qsTrId("record.call.refreshApps") }
                        Accessible.name: qsTrId("record.call.refreshApps")
                        onClicked: root.page.refreshCallApps()
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    text: root.page.callNote
                    wrapMode: Text.Wrap
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                    Layout.fillWidth: true
                }
            }

            Label { textFormat: Text.PlainText; text: qsTrId("main.language"); Layout.alignment: Qt.AlignRight | Qt.AlignTop; Layout.topMargin: 6 }
            LanguagePicker {
                enabled: !root.page.setupLocked
                picker: root.page.languagePicker
                Layout.fillWidth: true
            }

            Label { textFormat: Text.PlainText; text: qsTrId("main.title"); Layout.alignment: Qt.AlignRight | Qt.AlignVCenter }
            TextField {
                enabled: !root.page.detailsLocked
                text: root.page.title
                placeholderText: qsTrId("main.titlePrompt")
                Layout.preferredWidth: 360
                onTextEdited: root.page.title = text
            }

            Label { textFormat: Text.PlainText; text: qsTrId("extracts.goal"); Layout.alignment: Qt.AlignRight | Qt.AlignTop; Layout.topMargin: 6 }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                TextArea {
                    textFormat: TextEdit.PlainText
                    enabled: !root.page.detailsLocked
                    text: root.page.goal
                    placeholderText: qsTrId("extracts.goalPrompt")
                    wrapMode: TextEdit.Wrap
                    Layout.preferredWidth: 360
                    background: Rectangle {
                        color: parent.enabled ? "white" : "transparent"
                        border.color: parent.activeFocus ? theme.accent : "#b4b4b8"
                        radius: 2
                    }
                    Layout.maximumHeight: 3 * font.pixelSize * 1.6 + topPadding + bottomPadding
                    onTextChanged: if (text !== root.page.goal) root.page.goal = text
                }
                Label {
                    textFormat: Text.PlainText
                    text: qsTrId("extracts.goalNote")
                    wrapMode: Text.Wrap
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                    Layout.fillWidth: true
                }
            }

            Label { textFormat: Text.PlainText; text: qsTrId("extracts.choose"); Layout.alignment: Qt.AlignRight | Qt.AlignTop; Layout.topMargin: 4 }
            Flow {
                enabled: !root.page.detailsLocked
                spacing: 4
                Layout.maximumWidth: 360
                Layout.fillWidth: true
                Repeater {
                    model: root.page.extracts
                    delegate: PlainCheckBox {
                        required property var modelData
                        text: modelData.label
                        checked: modelData.chosen
                        padding: 2
                        onToggled: root.page.setExtractChosen(modelData.id, checked)
                    }
                }
            }
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Button {
                visible: root.page.phase !== "recording"
                text: root.page.phase === "stopping" ? qsTrId("record.stopping") : qsTrId("record.start")
                highlighted: true
                enabled: (root.page.phase === "idle" || root.page.phase === "finished") && root.page.canStart
                onClicked: root.page.start()
            }
            Button {
                id: stopButton
                visible: root.page.phase === "recording"
                text: qsTrId("record.stop")
                highlighted: true
                onClicked: root.page.stop()
            }
            BusyIndicator {
                visible: root.page.phase === "starting" || root.page.phase === "stopping"
                running: visible
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            Label {
                textFormat: Text.PlainText
                visible: root.page.phase === "idle" || root.page.phase === "finished"
                text: root.page.reminder
                wrapMode: Text.Wrap
                font.pixelSize: theme.calloutSize
                color: theme.secondary
                Layout.fillWidth: true
            }
            RecordingIndicator {
                visible: root.page.phase === "recording"
                page: root.page
                // What the row leaves beside the stop and information buttons (three spaces
                // with the filler between them).
                available: root.width - 2 * 16 - stopButton.implicitWidth - aboutButton.implicitWidth - 3 * 12
                Layout.fillWidth: true
            }
            Item { Layout.fillWidth: root.page.phase === "starting" || root.page.phase === "stopping" }
            ToolButton {
                id: aboutButton
                icon.source: "image://icon/info.circle/6b6b70"
                PlainToolTip { visible: parent.hovered; text: qsTrId("about.title") }
                Accessible.name: qsTrId("about.title")
                onClicked: root.page.showingAbout = true
            }
        }

        ColumnLayout {
            id: notices
            visible: root.page.notices.length > 0 || root.page.finalNotice.notices.length > 0
            Layout.fillWidth: true
            spacing: 8
            onYChanged: root.keepArrived()
            onHeightChanged: root.keepArrived()
            // By place, as a notice row lays out its parts: a notice that counts on keeps its
            // row.
            Repeater {
                id: noticeRows
                model: root.page.notices.length
                delegate: NoticeRow {
                    required property int index
                    // Nothing for a place the list no longer has, until its row goes.
                    notice: root.page.notices[index] || ({symbol: "", tint: "", items: []})
                    Layout.fillWidth: true
                    onAct: (action, argument) => root.page.act(action, argument)
                }
            }
            FinalPassNoticeView {
                id: finalNotice
                notice: root.page.finalNotice
                Layout.fillWidth: true
            }
        }

        TranscriptBox {
            id: transcript
            visible: root.page.showsTranscript
            page: root.page
            Layout.fillWidth: true
            Layout.fillHeight: true
            // A few lines at least; past that the page scrolls.
            Layout.minimumHeight: 120
            Layout.preferredHeight: 120
        }
        // Without the box the notices stand at the top.
        Item { visible: !transcript.visible; Layout.fillHeight: true }
    }

    AboutModelsDialog {
        id: aboutDialog
        model: root.page.aboutModel
        visible: root.page.showingAbout
        onClosed: root.page.showingAbout = false
    }
}
