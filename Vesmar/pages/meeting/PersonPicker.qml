import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Who spoke one line: the meeting's people, a new person typed in, nobody, or back to the
// speaker analysis. Open while the transcript's chooser names the line; the choices and
// their rules are the transcript presenter's.
Popup {
    id: root
    required property var transcript
    required property int index
    Theme { id: theme }
    padding: 14
    width: 260
    margins: 6
    visible: index >= 0 && transcript.choosingPerson === index
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (transcript.choosingPerson === index) transcript.closeChooser()
    property bool addingNew: false
    // Read with the choices, so they follow every change of the transcript.
    readonly property bool current: visible && transcript.rowsVersion >= 0
    onAboutToShow: {
        addingNew = transcript.choosingNewPerson
        newName.text = ""
        if (addingNew)
            newName.forceActiveFocus()
    }

    component ChoiceRow: AbstractButton {
        id: choice
        property bool chosen: false
        Layout.fillWidth: true
        topPadding: 3
        bottomPadding: 3
        hoverEnabled: true
        Accessible.name: text
        Accessible.selected: chosen
        contentItem: RowLayout {
            spacing: 6
            SymbolIcon {
                symbol: "checkmark"
                color: palette.windowText
                size: 12
                opacity: choice.chosen ? 1 : 0
            }
            Label {
                Layout.fillWidth: true
                text: choice.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
        }
        background: Rectangle { color: choice.hovered ? Qt.rgba(0, 0, 0, 0.06) : "transparent"; radius: 4 }
    }

    ColumnLayout {
        width: parent.width
        spacing: 2
        Label {
            Layout.bottomMargin: 6
            text: qsTrId("person.choose")
            font.pixelSize: theme.headlineSize
            font.bold: true
        }
        Repeater {
            id: people
            model: root.current ? root.transcript.people(root.index) : []
            delegate: ChoiceRow {
                required property var modelData
                text: modelData.name
                chosen: modelData.current
                onClicked: root.transcript.choose(root.index, modelData.key)
            }
        }
        MenuSeparator {
            visible: people.count > 0
            Layout.fillWidth: true
            topPadding: 4
            bottomPadding: 4
        }
        ChoiceRow {
            visible: !root.addingNew
            text: qsTrId("person.new")
            onClicked: {
                root.addingNew = true
                newName.forceActiveFocus()
            }
        }
        RowLayout {
            visible: root.addingNew
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.bottomMargin: 2
            TextField {
                id: newName
                Layout.fillWidth: true
                placeholderText: qsTrId("person.newName")
                Accessible.name: qsTrId("person.newName")
                selectByMouse: true
                onAccepted: root.transcript.chooseNew(root.index, text)
            }
            Button {
                text: qsTrId("person.assign")
                enabled: root.transcript.nameAssignable(newName.text)
                onClicked: root.transcript.chooseNew(root.index, newName.text)
            }
        }
        ChoiceRow {
            text: qsTrId("person.none")
            chosen: root.current && root.transcript.nobodyIsCurrent(root.index)
            onClicked: root.transcript.chooseNobody(root.index)
        }
        MenuSeparator {
            visible: assigned.visible
            Layout.fillWidth: true
            topPadding: 4
            bottomPadding: 4
        }
        ChoiceRow {
            id: assigned
            visible: root.current && root.transcript.isAssigned(root.index)
            text: qsTrId("person.restore")
            onClicked: root.transcript.restore(root.index)
        }
    }
}
