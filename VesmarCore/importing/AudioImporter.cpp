/*
 * Decodes a chosen audio file into a hidden WAV inside the meetings folder, runs the live engine
 * over it, and places the WAV, the Markdown draft and the JSON record under one meeting name.
 * start() launches a worker thread that does the slow part and posts progress, failure or the
 * decoded result back through link_; report(), end() and save() then change state_. The meeting
 * JSON is written last, so its absence beside a placed WAV marks a placement that was cut off. A
 * note written before the WAV moves lets sweep() complete such a placement later. generation_
 * separates the reports of one run from those of the next.
 */
#include "importing/AudioImporter.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/OwnThread.h"
#include "importing/MeetingAudio.h"
#include "meetings/MeetingTitle.h"
#include "recording/LiveTranscriptFile.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesmar {

namespace {

// Formats a segment's start as hours, minutes and seconds, dropping the fraction: 3725.9 gives
// 1:02:05. A negative, infinite or NaN start becomes 0:00:00, since converting such a double to an
// integer could be undefined.
QString timeText(double start)
{
    const auto whole = std::int64_t(std::max(0.0, std::isfinite(start) ? start : 0.0));
    return QString::asprintf("%lld:%02d:%02d", qlonglong(whole / 3600), int(whole / 60 % 60), int(whole % 60));
}

// The heading comes from LiveTranscriptFile, and each segment becomes one paragraph led by its
// bold start time. With no segments the result still holds the heading and the draft line, so a
// failed live pass also leaves a readable file.
QByteArray liveMarkdown(const std::optional<QString>& title, const QDateTime& date, const QTimeZone& zone,
                        const QList<Segment>& segments)
{
    QString text = LiveTranscriptFile::markdownHeading(title, date, zone) + QStringLiteral("\n\n_Live draft._\n\n");
    for (const Segment& s : segments)
        text += QStringLiteral("**[") + timeText(s.start) + QStringLiteral("]** ") + s.text + QStringLiteral("\n\n");
    return text.toUtf8();
}

// Writes data to a new hidden file beside the target, then moves it into place.
std::expected<void, AudioImportError> writeThroughHiddenName(const QString& target, const QByteArray& data)
{
    const QString temporary = AudioImportDecoder::hiddenTemporaryPath(QFileInfo(target).absolutePath());
    // O_EXCL makes the open fail rather than reuse a file that already has this name.
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::expected<void, PosixError> written = fd < 0 ? std::unexpected(PosixError{errno}) : files::writeAll(fd, data);
    // The data is flushed before the file gets its final name, so that name does not appear over
    // content still waiting to be written.
    if (written && ::fsync(fd) != 0)
        written = std::unexpected(PosixError{errno});
    // The descriptor is closed even after a failed write, but a close error is recorded only when
    // nothing failed earlier, so the first error is the one reported.
    if (fd >= 0 && ::close(fd) != 0 && written)
        written = std::unexpected(PosixError{errno});
    if (!written) {
        const AudioImportError e = AudioImportDecoder::writeFailure(written.error());
        AudioImportDecoder::removeTemporary(temporary);
        return std::unexpected(e);
    }
    if (auto moved = AudioImportDecoder::moveIntoPlace(temporary, target); !moved) {
        AudioImportDecoder::removeTemporary(temporary);
        return moved;
    }
    return {};
}

// Before the WAV moves into place, a hidden note beside the meeting holds what the rest of
// the placement writes and what identifies the WAV. A start after a kill finishes the
// placement from it only when the WAV under the meeting's name is that very file (a user
// may have put another one there since) and the noted meeting reads as a meeting record.
const QString kPlacementNote = QStringLiteral(".import.pending");
// These keys are the stored format shared by notePlacement() and readPlacementNote(). Changing one
// makes notes already on disk unreadable, and finishPlacement() then drops them.
const QLatin1String kNoteAudio("audio");
const QLatin1String kNoteAudioBytes("audioBytes");
const QLatin1String kNoteAudioInode("audioInode");
const QLatin1String kNoteLiveDraft("liveDraft");
const QLatin1String kNoteMeeting("meeting");

// The name is a dot, the stem and the suffix, which is the pattern sweep() takes apart again to
// get the stem back.
QString placementNote(const MeetingFiles& files)
{
    return files::joined(files.folder(), QLatin1Char('.') + files.stem() + kPlacementNote);
}

// Must run while the WAV still has its hidden name: that name and the file's size and inode are
// what finishPlacement() later compares. The Markdown and the encoded record are stored whole, so
// finishing needs neither the source file nor the engine.
std::expected<void, AudioImportError> notePlacement(const MeetingFiles& files, const QString& hiddenWAV,
                                                    const QByteArray& markdown, const QByteArray& meeting)
{
    // Cleared first so that a stale errno is not taken for the cause; when the lookup fails
    // without setting one, EINVAL stands in.
    errno = 0;
    const auto identity = files::regularFileIdentity(hiddenWAV);
    if (!identity)
        return std::unexpected(AudioImportDecoder::writeFailure(PosixError{errno ? errno : EINVAL}));
    QJsonObject note{{kNoteAudio, QFileInfo(hiddenWAV).fileName()},
                     {kNoteAudioBytes, qint64(identity->bytes)},
                     {kNoteLiveDraft, QString::fromUtf8(markdown)},
                     {kNoteMeeting, QString::fromUtf8(meeting)}};
    // The inode is optional. Without it the key is left out, and the reader gets an identity made
    // of the size alone.
    if (identity->inode)
        note.insert(kNoteAudioInode, *identity->inode);
    if (auto written = files::writeAtomically(placementNote(files), json::serialize(note, json::Style::pretty)); !written)
        return std::unexpected(AudioImportDecoder::writeFailure(written.error()));
    return {};
}

void dropPlacementNote(const MeetingFiles& files)
{
    AudioImportDecoder::removeTemporary(placementNote(files));
}

// What a note says the placement still has to write, when all of it reads.
struct Placement {
    QString audio; // the WAV's hidden name before it moved
    files::FileIdentity identity;
    QString liveDraft;
    QString meeting;
};

// Returns a value only when every required field reads; a partly readable note counts as
// unreadable. The audio name must be a plain file name because it is later joined to the folder
// path.
std::optional<Placement> readPlacementNote(const MeetingFiles& files)
{
    const auto bytes = files::readAll(placementNote(files));
    if (!bytes)
        return std::nullopt;
    const auto note = json::parseObject(*bytes);
    if (!note)
        return std::nullopt;
    const auto audio = json::readString(note->value(kNoteAudio));
    const auto audioBytes = json::readInteger(note->value(kNoteAudioBytes));
    const auto draft = json::readString(note->value(kNoteLiveDraft));
    const auto meeting = json::readString(note->value(kNoteMeeting));
    // A missing inode is accepted, but one that is present and not a string rejects the whole
    // note.
    const QJsonValue inode = note->value(kNoteAudioInode);
    // A note written before notes named the WAV's identity has none: not trusted either.
    if (!audio || !audioBytes || !draft || !meeting || !MeetingFiles::isPlainFileName(*audio)
        || (!inode.isUndefined() && !json::readString(inode)))
        return std::nullopt;
    return Placement{*audio, {*audioBytes, json::readString(inode)}, *draft, *meeting};
}

// The noted meeting, when it reads as the record of this meeting's WAV.
bool isMeetingOf(const MeetingFiles& files, const QString& meeting)
{
    const auto object = json::parseObject(meeting.toUtf8());
    if (!object)
        return false;
    const auto record = MeetingRecord::fromJson(*object);
    return record && record->audioFile == QFileInfo(files.audio()).fileName();
}

// Finishes the placement a note describes, or drops the note when there is nothing to finish
// or what it would finish is not the import's; the meeting's files stay as they are then.
void finishPlacement(const MeetingFiles& files)
{
    // A note that does not read is removed at once, as it would fail the same way at every later
    // sweep.
    const auto note = readPlacementNote(files);
    if (!note) {
        qCWarning(coreLog, "Import: a placement note does not read; removed");
        dropPlacementNote(files);
        return;
    }
    // All three conditions together mean the run stopped between moving the WAV and writing the
    // JSON. If the hidden WAV is still there, nothing was placed; if the JSON exists, everything
    // was. In both cases only the note is dropped.
    if (!files::exists(files::joined(files.folder(), note->audio)) && files::exists(files.audio())
        && !files::exists(files.json())) {
        // Size and inode must both match what was noted, including whether an inode was noted at
        // all. Otherwise the record would be attached to a different recording.
        if (files::regularFileIdentity(files.audio()) != note->identity) {
            qCWarning(coreLog, "Import: the WAV under an unfinished import's name is another file; the note is removed "
                               "and the files kept");
            dropPlacementNote(files);
            return;
        }
        if (!isMeetingOf(files, note->meeting)) {
            qCWarning(coreLog, "Import: an unfinished import's meeting record does not read; the note is removed and "
                               "the files kept");
            dropPlacementNote(files);
            return;
        }
        // Starts out as success, so when a live draft already exists the code goes straight on to
        // the JSON and leaves that draft as it is.
        std::expected<void, PosixError> written;
        if (!files::exists(files.liveDraft()))
            written = files::writeAtomically(files.liveDraft(), note->liveDraft.toUtf8());
        // The JSON comes after the draft here too: if the draft fails, the JSON stays absent and
        // the next sweep still recognises the placement as unfinished.
        if (written)
            written = files::writeAtomically(files.json(), note->meeting.toUtf8());
        if (!written) {
            // The note stays for the next start.
            qCWarning(coreLog, "Import: an interrupted placement not finished: %s",
                      qUtf8Printable(errorLogText(written.error())));
            return;
        }
        qCInfo(coreLog, "Import: finished placing a meeting an earlier run was stopped in");
    }
    dropPlacementNote(files);
}

} // namespace

AudioImporter::AudioImporter(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

// Does not wait for the worker. The thread works on its own copies and reaches this object only
// through the link, which is detached before the token asks the run to stop.
AudioImporter::~AudioImporter()
{
    link_->detach();
    cancel_.cancel();
}

bool AudioImporter::isSaving() const
{
    const auto* running = std::get_if<AudioImportState::Running>(&state_.value);
    return running && std::holds_alternative<AudioImportStage::Saving>(running->stage.value);
}

// Setting an equal state emits nothing. The signal follows the assignment, so a slot that reads
// state() gets the new value.
void AudioImporter::setState(AudioImportState state)
{
    if (state_ == state)
        return;
    state_ = std::move(state);
    Q_EMIT stateChanged();
}

void AudioImporter::setRequest(std::optional<AudioImportRequest> request)
{
    if (request_ == request)
        return;
    request_ = std::move(request);
    Q_EMIT requestChanged();
}

// Ignored while an import runs. The request is stored before the folder is checked, so a Failed
// state for an unreachable folder still has its request beside it.
void AudioImporter::start(const AudioImportRequest& request)
{
    if (isRunning())
        return;
    setRequest(request);
    const MeetingsFolder folder = services_.meetingsFolder();
    // Only a folder marked as created when missing is made here. A failed mkpath is just logged,
    // because the reachability check below decides whether the import goes on.
    if (folder.createsWhenMissing && !QFileInfo(folder.url).isDir() && !QDir().mkpath(folder.url))
        qCWarning(coreLog, "Import: cannot create the default meetings folder: %s",
                  qUtf8Printable(errorLogText(PosixError{errno ? errno : EIO})));
    if (!folder.isReachable()) {
        qCWarning(coreLog, "Import: the meetings folder cannot be reached");
        setState({AudioImportState::Failed{AudioImportError::folderUnreachable}});
        return;
    }
    // A new number for each run lets report() discard progress that an earlier run posted late.
    const int generation = ++generation_;
    setState({AudioImportState::Running{{AudioImportStage::Decoding{0}}}});
    // The hidden WAV lives in the meetings folder itself, where sweep() looks for leftovers by
    // their suffix.
    const QString hidden = AudioImportDecoder::hiddenTemporaryPath(folder.url);
    qCInfo(coreLog, "Import started");

    // A fresh token is needed because the previous one may already be cancelled, which would stop
    // this run at its first check.
    cancel_ = CancellationToken();
    const CancellationToken cancel = cancel_;
    AudioImportDecoder decoder = services_.decoder;
    // The owner's own check runs first (it may hold the decoding), then the import's.
    decoder.isCancelled = [cancel, own = services_.decoder.isCancelled] {
        const bool stopped = own && own();
        return stopped || cancel.isCancelled();
    };
    // The link and the services are copied into locals so that the thread's lambda does not
    // capture this, which may be destroyed while the thread still runs.
    const auto link = link_;
    const auto makeTranscriber = services_.makeTranscriber;
    const auto limit = services_.finishLimit;
    const QString folderURL = folder.url;

    // A thread of its own: the import waits for the live engine's steps, which may run on the
    // shared pool, and a pool of one thread would hold them behind the import.
    task_ = runOnOwnThread(QStringLiteral("vesmar.import"), [link, generation, decoder, request, hidden,
                                                             makeTranscriber, limit, folderURL, cancel] {
        // The worker's exit for failure and cancellation: it deletes the hidden WAV, then posts
        // the failure. The failure is captured by value because the posted call can run after this
        // stack frame is gone.
        const auto fail = [&](const AudioImportFailure& failure) {
            AudioImportDecoder::removeTemporary(hidden);
            link->post([failure](AudioImporter& self) { self.end(failure); });
        };
        const auto report = [link, generation](AudioImportStage stage) {
            link->post([generation, stage](AudioImporter& self) { self.report(generation, stage); });
        };
        auto decoded = decoder.decode(request.source, hidden,
                                      [&](double f) { report({AudioImportStage::Decoding{f}}); });
        if (!decoded)
            return fail(decoded.error());
        report({AudioImportStage::Transcribing{0}});

        std::shared_ptr<Transcriber> transcriber = makeTranscriber();
        ImportLivePass::Result live;
        auto loaded = transcriber->prepare([](double) {});
        loaded.waitForFinished();
        // isCanceled() is asked first because a cancelled future has no result to read. An engine
        // that fails to load does not fail the import: the meeting is saved with no segments and
        // marked "failed". Only the user's cancellation ends the run here.
        if (loaded.isCanceled() || !loaded.result()) {
            if (cancel.isCancelled())
                return fail(CancellationError{});
            qCWarning(coreLog, "Import: the live engine did not load: %s",
                      qUtf8Printable(loaded.isCanceled() ? errorLogText(CancellationError{})
                                                         : errorLogText(loaded.result().error())));
            live = {{}, QStringLiteral("failed")};
        } else {
            auto pass = ImportLivePass::run(hidden, request.language, transcriber, limit,
                                            [&](double f) { report({AudioImportStage::Transcribing{f}}); }, cancel);
            if (!pass)
                return fail(pass.error());
            live = *pass;
        }
        // Catches a cancellation made during the last step, before the result is handed over.
        if (cancel.isCancelled())
            return fail(CancellationError{});
        // From here save() is responsible for the hidden WAV and either places it or removes it.
        const Decoded result{hidden, live, transcriber->modelInfo()};
        link->post([generation, request, result, folderURL, cancel](AudioImporter& self) {
            self.save(generation, request, result, folderURL, cancel);
        });
    });
}

// Drops a report that belongs to another run, arrives after the run has left Running, or names a
// stage earlier than the one shown, so the displayed progress does not fall back to a previous
// stage.
void AudioImporter::report(int generation, AudioImportStage stage)
{
    const auto* running = std::get_if<AudioImportState::Running>(&state_.value);
    if (generation != generation_ || !running || stage.isEarlierThan(running->stage))
        return;
    setState({AudioImportState::Running{stage}});
}

void AudioImporter::save(int generation, const AudioImportRequest& request, const Decoded& decoded,
                         const QString& folder, const CancellationToken& cancel)
{
    if (beforeSaving)
        beforeSaving();
    // The last point where a cancellation counts. Once the state is Saving, cancel() returns
    // without touching the token, so the placement below is not interrupted by it.
    if (cancel.isCancelled()) {
        AudioImportDecoder::removeTemporary(decoded.wav);
        return end(CancellationError{});
    }
    setState({AudioImportState::Running{{AudioImportStage::Saving{}}}});
    const std::optional<QString> title = MeetingTitle::clean(request.title);
    const QByteArray markdown = liveMarkdown(title, request.date.date, services_.zone, decoded.live.segments);
    const QDateTime importedAt = services_.now();

    MeetingRecord record;
    record.startedAt = request.date.date;
    record.language = transcriptLanguage::code(request.language);
    record.live = MeetingRecord::Live{decoded.model, decoded.live.segments, decoded.live.incomplete};
    record.setTitle(title ? std::optional(MeetingTitle::userFields(title, false)) : std::nullopt);
    record.imported = MeetingRecord::Imported{QFileInfo(request.source).fileName(), importedAt,
                                              ImportDate::rawValue(request.date.source)};

    MeetingFiles files = MeetingFiles::makeNew(folder, request.date.date, title, services_.zone);
    // The record names its WAV by file name, and isMeetingOf() checks that name when finishing
    // from a note. It must therefore be set again whenever files changes.
    record.audioFile = QFileInfo(files.audio()).fileName();
    auto placed = place(decoded.wav, markdown, record, files);
    // The name was free when makeNew() chose it but can be taken before the move. place() undoes
    // its steps and gives the WAV its hidden name back, so one more attempt with a new name is
    // possible. A second collision is reported as a failure.
    if (!placed && placed.error() == AudioImportError::destinationExists) {
        qCInfo(coreLog, "Import: the meeting's name was taken meanwhile; it takes the next one");
        files = MeetingFiles::makeNew(folder, request.date.date, title, services_.zone);
        record.audioFile = QFileInfo(files.audio()).fileName();
        placed = place(decoded.wav, markdown, record, files);
    }
    if (!placed) {
        AudioImportDecoder::removeTemporary(decoded.wav);
        return end(placed.error());
    }
    qCInfo(coreLog, "Import saved: %ld live segments", long(decoded.live.segments.size()));
    Q_UNUSED(generation);
    setState({AudioImportState::Done{files, decoded.live.incomplete}});
    // Called after the state is Done, so a callback that asks the importer sees the finished
    // import and not a running one.
    if (services_.onSaved)
        services_.onSaved(SavedMeeting{files, request.date.date, request.language, std::nullopt, {}, std::nullopt,
                                       std::nullopt});
}

// Works in a fixed order: note, WAV, live draft, JSON, note removed. A stop before the WAV moves
// leaves only hidden files, and one after it leaves a note from which finishPlacement() can go on.
// A failure is undone step by step, so the caller can try again under another name.
std::expected<void, AudioImportError> AudioImporter::place(const QString& hiddenWAV, const QByteArray& markdown,
                                                           const MeetingRecord& record, const MeetingFiles& files)
{
    // Encoded before anything is written, so a record that cannot be encoded leaves the folder
    // untouched.
    const auto encoded = record.encoded();
    if (!encoded)
        return std::unexpected(AudioImportDecoder::writeFailure(encoded.error()));
    if (auto noted = notePlacement(files, hiddenWAV, markdown, *encoded); !noted)
        return noted;
    if (beforePlacing)
        beforePlacing(files.audio());
    // Nothing else has been placed at this point, so a failed move needs only the note removed.
    if (auto moved = AudioImportDecoder::moveIntoPlace(hiddenWAV, files.audio()); !moved) {
        dropPlacementNote(files);
        return moved;
    }
    bool livePlaced = false;
    // Reverses the placement and passes the original error on. The live draft is deleted only if
    // this call placed it; a file that already held that name belongs to something else. If the
    // WAV cannot get its hidden name back, it is removed rather than left under the meeting's name
    // without a record.
    const auto undo = [&](AudioImportError e) -> std::expected<void, AudioImportError> {
        if (livePlaced)
            AudioImportDecoder::removeTemporary(files.liveDraft());
        if (auto back = AudioImportDecoder::moveIntoPlace(files.audio(), hiddenWAV); !back) {
            qCWarning(coreLog, "Import: cannot give the WAV back its hidden name: %s", qUtf8Printable(errorLogText(back.error())));
            AudioImportDecoder::removeTemporary(files.audio());
        }
        dropPlacementNote(files);
        return std::unexpected(e);
    };
    if (beforePlacing)
        beforePlacing(files.liveDraft());
    if (auto written = writeThroughHiddenName(files.liveDraft(), markdown); !written)
        return undo(written.error());
    // Set only after the write succeeded, because undo() takes it as proof that the draft is this
    // import's own.
    livePlaced = true;
    if (beforePlacing)
        beforePlacing(files.json());
    if (auto written = writeThroughHiddenName(files.json(), *encoded); !written)
        return undo(written.error());
    dropPlacementNote(files);
    return {};
}

// A cancellation returns to Idle and clears the request. A failure keeps the request, so it can
// still be read beside the Failed state until reset() or a new start.
void AudioImporter::end(const AudioImportFailure& failure)
{
    if (std::holds_alternative<CancellationError>(failure)) {
        qCInfo(coreLog, "Import cancelled");
        setState({AudioImportState::Idle{}});
        setRequest(std::nullopt);
        return;
    }
    const AudioImportError shown = std::get<AudioImportError>(failure);
    qCWarning(coreLog, "Import failed: %s, shown as %s", qUtf8Printable(errorLogText(shown)), qUtf8Printable(caseName(shown)));
    setState({AudioImportState::Failed{shown}});
}

// Only signals the token. The state stays Running until the worker notices and its failure arrives
// in end(), or save() sees the token itself.
void AudioImporter::cancel()
{
    if (!isRunning() || isSaving())
        return;
    cancel_.cancel();
}

void AudioImporter::reset()
{
    if (isRunning())
        return;
    setState({AudioImportState::Idle{}});
    setRequest(std::nullopt);
}

// Shown as an unreadable file, with no request kept since none was chosen.
void AudioImporter::fileChoiceFailed(const QString& errorText)
{
    if (isRunning())
        return;
    qCWarning(coreLog, "Import: the open panel gave no file: %s", qUtf8Printable(errorText));
    setRequest(std::nullopt);
    setState({AudioImportState::Failed{AudioImportError::unreadable}});
}

// Keeps a finished import pointing at its meeting after a move; for another meeting or any other
// state nothing happens. The new state is built from done before state_ is replaced, which would
// invalidate that pointer.
void AudioImporter::followMove(const MeetingFiles& from, const MeetingFiles& to)
{
    const auto* done = std::get_if<AudioImportState::Done>(&state_.value);
    if (!done || !done->files.sameMeeting(from))
        return;
    setState({AudioImportState::Done{to, done->liveIncomplete}});
}

// Clears a finished import only when the given meeting is the one it shows.
void AudioImporter::forget(const MeetingFiles& files)
{
    const auto* done = std::get_if<AudioImportState::Done>(&state_.value);
    if (!done || !done->files.sameMeeting(files))
        return;
    setState({AudioImportState::Idle{}});
    setRequest(std::nullopt);
}

void AudioImporter::sweepLeftovers()
{
    // A running import's hidden WAV and note match the very patterns the sweep removes, so
    // sweeping now could delete its work.
    if (isRunning()) {
        qCInfo(coreLog, "Import: the leftover sweep is skipped while an import runs");
        return;
    }
    sweep(services_.meetingsFolder().url, services_.trash);
}

void AudioImporter::sweep(const QString& folder, const files::Trash& trash)
{
    const auto names = files::listNames(folder);
    if (!names) {
        qCInfo(coreLog, "Import: no leftovers swept: %s", qUtf8Printable(errorLogText(names.error())));
        return;
    }
    // Placements first: they look at whether the WAV still has its hidden name.
    for (const QString& name : *names) {
        if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(kPlacementNote))
            continue;
        // Strips the leading dot and the suffix: ".A.import.pending" has 17 characters and the
        // suffix 15, so mid(1, 1) gives "A". A bare ".import.pending" gives a length of -1, which
        // mid() reads as the whole rest, and the dot check below then rejects it.
        const QString stem = name.mid(1, name.size() - 1 - kPlacementNote.size());
        if (MeetingFiles::isPlainFileName(stem) && !stem.contains(QLatin1Char('.')))
            finishPlacement(MeetingFiles(folder, stem));
    }
    for (const QString& name : *names) {
        if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(AudioImportDecoder::temporarySuffix()))
            continue;
        const QString path = files::joined(folder, name);
        // A compression's folder holds its encoded file; an import's leftovers are files.
        const QFileInfo info(path);
        // A link to a folder is removed as a file, so the folder it points to is not emptied.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            AudioImportDecoder::removeTemporary(path);
        qCInfo(coreLog, "Removed a file an import left unfinished");
    }
    // The same start settles the compressions and removals of recordings cut short.
    MeetingAudio::settleUnfinished(folder, trash);
}

} // namespace vesmar
