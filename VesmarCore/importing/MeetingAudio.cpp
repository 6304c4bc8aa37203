/*
 * Turns a meeting's WAV tracks into .m4a files, moves its recordings to the Trash, and settles
 * either job when a run was stopped in the middle. A compression reads the meeting JSON and picks
 * tracks on the calling thread, encodes and verifies into hidden temporary folders on a pool
 * thread, then returns to the caller's context to move the files in, name them in the JSON and
 * trash the WAVs. Both jobs put a small note file beside the meeting before they change anything
 * there, and drop it when the outcome is settled. The track table and the note's keys are shared
 * by the working code and the recovery code, so they have to change together. Recovery compares
 * file size and inode with the note before it deletes or trashes a file.
 */
#include "importing/MeetingAudio.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "importing/AudioImportDecoder.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingRename.h"

#include <QDir>
#include <QJsonArray>
#include <QFileInfo>
#include <QJsonValue>
#include <QtConcurrent>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vesmar::MeetingAudio {

namespace {

using Kind = Failure::Kind;

// Ties a track's two file suffixes to the meeting JSON key that names it. The label is used in log
// and failure texts.
struct TrackKind {
    QStringView wav;
    QStringView m4a;
    const char* key;
    const char* label;
};
// Row order matters. trackRole indexes rows 1 and 2 directly, and chooseTracks relies on the main
// recording coming first when it decides whether a mismatched side track is fatal.
constexpr TrackKind kTracks[] = {
    {u".wav", u".m4a", "audioFile", "recording"},
    {u".system.wav", u".system.m4a", "callAudioFile", "call track"},
    {u".mic.wav", u".mic.m4a", "micAudioFile", "microphone track"},
};

// Compares through nameKey and not character by character, because a name in the JSON and a name
// built from the stem may be spelled differently and still mean one file.
bool sameName(const QString& a, const QString& b)
{
    return MeetingFiles::nameKey(a) == MeetingFiles::nameKey(b);
}

// A missing key and a value that is not a string give the same empty result, so callers treat a
// wrongly typed name as no name.
std::optional<QString> textUnder(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// The disk-full flag is passed on for encoding failures alone; the other two kinds leave it at its
// default.
Failure fromCompression(const AudioCompression::Failure& f)
{
    switch (f.kind) {
    case AudioCompression::Failure::Kind::notCompressible:
        return {Kind::notCompressible, f.text};
    case AudioCompression::Failure::Kind::encodingFailed:
        return {Kind::encodingFailed, f.text, f.diskFull};
    case AudioCompression::Failure::Kind::verificationFailed:
        return {Kind::verificationFailed, f.text};
    }
    // Reached just for a value outside the three enumerators; it still gives the caller a usable
    // failure.
    return {Kind::encodingFailed, f.text};
}

// Hands its argument back so that a return statement can log and wrap a failure in one expression.
CompressionFailure logged(Failure failure)
{
    qCWarning(coreLog, "A recording was not compressed: %s", qUtf8Printable(failureText(failure)));
    return failure;
}

// An entry without an encoded file stands for an .m4a that was already in the meeting's folder, so
// there is no temporary folder to remove for it.
void discardEncoded(const QList<Prepared>& prepared)
{
    for (const Prepared& p : prepared)
        if (p.encoded)
            p.encoded->removeFolder();
}

// Hidden notes beside a meeting for the moments a kill would leave half done. A compression
// notes its tracks (the new files it moves in and the WAVs they replace, with their
// identities) before the first move, and drops the note once the WAVs went to the Trash; a
// removal notes the files it moves to the Trash before it marks the JSON, and drops the note
// after the moves. The next start settles what a note is still there for (settleUnfinished).
const QString kCompressionNote = QStringLiteral(".compressing");
const QString kRemovalNote = QStringLiteral(".removing");
// These keys are written by one run and read by a later one, possibly after an update. Renaming
// one makes notes already on disk unreadable to settleUnfinished.
const QLatin1String kNoteTracks("tracks");
const QLatin1String kNoteFile("file");
const QLatin1String kNoteKey("key");
const QLatin1String kNoteBytes("bytes");
const QLatin1String kNoteInode("inode");
const QLatin1String kNoteMovedIn("movedIn");
const QLatin1String kNoteWAV("wav");
const QLatin1String kNoteWAVBytes("wavBytes");
const QLatin1String kNoteWAVInode("wavInode");
const QLatin1String kNoteFiles("files");
// Unlike the keys above, this one lives in the meeting JSON itself. removeRecording sets it, and
// settleRemoval, a failed removal or a finished compression of the main recording can clear it.
const QString kAudioRemovedAt = QStringLiteral("audioRemovedAt");

// For the stem "standup" the compression note is ".standup.compressing". settleUnfinished takes
// the stem back out of this name, so the leading dot and the suffix at the end must stay as they
// are.
QString notePath(const MeetingFiles& files, const QString& suffix)
{
    return files::joined(files.folder(), QLatin1Char('.') + files.stem() + suffix);
}

// A note that is already gone counts as dropped. Other errors are logged and not returned, so a
// caller cannot tell that the note is still there.
void dropNote(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        qCWarning(coreLog, "Cannot remove a note of a meeting's recording: %s", qUtf8Printable(errorLogText(PosixError{errno})));
}

std::expected<void, PosixError> writeNote(const QString& path, const QJsonObject& note)
{
    return files::writeAtomically(path, json::serialize(note, json::Style::pretty));
}

// Gives nothing both for a file that cannot be read and for content that is not a JSON object. The
// read is limited to 65536 bytes.
std::optional<QJsonObject> readNote(const QString& path)
{
    const auto bytes = files::readAllUpTo(path, 1 << 16);
    if (!bytes)
        return std::nullopt;
    auto note = json::parseObject(*bytes);
    return note ? std::optional(std::move(*note)) : std::nullopt;
}

std::expected<void, PosixError> noteCompression(const MeetingFiles& files, const QList<Prepared>& prepared)
{
    QJsonArray tracks;
    for (const Prepared& p : prepared) {
        // Cleared so that the error returned below belongs to this lookup and not to an earlier
        // call; if the lookup sets none, EIO stands in.
        errno = 0;
        // An .m4a that was there already and matched is noted too, never to be taken away (one
        // that is a link is not: the next start leaves its WAV as it is).
        const auto identity = files::regularFileIdentity(p.encoded ? p.encoded->file : p.track.target);
        if (!identity && !p.encoded)
            continue;
        // A new file without an identity stops the compression before any move, since a later
        // start could not recognise it.
        if (!identity)
            return std::unexpected(PosixError{errno ? errno : EIO});
        // Bare file names are stored, not paths. The reader joins them to the folder the note is
        // found in.
        QJsonObject track{{kNoteKey, p.track.key},
                          {kNoteFile, QFileInfo(p.track.target).fileName()},
                          {kNoteBytes, qint64(identity->bytes)},
                          {kNoteMovedIn, p.encoded.has_value()}};
        // The inode is optional. Without it the key is left out, and the comparison on reading has
        // just the size to go by.
        if (identity->inode)
            track.insert(kNoteInode, *identity->inode);
        // A WAV that is a link has no identity here; the next start leaves it alone.
        if (const auto wav = files::regularFileIdentity(p.track.wav)) {
            track.insert(kNoteWAV, QFileInfo(p.track.wav).fileName());
            track.insert(kNoteWAVBytes, qint64(wav->bytes));
            if (wav->inode)
                track.insert(kNoteWAVInode, *wav->inode);
        }
        tracks.append(track);
    }
    return writeNote(notePath(files, kCompressionNote), QJsonObject{{kNoteTracks, tracks}});
}

// Removes the new files a compression moved in, when each is still the file it moved.
void removeMovedIn(const MeetingFiles& files, const QList<std::pair<QString, files::FileIdentity>>& movedIn)
{
    // The identity guards against deleting a file that somebody put at the same path in the
    // meantime. A path that gives no identity counts as different too and is skipped.
    for (const auto& [path, identity] : movedIn) {
        if (files::regularFileIdentity(path) != identity) {
            qCWarning(coreLog, "A compressed file was changed since it was moved in; it is left as it is");
            continue;
        }
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            qCWarning(coreLog, "Cannot remove a compressed file of a compression that did not finish: %s",
                      qUtf8Printable(errorLogText(PosixError{errno})));
    }
}

// The WAV a noted track replaces, when it is still the very file that was compressed.
std::optional<QString> compressedWAV(const MeetingFiles& files, const QJsonObject& track, const QString& key)
{
    const auto name = json::readString(track.value(kNoteWAV));
    const auto bytes = json::readInteger(track.value(kNoteWAVBytes));
    if (!name || !bytes)
        return std::nullopt;
    // The key selects the table row and the noted name must equal the WAV name built from this
    // meeting's stem, so a note cannot lead to a file outside the meeting's own tracks.
    const auto kind = std::find_if(std::begin(kTracks), std::end(kTracks),
                                   [&](const TrackKind& k) { return QLatin1String(k.key) == key; });
    if (kind == std::end(kTracks) || QFileInfo(files.url(kind->wav)).fileName() != *name)
        return std::nullopt;
    const QString wav = files.url(kind->wav);
    // Size and inode must both match the note. A WAV recorded anew or replaced after the
    // compression is therefore not sent to the Trash.
    if (files::regularFileIdentity(wav) != files::FileIdentity{*bytes, json::readString(track.value(kNoteWAVInode))})
        return std::nullopt;
    return wav;
}

// A compression cut short between its first move and its JSON: the new files the JSON does
// not name go, and the meeting is as it was before. Cut short after its JSON: the WAVs that
// the named files replace go to the Trash, when each named file is still the one verified.
void settleCompression(const MeetingFiles& files, const QString& path, const files::Trash& trash)
{
    // A note that does not read leaves both lists below empty, so no file is touched and just the
    // note is dropped.
    const auto note = readNote(path);
    const auto object = MeetingJSON::read(files.json());
    // Without the JSON it is unknown whether the new files were named yet, so neither they nor the
    // WAVs may go. The note stays for the next start. A JSON that does not exist is different: it
    // names nothing, and the files moved in are taken away.
    if (note && !object && files::exists(files.json())) {
        qCWarning(coreLog, "An unfinished compression is left as it is: the meeting JSON does not read");
        return;
    }
    QList<std::pair<QString, files::FileIdentity>> leftovers;
    QStringList replaced;
    if (note) {
        for (const QJsonValue& value : note->value(kNoteTracks).toArray()) {
            const QJsonObject track = value.toObject();
            const auto name = json::readString(track.value(kNoteFile));
            const auto key = json::readString(track.value(kNoteKey));
            const auto bytes = json::readInteger(track.value(kNoteBytes));
            // Incomplete entries, names with a path in them and names that do not belong to this
            // stem are passed over; the other entries are still settled.
            if (!name || !key || !bytes || !MeetingFiles::isPlainFileName(*name) || !files.ownsFileName(*name))
                continue;
            const QString file = files::joined(files.folder(), *name);
            const files::FileIdentity identity{*bytes, json::readString(track.value(kNoteInode))};
            const auto named = object ? textUnder(*object, qPrintable(*key)) : std::nullopt;
            // The JSON decides which side of its writing the run was stopped on. If it says
            // "standup.m4a" under the noted key, the new file is the recording and the WAV is
            // surplus; if it still says "standup.wav" or nothing, the new file is the surplus one.
            if (named && sameName(*named, *name)) {
                if (const auto wav = compressedWAV(files, track, *key); wav && files::regularFileIdentity(file) == identity)
                    replaced.append(*wav);
                // Also taken when an identity check failed: a file the JSON names must not end up
                // among the leftovers, even if its WAV has to stay.
                continue;
            }
            // Notes of earlier versions list only the files they moved in.
            if (track.value(kNoteMovedIn).toBool(true))
                leftovers.append({file, identity});
        }
    }
    removeMovedIn(files, leftovers);
    if (!leftovers.isEmpty())
        qCInfo(coreLog, "Removed what a compression that did not finish moved in: %ld files", long(leftovers.size()));
    qsizetype trashed = 0;
    for (const QString& wav : std::as_const(replaced)) {
        // A refusal is logged and the loop goes on. The WAV then lies beside its named .m4a, a
        // state that chooseTracks accepts, so a later compression can finish it.
        if (auto moved = trash(wav); !moved) {
            qCWarning(coreLog, "A compressed recording's WAV did not go to the Trash: %s",
                      qUtf8Printable(errorLogText(moved.error())));
            continue;
        }
        ++trashed;
    }
    if (trashed > 0)
        qCInfo(coreLog, "Finished a compression an earlier run was stopped in: %ld WAVs moved to the Trash", long(trashed));
    dropNote(path);
}

// A removal cut short after its mark and before any file went: the mark goes, and the meeting
// keeps its recording as before. Once some file went, the mark stays and what is left stays
// offered for removal.
void settleRemoval(const MeetingFiles& files, const QString& path)
{
    const auto note = readNote(path);
    // Starts true just when the note was read. Without a list of files it cannot be shown that
    // nothing went, so the mark stays.
    bool nothingWent = note.has_value();
    if (note) {
        for (const QJsonValue& value : note->value(kNoteFiles).toArray()) {
            const auto name = json::readString(value);
            // A name that cannot be checked counts as a file that went. That errs towards keeping
            // the mark.
            if (!name || !MeetingFiles::isPlainFileName(*name) || !files::exists(files::joined(files.folder(), *name)))
                nothingWent = false;
        }
    }
    if (nothingWent) {
        // The mark may be missing, because the note is written before it and a run can stop
        // between the two. Returning false then reports that nothing was changed.
        const auto cleared = MeetingJSON::edit(files.json(), [](QJsonObject& object) {
            if (!object.contains(kAudioRemovedAt))
                return false;
            object.remove(kAudioRemovedAt);
            return true;
        });
        // The note is kept on this path, so the next start tries again.
        if (!cleared) {
            qCWarning(coreLog, "An unfinished removal is left as it is: %s", qUtf8Printable(errorLogText(cleared.error())));
            return;
        }
        qCInfo(coreLog, "A removal that moved no file was taken back");
    }
    dropNote(path);
}

} // namespace

QString caseName(Failure::Kind kind)
{
    // Indexed by the numeric value of Kind. A new enumerator needs its name at the same position,
    // or the names after it shift and the last lookup reads past the array.
    static const char* const names[] = {"notCompressible", "encodingFailed", "verificationFailed", "jsonNotWritten",
                                        "trashFailed",     "busy",           "noRecord",           "renamePending",
                                        "noAudio",         "alreadyCompressed", "targetExists",    "meetingChanged"};
    return QString::fromLatin1(names[static_cast<int>(kind)]);
}

QString failureText(const Failure& failure)
{
    // Relies on the order of Kind: the enumerators up to trashFailed carry a text, the later ones
    // do not. A notCompressible failure reads "notCompressible: no frames", a busy one just
    // "busy".
    if (static_cast<int>(failure.kind) <= static_cast<int>(Kind::trashFailed))
        return caseName(failure.kind) + QStringLiteral(": ") + failure.text;
    return caseName(failure.kind);
}

// Expects the suffix without its dot, in any case: "WAV" is accepted, ".wav" and "wave" are not.
bool isRecordingExtension(QStringView extension)
{
    const QString lower = extension.toString().toLower();
    return lower == QLatin1String("wav") || lower == QLatin1String("m4a");
}

// Must spell the same suffix as the first row of the track table, because finish moves files to
// the table's target but reports this path as its result.
QString mainTarget(const MeetingFiles& files)
{
    return files.url(u".m4a");
}

QString callTarget(const MeetingFiles& files)
{
    return files.url(u".system.m4a");
}

QString micTarget(const MeetingFiles& files)
{
    return files.url(u".mic.m4a");
}

// A failure counts as 0 bytes, so a total comes out too small and the operation goes on. The size
// of a link is that of the file it points to, since stat follows links.
std::int64_t fileSize(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        qCWarning(coreLog, "Cannot read the size of a meeting's file: %s", qUtf8Printable(errorLogText(PosixError{errno})));
        return 0;
    }
    return std::int64_t(st.st_size);
}

std::expected<QJsonObject, Failure> readMeetingJSON(const MeetingFiles& files, const BusyTest& busy)
{
    // Asked before the file is read, so a busy meeting is refused without touching its JSON. An
    // empty test means that nobody needs to be asked.
    if (busy && busy(files))
        return std::unexpected(Failure{Kind::busy, {}});
    auto object = MeetingJSON::read(files.json());
    if (!object) {
        qCWarning(coreLog, "Cannot read a meeting JSON for its recording: %s", qUtf8Printable(errorLogText(object.error())));
        return std::unexpected(Failure{Kind::noRecord, {}});
    }
    // While a rename is pending, the stem these files are built from is about to change, so
    // neither compression nor removal starts.
    if (MeetingJSON::pendingStem(*object))
        return std::unexpected(Failure{Kind::renamePending, {}});
    return std::move(*object);
}

// Overwrites each track's name but fills in audioDuration just when it is not a number yet. For
// 480000 frames it stores 480000 / 16000 = 30.0; a duration that is already there wins.
void writeTrackNames(QJsonObject& object, const QList<Track>& tracks, std::int64_t frames)
{
    for (const Track& t : tracks)
        object.insert(t.key, QFileInfo(t.target).fileName());
    if (!object.value(QLatin1String("audioDuration")).isDouble())
        object.insert(QStringLiteral("audioDuration"), double(frames) / 16000.0);
}

namespace {

// Step A: the WAV tracks to compress, as the JSON names them.
std::expected<QList<Track>, Failure> chooseTracks(const MeetingFiles& files, const QJsonObject& object)
{
    // Filled in table order, so the main recording comes first when it is among the tracks.
    QList<Track> chosen;
    for (const TrackKind& kind : kTracks) {
        const QString wav = files.url(kind.wav);
        if (!files::exists(wav))
            continue;
        const QString target = files.url(kind.m4a);
        const std::optional<QString> named = textUnder(object, kind.key);
        bool namesTarget = false;
        // The JSON already names the .m4a although the WAV is still here, as after a Trash that
        // refused. The track is taken up again, and namesTarget tells finish that its name needs
        // no writing.
        if (named && sameName(*named, QFileInfo(target).fileName())) {
            // With no name under the key, neither branch applies: the track is chosen and its name
            // is added to the JSON later.
            namesTarget = true;
        } else if (named && !sameName(*named, QFileInfo(wav).fileName())) {
            if (QLatin1String(kind.key) == QLatin1String("audioFile"))
                return std::unexpected(Failure{Kind::notCompressible, QStringLiteral("the JSON names another recording")});
            // Once a track has been chosen, a mismatched side track is just left out. With none
            // chosen so far, the mismatch becomes the answer to the whole request.
            if (!chosen.isEmpty()) {
                qCInfo(coreLog, "The meeting JSON names another %s; that track is not compressed", kind.label);
                continue;
            }
            return std::unexpected(
                Failure{Kind::notCompressible, QStringLiteral("the JSON names another ") + QLatin1String(kind.label)});
        }
        chosen.append({wav, target, QLatin1String(kind.key), namesTarget});
    }
    // No WAV is there to work on. The second look at the table separates a meeting that has an
    // .m4a from one without any audio.
    if (chosen.isEmpty()) {
        for (const TrackKind& kind : kTracks)
            if (files::exists(files.url(kind.m4a)))
                return std::unexpected(Failure{Kind::alreadyCompressed, {}});
        return std::unexpected(Failure{Kind::noAudio, {}});
    }
    return chosen;
}

std::unexpected<CompressionFailure> failedWith(const std::variant<AudioCompression::Failure, CancellationError>& e)
{
    if (const auto* f = std::get_if<AudioCompression::Failure>(&e))
        return std::unexpected(CompressionFailure(fromCompression(*f)));
    return std::unexpected(CompressionFailure(CancellationError{}));
}

// Step C: moves, the JSON and the Trash, on the main thread. Until the JSON names the new
// files, a failure takes back what this run moved in: the folder is as it was.
std::expected<Compressed, Failure> finish(const MeetingFiles& files, const QStringList& wavs,
                                          const QList<Prepared>& prepared, const BusyTest& busy,
                                          const files::Trash& trash)
{
    // Encoding ran on another thread and may have taken long, so the conditions checked at the
    // start are checked again before the folder is changed.
    if (busy && busy(files))
        return std::unexpected(Failure{Kind::meetingChanged, {}});
    for (const QString& wav : wavs)
        if (!files::exists(wav))
            return std::unexpected(Failure{Kind::meetingChanged, {}});
    if (!files::exists(files.json()))
        return std::unexpected(Failure{Kind::meetingChanged, {}});

    // The note has to exist before the first move; otherwise a stop between two moves would leave
    // new files that no later start knows about.
    const QString note = notePath(files, kCompressionNote);
    if (auto noted = noteCompression(files, prepared); !noted)
        return std::unexpected(
            Failure{Kind::encodingFailed, errorLogText(noted.error()), AudioImportDecoder::isDiskFull(noted.error())});
    QList<std::pair<QString, files::FileIdentity>> movedIn;
    // Captures movedIn by reference, so it undoes exactly the moves made up to the call. It must
    // not be used after the JSON was written, because it would then delete files that the JSON
    // names.
    const auto takeBack = [&](Failure failure) {
        removeMovedIn(files, movedIn);
        dropNote(note);
        return std::unexpected(std::move(failure));
    };
    for (const Prepared& p : prepared) {
        if (!p.encoded)
            continue;
        // Read before the move so that it describes the file this run encoded, not whatever is at
        // the target afterwards.
        const auto identity = files::regularFileIdentity(p.encoded->file);
        auto moved = AudioCompression::moveExclusively(p.encoded->file, p.track.target);
        if (moved) {
            if (identity)
                movedIn.append({p.track.target, *identity});
            continue;
        }
        // Somebody created the target after prepare looked for it. It is left alone, and the
        // tracks moved before it are taken back.
        if (moved.error().code == EEXIST)
            return takeBack(Failure{Kind::targetExists, {}});
        return takeBack(
            Failure{Kind::encodingFailed, errorLogText(moved.error()), AudioImportDecoder::isDiskFull(moved.error())});
    }

    // Supplies the frame count for audioDuration. If just side tracks are compressed, the first of
    // them stands in.
    const Prepared* main = &prepared.front();
    for (const Prepared& p : prepared)
        if (p.track.key == QLatin1String("audioFile")) {
            main = &p;
            break;
        }
    QList<Track> toName;
    for (const Prepared& p : prepared)
        if (!p.track.namesTarget)
            toName.append(p.track);
    auto object = MeetingJSON::read(files.json());
    // A mark of a removal cut short goes once the recording it speaks of is compressed.
    const bool unmarks = object && main->track.key == QLatin1String("audioFile") && object->contains(kAudioRemovedAt);
    // Holds success from the start. If each track is already named and there is no mark to clear,
    // the JSON is not written, and an unreadable JSON does not matter either.
    std::expected<void, MeetingJSON::Failure> written;
    if (!object && !toName.isEmpty()) {
        written = std::unexpected(object.error());
    } else if (!toName.isEmpty() || unmarks) {
        if (!toName.isEmpty())
            writeTrackNames(*object, toName, main->frames);
        if (unmarks)
            object->remove(kAudioRemovedAt);
        written = MeetingJSON::write(*object, files.json());
    }
    if (!written) {
        const QString text = errorLogText(written.error());
        qCWarning(coreLog, "Recording compressed, but the meeting JSON cannot name it; the new files are taken back: %s",
                  qUtf8Printable(text));
        return takeBack(Failure{Kind::jsonNotWritten, text, MeetingJSON::isDiskFull(written.error())});
    }

    Compressed result{mainTarget(files), std::nullopt, std::nullopt, 0, 0};
    std::optional<Failure> trashFailure;
    for (const Prepared& p : prepared) {
        // Read before the WAV moves, since afterwards there is nothing left at this path to
        // measure.
        const std::int64_t size = fileSize(p.track.wav);
        if (auto moved = trash(p.track.wav); !moved) {
            const QString text = errorLogText(moved.error());
            qCWarning(coreLog, "Recording compressed, but its WAV did not go to the Trash: %s", qUtf8Printable(text));
            // The first refusal is the one reported, but the remaining WAVs are still tried.
            if (!trashFailure)
                trashFailure = Failure{Kind::trashFailed, text};
            continue;
        }
        result.wavBytes = saturatingAdd(result.wavBytes, size);
        result.m4aBytes = saturatingAdd(result.m4aBytes, fileSize(p.track.target));
    }
    // A WAV the Trash refused stays offered for compression, which moves it then.
    dropNote(note);
    // Returned after the JSON was written, so a trashFailed result means the .m4a files are in
    // place and named, and at least one WAV stayed.
    if (trashFailure)
        return std::unexpected(*trashFailure);
    for (const Prepared& p : prepared) {
        if (p.track.key == QLatin1String("callAudioFile"))
            result.callM4A = p.track.target;
        if (p.track.key == QLatin1String("micAudioFile"))
            result.micM4A = p.track.target;
    }
    qCInfo(coreLog, "A meeting's recording compressed to .m4a: %ld tracks", long(prepared.size()));
    return result;
}

} // namespace

// Works in two passes: the first opens every WAV and drops unusable side tracks, the second
// encodes or verifies. A bad main recording is thus found before time is spent on encoding.
// Nothing in the meeting's own files changes here, and on failure or cancellation the temporary
// folders made so far are removed.
std::expected<QList<Prepared>, CompressionFailure> prepare(const AudioCoding& coding, const QList<Track>& tracks,
                                                           const QString& temporaryBase,
                                                           const std::function<void(double)>& progress,
                                                           const CancellationToken& cancel)
{
    // First check: a side track that cannot be compressed is left out.
    struct Checked {
        Track track;
        std::int64_t frames;
    };
    QList<Checked> left;
    for (const Track& t : tracks) {
        auto opened = AudioCompression::fileInfo(coding, t.wav);
        Failure failure;
        if (!opened)
            failure = fromCompression(opened.error());
        else if ((*opened)->info().frames <= 0)
            failure = {Kind::notCompressible, QStringLiteral("no frames")};
        else {
            left.append({t, (*opened)->info().frames});
            continue;
        }
        // A failing main recording, or a failing track that is the sole one, ends the whole run
        // with its own reason.
        if (t.key == QLatin1String("audioFile") || tracks.size() == 1)
            return std::unexpected(CompressionFailure(failure));
        qCInfo(coreLog, "A track beside the recording is not compressed: %s", qUtf8Printable(failureText(failure)));
    }
    if (left.isEmpty())
        return std::unexpected(CompressionFailure(Failure{Kind::notCompressible, QStringLiteral("no frames")}));

    // Frames serve as weights so that progress runs once over all tracks. With tracks of 300 and
    // 100 frames, the second starts at 300 done of 400.
    double total = 0;
    for (const Checked& c : left)
        total += double(c.frames);
    double done = 0;
    QList<Prepared> prepared;
    // One failing track gives up the earlier ones too, so the caller gets a complete set or
    // nothing.
    const auto fail = [&](CompressionFailure f) {
        discardEncoded(prepared);
        return std::unexpected(std::move(f));
    };
    for (const Checked& c : left) {
        // An existing target is never overwritten. If it verifies against the WAV's frame count it
        // is used as it is; if it does not, the run stops with targetExists.
        if (files::exists(c.track.target)) {
            auto verified = AudioCompression::verify(coding, c.track.target, c.frames, cancel);
            if (!verified) {
                if (const auto* f = std::get_if<AudioCompression::Failure>(&verified.error())) {
                    qCInfo(coreLog, "An .m4a in the folder does not match the recording: %s",
                           qUtf8Printable(failureText(fromCompression(*f))));
                    return fail(Failure{Kind::targetExists, {}});
                }
                return fail(CancellationError{});
            }
            qCInfo(coreLog, "An .m4a left by an earlier compression matches the recording; finishing");
            prepared.append({c.track, std::nullopt, c.frames});
        } else {
            auto recording = AudioCompression::fileInfo(coding, c.track.wav);
            if (!recording)
                return fail(fromCompression(recording.error()));
            // Read again from the newly opened file, because the WAV may have changed since the
            // first pass; this count is used for encoding and verification.
            const std::int64_t frames = (*recording)->info().frames;
            if (frames <= 0)
                return fail(Failure{Kind::notCompressible, QStringLiteral("no frames")});
            if (cancel.isCancelled())
                return fail(CancellationError{});
            // The folder is made beside temporaryBase, which compress sets to the meeting's audio
            // path, so the later move stays within one folder tree.
            const QString directory = AudioImportDecoder::hiddenTemporaryPath(QFileInfo(temporaryBase).absolutePath());
            if (!QDir().mkdir(directory)) {
                const PosixError error{errno ? errno : EIO};
                return fail(Failure{Kind::encodingFailed, errorLogText(error), AudioImportDecoder::isDiskFull(error)});
            }
            const AudioCompression::Encoded encoded{directory + QStringLiteral("/audio.m4a"), frames, directory};
            auto outcome = AudioCompression::encode(coding, **recording, encoded.file, progress, frames, done, total,
                                                    cancel);
            // Verified before it can count as prepared: the WAV goes to the Trash later on the
            // strength of this check.
            if (outcome)
                outcome = AudioCompression::verify(coding, encoded.file, frames, cancel);
            if (!outcome) {
                // This track is not in the prepared list yet, so its folder has to be removed
                // separately from the others.
                encoded.removeFolder();
                discardEncoded(prepared);
                return failedWith(outcome.error());
            }
            prepared.append({c.track, encoded, frames});
        }
        // Advances for a track that needed no encoding as well; otherwise the next track's
        // progress would start too low.
        done += double(c.frames);
    }
    if (progress)
        progress(1.0);
    return prepared;
}

QFuture<CompressionResult> compress(const AudioCoding& coding, const MeetingFiles& files, BusyTest busy,
                                    files::Trash trash, std::function<void(double)> progress, QObject* context,
                                    CancellationToken cancel)
{
    // Read and checked on the calling thread before work is queued. A refusal comes back as a
    // future that is already finished.
    auto object = readMeetingJSON(files, busy);
    if (!object)
        return readyFuture(CompressionResult(std::unexpected(logged(object.error()))));
    auto tracks = chooseTracks(files, *object);
    if (!tracks)
        return readyFuture(CompressionResult(std::unexpected(logged(tracks.error()))));
    QStringList wavs;
    for (const Track& t : *tracks)
        wavs.append(t.wav);
    // Only the address goes to the worker, so the object behind coding must outlive the task.
    // Everything else is captured by value.
    const AudioCoding* codingPtr = &coding;
    const QString base = files.audio();
    QFuture<std::expected<QList<Prepared>, CompressionFailure>> prepared =
        QtConcurrent::run([codingPtr, tracks = *tracks, base, progress, cancel] {
            return prepare(*codingPtr, tracks, base, progress, cancel);
        });
    return thenOn(prepared, context, [files, wavs, busy, trash, cancel](
                                      std::expected<QList<Prepared>, CompressionFailure> result) -> CompressionResult {
        // A cancellation is passed on without a log entry; real failures are logged.
        if (!result) {
            if (const auto* f = std::get_if<Failure>(&result.error()))
                return std::unexpected(logged(*f));
            return std::unexpected(result.error());
        }
        // The empty Failure is just a placeholder: the cancellation check below replaces it before
        // anyone sees it.
        std::expected<Compressed, Failure> finished = cancel.isCancelled()
                                                          ? std::unexpected(Failure{})
                                                          : finish(files, wavs, *result, busy, trash);
        // Runs after success too. The encoded files were moved out by then, but their temporary
        // folders are still there.
        discardEncoded(*result);
        // A cancellation that arrives after finish succeeded is ignored, because the files and the
        // JSON have already changed.
        if (cancel.isCancelled() && !finished)
            return std::unexpected(CompressionFailure(CancellationError{}));
        if (!finished)
            return std::unexpected(logged(finished.error()));
        return *finished;
    });
}

TrackRole trackRole(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const auto endsWith = [&](const TrackKind& kind) {
        return name.endsWith(kind.wav, Qt::CaseInsensitive) || name.endsWith(kind.m4a, Qt::CaseInsensitive);
    };
    // The side suffixes are tested first because ".system.wav" also ends in ".wav".
    // "standup.mic.m4a" gives microphone, "standup.m4a" gives main, and so does any name that
    // matches neither side track.
    if (endsWith(kTracks[1]))
        return TrackRole::call;
    if (endsWith(kTracks[2]))
        return TrackRole::microphone;
    return TrackRole::main;
}

std::optional<QString> namedRecording(const QString& name, const MeetingFiles& files)
{
    // The name comes from the JSON, so it is accepted just as a plain name that belongs to this
    // meeting. Whether the file exists is left to the caller.
    if (name.contains(QLatin1Char('/')) || !files.ownsFileName(name))
        return std::nullopt;
    if (isRecordingExtension(QFileInfo(name).suffix()))
        return files::joined(files.folder(), name);
    qCInfo(coreLog, "The meeting JSON names a file that is not a recording; it is not taken");
    return std::nullopt;
}

QStringList recordingFiles(const MeetingFiles& files, const QJsonObject& object)
{
    // The recording the JSON names goes first, then the table's names in order. removeRecording
    // takes the duration from the first file that opens, so this order decides which one is
    // measured.
    QStringList candidates;
    if (const auto named = textUnder(object, "audioFile"))
        if (const auto path = namedRecording(*named, files))
            candidates.append(*path);
    for (const TrackKind& kind : kTracks) {
        candidates.append(files.url(kind.wav));
        candidates.append(files.url(kind.m4a));
    }
    QStringList result;
    QSet<QString> seen;
    for (const QString& path : candidates) {
        if (!files::exists(path))
            continue;
        // A JSON that names "standup.wav" yields the same file as the table's first row. The key
        // keeps it from being listed, and later trashed, twice.
        const QString key = MeetingFiles::nameKey(QFileInfo(path).fileName());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(path);
    }
    return result;
}

std::expected<Removed, Failure> removeRecording(const AudioCoding& coding, const MeetingFiles& files,
                                                const BusyTest& busy, const files::Trash& trash, const QDateTime& now)
{
    auto object = readMeetingJSON(files, busy);
    if (!object)
        return std::unexpected(object.error());
    const QStringList recordings = recordingFiles(files, *object);
    if (recordings.isEmpty())
        return std::unexpected(Failure{Kind::noAudio, {}});

    // Kept as it was, including a value of the wrong type, so that a removal that moves nothing
    // can put it back.
    const QJsonValue oldDuration = object->value(QLatin1String("audioDuration"));
    std::optional<double> measured;
    // The length must be measured before the files go, since afterwards it could not be found out.
    // A file that does not open is passed over for the next one; if none opens, the duration stays
    // as it is.
    if (!oldDuration.isDouble()) {
        if (!oldDuration.isUndefined())
            qCInfo(coreLog, "A meeting JSON's audioDuration does not read; measured again");
        for (const QString& path : recordings) {
            auto opened = AudioCompression::fileInfo(coding, path);
            if (!opened) {
                qCInfo(coreLog, "Cannot read the length of a recording: %s", qUtf8Printable(errorLogText(opened.error())));
                continue;
            }
            measured = double((*opened)->info().frames) / 16000.0;
            break;
        }
    }

    // The order is note, mark, moves. If the run stops after the mark, the note's list lets the
    // next start see whether any file went, and so whether the mark is true.
    const QString note = notePath(files, kRemovalNote);
    QJsonArray listed;
    for (const QString& path : recordings)
        listed.append(QFileInfo(path).fileName());
    if (auto noted = writeNote(note, QJsonObject{{kNoteFiles, listed}}); !noted) {
        const QString text = errorLogText(noted.error());
        qCWarning(coreLog, "Cannot mark the meeting JSON before a removal: %s", qUtf8Printable(text));
        return std::unexpected(Failure{Kind::jsonNotWritten, text, AudioImportDecoder::isDiskFull(noted.error())});
    }
    const QString stamp = now.toUTC().toString(Qt::ISODate);
    auto marked = MeetingJSON::edit(files.json(), [&](QJsonObject& o) {
        o.insert(kAudioRemovedAt, stamp);
        if (measured)
            o.insert(QStringLiteral("audioDuration"), *measured);
        return true;
    });
    if (!marked) {
        // No file has moved yet, so there is nothing for a later start to settle.
        dropNote(note);
        const QString text = errorLogText(marked.error());
        qCWarning(coreLog, "Cannot mark the meeting JSON before a removal: %s", qUtf8Printable(text));
        return std::unexpected(Failure{Kind::jsonNotWritten, text, MeetingJSON::isDiskFull(marked.error())});
    }

    Removed removed;
    std::optional<Failure> failure;
    // A refused file does not stop the others. If several are refused, the last failure is the one
    // reported, while stayed lists them all.
    for (const QString& path : recordings) {
        const std::int64_t size = fileSize(path);
        if (auto moved = trash(path); !moved) {
            const QString text = errorLogText(moved.error());
            qCWarning(coreLog, "Cannot move a meeting's recording to the Trash: %s", qUtf8Printable(text));
            failure = Failure{Kind::trashFailed, text};
            removed.stayed.append(path);
            continue;
        }
        removed.files.append(path);
        removed.bytes = saturatingAdd(removed.bytes, size);
    }
    // One moved file is enough for a result: the mark stays, and the failure travels inside
    // Removed. With two files and one refusal, the caller gets one in files, one in stayed and a
    // failure set.
    if (!failure || !removed.files.isEmpty()) {
        dropNote(note);
        qCInfo(coreLog, "A meeting's recording moved to the Trash: %ld files", long(removed.files.size()));
        removed.failure = failure;
        return removed;
    }
    // Nothing moved, so the mark and the measured duration are taken out again. An absent duration
    // is removed; one of the wrong type is written back unchanged.
    auto unmarked = MeetingJSON::edit(files.json(), [&](QJsonObject& o) {
        o.remove(kAudioRemovedAt);
        if (measured) {
            if (oldDuration.isUndefined())
                o.remove(QStringLiteral("audioDuration"));
            else
                o.insert(QStringLiteral("audioDuration"), oldDuration);
        }
        return true;
    });
    // If the mark cannot be cleared, the note is kept on purpose: all listed files are still
    // there, so settleRemoval can clear the mark at the next start.
    if (!unmarked)
        qCWarning(coreLog, "Nothing removed, but the JSON keeps its mark: %s", qUtf8Printable(errorLogText(unmarked.error())));
    else
        dropNote(note);
    return std::unexpected(*failure);
}

// Meant for a time when no compression or removal is running in this folder, because a live note
// looks the same as one left behind. Returns the number of notes handled, including those left in
// place for another try.
int settleUnfinished(const QString& folder, const files::Trash& trash)
{
    // An empty function selects the system Trash, so the settling code can call it without a
    // check.
    const files::Trash toTrash = trash ? trash : files::systemTrash();
    const auto names = files::listNames(folder);
    if (!names)
        return 0;
    int settled = 0;
    for (const QString& name : *names) {
        for (const QString& suffix : {kCompressionNote, kRemovalNote}) {
            if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(suffix))
                continue;
            // Cuts off the dot and the suffix: ".standup.compressing" has 20 characters, and 20 -
            // 1 - 12 leaves the 7 of "standup".
            const QString stem = name.mid(1, name.size() - 1 - suffix.size());
            // Other hidden files may happen to end in the same suffix; without a valid stem they
            // are neither opened nor removed.
            if (!MeetingFiles::isValidStem(stem))
                continue;
            const MeetingFiles files(folder, stem);
            if (suffix == kCompressionNote)
                settleCompression(files, files::joined(folder, name), toTrash);
            else
                settleRemoval(files, files::joined(folder, name));
            ++settled;
        }
    }
    return settled;
}

} // namespace vesmar::MeetingAudio
