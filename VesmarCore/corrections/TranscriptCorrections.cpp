/*
 * Keeps corrections as a journal that is replayed over unchanged segments, and converts that
 * journal to and from JSON. Operations run in order, and only the first applied ones count, so
 * undo and redo need to move nothing but that number. apply() replays the text operations and
 * assignments() the speaker operations; both find a segment by index and start time together.
 * Reading keeps what it can and clears readable for what it does not fully understand;
 * isWritable() builds on that flag, so callers must ask it before they change and store a journal.
 */
#include "TranscriptCorrections.h"

#include "base/Json.h"
#include "speakers/MeetingSpeakers.h"

#include <QJsonArray>

#include <cmath>

namespace vesmar {
namespace {

// A new operation field has to be added here as well as in Operation::read() and write();
// otherwise a journal that holds it reads as not readable.
const QStringList operationKeys = {"op", "segment", "start", "text", "voice", "analysis", "name", "side", "at"};
const QStringList journalKeys = {"final", "operations", "applied", "markdown"};

bool onlyKnownKeys(const QJsonObject& object, const QStringList& known)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!known.contains(it.key()))
            return false;
    return true;
}

} // namespace

// Text goes through the same cleaning as speaker names, so both compare by one rule.
QString normalizedText(const QString& text)
{
    return cleanedSpeakerName(text).value_or(QString());
}

// read() uses this date for a journal without a usable "final", and textReader() compares against
// it, so both must take it from here.
QDateTime TranscriptCorrections::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

TranscriptCorrections::Operation TranscriptCorrections::Operation::make(QString op, std::int64_t segment, double start,
                                                                        std::optional<QString> text,
                                                                        std::optional<QDateTime> at)
{
    Operation operation;
    operation.op = std::move(op);
    operation.segment = segment;
    operation.start = start;
    operation.text = std::move(text);
    operation.at = std::move(at);
    return operation;
}

// Fills only the fields of the alternative held. Nobody fills none of them, and assignment() reads
// that absence back as nobody.
std::optional<TranscriptCorrections::Operation>
TranscriptCorrections::Operation::assigning(std::int64_t segment, double start, const Assignment& assignment,
                                            std::optional<QDateTime> at)
{
    Operation operation = make(QStringLiteral("assign"), segment, start, std::nullopt, std::move(at));
    if (const auto* voice = std::get_if<Assignment::Voice>(&assignment.value)) {
        operation.voice = voice->number;
        operation.analysis = voice->analysis;
    } else if (const auto* named = std::get_if<Assignment::Named>(&assignment.value)) {
        operation.name = cleanedSpeakerName(named->name);
        // Without this return, an operation with no name field would read back as an assignment to
        // nobody.
        if (!operation.name)
            return std::nullopt;
    } else if (const auto* side = std::get_if<Assignment::Side>(&assignment.value)) {
        operation.side = callSideText(side->side);
    }
    return operation;
}

// The kind of assignment is not stored but follows from the fields present: voice with analysis,
// name alone, side alone, or none of the four. Any other mix yields nothing.
std::optional<TranscriptCorrections::Assignment> TranscriptCorrections::Operation::assignment() const
{
    // Unknown keys may change the meaning. An "assign" that holds only "op", "segment", "start"
    // and an unknown key would otherwise pass for nobody.
    if (op != QLatin1String("assign") || foreign)
        return std::nullopt;
    const bool hasVoice = voice.has_value(), hasAnalysis = analysis.has_value(), hasName = name.has_value(),
               hasSide = side.has_value();
    if (hasVoice && hasAnalysis && !hasName && !hasSide) {
        // The journal holds 64 bits and Assignment an int: 3000000000 is refused here instead of
        // being changed by the cast below.
        if (*voice < std::numeric_limits<int>::min() || *voice > std::numeric_limits<int>::max())
            return std::nullopt;
        return Assignment::voice(int(*voice), *analysis);
    }
    // Half of the voice and analysis pair, or the pair beside a name or side, is contradictory. A
    // voice number means nothing without the analysis that gave it.
    if (hasVoice || hasAnalysis)
        return std::nullopt;
    if (hasName && !hasSide) {
        // A name from a file may not be clean. Returning the cleaned form lets
        // TranscriptCorrector::assign() compare it with a newly entered name.
        const auto cleaned = cleanedSpeakerName(*name);
        return cleaned ? std::optional(Assignment::named(*cleaned)) : std::nullopt;
    }
    if (hasSide && !hasName) {
        const auto read = callSideFromText(*side);
        return read ? std::optional(Assignment::side(*read)) : std::nullopt;
    }
    if (!hasName && !hasSide)
        return Assignment::nobody();
    return std::nullopt;
}

// The index is checked before the list is accessed. The start time guards against an index that
// now points at another segment: for a start of 12.34, 12.3404 matches and 12.342 does not.
bool TranscriptCorrections::Operation::matches(const QList<Segment>& segments) const
{
    return segment >= 0 && segment < segments.size() && std::fabs(segments[qsizetype(segment)].start - start) < 0.001;
}

std::optional<TranscriptCorrections::Operation> TranscriptCorrections::Operation::read(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto op = json::readString(object.value(QLatin1String("op")));
    const auto segment = json::readInteger(object.value(QLatin1String("segment")));
    const auto start = json::readDouble(object.value(QLatin1String("start")));
    if (!op || !segment || !start)
        return std::nullopt;
    Operation operation = make(*op, *segment, *start, std::nullopt, std::nullopt);
    // Shared by the lambdas below: an absent optional key leaves its field empty, while a present
    // one that cannot be decoded fails the whole operation.
    bool ok = true;
    auto text = [&](const char* key, std::optional<QString>& out) {
        if (const auto v = json::present(object, QLatin1String(key))) {
            out = json::readString(*v);
            ok = ok && out.has_value();
        }
    };
    auto date = [&](const char* key, std::optional<QDateTime>& out) {
        if (const auto v = json::present(object, QLatin1String(key))) {
            out = json::readDate(*v);
            ok = ok && out.has_value();
        }
    };
    text("text", operation.text);
    text("name", operation.name);
    text("side", operation.side);
    date("analysis", operation.analysis);
    date("at", operation.at);
    if (const auto v = json::present(object, QLatin1String("voice"))) {
        operation.voice = json::readInteger(*v);
        ok = ok && operation.voice.has_value();
    }
    if (!ok)
        return std::nullopt;
    return operation;
}

// Writes the known fields only. Unknown keys and the foreign flag are lost here, which is why a
// journal that had them must not be stored again.
QJsonObject TranscriptCorrections::Operation::write() const
{
    QJsonObject object{{QStringLiteral("op"), op},
                       {QStringLiteral("segment"), qint64(segment)},
                       {QStringLiteral("start"), start}};
    if (text)
        object.insert(QStringLiteral("text"), *text);
    if (voice)
        object.insert(QStringLiteral("voice"), qint64(*voice));
    if (analysis)
        object.insert(QStringLiteral("analysis"), json::formatDate(*analysis));
    if (name)
        object.insert(QStringLiteral("name"), *name);
    if (side)
        object.insert(QStringLiteral("side"), *side);
    if (at)
        object.insert(QStringLiteral("at"), json::formatDate(*at));
    return object;
}

TranscriptCorrections TranscriptCorrections::make(QDateTime final, QList<Operation> operations,
                                                  std::optional<qsizetype> applied, std::optional<QString> markdown)
{
    TranscriptCorrections journal;
    journal.final = std::move(final);
    // The size has to be taken before operations is moved from on the next line.
    journal.applied = applied.value_or(operations.size());
    journal.operations = std::move(operations);
    journal.markdown = std::move(markdown);
    return journal;
}

TranscriptCorrections TranscriptCorrections::read(const QJsonValue& value)
{
    const std::optional<QDateTime> final =
        value.isObject() ? json::readDate(value.toObject().value(QLatin1String("final"))) : std::nullopt;
    // Without this date the journal cannot be tied to a transcript, so nothing else of it is read.
    if (!final) {
        TranscriptCorrections unreadable = make(distantPast());
        unreadable.readable = false;
        return unreadable;
    }
    const QJsonObject object = value.toObject();
    TranscriptCorrections journal = make(*final);
    bool readable = onlyKnownKeys(object, journalKeys);

    const QJsonValue operations = object.value(QLatin1String("operations"));
    // A missing list also ends up here; toArray() then gives an empty array and the loop does
    // nothing.
    if (!operations.isArray())
        readable = false;
    for (const QJsonValue& element : operations.toArray()) {
        const bool known = element.isObject() && onlyKnownKeys(element.toObject(), operationKeys);
        // An unknown key makes the journal read only, but the operation is still kept if it can be
        // read. One that cannot be read is dropped below.
        readable = readable && known;
        auto operation = Operation::read(element);
        if (!operation) {
            readable = false;
            continue;
        }
        // Only "assign" is marked, because its meaning depends on which fields are absent. An
        // "edit" with unknown keys is still replayed by its text.
        operation->foreign = !known && operation->op == QLatin1String("assign");
        journal.operations.append(std::move(*operation));
    }

    const qsizetype count = journal.operations.size();
    journal.applied = count;
    if (const auto applied = json::readInteger(object.value(QLatin1String("applied")))) {
        // With 3 operations read, a stored 5 becomes 3 and a stored -1 becomes 0; either
        // correction clears readable. The clamp keeps applied a valid prefix length.
        journal.applied = qsizetype(std::clamp<std::int64_t>(*applied, 0, count));
        readable = readable && journal.applied == *applied;
    }
    journal.markdown = json::readString(object.value(QLatin1String("markdown")));
    journal.readable = readable;
    return journal;
}

QJsonObject TranscriptCorrections::write() const
{
    QJsonArray array;
    for (const Operation& operation : operations)
        array.append(operation.write());
    QJsonObject object{{QStringLiteral("final"), json::formatDate(final)},
                       {QStringLiteral("operations"), array},
                       {QStringLiteral("applied"), qint64(applied)}};
    if (markdown)
        object.insert(QStringLiteral("markdown"), *markdown);
    return object;
}

// The result keeps the number and order of the segments, so callers can pair it with the originals
// by index. The last operation on a segment wins: after edit "a", edit "b" and reset, applied 2
// gives "b" and applied 3 the original text.
QList<Segment> TranscriptCorrections::apply(const QList<Segment>& segments) const
{
    QList<Segment> result = segments;
    for (qsizetype i = 0; i < applied && i < operations.size(); ++i) {
        const Operation& operation = operations[i];
        // Matching uses the segments passed in, not the result. An operation that does not fit is
        // passed over but stays in the journal.
        if (!operation.matches(segments))
            continue;
        const auto at = qsizetype(operation.segment);
        if (operation.op == QLatin1String("edit"))
            result[at].text = operation.text.value_or(QString());
        else if (operation.op == QLatin1String("reset"))
            result[at].text = segments[at].text;
    }
    return result;
}

std::map<qsizetype, TranscriptCorrections::Assignment>
TranscriptCorrections::assignments(const QList<Segment>& segments) const
{
    std::map<qsizetype, Assignment> result;
    for (qsizetype i = 0; i < applied && i < operations.size(); ++i) {
        const Operation& operation = operations[i];
        if (!operation.matches(segments))
            continue;
        const auto at = qsizetype(operation.segment);
        if (operation.op == QLatin1String("assign")) {
            if (auto assignment = operation.assignment())
                result.insert_or_assign(at, std::move(*assignment));
            else
                result.erase(at);
        } else if (operation.op == QLatin1String("unassign")) {
            // An "assign" that cannot be interpreted also removes the earlier entry, so the
            // segment does not keep an assignment that was replaced later.
            result.erase(at);
        }
    }
    return result;
}

// Looks at the undone operations too, since write() stores them all. One unknown operation text,
// or an "assign" without a clear meaning, makes the whole journal read only.
bool TranscriptCorrections::isWritable() const
{
    if (!readable)
        return false;
    for (const Operation& operation : operations) {
        if (operation.op == QLatin1String("edit") || operation.op == QLatin1String("reset")
            || operation.op == QLatin1String("unassign"))
            continue;
        if (operation.op == QLatin1String("assign") && operation.assignment())
            continue;
        return false;
    }
    return true;
}

void TranscriptCorrections::record(Operation operation)
{
    // A new operation drops the undone tail: with 5 operations and 3 applied, the first 3 stay,
    // the new one becomes the fourth and applied is 4. Nothing is left to redo.
    operations.resize(std::clamp<qsizetype>(applied, 0, operations.size()));
    operations.append(std::move(operation));
    applied = operations.size();
}

// Counts operations in effect that apply() and assignments() pass over for these segments; undone
// ones are left out.
qsizetype TranscriptCorrections::unmatchedCount(const QList<Segment>& segments) const
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < applied && i < operations.size(); ++i)
        if (!operations[i].matches(segments))
            ++count;
    return count;
}

TextCorrectionsReader TranscriptCorrections::textReader()
{
    return [](const QJsonObject& object) -> std::expected<TextCorrections, MeetingJSON::Failure> {
        // The returned apply function shares ownership of this constant journal, so it stays valid
        // after the reader returns and copies of the function need no second parse.
        auto journal = std::make_shared<const TranscriptCorrections>(read(object));
        TextCorrections corrections;
        // The placeholder date is not passed on; final stays unset when the journal names no
        // transcript.
        if (journal->final != distantPast())
            corrections.final = journal->final;
        corrections.readable = journal->readable;
        corrections.writable = journal->isWritable();
        corrections.apply = [journal](const QList<Segment>& segments) { return journal->apply(segments); };
        return corrections;
    };
}

} // namespace vesmar
