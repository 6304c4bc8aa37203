#pragma once

#include "MeetingJSON.h"
#include "MeetingLibrary.h"
#include "TranscriptTypes.h"
#include "audio/AudioSpan.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace vesmar {

// One line of a shown transcript: a passage of text, or a stretch without audio.
struct TranscriptLine {
    std::variant<Segment, AudioGap> value;

    friend bool operator==(const TranscriptLine&, const TranscriptLine&) = default;

    // Interleaves segments with gaps by start time; a gap that starts with a segment comes
    // first. Both lists are taken in the order given and are not sorted; nothing is
    // dropped or joined.
    static QList<TranscriptLine> merge(const QList<Segment>& segments, const QList<AudioGap>& gaps);
};

// What the final text needs of a meeting's corrections. The corrections code reads them
// from the meeting JSON's "corrections" object.
struct TextCorrections {
    std::optional<QDateTime> final; // createdAt of the final transcript they were made on
    bool readable = false;          // the journal was read in full
    bool writable = false;          // readable, and every operation is known
    // Same length, order and times as the segments given.
    std::function<QList<Segment>(const QList<Segment>&)> apply;
};
// Reads the "corrections" object; a failure counts as a meeting JSON that does not read in
// full. Without a reader, corrections are left out of the final text.
using TextCorrectionsReader = std::function<std::expected<TextCorrections, MeetingJSON::Failure>(const QJsonObject&)>;

// The final transcript's segments with the corrections applied when they were made on that
// transcript (created at finalCreatedAt); corrections of another one are logged and left out.
QList<Segment> correctedFinalSegments(const QList<Segment>& segments, const QDateTime& finalCreatedAt,
                                      const std::optional<TextCorrections>& corrections);

// The most of a transcript's Markdown (".md" or the live draft) that opening a meeting reads:
// a synced folder can bring any file, and a day-long meeting's transcript stays far below.
inline constexpr qsizetype maxShownTranscriptBytes = qsizetype{16} << 20;

// A meeting's live text and where it came from. The readers never fail: failures are
// logged and folded into the result.
struct MeetingLiveText {
    enum class Source { json, draft, none };

    QList<TranscriptLine> lines; // in time order
    Source source = Source::none;
    bool isIncomplete = false;     // the text may miss part of the recording
    bool recordUnreadable = false; // finished, but the whole meeting JSON did not read
    bool tooLarge = false;         // the live draft is above maxShownTranscriptBytes: no lines

    friend bool operator==(const MeetingLiveText&, const MeetingLiveText&) = default;

    // Takes the summary's files, state and duration. Reads the files afresh on every
    // call; any thread. The corrections reader reads the record as the final text does, so
    // both agree on whether the meeting JSON reads in full.
    static MeetingLiveText read(const MeetingSummary& meeting, const TextCorrectionsReader& corrections = {});
};

// A meeting's final text, with the user's corrections when they belong to it.
struct MeetingFinalText {
    enum class Problem {
        unreadable,   // the ".md" file exists but did not read; no lines
        tooLarge,     // the ".md" file is above maxShownTranscriptBytes and was not read; no lines
        fromMarkdown, // finished, but the whole meeting JSON did not read: lines from ".md"
    };

    QList<TranscriptLine> lines; // in time order
    std::optional<Problem> problem;

    friend bool operator==(const MeetingFinalText&, const MeetingFinalText&) = default;

    // Nothing when the meeting has no final text at all. Takes the summary's files, state,
    // duration and transcript. Reads the files afresh on every call; any thread.
    static std::optional<MeetingFinalText> read(const MeetingSummary& meeting,
                                                const TextCorrectionsReader& corrections = {});
};

} // namespace vesmar
