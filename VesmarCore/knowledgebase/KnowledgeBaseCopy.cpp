#include "KnowledgeBaseCopy.h"

#include "base/Json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vesmar {
namespace {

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
    if (copy.pending && copy.pending->fileID.isEmpty())
        copy.pending.reset();
    copy.failed = Failed::fromJson(member("failed"));
    copy.leftOn = LeftOn::fromJson(member("leftOn"));
    return copy;
}

} // namespace vesmar
