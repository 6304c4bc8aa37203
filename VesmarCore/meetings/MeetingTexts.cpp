/*
 * Turns a meeting's files into the lines shown for its live and final text. For a finished meeting
 * both readers first decode the meeting JSON whole, so a damaged part anywhere in it sends both of
 * them to Markdown, the live draft for one and the ".md" file for the other. Lines from the JSON
 * are segments merged with audio gaps, and the final ones are corrected before the merge. Failures
 * are logged on the way and reach the caller as flags or a problem in the result.
 */
#include "MeetingTexts.h"

#include "MeetingRecord.h"
#include "base/Files.h"
#include "base/Log.h"
#include "finalpass/FinalTranscript.h"
#include "recording/LiveDraftReader.h"

#include <QDir>
#include <QJsonArray>

#include <cerrno>

namespace vesmar {
namespace {

using Failure = MeetingJSON::Failure;

// The meeting JSON decoded whole, its nested records included.
struct WholeRecord {
    MeetingRecord record;
    QList<AudioGap> gaps;
    std::optional<FinalTranscript> final;
    std::optional<TextCorrections> corrections;
};

// An absent value gives an empty list. One element that is no object, or does not decode, fails
// the whole list, and with it the whole record.
std::expected<QList<AudioGap>, Failure> readGaps(const std::optional<QJsonValue>& value)
{
    QList<AudioGap> gaps;
    if (!value)
        return gaps;
    for (const QJsonValue& element : value->toArray()) {
        if (!element.isObject())
            return std::unexpected(Failure{Failure::Kind::decodeFailed, 0, QStringLiteral("gaps")});
        const auto gap = audioGapFromJson(element.toObject());
        if (!gap)
            return std::unexpected(Failure{Failure::Kind::decodeFailed, 0, QStringLiteral("gaps.") + gap.error().key});
        gaps.append(*gap);
    }
    return gaps;
}

// Decodes the record, gaps, final transcript and corrections in that order and stops at the first
// failure, so a partly decoded record is never returned.
std::expected<WholeRecord, Failure> readWhole(const MeetingFiles& files, const TextCorrectionsReader& corrections)
{
    auto record = MeetingRecord::read(files.json());
    if (!record)
        return std::unexpected(record.error());
    // The record is moved from here, so the steps below must read whole.record.
    WholeRecord whole{std::move(*record), {}, std::nullopt, std::nullopt};
    auto gaps = readGaps(whole.record.gaps);
    if (!gaps)
        return std::unexpected(gaps.error());
    whole.gaps = std::move(*gaps);
    if (whole.record.final) {
        auto final = FinalTranscript::fromJson(*whole.record.final);
        if (!final)
            return std::unexpected(final.error());
        whole.final = std::move(*final);
    }
    // Without a reader the corrections stay empty even when the record has some, and damage inside
    // them goes unnoticed.
    if (whole.record.corrections && corrections) {
        auto read = corrections(whole.record.corrections->toObject());
        if (!read)
            return std::unexpected(read.error());
        whole.corrections = std::move(*read);
    }
    return whole;
}

// Both text readers come through here, so the reason is logged at this point and they only test
// whether there is a result.
std::expected<WholeRecord, Failure> readWholeLogged(const MeetingFiles& files, const TextCorrectionsReader& corrections)
{
    auto whole = readWhole(files, corrections);
    if (!whole)
        qCWarning(coreLog, "Cannot read a meeting JSON in full: %s", qUtf8Printable(errorLogText(whole.error())));
    return whole;
}

// Markdown texts carry no gaps; an absent duration ends the last passage at its start.
QList<TranscriptLine> markdownLines(const QByteArray& bytes, const MeetingSummary& meeting)
{
    // Invalid UTF-8 becomes U+FFFD: a damaged byte never hides the rest of the text.
    const QList<Segment> segments = liveDraftSegments(QString::fromUtf8(bytes), meeting.duration.value_or(0));
    QList<TranscriptLine> lines;
    lines.reserve(segments.size());
    for (const Segment& segment : segments)
        lines.append(TranscriptLine{segment});
    return lines;
}

// The order of the tests matters: writable implies readable, so readable alone is left to mean an
// unknown operation.
void logCorrectionsNotApplied(const TextCorrections& corrections)
{
    if (corrections.writable)
        qCInfo(coreLog, "A meeting's corrections belong to an earlier final transcript; not applied");
    else if (corrections.readable)
        qCInfo(coreLog, "A meeting's corrections hold an operation this version does not know and are not of its "
                        "final transcript; not applied");
    else
        qCWarning(coreLog, "A meeting's corrections do not read in full and are not of its final transcript; not "
                            "applied");
}

} // namespace

QList<Segment> correctedFinalSegments(const QList<Segment>& segments, const QDateTime& finalCreatedAt,
                                      const std::optional<TextCorrections>& corrections)
{
    if (!corrections)
        return segments;
    // Exact equality: corrections of another final transcript would edit the wrong passages.
    if (corrections->final != finalCreatedAt) {
        // Corrections that name no final transcript end here too, since an empty optional is
        // unequal to any date.
        logCorrectionsNotApplied(*corrections);
        return segments;
    }
    // Calling an empty std::function throws, so corrections without one leave the segments as they
    // are.
    return corrections->apply ? corrections->apply(segments) : segments;
}

// The index into the gaps only moves forward, so each gap is placed once. Segments at 0 and 10
// with gaps at 5, 10 and 20 give segment 0, gap 5, gap 10, segment 10, gap 20.
QList<TranscriptLine> TranscriptLine::merge(const QList<Segment>& segments, const QList<AudioGap>& gaps)
{
    QList<TranscriptLine> lines;
    lines.reserve(segments.size() + gaps.size());
    qsizetype next = 0;
    for (const Segment& segment : segments) {
        while (next < gaps.size() && gaps[next].start <= segment.start)
            lines.append(TranscriptLine{gaps[next++]});
        lines.append(TranscriptLine{segment});
    }
    // Gaps after the last segment's start are still waiting here, or all of them when there are no
    // segments.
    for (; next < gaps.size(); ++next)
        lines.append(TranscriptLine{gaps[next]});
    return lines;
}

MeetingLiveText MeetingLiveText::read(const MeetingSummary& meeting, const TextCorrectionsReader& corrections)
{
    using State = MeetingSummary::State;
    const bool finished = meeting.state == State::finished;
    if (finished) {
        if (const auto whole = readWholeLogged(meeting.files, corrections)) {
            // A record that reads in full is the last word: without live text in it the result is
            // empty, and the draft is not consulted.
            if (!whole->record.live)
                return {};
            const MeetingRecord::Live& live = *whole->record.live;
            return {TranscriptLine::merge(live.segments, whole->gaps), Source::json, live.incomplete.has_value(),
                    false};
        }
    }

    MeetingLiveText text;
    // A finished meeting gets this far only when its JSON failed to read, because the branch above
    // returns in every other case.
    text.recordUnreadable = finished;
    const auto draft = meeting.files.readLiveDraft(maxShownTranscriptBytes);
    if (!draft) {
        // A draft that does not exist is an ordinary case and is not logged; it gives no lines and
        // the source none.
        if (draft.error().code != ENOENT)
            qCWarning(coreLog, "Cannot read a live draft: %s", qUtf8Printable(errorLogText(draft.error())));
        text.tooLarge = draft.error().code == EFBIG;
        return text;
    }
    text.lines = markdownLines(*draft, meeting);
    text.source = text.lines.isEmpty() ? Source::none : Source::draft;
    text.isIncomplete = meeting.state != State::incomplete;
    return text;
}

std::optional<MeetingFinalText> MeetingFinalText::read(const MeetingSummary& meeting,
                                                       const TextCorrectionsReader& corrections)
{
    std::optional<Problem> markdownProblem;
    if (meeting.state == MeetingSummary::State::finished) {
        const auto whole = readWholeLogged(meeting.files, corrections);
        if (!whole) {
            // This is reported only if the Markdown then reads; a failure to read that file takes
            // its place.
            markdownProblem = Problem::fromMarkdown;
        } else if (whole->final) {
            const QList<Segment> segments =
                correctedFinalSegments(whole->final->segments, whole->final->createdAt, whole->corrections);
            // The ".md" file is not opened when the JSON holds the final transcript. A JSON that
            // reads but has none goes on to the Markdown with no problem set.
            return MeetingFinalText{TranscriptLine::merge(segments, whole->gaps), std::nullopt};
        }
    }

    // The listing names the live draft when there is no ".md": such a meeting has no final text.
    const QString markdown = meeting.files.transcript();
    // Both paths are cleaned so that spellings such as "a//b.md" and "a/b.md" count as the same
    // file.
    if (!meeting.transcript || QDir::cleanPath(*meeting.transcript) != QDir::cleanPath(markdown))
        return std::nullopt;
    const auto bytes = files::readAllUpTo(markdown, maxShownTranscriptBytes);
    if (!bytes) {
        qCWarning(coreLog, "Cannot read a final transcript: %s", qUtf8Printable(errorLogText(bytes.error())));
        return MeetingFinalText{{}, bytes.error().code == EFBIG ? Problem::tooLarge : Problem::unreadable};
    }
    return MeetingFinalText{markdownLines(*bytes, meeting), markdownProblem};
}

} // namespace vesmar
