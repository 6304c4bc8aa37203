import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The heading over a run of lines: a voice of the speaker analysis (its name opens the
// naming form; guesses from the remembered voices; a sample to play), a person typed by
// hand, or a side of a call. heading: a row's heading map of the transcript presenter.
RowLayout {
    id: root
    required property var heading
    required property var transcript
    // The line this heading stands over: the naming form opens at the heading clicked, not
    // at every heading of the voice.
    required property int line
    readonly property bool isVoice: heading.kind === "voice"
    readonly property bool naming: isVoice && transcript.namingVoice === heading.voice && transcript.nameForm !== null
                                   && transcript.namingLine === line
    spacing: 8
    Theme { id: theme }

    // A person or a side of the call.
    RowLayout {
        visible: !root.isVoice
        Layout.topMargin: root.heading.kind === "person" ? 6 : 0
        spacing: 4
        SymbolIcon { symbol: root.isVoice ? "" : root.heading.symbol; color: theme.secondary; size: 13 }
        Label {
            text: root.isVoice ? "" : root.heading.name
            textFormat: Text.PlainText
            font.pixelSize: theme.calloutSize
            font.weight: Font.DemiBold
            color: theme.secondary
        }
    }

    // A voice: its name opens the naming form.
    AbstractButton {
        id: nameButton
        visible: root.isVoice
        Layout.topMargin: 6
        enabled: root.isVoice && root.transcript.canEdit && root.transcript.namesVoices
        text: root.isVoice ? root.heading.name : ""
        hoverEnabled: true
        Accessible.name: text
        // Over the naming form its click opens where the pointer still rests, not half under it.
        PlainToolTip { visible: parent.hovered; z: 1; text: qsTrId("speakers.nameHelp") }
        contentItem: RowLayout {
            spacing: 4
            SymbolIcon {
                symbol: root.isVoice ? root.heading.symbol : ""
                color: nameButton.enabled ? theme.accent : theme.secondary
                size: 13
            }
            Label {
                text: nameButton.text
                textFormat: Text.PlainText
                font.pixelSize: theme.calloutSize
                font.weight: Font.DemiBold
                color: nameButton.enabled ? theme.accent : theme.secondary
            }
        }
        background: null
        onClicked: root.transcript.openNaming(root.heading.voice, root.line)

        Popup {
            // Above the name, or below it where the window has no room above.
            y: nameButton.mapToItem(null, 0, 0).y - height - 4 >= 0 ? -height - 4 : nameButton.height + 4
            margins: 6
            width: 340
            padding: 16
            visible: root.naming
            // Closing never waits for a save under way.
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            onClosed: if (root.naming) root.transcript.closeNaming()
            contentItem: Loader {
                active: root.naming
                sourceComponent: NameVoicePopup { form: root.transcript.nameForm }
            }
        }
    }

    // Guesses from the remembered voices.
    Repeater {
        model: root.isVoice && root.transcript.namesVoices ? root.heading.guesses : []
        delegate: Button {
            id: guess
            required property var modelData
            Layout.topMargin: 6
            text: modelData.title
            enabled: root.transcript.canEdit
            padding: 3
            leftPadding: 8
            rightPadding: 8
            font.pixelSize: theme.calloutSize - 1
            Accessible.name: text
            PlainToolTip { visible: guess.hovered; text: guess.modelData.help }
            contentItem: Label {
                text: guess.text
                textFormat: Text.PlainText
                font: guess.font
                horizontalAlignment: Text.AlignHCenter
                opacity: guess.enabled ? 1 : 0.5
            }
            onClicked: root.transcript.acceptGuess(root.heading.voice, modelData.id)
        }
    }

    // A sample of the voice: its longest turn.
    ToolButton {
        visible: root.isVoice && root.transcript.timesEnabled && root.heading.sample >= 0
        Layout.topMargin: 6
        implicitWidth: 24
        implicitHeight: 24
        padding: 2
        Accessible.name: qsTrId("speakers.playSample")
        PlainToolTip { visible: parent.hovered; text: qsTrId("speakers.playSample") }
        contentItem: SymbolIcon { symbol: "play.circle"; color: theme.accent; size: 16 }
        background: null
        onClicked: root.transcript.playFrom(root.heading.sample)
    }

    Label {
        visible: root.isVoice && root.heading.acceptFailed === true
        Layout.topMargin: 6
        text: qsTrId("speakers.nameFailed")
        font.pixelSize: theme.calloutSize - 1
        color: theme.tint("orange")
    }
}
