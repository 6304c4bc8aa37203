#include "ExtractTemplate.h"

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
    ExtractTemplate t{name.trimmed(), instruction.trimmed()};
    if (t.name.isEmpty() || t.instruction.isEmpty())
        return std::nullopt;
    const auto slug = MeetingTitle::slug(t.name);
    if (!slug || reservedExtractIDs().contains(slug->toLower()))
        return std::nullopt;
    return t;
}

QString ExtractTemplate::id() const
{
    const auto slug = MeetingTitle::slug(name);
    return QStringLiteral("template:") + (slug ? slug->toLower() : name);
}

} // namespace vesmar
