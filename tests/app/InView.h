#pragma once

// Where an item of a window stands for the person in front of it: the part of it the window
// shows, whether a person can scroll it into view, and what lies over it.
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

#include <algorithm>
#include <functional>

namespace vesmar::test {

inline QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The part of an item the window shows: its rectangle in the window, cut by every item above
// it that clips and by the window's edges.
inline QRectF shownPart(const QQuickItem* item)
{
    QRectF shown = sceneRect(item);
    for (const QQuickItem* above = item->parentItem(); above; above = above->parentItem())
        if (above->clip())
            shown &= sceneRect(above);
    return shown & QRectF(QPointF(0, 0), item->window()->size());
}

// The whole item shows, to half a point.
inline bool wholeInView(const QQuickItem* item)
{
    const QRectF whole = sceneRect(item);
    const QRectF shown = shownPart(item);
    return !whole.isEmpty() && shown.width() >= whole.width() - 0.5 && shown.height() >= whole.height() - 0.5;
}

// Scrolls each scrolling view that holds the item as little as brings it into view, as a
// person would, innermost first.
inline void bringIntoView(QQuickItem* item)
{
    for (QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
        if (!above->inherits("QQuickFlickable"))
            continue;
        auto* content = above->property("contentItem").value<QQuickItem*>();
        const QRectF place = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        double y = above->property("contentY").toDouble();
        if (place.bottom() > y + above->height())
            y = place.bottom() - above->height();
        if (place.top() < y)
            y = place.top();
        const double end = std::max(0.0, above->property("contentHeight").toDouble() - above->height());
        above->setProperty("contentY", std::clamp(y, 0.0, end));
    }
}

// The visible items under root, in tree order, that match.
inline QList<QQuickItem*> visibleItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches)
{
    QList<QQuickItem*> found;
    if (!root->isVisible())
        return found;
    if (matches(root))
        found.append(root);
    for (QQuickItem* child : root->childItems())
        found += visibleItems(child, matches);
    return found;
}

// The texts under root that the window shows, whole or in part.
inline QList<QQuickItem*> shownTexts(QQuickItem* root)
{
    return visibleItems(root, [](QQuickItem* item) {
        return (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
               && !item->property("text").toString().isEmpty() && !shownPart(item).isEmpty();
    });
}

// The texts and controls under root that the window shows, whole or in part.
inline QList<QQuickItem*> shownParts(QQuickItem* root)
{
    return visibleItems(root, [](QQuickItem* item) {
        const bool text = item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
        return ((text && !item->property("text").toString().isEmpty()) || item->inherits("QQuickControl"))
               && !shownPart(item).isEmpty();
    });
}

} // namespace vesmar::test
