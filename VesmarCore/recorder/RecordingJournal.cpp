/*
 * Keeps a JSON array on disk with an entry for each recording under way, and turns recordings that
 * were cut short into saved meetings. A change reads the whole file, edits the list in memory and
 * writes the whole list back, so nothing is cached between calls. `readFile` sorts a read into a
 * list, a missing file, a system error or a damaged list, and the methods answer these cases
 * differently. The meeting JSON decides whether a recording is done: `checkEntry` offers entries
 * without one, and `finish` repairs the audio, creates the JSON and only then removes the entry.
 */
#include "RecordingJournal.h"

#include "audio/WAVReader.h"
#include "audio/WAVWriter.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "meetings/MeetingsFolder.h"
#include "recording/AudioSink.h"
#include "recording/LiveDraftReader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vesmar {
namespace {

struct EntryDecodeError {
    int code = 1; // 1: not an array, 2: an entry that does not read
};
ErrorIdentity errorIdentity(const EntryDecodeError& e)
{
    return coreErrorIdentity("RecordingJournal.EntryDecodeError", e.code);
}

// The keys `fromJson` reads into fields; it keeps the rest in `otherKeys`. A new field's key
// belongs here too: otherwise its old value would also sit in `otherKeys`, and `toJson` would
// write it back after the field was cleared.
const QStringList kEntryKeys{QStringLiteral("folder"),     QStringLiteral("stem"),
                             QStringLiteral("startedAt"),  QStringLiteral("language"),
                             QStringLiteral("liveModel"),  QStringLiteral("title"),
                             QStringLiteral("renamingTo"), QStringLiteral("keepOnThisMac"),
                             QStringLiteral("goal"),       QStringLiteral("extractPlan")};

// Compares the plain strings first and normalises only when they differ. An "é" stored as one code
// point then equals an "e" followed by a combining accent, as the same file name can come in
// either form.
bool sameText(const QString& a, const QString& b)
{
    return a == b || text::nfc(a) == text::nfc(b);
}

// Two absent texts are equal; an absent one and an empty one are not.
bool sameOptionalText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

// What reading the file gave.
struct Missing {};
using ReadOutcome = std::variant<QList<RecordingJournal::Entry>, Missing, PosixError, RecordingJournal::JournalError>;

ReadOutcome readFile(const QString& path)
{
    const auto bytes = files::readAll(path);
    if (!bytes) {
        // No file is an ordinary state, kept apart from other read errors so that callers may
        // start a new list.
        if (bytes.error().code == ENOENT)
            return Missing{};
        return bytes.error();
    }
    const auto array = json::parseArray(*bytes);
    if (!array && array.error().code == json::ParseError::notAnArray)
        return RecordingJournal::JournalError{errorLogText(EntryDecodeError{1})};
    if (!array)
        return RecordingJournal::JournalError{errorLogText(array.error())};
    QList<RecordingJournal::Entry> entries;
    for (const QJsonValue& value : *array) {
        auto entry = RecordingJournal::Entry::fromJson(value);
        // One entry that does not read makes the whole list count as damaged. Skipping it here
        // would let the next write erase it without a trace.
        if (!entry)
            return RecordingJournal::JournalError{errorLogText(EntryDecodeError{2})};
        entries.append(std::move(*entry));
    }
    return entries;
}

// The entries a damaged list still holds whole: those that end before the point where it
// breaks (a write cut short, a sync that stopped half way).
QList<RecordingJournal::Entry> wholeEntriesOf(const QByteArray& bytes)
{
    // Scanning single bytes works on UTF-8: the bytes of a multi-byte character are all above 127
    // and cannot be mistaken for a quote, a backslash or a bracket.
    qsizetype i = 0;
    while (i < bytes.size() && QChar::isSpace(uchar(bytes[i])))
        ++i;
    if (i == bytes.size() || bytes[i] != '[')
        return {};
    // The position just after the last complete top-level value, or -1 while none has ended.
    qsizetype lastEnd = -1;
    int depth = 0;
    bool inText = false;
    // Starts after the opening bracket, so depth 0 means between entries. The list's own closing
    // bracket takes the depth to -1 and ends the loop.
    for (++i; i < bytes.size() && depth >= 0; ++i) {
        const char c = bytes[i];
        if (inText) {
            // The byte after a backslash is skipped, so an escaped quote does not end the text and
            // brackets inside a title are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // With [{"a":1},{"b" the first entry closes at index 7, so `lastEnd` is 8. The eight
            // bytes up to there plus a closing bracket make [{"a":1}], and the broken second entry
            // is left out.
            if (--depth == 0)
                lastEnd = i + 1;
        }
    }
    if (lastEnd < 0)
        return {};
    QList<RecordingJournal::Entry> entries;
    // Unlike `readFile`, this skips an entry that does not read and keeps the others. If the part
    // cut out does not parse as an array, the result is empty.
    for (const QJsonValue& value : json::parseArray(bytes.left(lastEnd) + ']').value_or(QJsonArray()))
        if (auto entry = RecordingJournal::Entry::fromJson(value))
            entries.append(std::move(*entry));
    return entries;
}

// The JSON is created only where none exists: written in full under a temporary name,
// then moved to its name without replacing anything.
std::expected<bool, MeetingJSON::Failure> createMeetingJSON(const MeetingRecord& record, const QString& path)
{
    auto bytes = record.encoded();
    if (!bytes)
        return std::unexpected(bytes.error());
    auto written = files::writeExclusively(path, *bytes);
    if (!written) {
        // The JSON is already there: false tells the caller so, and it is not an error.
        if (written.error().code == EEXIST)
            return false;
        return std::unexpected(MeetingJSON::Failure{MeetingJSON::Failure::Kind::writeFailed, written.error().code});
    }
    return true;
}

} // namespace

// MARK: entries

RecordingJournal::Entry::Entry(QString folder, QString stem, QDateTime startedAt, QString language,
                               std::optional<MeetingRecord::Model> liveModel, std::optional<QString> title,
                               std::optional<QString> renamingTo, std::optional<bool> keepOnThisMac)
    : folder(std::move(folder))
    , stem(std::move(stem))
    , startedAt(std::move(startedAt))
    , language(std::move(language))
    , liveModel(std::move(liveModel))
    , title(std::move(title))
    , renamingTo(std::move(renamingTo))
    , keepOnThisMac(keepOnThisMac)
{
}

RecordingJournal::Entry RecordingJournal::Entry::of(const MeetingFiles& files, const QDateTime& startedAt,
                                                    const QString& language,
                                                    const std::optional<MeetingRecord::Model>& liveModel,
                                                    const std::optional<QString>& title,
                                                    const MeetingExtractsPlan& plan)
{
    // The folder is stored in the form `folderText` gives, the same form `belongsTo` compares
    // with.
    Entry entry(folderText(files.folder()), files.stem(), startedAt, language, liveModel, title);
    entry.goal = plan.goal;
    entry.extractPlan = plan.chosen;
    return entry;
}

MeetingFiles RecordingJournal::Entry::files() const
{
    return MeetingFiles(folder, stem);
}

bool RecordingJournal::Entry::belongsTo(const MeetingFiles& meeting) const
{
    // While a rename is noted in `renamingTo`, the entry answers to both the old and the new stem,
    // so it is found whichever name the caller holds.
    const bool stemMatches = sameText(stem, meeting.stem()) || (renamingTo && sameText(*renamingTo, meeting.stem()));
    return stemMatches && sameText(folder, folderText(meeting.folder()));
}

bool operator==(const RecordingJournal::Entry& a, const RecordingJournal::Entry& b)
{
    // `otherKeys` is not compared, and texts differing only in Unicode form count as equal.
    // `update` relies on this comparison to decide whether to write, so a change of those alone is
    // not written.
    return sameText(a.folder, b.folder) && sameText(a.stem, b.stem) && a.startedAt == b.startedAt
        && sameText(a.language, b.language) && a.liveModel == b.liveModel && sameOptionalText(a.title, b.title)
        && sameOptionalText(a.renamingTo, b.renamingTo) && a.keepOnThisMac == b.keepOnThisMac
        && sameOptionalText(a.goal, b.goal) && a.extractPlan == b.extractPlan;
}

QJsonObject RecordingJournal::Entry::toJson() const
{
    // Starts from the unknown keys, so that they survive a read and a write. The known fields are
    // inserted afterwards and win over a key of the same name.
    QJsonObject object = otherKeys;
    object.insert(QStringLiteral("folder"), folder);
    object.insert(QStringLiteral("stem"), stem);
    object.insert(QStringLiteral("startedAt"), json::formatDate(startedAt));
    object.insert(QStringLiteral("language"), language);
    if (liveModel)
        object.insert(QStringLiteral("liveModel"), liveModel->toJson());
    if (title)
        object.insert(QStringLiteral("title"), *title);
    if (renamingTo)
        object.insert(QStringLiteral("renamingTo"), *renamingTo);
    if (keepOnThisMac)
        object.insert(QStringLiteral("keepOnThisMac"), *keepOnThisMac);
    if (goal)
        object.insert(QStringLiteral("goal"), *goal);
    // An empty plan is written as an empty array and an absent one not at all, so the two stay
    // distinct when read back.
    if (extractPlan)
        object.insert(QStringLiteral("extractPlan"), QJsonArray::fromStringList(*extractPlan));
    return object;
}

std::optional<RecordingJournal::Entry> RecordingJournal::Entry::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto folder = json::readString(object.value(QLatin1String("folder")));
    const auto stem = json::readString(object.value(QLatin1String("stem")));
    const auto startedAt = json::readDate(object.value(QLatin1String("startedAt")));
    const auto language = json::readString(object.value(QLatin1String("language")));
    // These four are required. The fields below may be absent, but one that is present with the
    // wrong type refuses the whole entry instead of dropping the value.
    if (!folder || !stem || !startedAt || !language)
        return std::nullopt;
    Entry entry(*folder, *stem, *startedAt, *language);
    const auto present = [&](const char* key) { return json::present(object, QLatin1String(key)); };
    if (const auto v = present("liveModel")) {
        auto model = MeetingRecord::Model::fromJson(*v, QStringLiteral("liveModel"));
        if (!model)
            return std::nullopt;
        entry.liveModel = std::move(*model);
    }
    // The three optional texts share one rule, so the loop goes over pointers to their fields in
    // `entry`.
    for (const auto& [key, field] : {std::pair{"title", &entry.title}, std::pair{"renamingTo", &entry.renamingTo},
                                     std::pair{"goal", &entry.goal}}) {
        if (const auto v = present(key)) {
            *field = json::readString(*v);
            if (!*field)
                return std::nullopt;
        }
    }
    if (const auto v = present("keepOnThisMac")) {
        entry.keepOnThisMac = json::readBool(*v);
        if (!entry.keepOnThisMac)
            return std::nullopt;
    }
    if (const auto v = present("extractPlan")) {
        if (!v->isArray())
            return std::nullopt;
        QStringList ids;
        for (const QJsonValue& id : v->toArray()) {
            // One id that is not a string refuses the entry, as a shortened plan would look like
            // the user's choice.
            if (!id.isString())
                return std::nullopt;
            ids.append(id.toString());
        }
        entry.extractPlan = ids;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!kEntryKeys.contains(it.key()))
            entry.otherKeys.insert(it.key(), it.value());
    }
    return entry;
}

// MARK: the list

RecordingJournal RecordingJournal::standard()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Vesmar/recordings-in-progress.json")};
}

QString RecordingJournal::folderText(const QString& folder)
{
    return MeetingsFolder::storedPath(folder);
}

QList<RecordingJournal::Entry> RecordingJournal::read() const
{
    // Failures are logged and come back as an empty list, which a caller cannot tell from a list
    // without entries. Methods that must not write over an unreadable file call `readFile`
    // themselves.
    const ReadOutcome outcome = readFile(path);
    if (const auto* entries = std::get_if<QList<Entry>>(&outcome))
        return *entries;
    if (const auto* error = std::get_if<PosixError>(&outcome))
        qCWarning(coreLog, "Cannot read the recordings in progress: %s", qPrintable(errorLogText(*error)));
    if (const auto* error = std::get_if<JournalError>(&outcome))
        qCWarning(coreLog, "Cannot read the recordings in progress: %s", qPrintable(errorLogText(*error)));
    return {};
}

namespace {

// A main WAV of the recorder's in the meetings folder, by its name and header only: a file
// of the user's (another name, another format, a link) is never taken for one.
std::optional<std::pair<MeetingFiles, StemName>> appRecordingOf(const QString& folder, const QString& name,
                                                                const QTimeZone& zone)
{
    if (!name.endsWith(QLatin1String(".wav")) || name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    // Takes off the four characters of ".wav" to get the stem.
    const MeetingFiles meeting(folder, name.chopped(4));
    const auto stem = StemName::parse(meeting.stem(), zone);
    // The path built from the stem must lead back to this very file, and it must be a regular
    // file. A meeting JSON beside it means that the recording was saved and is not cut short.
    if (!stem || !MeetingFiles::isValidStem(meeting.stem()) || meeting.audio() != files::joined(folder, name)
        || files::exists(meeting.json()) || !files::regularFileIdentity(meeting.audio()))
        return std::nullopt;
    // The header is read last, after the checks by name and file type have ruled out other files.
    const AppWAVInfo wav = readAppWAV(meeting.audio());
    if (wav.kind != AppWAVInfo::Kind::samples || wav.sampleCount < 1)
        return std::nullopt;
    return std::pair{meeting, *stem};
}

// Appends an entry (of the stem's time and title, as the meeting list reads them, and the
// given language) for each recording of the system's own in the meetings folder that has no
// meeting JSON and is not listed yet. A live draft beside it says the live transcript ran:
// the entry names the live model, so that finishing keeps the draft's lines.
void listCutShortIn(QList<RecordingJournal::Entry>& entries, const QString& meetingsFolder, const QTimeZone& zone,
                    const QString& language, const std::optional<MeetingRecord::Model>& liveModel)
{
    // An empty folder path or a folder that cannot be listed gives no names, so nothing is added
    // and no error is raised.
    QStringList names = meetingsFolder.isEmpty() ? QStringList() : files::listNames(meetingsFolder).value_or(QStringList());
    // Sorted so that the order of new entries does not depend on how the file system lists them.
    names.sort();
    for (const QString& name : std::as_const(names)) {
        const auto found = appRecordingOf(meetingsFolder, name, zone);
        // Entries already in the list win: they may hold a title, a goal or a plan that the files
        // alone do not give. Entries appended earlier in this loop are checked as well.
        if (!found || std::any_of(entries.cbegin(), entries.cend(), [&](const auto& e) { return e.belongsTo(found->first); }))
            continue;
        const MeetingFiles& meeting = found->first;
        // Either of the two draft names counts as a sign of a live transcript.
        const bool hadLive = files::exists(meeting.liveDraft()) || files::exists(meeting.legacyLiveDraft());
        entries.append(RecordingJournal::Entry::of(meeting, found->second.startedAt, language,
                                                   hadLive ? liveModel : std::nullopt, found->second.title));
    }
}

} // namespace

std::expected<void, PosixError> RecordingJournal::add(const Entry& entry, const std::optional<QTimeZone>& zone,
                                                      const std::optional<MeetingRecord::Model>& liveModel) const
{
    ReadOutcome outcome = readFile(path);
    QList<Entry> entries;
    // A file that exists but cannot be read is left alone. Going on with an empty list would
    // replace its entries with the new one.
    if (const auto* error = std::get_if<PosixError>(&outcome))
        return std::unexpected(*error);
    if (const auto* damaged = std::get_if<JournalError>(&outcome)) {
        qCWarning(coreLog, "Cannot decode the recordings in progress: %s", qPrintable(damaged->text));
        auto bytes = files::readAll(path);
        if (!bytes)
            return std::unexpected(bytes.error());
        // The entries it still holds whole go on in the new list: their titles, models and plans
        // are nowhere else. Kept aside as the start keeps it, at its own name until replaced.
        if (auto kept = keepAside(*bytes); !kept)
            return std::unexpected(kept.error());
        entries = wholeEntriesOf(*bytes);
        // Those after the break are lost, and the next start looks in the meetings folder only
        // for a list that does not decode: their recordings are found from their files now.
        if (zone)
            listCutShortIn(entries, entry.folder, *zone, entry.language, liveModel);
    }
    if (auto* list = std::get_if<QList<Entry>>(&outcome))
        entries = std::move(*list);
    const MeetingFiles meeting(entry.folder, entry.stem);
    // The new entry replaces an earlier one of the same meeting, also one the folder search above
    // has just made, so adding a recording twice leaves one entry.
    entries.removeIf([&](const Entry& e) { return e.belongsTo(meeting); });
    entries.append(entry);
    return write(entries);
}

std::expected<void, PosixError> RecordingJournal::update(const Change& change) const
{
    ReadOutcome outcome = readFile(path);
    if (const auto* error = std::get_if<PosixError>(&outcome))
        return std::unexpected(*error);
    // A damaged list is left as it is and the call still succeeds: the change is skipped, and the
    // file stays for `add` or the recovery, which keep a copy before they replace it.
    if (const auto* damaged = std::get_if<JournalError>(&outcome)) {
        qCWarning(coreLog, "Cannot decode the list to update: %s", qPrintable(damaged->text));
        return {};
    }
    QList<Entry> entries;
    if (auto* list = std::get_if<QList<Entry>>(&outcome))
        entries = std::move(*list);
    // The change works on a copy, so that the result can be compared with what was read and an
    // unchanged list is not written. A missing file counts as an empty list here.
    QList<Entry> changed = entries;
    change(changed);
    if (changed == entries)
        return {};
    return write(changed);
}

std::expected<void, PosixError> RecordingJournal::remove(const MeetingFiles& meeting) const
{
    QList<Entry> entries = read();
    const qsizetype before = entries.size();
    entries.removeIf([&](const Entry& e) { return e.belongsTo(meeting); });
    // Also the way out when the list is missing, damaged or unreadable: `read` gives an empty list
    // then, nothing is removed, and the file is not written over.
    if (entries.size() == before)
        return {};
    return write(entries);
}

std::expected<void, PosixError> RecordingJournal::setLiveModel(const MeetingRecord::Model& model,
                                                                const MeetingFiles& meeting) const
{
    // A meeting that is not listed is no error: nothing changes, and `update` writes nothing.
    return update([&](QList<Entry>& entries) {
        for (Entry& e : entries) {
            if (e.belongsTo(meeting))
                e.liveModel = model;
        }
    });
}

std::expected<RecordingJournal::Decoded, PosixError>
RecordingJournal::decodeOrMoveAside(const BeforeMovingAside& beforeMovingAside) const
{
    ReadOutcome outcome = readFile(path);
    // A missing file gives an empty list that is not marked as moved aside.
    if (std::holds_alternative<Missing>(outcome))
        return Decoded{};
    if (const auto* error = std::get_if<PosixError>(&outcome))
        return std::unexpected(*error);
    if (const auto* damaged = std::get_if<JournalError>(&outcome)) {
        qCWarning(coreLog, "Cannot decode %s: %s", qUtf8Printable(QFileInfo(path).fileName()), qPrintable(damaged->text));
        // The caller's step runs while the damaged list is still at its own name. If it fails, the
        // list is not moved, and a later call meets the same state again.
        if (beforeMovingAside) {
            if (auto ready = beforeMovingAside(); !ready)
                return std::unexpected(ready.error());
        }
        if (auto moved = moveAside(); !moved)
            return std::unexpected(moved.error());
        // True tells the caller that the list is empty because it was damaged, not because nothing
        // was under way.
        return Decoded{{}, true};
    }
    return Decoded{std::get<QList<Entry>>(std::move(outcome)), false};
}

std::expected<QString, PosixError> RecordingJournal::moveAside() const
{
    const auto bytes = files::readAll(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto kept = files::setAside(path, *bytes, QDateTime::currentDateTimeUtc());
    if (!kept)
        return std::unexpected(kept.error());
    qCWarning(coreLog, "%s was moved aside to %s", qUtf8Printable(QFileInfo(path).fileName()), qUtf8Printable(logPrivate(kept->path)));
    return kept->path;
}

std::expected<void, PosixError> RecordingJournal::write(const QList<Entry>& entries) const
{
    // `mkpath` reports only success or failure, and `errno` may be 0 after it. `EACCES` stands in
    // then, so that the error does not carry the code for success.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::unexpected(PosixError{errno ? errno : EACCES});
    QJsonArray array;
    for (const Entry& e : entries)
        array.append(e.toJson());
    // An empty list is written as an empty array and the file is not deleted.
    // `recoverDamagedOrMissing` takes a missing file as a reason to search the meetings folder,
    // but not an empty list.
    return files::writeAtomically(path, json::serialize(QJsonValue(array), json::Style::pretty));
}

std::expected<QString, PosixError> RecordingJournal::keepAside(const QByteArray& bytes) const
{
    auto kept = files::keepAside(path, bytes, QDateTime::currentDateTimeUtc());
    if (!kept)
        return std::unexpected(kept.error());
    // Logged only when this call made the copy, so keeping the same damaged list again does not
    // repeat the message.
    if (kept->made)
        qCWarning(coreLog, "%s was kept aside as %s", qUtf8Printable(QFileInfo(path).fileName()),
                   qUtf8Printable(logPrivate(kept->path)));
    return kept->path;
}

int RecordingJournal::sweepWriteLeftovers(const QDateTime& before) const
{
    const QFileInfo info(path);
    // The filter accepts this journal's own file name only, so leftovers of other files in the
    // same folder are not swept from here.
    return files::sweepWriteLeftovers(info.absolutePath(), before,
                                      [own = info.fileName()](const QString& name) { return name == own; });
}

int RecordingJournal::recoverDamagedOrMissing(const QString& meetingsFolder, const QTimeZone& zone,
                                              const QString& language,
                                              const std::optional<MeetingRecord::Model>& liveModel) const
{
    const ReadOutcome outcome = readFile(path);
    const auto* damaged = std::get_if<JournalError>(&outcome);
    const bool missing = std::holds_alternative<Missing>(outcome);
    // A list that decodes needs no recovery. A system error also ends here: the entries may be
    // intact, and a list made from the folder would replace them.
    if (!damaged && !missing)
        return 0;
    QList<Entry> entries;
    if (damaged) {
        qCWarning(coreLog, "Cannot decode the recordings in progress: %s", qPrintable(damaged->text));
        const auto bytes = files::readAll(path);
        if (!bytes) {
            qCWarning(coreLog, "Cannot read the recordings in progress: %s", qPrintable(errorLogText(bytes.error())));
            return 0;
        }
        // Read from the same bytes that are kept aside below, so the copy and the entries taken
        // from it agree.
        entries = wholeEntriesOf(*bytes);
        // Kept under a second name, so that the damaged list stays at its own until the new
        // one replaces it: a kill in between finds it there again.
        if (auto kept = keepAside(*bytes); !kept) {
            // Without a copy of the damaged list nothing is written, because the new list would
            // destroy the only one.
            qCWarning(coreLog, "Cannot move the recordings in progress aside: %s", qPrintable(errorLogText(kept.error())));
            return 0;
        }
    }
    // What the list cannot say any more, the meetings folder can: a recording of the system's
    // own without its meeting JSON was cut short.
    const qsizetype whole = entries.size();
    // Runs after the whole entries are in, so that a recording they already cover is not listed
    // again from its files with fewer details.
    listCutShortIn(entries, meetingsFolder, zone, language, liveModel);
    // Without a list and with nothing to list, none is written: the folder (perhaps on a
    // disk not mounted now) is looked at again at the next start.
    if (missing && entries.isEmpty())
        return 0;
    // A damaged list is replaced even when no entry was found: the empty array decodes at the next
    // start, and the recovery is not repeated.
    if (auto written = write(entries); !written) {
        qCWarning(coreLog, "Cannot update the recordings in progress: %s", qPrintable(errorLogText(written.error())));
        return 0;
    }
    if (damaged)
        qCWarning(coreLog, "Recordings in progress listed again: %ld from the damaged list, %ld from their files",
                  long(whole), long(entries.size() - whole));
    else
        qCWarning(coreLog, "The list of recordings in progress was missing; %ld found from their files",
                  long(entries.size()));
    // The number of entries now listed: 2 whole ones and 3 found from files give 5. A result of 0
    // may also mean that nothing was needed or that a step failed, which the log tells apart.
    return int(entries.size());
}

// MARK: interrupted recordings

ErrorIdentity errorIdentity(const RecordingJournal::FinishFailure& failure)
{
    // The overload for the error held is chosen at compile time, so an error type added to
    // `FinishFailure` needs its own `errorIdentity`, and its own case in `describe` below.
    return std::visit([](const auto& e) { return errorIdentity(e); }, failure);
}

QString describe(const RecordingJournal::FinishFailure& failure)
{
    struct Visitor {
        QString operator()(const AudioFileError& e) const { return describe(e); }
        QString operator()(const PosixError& e) const { return describe(e); }
        QString operator()(const MeetingJSON::Failure& e) const
        {
            return QStringLiteral("The meeting record could not be written (") + errorLogText(e) + QStringLiteral(")");
        }
    };
    return std::visit(Visitor{}, failure);
}

void RecordingJournal::removeOrLog(const MeetingFiles& meeting) const
{
    // A failure is only logged, since the entry does little harm: once the meeting has its JSON,
    // the next `checkEntry` drops it again.
    if (auto removed = remove(meeting); !removed)
        qCWarning(coreLog, "Cannot update the recordings in progress: %s", qPrintable(errorLogText(removed.error())));
}

void RecordingJournal::drop(const MeetingFiles& meeting, const QString& reason) const
{
    qCInfo(coreLog, "A recording in progress is dropped from the list: %s", qUtf8Printable(reason));
    removeOrLog(meeting);
}

std::optional<InterruptedRecording> RecordingJournal::checkEntry(const Entry& entry) const
{
    const MeetingFiles meeting = entry.files();
    // Checked before the audio: a recording with its JSON was saved, and only its removal from the
    // list did not happen. Offering it would ask the user to finish a finished meeting.
    if (files::exists(meeting.json())) {
        drop(meeting, QStringLiteral("it has its JSON"));
        return std::nullopt;
    }
    // A folder on a disk that is not mounted: kept for a later launch.
    if (!files::exists(meeting.folder()))
        return std::nullopt;
    const AppWAVInfo wav = readAppWAV(meeting.audio());
    switch (wav.kind) {
    case AppWAVInfo::Kind::samples:
        // The cast keeps fractions of a second in the duration offered to the user.
        if (wav.sampleCount >= 1)
            return InterruptedRecording{entry, double(wav.sampleCount) / WAVWriter::sampleRate};
        drop(meeting, QStringLiteral("its WAV holds no audio"));
        return std::nullopt;
    // The file may be readable later, so the entry stays listed and is merely not offered this
    // time.
    case AppWAVInfo::Kind::unreadable:
        qCWarning(coreLog, "Cannot read the WAV of a recording in progress: %s", qPrintable(wav.logText));
        return std::nullopt;
    case AppWAVInfo::Kind::notFound:
        // Here there is nothing to finish, so the entry goes for good, unlike the unreadable case
        // above.
        drop(meeting, QStringLiteral("its WAV is missing or not the app's"));
        return std::nullopt;
    }
    return std::nullopt;
}

QList<InterruptedRecording> RecordingJournal::interruptedRecordings() const
{
    QList<InterruptedRecording> offered;
    // Checking may drop entries and so rewrite the file. The loop goes over the list read
    // beforehand, so this does not disturb it.
    for (const Entry& entry : read()) {
        if (auto recording = checkEntry(entry))
            offered.append(std::move(*recording));
    }
    return offered;
}

std::expected<std::int64_t, AudioFileError> repairAppWAV(const QString& path)
{
    // A file not recognised as the recorder's own is refused before it is opened for writing, so
    // its bytes are not touched.
    const AppWAVInfo info = readAppWAV(path);
    if (info.kind != AppWAVInfo::Kind::samples)
        return std::unexpected(FileError{FileError::Code::fileReadCorruptFile, path});
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(PosixError{errno});
    // Takes the error code by value before closing, because `close` may change `errno`. It serves
    // the failures after the file is open, so the descriptor does not leak.
    const auto fail = [fd](int error) -> std::expected<std::int64_t, AudioFileError> {
        ::close(fd);
        return std::unexpected(PosixError{error});
    };
    // Limited before the byte count is narrowed to 32 bits for the header below.
    const std::int64_t samples = std::min(info.sampleCount, WAVWriter::maxSamples);
    // A sample takes 2 bytes, so 1,000 samples leave the header and 2,000 bytes. Whatever follows
    // the last counted sample, such as half a sample, is cut off.
    if (::ftruncate(fd, off_t(WAVWriter::headerSize + 2 * samples)) != 0)
        return fail(errno);
    // The header is made anew from the samples actually there, because a recording that was cut
    // short may have left an old length in it.
    const WAVWriter::Header header = WAVWriter::header(std::uint32_t(2 * samples));
    // Written at offset 0 over the old header, leaving the samples in place. A short write need
    // not set `errno`, so `EIO` is used when it is 0.
    if (::pwrite(fd, header.data(), header.size(), 0) != ssize_t(header.size()))
        return fail(errno ? errno : EIO);
    // Success is reported only after the sync, as `finish` goes on to write a meeting JSON that
    // relies on this audio.
    if (::fsync(fd) != 0)
        return fail(errno);
    ::close(fd);
    return samples;
}

std::expected<RecordingJournal::FinishResult, RecordingJournal::FinishFailure>
RecordingJournal::finish(const InterruptedRecording& recording) const
{
    const Entry& entry = recording.entry;
    const MeetingFiles meeting = entry.files();
    // Saved since it was offered: finishing it would write over a finished meeting.
    if (files::exists(meeting.json())) {
        drop(meeting, QStringLiteral("it has its JSON"));
        return FinishResult::alreadySaved;
    }
    // The main WAV is required. On failure the entry stays in the list, so that finishing can be
    // tried again.
    auto samples = repairAppWAV(meeting.audio());
    if (!samples)
        return std::unexpected(samples.error());

    MeetingRecord record;
    record.startedAt = entry.startedAt;
    record.language = entry.language;
    record.audioFile = QFileInfo(meeting.audio()).fileName();
    record.stopReason = QStringLiteral("interrupted");
    // The title's source is set only together with a title; a recording without one leaves both
    // absent.
    if (entry.title) {
        record.title = entry.title;
        record.titleSource = QStringLiteral("user");
    }

    const AppWAVInfo call = readAppWAV(meeting.callAudio());
    // A recording without a call track skips this. If there is one and its repair fails, the whole
    // finish fails and no JSON is written that would leave the track out.
    if (call.kind == AppWAVInfo::Kind::samples) {
        auto repaired = repairAppWAV(meeting.callAudio());
        if (!repaired)
            return std::unexpected(repaired.error());
        record.callAudioFile = QFileInfo(meeting.callAudio()).fileName();
    }
    const AppWAVInfo mic = readAppWAV(meeting.micAudio());
    // The microphone track is treated more leniently than the call track: if its repair fails, the
    // meeting is saved without a reference to it.
    if (mic.kind == AppWAVInfo::Kind::samples) {
        if (auto repaired = repairAppWAV(meeting.micAudio()); repaired)
            record.micAudioFile = QFileInfo(meeting.micAudio()).fileName();
        else
            qCWarning(coreLog, "The microphone track was not repaired; the meeting is finished without it: %s",
                       qPrintable(errorLogText(repaired.error())));
    }

    // A live model in the entry means that a live transcript ran. A missing draft then gives an
    // empty text, but any other read error stops the finish: once the JSON exists, the lines would
    // not be picked up again.
    if (entry.liveModel) {
        QString draft;
        auto bytes = meeting.readLiveDraft();
        if (bytes)
            draft = QString::fromUtf8(*bytes);
        else if (bytes.error().code != ENOENT)
            return std::unexpected(bytes.error());
        // The length handed over is that of the repaired main WAV, in seconds, so the draft's
        // lines are read against the audio that was kept.
        record.live = MeetingRecord::Live{*entry.liveModel, liveDraftSegments(draft, double(*samples) / WAVWriter::sampleRate),
                                          QStringLiteral("interrupted")};
    }

    // Created last, because its presence marks the meeting as saved. If the program is killed
    // before this step, the recording is still offered as interrupted, and the repairs can run
    // again.
    auto created = createMeetingJSON(record, meeting.json());
    if (!created)
        return std::unexpected(created.error());
    // A JSON appeared after the check at the top. It is kept as it is, and the entry is dropped.
    if (!*created) {
        drop(meeting, QStringLiteral("it has its JSON"));
        return FinishResult::alreadySaved;
    }
    // Only after the JSON exists: removing the entry first could leave a recording neither saved
    // nor listed if the program were killed in between.
    removeOrLog(meeting);
    return FinishResult::finished;
}

} // namespace vesmar
