import QtQuick
import QtQuick.Dialogs

// The folder dialog of a meetings-folder chooser: opens where the chooser asks and hands
// the chosen folder back as it is; the chooser decides what happens with it.
FolderDialog {
    id: dialog
    property var chooser: null
    title: qsTrId("folderPanel.message")
    acceptLabel: qsTrId("folderPanel.prompt")

    Connections {
        target: dialog.chooser
        function onDialogRequested(startFolder) {
            if (!problem.allows(dialog.chooser.dialogProblem(dialog)))
                return
            dialog.currentFolder = startFolder
            dialog.open()
        }
    }
    DialogProblem {
        id: problem
        parent: dialog.parentWindow ? dialog.parentWindow.contentItem : null
    }
    onAccepted: if (dialog.chooser) dialog.chooser.choose(selectedFolder)
}
