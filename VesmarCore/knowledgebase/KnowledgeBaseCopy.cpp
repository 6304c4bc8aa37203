/*
 * Keeps a meeting's knowledge base record as JSON under "knowledgeBase" and answers questions
 * about it. Reading is forgiving at the top level, where an unreadable member falls back to its
 * default, while the nested pending, failed and leftOn records are dropped whole when a required
 * member is bad. Writing leaves out unset members, so they read back as unset. From the record,
 * fileIDs() gathers the server files, removals() pairs them with their base, and cleared() starts
 * the record afresh while keeping the note of what was left behind.
 */
#include "KnowledgeBaseCopy.h"

#include "base/Json.h"
#include "base/Log.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vesmar {
namespace {

// An empty text counts as absent, so later code need only test whether the optional is set: isOn
// and removals never meet an empty address or store id from a stored record.
std::optional<QString> nonEmptyString(const QJsonValue& value)
{
    auto text = json::readString(value);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<KnowledgeBaseCopy::Pending> KnowledgeBaseCopy::Pending::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto fileID = json::readString(object.value(QLatin1String("fileID")));
    const auto hash = json::readString(object.value(QLatin1String("hash")));
    const auto attributesHash = json::readString(object.value(QLatin1String("attributesHash")));
    if (!fileID || !hash || !attributesHash)
        return std::nullopt;
    Pending pending{*fileID, *hash, *attributesHash, std::nullopt};
    // The duration may be absent, but one that is present and is not a readable integer rejects
    // the whole pending record.
    if (const auto duration = json::present(object, QLatin1String("duration"))) {
        pending.duration = json::readInteger(*duration);
        if (!pending.duration)
            return std::nullopt;
    }
    return pending;
}

std::optional<KnowledgeBaseCopy::Failed> KnowledgeBaseCopy::Failed::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto hash = json::readString(object.value(QLatin1String("hash")));
    if (!hash)
        return std::nullopt;
    Failed failed{*hash, std::nullopt};
    if (const auto reason = json::present(object, QLatin1String("reason"))) {
        failed.reason = json::readString(*reason);
        if (!failed.reason)
            return std::nullopt;
    }
    return failed;
}

// Address and date are required. An unreadable label, store id or file list only leaves that
// member unset or empty, so the note of the old base survives.
std::optional<KnowledgeBaseCopy::LeftOn> KnowledgeBaseCopy::LeftOn::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto address = json::readString(object.value(QLatin1String("address")));
    const auto since = json::readDate(object.value(QLatin1String("since")));
    if (!address || !since)
        return std::nullopt;
    LeftOn leftOn{*address, json::readString(object.value(QLatin1String("label"))), *since,
                  nonEmptyString(object.value(QLatin1String("storeID"))), {}};
    const QJsonValue fileIDs = object.value(QLatin1String("fileIDs"));
    if (fileIDs.isArray()) {
        const QJsonArray array = fileIDs.toArray();
        QStringList ids;
        // One element that is not text discards the whole list, while empty texts are just
        // skipped: ["a", "", "b"] gives a and b, but ["a", 5] gives an empty list.
        bool allText = true;
        for (const QJsonValue& element : array) {
            if (!element.isString()) {
                allText = false;
                break;
            }
            if (!element.toString().isEmpty())
                ids.append(element.toString());
        }
        if (allText)
            leftOn.fileIDs = ids;
    }
    return leftOn;
}

// None only for a value that is not an object. An empty object still gives a record, with wanted
// false and the optional members unset.
std::optional<KnowledgeBaseCopy> KnowledgeBaseCopy::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto member = [&](const char* key) { return object.value(QLatin1String(key)); };
    KnowledgeBaseCopy copy;
    copy.wanted = json::readBool(member("wanted")).value_or(false);
    copy.address = nonEmptyString(member("address"));
    copy.storeID = nonEmptyString(member("storeID"));
    copy.fileID = nonEmptyString(member("fileID"));
    copy.hash = nonEmptyString(member("hash"));
    copy.attributesHash = nonEmptyString(member("attributesHash"));
    copy.uploadedAt = json::readDate(member("uploadedAt"));
    copy.duration = json::readInteger(member("duration"));
    copy.pending = Pending::fromJson(member("pending"));
    // Pending::fromJson accepts an empty file id, so it is dropped here; otherwise fileIDs() would
    // list an id that names no file.
    if (copy.pending && copy.pending->fileID.isEmpty())
        copy.pending.reset();
    copy.failed = Failed::fromJson(member("failed"));
    copy.leftOn = LeftOn::fromJson(member("leftOn"));
    return copy;
}

QJsonObject KnowledgeBaseCopy::Pending::toJson() const
{
    QJsonObject object{{QStringLiteral("fileID"), fileID},
                       {QStringLiteral("hash"), hash},
                       {QStringLiteral("attributesHash"), attributesHash}};
    if (duration)
        object.insert(QStringLiteral("duration"), qint64(*duration));
    return object;
}

QJsonObject KnowledgeBaseCopy::Failed::toJson() const
{
    QJsonObject object{{QStringLiteral("hash"), hash}};
    if (reason)
        object.insert(QStringLiteral("reason"), *reason);
    return object;
}

QJsonObject KnowledgeBaseCopy::LeftOn::toJson() const
{
    QJsonObject object{{QStringLiteral("address"), address},
                       {QStringLiteral("since"), json::formatDate(since)},
                       {QStringLiteral("fileIDs"), QJsonArray::fromStringList(fileIDs)}};
    if (label)
        object.insert(QStringLiteral("label"), *label);
    if (storeID)
        object.insert(QStringLiteral("storeID"), *storeID);
    return object;
}

// wanted is written even when false, so a record with nothing else set stays an object with a
// member, distinct from no record.
QJsonObject KnowledgeBaseCopy::toJson() const
{
    QJsonObject object{{QStringLiteral("wanted"), wanted}};
    const auto text = [&](const char* key, const std::optional<QString>& value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    text("address", address);
    text("storeID", storeID);
    text("fileID", fileID);
    text("hash", hash);
    text("attributesHash", attributesHash);
    if (uploadedAt)
        object.insert(QStringLiteral("uploadedAt"), json::formatDate(*uploadedAt));
    if (duration)
        object.insert(QStringLiteral("duration"), qint64(*duration));
    if (pending)
        object.insert(QStringLiteral("pending"), pending->toJson());
    if (failed)
        object.insert(QStringLiteral("failed"), failed->toJson());
    if (leftOn)
        object.insert(QStringLiteral("leftOn"), leftOn->toJson());
    return object;
}

std::optional<KnowledgeBaseCopy> KnowledgeBaseCopy::read(const QJsonObject& meeting)
{
    const auto found = meeting.find(QLatin1String("knowledgeBase"));
    // No record is the ordinary case and stays silent; a member of the wrong type is logged, then
    // treated the same.
    if (found == meeting.end())
        return std::nullopt;
    if (!found->isObject()) {
        qCWarning(coreLog, "A meeting's knowledge base record is not an object; read as none");
        return std::nullopt;
    }
    return fromJson(*found);
}

void KnowledgeBaseCopy::write(const std::optional<KnowledgeBaseCopy>& copy, QJsonObject& meeting)
{
    // Removing the key, not writing null, makes read() find no record without a warning. The
    // meeting's other members stay untouched.
    if (!copy)
        meeting.remove(QLatin1String("knowledgeBase"));
    else
        meeting.insert(QStringLiteral("knowledgeBase"), copy->toJson());
}

// Both halves must be known and equal. A record that lacks its address or store id is on no base,
// even if the other half matches.
bool KnowledgeBaseCopy::isOn(const KnowledgeBase& base) const
{
    return address && storeID && *address == base.addressText() && *storeID == base.storeID;
}

// Up to two ids, the settled file before the pending one, since both may exist on the server while
// a newer upload is under way.
QStringList KnowledgeBaseCopy::fileIDs() const
{
    QStringList ids;
    if (fileID)
        ids << *fileID;
    if (pending)
        ids << pending->fileID;
    return ids;
}

// An empty list means there is nothing to remove; none means there are files whose base is
// unknown, so the caller must not take it as done and forget the ids.
std::optional<QList<KnowledgeBaseRemovals::Entry>>
KnowledgeBaseCopy::removals(const QString& title, const QDateTime& since, const std::optional<KnowledgeBase>& base) const
{
    const QStringList ids = fileIDs();
    if (ids.isEmpty())
        return QList<KnowledgeBaseRemovals::Entry>{};
    std::optional<QString> where = address;
    std::optional<QString> store = storeID;
    // Fills gaps from the given base only if the known half agrees with it. With store "s1" and no
    // address, a base with store "s1" supplies its address; a base with store "s2" supplies
    // nothing, and the result is none. With both halves missing, the given base is taken as it is.
    if ((!where || !store) && base) {
        // A record that holds one half of another base keeps its files to itself.
        const bool addressFits = !where || *where == base->addressText();
        const bool storeFits = !store || *store == base->storeID;
        if (addressFits && storeFits) {
            where = base->addressText();
            store = base->storeID;
        }
    }
    if (!where || !store) {
        qCWarning(coreLog, "A meeting's knowledge base record names files without their base; its ids are kept");
        return std::nullopt;
    }
    QList<KnowledgeBaseRemovals::Entry> entries;
    for (const QString& id : ids)
        entries.append({*where, *store, id, title, since});
    return entries;
}

KnowledgeBaseCopy KnowledgeBaseCopy::cleared(const std::optional<LeftOn>& left) const
{
    KnowledgeBaseCopy copy;
    // The other members return to their defaults, file ids included, so removals() must be asked
    // before this. Without a new note the earlier one is carried over, not lost.
    copy.leftOn = left ? left : leftOn;
    return copy;
}

} // namespace vesmar
