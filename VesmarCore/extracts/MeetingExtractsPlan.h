#pragma once

#include "extracts/ExtractRecords.h"
#include "extracts/ExtractTemplate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesmar {

// A meeting's goal and the extracts chosen for it, handed on with a saved recording and
// stored under the meeting JSON's "goal" and "extractPlan".
struct MeetingExtractsPlan {
    std::optional<QString> goal;
    std::optional<QStringList> chosen; // absent: the default choice (the built-in extracts)

    MeetingExtractsPlan() = default;
    // The goal trimmed (absent when nothing is left); an older identifier of a built-in
    // extract becomes its current one.
    MeetingExtractsPlan(const std::optional<QString>& goal, const std::optional<QStringList>& chosen);
    static MeetingExtractsPlan make(const QString& goal, const std::optional<QStringList>& chosen)
    {
        return MeetingExtractsPlan(goal, chosen);
    }

    // Trimmed; none when nothing is left.
    static std::optional<QString> cleanGoal(const QString& text);
    // The definitions to prepare, in the chosen order; unknown ids are left out.
    QList<ExtractDefinition> resolve(const QList<ExtractTemplate>& templates) const;
    // Chosen "template:" ids that no saved template answers.
    QStringList missingTemplates(const QList<ExtractTemplate>& templates) const;

    friend bool operator==(const MeetingExtractsPlan&, const MeetingExtractsPlan&) = default;
};

} // namespace vesmar
