#include "pages/shared/KeyedListModel.h"

#include <QHash>
#include <QSet>

namespace vesmar {

KeyedListModel::KeyedListModel(Key key, QObject* parent)
    : QAbstractListModel(parent)
    , key_(std::move(key))
{
}

KeyedListModel::Key KeyedListModel::field(const QString& name)
{
    return [name](const QVariantMap& row) { return row.value(name).toString(); };
}

QStringList KeyedListModel::keysOf(const QVariantList& rows) const
{
    QStringList keys;
    keys.reserve(rows.size());
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!key_) {
            keys.append(QString::number(i));
            continue;
        }
        const QString key = key_(rows[i].toMap());
        const int earlier = seen[key]++;
        keys.append(earlier == 0 ? key : key + QChar(0x1f) + QString::number(earlier));
    }
    return keys;
}

bool KeyedListModel::setRows(const QVariantList& rows)
{
    const QStringList keys = keysOf(rows);
    const qsizetype before = rows_.size();
    bool changed = false;

    // Rows that went, from the end so the places before them hold; runs at once.
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    for (qsizetype last = keys_.size() - 1; last >= 0; --last) {
        if (wanted.contains(keys_[last]))
            continue;
        qsizetype first = last;
        while (first > 0 && !wanted.contains(keys_[first - 1]))
            --first;
        beginRemoveRows({}, int(first), int(last));
        rows_.remove(first, last - first + 1);
        keys_.remove(first, last - first + 1);
        endRemoveRows();
        changed = true;
        last = first;
    }

    // Then place by place: the same row changes in place, a row shown further down moves up,
    // a run of new rows comes in at once.
    QSet<QString> shown(keys_.cbegin(), keys_.cend());
    for (qsizetype at = 0; at < keys.size(); ++at) {
        if (at >= keys_.size() || keys_[at] != keys[at]) {
            if (shown.contains(keys[at])) {
                const qsizetype from = keys_.indexOf(keys[at], at + 1);
                beginMoveRows({}, int(from), int(from), {}, int(at));
                rows_.move(from, at);
                keys_.move(from, at);
                endMoveRows();
                changed = true;
            } else {
                qsizetype end = at + 1;
                while (end < keys.size() && !shown.contains(keys[end]))
                    ++end;
                beginInsertRows({}, int(at), int(end - 1));
                for (qsizetype i = at; i < end; ++i) {
                    rows_.insert(i, rows[i]);
                    keys_.insert(i, keys[i]);
                }
                endInsertRows();
                changed = true;
                at = end - 1;
                continue;
            }
        }
        if (rows_[at] != rows[at]) {
            rows_[at] = rows[at];
            const QModelIndex place = index(int(at));
            Q_EMIT dataChanged(place, place, {RowRole});
            changed = true;
        }
    }

    if (rows_.size() != before)
        Q_EMIT countChanged();
    return changed;
}

int KeyedListModel::indexOf(const QString& key) const
{
    return int(keys_.indexOf(key));
}

QVariantMap KeyedListModel::get(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row].toMap() : QVariantMap();
}

int KeyedListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const
{
    if (role != RowRole || index.parent().isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    return rows_[index.row()];
}

QHash<int, QByteArray> KeyedListModel::roleNames() const
{
    return {{RowRole, QByteArrayLiteral("row")}};
}

} // namespace vesmar
