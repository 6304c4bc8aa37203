#pragma once

#include "meetings/TranscriptTypes.h"
#include "settings/InterfaceLanguage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesmar {

// The language picker before a recording: the few languages the user likely wants
// (recently picked, then the system's), then all others by name in the interface language.
struct MeetingLanguageMenu {
    static constexpr int limit = 3;

    QList<TranscriptLanguage> top;    // 1 to 3, no repeats
    QList<TranscriptLanguage> others; // the rest, sorted by display name

    // recent: most recently picked first; preferred: the system's locale identifiers.
    static MeetingLanguageMenu make(const QList<TranscriptLanguage>& recent, const QStringList& preferred,
                                    InterfaceLanguage interface);
    // The stored form "en,pl,de" (the settings' "recentMeetingLanguages"): empty pieces,
    // unknown codes and repeats are dropped, at most the first three kept.
    static QList<TranscriptLanguage> parseRecent(const std::optional<QString>& stored);
    // The picked language, then the others in their order, at most three.
    static QList<TranscriptLanguage> putFirst(TranscriptLanguage picked, const QList<TranscriptLanguage>& recent);
    static QString joinRecent(const QList<TranscriptLanguage>& recent);

    friend bool operator==(const MeetingLanguageMenu&, const MeetingLanguageMenu&) = default;
};

namespace transcriptLanguage {
// The language's name in the interface language, its first letter upper-cased.
QString localizedName(TranscriptLanguage language, InterfaceLanguage interface);
// Whether the language is one of the interface languages (pl, en): the picker notes
// that the others are not measured.
bool isInterfaceLanguage(TranscriptLanguage language);
// The transcript language of a locale identifier such as pl_PL, pl-PL or pt-BR.
std::optional<TranscriptLanguage> forLocaleIdentifier(const QString& identifier);
} // namespace transcriptLanguage

} // namespace vesmar
