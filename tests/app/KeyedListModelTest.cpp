// The keyed list model: a new list reaches the view as the changes that turn the shown list
// into it, never as a reset.
#include "pages/shared/KeyedListModel.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// Rows written "key=text", one a word.
QVariantList rowsOf(const QString& text)
{
    QVariantList rows;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(QLatin1Char('='));
        rows.append(QVariantMap{{"key", parts[0]}, {"text", parts.value(1)}});
    }
    return rows;
}

QString textOf(const QVariantList& rows)
{
    QStringList words;
    for (const QVariant& row : rows)
        words.append(row.toMap()["key"].toString() + "=" + row.toMap()["text"].toString());
    return words.join(QLatin1Char(' '));
}

// What the view is told, in order.
struct Watcher {
    explicit Watcher(KeyedListModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { events.append("reset"); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            events.append(QStringLiteral("insert %1-%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            events.append(QStringLiteral("remove %1-%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                             events.append(QStringLiteral("move %1>%2").arg(first).arg(to));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex& to) {
            events.append(QStringLiteral("change %1-%2").arg(from.row()).arg(to.row()));
        });
    }
    QStringList events;
};

// The model tester's complaints, gathered while the test runs.
QStringList complaints;

void gatherComplaints(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QLatin1String(context.category) == QLatin1String("qt.modeltest"))
        complaints.append(message);
}

TEST(KeyedListModel, ANewListArrivesAsTheChangesThatMakeIt)
{
    complaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&gatherComplaints);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    struct Case {
        const char* name;
        const char* shown;
        const char* next;
        QStringList events;
    };
    const Case cases[] = {
        {"the same rows", "a=1 b=2 c=3", "a=1 b=2 c=3", {}},
        {"one row's text", "a=1 b=2 c=3", "a=1 b=two c=3", {"change 1-1"}},
        {"a row in front", "b=2 c=3", "a=1 b=2 c=3", {"insert 0-0"}},
        {"two rows inside", "a=1 d=4", "a=1 b=2 c=3 d=4", {"insert 1-2"}},
        {"rows at the end", "a=1", "a=1 b=2 c=3", {"insert 1-2"}},
        {"a row gone", "a=1 b=2 c=3", "a=1 c=3", {"remove 1-1"}},
        {"runs gone", "a=1 b=2 c=3 d=4 e=5", "c=3", {"remove 3-4", "remove 0-1"}},
        {"a row moved up and changed", "a=1 b=2 c=3", "c=three a=1 b=2", {"move 2>0", "change 0-0"}},
        {"gone, new and changed at once", "a=1 b=2 c=3", "x=0 c=4 a=1", {"remove 1-1", "insert 0-0", "move 2>1", "change 1-1"}},
        {"all new", "a=1 b=2", "x=1 y=2", {"remove 0-1", "insert 0-1"}},
        {"emptied", "a=1 b=2", "", {"remove 0-1"}},
        // Rows with the same key are told apart by their order.
        {"the same key twice", "h=Today m=1 h=May m=2", "h=Today m=1 h=April m=2", {"change 2-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedListModel model(KeyedListModel::field(QStringLiteral("key")));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setRows(rowsOf(QString::fromLatin1(c.shown)));
        const Watcher watcher(model);
        EXPECT_EQ(model.setRows(rowsOf(QString::fromLatin1(c.next))), !c.events.isEmpty());
        EXPECT_EQ(watcher.events, c.events);
        EXPECT_EQ(textOf(model.rows()), QString::fromLatin1(c.next));
        // What the view reads matches the list.
        ASSERT_EQ(model.rowCount(), model.rows().size());
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.data(model.index(row), KeyedListModel::RowRole), model.rows()[row]);
    }
    EXPECT_EQ(complaints, QStringList{});
}

TEST(KeyedListModel, RowsWithoutAKeyKeepTheirPlaces)
{
    KeyedListModel model;
    model.setRows(rowsOf("a=1 b=2"));
    const Watcher watcher(model);
    model.setRows(rowsOf("a=1 c=3 d=4"));
    EXPECT_EQ(watcher.events, (QStringList{"change 1-1", "insert 2-2"}));
    EXPECT_EQ(model.indexOf(QStringLiteral("1")), 1);
}

} // namespace
} // namespace vesmar
