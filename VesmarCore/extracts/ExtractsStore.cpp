/*
 * Keeps a meeting's extracts in two places that must agree: a versioned list in the meeting JSON,
 * and a Markdown file per extract with its standing version. The recorded fileHash ties the two
 * together; reading compares it with the file's digest to find edits made by hand. A change reads
 * the document, alters a copy of the extracts, writes the Markdown, then the JSON, and puts the
 * files back when the JSON fails. A pending note covers the gap between the two writes, and
 * settleUnfinished clears up what a killed process left in that gap.
 */
#include "ExtractsStore.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "finalpass/FinalTranscript.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingRecord.h"
#include "meetings/MeetingTitle.h"
#include "recording/LiveTranscriptFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace vesmar {
namespace {

const QLatin1String kExtracts("extracts");
const QLatin1String kGoal("goal");
const QLatin1String kExtractPlan("extractPlan");

// A file's text: the system's error, or NotUTF8 for bytes that are not UTF-8.
using FileText = std::expected<QString, std::variant<PosixError, NotUTF8>>;

FileText readText(const QString& path)
{
    const auto bytes = files::readAll(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    // The decoder reports bad bytes only through hasError; the decoded text itself would come back
    // with replacement characters, and would then be digested and parsed as if the user had typed
    // them.
    if (decoder.hasError())
        return std::unexpected(NotUTF8{});
    return text;
}

QString logText(const std::variant<PosixError, NotUTF8>& failure)
{
    return std::visit([](const auto& f) { return errorLogText(f); }, failure);
}

// True only for a file that does not exist. A file that is there but cannot be opened, or is not
// UTF-8, is not missing, so callers do not take its name as free to write to.
bool isMissing(const FileText& text)
{
    const auto* posix = text ? nullptr : std::get_if<PosixError>(&text.error());
    return posix && posix->code == ENOENT;
}

bool isLineBreak(QChar c)
{
    // Wider than "\n" because a model or an editor may leave any of these in a text. markdown and
    // parseLines both split through this set, so a line written as one entry is read back as one
    // entry.
    switch (c.unicode()) {
    case '\n': case '\r': case 0x0B: case 0x0C: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// White space that is not a line break, at both ends.
QString trimSpaces(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].isSpace() && !isLineBreak(text[from]))
        ++from;
    while (to > from && text[to - 1].isSpace() && !isLineBreak(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// Empty pieces are dropped, so blank lines vanish and "\r\n" counts as one break: "a\r\n\r\nb"
// gives "a" and "b". A piece of spaces alone is kept; parseLines drops it after trimming.
QStringList lineBreakPieces(const QString& text)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (isLineBreak(c)) {
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// Finds what a stamp in a file points to, from the most to the least exact match. The number in a
// source taken from the transcript is the segment's position counted from 1.
std::optional<ExtractSource> sourceAt(std::int64_t t, const QString& stampText, const QList<ExtractLine>& base,
                                      const QList<Segment>& transcript)
{
    // The lines shown before the edit come first: a stamp the user left alone gets back its very
    // source, with the fractions of a second that the stamp does not show.
    for (const ExtractLine& line : base) {
        if (line.source && text::timestampText(line.source->start) == stampText)
            return line.source;
    }
    // A segment that starts in that second wins over one that merely spans it, so this pass goes
    // over the whole transcript before the next one begins.
    for (qsizetype i = 0; i < transcript.size(); ++i) {
        if (text::wholeSeconds(transcript[i].start) == t)
            return ExtractSource{i + 1, QString(), transcript[i].start};
    }
    // Last, the segment being spoken at that moment, its end excluded. For t = 65 and a segment
    // from 64.2 to 70.0, the source gets the start 64.2 and not the 65 that was typed.
    for (qsizetype i = 0; i < transcript.size(); ++i) {
        if (transcript[i].start <= double(t) && double(t) < transcript[i].end)
            return ExtractSource{i + 1, QString(), transcript[i].start};
    }
    return std::nullopt;
}

// The store's own refusals are logged by their case name alone; other failures go through
// errorLogText.
void logRefusal(const char* word, const ExtractsStoreFailure& failure)
{
    const QString text = std::holds_alternative<ExtractsStoreError>(failure)
                             ? caseName(std::get<ExtractsStoreError>(failure))
                             : errorLogText(failure);
    qCInfo(coreLog, "An extract's %s refused: %s", word, qUtf8Printable(text));
}

template <class T>
std::expected<T, ExtractsStoreFailure> logged(const char* word, std::expected<T, ExtractsStoreFailure> result)
{
    if (!result)
        logRefusal(word, result.error());
    return result;
}

// Indexes and not pointers, so the caller can use them on its own list. The -1 defaults do not
// leave findVersion, which returns either both indexes set or notFound.
struct Found {
    qsizetype extract = -1;
    qsizetype version = -1;
};

std::expected<Found, ExtractsStoreFailure> findVersion(const QList<MeetingExtract>& extracts, const QString& id,
                                                       std::int64_t number)
{
    for (qsizetype i = 0; i < extracts.size(); ++i) {
        if (extracts[i].id() != id)
            continue;
        for (qsizetype v = 0; v < extracts[i].versions.size(); ++v) {
            if (extracts[i].versions[v].number == number)
                return Found{i, v};
        }
        // The first extract with the id decides; if it lacks the version, a later entry with the
        // same id is not searched.
        break;
    }
    return std::unexpected(ExtractsStoreError::notFound);
}

// Guards a change made from what the caller last saw. The read inside change may just have taken
// in a hand edit and moved the extract's fileHash from A to B; a caller still holding A is
// refused, so its change does not cover text it has not seen. Two empty hashes count as equal.
std::expected<void, ExtractsStoreFailure> checkUnchanged(const MeetingExtract& extract,
                                                         const std::optional<QString>& fileHash,
                                                         const MeetingExtractsDocument& document)
{
    // Checked before the hash: this hand edit is in memory but its JSON write failed, and writing
    // the Markdown now would replace the only stored copy of it.
    if (document.notRecorded.contains(extract.id()))
        return std::unexpected(ExtractsStoreError::handEditNotRecorded);
    if (extract.fileHash != fileHash)
        return std::unexpected(ExtractsStoreError::changedOutside);
    return {};
}

// Before the store writes an extract's file it notes the new text's digest beside it, and
// drops the note once the meeting JSON is written too. A file whose digest its note names
// is one the store wrote and a killed process did not record: the store's own, not the
// user's, and not a hand edit.
QString pendingNote(const QString& path)
{
    const QFileInfo info(path);
    // The note lies in the extract file's own folder under a hidden name: "standup.tasks.md" gets
    // ".standup.tasks.md.pending". settleUnfinished takes the stem and the id back out of this
    // form, so its pattern must change along with it.
    return files::joined(info.path(), QLatin1Char('.') + info.fileName() + QStringLiteral(".pending"));
}

// Must succeed before the extract's file is touched. An older note is truncated, so the note names
// one digest, that of the latest write begun.
std::expected<void, PosixError> notePending(const QString& path, const QString& fileDigest)
{
    const QByteArray note = QFile::encodeName(pendingNote(path));
    const int fd = ::open(note.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(PosixError{errno});
    auto written = files::writeAll(fd, fileDigest.toLatin1());
    // The note has to reach the disk before the file it speaks for. Otherwise, after a crash, the
    // new file could lie there without its note and be read as an edit by hand.
    if (written && ::fsync(fd) != 0)
        written = std::unexpected(PosixError{errno});
    ::close(fd);
    return written;
}

// The result is ignored because a leftover note does little: once the JSON holds the file's
// digest, reading matches that first and does not look at the note.
void dropPending(const QString& path)
{
    ::unlink(QFile::encodeName(pendingNote(path)).constData());
}

// A note alone proves nothing; the file's present digest must be the one it names. If the process
// died before the file was replaced, or the user edited it since, the digests differ and this is
// false.
bool isUnrecordedWrite(const QString& path, const QString& fileDigest)
{
    const auto note = files::readAll(pendingNote(path));
    return note && QString::fromLatin1(note->trimmed()) == fileDigest;
}

// One above the highest number, not the count: versions 1 and 3 give 4, and an empty list gives 1.
// Since standing refers to a version by its number, two versions must not share one.
std::int64_t nextVersionNumber(const MeetingExtract& extract)
{
    std::int64_t highest = 0;
    for (const ExtractVersion& v : extract.versions)
        highest = std::max(highest, v.number);
    return highest + 1;
}

// Replaces the one stored entry that reads as this extract; every other entry, read or not,
// stays as it stands.
void putExtract(QJsonObject& meeting, const MeetingExtract& extract)
{
    QJsonArray array = meeting.value(kExtracts).toArray();
    // An entry that does not decode is passed over, not matched. When no entry matches, the
    // meeting object is left as it was and nothing is appended.
    for (qsizetype i = 0; i < array.size(); ++i) {
        const auto stored = MeetingExtract::fromJson(array[i]);
        if (stored && stored->id() == extract.id()) {
            array.replace(i, extract.toJson());
            meeting.insert(kExtracts, array);
            return;
        }
    }
}

// Whether a stored entry that does not read may be the extract with this id.
bool mayHoldUnreadable(const QJsonObject& meeting, const QString& id)
{
    // Leans towards yes, since a yes makes settleUnfinished leave the file alone while a no can
    // lead to its removal. Extracts that are not a list, and an unreadable entry with no readable
    // id, both count as possibly this extract; an unreadable entry with another id does not.
    const QJsonValue value = meeting.value(kExtracts);
    if (!value.isArray())
        return true;
    for (const QJsonValue& element : value.toArray()) {
        if (MeetingExtract::fromJson(element))
            continue;
        const auto stored = json::readString(element.toObject().value(QLatin1String("definition")).toObject().value(
            QLatin1String("id")));
        if (!stored || *stored == id)
            return true;
    }
    return false;
}

} // namespace

QString caseName(ExtractsStoreError e)
{
    switch (e) {
    case ExtractsStoreError::changedOutside:
        return QStringLiteral("changedOutside");
    case ExtractsStoreError::notFound:
        return QStringLiteral("notFound");
    case ExtractsStoreError::readOnly:
        return QStringLiteral("readOnly");
    case ExtractsStoreError::fileExists:
        return QStringLiteral("fileExists");
    case ExtractsStoreError::fileUnreadable:
        return QStringLiteral("fileUnreadable");
    case ExtractsStoreError::nameTaken:
        return QStringLiteral("nameTaken");
    case ExtractsStoreError::handEditNotRecorded:
        return QStringLiteral("handEditNotRecorded");
    case ExtractsStoreError::fileNotPutBack:
        return QStringLiteral("fileNotPutBack");
    }
    return {};
}

std::optional<MeetingExtract> MeetingExtractsDocument::extract(const QString& id) const
{
    for (const MeetingExtract& e : extracts) {
        if (e.id() == id)
            return e;
    }
    return std::nullopt;
}

// --- forms

QString ExtractsStore::displayName(const ExtractDefinition& definition)
{
    // The built-in kinds have fixed names whatever definition.name says; only a custom extract is
    // shown under its own.
    switch (definition.kind) {
    case ExtractDefinition::Kind::summary:
        return QStringLiteral("Summary");
    case ExtractDefinition::Kind::decisions:
        return QStringLiteral("Decisions");
    case ExtractDefinition::Kind::tasks:
        return QStringLiteral("Tasks");
    case ExtractDefinition::Kind::custom:
        return definition.name;
    }
    return {};
}

// Writes the form parseLines reads back: a heading, a blank line, then one "- " line per entry
// ending in its stamp or "[no source]". An entry with a source at 725 seconds ends in
// "[00:12:05]".
QString ExtractsStore::markdown(const ExtractDefinition& definition, const QList<ExtractLine>& lines,
                                const std::optional<QString>& title, const QDateTime& startedAt) const
{
    // markdownHeading brings its own "# "; mid(2) cuts it off, because this heading already began
    // with one before the extract's name.
    QString text = QStringLiteral("# ") + displayName(definition) + QStringLiteral(" \u2014 ")
                   + LiveTranscriptFile::markdownHeading(title, startedAt, zone).mid(2) + QStringLiteral("\n\n");
    for (const ExtractLine& line : lines) {
        // A text with line breaks in it is joined with spaces, since each line of the file is read
        // back as an entry of its own.
        text += QStringLiteral("- ") + lineBreakPieces(line.text).join(QLatin1Char(' ')) + QLatin1Char(' ');
        // A source whose start has no timestamp text is written like no source at all.
        const auto at = line.source ? text::timestampText(line.source->start) : std::nullopt;
        text += at ? QLatin1Char('[') + *at + QLatin1Char(']') : QStringLiteral("[no source]");
        text += QLatin1Char('\n');
    }
    return text;
}

// White space at the end is left out, so an editor that adds or removes a final newline does not
// make an edit: "a" and "a\n\n" have the same digest. Any other difference, even a space inside a
// line, gives a new one.
QString ExtractsStore::digest(const QString& markdown)
{
    qsizetype end = markdown.size();
    while (end > 0 && markdown[end - 1].isSpace())
        --end;
    return text::sha256Hex(markdown.left(end).toUtf8());
}

// Turns a file's text into lines with sources. base holds the lines shown before the edit, used to
// give unchanged stamps their old sources; transcript serves the stamps that are new.
QList<ExtractLine> ExtractsStore::parseLines(const QString& text, const QList<ExtractLine>& base,
                                             const QList<Segment>& transcript)
{
    static const QRegularExpression stampPattern(QStringLiteral("\\s*\\[([0-9]{1,3}):([0-9]{2}):([0-9]{2})\\]$"));
    // The first ending is the one markdown writes; the second is read as well but not written
    // here.
    static const QString endings[] = {QStringLiteral("[no source]"), QStringLiteral("[bez \u017Ar\u00F3d\u0142a]")};
    QList<ExtractLine> lines;
    const QStringList pieces = lineBreakPieces(text);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString piece = trimSpaces(pieces[i]);
        // Only the first piece can be the heading; a later line that begins with "#" is kept as an
        // entry, with its "#".
        if (i == 0 && piece.startsWith(QLatin1Char('#')))
            continue;
        for (const char* marker : {"- ", "* ", "+ "}) {
            if (piece.startsWith(QLatin1String(marker)))
                piece = trimSpaces(piece.mid(2));
        }
        // Three outcomes: an explicit "no source" ending is cut off, a stamp that resolves is cut
        // off and becomes the source, and anything else stays in the text with no source.
        std::optional<ExtractSource> source;
        bool noSource = false;
        for (const QString& ending : endings) {
            if (piece.endsWith(ending)) {
                piece.chop(ending.size());
                noSource = true;
                break;
            }
        }
        if (!noSource) {
            const QRegularExpressionMatch match = stampPattern.match(piece);
            if (match.hasMatch()) {
                const int h = match.captured(1).toInt();
                const int m = match.captured(2).toInt();
                const int s = match.captured(3).toInt();
                // The pattern lets two digits through up to 99, so "[00:75:00]" matches but is no
                // time; it stays in the line as plain text.
                if (m <= 59 && s <= 59) {
                    const std::int64_t t = std::int64_t(h) * 3600 + m * 60 + s;
                    // The stamp is formatted anew from the seconds, so it is compared with base by
                    // its value and not by how the hour was typed: "[1:02:03]" is t = 3723, like
                    // "[01:02:03]".
                    source = sourceAt(t, *text::timestampText(double(t)), base, transcript);
                    // The match starts at the spaces before the bracket, so they go with it. A
                    // stamp that leads to no source is left in the text, so nothing the user typed
                    // is lost.
                    if (source)
                        piece = piece.left(match.capturedStart());
                }
            }
        }
        piece = trimSpaces(piece);
        if (!piece.isEmpty())
            lines.append(ExtractLine{piece, source});
    }
    return lines;
}

// The bool says that something stored does not read. Callers need it because putExtracts writes
// only decoded extracts: storing this list over one with skipped entries would delete those
// entries.
std::pair<QList<MeetingExtract>, bool> ExtractsStore::decodeExtracts(const QJsonObject& meeting)
{
    if (!meeting.contains(kExtracts))
        return {{}, false};
    const QJsonValue value = meeting.value(kExtracts);
    if (!value.isArray()) {
        qCWarning(coreLog, "A meeting's extracts are not a list; kept as they are");
        return {{}, true};
    }
    QList<MeetingExtract> extracts;
    bool skipped = false;
    for (const QJsonValue& element : value.toArray()) {
        if (auto extract = MeetingExtract::fromJson(element))
            extracts.append(std::move(*extract));
        else
            skipped = true;
    }
    if (skipped)
        qCWarning(coreLog, "Some extracts of a meeting do not read; the meeting's extracts are kept read only");
    return {extracts, skipped};
}

// Replaces the whole list, so it may be used only when decodeExtracts skipped nothing; putExtract
// is the way in when some entries do not read.
void ExtractsStore::putExtracts(QJsonObject& meeting, const QList<MeetingExtract>& extracts)
{
    QJsonArray array;
    for (const MeetingExtract& extract : extracts)
        array.append(extract.toJson());
    meeting.insert(kExtracts, array);
}

// Runs change on the meeting's JSON object and turns each failure into the store's own kind.
// MeetingJSON::edit takes only a yes or no from its callback, so the reason for a no is carried
// out in refused.
std::expected<void, ExtractsStoreFailure> ExtractsStore::editJSON(const MeetingFiles& files, const Change& change)
{
    std::optional<ExtractsStoreFailure> refused;
    const auto edited = MeetingJSON::edit(files.json(), [&](QJsonObject& object) {
        auto changed = change(object);
        if (!changed)
            refused = changed.error();
        return changed.has_value();
    });
    // Looked at before the edit's own result, so that the caller gets the precise reason. A store
    // error passes through unchanged for the caller to act on; any other becomes notWritable with
    // its log text.
    if (refused) {
        if (std::holds_alternative<ExtractsStoreError>(*refused))
            return std::unexpected(*refused);
        const QString text = errorLogText(*refused);
        qCWarning(coreLog, "A meeting's extracts not written to its JSON: %s", qUtf8Printable(text));
        return std::unexpected(ExtractsError::notWritable(QStringLiteral("json: ") + text));
    }
    if (!edited) {
        const QString text = errorLogText(edited.error());
        qCWarning(coreLog, "A meeting's extracts not written to its JSON: %s", qUtf8Printable(text));
        return std::unexpected(ExtractsError::notWritable(QStringLiteral("json: ") + text));
    }
    return {};
}

// --- reading

std::expected<MeetingExtractsDocument, ExtractsError> ExtractsStore::read(const MeetingFiles& files) const
{
    const auto object = MeetingJSON::read(files.json());
    if (!object) {
        const QString text = errorLogText(object.error());
        qCWarning(coreLog, "A meeting's JSON does not read for its extracts: %s", qUtf8Printable(text));
        return std::unexpected(ExtractsError::notReadable(QStringLiteral("json: ") + text));
    }

    MeetingExtractsDocument document;
    document.files = files;
    std::tie(document.extracts, document.unreadable) = decodeExtracts(*object);

    // The final transcript, with its corrections; none when the record does not decode.
    std::optional<QDateTime> recordStart;
    if (const auto record = MeetingRecord::fromJson(*object); record && record->final) {
        if (const auto final = FinalTranscript::fromJson(*record->final)) {
            std::optional<TextCorrections> found;
            if (record->corrections && corrections) {
                if (auto read = corrections(record->corrections->toObject()))
                    found = std::move(*read);
            }
            document.transcript = correctedFinalSegments(final->segments, final->createdAt, found);
            recordStart = record->startedAt;
            if (speakerNames)
                document.speakers = speakerNames(*object, document.transcript);
            if (ownNames)
                document.ownNames = ownNames(*object, document.transcript);
        }
    }

    // Comes after the transcript is built, because parseLines needs its segments to find the
    // sources of new stamps.
    for (MeetingExtract& extract : document.extracts) {
        const FileText text = readText(files.extractFile(extract.id()));
        if (isMissing(text))
            continue;
        if (!text) {
            qCWarning(coreLog, "An extract's file does not read: %s", qUtf8Printable(logText(text.error())));
            document.unreadableFiles.append(extract.id());
            continue;
        }
        const QString fileDigest = digest(*text);
        // The usual case: the file is as the JSON records it. An extract without a fileHash does
        // not match here, so a file lying under its name goes on to the checks below.
        if (extract.fileHash == fileDigest)
            continue;
        // Without this check, text the store wrote just before it was killed would be parsed and
        // stored as the user's edit of a version it may not belong to.
        if (isUnrecordedWrite(files.extractFile(extract.id()), fileDigest)) {
            qCInfo(coreLog, "An extract's file is one an unfinished write left; not read as an edit by hand");
            continue;
        }
        const qsizetype standing = extract.standingIndex();
        // With no standing version there is nothing the file's text could be an edit of; the file
        // is left as it lies and fileHash stays as recorded.
        if (standing < 0)
            continue;
        ExtractVersion& version = extract.versions[standing];
        // The edit goes into edited, beside the version's original lines. fileHash then takes the
        // file's new digest, so the next read finds them equal and does not parse the same edit
        // again.
        version.edited = parseLines(*text, version.shownLines(), document.transcript);
        extract.fileHash = fileDigest;
        document.readFromFile.append(extract.id());
        qCInfo(coreLog, "An extract's file was changed outside Vesmar; read as an edit by hand");
    }
    // Recorded in one JSON write for the whole list, and only if every stored entry was decoded,
    // because putExtracts would drop the others.
    if (!document.readFromFile.isEmpty() && !document.unreadable) {
        const auto recorded = editJSON(files, [&](QJsonObject& meeting) -> std::expected<void, ExtractsStoreFailure> {
            putExtracts(meeting, document.extracts);
            return {};
        });
        if (!recorded) {
            qCWarning(coreLog, "Extract edited outside Vesmar not recorded in the JSON: %s",
                       qUtf8Printable(errorLogText(recorded.error())));
            // The edits still show in the returned document, but checkUnchanged refuses to change
            // these extracts until a later read manages to record them.
            document.notRecorded = document.readFromFile;
        }
    }

    const auto goal = json::readString(object->value(kGoal));
    // No plan and an empty plan differ: chosen stays empty without a stored list, while a stored
    // "[]" gives a list with nothing chosen. Items that are not strings are skipped.
    std::optional<QStringList> chosen;
    if (const QJsonValue plan = object->value(kExtractPlan); plan.isArray()) {
        chosen = QStringList();
        for (const QJsonValue& id : plan.toArray()) {
            if (id.isString())
                chosen->append(id.toString());
        }
    }
    document.plan = MeetingExtractsPlan(goal, chosen);

    const auto startedText = json::readString(object->value(QLatin1String("startedAt")));
    // The start comes from the decoded record, else from the JSON's text, else it is the epoch, so
    // that markdown has a date for its heading. recordStart is set only when the final transcript
    // decoded too.
    document.startedAt = recordStart.value_or(
        (startedText ? json::parseDate(*startedText) : std::nullopt).value_or(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)));
    if (const auto title = json::readString(object->value(QLatin1String("title"))))
        document.title = MeetingTitle::clean(*title);
    if (const auto language = json::readString(object->value(QLatin1String("language"))))
        document.language = transcriptLanguage::fromCode(*language);
    if (!document.transcript.isEmpty())
        document.transcriptHash = transcriptHash(document.transcript);
    return document;
}

// Looks only for a list with entries and does not decode them, so entries that do not read count
// as well. A JSON that does not read gives false.
bool ExtractsStore::hasExtracts(const MeetingFiles& files)
{
    const auto object = MeetingJSON::read(files.json());
    return object && object->value(kExtracts).isArray() && !object->value(kExtracts).toArray().isEmpty();
}

// --- writing

std::expected<MeetingExtract, ExtractsStoreFailure> ExtractsStore::change(const MeetingFiles& files,
                                                                          const Body& body,
                                                                          const std::optional<QString>& only) const
{
    const auto document = read(files);
    if (!document)
        return std::unexpected(document.error());
    // With only set, putExtract touches that single entry, so others that do not read are in no
    // danger and the change may go on.
    if (document->unreadable && !only)
        return std::unexpected(ExtractsStoreError::readOnly);
    QList<MeetingExtract> extracts = document->extracts;
    QList<Written> written;
    auto result = body(*document, extracts, written);
    if (!result)
        return result;
    const auto stored = editJSON(files, [&](QJsonObject& meeting) -> std::expected<void, ExtractsStoreFailure> {
        if (only)
            putExtract(meeting, *result);
        else
            putExtracts(meeting, extracts);
        return {};
    });
    if (!stored) {
        bool allBack = true;
        // Undone in reverse order, so that a file written twice ends with its oldest text. When a
        // file cannot be put back its note stays, so the text left in it is still known as the
        // store's own and not read as an edit by hand.
        for (auto w = written.crbegin(); w != written.crend(); ++w) {
            const bool back = putBack(*w);
            if (back)
                dropPending(w->path);
            allBack = back && allBack;
        }
        if (!allBack)
            return std::unexpected(ExtractsStoreError::fileNotPutBack);
        return std::unexpected(stored.error());
    }
    // Only now, with the digests in the JSON, are the notes no longer needed; dropped any earlier,
    // a kill in between would make the new text look like a hand edit.
    for (const Written& w : written)
        dropPending(w.path);
    return result;
}

// Writes the standing version to the extract's file, unless that would cover text the JSON does
// not know. It sets fileHash in the caller's copy only; the change that called it must store that
// copy for file and JSON to agree.
std::expected<void, ExtractsStoreFailure> ExtractsStore::writeMarkdown(MeetingExtract& extract,
                                                                       const MeetingExtractsDocument& document,
                                                                       QList<Written>& written) const
{
    const auto version = extract.standingVersion();
    // No standing version means no text to write; that is success, and an existing file is not
    // touched.
    if (!version)
        return {};
    const QString path = document.files.extractFile(extract.id());
    const FileText present = readText(path);
    std::optional<QString> before;
    if (!isMissing(present)) {
        if (!present) {
            qCWarning(coreLog, "An extract's file does not read; not written: %s",
                       qUtf8Printable(logText(present.error())));
            return std::unexpected(ExtractsStoreError::fileUnreadable);
        }
        const QString presentDigest = digest(*present);
        // The file may be replaced only if it holds what the JSON records or what an unfinished
        // write left. Otherwise it is someone else's text: fileExists when this extract never had
        // a file, changedOutside when it did. before is set only in the first case, and stays
        // empty when there was no file.
        if (extract.fileHash == presentDigest) {
            before = *present;
        } else if (isUnrecordedWrite(path, presentDigest)) {
            // Unrecorded, so nothing to put back should this write fail.
            qCInfo(coreLog, "An extract's file that an unfinished write left is replaced");
        } else if (!extract.fileHash) {
            qCInfo(coreLog, "A file with an extract's name exists that Vesmar did not write; not written over");
            return std::unexpected(ExtractsStoreError::fileExists);
        } else {
            return std::unexpected(ExtractsStoreError::changedOutside);
        }
    }
    const QString text = markdown(extract.definition, version->shownLines(), document.title, document.startedAt);
    // The note first, then the file; if the note cannot be written, the file is left alone. A kill
    // between the two leaves the old text, which still matches fileHash, and a note that names
    // other text.
    auto w = notePending(path, digest(text));
    if (w)
        w = files::writeAtomically(path, text.toUtf8());
    if (!w) {
        const QString log = errorLogText(w.error());
        qCWarning(coreLog, "An extract's file not written: %s", qUtf8Printable(log));
        return std::unexpected(ExtractsError::notWritable(QStringLiteral("md: ") + log));
    }
    written.append(Written{path, before});
    extract.fileHash = digest(text);
    return {};
}

bool ExtractsStore::putBack(const Written& written)
{
    std::expected<void, PosixError> done;
    // An empty before means there was no recorded text to return to, so the file is removed.
    if (written.before) {
        done = files::writeAtomically(written.path, written.before->toUtf8());
    } else if (::unlink(QFile::encodeName(written.path).constData()) != 0) {
        done = std::unexpected(PosixError{errno});
    }
    if (!done)
        qCWarning(coreLog, "An extract's file not put back after its JSON failed: %s",
                   qUtf8Printable(errorLogText(done.error())));
    return done.has_value();
}

// Works through the pending notes in a folder and returns how many were settled. A note goes once
// file and JSON agree or the note no longer describes the file; when something does not read, the
// note stays for another try.
int ExtractsStore::settleUnfinished(const QString& folder) const
{
    // ".<stem>.<id>.md.pending"; a stem holds no ".".
    static const QRegularExpression notePattern(QStringLiteral("^\\.([^.]+)\\.(.+)\\.md\\.pending$"));
    const auto names = files::listNames(folder);
    if (!names)
        return 0;
    int settled = 0;
    for (const QString& name : *names) {
        // ".standup.tasks.md.pending" gives the stem "standup" and the id "tasks". The id may hold
        // dots, since the stem ends at the first one.
        const QRegularExpressionMatch match = notePattern.match(name);
        if (!match.hasMatch())
            continue;
        const MeetingFiles files(folder, match.captured(1));
        const QString id = match.captured(2);
        const QString path = files.extractFile(id);
        const FileText text = readText(path);
        // Only a system error keeps the note, as the file may read another time. Bytes that are
        // not UTF-8 cannot be what the store wrote, so such a file goes on to the next check,
        // which drops the note.
        if (!text && !isMissing(text) && std::holds_alternative<PosixError>(text.error())) {
            qCWarning(coreLog, "An extract's file that a killed write may have left does not read: %s",
                       qUtf8Printable(logText(text.error())));
            continue;
        }
        // No file, or not the text the note names: the write never reached the file, or the
        // file was changed since; either way the JSON already says what stands.
        if (!text || !isUnrecordedWrite(path, digest(*text))) {
            dropPending(path);
            ++settled;
            continue;
        }
        const auto document = read(files);
        if (!document) {
            qCWarning(coreLog, "An extract's unfinished write is left as it is: the meeting JSON does not read");
            continue;
        }
        // Other stored extracts that do not read stay as they are; only this one's entry is
        // written. An entry that does not read and may be this extract's leaves it unsettled.
        const auto extract = document->extract(id);
        if (!extract && document->unreadable) {
            const auto object = MeetingJSON::read(files.json());
            if (!object || mayHoldUnreadable(*object, id)) {
                qCWarning(coreLog, "An extract's unfinished write is left as it is: its stored extract does not read");
                continue;
            }
        }
        // The kill came after the JSON was written and before the note was dropped: both already
        // agree, and only the note is left over.
        if (extract && extract->fileHash == digest(*text)) {
            dropPending(path);
            ++settled;
            continue;
        }
        if (!extract || !extract->standingVersion()) {
            // A new extract's file the JSON never took in goes, as when its JSON write fails.
            if (putBack(Written{path, std::nullopt})) {
                dropPending(path);
                ++settled;
            }
            continue;
        }
        // The JSON holds the version that stood before: its file is written again from it.
        const auto rewritten = change(files, [&](const MeetingExtractsDocument& current, QList<MeetingExtract>& extracts,
                                                 QList<Written>& written) -> std::expected<MeetingExtract, ExtractsStoreFailure> {
            for (MeetingExtract& e : extracts) {
                if (e.id() != id)
                    continue;
                if (auto w = writeMarkdown(e, current, written); !w)
                    return std::unexpected(w.error());
                return e;
            }
            return std::unexpected(ExtractsStoreError::notFound);
        }, id);
        if (rewritten) {
            ++settled;
        } else {
            qCWarning(coreLog, "An extract's unfinished write not settled: %s",
                       qUtf8Printable(errorLogText(rewritten.error())));
        }
    }
    if (settled > 0)
        qCInfo(coreLog, "Settled %d extract writes an earlier run left unfinished", settled);
    return settled;
}

std::expected<MeetingExtract, ExtractsStoreFailure>
ExtractsStore::addVersion(const ExtractDefinition& definition, const MeetingRecord::Model& model,
                          const QString& instruction, const std::optional<QString>& goal, const QDateTime& createdAt,
                          const QString& hash, const QList<ExtractLine>& lines, const MeetingFiles& files) const
{
    // A further version of a stored extract is only appended: the standing version and the file
    // stay as they are, until chooseVersion picks the new one. Only a new extract gets a file
    // here.
    return change(files, [&](const MeetingExtractsDocument& document, QList<MeetingExtract>& extracts,
                             QList<Written>& written) -> std::expected<MeetingExtract, ExtractsStoreFailure> {
        ExtractVersion version{1, model, instruction, goal, createdAt, hash, lines, std::nullopt};
        for (MeetingExtract& stored : extracts) {
            // A meeting holds one extract per built-in kind, so a summary with another id still
            // joins the stored summary. Custom extracts are matched by id alone.
            const bool sameKind = stored.definition.kind != ExtractDefinition::Kind::custom
                                  && stored.definition.kind == definition.kind;
            if (stored.id() != definition.id && !sameKind)
                continue;
            // Same extract but another name: refused, since the stored definition would otherwise
            // cover versions made under two names.
            if (stored.definition.name != definition.name)
                return std::unexpected(ExtractsStoreError::nameTaken);
            version.number = nextVersionNumber(stored);
            stored.versions.append(version);
            return stored;
        }
        // A new extract starts with version 1, standing, and no fileHash. The missing hash makes
        // writeMarkdown refuse with fileExists if a file already lies under its name, unless an
        // unfinished write left it.
        MeetingExtract extract{definition, {version}, 1, std::nullopt};
        if (auto w = writeMarkdown(extract, document, written); !w)
            return std::unexpected(w.error());
        extracts.append(extract);
        return extract;
    });
}

std::expected<MeetingExtract, ExtractsStoreFailure> ExtractsStore::chooseVersion(const QString& id,
                                                                                 std::int64_t number,
                                                                                 const std::optional<QString>& fileHash,
                                                                                 const MeetingFiles& files) const
{
    return logged("choice of the standing version",
                  change(files, [&](const MeetingExtractsDocument& document, QList<MeetingExtract>& extracts,
                                    QList<Written>& written) -> std::expected<MeetingExtract, ExtractsStoreFailure> {
                      // The version must exist before standing may name it; otherwise the extract
                      // would have no standing version and writeMarkdown would write nothing.
                      const auto found = findVersion(extracts, id, number);
                      if (!found)
                          return std::unexpected(found.error());
                      MeetingExtract& extract = extracts[found->extract];
                      if (auto unchanged = checkUnchanged(extract, fileHash, document); !unchanged)
                          return std::unexpected(unchanged.error());
                      extract.standing = number;
                      if (auto w = writeMarkdown(extract, document, written); !w)
                          return std::unexpected(w.error());
                      return extract;
                  }));
}

std::expected<MeetingExtract, ExtractsStoreFailure>
ExtractsStore::recordEdit(const QString& id, std::int64_t number, const QList<ExtractLine>& lines,
                          const std::optional<QString>& fileHash, const MeetingFiles& files) const
{
    return logged("edit",
                  change(files, [&](const MeetingExtractsDocument& document, QList<MeetingExtract>& extracts,
                                    QList<Written>& written) -> std::expected<MeetingExtract, ExtractsStoreFailure> {
                      const auto found = findVersion(extracts, id, number);
                      if (!found)
                          return std::unexpected(found.error());
                      MeetingExtract& extract = extracts[found->extract];
                      if (auto unchanged = checkUnchanged(extract, fileHash, document); !unchanged)
                          return std::unexpected(unchanged.error());
                      extract.versions[found->version].edited = lines;
                      // The file shows only the standing version, so an edit of version 2 while
                      // version 3 stands goes to the JSON alone.
                      if (extract.standing == number) {
                          if (auto w = writeMarkdown(extract, document, written); !w)
                              return std::unexpected(w.error());
                      }
                      return extract;
                  }));
}

std::expected<void, ExtractsStoreFailure> ExtractsStore::updateJSON(const std::optional<QString>& goal,
                                                                    const std::optional<QStringList>& chosen,
                                                                    const MeetingFiles& files)
{
    // Both keys are set to exactly what is given: an empty optional removes its key and does not
    // keep the stored value, so a caller changing one must pass the other too.
    return editJSON(files, [&](QJsonObject& meeting) -> std::expected<void, ExtractsStoreFailure> {
        if (goal)
            meeting.insert(kGoal, *goal);
        else
            meeting.remove(kGoal);
        if (chosen)
            meeting.insert(kExtractPlan, QJsonArray::fromStringList(*chosen));
        else
            meeting.remove(kExtractPlan);
        return {};
    });
}

bool ExtractsStore::savePlan(const std::optional<QString>& goal, const std::optional<QStringList>& chosen,
                             const MeetingFiles& files)
{
    // With neither given the JSON is not opened, and a goal or plan already stored stays;
    // updateJSON called directly would remove both.
    if (!goal && !chosen)
        return true;
    const auto stored = updateJSON(goal, chosen, files);
    if (!stored)
        qCWarning(coreLog, "The goal and the chosen extracts not stored: %s", qUtf8Printable(errorLogText(stored.error())));
    return stored.has_value();
}

} // namespace vesmar
