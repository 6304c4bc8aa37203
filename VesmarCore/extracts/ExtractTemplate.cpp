#include "ExtractTemplate.h"

#include "extracts/ExtractRecords.h"
#include "meetings/MeetingTitle.h"

namespace vesmar {

const QStringList& reservedExtractIDs()
{
    static const QStringList ids{QStringLiteral("summary"),      QStringLiteral("decisions"),
                                 QStringLiteral("tasks"),        QStringLiteral("podsumowanie"),
                                 QStringLiteral("decyzje"),      QStringLiteral("zadania")};
    return ids;
}

std::optional<ExtractTemplate> ExtractTemplate::make(const QString& name, const QString& instruction)
{
    const auto definition = ExtractDefinition::custom(name, instruction);
    if (!definition)
        return std::nullopt;
    return ExtractTemplate{definition->name, definition->instruction};
}

QString ExtractTemplate::id() const
{
    const auto slug = MeetingTitle::slug(name);
    return QStringLiteral("template:") + (slug ? slug->toLower() : name);
}

} // namespace vesmar
