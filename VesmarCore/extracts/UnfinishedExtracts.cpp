#include "UnfinishedExtracts.h"

#include "base/ErrorLog.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "meetings/MeetingsFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>

namespace vesmar {

QJsonObject UnfinishedExtracts::Entry::toJson() const
{
    QJsonArray list;
    for (const ExtractDefinition& definition : definitions)
        list.append(definition.toJson());
    QJsonObject object{{QStringLiteral("folder"), MeetingsFolder::storedPath(files.folder())},
                       {QStringLiteral("stem"), files.stem()},
                       {QStringLiteral("language"), transcriptLanguage::code(language)},
                       {QStringLiteral("definitions"), list},
                       {QStringLiteral("duration"), duration}};
    if (goal)
        object.insert(QStringLiteral("goal"), *goal);
    return object;
}

std::optional<UnfinishedExtracts::Entry> UnfinishedExtracts::Entry::fromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const auto folder = json::readString(object.value(QLatin1String("folder")));
    const auto stem = json::readString(object.value(QLatin1String("stem")));
    const auto code = json::readString(object.value(QLatin1String("language")));
    const auto language = code ? transcriptLanguage::fromCode(*code) : std::nullopt;
    const QJsonValue list = object.value(QLatin1String("definitions"));
    const QJsonValue duration = object.value(QLatin1String("duration"));
    if (!value.isObject() || !folder || !stem || !language || !list.isArray() || !duration.isDouble()
        || !std::isfinite(duration.toDouble()))
        return std::nullopt;
    Entry entry{MeetingFiles(*folder, *stem), *language, std::nullopt, {}, duration.toDouble()};
    if (const QJsonValue goal = object.value(QLatin1String("goal")); !goal.isUndefined()) {
        entry.goal = json::readString(goal);
        if (!entry.goal)
            return std::nullopt;
    }
    for (const QJsonValue& item : list.toArray()) {
        auto definition = ExtractDefinition::fromJson(item);
        if (!definition || !definition->isValid())
            return std::nullopt;
        entry.definitions.append(std::move(*definition));
    }
    return entry;
}

UnfinishedExtracts UnfinishedExtracts::standard()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Vesmar/extracts-unfinished.json")};
}

QList<UnfinishedExtracts::Entry> UnfinishedExtracts::read() const
{
    const auto bytes = files::readAll(path);
    if (!bytes) {
        if (bytes.error().code != ENOENT)
            qCWarning(coreLog, "Cannot read the unfinished extracts passes: %s", qPrintable(errorLogText(bytes.error())));
        return {};
    }
    const auto array = json::parseArray(*bytes);
    if (!array) {
        qCWarning(coreLog, "The list of unfinished extracts passes does not read; it starts anew");
        return {};
    }
    QList<Entry> entries;
    for (const QJsonValue& value : *array) {
        if (auto entry = Entry::fromJson(value))
            entries.append(std::move(*entry));
        else
            qCWarning(coreLog, "An unfinished extracts pass does not read; it is left out");
    }
    return entries;
}

bool UnfinishedExtracts::write(const QList<Entry>& entries) const
{
    QJsonArray array;
    for (const Entry& entry : entries)
        array.append(entry.toJson());
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(coreLog, "Cannot keep the unfinished extracts passes: their folder cannot be made");
        return false;
    }
    if (auto written = files::writeAtomically(path, json::serialize(QJsonValue(array), json::Style::pretty)); !written) {
        qCWarning(coreLog, "Cannot keep the unfinished extracts passes: %s", qPrintable(errorLogText(written.error())));
        return false;
    }
    return true;
}

} // namespace vesmar
