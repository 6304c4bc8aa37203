#include "MeetingExtractsPlan.h"

#include <algorithm>

namespace vesmar {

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

} // namespace vesmar
