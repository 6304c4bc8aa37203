import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A date with its hour and minute, in the run's interface locale: a button showing the
// date, opening a month grid with hour and minute fields. Days after today are not offered.
Button {
    id: root
    required property var page
    readonly property var pickerLocale: Qt.locale(root.page.localeName)
    Theme { id: theme }

    text: root.page.formDateText + "  ▾"
    onClicked: {
        const d = root.page.formDate
        grid.year = d.year
        grid.month = d.month - 1
        popup.pickedYear = d.year
        popup.pickedMonth = d.month
        popup.pickedDay = d.day
        hours.value = d.hour
        minutes.value = d.minute
        popup.open()
    }

    function isAfterToday(year, month, day) {
        const t = root.page ? root.page.today : undefined
        if (!t)
            return false
        return year > t.year || (year === t.year && (month > t.month || (month === t.month && day > t.day)))
    }

    Popup {
        id: popup
        y: root.height + 4
        padding: 12
        property int pickedYear
        property int pickedMonth
        property int pickedDay

        ColumnLayout {
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    text: "‹"
                    onClicked: {
                        if (grid.month === 0) { grid.month = 11; grid.year -= 1 } else { grid.month -= 1 }
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.pickerLocale.standaloneMonthName(grid.month, Locale.LongFormat) + " " + grid.year
                    font.weight: Font.DemiBold
                }
                ToolButton {
                    text: "›"
                    enabled: !root.isAfterToday(grid.month === 11 ? grid.year + 1 : grid.year,
                                                grid.month === 11 ? 1 : grid.month + 2, 1)
                    onClicked: {
                        if (grid.month === 11) { grid.month = 0; grid.year += 1 } else { grid.month += 1 }
                    }
                }
            }
            DayOfWeekRow {
                Layout.fillWidth: true
                locale: root.pickerLocale
                delegate: Label {
                    textFormat: Text.PlainText
                    required property string shortName
                    text: shortName
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: theme.calloutSize
                    color: theme.secondary
                }
            }
            MonthGrid {
                id: grid
                Layout.fillWidth: true
                locale: root.pickerLocale
                delegate: Label {
                    textFormat: Text.PlainText
                    required property var model
                    readonly property int y_: model.date.getFullYear()
                    readonly property int m_: model.date.getMonth() + 1
                    readonly property int d_: model.date.getDate()
                    readonly property bool picked: y_ === popup.pickedYear && m_ === popup.pickedMonth && d_ === popup.pickedDay
                    readonly property bool later: root.isAfterToday(y_, m_, d_)
                    text: model.day
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    opacity: model.month === grid.month ? 1 : 0.35
                    color: picked ? "white" : later ? theme.separator : palette.windowText
                    background: Rectangle { radius: 4; color: picked ? theme.accent : "transparent" }
                }
                onClicked: date => {
                    const y = date.getFullYear(), m = date.getMonth() + 1, d = date.getDate()
                    if (root.isAfterToday(y, m, d))
                        return
                    popup.pickedYear = y
                    popup.pickedMonth = m
                    popup.pickedDay = d
                }
            }
            RowLayout {
                spacing: 4
                SpinBox { id: hours; from: 0; to: 23; editable: true; locale: root.pickerLocale
                          textFromValue: (value, locale) => (value < 10 ? "0" : "") + value }
                Label { text: ":" }
                SpinBox { id: minutes; from: 0; to: 59; editable: true; locale: root.pickerLocale
                          textFromValue: (value, locale) => (value < 10 ? "0" : "") + value }
                Item { Layout.fillWidth: true }
                Button {
                    text: qsTrId("import.pickDate")
                    highlighted: true
                    onClicked: {
                        root.page.setFormDate(popup.pickedYear, popup.pickedMonth, popup.pickedDay, hours.value, minutes.value)
                        popup.close()
                    }
                }
            }
        }
    }
}
