#include "WindowCheck.h"

#include "texts/Texts.h"

#include <QCoreApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QFont>
#include <QTextLayout>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace vesmar::test {
namespace {

// A point either way is rounding, not a fault.
constexpr qreal kSlack = 1.0;
// Less than this much overlap in either direction is an edge that touches, not a cover.
constexpr qreal kOverlap = 2.0;

bool ofType(const QQuickItem* item, const char* type)
{
    return item->inherits(type);
}

// Controls a person takes as one thing: what they draw inside is theirs to lay out.
bool isControl(const QQuickItem* item)
{
    for (const char* type : {"QQuickAbstractButton", "QQuickComboBox", "QQuickSlider", "QQuickSpinBox", "QQuickTextInput",
                             "QQuickTextEdit", "QQuickBusyIndicator", "QQuickProgressBar"})
        if (ofType(item, type))
            return true;
    return false;
}

// Drawn over the content on purpose, and only while it moves.
bool isScrollMark(const QQuickItem* item)
{
    return ofType(item, "QQuickScrollBar") || ofType(item, "QQuickScrollIndicator");
}

QString textOf(const QQuickItem* item)
{
    return item->property("text").toString().simplified();
}

QRectF drawnRect(const QQuickItem* item);

} // namespace
QRectF sceneRect(const QQuickItem* item);
namespace {

// A control, a text that says something or an image that shows one, of some size.
bool isPiece(const QQuickItem* item)
{
    if (isScrollMark(item) || drawnRect(item).isEmpty())
        return false;
    if (isControl(item))
        return true;
    if (ofType(item, "QQuickText"))
        return !textOf(item).isEmpty();
    if (ofType(item, "QQuickImage"))
        return !item->property("source").toUrl().isEmpty();
    return false;
}

// A rectangle drawn in a colour of its own hides what lies under it.
bool hides(const QQuickItem* item)
{
    if (!ofType(item, "QQuickRectangle"))
        return false;
    return item->property("color").value<QColor>().alphaF() > 0.1;
}

qreal shownOpacity(const QQuickItem* item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// The rectangle an item draws in its own coordinates: a text draws its lines, which may pass
// its box (a text that does not fit and is not clipped) or fill only part of it, on the side
// its alignment gives.
QRectF drawnRect(const QQuickItem* item)
{
    const QRectF box(0, 0, item->width(), item->height());
    if (!ofType(item, "QQuickText"))
        return box;
    const qreal width = item->property("contentWidth").toReal();
    const qreal height = item->property("contentHeight").toReal();
    const int horizontal = item->property("effectiveHorizontalAlignment").toInt();
    const int vertical = item->property("verticalAlignment").toInt();
    const qreal left = item->property("leftPadding").toReal();
    const qreal top = item->property("topPadding").toReal();
    const qreal roomX = box.width() - left - item->property("rightPadding").toReal() - width;
    const qreal roomY = box.height() - top - item->property("bottomPadding").toReal() - height;
    const QRectF lines(left + (horizontal == Qt::AlignRight ? roomX : horizontal == Qt::AlignHCenter ? roomX / 2 : 0),
                       top + (vertical == Qt::AlignBottom ? roomY : vertical == Qt::AlignVCenter ? roomY / 2 : 0), width,
                       height);
    return item->clip() ? lines.intersected(box) : lines;
}

QString typeName(const QQuickItem* item)
{
    QString name = QString::fromLatin1(item->metaObject()->className());
    if (const qsizetype qml = name.indexOf(QLatin1String("_QML")); qml > 0)
        name.truncate(qml);
    if (name.startsWith(QLatin1String("QQuick")))
        name.remove(0, 6);
    return name;
}

QString describe(const QQuickItem* item)
{
    QString text = textOf(item);
    if (text.isEmpty() && ofType(item, "QQuickImage"))
        text = item->property("source").toString().section(QLatin1Char('/'), 3, 3);
    if (text.size() > 48)
        text = text.left(45) + QStringLiteral("...");
    const QRect at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(typeName(item), text)
        .arg(at.x())
        .arg(at.y())
        .arg(at.width())
        .arg(at.height());
}

bool within(const QRectF& outer, const QRectF& inner)
{
    return outer.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(inner);
}

// Whether a person can move a scrolling area's content along one axis: by dragging or the
// wheel where it is interactive, else by a scroll bar of that axis.
bool scrolls(const QQuickItem* flickable, Qt::Orientation axis)
{
    const bool vertical = axis == Qt::Vertical;
    const qreal content = flickable->property(vertical ? "contentHeight" : "contentWidth").toReal();
    const qreal size = vertical ? flickable->height() : flickable->width();
    if (content <= size + kSlack)
        return false;
    if (flickable->property("interactive").toBool()) {
        // Flickable.AutoFlickDirection and AutoFlickIfNeeded follow the content; the others
        // name the axes.
        const int direction = flickable->property("flickableDirection").toInt();
        const int flag = vertical ? 0x2 : 0x1;
        if (direction == 0 || direction == 0xc || (direction & flag))
            return true;
    }
    for (const QQuickItem* child : flickable->childItems())
        if (isScrollMark(child) && ofType(child, "QQuickScrollBar") && child->isVisible()
            && child->property("orientation").toInt() == axis && child->property("interactive").toBool())
            return true;
    return false;
}

struct Placement {
    // What shows of the item now, in the window's coordinates.
    QRectF shown;
    // Why a person cannot see all of it, however the areas around it scroll; empty if they can.
    QString fault;
};

bool isDimmer(const QQuickItem* layer);

// Where a piece can be seen: each scrolling area around it must hold it in what it scrolls
// and be able to scroll it into view, each clipping item must hold it, and so must the sheet
// it lies in and the window.
Placement place(const QQuickItem* piece, const QQuickItem* layer, const QQuickWindow& window)
{
    QRectF reach = piece->mapRectToScene(drawnRect(piece));
    QRectF shown = reach;
    QString fault;
    const QQuickItem* child = piece;
    for (const QQuickItem* around = piece->parentItem(); around && fault.isEmpty(); child = around, around = around->parentItem()) {
        const QRectF box = sceneRect(around);
        const bool flickable = ofType(around, "QQuickFlickable");
        const auto* content = flickable ? around->property("contentItem").value<QQuickItem*>() : nullptr;
        if (content && child == content) {
            const QRectF extent = content->mapRectToScene(
                QRectF(around->property("originX").toReal(), around->property("originY").toReal(),
                       std::max(around->property("contentWidth").toReal(), around->width()),
                       std::max(around->property("contentHeight").toReal(), around->height())));
            if (!within(extent, reach)) {
                fault = QStringLiteral("outside what ") + describe(around) + QStringLiteral(" scrolls");
                break;
            }
            if (!within(box, reach)) {
                const bool vertical = reach.top() < box.top() - kSlack || reach.bottom() > box.bottom() + kSlack;
                const bool horizontal = reach.left() < box.left() - kSlack || reach.right() > box.right() + kSlack;
                if ((vertical && !scrolls(around, Qt::Vertical)) || (horizontal && !scrolls(around, Qt::Horizontal))) {
                    fault = QStringLiteral("cut by ") + describe(around) + QStringLiteral(", which cannot scroll to it");
                    break;
                }
                if (box.height() < 1 || box.width() < 1) {
                    fault = QStringLiteral("in ") + describe(around) + QStringLiteral(", which shows nothing");
                    break;
                }
                // Scrolled into view, it shows at the area's edge.
                reach = QRectF(box.topLeft(), reach.size()).intersected(box);
            }
        } else if (around->clip() && !within(box, reach)) {
            fault = QStringLiteral("cut by ") + describe(around);
            break;
        }
        if (around->clip())
            shown = shown.intersected(box);
    }
    const QRectF inside(0, 0, window.width(), window.height());
    if (fault.isEmpty() && !within(inside, reach))
        fault = QStringLiteral("outside the window");
    // A sheet does not clip, so what runs past its edge is drawn over the page beside it.
    if (fault.isEmpty() && layer && layer != piece && !isDimmer(layer) && !within(sceneRect(layer), reach))
        fault = QStringLiteral("past the edge of its sheet ") + describe(layer);
    return {shown.intersected(inside), fault};
}

struct Drawn {
    const QQuickItem* item;
    // The window's content, or the popup (or its dimmer) the item lies in.
    const QQuickItem* layer;
    bool piece;
    Placement placement;
};

// The items the window draws, in the order it draws them: a parent before its children, and
// siblings by their z, then their order.
void collect(const QQuickItem* item, const QQuickItem* layer, const QQuickItem* overlay, const QQuickWindow& window,
             QList<Drawn>& into)
{
    if (!item->isVisible() || shownOpacity(item) < 0.01)
        return;
    if (item->parentItem() == overlay)
        layer = item;
    const bool piece = isPiece(item);
    // A popup or dimmer of the overlay marks where a layer begins.
    if (piece || hides(item) || item == layer)
        into.append({item, layer, piece, place(item, layer, window)});
    // What a control draws inside is its own; scroll marks draw over content on purpose.
    if (isControl(item) || isScrollMark(item))
        return;
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (const QQuickItem* child : children)
        collect(child, layer, overlay, window, into);
}

const QQuickItem* overlayOf(const QQuickWindow& window)
{
    for (const QQuickItem* child : window.contentItem()->childItems())
        if (ofType(child, "QQuickOverlay"))
            return child;
    return nullptr;
}

bool isText(const QQuickItem* item)
{
    return ofType(item, "QQuickText") || ofType(item, "QQuickTextInput") || ofType(item, "QQuickTextEdit");
}

bool isDimmer(const QQuickItem* layer)
{
    return layer && !QString::fromLatin1(layer->metaObject()->className()).startsWith(QLatin1String("QQuickPopupItem"));
}

// A tooltip's layer: it tells about what lies under the pointer, so nothing may cover it.
bool isToolTip(const QQuickItem* layer)
{
    return layer && !isDimmer(layer) && layer->parent() && layer->parent()->inherits("QQuickToolTip");
}

// A one-line field nobody types in shows its text from the start and cuts what does not fit:
// only the part that fits can be read.
bool cutsItsText(const QQuickItem* item)
{
    if (!ofType(item, "QQuickTextInput") || item->hasActiveFocus() || textOf(item).isEmpty())
        return false;
    const qreal room = item->width() - item->property("leftPadding").toReal() - item->property("rightPadding").toReal();
    return item->property("contentWidth").toReal() > room + kSlack;
}

} // namespace

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QRectF shownPart(const QQuickItem* item)
{
    QRectF shown = sceneRect(item);
    for (const QQuickItem* around = item->parentItem(); around; around = around->parentItem())
        if (around->clip())
            shown &= sceneRect(around);
    return shown & QRectF(QPointF(0, 0), item->window()->size());
}

bool wholeInView(const QQuickItem* item)
{
    const QRectF whole = sceneRect(item);
    const QRectF shown = shownPart(item);
    return !whole.isEmpty() && shown.width() >= whole.width() - kSlack && shown.height() >= whole.height() - kSlack;
}

void bringIntoView(QQuickItem* item)
{
    for (QQuickItem* around = item->parentItem(); around; around = around->parentItem()) {
        if (!ofType(around, "QQuickFlickable"))
            continue;
        auto* content = around->property("contentItem").value<QQuickItem*>();
        const QRectF place = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        qreal y = around->property("contentY").toReal();
        if (place.bottom() > y + around->height())
            y = place.bottom() - around->height();
        if (place.top() < y)
            y = place.top();
        const qreal end = std::max<qreal>(0, around->property("contentHeight").toReal() - around->height());
        around->setProperty("contentY", std::clamp<qreal>(y, 0, end));
    }
}

QStringList wrappedLines(const QQuickItem* text)
{
    QString laid = text->property("text").toString();
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, text->property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapMode(text->property("wrapMode").toInt()));
    // The item measures with the font's design metrics unless it draws natively.
    option.setUseDesignMetrics(text->property("renderType").toInt() != 1);
    layout.setTextOption(option);
    const qreal width = text->width() - text->property("leftPadding").toReal() - text->property("rightPadding").toReal();
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(laid.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

QList<QQuickItem*> visibleItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches)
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

QList<QQuickItem*> shownTexts(QQuickItem* root)
{
    return visibleItems(root, [](QQuickItem* item) {
        return isText(item) && !textOf(item).isEmpty() && !shownPart(item).isEmpty();
    });
}

QList<QQuickItem*> shownParts(QQuickItem* root)
{
    return visibleItems(root, [](QQuickItem* item) {
        return ((isText(item) && !textOf(item).isEmpty()) || ofType(item, "QQuickControl")) && !shownPart(item).isEmpty();
    });
}

void inEachLanguageAndSize(const std::function<void(QSize)>& check)
{
    for (const InterfaceLanguage language : kAllInterfaceLanguages)
        for (const MainWindowSize& size : kMainWindowSizes) {
            SCOPED_TRACE(rawValue(language).toStdString() + ", " + size.name);
            switchInterfaceLanguage(language);
            check(size.size);
        }
}

// The engine that made the window's views.
QQmlEngine* engineOf(QQuickWindow& window)
{
    if (QQmlEngine* engine = qmlEngine(&window))
        return engine;
    for (QQuickItem* child : window.contentItem()->childItems())
        if (QQmlEngine* engine = qmlEngine(child))
            return engine;
    return nullptr;
}

void settleForCheck(QQuickWindow& window)
{
    QQmlEngine* engine = engineOf(window);
    QQmlIncubationController* incubation = engine ? engine->incubationController() : nullptr;
    QImage last;
    for (int round = 0; round < 40; ++round) {
        QCoreApplication::processEvents();
        // A list makes its rows a few at a time between frames; a row still being made stands
        // where it was made, not yet drawn.
        for (int more = 0; incubation && incubation->incubatingObjectCount() > 0 && more < 20; ++more)
            incubation->incubateFor(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QImage next = window.grabWindow();
        QCoreApplication::processEvents();
        // Three rounds at least: what a frame's work starts (a notice's texts wrapping to their
        // width, the results other threads post) lands in the rounds after it.
        if (round >= 2 && next == last)
            return;
        last = std::move(next);
    }
}

QStringList windowFaults(QQuickWindow& window)
{
    settleForCheck(window);
    const QQuickItem* overlay = overlayOf(window);
    QList<Drawn> drawn;
    collect(window.contentItem(), nullptr, overlay, window, drawn);
    // Beneath a modal sheet's dimmer nothing can be used until the sheet closes.
    qsizetype from = 0;
    for (qsizetype i = 0; i < drawn.size(); ++i)
        if (drawn[i].item == drawn[i].layer && isDimmer(drawn[i].layer))
            from = i + 1;
    const bool modal = from > 0;
    drawn.remove(0, from);

    QStringList faults;
    // A modal sheet takes the keys of the window it opens in: without them Tab, Space and
    // Escape reach nothing a person can see.
    const QQuickItem* sheet = nullptr;
    for (const Drawn& item : std::as_const(drawn))
        if (item.item == item.layer && !isDimmer(item.layer))
            sheet = item.item;
    if (modal && sheet && window.isActive()) {
        const QQuickItem* focus = window.activeFocusItem();
        while (focus && focus != sheet)
            focus = focus->parentItem();
        if (!focus)
            faults.append(QStringLiteral("the keys do not reach the sheet ") + describe(sheet)
                          + QStringLiteral(": they go to ")
                          + (window.activeFocusItem() ? describe(window.activeFocusItem()) : QStringLiteral("nothing")));
    }
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        const Drawn& under = drawn[i];
        if (!under.piece)
            continue;
        if (!under.placement.fault.isEmpty())
            faults.append(describe(under.item) + QStringLiteral(": ") + under.placement.fault);
        if (cutsItsText(under.item))
            faults.append(describe(under.item) + QStringLiteral(": shows its text cut"));
        for (qsizetype j = i + 1; j < drawn.size(); ++j) {
            const Drawn& over = drawn[j];
            // A popup is drawn over the window on purpose; its own items must not cover each
            // other, and no popup's box covers a tooltip.
            const bool coversToolTip = isToolTip(under.layer) && over.item == over.layer && over.layer != under.layer
                                       && !isDimmer(over.layer);
            if ((over.layer != under.layer || over.item->parentItem() == overlay) && !coversToolTip)
                continue;
            const QRectF both = under.placement.shown.intersected(over.placement.shown);
            if (both.width() > kOverlap && both.height() > kOverlap)
                faults.append(describe(under.item) + QStringLiteral(": drawn under ") + describe(over.item));
        }
    }
    return faults;
}

} // namespace vesmar::test
