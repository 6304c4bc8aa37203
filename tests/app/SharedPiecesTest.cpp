// The QML pieces every page uses: each loads and makes its item offscreen, with the values
// a page hands it, so a broken piece fails here rather than in every page.
#include "RenderSupport.h"

#include "app/IconProvider.h"
#include "app/OfflineNetworkAccess.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace vesmar {
namespace {

// One row of the table below: a QML file and the values it is created with.
struct Piece {
    // The bare file name, appended to the resource folder's path when the piece is loaded.
    const char* file;
    // The keys must be names of properties the piece has. Text values are read back after
    // creation; the others are only handed over.
    QVariantMap properties;
};

TEST(SharedPieces, EachLoadsWithAPagesValues)
{
    // Handed over whole as the single property `row`. Being a map, it is not compared afterwards,
    // so for this piece the test shows only that it loads and takes the value.
    const QVariantMap modelRow{{"name", "Whisper large-v3"},
                               {"detail", "<b>1.5 GB</b>"},
                               {"progress", 0.5},
                               {"buttons", QVariantList{QVariantMap{{"text", "Cancel"}, {"action", "cancel"}}}}};
    // Covers the kinds of entry a picker is given: a plain one, a divider with neither text nor
    // value, and a disabled one.
    const QVariantList entries{QVariantMap{{"text", "English"}, {"value", "en"}},
                               QVariantMap{{"divider", true}},
                               QVariantMap{{"text", "Polski"}, {"value", "pl"}, {"enabled", false}}};
    // PlainMenuItem comes twice because it has two forms, an entry with text and a divider.
    // Several texts hold markup, which must come back from the property unchanged.
    const Piece pieces[] = {
        {"FormSection.qml", {{"header", "Meetings folder"}, {"footnote", "~/Documents/Vesmar"}}},
        {"Footnote.qml", {{"text", "A note"}}},
        {"PlaceLabel.qml", {{"symbol", "folder"}, {"text", "this computer"}}},
        {"ModelRow.qml", {{"row", modelRow}}},
        {"MenuPicker.qml", {{"entries", entries}, {"current", "en"}}},
        {"ConfirmDialog.qml", {{"title", "Delete?"}, {"message", "It goes to the Trash."}, {"confirmText", "Delete"}}},
        {"SelectableText.qml", {{"text", "<i>plain</i>"}}},
        {"LinkButton.qml", {{"text", "Open settings"}}},
        {"PlainToolTip.qml", {{"text", "~/Meetings/<b>Team</b>"}}},
        {"PlainMenuItem.qml", {{"text", "<b>USB</b> microphone"}}},
        {"PlainMenuItem.qml", {{"divider", true}}},
        {"PlainTabButton.qml", {{"text", "Risks & <i>costs</i>"}}},
    };
    QQmlEngine engine;
    installOfflineNetworkAccess(engine);
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.file);
        // A file from the resources is compiled at once, so isReady() can be asked straight after
        // construction.
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/") + QString::fromLatin1(piece.file)));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The values are set while the object is being made. Setting them afterwards would be too
        // late for required properties, without which creation fails.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(piece.properties));
        ASSERT_TRUE(object) << component.errorString().toStdString();
        for (auto it = piece.properties.begin(); it != piece.properties.end(); ++it) {
            // Only texts are compared, since lists and maps can come back from QML as another
            // type. The string literals in the table are already QString here.
            if (it.value().typeId() == QMetaType::QString) {
                // A property the piece lacks reads as an invalid value, so a renamed property
                // fails here too.
                EXPECT_EQ(object->property(it.key().toUtf8()), it.value()) << it.key().toStdString();
            }
        }
    }
}

// "pl" is the third entry, behind a divider, so the picker has to find it by value. "de" matches
// no entry and must give an empty text, not keep "Polski".
TEST(SharedPieces, MenuPickerShowsTheCurrentEntrysText)
{
    QQmlEngine engine;
    installOfflineNetworkAccess(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/MenuPicker.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    const QVariantList entries{QVariantMap{{"text", "English"}, {"value", "en"}}, QVariantMap{{"divider", true}},
                               QVariantMap{{"text", "Polski"}, {"value", "pl"}}};
    std::unique_ptr<QObject> picker(component.createWithInitialProperties({{"entries", entries}, {"current", "pl"}}));
    ASSERT_TRUE(picker) << component.errorString().toStdString();
    EXPECT_EQ(picker->property("text").toString(), QStringLiteral("Polski"));
    // Changed after creation to show that the text follows `current` and is not worked out just
    // once.
    picker->setProperty("current", QStringLiteral("de"));
    EXPECT_EQ(picker->property("text").toString(), QString());
}

// The text item inside a piece that shows the given text, the piece's own content first.
QQuickItem* shownText(QQuickItem* item, const QString& text)
{
    if (!item)
        return nullptr;
    // Compares the text as it was set, tags included, and not as it is drawn. Types derived from
    // Text, such as Label, match as well, and so do hidden items.
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        return item;
    // Goes down the visual children, depth first, so the first match wins when a text occurs
    // twice.
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = shownText(child, text))
            return found;
    return nullptr;
}

// A name holding markup shows in the plain pieces as typed: as wide as the same text drawn
// plain, wider than the markup drawn.
TEST(SharedPieces, PlainPiecesShowMarkupAsTyped)
{
    // Each snippet takes the place of %1 in the host below. It must use the id `piece`, which the
    // host's alias refers to, and take its text from the host's `name`.
    const struct {
        const char* name;
        const char* piece;
    } cases[] = {
        {"tooltip", "PlainToolTip { id: piece; text: name; visible: true }"},
        {"menu entry", "PlainMenuItem { id: piece; text: name; width: 400 }"},
        {"tab", "PlainTabButton { id: piece; text: name }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QQmlEngine engine;
        installOfflineNetworkAccess(engine);
        QQmlComponent component(&engine);
        // Both comparison texts use the piece's font, so their widths differ from the piece's only
        // through the text format. They are hidden but still laid out. Drawn as markup, the name
        // loses its tags and "&amp;" shrinks to one character, so it comes out clearly narrower.
        component.setData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    readonly property string name: "<b>Weekly</b> sync &amp; <i>budget</i>"
    property alias piece: piece
    property alias plain: plain
    property alias drawn: drawn
    width: 500; height: 200; visible: true
    Button {
        y: 120
        text: "Hover me"
        %1
    }
    Text { id: plain; text: name; textFormat: Text.PlainText; font: piece.font; visible: false }
    Text { id: drawn; text: name; textFormat: Text.RichText; font: piece.font; visible: false }
})")
                              .arg(QString::fromLatin1(c.piece))
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/PlainPieceHost.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Held as a plain QObject because a tooltip is a popup and not an item; a cast to
        // QQuickItem would give null for it.
        auto* piece = root->property("piece").value<QObject*>();
        ASSERT_TRUE(piece);
        // The text may be the content item itself or lie deeper inside it; the search covers both
        // and returns null when neither holds the name.
        QQuickItem* content = shownText(piece->property("contentItem").value<QQuickItem*>(),
                                        root->property("name").toString());
        ASSERT_TRUE(content);
        // The width of the laid-out text, not of its item, so the menu entry's fixed width of 400
        // does not enter the comparison.
        const auto width = [](QObject* text) { return text->property("contentWidth").toReal(); };
        // Half a pixel allows for rounding in the layout.
        EXPECT_NEAR(width(content), width(root->property("plain").value<QObject*>()), 0.5);
        // The margin of 20 makes sure the two formats really differ in width; otherwise the check
        // above could pass for a piece that draws the markup.
        EXPECT_GT(width(content), width(root->property("drawn").value<QObject*>()) + 20);
        if (auto* window = qobject_cast<QQuickWindow*>(root.get())) {
            QCoreApplication::processEvents();
            // Spaces in the case's name become hyphens: "menu entry" is saved as
            // plain-menu-entry.png.
            window->grabWindow().save(test::renderFolder()
                                      + QStringLiteral("/plain-%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
        }
    }
}

// A menu is as wide as its longest entry, and an entry wider than the window wraps: the
// style's menu is 200 wide and cut the models' names with their places short.
TEST(SharedPieces, AMenuShowsEachEntryWhole)
{
    QQmlEngine engine;
    installOfflineNetworkAccess(engine);
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    QQmlComponent component(&engine);
    // Inside the picker, a bare `entries` would mean the picker's own property, so the binding
    // goes through the window's id. As the window's property is required, creation fails unless
    // the entries are handed over with it.
    component.setData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    id: window
    required property var entries
    property alias picker: picker
    width: 540; height: 460; visible: true
    MenuPicker { id: picker; x: 20; y: 20; entries: window.entries; current: "builtin" }
})",
                      QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/MenuRenderHost.qml")));
    // The 47 characters repeated three times make 141, far too many for one line in a window 540
    // wide, so this entry has to wrap.
    const QString along = QStringLiteral("A model on a server whose name goes on and on, ").repeated(3);
    const QVariantList entries{
        QVariantMap{{"text", "Built-in model · This computer"}, {"value", "builtin"}},
        QVariantMap{{"text", "Whisper large-v3 · This computer"}, {"value", "whisper"}},
        QVariantMap{{"divider", true}},
        QVariantMap{{"text", along}, {"value", "long"}, {"enabled", false}},
    };
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"entries", entries}}));
    // A failed creation leaves `root` null and the cast passes that on, so the one assertion below
    // covers both a load error and a root that is no window.
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* picker = root->property("picker").value<QQuickItem*>();
    ASSERT_TRUE(picker);
    QCoreApplication::processEvents();
    // Emits the button's clicked signal by name, which opens the menu without a mouse position.
    QMetaObject::invokeMethod(picker, "clicked");
    // Opening the menu and laying out its entries can take more than one pass of events and
    // drawing, so a few are run before measuring.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        (void)window->grabWindow();
    }
    // The divider counts, so the four are three texts and one divider. This has to come first: a
    // menu that stayed closed would have no cut entries either, and the next check would pass for
    // nothing.
    ASSERT_EQ(test::openMenuEntries(*window).size(), 4) << "the menu did not open";
    EXPECT_EQ(test::cutMenuEntries(*window), QStringList());
    window->grabWindow().save(test::renderFolder() + QStringLiteral("/menu-entries.png"));
    window->close();
}

} // namespace
} // namespace vesmar
