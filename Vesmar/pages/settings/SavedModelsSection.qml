import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The models kept on this computer, with their downloads and the question before one goes
// to the Trash, then the models saved on servers.
FormSection {
    id: root
    required property var section
    Theme { id: theme }
    header: qsTrId("models.saved")
    footnote: root.section.footer

    Repeater {
        model: root.section.rows
        delegate: ColumnLayout {
            id: entry
            required property var modelData
            spacing: 4
            Layout.fillWidth: true
            ModelRow {
                row: entry.modelData
                onAct: (action, argument) => root.section.act(action, argument)
            }
            WarningLine {
                visible: entry.modelData.note !== "" && entry.modelData.noteWarns
                text: entry.modelData.note
            }
            Footnote {
                visible: entry.modelData.note !== "" && !entry.modelData.noteWarns
                text: entry.modelData.note
            }
        }
    }
    ConfirmDialog {
        showing: root.section.asking
        title: root.section.questionTitle
        message: root.section.questionMessage
        confirmText: qsTrId("ollama.trash")
        onConfirmed: root.section.act("confirmRemoveModel", "")
        onCanceled: root.section.act("cancelRemoveModel", "")
    }
}
