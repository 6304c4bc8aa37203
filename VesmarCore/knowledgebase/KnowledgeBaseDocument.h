#pragma once

#include "audio/CallSides.h"
#include "finalpass/FinalTranscriptFile.h"
#include "knowledgebase/KnowledgeBaseConnection.h"
#include "meetings/MeetingFiles.h"
#include "meetings/TranscriptTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace vesmar {

// A meeting's final transcript as its corrections give it: what the knowledge-base copy
// is made of.
struct CorrectedFinal {
    QDateTime startedAt;
    std::optional<QString> title;
    QList<Segment> segments;           // the final transcript with the user's edits applied
    FinalTranscriptFile::Labels labels; // one speaker text per segment; none without speakers
};

// Why a meeting's corrected final transcript is not there to copy.
enum class CorrectedFinalProblem {
    notLoaded,  // the meeting or its final transcript does not read (the reader logged why)
    incomplete, // its corrections or speaker names do not read in full
};

// Reads a meeting's corrected final transcript, labelled with the user's own name, the
// texts of unnamed voices and the texts of the call sides.
using CorrectedFinalReader = std::function<std::expected<CorrectedFinal, CorrectedFinalProblem>(
    const MeetingFiles& files, const std::optional<QString>& me, const std::function<QString(int)>& unnamedVoice,
    const std::function<QString(CallSide)>& sideLabel)>;

// The Markdown document of a meeting's copy in the knowledge base, its attributes and the
// two digests by which the sync tells a changed text from changed attributes.
struct KnowledgeBaseDocument {
    QString fileName;
    QString text;
    KnowledgeBaseAttributes attributes;
    QString hash;           // of the passage lines alone
    QString attributesHash; // of the canonical attributes text
    std::int64_t duration = 0;
    std::optional<QString> title;

    friend bool operator==(const KnowledgeBaseDocument&, const KnowledgeBaseDocument&) = default;

    struct NoTranscript {
        friend bool operator==(const NoTranscript&, const NoTranscript&) = default;
    };
    struct Unreadable {
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    using Source = std::variant<KnowledgeBaseDocument, NoTranscript, Unreadable>;

    static KnowledgeBaseDocument make(const QString& stem, const std::optional<QString>& title,
                                      const QDateTime& startedAt, const QString& language, std::int64_t duration,
                                      const QList<Segment>& segments, const FinalTranscriptFile::Labels& labels,
                                      const QTimeZone& zone);

    // What reads a meeting for its copy; the defaults read the final transcript as written,
    // labelled by its call sides, and measure recordings from their files.
    struct Readers {
        CorrectedFinalReader corrected;
        std::function<std::optional<double>(const QString& path)> recordingLength;
    };
    // Reads one meeting; every failure is an outcome. A known duration is used as it is.
    static Source source(const MeetingFiles& files, const std::optional<QString>& me,
                         std::optional<std::int64_t> knownDuration, const std::function<QString(int)>& unnamedVoice,
                         const std::function<QString(CallSide)>& sideLabel, const QTimeZone& zone,
                         const Readers& readers = {});

    static QString passageLine(const FinalTranscriptFile::Passage& passage);
    static QString passageLines(const QList<Segment>& segments, const FinalTranscriptFile::Labels& labels);
    static QString attributesText(const KnowledgeBaseAttributes& attributes);
    // Finite, not negative, rounded half away from zero; none otherwise.
    static std::optional<std::int64_t> wholeSeconds(std::optional<double> seconds);

    // The final transcript as written in the meeting JSON, labelled by its call sides.
    static std::expected<CorrectedFinal, CorrectedFinalProblem>
    finalAsWritten(const MeetingFiles& files, const std::optional<QString>& me,
                   const std::function<QString(int)>& unnamedVoice, const std::function<QString(CallSide)>& sideLabel);
};

} // namespace vesmar
