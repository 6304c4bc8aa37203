/*
 * Keeps the list of server files awaiting removal in memory and mirrors it to a JSON file. The
 * constructor loads that file once; afterwards add and remove change the list, signal the change
 * and rewrite the whole file. Damaged content is put aside before a new list is written. If that
 * fails, or the file cannot be read at all, unreadable_ blocks every later save, so what is on
 * disk is not overwritten.
 */
#include "KnowledgeBaseRemovals.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

namespace vesmar {

namespace {

struct RemovalsDecodingError {
    int code = 1; // 1: not JSON, 2: not an array
};
ErrorIdentity errorIdentity(const RemovalsDecodingError& e)
{
    return coreErrorIdentity("KnowledgeBase.RemovalsDecodingError", e.code);
}

// All five keys must be present, but title may be empty, as it is no part of id(). An element that
// gives none here is left out of the list and counted by load.
std::optional<KnowledgeBaseRemovals::Entry> entryFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto text = [&](const char* key) { return json::readString(object.value(QLatin1String(key))); };
    const auto address = text("address");
    const auto storeID = text("storeID");
    const auto fileID = text("fileID");
    const auto title = text("title");
    const auto since = json::readDate(object.value(QLatin1String("since")));
    if (!address || !storeID || !fileID || !title || !since)
        return std::nullopt;
    if (address->isEmpty() || storeID->isEmpty() || fileID->isEmpty())
        return std::nullopt;
    return KnowledgeBaseRemovals::Entry{*address, *storeID, *fileID, *title, *since};
}

// The keys and the date format must stay readable by entryFromJson, or the entry is dropped at the
// next load.
QJsonObject entryToJson(const KnowledgeBaseRemovals::Entry& entry)
{
    return {
        {QStringLiteral("address"), entry.address}, {QStringLiteral("storeID"), entry.storeID},
        {QStringLiteral("fileID"), entry.fileID},   {QStringLiteral("title"), entry.title},
        {QStringLiteral("since"), json::formatDate(entry.since)},
    };
}

} // namespace

// GenericDataLocation is shared between applications and has no folder for this one, so the folder
// is added here.
QString KnowledgeBaseRemovals::fileURL()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesmar/")
        + fileName;
}

// Signals emitted by load reach no one, as nothing can be connected during construction. An
// observer has to read the starting state from the accessors.
KnowledgeBaseRemovals::KnowledgeBaseRemovals(QString path, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent), path_(std::move(path)),
      now_(now ? std::move(now) : std::function<QDateTime()>([] { return QDateTime::currentDateTimeUtc(); }))
{
    load();
}

void KnowledgeBaseRemovals::load()
{
    const auto bytes = files::readAll(path_);
    if (!bytes) {
        // A file that does not exist yet is an ordinary empty list, with no flag set. After any
        // other error the disk may hold entries that were not seen, so saving is blocked.
        if (bytes.error().code == ENOENT)
            return;
        qCWarning(coreLog, "The knowledge base removals do not read; kept for this run only: %s",
                  qUtf8Printable(errorLogText(bytes.error())));
        unreadable_ = true;
        setNotStored(true);
        setIncomplete();
        return;
    }
    const auto value = json::parseValue(*bytes);
    if (!value || !value->isArray()) {
        const RemovalsDecodingError error{value ? 2 : 1};
        qCWarning(coreLog, "The knowledge base removals do not decode: %s", qUtf8Printable(errorLogText(error)));
        putAside(*bytes, false);
        return;
    }
    const QJsonArray array = value->toArray();
    for (const QJsonValue& element : array) {
        if (auto entry = entryFromJson(element))
            entries_.append(std::move(*entry));
    }
    // With 5 elements of which 3 read, 2 are reported and the 3 are kept.
    if (entries_.size() < array.size()) {
        qCWarning(coreLog, "Knowledge base removals: %ld entries do not read", long(array.size() - entries_.size()));
        // Kept under a second name: the list stays at its own until what was read replaces
        // it, so a kill in between forgets none of its removals.
        putAside(*bytes, true);
        // If putAside failed, it has set unreadable_, and this call then writes nothing, leaving
        // the damaged list in place at its own path.
        save();
    }
}

// Writes the full list each time, so one successful save also stores the changes of earlier failed
// ones and clears notStored. After a failure the entries remain in memory.
void KnowledgeBaseRemovals::save()
{
    if (unreadable_) {
        qCWarning(coreLog, "Knowledge base removals not stored: the list on disk did not read");
        setNotStored(true);
        return;
    }
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        // mkpath returns just a bool, so the reason is taken from errno, with EIO when that is
        // zero.
        qCWarning(coreLog, "Knowledge base removals not stored: %s",
                  qUtf8Printable(errorLogText(PosixError{errno ? errno : EIO})));
        setNotStored(true);
        return;
    }
    QJsonArray array;
    for (const Entry& entry : entries_)
        array.append(entryToJson(entry));
    const auto written = files::writeAtomically(path_, json::serialize(QJsonValue(array), json::Style::pretty));
    if (!written) {
        qCWarning(coreLog, "Knowledge base removals not stored: %s", qUtf8Printable(errorLogText(written.error())));
        setNotStored(true);
        return;
    }
    setNotStored(false);
}

// Marks the list incomplete first, so the mark holds even when putting the file aside fails. In
// that case unreadable_ is set, and nothing resets it during this object's life.
void KnowledgeBaseRemovals::putAside(const QByteArray& bytes, bool replaced)
{
    setIncomplete();
    const auto kept = replaced ? files::keepAside(path_, bytes, now_()) : files::setAside(path_, bytes, now_());
    if (!kept) {
        qCWarning(coreLog, "A damaged list of removals could not be %s aside: %s", replaced ? "kept" : "moved",
                  qUtf8Printable(errorLogText(kept.error())));
        unreadable_ = true;
        setNotStored(true);
        return;
    }
    setAside_ = kept->path;
    Q_EMIT setAsideChanged();
    qCWarning(coreLog, "knowledge-base-removals.json was %s aside", replaced ? "kept" : "moved");
}

// Entries are compared by id(), which leaves out title and since, so an entry already listed keeps
// its first title and date. Ids are added to the set as the loop runs, which also drops duplicates
// within the given list.
void KnowledgeBaseRemovals::add(const QList<Entry>& entries)
{
    QSet<QString> listed;
    for (const Entry& entry : entries_)
        listed.insert(entry.id());
    bool appended = false;
    for (const Entry& entry : entries) {
        const QString id = entry.id();
        if (listed.contains(id))
            continue;
        listed.insert(id);
        entries_.append(entry);
        appended = true;
    }
    if (!appended)
        return;
    // Listeners run before the save, so the notStored they see still tells of the previous write.
    Q_EMIT entriesChanged();
    save();
}

// Matches by id() as well, so a given entry removes its listed counterpart even if title or date
// differ. With no match there is neither a signal nor a write.
void KnowledgeBaseRemovals::remove(const QList<Entry>& entries)
{
    QSet<QString> ids;
    for (const Entry& entry : entries)
        ids.insert(entry.id());
    const auto before = entries_.size();
    entries_.removeIf([&](const Entry& entry) { return ids.contains(entry.id()); });
    if (entries_.size() == before)
        return;
    Q_EMIT entriesChanged();
    save();
}

// Without a base, isOn is false for each entry and the result is empty.
QList<KnowledgeBaseRemovals::Entry> KnowledgeBaseRemovals::entriesForBase(const std::optional<KnowledgeBase>& base) const
{
    QList<Entry> result;
    for (const Entry& entry : entries_) {
        if (entry.isOn(base))
            result.append(entry);
    }
    return result;
}

// The exact complement of entriesForBase: without a base it returns the whole list.
QList<KnowledgeBaseRemovals::Entry>
KnowledgeBaseRemovals::entriesNotOnBase(const std::optional<KnowledgeBase>& base) const
{
    QList<Entry> result;
    for (const Entry& entry : entries_) {
        if (!entry.isOn(base))
            result.append(entry);
    }
    return result;
}

// Clears the remembered path and leaves the file itself and the incomplete mark alone.
void KnowledgeBaseRemovals::forgetSetAside()
{
    if (!setAside_)
        return;
    setAside_.reset();
    Q_EMIT setAsideChanged();
}

// One-way: nothing sets incomplete_ back to false, so a later successful save does not hide that
// entries were lost.
void KnowledgeBaseRemovals::setIncomplete()
{
    if (incomplete_)
        return;
    incomplete_ = true;
    Q_EMIT incompleteChanged();
}

// Signals on a real change only, so repeated failed saves notify once.
void KnowledgeBaseRemovals::setNotStored(bool value)
{
    if (notStored_ == value)
        return;
    notStored_ = value;
    Q_EMIT notStoredChanged();
}

} // namespace vesmar
