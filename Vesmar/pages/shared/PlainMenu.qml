import QtQuick
import QtQuick.Controls

// The views' one menu: as wide as its widest entry, up to the window's width, where a longer
// entry wraps (with PlainMenuItem). The style's menu is as wide as its background whatever
// its entries, and cut every longer entry short.
Menu {
    id: menu
    // The window's width less a margin on each side.
    readonly property real room: parent && parent.Window.window ? parent.Window.width - 16 : Infinity

    function fit() {
        let widest = implicitBackgroundWidth + leftInset + rightInset
        for (let i = 0; i < count; ++i) {
            // Not by visible: every entry is hidden until the menu shows.
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, Math.ceil(entry.implicitWidth) + leftPadding + rightPadding)
        }
        width = Math.min(widest, room)
    }
    onAboutToShow: fit()
    // Entries made as the menu opens, or changed while it is open.
    onCountChanged: if (visible) fit()
}
