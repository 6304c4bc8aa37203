#include "ExtractRecords.h"

#include "base/Json.h"
#include "base/Text.h"
#include "meetings/MeetingTitle.h"

#include <QJsonArray>

namespace vesmar {
namespace {

const QString kCustom = QStringLiteral("custom");

ExtractDefinition builtInOf(const char* id, ExtractDefinition::Kind kind)
{
    return ExtractDefinition{QString::fromLatin1(id), kind, {}, {}};
}

std::optional<QList<ExtractLine>> linesFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<ExtractLine> lines;
    for (const QJsonValue& element : value.toArray()) {
        auto line = ExtractLine::fromJson(element);
        if (!line)
            return std::nullopt;
        lines.append(std::move(*line));
    }
    return lines;
}

QJsonArray linesToJson(const QList<ExtractLine>& lines)
{
    QJsonArray array;
    for (const ExtractLine& line : lines)
        array.append(line.toJson());
    return array;
}

// An optional key: missing or null is none, another type does not decode.
template <class T, class Read>
bool readOptional(const QJsonObject& object, QLatin1String key, std::optional<T>& out, Read read)
{
    const auto value = json::present(object, key);
    if (!value)
        return true;
    auto read_ = read(*value);
    if (!read_)
        return false;
    out = std::move(*read_);
    return true;
}

} // namespace

// --- definitions

const ExtractDefinition& ExtractDefinition::summary()
{
    static const ExtractDefinition d = builtInOf("summary", Kind::summary);
    return d;
}

const ExtractDefinition& ExtractDefinition::decisions()
{
    static const ExtractDefinition d = builtInOf("decisions", Kind::decisions);
    return d;
}

const ExtractDefinition& ExtractDefinition::tasks()
{
    static const ExtractDefinition d = builtInOf("tasks", Kind::tasks);
    return d;
}

const QList<ExtractDefinition>& ExtractDefinition::builtIn()
{
    static const QList<ExtractDefinition> list{summary(), decisions(), tasks()};
    return list;
}

const QStringList& ExtractDefinition::builtInIDs()
{
    static const QStringList ids{summary().id, decisions().id, tasks().id};
    return ids;
}

std::optional<QString> ExtractDefinition::legacyID(const QString& id)
{
    if (id == QLatin1String("podsumowanie"))
        return summary().id;
    if (id == QLatin1String("decyzje"))
        return decisions().id;
    if (id == QLatin1String("zadania"))
        return tasks().id;
    return std::nullopt;
}

QString ExtractDefinition::kindText(Kind kind)
{
    switch (kind) {
    case Kind::summary:
        return QStringLiteral("summary");
    case Kind::decisions:
        return QStringLiteral("decisions");
    case Kind::tasks:
        return QStringLiteral("tasks");
    case Kind::custom:
        return kCustom;
    }
    return {};
}

std::optional<ExtractDefinition::Kind> ExtractDefinition::kindFromText(const QString& text)
{
    for (Kind kind : {Kind::summary, Kind::decisions, Kind::tasks, Kind::custom}) {
        if (kindText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

std::optional<ExtractDefinition> ExtractDefinition::custom(const QString& name, const QString& instruction)
{
    const QString trimmedName = name.trimmed();
    const QString trimmedInstruction = instruction.trimmed();
    if (trimmedName.isEmpty() || trimmedInstruction.isEmpty())
        return std::nullopt;
    const auto slug = MeetingTitle::slug(trimmedName);
    if (!slug)
        return std::nullopt;
    const QString id = slug->toLower();
    if (reservedExtractIDs().contains(id))
        return std::nullopt;
    return ExtractDefinition{id, Kind::custom, trimmedName, trimmedInstruction};
}

std::optional<ExtractDefinition> ExtractDefinition::builtInDefinition(const QString& id)
{
    for (const ExtractDefinition& d : builtIn()) {
        if (d.id == id)
            return d;
    }
    if (const auto legacy = legacyID(id))
        return builtInDefinition(*legacy);
    return std::nullopt;
}

bool ExtractDefinition::isValid() const
{
    if (kind == Kind::custom) {
        const auto slug = MeetingTitle::slug(name);
        return slug && slug->toLower() == id && !reservedExtractIDs().contains(id);
    }
    const auto builtIn = builtInDefinition(id);
    return builtIn && builtIn->kind == kind && name.isEmpty() && instruction.isEmpty();
}

QJsonObject ExtractDefinition::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("kind"), kindText(kind)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("instruction"), instruction}};
}

std::optional<ExtractDefinition> ExtractDefinition::fromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const auto id = json::readString(object.value(QLatin1String("id")));
    const auto kind = json::readString(object.value(QLatin1String("kind")));
    const auto name = json::readString(object.value(QLatin1String("name")));
    const auto instruction = json::readString(object.value(QLatin1String("instruction")));
    if (!value.isObject() || !id || !kind || !name || !instruction)
        return std::nullopt;
    const auto k = kindFromText(*kind);
    if (!k)
        return std::nullopt;
    return ExtractDefinition{*id, *k, *name, *instruction};
}

// --- plans

MeetingExtractsPlan::MeetingExtractsPlan(const std::optional<QString>& goal, const std::optional<QStringList>& chosen)
    : goal(goal ? cleanGoal(*goal) : std::nullopt)
{
    if (!chosen)
        return;
    QStringList ids;
    ids.reserve(chosen->size());
    for (const QString& id : *chosen)
        ids.append(ExtractDefinition::legacyID(id).value_or(id));
    this->chosen = ids;
}

std::optional<QString> MeetingExtractsPlan::cleanGoal(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QList<ExtractDefinition> MeetingExtractsPlan::resolve(const QList<ExtractTemplate>& templates) const
{
    QList<ExtractDefinition> definitions;
    for (const QString& id : chosen.value_or(ExtractDefinition::builtInIDs())) {
        const auto builtIn = std::find_if(ExtractDefinition::builtIn().begin(), ExtractDefinition::builtIn().end(),
                                          [&](const ExtractDefinition& d) { return d.id == id; });
        if (builtIn != ExtractDefinition::builtIn().end()) {
            definitions.append(*builtIn);
            continue;
        }
        const auto found = std::find_if(templates.begin(), templates.end(),
                                        [&](const ExtractTemplate& t) { return t.id() == id; });
        if (found == templates.end())
            continue;
        if (auto definition = ExtractDefinition::custom(found->name, found->instruction))
            definitions.append(std::move(*definition));
    }
    return definitions;
}

QStringList MeetingExtractsPlan::missingTemplates(const QList<ExtractTemplate>& templates) const
{
    QStringList missing;
    for (const QString& id : chosen.value_or(QStringList())) {
        if (!id.startsWith(QLatin1String("template:")))
            continue;
        if (std::none_of(templates.begin(), templates.end(), [&](const ExtractTemplate& t) { return t.id() == id; }))
            missing.append(id);
    }
    return missing;
}

// --- lines, versions and extracts

QJsonObject ExtractLine::toJson() const
{
    QJsonObject object{{QStringLiteral("text"), text}};
    if (source) {
        object.insert(QStringLiteral("source"),
                      QJsonObject{{QStringLiteral("segment"), static_cast<qint64>(source->segment)},
                                  {QStringLiteral("quote"), source->quote},
                                  {QStringLiteral("start"), source->start}});
    }
    return object;
}

std::optional<ExtractLine> ExtractLine::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto text = json::readString(object.value(QLatin1String("text")));
    if (!text)
        return std::nullopt;
    ExtractLine line{*text, std::nullopt};
    const bool read = readOptional(object, QLatin1String("source"), line.source,
                                   [](const QJsonValue& v) -> std::optional<ExtractSource> {
                                       const QJsonObject s = v.toObject();
                                       const auto segment = json::readInteger(s.value(QLatin1String("segment")));
                                       const auto quote = json::readString(s.value(QLatin1String("quote")));
                                       const auto start = json::readDouble(s.value(QLatin1String("start")));
                                       if (!v.isObject() || !segment || !quote || !start)
                                           return std::nullopt;
                                       return ExtractSource{*segment, *quote, *start};
                                   });
    if (!read)
        return std::nullopt;
    return line;
}

QJsonObject ExtractVersion::toJson() const
{
    QJsonObject object{{QStringLiteral("number"), static_cast<qint64>(number)},
                       {QStringLiteral("model"), model.toJson()},
                       {QStringLiteral("instruction"), instruction},
                       {QStringLiteral("createdAt"), json::formatDate(createdAt)},
                       {QStringLiteral("transcriptHash"), transcriptHash},
                       {QStringLiteral("lines"), linesToJson(lines)}};
    if (goal)
        object.insert(QStringLiteral("goal"), *goal);
    if (edited)
        object.insert(QStringLiteral("edited"), linesToJson(*edited));
    return object;
}

std::optional<ExtractVersion> ExtractVersion::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto number = json::readInteger(object.value(QLatin1String("number")));
    auto model = MeetingRecord::Model::fromJson(object.value(QLatin1String("model")), QStringLiteral("model"));
    const auto instruction = json::readString(object.value(QLatin1String("instruction")));
    const auto createdAt = json::readDate(object.value(QLatin1String("createdAt")));
    const auto hash = json::readString(object.value(QLatin1String("transcriptHash")));
    auto lines = linesFromJson(object.value(QLatin1String("lines")));
    if (!number || !model || !instruction || !createdAt || !hash || !lines)
        return std::nullopt;
    ExtractVersion version{*number, std::move(*model), *instruction, std::nullopt, *createdAt, *hash,
                           std::move(*lines), std::nullopt};
    if (!readOptional(object, QLatin1String("goal"), version.goal, json::readString)
        || !readOptional(object, QLatin1String("edited"), version.edited, linesFromJson))
        return std::nullopt;
    return version;
}

std::optional<ExtractVersion> MeetingExtract::standingVersion() const
{
    const qsizetype i = standingIndex();
    if (i < 0)
        return std::nullopt;
    return versions[i];
}

qsizetype MeetingExtract::standingIndex() const
{
    for (qsizetype i = 0; i < versions.size(); ++i) {
        if (versions[i].number == standing)
            return i;
    }
    return versions.size() - 1;
}

QJsonObject MeetingExtract::toJson() const
{
    QJsonArray array;
    for (const ExtractVersion& version : versions)
        array.append(version.toJson());
    QJsonObject object{{QStringLiteral("definition"), definition.toJson()},
                       {QStringLiteral("versions"), array},
                       {QStringLiteral("standing"), static_cast<qint64>(standing)}};
    if (fileHash)
        object.insert(QStringLiteral("fileHash"), *fileHash);
    return object;
}

std::optional<MeetingExtract> MeetingExtract::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto definition = ExtractDefinition::fromJson(object.value(QLatin1String("definition")));
    const QJsonValue versionsValue = object.value(QLatin1String("versions"));
    const auto standing = json::readInteger(object.value(QLatin1String("standing")));
    if (!definition || !versionsValue.isArray() || !standing)
        return std::nullopt;
    MeetingExtract extract{std::move(*definition), {}, *standing, std::nullopt};
    for (const QJsonValue& element : versionsValue.toArray()) {
        auto version = ExtractVersion::fromJson(element);
        if (!version)
            return std::nullopt;
        extract.versions.append(std::move(*version));
    }
    if (!readOptional(object, QLatin1String("fileHash"), extract.fileHash, json::readString))
        return std::nullopt;
    if (extract.versions.isEmpty() || !extract.definition.isValid())
        return std::nullopt;
    return extract;
}

QString transcriptHash(const QList<Segment>& segments)
{
    QStringList lines;
    lines.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i)
        lines.append(QLatin1Char('[') + QString::number(i + 1) + QStringLiteral("] ") + segments[i].text.trimmed());
    return text::sha256Hex(lines.join(QLatin1Char('\n')).toUtf8());
}

} // namespace vesmar
