#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vesmar {

// A meeting's goal and the extracts chosen for it, handed on with a saved recording and
// stored under the meeting JSON's "extractPlan".
struct MeetingExtractsPlan {
    std::optional<QString> goal;
    std::optional<QStringList> chosen; // absent: the default choice

    // The goal trimmed (absent when nothing is left); an older identifier of a built-in
    // extract becomes its current one.
    static MeetingExtractsPlan make(const QString& goal, const std::optional<QStringList>& chosen);

    friend bool operator==(const MeetingExtractsPlan&, const MeetingExtractsPlan&) = default;
};

} // namespace vesmar
