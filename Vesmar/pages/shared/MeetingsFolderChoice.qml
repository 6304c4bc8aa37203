import QtQuick

// The folder dialog of a meetings-folder chooser, made from its own file: where the dialogs
// module is missing, the page still loads, and asking for the dialog says it cannot open.
Item {
    id: root
    required property var chooser
    property var dialog: null
    visible: false

    Component.onCompleted: {
        const made = Qt.createComponent("MeetingsFolderDialog.qml", Component.PreferSynchronous)
        if (made.status === Component.Ready)
            dialog = made.createObject(root, {chooser: root.chooser})
        else
            problem.details = made.errorString().trim()
    }
    Connections {
        target: root.dialog ? null : root.chooser
        function onDialogRequested() { problem.allows(problem.details) }
    }
    DialogProblem {
        id: problem
        parent: root.Window.window ? root.Window.window.contentItem : null
    }
}
