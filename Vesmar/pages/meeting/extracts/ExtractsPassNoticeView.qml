import QtQuick
import QtQuick.Layouts

// The extracts pass notice with its send warning.
ColumnLayout {
    id: root
    required property var notice
    spacing: 8
    visible: root.notice.notices.length > 0

    Repeater {
        model: root.notice.notices
        delegate: NoticeRow {
            required property var modelData
            notice: modelData
            Layout.fillWidth: true
            onAct: (action, argument) => root.notice.act(action, argument)
        }
    }

    SendWarningDialog {
        sheet: root.notice.sendWarning
    }
}
