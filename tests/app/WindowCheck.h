#pragma once

// What a person cannot reach or read in a window as it stands: each visible control or text
// that lies outside the window's visible area (unless an area that scrolls can bring it into
// view), that an item around it cuts, or that another item is drawn over.
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QQuickWindow;

namespace vesmar::test {

// The sizes the application gives its main window: its smallest, the first one and
// maximised on a screen of 1600 by 1000.
inline const QList<QSize> kMainWindowSizes{{760, 460}, {900, 520}, {1600, 1000}};

// Lets a window lay itself out and draw until it draws the same twice: lists make their rows
// a frame at a time, and a window that follows its content's height needs rounds to settle.
void settleForCheck(QQuickWindow& window);

// One line per fault of the window once it has settled, naming the item (its type and text)
// and where it stands. Beneath an open modal sheet only the sheet is looked at: the rest
// waits until it closes; the sheet of an active window must have its keys.
QStringList windowFaults(QQuickWindow& window);

} // namespace vesmar::test
