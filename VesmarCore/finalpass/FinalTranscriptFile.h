#pragma once

#include "finalpass/FinalTranscript.h"
#include "finalpass/FinalTranscriptError.h"
#include "meetings/MeetingFiles.h"
#include "meetings/TranscriptTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <expected>
#include <optional>
#include <variant>

namespace vesmar {

// A final transcript as Markdown: segments grouped into passages, one line each.
namespace FinalTranscriptFile {

inline constexpr double passageGap = 1.5;   // seconds between one segment's end and the next start
inline constexpr double passageLength = 60; // seconds from a passage's start

struct Passage {
    double start = 0;
    std::optional<QString> label;
    QString text;
    friend bool operator==(const Passage&, const Passage&) = default;
};

// One optional label per segment by position; missing elements count as no label.
using Labels = std::optional<QList<std::optional<QString>>>;

QList<Passage> passages(const QList<Segment>& segments, const Labels& labels = std::nullopt);
// The heading text (used as it stands) followed by one line and an empty line per passage.
QString markdown(const QString& headingText, const QList<Segment>& segments, const Labels& labels = std::nullopt);
// The live draft's own "# " heading, else the default heading, each followed by an empty line.
QString heading(const MeetingFiles& files, const QDateTime& startedAt, const QTimeZone& zone);

// What writing the ".md" alone fails with.
using WriteFailure = std::variant<FinalTranscriptError, PosixError>;
// Writes the stem's ".md" without touching the meeting JSON; never replaces a file there,
// not even one that appears while it writes (transcriptExists).
std::expected<void, WriteFailure> write(const QList<Segment>& segments, const MeetingFiles& files,
                                        const QDateTime& startedAt, const std::optional<QString>& headingLine,
                                        const QTimeZone& zone);

} // namespace FinalTranscriptFile

// Writes a finished pass's result into a meeting's files.
class FinalTranscriptWriter {
public:
    virtual ~FinalTranscriptWriter() = default;
    // Fails with notWritable or transcriptExists.
    virtual std::expected<void, FinalTranscriptError> write(const FinalTranscript& transcript,
                                                            const MeetingFiles& files, const QDateTime& startedAt) = 0;
};

// Adds "final" to the meeting JSON, then writes the stem's ".md".
class MeetingFinalTranscriptWriter final : public FinalTranscriptWriter {
public:
    std::expected<void, FinalTranscriptError> write(const FinalTranscript& transcript, const MeetingFiles& files,
                                                    const QDateTime& startedAt) override;
};

} // namespace vesmar
