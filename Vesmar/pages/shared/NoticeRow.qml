import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One notice: a symbol in its tint beside a column of texts, progress and buttons.
Rectangle {
    id: root
    required property var notice
    // Without its box: a notice inside a settings section.
    property bool bare: false
    signal act(string action, string argument)

    Theme { id: theme }
    implicitHeight: row.implicitHeight + (bare ? 0 : 20)
    radius: 8
    color: bare ? "transparent" : Qt.rgba(0.85, 0.85, 0.88, 0.5)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: root.bare ? 0 : 10
        spacing: 8
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            symbol: root.notice.symbol
            color: theme.tint(root.notice.tint)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            // By place, not by value: a notice that counts on (seconds, a share) keeps its
            // buttons under the pointer and its menu open.
            Repeater {
                model: root.notice.items.length
                delegate: Loader {
                    id: entry
                    required property int index
                    // Nothing for a place the notice no longer has, until its row goes.
                    readonly property var modelData: root.notice.items[index]
                        || ({kind: "", text: "", title: "", detail: "", value: 0, buttons: [], entries: []})
                    Layout.fillWidth: modelData.kind !== "buttons" && modelData.kind !== "menu"
                    sourceComponent: modelData.kind === "text" ? textItem
                        : modelData.kind === "selectable" ? selectableItem
                        : modelData.kind === "header" ? headerItem
                        : modelData.kind === "progress" ? progressItem
                        : modelData.kind === "buttons" ? buttonsItem
                        : modelData.kind === "menu" ? menuItem : null
                    Component {
                        id: textItem
                        Label {
                            textFormat: Text.PlainText
                            text: entry.modelData.text
                            wrapMode: Text.Wrap
                            font.pixelSize: theme.calloutSize
                            font.bold: entry.modelData.bold === true
                            font.family: entry.modelData.mono === true ? "DejaVu Sans Mono" : Qt.application.font.family
                            color: entry.modelData.tint ? theme.tint(entry.modelData.tint)
                                : entry.modelData.secondary ? theme.secondary : palette.windowText
                        }
                    }
                    Component {
                        id: selectableItem
                        SelectableText {
                            text: entry.modelData.text
                            font.pixelSize: theme.calloutSize
                        }
                    }
                    Component {
                        id: headerItem
                        RowLayout {
                            spacing: 8
                            Label {
                                textFormat: Text.PlainText
                                text: entry.modelData.title
                                font.pixelSize: theme.calloutSize
                                font.bold: true
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: entry.modelData.detail
                                font.pixelSize: theme.calloutSize
                                font.family: "DejaVu Sans Mono"
                                color: theme.secondary
                            }
                        }
                    }
                    Component {
                        id: progressItem
                        ProgressBar {
                            from: 0; to: 1
                            indeterminate: entry.modelData.value < 0
                            value: Math.max(0, entry.modelData.value)
                        }
                    }
                    Component {
                        id: buttonsItem
                        RowLayout {
                            spacing: 8
                            Label {
                                visible: text !== ""
                                textFormat: Text.PlainText
                                text: entry.modelData.note !== undefined ? entry.modelData.note : ""
                                font.pixelSize: theme.calloutSize
                                color: theme.secondary
                            }
                            Repeater {
                                model: (entry.modelData.buttons || []).length
                                // A menu among the buttons draws as the menu line does.
                                delegate: Loader {
                                    id: cell
                                    required property int index
                                    readonly property var modelData: (entry.modelData.buttons || [])[index]
                                        || ({gone: true, text: "", enabled: false, action: "", argument: ""})
                                    sourceComponent: modelData.gone ? null : modelData.kind === "menu" ? rowMenu : rowButton
                                    Component {
                                        id: rowButton
                                        Button {
                                            text: cell.modelData.text
                                            enabled: cell.modelData.enabled
                                            font.pixelSize: theme.calloutSize
                                            onClicked: root.act(cell.modelData.action, cell.modelData.argument)
                                        }
                                    }
                                    Component {
                                        id: rowMenu
                                        NoticeMenuButton {
                                            item: cell.modelData
                                            onAct: (action, argument) => root.act(action, argument)
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Component {
                        id: menuItem
                        NoticeMenuButton {
                            item: entry.modelData
                            onAct: (action, argument) => root.act(action, argument)
                        }
                    }
                }
            }
        }
    }
}
