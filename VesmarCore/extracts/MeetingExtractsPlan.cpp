#include "MeetingExtractsPlan.h"

#include <array>
#include <utility>

namespace vesmar {

MeetingExtractsPlan MeetingExtractsPlan::make(const QString& goal, const std::optional<QStringList>& chosen)
{
    // The built-in extracts' identifiers before they were renamed.
    static const std::array<std::pair<QLatin1String, QLatin1String>, 3> renamed{
        {{QLatin1String("podsumowanie"), QLatin1String("summary")},
         {QLatin1String("decyzje"), QLatin1String("decisions")},
         {QLatin1String("zadania"), QLatin1String("tasks")}}};
    MeetingExtractsPlan plan;
    const QString trimmed = goal.trimmed();
    if (!trimmed.isEmpty())
        plan.goal = trimmed;
    if (chosen) {
        QStringList ids;
        for (const QString& id : *chosen) {
            QString current = id;
            for (const auto& [old, now] : renamed) {
                if (id == old)
                    current = now;
            }
            ids.append(current);
        }
        plan.chosen = ids;
    }
    return plan;
}

} // namespace vesmar
