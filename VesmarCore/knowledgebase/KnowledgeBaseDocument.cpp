/*
 * Turns a meeting's JSON and its transcript into the Markdown text, attributes and digests of its
 * knowledge-base copy. source drives the work: it reads the meeting JSON, gets the transcript from
 * the injected reader or from finalAsWritten, settles a duration and hands the parts to make,
 * which formats and hashes them. Failures come back as alternatives of the Source variant, and no
 * state is kept between calls. The digests depend on the exact output of passageLine and
 * attributesText, so changing either format gives unchanged meetings new digests.
 */
#include "KnowledgeBaseDocument.h"

#include "audio/MeetingAudio.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "finalpass/FinalTranscript.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingTitle.h"
#include "recording/LiveTranscriptFile.h"

#include <QJsonObject>

#include <cmath>
#include <limits>

namespace vesmar {

namespace {

// Has no fields: it lets a recording whose length cannot be measured be logged through
// errorLogText, as the other errors are.
struct RecordingLengthUnknown {
};
ErrorIdentity errorIdentity(const RecordingLengthUnknown&)
{
    return coreErrorIdentity("KnowledgeBase.RecordingLengthUnknown", 1);
}

} // namespace

// A missing label, or one that is blank after trimming, drops the whole speaker part, giving
// "[0:00:00] Hi" and not "[0:00:00] : Hi". A start without a timestamp text is written as 0:00:00.
QString KnowledgeBaseDocument::passageLine(const FinalTranscriptFile::Passage& passage)
{
    QString line = QLatin1Char('[') + text::timestampText(passage.start).value_or(QStringLiteral("0:00:00"))
                   + QLatin1Char(']');
    if (passage.label) {
        const QString label = passage.label->trimmed();
        if (!label.isEmpty())
            line += QLatin1Char(' ') + label + QLatin1Char(':');
    }
    return line + QLatin1Char(' ') + passage.text + QLatin1Char('\n');
}

// Each passage line already ends in a newline and the join adds another, so a blank line separates
// passages and Markdown shows them as paragraphs of their own. No passages give an empty string.
QString KnowledgeBaseDocument::passageLines(const QList<Segment>& segments, const FinalTranscriptFile::Labels& labels)
{
    QStringList lines;
    for (const auto& passage : FinalTranscriptFile::passages(segments, labels))
        lines << passageLine(passage);
    return lines.join(QLatin1Char('\n'));
}

// The type tag keeps text and number apart in the digest: the text 5 gives key=text:5, the number
// 5 gives key=number:5. Entries follow the container's iteration order, which is therefore part of
// the digest too.
QString KnowledgeBaseDocument::attributesText(const KnowledgeBaseAttributes& attributes)
{
    QStringList entries;
    for (const auto& [key, value] : attributes) {
        if (const auto* text = std::get_if<QString>(&value))
            entries << key + QStringLiteral("=text:") + *text;
        else
            entries << key + QStringLiteral("=number:") + QString::number(std::get<std::int64_t>(value));
    }
    return entries.join(QLatin1Char('\n'));
}

// The sign is tested before rounding, so -0.4 gives none while 0.4 gives 0; 2.5 gives 3.
std::optional<std::int64_t> KnowledgeBaseDocument::wholeSeconds(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return std::nullopt;
    // As a double, the largest int64 becomes 2^63, one past the range. The test below therefore
    // has to be >=, since casting a value equal to it would already overflow.
    const double rounded = std::round(*seconds);
    // Far beyond any meeting; kept in range rather than overflowing.
    if (rounded >= double(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(rounded);
}

// The title is in the heading and the attributes but not in the passage lines, so a renamed
// meeting gets a new attributesHash and keeps its hash. A changed speaker label is in the lines
// and changes hash. The zone goes to the heading alone and reaches neither digest.
KnowledgeBaseDocument KnowledgeBaseDocument::make(const QString& stem, const std::optional<QString>& title,
                                                  const QDateTime& startedAt, const QString& language,
                                                  std::int64_t duration, const QList<Segment>& segments,
                                                  const FinalTranscriptFile::Labels& labels, const QTimeZone& zone)
{
    const QString lines = passageLines(segments, labels);
    KnowledgeBaseDocument document;
    document.fileName = stem + QStringLiteral(".md");
    document.text = LiveTranscriptFile::markdownHeading(title, startedAt, zone) + QStringLiteral("\n\n") + lines;
    // The start is floored, not truncated, so times before 1970 also go to the earlier second:
    // 1999 ms gives 1 and -1500 ms gives -2. A missing title becomes empty text, which keeps the
    // set of keys the same for each document.
    document.attributes = {
        {QStringLiteral("duration"), duration},
        {QStringLiteral("kind"), QStringLiteral("transcript")},
        {QStringLiteral("language"), language},
        {QStringLiteral("started_at"), std::int64_t(std::floor(double(startedAt.toMSecsSinceEpoch()) / 1000.0))},
        {QStringLiteral("title"), title.value_or(QString())},
        {QStringLiteral("vesmar_meeting"), stem},
    };
    document.hash = text::sha256Hex(lines.toUtf8());
    document.attributesHash = text::sha256Hex(attributesText(document.attributes).toUtf8());
    document.duration = duration;
    document.title = title;
    return document;
}

// Labels come from call sides here, so the callback for unnamed voices is not used. Both failure
// paths report notLoaded; incomplete can come only from another reader.
std::expected<CorrectedFinal, CorrectedFinalProblem>
KnowledgeBaseDocument::finalAsWritten(const MeetingFiles& files, const std::optional<QString>& me,
                                      const std::function<QString(int)>&,
                                      const std::function<QString(CallSide)>& sideLabel)
{
    const auto object = MeetingJSON::read(files.json());
    if (!object)
        return std::unexpected(CorrectedFinalProblem::notLoaded);
    const auto final = FinalTranscript::fromJson(object->value(QLatin1String("final")));
    const auto startedAt = json::readDateWithOffset(object->value(QLatin1String("startedAt")));
    // If the transcript reads but the start time does not, final holds no error to log, so a
    // decodeFailed is made for it. Calling final.error() is valid only when final failed.
    if (!final || !startedAt) {
        qCWarning(coreLog, "Cannot read a meeting JSON for corrections: %s",
                  qUtf8Printable(errorLogText(final ? MeetingJSON::Failure(MeetingJSON::Failure::Kind::decodeFailed)
                                                    : final.error())));
        return std::unexpected(CorrectedFinalProblem::notLoaded);
    }
    CorrectedFinal corrected;
    corrected.startedAt = *startedAt;
    if (const auto title = json::readString(object->value(QLatin1String("title"))))
        corrected.title = MeetingTitle::clean(*title);
    corrected.segments = final->segments;
    // Without sides, labels keeps its default. Otherwise each side adds one entry, and a segment
    // with no side adds an empty one, so that the labels after it stay in step with their
    // segments.
    const auto sides = final->segmentSides();
    if (!sides.isEmpty()) {
        // A name made only of whitespace counts as none, and the user's side then gets the text
        // from sideLabel.
        const std::optional<QString> myName =
            me ? std::optional(me->simplified()).and_then([](const QString& n) {
                return n.isEmpty() ? std::nullopt : std::optional(n);
            })
               : std::nullopt;
        QList<std::optional<QString>> labels;
        for (const auto& side : sides) {
            if (!side)
                labels << std::nullopt;
            else if (*side == CallSide::me && myName)
                labels << *myName;
            else
                labels << sideLabel(*side);
        }
        corrected.labels = labels;
    }
    return corrected;
}

KnowledgeBaseDocument::Source KnowledgeBaseDocument::source(const MeetingFiles& files, const std::optional<QString>& me,
                                                            std::optional<std::int64_t> knownDuration,
                                                            const std::function<QString(int)>& unnamedVoice,
                                                            const std::function<QString(CallSide)>& sideLabel,
                                                            const QTimeZone& zone, const Readers& readers)
{
    const auto object = MeetingJSON::read(files.json());
    if (!object) {
        qCWarning(coreLog, "A meeting's JSON does not read for its knowledge base copy: %s",
                  qUtf8Printable(errorLogText(object.error())));
        return Unreadable{};
    }
    // Tested before the reader runs, so that a meeting without a final transcript is told apart
    // from one whose transcript fails to read.
    if (object->isEmpty() || !object->contains(QLatin1String("final")))
        return NoTranscript{};

    const auto read = readers.corrected ? readers.corrected : CorrectedFinalReader(finalAsWritten);
    const auto corrected = read(files, me, unnamedVoice, sideLabel);
    if (!corrected) {
        if (corrected.error() == CorrectedFinalProblem::incomplete)
            qCWarning(coreLog, "A meeting's corrections or voices do not read in full; its knowledge base copy waits");
        return Unreadable{};
    }

    // Each source is tried only while duration is still empty: the known value, the stored
    // audioDuration, the recording files, the segments, and at last 0 in the call to make. The
    // known value does not pass through wholeSeconds.
    std::optional<std::int64_t> duration = knownDuration;
    if (!duration)
        duration = wholeSeconds(json::readDouble(object->value(QLatin1String("audioDuration"))));
    if (!duration) {
        const auto length = readers.recordingLength
                                ? readers.recordingLength
                                : [](const QString& path) { return MeetingAudio::duration(path, nullptr); };
        for (const QString& path : {files.url(u".wav"), files.url(u".m4a")}) {
            if (!files::exists(path))
                continue;
            // The first file that yields a length ends the search, even when wholeSeconds rejects
            // that length; the segments then decide.
            const auto seconds = length(path);
            if (!seconds) {
                qCInfo(coreLog, "Cannot read the length of a recording: %s",
                       qUtf8Printable(errorLogText(RecordingLengthUnknown{})));
                continue;
            }
            duration = wholeSeconds(seconds);
            break;
        }
    }
    // Takes the latest end, as the last segment in the list need not end last: ends of 4.2, 9.6
    // and 7.0 give 10. With no segments it stays empty.
    if (!duration) {
        std::optional<double> end;
        for (const Segment& segment : corrected->segments)
            end = std::max(end.value_or(segment.end), segment.end);
        duration = wholeSeconds(end);
    }
    const QString language = json::readString(object->value(QLatin1String("language"))).value_or(QString());
    return make(files.stem(), corrected->title, corrected->startedAt, language, duration.value_or(0),
                corrected->segments, corrected->labels, zone);
}

} // namespace vesmar
