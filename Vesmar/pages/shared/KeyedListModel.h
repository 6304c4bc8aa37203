#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace vesmar {

// The rows of a list that changes while it is shown. Each new list is matched against the
// shown one by the rows' keys and only the differences reach the view (rows changed in
// place, inserted, removed, moved), so the view keeps its scroll position, and a delegate
// keeps its open editor or menu, across updates. A row is a map, handed to delegates whole
// as the role "row". Rows with the same key are told apart by their order; without a key
// every row is keyed by its place.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using Key = std::function<QString(const QVariantMap&)>;
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit KeyedListModel(Key key = {}, QObject* parent = nullptr);
    // The key of a row as one of its fields.
    static Key field(const QString& name);

    // Shows rows instead of the current ones; false when nothing changed.
    bool setRows(const QVariantList& rows);
    const QVariantList& rows() const { return rows_; }
    int count() const { return int(rows_.size()); }
    // The row with this key (its first one), -1 when none.
    Q_INVOKABLE int indexOf(const QString& key) const;
    Q_INVOKABLE QVariantMap get(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QStringList keysOf(const QVariantList& rows) const;

    Key key_;
    QVariantList rows_;
    QStringList keys_;
};

} // namespace vesmar
