#pragma once

// What the offscreen renders and window tests share: where the pictures go, a notification
// centre that allows nothing, and one view of the application shown in a window of its own.
#include "app/IconProvider.h"
#include "app/OfflineNetworkAccess.h"
#include "base/Tasks.h"
#include "notifications/MeetingNotification.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace vesmar::test {

// The pictures of the renders, for a person to look at.
inline QString renderFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/vesmar-renders");
    QDir().mkpath(folder);
    return folder;
}

class NoAlerts final : public NotificationCenterClient {
public:
    QFuture<NotificationPermission> authorizationStatus() override
    {
        return readyFuture(NotificationPermission::denied());
    }
    QFuture<bool> requestAuthorization() override { return readyFuture(false); }
    QFuture<std::expected<void, NotificationPostError>> post(const MeetingNotification&) override
    {
        return readyFuture(std::expected<void, NotificationPostError>());
    }
};

// The texts of the open menus' entries that are cut short, pass their entry's edges or pass
// the window's: a menu narrower than its entries elides them.
inline QStringList cutMenuEntries(QQuickWindow& window)
{
    QStringList cut;
    const QRectF inside(0, 0, window.width(), window.height());
    std::function<void(QQuickItem*, QQuickItem*)> walk = [&](QQuickItem* item, QQuickItem* entry) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickMenuItem"))
            entry = item;
        const QString text = item->property("text").toString();
        if (entry && item->inherits("QQuickText") && !text.isEmpty()) {
            const QRectF drawn = item->mapRectToItem(
                entry, QRectF(0, 0, std::max(item->width(), item->property("contentWidth").toDouble()),
                              std::max(item->height(), item->property("contentHeight").toDouble())));
            const QRectF place = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()));
            if (item->property("truncated").toBool() || drawn.right() > entry->width() + 0.5
                || drawn.bottom() > entry->height() + 0.5 || !inside.adjusted(-0.5, -0.5, 0.5, 0.5).contains(place))
                cut.append(text);
        }
        for (QQuickItem* child : item->childItems())
            walk(child, entry);
    };
    walk(window.contentItem(), nullptr);
    return cut;
}

// The entries of the menus open in the window, as the entries' texts.
inline QStringList openMenuEntries(QQuickWindow& window)
{
    QStringList entries;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickMenuItem"))
            entries.append(item->property("text").toString());
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(window.contentItem());
    return entries;
}

// One of the application's views (a file of its QML) in an offscreen window of its own, for
// tests that read what the view does: where a list stands, what has the focus, what is open.
// The texts of the buttons in the window (its dialogs included) that are cut short, pass
// their button or whose button passes the window where nothing scrolls it into view, in tree
// order.
inline QStringList cutButtonTexts(QQuickWindow& window)
{
    QStringList cut;
    std::function<void(QQuickItem*, QQuickItem*, bool)> walk = [&](QQuickItem* item, QQuickItem* button, bool scrolls) {
        if (!item->isVisible())
            return;
        // What scrolls into view may lie outside the window.
        scrolls = scrolls || item->inherits("QQuickFlickable");
        // Buttons and tabs; the sidebar's rows and the menus' entries are buttons too, whose
        // texts are cut at their ends by design or checked with their menus.
        if (item->inherits("QQuickButton") || item->inherits("QQuickTabButton"))
            button = item;
        const QString text = item->property("text").toString();
        if (button && item->inherits("QQuickText") && !text.isEmpty()) {
            const double right = item->mapToItem(button, QPointF(std::max(item->width(), item->property("contentWidth").toDouble()), 0)).x();
            const QRectF place = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            if (item->property("truncated").toBool() || right > button->width() + 0.5
                || (!scrolls && !QRectF(0, 0, window.width(), window.height()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(place)))
                cut.append(text);
        }
        for (QQuickItem* child : item->childItems())
            walk(child, button, scrolls);
    };
    walk(window.contentItem(), nullptr, false);
    return cut;
}

class ShownView {
public:
    ShownView(const QString& file, const QVariantMap& properties, QSize size)
    {
        installOfflineNetworkAccess(engine_);
        engine_.addImageProvider(QStringLiteral("icon"), new IconProvider);
        QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/") + file));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        item_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        EXPECT_TRUE(item_) << component.errorString().toStdString();
        window_.resize(size);
        if (item_) {
            item_->setParentItem(window_.contentItem());
            item_->setSize(size);
        }
        window_.show();
        window_.requestActivate();
        settle();
    }
    ~ShownView()
    {
        window_.close();
        item_.reset();
    }

    QQuickWindow& window() { return window_; }
    QQuickItem* item() const { return item_.get(); }

    // Lets the view lay itself out and draw once, as after a frame; what the view let go of
    // goes, as it would back in the event loop.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        (void)window_.grabWindow();
        QCoreApplication::processEvents();
    }

    // The visible items under the window's content whose QML or C++ type starts with prefix or
    // that are of the C++ type named so, in tree order.
    QList<QQuickItem*> find(const QString& prefix) const
    {
        QList<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(prefix) || item->inherits(qPrintable(prefix)))
                found.append(item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(window_.contentItem());
        return found;
    }

    // The popups open in the window (menus, pickers, tool tips).
    qsizetype openPopups() const { return find(QStringLiteral("QQuickPopupItem")).size(); }

private:
    QQmlEngine engine_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> item_;
};

} // namespace vesmar::test
