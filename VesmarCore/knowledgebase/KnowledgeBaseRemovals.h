#pragma once

#include "knowledgebase/KnowledgeBase.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vesmar {

// The persisted list of server copies still to remove, so that a removal that cannot run
// now (offline, unreachable, quitting) is done by a later sync. Main thread only.
class KnowledgeBaseRemovals : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY entriesChanged)
    Q_PROPERTY(bool incomplete READ incomplete NOTIFY incompleteChanged)
    Q_PROPERTY(bool notStored READ notStored NOTIFY notStoredChanged)
    Q_PROPERTY(bool hasSetAside READ hasSetAside NOTIFY setAsideChanged)

public:
    // One server file to remove.
    struct Entry {
        QString address; // the base's address as absolute text
        QString storeID;
        QString fileID;
        QString title;   // for display; may be empty
        QDateTime since;

        QString id() const { return address + QLatin1Char(' ') + storeID + QLatin1Char(' ') + fileID; }
        bool isOn(const std::optional<KnowledgeBase>& base) const
        {
            return base && address == base->addressText() && storeID == base->storeID;
        }
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static inline const QString fileName = QStringLiteral("knowledge-base-removals.json");
    // The application's list file in the application-support folder.
    static QString fileURL();

    // Reads the file once; now gives the time in a moved-aside file's name.
    explicit KnowledgeBaseRemovals(QString path, std::function<QDateTime()> now = {}, QObject* parent = nullptr);

    const QList<Entry>& entries() const { return entries_; }
    int count() const { return int(entries_.size()); }
    const std::optional<QString>& setAside() const { return setAside_; }
    bool hasSetAside() const { return setAside_.has_value(); }
    bool incomplete() const { return incomplete_; }
    bool notStored() const { return notStored_; }
    const QString& path() const { return path_; }

    void add(const QList<Entry>& entries);
    void remove(const QList<Entry>& entries);
    QList<Entry> entriesForBase(const std::optional<KnowledgeBase>& base) const;
    QList<Entry> entriesNotOnBase(const std::optional<KnowledgeBase>& base) const;
    Q_INVOKABLE void forgetSetAside();

Q_SIGNALS:
    void entriesChanged();
    void setAsideChanged();
    void incompleteChanged();
    void notStoredChanged();

private:
    void load();
    void save();
    // Moves the damaged list of these bytes aside, or, when what it read is to replace it, keeps
    // it aside under a second name.
    void putAside(const QByteArray& bytes, bool replaced);
    void setIncomplete();
    void setNotStored(bool value);

    QList<Entry> entries_;
    std::optional<QString> setAside_;
    bool incomplete_ = false;
    bool notStored_ = false;
    QString path_;
    std::function<QDateTime()> now_;
    bool unreadable_ = false; // never written during this run
};

} // namespace vesmar
