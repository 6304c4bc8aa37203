#pragma once

// How the tests hold a view in the window a person sees: the sizes the application gives
// its main window, where an item stands in its window (the part the window shows, whether
// scrolling brings it into view), and what a person cannot reach or read there: each visible
// control or text that lies outside the window's visible area (unless an area that scrolls
// can bring it into view), that an item around it cuts, or that another item is drawn over,
// each one-line field nobody types in that shows its text cut, and each tooltip a popup covers.
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace vesmar::test {

struct MainWindowSize {
    QSize size;
    const char* name;
};
// The sizes the application gives its main window: its smallest, the size it first opens at
// and maximised on a screen of 1600 by 1000.
inline const MainWindowSize kMainWindowSizes[] = {
    {{760, 460}, "smallest"}, {{900, 520}, "first"}, {{1600, 1000}, "maximised"}};
inline constexpr QSize kFirstMainWindowSize{900, 520};

// Runs a check at every size of the main window in both languages, the language switched
// before each; the check makes and sizes its window.
void inEachLanguageAndSize(const std::function<void(QSize)>& check);

// Lets a window lay itself out and draw until it draws the same twice: lists make their rows
// a frame at a time, and a window that follows its content's height needs rounds to settle.
void settleForCheck(QQuickWindow& window);

// One line per fault of the window once it has settled, naming the item (its type and text)
// and where it stands. Beneath an open modal sheet only the sheet is looked at: the rest
// waits until it closes; the sheet of an active window must have its keys.
QStringList windowFaults(QQuickWindow& window);

// An item's box in its window's coordinates.
QRectF sceneRect(const QQuickItem* item);
// The part of an item the window shows: its box cut by every item around it that clips and
// by the window's edges.
QRectF shownPart(const QQuickItem* item);
// The whole item shows, to a point.
bool wholeInView(const QQuickItem* item);
// Scrolls each area that holds the item as little as brings it into view, as a person would,
// innermost first.
void bringIntoView(QQuickItem* item);

// The lines a shown text item wraps its text into, laid out as the item lays it out (its font,
// its width inside its padding, its wrap mode); each line with the invisible characters that
// lie in it.
QStringList wrappedLines(const QQuickItem* text);

// The visible items under root, in tree order, that match.
QList<QQuickItem*> visibleItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches);
// The texts under root that the window shows, whole or in part.
QList<QQuickItem*> shownTexts(QQuickItem* root);
// The texts and controls under root that the window shows, whole or in part.
QList<QQuickItem*> shownParts(QQuickItem* root);

} // namespace vesmar::test
