import QtQuick
import QtQuick.Layouts

// A meeting's final-pass notice with its send warning: drop it into a page's column and
// give it the page presenter's FinalPassNotice.
ColumnLayout {
    id: root
    required property var notice
    spacing: 8
    visible: root.notice.notices.length > 0

    // The row of one of the notices, for a page that brings it into view.
    function row(index) { return rows.itemAt(index) }

    Repeater {
        id: rows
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
