#pragma once

#include "base/Tasks.h"
#include "extracts/ExtractRecords.h"
#include "extracts/ExtractsError.h"
#include "extracts/ExtractsLanguageModel.h"
#include "meetings/TranscriptTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

// Writes one extract of a meeting with a language model: the prompts, the transcript cut
// into parts that fit the model's context, the parts joined, the replies read and each
// line tied to the segment it quotes. Keeps no state and writes nothing.
namespace vesmar::ExtractWriter {

// The progress of one extract: part k of n, or the joining request.
struct Step {
    struct Part {
        std::int64_t index = 1; // from 1
        std::int64_t count = 1;
        friend bool operator==(const Part&, const Part&) = default;
    };
    struct Combining {
        friend bool operator==(const Combining&, const Combining&) = default;
    };
    std::variant<Part, Combining> value;
    friend bool operator==(const Step&, const Step&) = default;
};

struct Prepared {
    QList<ExtractLine> lines;
    std::optional<QString> title;
    friend bool operator==(const Prepared&, const Prepared&) = default;
};

// One decoded line of a reply; every field may be missing.
struct AnswerLine {
    std::optional<QString> text;
    std::optional<std::int64_t> segment;
    std::optional<QString> quote;
    std::optional<QString> who;
    std::optional<QString> when;
};

// A line ready for joining and for the source test.
struct Candidate {
    QString text; // never empty
    std::optional<std::int64_t> segment;
    std::optional<QString> quote; // never empty
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct Reply {
    std::optional<QString> title;
    QList<Candidate> candidates;
    friend bool operator==(const Reply&, const Reply&) = default;
};

// Segment positions [first, end) of the transcript.
struct Part {
    qsizetype first = 0;
    qsizetype end = 0;
    friend bool operator==(const Part&, const Part&) = default;
};

// Estimates: one token per three bytes of UTF-8.
inline constexpr std::int64_t bytesPerToken = 3;
inline constexpr std::int64_t answerReserve = 2048;
inline constexpr std::int64_t margin = 32;

// --- prompts

QString kindInstruction(const ExtractDefinition& definition);
// The English name of the language, "Polish" for pl.
QString languageName(TranscriptLanguage language);
// The English name of a two-letter code; the code itself when it has none.
QString languageName(const QString& code);
QString systemPrompt(const ExtractDefinition& definition, const std::optional<QString>& goal,
                     TranscriptLanguage language, bool titleAsked, bool speakersNamed);
// "[n] Name: text" without the line break; number from 1.
QString segmentLine(std::int64_t number, const Segment& segment, const std::optional<QString>& speaker);
// The header and the lines of one part.
QString partPrompt(const QList<Segment>& segments, const QList<std::optional<QString>>& speakers, const Part& part,
                   qsizetype partIndex, qsizetype partCount);
QString joinPrompt(const QList<Candidate>& candidates, const QStringList& titles);

// --- replies

std::expected<Reply, ExtractsError> parseReply(const QString& reply);
std::optional<Candidate> candidate(const AnswerLine& line);
std::optional<QString> cleanTitle(const QString& text);
// Lower case, typographic quotes and dashes made plain, white space runs as one space.
QString normalize(const QString& text);
// Whether the quote occurs in the text as whole words; both normalised, the quote not empty.
bool containsWords(const QString& text, const QString& quote);
// The candidate's line, with its source only when its quote is found in the segment it names.
ExtractLine sourcedLine(const Candidate& candidate, const QList<Segment>& segments);

// --- cutting and writing

std::int64_t systemPromptEstimate(const QString& systemPrompt);
std::expected<QList<Part>, ExtractsError> parts(const QList<Segment>& segments,
                                                const QList<std::optional<QString>>& speakers,
                                                std::int64_t contextTokens, std::int64_t systemEstimate);

struct Request {
    ExtractDefinition definition;
    QList<Segment> segments;
    QList<std::optional<QString>> speakers; // parallel to segments, may be shorter
    std::optional<QString> goal;
    TranscriptLanguage language = TranscriptLanguage::en;
    bool titleAsked = false;
};

// Called on the writing thread, in step order.
using Progress = std::function<void(const Step&)>;

// Writes one extract. Blocks while the model answers: call it off the main thread.
// Cancellation is noticed before each request.
std::expected<Prepared, ExtractsModelFailure> prepare(const Request& request, ExtractsLanguageModel& model,
                                                      const Progress& progress = {},
                                                      const CancellationToken& token = {});

} // namespace vesmar::ExtractWriter
