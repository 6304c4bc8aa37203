#pragma once

#include "meetings/TranscriptTypes.h"
#include "settings/InterfaceLanguage.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vesmar {

// The language picker before a recording: the few languages the user likely wants
// (recently picked, then the system's), then all others by name in the interface language.
struct MeetingLanguageMenu {
    static constexpr int limit = 3;

    std::vector<TranscriptLanguage> top;    // 1 to 3, no repeats
    std::vector<TranscriptLanguage> others; // the rest, sorted by display name

    // recent: most recently picked first; preferred: the system's locale identifiers.
    static MeetingLanguageMenu make(const std::vector<TranscriptLanguage>& recent, const QStringList& preferred,
                                    InterfaceLanguage interface);
    // The stored form "en,pl,de"; what does not read is dropped.
    static std::vector<TranscriptLanguage> parseRecent(const std::optional<QString>& stored);
    static std::vector<TranscriptLanguage> putFirst(TranscriptLanguage picked, const std::vector<TranscriptLanguage>& recent);
    static QString joinRecent(const std::vector<TranscriptLanguage>& recent);

    friend bool operator==(const MeetingLanguageMenu&, const MeetingLanguageMenu&) = default;
};

// The language's name in the interface language, its first letter upper-cased.
QString localizedName(TranscriptLanguage language, InterfaceLanguage interface);
// Whether the language is one of the interface languages (pl, en).
bool isInterfaceLanguage(TranscriptLanguage language);
// The transcript language of a locale identifier such as pl_PL, pl-PL or pt-BR.
std::optional<TranscriptLanguage> transcriptLanguageForLocaleIdentifier(const QString& identifier);

} // namespace vesmar
