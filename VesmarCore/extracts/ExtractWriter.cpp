#include "ExtractWriter.h"

#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "meetings/MeetingTitle.h"
#include "network/AnswerDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vesmar::ExtractWriter {
namespace {

std::int64_t utf8Bytes(const QString& text)
{
    return text.toUtf8().size();
}

bool isOneOf(char32_t c, std::u32string_view set)
{
    return set.find(c) != std::u32string_view::npos;
}

// Trims code points from both ends while the test holds.
template <class Test>
QString trimmedBy(const QString& text, Test test)
{
    const std::u32string scalars = text.toStdU32String();
    std::size_t from = 0;
    std::size_t to = scalars.size();
    while (from < to && test(scalars[from]))
        ++from;
    while (to > from && test(scalars[to - 1]))
        --to;
    return QString::fromStdU32String(scalars.substr(from, to - from));
}

bool isPunctuation(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

bool isLetterOrNumber(char32_t c)
{
    return text::isAlphabetic(c) || text::isNumeric(c);
}

// The code point that ends just before index i, and the one that starts at i.
char32_t scalarBefore(const QString& s, qsizetype i)
{
    if (i >= 2 && s[i - 1].isLowSurrogate() && s[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
    return s[i - 1].unicode();
}

char32_t scalarAt(const QString& s, qsizetype i)
{
    if (i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    return s[i].unicode();
}

// A string, or none for a missing key, null or another type.
std::optional<QString> lenientString(const QJsonObject& object, QLatin1String key)
{
    return json::readString(object.value(key));
}

// An integer, or a string of one with brackets and spaces around it.
std::optional<std::int64_t> lenientSegment(const QJsonValue& value)
{
    if (const auto number = json::readInteger(value))
        return number;
    if (!value.isString())
        return std::nullopt;
    const QString trimmed = trimmedBy(value.toString(), [](char32_t c) { return c == U'[' || c == U']' || c == U' '; });
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong n = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

ExtractsError unreadableJSON(const QString& logText)
{
    return ExtractsError::unreadableReply(QStringLiteral("JSON: ") + logText);
}

std::int64_t partCost(std::int64_t number, const Segment& segment, const std::optional<QString>& name)
{
    return utf8Bytes(segmentLine(number, segment, name)) / bytesPerToken + 2;
}

std::optional<QString> speakerAt(const QList<std::optional<QString>>& speakers, qsizetype i)
{
    return i < speakers.size() ? speakers[i] : std::nullopt;
}

bool tolerableJoinFailure(const ExtractsModelFailure& failure)
{
    const auto* e = std::get_if<ExtractsError>(&failure);
    return e
           && (e->kind == ExtractsError::Kind::unreadableReply || e->kind == ExtractsError::Kind::emptyReply
               || e->kind == ExtractsError::Kind::answerCutOff);
}

ExtractsModelResult<Reply> readJoin(const ExtractsModelResult<QString>& reply)
{
    if (!reply)
        return std::unexpected(reply.error());
    auto read = parseReply(*reply);
    if (!read)
        return std::unexpected(read.error());
    return std::move(*read);
}

template <class T>
ExtractsModelResult<T> awaited(QFuture<ExtractsModelResult<T>> future)
{
    return resultOrCancelled(future);
}

} // namespace

// --- prompts

QString kindInstruction(const ExtractDefinition& definition)
{
    using Kind = ExtractDefinition::Kind;
    switch (definition.kind) {
    case Kind::summary:
        return QStringLiteral("Write a summary of the meeting: what was discussed and with what outcome, one point per line.");
    case Kind::decisions:
        return QStringLiteral("List the decisions taken in the meeting, one per line. Only what was decided, not what was "
                              "discussed.");
    case Kind::tasks:
        return QStringLiteral("List the tasks agreed in the meeting, one per line. For each, give who does it and by when, "
                              "when the transcript says so.");
    case Kind::custom:
        return QStringLiteral("Prepare the extract named \"") + definition.name + QStringLiteral("\" as the user asks: ")
               + definition.instruction;
    }
    return {};
}

QString languageName(const QString& code)
{
    static const QHash<QString, QString> names{
        {"bg", "Bulgarian"}, {"cs", "Czech"},      {"da", "Danish"},     {"de", "German"},     {"el", "Greek"},
        {"en", "English"},   {"es", "Spanish"},    {"et", "Estonian"},   {"fi", "Finnish"},    {"fr", "French"},
        {"hr", "Croatian"},  {"hu", "Hungarian"},  {"it", "Italian"},    {"lt", "Lithuanian"}, {"lv", "Latvian"},
        {"mt", "Maltese"},   {"nl", "Dutch"},      {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},
        {"ru", "Russian"},   {"sk", "Slovak"},     {"sl", "Slovenian"},  {"sv", "Swedish"},    {"uk", "Ukrainian"},
    };
    return names.value(code, code);
}

QString languageName(TranscriptLanguage language)
{
    return languageName(transcriptLanguage::code(language));
}

QString systemPrompt(const ExtractDefinition& definition, const std::optional<QString>& goal,
                     TranscriptLanguage language, bool titleAsked, bool speakersNamed)
{
    const QString name = languageName(language);
    QString prompt = QStringLiteral("You prepare one extract from the transcript of a meeting. ")
                     + kindInstruction(definition) + QLatin1Char('\n');
    if (goal)
        prompt += QStringLiteral("The user's goal for this meeting: ") + *goal
                  + QStringLiteral("\nWrite the extract for that goal.\n");
    prompt += QStringLiteral("Write in ") + name
              + QStringLiteral(", the language of the meeting. Do not translate quotes.\nThe transcript is given as "
                               "numbered segments, such as [12] text. For every line, give the number of the segment "
                               "it comes from and a quote of a few words copied exactly from that segment.\n");
    if (speakersNamed)
        prompt += QStringLiteral("Some segments start with the name of who speaks, such as [12] Name: text. The name "
                                 "tells who speaks; it is not part of the segment's text, so never put it in a quote.\n");
    prompt += QStringLiteral("Never write times. Do not invent anything the transcript does not say.\nIf the transcript "
                             "holds nothing for this extract, answer with no lines.\n");
    if (titleAsked) {
        prompt += QStringLiteral("Also give a short title for the whole meeting: a few words in ") + name
                  + QStringLiteral(", naming what was discussed. Name the meeting after what was said in it, not after "
                                   "the user's goal. No date, no quotes.\nAnswer with JSON only, in this form:\n"
                                   "{\"title\": \"...\", \"lines\": [{\"text\": \"...\", \"segment\": 12, \"quote\": "
                                   "\"...\", \"who\": \"...\", \"when\": \"...\"}]}");
    } else {
        prompt += QStringLiteral("Answer with JSON only, in this form:\n{\"lines\": [{\"text\": \"...\", \"segment\": 12, "
                                 "\"quote\": \"...\", \"who\": \"...\", \"when\": \"...\"}]}");
    }
    prompt += QStringLiteral("\n\"who\" and \"when\" are for tasks only; leave them out when not known.");
    return prompt;
}

QString segmentLine(std::int64_t number, const Segment& segment, const std::optional<QString>& speaker)
{
    QString line = QLatin1Char('[') + QString::number(number) + QStringLiteral("] ");
    if (speaker)
        line += *speaker + QStringLiteral(": ");
    return line + segment.text.trimmed();
}

QString partPrompt(const QList<Segment>& segments, const QList<std::optional<QString>>& speakers, const Part& part,
                   qsizetype partIndex, qsizetype partCount)
{
    QString prompt = partCount == 1 ? QStringLiteral("The transcript.\n")
                                    : QStringLiteral("Part %1 of %2 of the transcript.\n").arg(partIndex).arg(partCount);
    for (qsizetype i = part.first; i < part.end; ++i)
        prompt += segmentLine(i + 1, segments[i], speakerAt(speakers, i)) + QLatin1Char('\n');
    return prompt;
}

QString joinPrompt(const QList<Candidate>& candidates, const QStringList& titles)
{
    QString prompt = QStringLiteral(
        "These lines were prepared from the parts of one long meeting, in order. Join them into one extract: remove "
        "repeats, merge lines about the same thing, keep the order of the meeting. Keep each line's segment number and "
        "quote as given; do not make up new ones.\n");
    for (const Candidate& c : candidates) {
        prompt += QStringLiteral("- [") + (c.segment ? QString::number(*c.segment) : QStringLiteral("-"))
                  + QStringLiteral("] ") + c.text;
        if (c.quote)
            prompt += QStringLiteral(" (quote: \"") + *c.quote + QStringLiteral("\")");
        prompt += QLatin1Char('\n');
    }
    if (!titles.isEmpty()) {
        prompt += QStringLiteral("\nThe parts were given these titles, in order. Give one title for the whole meeting.\n");
        for (const QString& title : titles)
            prompt += QStringLiteral("- ") + title + QLatin1Char('\n');
    }
    return prompt;
}

// --- replies

std::expected<Reply, ExtractsError> parseReply(const QString& reply)
{
    QString text = reply;
    const qsizetype think = text.lastIndexOf(QLatin1String("</think>"));
    if (think >= 0)
        text = text.mid(think + 8);
    text = text.trimmed();
    if (text.isEmpty())
        return std::unexpected(ExtractsError::emptyReply());
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close <= open)
        return std::unexpected(ExtractsError::unreadableReply(QStringLiteral("no JSON object")));

    const auto object = json::parseObject(text.mid(open, close - open + 1).toUtf8());
    if (!object)
        return std::unexpected(unreadableJSON(errorLogText(object.error())));
    using answers::DecodingError;
    const QJsonValue linesValue = object->value(QLatin1String("lines"));
    if (linesValue.isUndefined() || linesValue.isNull())
        return std::unexpected(unreadableJSON(errorLogText(DecodingError{DecodingError::keyNotFound})));
    if (!linesValue.isArray())
        return std::unexpected(unreadableJSON(errorLogText(DecodingError{DecodingError::typeMismatch})));
    QList<AnswerLine> lines;
    for (const QJsonValue& element : linesValue.toArray()) {
        if (!element.isObject())
            return std::unexpected(unreadableJSON(errorLogText(DecodingError{DecodingError::typeMismatch})));
        const QJsonObject line = element.toObject();
        lines.append(AnswerLine{lenientString(line, QLatin1String("text")),
                                lenientSegment(line.value(QLatin1String("segment"))),
                                lenientString(line, QLatin1String("quote")), lenientString(line, QLatin1String("who")),
                                lenientString(line, QLatin1String("when"))});
    }

    Reply result;
    for (const AnswerLine& line : lines) {
        if (auto c = candidate(line))
            result.candidates.append(std::move(*c));
    }
    const qsizetype dropped = lines.size() - result.candidates.size();
    if (dropped > 0) {
        if (result.candidates.isEmpty())
            return std::unexpected(ExtractsError::unreadableReply(QStringLiteral("no line of %1 has text").arg(lines.size())));
        qCInfo(coreLog, "Extract lines without text dropped: %ld", static_cast<long>(dropped));
    }
    if (const auto title = lenientString(*object, QLatin1String("title")))
        result.title = cleanTitle(*title);
    return result;
}

std::optional<Candidate> candidate(const AnswerLine& line)
{
    if (!line.text)
        return std::nullopt;
    QString text = line.text->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (line.who) {
        const QString who = line.who->trimmed();
        if (!who.isEmpty() && !text.contains(who, Qt::CaseInsensitive))
            text = who + QStringLiteral(" \u2014 ") + text;
    }
    if (line.when) {
        const QString when = line.when->trimmed();
        if (!when.isEmpty() && !text.contains(when, Qt::CaseInsensitive))
            text = text + QStringLiteral(" (") + when + QLatin1Char(')');
    }
    std::optional<QString> quote;
    if (line.quote) {
        const QString trimmed = line.quote->trimmed();
        if (!trimmed.isEmpty())
            quote = trimmed;
    }
    return Candidate{text, line.segment, quote};
}

std::optional<QString> cleanTitle(const QString& text)
{
    const auto trimQuotes = [](const QString& s) {
        return trimmedBy(s, [](char32_t c) {
            return isOneOf(c, U"\"'\u201C\u201D\u201E\u00AB\u00BB\u2018\u2019\u201A") || text::isWhiteSpace(c);
        });
    };
    QString title = trimQuotes(text);
    if (title.endsWith(QLatin1Char('.')) && !title.endsWith(QLatin1String("..")))
        title.chop(1);
    return MeetingTitle::clean(trimQuotes(title));
}

QString normalize(const QString& text)
{
    QString lowered = text::fullLowercase(text);
    QString replaced;
    replaced.reserve(lowered.size());
    for (const QChar c : lowered) {
        switch (c.unicode()) {
        case 0x201C: case 0x201D: case 0x201E: case 0x00AB: case 0x00BB:
            replaced += QLatin1Char('"');
            break;
        case 0x2018: case 0x2019: case 0x201A:
            replaced += QLatin1Char('\'');
            break;
        case 0x2013: case 0x2014: case 0x2212:
            replaced += QLatin1Char('-');
            break;
        case 0x2026:
            replaced += QStringLiteral("...");
            break;
        default:
            replaced += c;
        }
    }
    return replaced.simplified();
}

bool containsWords(const QString& textIn, const QString& quoteIn)
{
    // Composed forms on both sides, so canonically equivalent sequences match.
    const QString text = text::nfc(textIn);
    const QString quote = text::nfc(quoteIn);
    if (quote.isEmpty())
        return false;
    const bool quoteStartsWord = isLetterOrNumber(scalarAt(quote, 0));
    const bool quoteEndsWord = isLetterOrNumber(scalarBefore(quote, quote.size()));
    qsizetype from = 0;
    while (true) {
        const qsizetype hit = text.indexOf(quote, from);
        if (hit < 0)
            return false;
        const qsizetype end = hit + quote.size();
        const bool badStart = hit > 0 && quoteStartsWord && isLetterOrNumber(scalarBefore(text, hit));
        const bool badEnd = end < text.size() && quoteEndsWord && isLetterOrNumber(scalarAt(text, end));
        if (!badStart && !badEnd)
            return true;
        from = hit + 1;
    }
}

ExtractLine sourcedLine(const Candidate& c, const QList<Segment>& segments)
{
    ExtractLine line{c.text, std::nullopt};
    if (!c.segment || !c.quote || *c.segment < 1 || *c.segment > segments.size())
        return line;
    const QString quote =
        trimmedBy(normalize(*c.quote), [](char32_t ch) { return isPunctuation(ch) || text::isWhiteSpace(ch); });
    if (quote.isEmpty())
        return line;
    const Segment& segment = segments[*c.segment - 1];
    if (containsWords(normalize(segment.text), quote))
        line.source = ExtractSource{*c.segment, *c.quote, segment.start};
    return line;
}

// --- cutting and writing

std::int64_t systemPromptEstimate(const QString& systemPrompt)
{
    return utf8Bytes(systemPrompt) / bytesPerToken + 1;
}

std::expected<QList<Part>, ExtractsError> parts(const QList<Segment>& segments,
                                                const QList<std::optional<QString>>& speakers,
                                                std::int64_t contextTokens, std::int64_t systemEstimate)
{
    const std::int64_t budget = contextTokens - answerReserve - systemEstimate - margin;
    QList<Part> result;
    if (segments.isEmpty())
        return result;
    Part current{0, 0};
    std::int64_t total = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const std::int64_t cost = partCost(i + 1, segments[i], speakerAt(speakers, i));
        if (budget < cost) {
            if (budget + systemEstimate < cost)
                return std::unexpected(ExtractsError::segmentTooLong(i + 1));
            return std::unexpected(ExtractsError::instructionTooLong());
        }
        if (total + cost > budget && current.end > current.first) {
            result.append(current);
            current = Part{i, i};
            total = 0;
        }
        total += cost;
        current.end = i + 1;
    }
    result.append(current);
    return result;
}

std::expected<Prepared, ExtractsModelFailure> prepare(const Request& request, ExtractsLanguageModel& model,
                                                      const Progress& progress, const CancellationToken& token)
{
    const auto report = [&](const Step& step) {
        if (progress)
            progress(step);
    };
    const QList<Segment>& segments = request.segments;
    if (segments.isEmpty())
        return std::unexpected(ExtractsError::noTranscript());
    bool speakersNamed = false;
    for (qsizetype i = 0; i < std::min(segments.size(), request.speakers.size()); ++i)
        speakersNamed = speakersNamed || request.speakers[i].has_value();

    const QString system =
        systemPrompt(request.definition, request.goal, request.language, request.titleAsked, speakersNamed);
    const auto context = awaited(model.contextTokens(token));
    if (!context)
        return std::unexpected(context.error());
    const auto cut = parts(segments, request.speakers, *context, systemPromptEstimate(system));
    if (!cut)
        return std::unexpected(cut.error());

    QList<Candidate> candidates;
    QStringList titles;
    for (qsizetype k = 0; k < cut->size(); ++k) {
        if (token.isCancelled())
            return std::unexpected(CancellationError{});
        report(Step{Step::Part{k + 1, cut->size()}});
        const auto reply = awaited(model.answer(system, partPrompt(segments, request.speakers, (*cut)[k], k + 1,
                                                                   cut->size()),
                                                token));
        if (!reply)
            return std::unexpected(reply.error());
        auto read = parseReply(*reply);
        if (!read)
            return std::unexpected(read.error());
        candidates.append(read->candidates);
        if (request.titleAsked && read->title)
            titles.append(*read->title);
    }
    std::optional<QString> title = titles.isEmpty() ? std::nullopt : std::optional(titles.first());

    if (cut->size() >= 2 && candidates.size() >= 2) {
        const QString join = joinPrompt(candidates, titles);
        const std::int64_t threshold = utf8Bytes(join) / bytesPerToken + utf8Bytes(system) / bytesPerToken + 2050;
        if (*context < threshold) {
            qCInfo(coreLog, "Extract parts not joined: their lines do not fit the model; kept in order");
        } else {
            if (token.isCancelled())
                return std::unexpected(CancellationError{});
            report(Step{Step::Combining{}});
            const auto reply = awaited(model.answer(system, join, token));
            ExtractsModelResult<Reply> joined = readJoin(reply);
            Reply taken;
            if (joined) {
                taken = std::move(*joined);
            } else if (tolerableJoinFailure(joined.error())) {
                qCInfo(coreLog, "Extract parts not joined: %s",
                       qUtf8Printable(std::get<ExtractsError>(joined.error()).description()));
            } else {
                return std::unexpected(joined.error());
            }
            if (request.titleAsked && taken.title)
                title = taken.title;
            if (!taken.candidates.isEmpty())
                candidates = std::move(taken.candidates);
            else
                qCInfo(coreLog, "Extract parts joined into no lines; the parts' lines are kept in order");
        }
    }

    Prepared prepared;
    prepared.lines.reserve(candidates.size());
    for (const Candidate& c : candidates)
        prepared.lines.append(sourcedLine(c, segments));
    prepared.title = request.titleAsked ? title : std::nullopt;
    return prepared;
}

} // namespace vesmar::ExtractWriter
