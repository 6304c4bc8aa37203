/*
 * Runs one meeting recording at a time and the speech model that can transcribe it live. start()
 * builds a RecordingSession, lists it in the journal and hands it callbacks; the phase is then
 * computed from that session plus the starting and stopping flags. When the session finishes, the
 * journal entry is settled, the setup fields are emptied and the saved meeting is announced. Model
 * loading, downloading and removal are gated by modelState_ and one shared task token, and a model
 * that becomes ready joins a running recording. Journal entries left by interrupted recordings are
 * offered and finished through the same announcement.
 */
#include "RecorderModel.h"

#include "audio/CallLevels.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "base/Text.h"
#include "meetings/MeetingTitle.h"

#include <QLocale>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace vesmar {
namespace {

// Gives the log form of a start error, for example other("disk") for a StartFailure of kind other
// with the text disk. startFailureFrom() also uses it as the text of a failure that has no kind of
// its own.
QString describe(const StartError& error)
{
    struct Visitor {
        QString operator()(const StartFailure& f) const
        {
            // Indexed by the integer value of the kind, so the names must stand in the order in
            // which the enumerators are declared. A kind added in the middle of the enum would
            // shift each name after it.
            static const char* names[] = {"deviceUnavailable", "folderNotWritable", "folderUnreachable", "other",
                                          "permissionDenied"};
            const QString name = QString::fromLatin1(names[int(f.kind)]);
            return f.kind == StartFailure::Kind::permissionDenied ? name : name + QStringLiteral("(\"") + f.text + QStringLiteral("\")");
        }
        QString operator()(const CaptureError& e) const
        {
            switch (e.kind) {
            case CaptureError::Kind::cannotUseDevice: return QStringLiteral("cannotUseDevice(\"") + e.text + QStringLiteral("\")");
            case CaptureError::Kind::permissionDenied: return QStringLiteral("permissionDenied");
            case CaptureError::Kind::deviceNotFound: return QStringLiteral("deviceNotFound");
            }
            // Reached only by a value that is none of the enumerators. The switch has no default,
            // so the compiler can still warn when a new kind is not handled.
            return {};
        }
        QString operator()(const CancellationError&) const { return QStringLiteral("cancelled"); }
    };
    return std::visit(Visitor{}, error);
}

// A refused network access can arrive in three forms, depending on which layer reported it, and
// all three count the same here. downloadEnded() uses the answer to show a refusal instead of a
// failed download.
bool isRefusal(const TranscriberFailure& failure)
{
    if (std::holds_alternative<NetworkRefusal>(failure))
        return true;
    if (const auto* e = std::get_if<TranscriberError>(&failure))
        return *e == TranscriberError::networkRefused;
    if (const auto* e = std::get_if<SpeechEngineError>(&failure))
        return e->kind == SpeechEngineError::Kind::networkDisabled;
    return false;
}

// Only the speech engine's own error kind is recognised here. A cancel flag on the task and a
// future without a result are tested separately in downloadEnded().
bool isCancellation(const TranscriberFailure& failure)
{
    const auto* e = std::get_if<SpeechEngineError>(&failure);
    return e && e->kind == SpeechEngineError::Kind::cancelled;
}

// The default for services_.levelMix. The lambda copies files, because it runs on a pool thread
// after the caller's reference may have gone.
QFuture<void> levelOnPool(const MeetingFiles& files)
{
    return QtConcurrent::run([files] {
        CallLevels::level(CallRecordingFiles::of(files));
    });
}

// Leaves the deletion to the event loop. A session can be replaced while one of its own callbacks
// or signals is still on the stack, and deleting it at once would destroy an object that is still
// running.
struct DeleteLater {
    void operator()(RecordingSession* s) const
    {
        if (s)
            s->deleteLater();
    }
};

} // namespace

// A token for one model load or download. Continuations hold their own shared copy and compare it
// with prepareTask_, so a late one clears only the task it belongs to; the flag tells a download
// that it was cancelled.
struct RecorderModel::PrepareTask {
    bool cancelled = false;
};

// Restores the stored choices by writing the fields directly, so nothing is saved back to the
// defaults. The devices are listed before updateDerived() takes its first snapshot of the computed
// values.
RecorderModel::RecorderModel(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
{
    session_ = decltype(session_)(nullptr, [](RecordingSession* s) { DeleteLater{}(s); });
    if (!services_.levelMix)
        services_.levelMix = levelOnPool;
    language_ = services_.unchosenLanguage;
    if (services_.defaults) {
        // Two fallbacks apply: with no stored code the language stays unchosenLanguage, while a
        // stored code that fromCode() does not know becomes pl.
        if (const auto code = services_.defaults->stringForKey(transcriptLanguageKey))
            language_ = transcriptLanguage::fromCode(*code).value_or(TranscriptLanguage::pl);
        if (const auto text = services_.defaults->stringForKey(consentConfirmedAtKey))
            consentConfirmedAt_ = json::parseDate(*text);
    }
    refreshDevices();
    updateDerived();
}

RecorderModel::~RecorderModel()
{
    // Progress handlers hold their own reference to the link and can outlive the model, so the
    // link is detached before anything else goes.
    link_->detach();
    // The session is released with deleteLater() and outlives this body. Its signals are cut here
    // so that updateDerived() cannot run on a model whose members are being destroyed.
    if (session_)
        disconnect(session_.get(), nullptr, this, nullptr);
}

// An injected now function wins over the clock, and the system time in UTC is the last resort.
// Start times and the consent date both come from here.
QDateTime RecorderModel::now() const
{
    if (services_.now)
        return services_.now();
    return services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
}

// MARK: fields

void RecorderModel::setSelectedDeviceID(const std::optional<QString>& id)
{
    assign(selectedDeviceID_, id, &RecorderModel::selectedDeviceIDChanged);
}

// The code is stored before the change is announced. A running session is not told: the language
// reaches it once, through the config that start() fills, so a change made while recording applies
// to the next one.
void RecorderModel::setLanguage(TranscriptLanguage language)
{
    if (services_.defaults)
        services_.defaults->setString(transcriptLanguageKey, transcriptLanguage::code(language));
    assign(language_, language, &RecorderModel::languageChanged);
}

// The field keeps the text as typed, while the session gets the cleaned form. The session must
// have it before followSetupInJournal(), which reads the title back from there.
// recordingFinished() blanks this field and then reads session->title(), so it relies on the phase
// being neither starting nor recording by then.
void RecorderModel::setTitle(const QString& title)
{
    assign(title_, title, &RecorderModel::titleChanged);
    const Phase p = phase();
    if (session_ && (p == Phase::starting || p == Phase::recording))
        session_->setTitle(MeetingTitle::clean(title));
    followSetupInJournal();
}

void RecorderModel::setGoal(const QString& goal)
{
    assign(goal_, goal, &RecorderModel::goalChanged);
    followSetupInJournal();
}

void RecorderModel::setChosenExtracts(const std::optional<QStringList>& chosen)
{
    assign(chosenExtracts_, chosen, &RecorderModel::chosenExtractsChanged);
    followSetupInJournal();
}

// Copies the title, goal and extract choice into the journal entry of the running recording. It
// does nothing unless a journal, a session and listed files exist and the phase is starting or
// recording, so edits made before a start or after the end leave the journal alone.
void RecorderModel::followSetupInJournal()
{
    const Phase p = phase();
    if (!services_.journal || !session_ || !listedFiles_ || (p != Phase::starting && p != Phase::recording))
        return;
    // What is typed while recording is what a finish after a crash must restore.
    const MeetingFiles files = *listedFiles_;
    const std::optional<QString> title = session_->title();
    const MeetingExtractsPlan plan = MeetingExtractsPlan::make(goal_, chosenExtracts_);
    const auto updated = services_.journal->update([&](QList<RecordingJournal::Entry>& entries) {
        for (RecordingJournal::Entry& entry : entries) {
            // The journal can hold entries of earlier interrupted recordings as well; those keep
            // their own title and plan.
            if (!entry.belongsTo(files))
                continue;
            entry.title = title;
            entry.goal = plan.goal;
            entry.extractPlan = plan.chosen;
        }
    });
    // A failed update is only logged. The recording goes on, and the entry keeps its previous
    // values until a later edit succeeds.
    if (!updated)
        qCWarning(coreLog, "Cannot update the recordings in progress: %s", qPrintable(errorLogText(updated.error())));
}

void RecorderModel::setRecordsCall(bool records)
{
    // Worked out before assign() overwrites recordsCall_. Only the step from off to on lists the
    // apps; setting true twice does not list them again.
    const bool turnedOn = !recordsCall_ && records;
    assign(recordsCall_, records, &RecorderModel::recordsCallChanged);
    if (turnedOn)
        refreshCallApps();
}

void RecorderModel::setCallScope(const CallScope& scope)
{
    assign(callScope_, scope, &RecorderModel::callScopeChanged);
}

void RecorderModel::setModelState(const ModelState& state)
{
    assign(modelState_, state, &RecorderModel::modelStateChanged);
}

// Takes ownership of the pointer; null drops the current session. A finished session stays here
// until the next start, a failed start or forgetMeeting(), which is what keeps the finished phase
// and its outcome readable.
void RecorderModel::setSession(RecordingSession* session)
{
    // The old session lives on until the event loop deletes it, so its signals are cut before it
    // is let go.
    if (session_)
        disconnect(session_.get(), nullptr, this, nullptr);
    session_.reset(session);
    if (session) {
        for (auto signal : {&RecordingSession::isRecordingChanged, &RecordingSession::outcomeChanged,
                            &RecordingSession::elapsedChanged, &RecordingSession::transcriptFailureChanged})
            connect(session, signal, this, &RecorderModel::updateDerived);
    }
    // Every assignment notifies, also of the same value.
    Q_EMIT sessionChanged();
    updateDerived();
}

// Announces the values that are computed rather than stored. Each is compared with the one last
// announced, so frequent elapsed ticks emit nothing while the shown text stays the same. The new
// value is remembered before the signal goes out, so a slot that leads back here does not announce
// it twice.
void RecorderModel::updateDerived()
{
    const Phase p = phase();
    if (p != lastPhase_) {
        lastPhase_ = p;
        Q_EMIT phaseChanged();
    }
    if (canStart() != lastCanStart_) {
        lastCanStart_ = canStart();
        Q_EMIT canStartChanged();
    }
    if (const QString text = elapsedText(); text != lastElapsedText_) {
        lastElapsedText_ = text;
        Q_EMIT elapsedTextChanged();
    }
    if (transcribesLive() != lastTranscribesLive_) {
        lastTranscribesLive_ = transcribesLive();
        Q_EMIT transcribesLiveChanged();
    }
}

// MARK: computed values

RecorderModel::Phase RecorderModel::phase() const
{
    // The order of these tests matters. The starting flag wins even when a session exists, because
    // start() raises it before the session is made and lowers it only after the session's start
    // has settled.
    if (isStarting_)
        return Phase::starting;
    if (!session_)
        return Phase::idle;
    if (session_->outcome())
        return Phase::finished;
    // The stopping flag overrules a session that still reports recording, so the phase changes as
    // soon as a stop is asked for and not when the session gets round to it.
    if (session_->isRecording() && !isStopping_)
        return Phase::recording;
    // What is left is a session without an outcome that is being stopped or no longer records; it
    // counts as stopping until the outcome arrives.
    return Phase::stopping;
}

bool RecorderModel::isBusy() const
{
    return vesmar::isBusy(phase());
}

bool RecorderModel::isRecording(const MeetingFiles& files) const
{
    const std::optional<MeetingFiles> running = recordingFiles();
    return running && running->sameMeeting(files);
}

std::optional<MeetingFiles> RecorderModel::recordingFiles() const
{
    // The starting phase counts before a session has been created, so the pointer is tested as
    // well as the phase.
    if (!isBusy() || !session_)
        return std::nullopt;
    return session_->files();
}

std::optional<RecordingOutcome> RecorderModel::outcome() const
{
    return session_ ? session_->outcome() : std::nullopt;
}

QString RecorderModel::elapsedText() const
{
    return text::elapsedText(session_ ? session_->elapsed() : 0);
}

bool RecorderModel::transcribesLive() const
{
    if (phase() != Phase::recording || !hasLiveTranscript_)
        return false;
    const auto& failure = session_->transcriptFailure();
    // A live file that cannot be written does not end live transcription; any other transcript
    // failure does.
    return !failure || failure->kind == TranscriptFailure::Kind::liveFileNotWritable;
}

// Returns an empty model when there is no transcriber. liveModelOfDrafts() below answers nullopt
// in that case, so the journal can tell no model from an unnamed one.
MeetingRecord::Model RecorderModel::liveModelInfo() const
{
    return services_.transcriber ? services_.transcriber->modelInfo() : MeetingRecord::Model{};
}

std::optional<MeetingRecord::Model> RecorderModel::liveModelOfDrafts() const
{
    return services_.transcriber ? std::optional(services_.transcriber->modelInfo()) : std::nullopt;
}

// MARK: setup and per-meeting state

void RecorderModel::refreshDevices()
{
    // Each listing is a connection to the sound server: it is made here, when the devices
    // changed, and never for a view that reads the list.
    assign(present_, services_.listDevices ? services_.listDevices() : std::vector<AudioInputDevice>{},
           &RecorderModel::currentDevicesChanged);
    // During a recording only present_ follows the hardware. The list to choose from and the
    // selection stand still until a call finds the model no longer busy, such as the one at the
    // end of recordingFinished().
    if (isBusy())
        return;
    assign(devices_, present_, &RecorderModel::devicesChanged);
    const auto listed = [this](const QString& id) {
        return std::any_of(devices_.begin(), devices_.end(), [&](const AudioInputDevice& d) { return d.id == id; });
    };
    if (selectedDeviceID_ && listed(*selectedDeviceID_))
        return;
    // Replaces a selection that is no longer listed: first the device marked as default, then the
    // first one, then none. With A and B listed, B the default and C selected but unplugged, the
    // choice becomes B; without a default it becomes A. With an empty list it is nullopt, and
    // start() then returns at once.
    std::optional<QString> chosen;
    const auto marked = std::find_if(devices_.begin(), devices_.end(), [](const AudioInputDevice& d) { return d.isDefault; });
    if (marked != devices_.end())
        chosen = marked->id;
    else if (!devices_.empty())
        chosen = devices_.front().id;
    setSelectedDeviceID(chosen);
}

void RecorderModel::refreshCallApps()
{
    // The scope was handed to the call source at the start, so neither it nor the list is touched
    // while recording.
    if (isBusy())
        return;
    std::vector<CallApp> apps = services_.listCallApps ? services_.listCallApps() : std::vector<CallApp>{};
    if (const auto& chosen = callScope_.callApp()) {
        // Apps are matched by bundle ID and not by name. A match replaces the stored scope with
        // the fresh entry, so other details that have changed since the choice are picked up.
        const auto running = std::find_if(apps.begin(), apps.end(), [&](const CallApp& a) { return a.bundleID == chosen->bundleID; });
        if (running != apps.end()) {
            setCallScope(CallScope::app(*running));
        } else {
            // Kept although it is not running, so the choice does not vanish from the menu.
            apps.push_back(*chosen);
            const QString locale = QLocale::system().name();
            // Only this branch sorts, since only here was an entry appended out of order. Being
            // stable, the sort keeps entries that compare equal in their listed order.
            std::stable_sort(apps.begin(), apps.end(), [&](const CallApp& a, const CallApp& b) {
                return text::localizedNumericCompare(a.name, b.name, locale) < 0;
            });
        }
    }
    assign(callApps_, apps, &RecorderModel::callAppsChanged);
}

// The time is read once, so the stored date and the one in memory come from the same moment. The
// constructor reads the stored one back on the next launch.
void RecorderModel::confirmConsent()
{
    const QDateTime date = now();
    if (services_.defaults)
        services_.defaults->setString(consentConfirmedAtKey, json::formatDate(date));
    assign(consentConfirmedAt_, std::optional<QDateTime>(date), &RecorderModel::consentConfirmedAtChanged);
}

// Removes only a failure that concerns the folder. Others, such as an unavailable device, stay
// until start() clears them.
void RecorderModel::clearFolderFailure()
{
    if (startFailure_ && startFailure_->isFolderProblem())
        assign(startFailure_, std::optional<StartFailure>(), &RecorderModel::startFailureChanged);
}

// Moves the three places that remember a meeting by its files: the finished session, the list of
// finished interrupted recordings and the finish problems. Each may or may not know the meeting,
// and a signal goes out only where something changed.
void RecorderModel::followRename(const MeetingFiles& from, const MeetingFiles& to)
{
    // A session without an outcome is not renamed here, since it is still working with its own
    // file names.
    if (session_ && session_->outcome() && session_->files().sameMeeting(from))
        session_->followRename(to);
    bool changed = false;
    for (MeetingFiles& files : finishedInterrupted_) {
        if (files.sameMeeting(from)) {
            files = to;
            changed = true;
        }
    }
    if (changed)
        Q_EMIT finishedInterruptedChanged();
    const QString oldKey = finishProblemKey(from);
    if (const auto it = finishProblems_.constFind(oldKey); it != finishProblems_.constEnd()) {
        // Copied out first, because remove() invalidates the iterator it was read through.
        const FinishProblem problem = *it;
        finishProblems_.remove(oldKey);
        finishProblems_.insert(finishProblemKey(to), problem);
        Q_EMIT finishProblemsChanged();
    }
}

// Drops each trace of a meeting, the journal entry included, so it is not offered again as
// interrupted. The meeting being recorded is refused, because its entry is what a finish after a
// crash needs.
void RecorderModel::forgetMeeting(const MeetingFiles& files)
{
    if (isRecording(files))
        return;
    // Only a finished session is let go; dropping it takes the phase back to idle.
    if (session_ && session_->outcome() && session_->files().sameMeeting(files))
        setSession(nullptr);
    if (finishedInterrupted_.removeIf([&](const MeetingFiles& f) { return f.sameMeeting(files); }) > 0)
        Q_EMIT finishedInterruptedChanged();
    if (interrupted_.removeIf([&](const InterruptedRecording& r) { return r.files().sameMeeting(files); }) > 0)
        Q_EMIT interruptedChanged();
    setFinishProblem(finishProblemKey(files), std::nullopt);
    removeFromJournal(files);
}

// Failure is only logged and the callers carry on. The entry then stays in the journal, where a
// later search for interrupted recordings can meet it.
void RecorderModel::removeFromJournal(const MeetingFiles& files)
{
    if (!services_.journal)
        return;
    if (auto removed = services_.journal->remove(files); !removed)
        qCWarning(coreLog, "Cannot update the recordings in progress: %s", qPrintable(errorLogText(removed.error())));
}

// MARK: starting and stopping

StartFailure RecorderModel::startFailureFrom(const StartError& error, const QString& deviceName) const
{
    // Turns any start error into the failure that is shown. A StartFailure passes through
    // unchanged, and capture errors become a permission or a device failure: a device that was not
    // found is reported by its name, one that cannot be used by the text of the capture error.
    if (const auto* failure = std::get_if<StartFailure>(&error))
        return *failure;
    if (const auto* capture = std::get_if<CaptureError>(&error)) {
        switch (capture->kind) {
        case CaptureError::Kind::permissionDenied: return {StartFailure::Kind::permissionDenied, {}};
        case CaptureError::Kind::deviceNotFound: return {StartFailure::Kind::deviceUnavailable, deviceName};
        case CaptureError::Kind::cannotUseDevice: return {StartFailure::Kind::deviceUnavailable, capture->text};
        }
    }
    // Takes whatever has no better kind. A cancellation would end here too, but start() filters it
    // out before calling.
    return {StartFailure::Kind::other, describe(error)};
}

// Does nothing when a recording is in progress or no device is selected. The returned future
// carries no result: it finishes once the start has succeeded or failed, and a failure is read
// from startFailure_.
QFuture<void> RecorderModel::start()
{
    if (isBusy() || !selectedDeviceID_)
        return readyFuture();
    const MeetingsFolder folder = services_.meetingsFolder ? services_.meetingsFolder()
                                                           : MeetingsFolder{MeetingsFolder::defaultURL(), true};
    if (!folder.isReachable()) {
        const QString path = MeetingsFolder::storedPath(folder.url);
        qCWarning(coreLog, "Meetings folder cannot be reached: %s", qUtf8Printable(path));
        // Drops an earlier finished session, so the phase becomes idle and the failure is not
        // shown beside an old outcome. The starting flag is not up yet and needs no reset.
        setSession(nullptr);
        assign(startFailure_, std::optional<StartFailure>(StartFailure{StartFailure::Kind::folderUnreachable, path}),
               &RecorderModel::startFailureChanged);
        return readyFuture();
    }
    // From here the phase is starting, which blocks a second start and freezes the device list.
    // Each way out of the start must lower the flag again, or the model would stay busy.
    assign(isStarting_, true, &RecorderModel::isStartingChanged);
    assign(startFailure_, std::optional<StartFailure>(), &RecorderModel::startFailureChanged);
    // Decided once for this start. If the model becomes ready later, attachLiveTranscriptIfReady()
    // adds the transcript to the running session.
    const bool live = modelState_.kind == ModelState::Kind::ready && services_.transcriber;

    const QString id = *selectedDeviceID_;
    const auto listed = std::find_if(devices_.begin(), devices_.end(), [&](const AudioInputDevice& d) { return d.id == id; });
    // A selected device that is not in the list is still tried, with its ID also serving as the
    // name shown in a failure.
    const AudioInputDevice device = listed != devices_.end() ? *listed : AudioInputDevice{id, id, false};
    std::shared_ptr<AudioSource> source = services_.makeSource ? services_.makeSource(id) : nullptr;
    if (!source) {
        assign(isStarting_, false, &RecorderModel::isStartingChanged);
        qCWarning(coreLog, "Start failed: %s", "no source for the microphone");
        assign(startFailure_, std::optional<StartFailure>(StartFailure{StartFailure::Kind::deviceUnavailable, device.name}),
               &RecorderModel::startFailureChanged);
        return readyFuture();
    }

    RecordingSession::Config config;
    config.folder = folder.url;
    config.language = language_;
    config.source = std::move(source);
    config.transcriber = live ? services_.transcriber : nullptr;
    config.startedAt = now();
    config.finishTimeout = services_.finishTimeout;
    config.limits = services_.limits;
    // Gives the session the device listing and the source factory, so it can open another input by
    // itself. The change comes back through onInputDevice.
    config.recovery = InputRecovery{device, services_.listDevices, services_.makeSource};
    config.createsFolder = folder.createsWhenMissing;
    config.title = MeetingTitle::clean(title_);
    if (recordsCall_ && services_.makeCallSource)
        config.call = services_.makeCallSource(callScope_);
    config.levelMix = services_.levelMix;
    config.zone = services_.zone;
    config.clock = services_.clock;
    config.timer = services_.timer ? services_.timer : &qtTimer_;

    auto* session = new RecordingSession(std::move(config));
    // One holder shared by the finish callback, the start continuation and listedFiles_. When
    // afterStart() writes other file names into it, all of them see the names under which the
    // journal lists the recording.
    auto listedFiles = std::make_shared<MeetingFiles>(session->files());
    // The callbacks are stored in the session, which may outlive the model, and the start may
    // settle after the session was replaced. Guarded pointers turn null in those cases instead of
    // dangling.
    QPointer<RecorderModel> self(this);
    QPointer<RecordingSession> weakSession(session);
    session->onFinish = [self, weakSession, listedFiles] {
        if (self)
            self->recordingFinished(weakSession, listedFiles);
    };
    session->onInputDevice = [self](const AudioInputDevice& now) {
        if (self)
            self->inputDeviceChanged(now);
    };
    setSession(session);
    assign(hasLiveTranscript_, live, &RecorderModel::hasLiveTranscriptChanged);
    listedFiles_ = listedFiles;
    // Listed before the session starts, so an interruption during the start already finds an
    // entry. A failed start takes it out again.
    listInJournal(*session, live, *listedFiles);

    // QPromise can only be moved; the shared pointer lets the continuation finish the same promise
    // whose future is returned.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QString deviceName = device.name;
    whenDone(session->start(), this, [this, weakSession, listedFiles, promise, deviceName](
                                         QFuture<std::expected<void, StartError>> f) {
        const std::expected<void, StartError> result = resultOrCancelled(f);
        if (result) {
            afterStart(weakSession, listedFiles, result);
        } else {
            removeFromJournal(*listedFiles);
            // The session is dropped only if it is still the current one; another may have taken
            // its place while the start was pending.
            if (weakSession && session_.get() == weakSession.data())
                setSession(nullptr);
            assign(hasLiveTranscript_, false, &RecorderModel::hasLiveTranscriptChanged);
            // A cancelled start was asked for, so it leaves no failure behind and only resets the
            // state.
            if (!std::holds_alternative<CancellationError>(result.error())) {
                qCWarning(coreLog, "Start failed: %s", qUtf8Printable(describe(result.error())));
                assign(startFailure_, std::optional<StartFailure>(startFailureFrom(result.error(), deviceName)),
                       &RecorderModel::startFailureChanged);
            }
            // Lowered last, so the phase goes from starting straight to idle with the failure
            // already in place.
            assign(isStarting_, false, &RecorderModel::isStartingChanged);
        }
        promise->finish();
    });
    return promise->future();
}

// Completes a successful start: the journal is brought in line with the files the session really
// uses, then the transcript is attached and the start announced.
void RecorderModel::afterStart(QPointer<RecordingSession> session, std::shared_ptr<MeetingFiles> listedFiles,
                               std::expected<void, StartError>)
{
    if (session && services_.journal && !session->files().sameMeeting(*listedFiles)) {
        // The stem was taken in the meantime and the session claimed the next one: the
        // journal follows, so an interruption names the files that hold the audio.
        const MeetingFiles old = *listedFiles;
        *listedFiles = session->files();
        // The new entry is added before the old one is removed. The other way round, a crash
        // between the two writes would leave the running recording unlisted.
        listInJournal(*session, hasLiveTranscript_, *listedFiles);
        removeFromJournal(old);
    }
    // The model may have become ready while the session was starting. This comes after the journal
    // correction, because setLiveModel() is given the session's current files and needs an entry
    // under those names.
    attachLiveTranscriptIfReady();
    // The handler runs while the starting flag is still up, so a phase read inside it is still
    // starting.
    if (onRecordingStarted && session)
        onRecordingStarted(session->language());
    assign(isStarting_, false, &RecorderModel::isStartingChanged);
}

// The entry names a live model only if this recording has a live transcript at this point;
// attachLiveTranscriptIfReady() fills it in later. A journal that cannot be written is logged and
// does not stop the recording.
void RecorderModel::listInJournal(RecordingSession& session, bool live, const MeetingFiles& files)
{
    if (!services_.journal)
        return;
    const auto entry = RecordingJournal::Entry::of(files, session.startedAt(), transcriptLanguage::code(session.language()),
                                                   live ? std::optional(liveModelInfo()) : std::nullopt, session.title(),
                                                   MeetingExtractsPlan::make(goal_, chosenExtracts_));
    if (auto added = services_.journal->add(entry, services_.zone, liveModelOfDrafts()); !added)
        qCWarning(coreLog, "Cannot list the recording in progress: %s", qPrintable(errorLogText(added.error())));
}

// Runs from the session's finish callback. The order counts: the journal is settled first, the
// plan is saved before the fields are emptied, the meeting is announced, and the devices are
// refreshed last.
void RecorderModel::recordingFinished(QPointer<RecordingSession> session, std::shared_ptr<MeetingFiles> listedFiles)
{
    if (session) {
        const auto& outcome = session->outcome();
        const bool hasFiles = outcome && outcome->files;
        // A recording whose meeting record was not written stays listed, so the next
        // launch offers it as interrupted.
        if (!hasFiles || !session->jsonWriteError())
            removeFromJournal(*listedFiles);
    }
    // Taken before the next lines, which empty the goal and the extract choice it is built from.
    const MeetingExtractsPlan plan = MeetingExtractsPlan::make(goal_, chosenExtracts_);
    // The setup belongs to one meeting, so it is emptied even when nothing was saved. Language,
    // device and call scope stay for the next one.
    setTitle(QString());
    setGoal(QString());
    if (chosenExtracts_)
        setChosenExtracts(std::nullopt);
    setRecordsCall(false);
    // Announced only when the files exist and the record was written. A recording that stayed in
    // the journal is announced later, when finishOneInterrupted() completes it.
    if (session && session->outcome() && session->outcome()->files && !session->jsonWriteError() && onMeetingSaved) {
        SavedMeeting saved{session->files(),
                           session->startedAt(),
                           session->language(),
                           session->renameFailure(),
                           plan,
                           session->title(),
                           SavedMeeting::Stopped{session->outcome()->duration, session->stopReason()}};
        onMeetingSaved(saved);
    }
    // Catches up with devices plugged in or removed during the recording, when the list to choose
    // from stood still.
    refreshDevices();
}

// The session has already moved to this device. Unlike refreshDevices(), this updates the list
// during a recording, so that the new selection can be found in it.
void RecorderModel::inputDeviceChanged(const AudioInputDevice& device)
{
    assign(present_, services_.listDevices ? services_.listDevices() : std::vector<AudioInputDevice>{},
           &RecorderModel::currentDevicesChanged);
    assign(devices_, present_, &RecorderModel::devicesChanged);
    setSelectedDeviceID(device.id);
}

// Acts only in the recording phase. The flag it raises ends that phase, so a second call gets a
// finished future at once and does not wait for the first stop.
QFuture<void> RecorderModel::stop()
{
    if (!session_ || phase() != Phase::recording)
        return readyFuture();
    assign(isStopping_, true, &RecorderModel::isStoppingChanged);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    whenDone(session_->stop(), this, [this, promise](QFuture<RecordingOutcome>) {
        assign(isStopping_, false, &RecorderModel::isStoppingChanged);
        promise->finish();
    });
    return promise->future();
}

// Accepts any busy phase, so a recording that is still starting is stopped as well, and passes the
// reason on to the session for the saved meeting.
QFuture<void> RecorderModel::stopForSleep()
{
    const Phase p = phase();
    if (!session_ || !vesmar::isBusy(p))
        return readyFuture();
    qCInfo(coreLog, "The system goes to sleep; stopping the recording");
    assign(isStopping_, true, &RecorderModel::isStoppingChanged);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Guarded, because the session may be replaced or deleted before the stop completes and the
    // log line below still asks for its outcome.
    QPointer<RecordingSession> session(session_.get());
    whenDone(session_->stop(StopReason::sleep), this, [this, promise, session](QFuture<RecordingOutcome>) {
        assign(isStopping_, false, &RecorderModel::isStoppingChanged);
        const bool filesKept = session && session->outcome() && session->outcome()->files;
        const std::optional<MeetingJSON::Failure> jsonError = session ? session->jsonWriteError() : std::nullopt;
        qCInfo(coreLog, "Stop for sleep finished; files kept: %s, JSON written: %s %s", filesKept ? "true" : "false",
               jsonError ? "false" : "true", qUtf8Printable(jsonError ? errorLogText(*jsonError) : QString()));
        promise->finish();
    });
    return promise->future();
}

// Checks no phase: whatever session exists is told to stop, and the future finishes when that stop
// does. Without a session it is finished at once.
QFuture<void> RecorderModel::stopForQuit()
{
    // The flag is read by downloadEnded() once the transcriber returns; the future returned here
    // does not wait for that.
    if (prepareTask_)
        prepareTask_->cancelled = true;
    assign(isStopping_, true, &RecorderModel::isStoppingChanged);
    if (!session_) {
        assign(isStopping_, false, &RecorderModel::isStoppingChanged);
        return readyFuture();
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    whenDone(session_->stop(), this, [this, promise](QFuture<RecordingOutcome>) {
        assign(isStopping_, false, &RecorderModel::isStoppingChanged);
        promise->finish();
    });
    return promise->future();
}

// The selection is not changed here. It follows when the session reports the new input through
// onInputDevice, so it names a device that is really in use.
void RecorderModel::switchDevice(const QString& deviceID)
{
    if (phase() != Phase::recording || !session_)
        return;
    // The session does nothing when it records from that device and no rebuild runs.
    session_->switchInput(deviceID);
}

// MARK: the live speech model

Transcriber::Progress RecorderModel::progressHandler()
{
    // Captures the link and not this, so the transcriber may keep the handler for longer than the
    // model lives.
    return [link = link_](double x) {
        // NaN has to be caught first, because std::clamp compares and would hand it back
        // unchanged. So 1.3 becomes 1, -0.2 becomes 0 and NaN becomes 0.
        const double fraction = std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
        link->post([fraction](RecorderModel& self) { self.applyProgress(fraction); });
    };
}

// A fraction counts only while the model is loading or downloading. A late report that arrives
// after ready or failed is dropped and cannot bring the old state back.
void RecorderModel::applyProgress(double fraction)
{
    if (modelState_.kind == ModelState::Kind::preparing)
        setModelState(ModelState::preparing(fraction));
    else if (modelState_.kind == ModelState::Kind::downloading)
        setModelState(ModelState::downloading(fraction));
}

// Loads a model that is on disk, one task at a time. The problem of an earlier download is carried
// along, so the states set on the way out still tell why a download ended badly.
void RecorderModel::prepareSpeechModel(std::optional<DownloadProblem> problem)
{
    if (prepareTask_ || !services_.transcriber)
        return;
    if (!services_.transcriber->modelPresent()) {
        setModelState(ModelState::notDownloaded(problem));
        return;
    }
    setModelState(ModelState::preparing());
    auto task = std::make_shared<PrepareTask>();
    prepareTask_ = task;
    whenDone(services_.transcriber->prepare(progressHandler()), this,
             [this, task, problem](QFuture<Transcriber::Result<void>> f) {
        // A future that ended without a result is read as a cancellation; calling result() on it
        // would not be valid.
        const Transcriber::Result<void> result = f.resultCount()
            ? f.result()
            : Transcriber::Result<void>(std::unexpected(SpeechEngineError{SpeechEngineError::Kind::cancelled, {}}));
        if (result) {
            setModelState(ModelState::ready());
            if (prepareTask_ == task)
                prepareTask_.reset();
            // A recording started before the model was ready gets its live transcript from here
            // on.
            attachLiveTranscriptIfReady();
            return;
        }
        if (prepareTask_ == task)
            prepareTask_.reset();
        const auto* error = std::get_if<TranscriberError>(&result.error());
        // The engine can report the model as missing although the check above found it. That leads
        // back to the download offer and not to failed, which stands for a model that is there but
        // does not load.
        if (error && *error == TranscriberError::modelMissing) {
            qCInfo(coreLog, "Speech model not on this computer; it waits for the download button");
            setModelState(ModelState::notDownloaded(problem));
            return;
        }
        qCWarning(coreLog, "Speech model does not load: %s %s", qPrintable(errorLogText(result.error())),
                   qUtf8Printable(logPrivate(describe(result.error()))));
        setModelState(ModelState::failed(problem));
    });
}

// The flag again asks for a fresh download over an existing model. A failed state accepts both
// values, a model not yet downloaded accepts only false, and any other state ignores the call.
void RecorderModel::downloadSpeechModel(bool again)
{
    if (prepareTask_ || !services_.transcriber)
        return;
    // Remembered now, because the state is overwritten before the download starts and
    // finishDownload() has to know where it came from.
    bool fromFailed = false;
    if (modelState_.kind == ModelState::Kind::failed)
        fromFailed = true;
    else if (!(modelState_.kind == ModelState::Kind::notDownloaded && !again))
        return;
    setModelState(ModelState::downloading());
    auto task = std::make_shared<PrepareTask>();
    prepareTask_ = task;
    whenDone(services_.transcriber->download(again, progressHandler()), this,
             [this, task, fromFailed, again](QFuture<Transcriber::Result<void>> f) {
        downloadEnded(task, fromFailed, again,
                      f.resultCount() ? std::optional<Transcriber::Result<void>>(f.result()) : std::nullopt);
    });
}

// Sorts the end of a download into success, cancellation, refusal or failure. An empty result
// stands for a future that ended without one.
void RecorderModel::downloadEnded(const std::shared_ptr<PrepareTask>& task, bool fromFailed, bool again,
                                  std::optional<Transcriber::Result<void>> result)
{
    // Cleared before anything else, since prepareSpeechModel() returns at once while a task is set
    // and the downloaded model would never be loaded.
    if (prepareTask_ == task)
        prepareTask_.reset();
    if (result && *result) {
        if (task->cancelled) {
            qCInfo(coreLog, "Speech model download cancelled");
            return finishDownload(fromFailed, again, std::nullopt);
        }
        // Success alone is not trusted: the model must also be found on disk, otherwise the
        // download counts as failed.
        if (services_.transcriber->modelPresent())
            return prepareSpeechModel(std::nullopt);
        qCWarning(coreLog, "Speech model download ended without the whole model");
        return setModelState(ModelState::notDownloaded(DownloadProblem::failed));
    }
    // The empty result is tested before it is dereferenced, so the order of these conditions must
    // stay.
    if (task->cancelled || !result || isCancellation(result->error())) {
        qCInfo(coreLog, "Speech model download cancelled");
        return finishDownload(fromFailed, again, std::nullopt);
    }
    if (isRefusal(result->error())) {
        qCInfo(coreLog, "Speech model download refused before it reached the network");
        return finishDownload(fromFailed, again, DownloadProblem::refused);
    }
    qCWarning(coreLog, "Speech model not downloaded: %s %s", qPrintable(errorLogText(result->error())),
               qUtf8Printable(logPrivate(describe(result->error()))));
    finishDownload(fromFailed, again, DownloadProblem::failed);
}

// Picks the state after a download that brought no new model. Without a model on disk it is not
// downloaded, with the problem attached. After a cancelled attempt from failed with again false
// and the model present, it is failed again; with again true the model on disk is loaded once
// more.
void RecorderModel::finishDownload(bool fromFailed, bool again, std::optional<DownloadProblem> problem)
{
    if (!services_.transcriber->modelPresent())
        return setModelState(ModelState::notDownloaded(problem));
    // A model that did not load stays as it was unless it was downloaded again.
    if (fromFailed && !again)
        return setModelState(ModelState::failed(problem));
    prepareSpeechModel(problem);
}

// Only marks a download. A running preparation uses the same prepareTask_ and is left alone, which
// is why the state is tested too.
void RecorderModel::cancelSpeechModelDownload()
{
    // The download ends through its cancelled branch once the transcriber returns.
    if (modelState_.kind == ModelState::Kind::downloading && prepareTask_)
        prepareTask_->cancelled = true;
}

// An empty answer means that the model was moved. A model that is not there, or one in use, is
// answered at once without touching the state.
QFuture<std::optional<ModelRemovalFailure>> RecorderModel::moveSpeechModelToTrash(files::Trash trash)
{
    using Answer = std::optional<ModelRemovalFailure>;
    if (!services_.transcriber || !services_.transcriber->modelPresent())
        return readyFuture(Answer(ModelRemovalFailure{ModelRemovalFailure::NotMoved{}}));
    if (const auto block = speechModelRemovalBlock())
        return readyFuture(Answer(ModelRemovalFailure{ModelRemovalFailure::Blocked{*block}}));
    // Kept so that a failed move restores the exact state, with any problem it carried.
    const ModelState before = modelState_;
    // Also works as a lock: while the state is preparing, speechModelRemovalBlock() answers inUse
    // and downloadSpeechModel() ignores its calls.
    setModelState(ModelState::preparing());
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    whenDone(services_.transcriber->moveToTrash(std::move(trash)), this,
             [this, before, promise](QFuture<Transcriber::Result<void>> f) {
        const bool moved = f.resultCount() && f.result();
        if (moved) {
            setModelState(ModelState::notDownloaded());
            promise->addResult(Answer());
        } else {
            // Stays empty when the operation ended without a result. That is logged as a
            // cancellation and answered as not moved.
            const auto error = f.resultCount() ? std::optional(f.result().error()) : std::nullopt;
            qCWarning(coreLog, "Cannot move the speech model to the Trash: %s",
                       qPrintable(error ? errorLogText(*error) : errorLogText(CancellationError{})));
            setModelState(before);
            // A trash operation that refuses a symbolic link reports ELOOP, as O_NOFOLLOW does.
            const auto* posix = error ? std::get_if<PosixError>(&*error) : nullptr;
            if (posix && posix->code == ELOOP)
                promise->addResult(Answer(ModelRemovalFailure{ModelRemovalFailure::IsLink{}}));
            else
                promise->addResult(Answer(ModelRemovalFailure{ModelRemovalFailure::NotMoved{}}));
        }
        promise->finish();
    });
    return promise->future();
}

// Downloading is tested first, because prepareTask_ is set during a download too and the more
// general inUse would hide it.
std::optional<ModelRemovalBlock> RecorderModel::speechModelRemovalBlock() const
{
    if (modelState_.kind == ModelState::Kind::downloading)
        return ModelRemovalBlock::downloading;
    if (isBusy() || (importIsRunning && importIsRunning()) || prepareTask_
        || modelState_.kind == ModelState::Kind::preparing)
        return ModelRemovalBlock::inUse;
    return std::nullopt;
}

qint64 RecorderModel::speechModelBytes() const
{
    return services_.transcriber ? services_.transcriber->downloadBytes() : 0;
}

std::optional<ImportBlocker> RecorderModel::importBlocker() const
{
    return importBlockerFor(isBusy(), modelState_);
}

// Called both when a start completes and when the model becomes ready, whichever comes last. The
// flag keeps it from attaching twice, and the session may still refuse.
void RecorderModel::attachLiveTranscriptIfReady()
{
    if (!session_ || hasLiveTranscript_ || modelState_.kind != ModelState::Kind::ready || !services_.transcriber)
        return;
    if (!session_->startLiveTranscript(services_.transcriber)) {
        qCInfo(coreLog, "The model is ready; the recording takes no live transcript now");
        return;
    }
    // Set only after the session has accepted, since transcribesLive() relies on it.
    assign(hasLiveTranscript_, true, &RecorderModel::hasLiveTranscriptChanged);
    if (!services_.journal)
        return;
    // The entry was added without a model, so it gets one now. If this fails, the transcript goes
    // on and only the entry lacks the model.
    if (auto set = services_.journal->setLiveModel(liveModelInfo(), session_->files()); !set)
        qCWarning(coreLog, "Cannot list the live model of the recording in progress: %s",
                   qPrintable(errorLogText(set.error())));
}

// MARK: interrupted recordings

void RecorderModel::raiseMeetingFilesChanged()
{
    // The counter gives a new value each time, so two changes in a row can be told apart.
    ++meetingFilesChanged_;
    Q_EMIT meetingFilesChangedChanged();
}

// The one place that sets or, with nullopt, removes a problem. Setting the same value again emits
// nothing.
void RecorderModel::setFinishProblem(const QString& key, std::optional<FinishProblem> problem)
{
    const auto it = finishProblems_.constFind(key);
    const std::optional<FinishProblem> current = it == finishProblems_.constEnd() ? std::nullopt : std::optional(*it);
    if (current == problem)
        return;
    if (problem)
        finishProblems_.insert(key, *problem);
    else
        finishProblems_.remove(key);
    Q_EMIT finishProblemsChanged();
}

// Not done while busy, because the running recording has a journal entry too and must not be
// offered as interrupted. Recovery comes before the listing, so entries it restores are part of
// the offer.
void RecorderModel::findInterrupted()
{
    if (!services_.journal || isBusy())
        return;
    if (const int removed = services_.journal->sweepWriteLeftovers(made_))
        qCInfo(coreLog, "Removed %d half-written lists of recordings in progress", removed);
    if (services_.meetingsFolder)
        services_.journal->recoverDamagedOrMissing(services_.meetingsFolder().url, services_.zone,
                                                   transcriptLanguage::code(language_), liveModelOfDrafts());
    assign(interrupted_, services_.journal->interruptedRecordings(), &RecorderModel::interruptedChanged);
    if (!interrupted_.isEmpty())
        qCInfo(coreLog, "Interrupted recordings found: %lld", static_cast<long long>(interrupted_.size()));
}

// Withdraws the offer only. The journal keeps its entries, so a later findInterrupted() can bring
// them back.
void RecorderModel::dismissInterrupted()
{
    assign(interrupted_, QList<InterruptedRecording>(), &RecorderModel::interruptedChanged);
}

void RecorderModel::finishAllInterrupted()
{
    assign(interruptedFinishFailed_, false, &RecorderModel::interruptedFinishFailedChanged);
    // Looped over as a copy, because finishing one recording emits signals and calls
    // onMeetingSaved, and a handler may change interrupted_ meanwhile.
    const QList<InterruptedRecording> offered = interrupted_;
    for (const InterruptedRecording& recording : offered) {
        // Checked again: the recording may have been saved or finished since the offer.
        const auto current = services_.journal ? services_.journal->checkEntry(recording.entry) : std::optional(recording);
        if (!current)
            continue;
        // One failure raises the flag and the loop goes on with the rest. A recording that turns
        // out to be already saved is no failure.
        if (finishOneInterrupted(*current) == FinishOne::failed)
            assign(interruptedFinishFailed_, true, &RecorderModel::interruptedFinishFailedChanged);
    }
    // The whole offer is cleared, failures included; the flag is what remains to tell of them.
    assign(interrupted_, QList<InterruptedRecording>(), &RecorderModel::interruptedChanged);
}

// Finishes one chosen meeting and works from a fresh journal listing, not from the offer, which
// may be out of date. Any earlier problem of that meeting is cleared first.
void RecorderModel::finishInterrupted(const MeetingFiles& files)
{
    if (!services_.journal || isBusy())
        return;
    const QString key = finishProblemKey(files);
    setFinishProblem(key, std::nullopt);
    const QList<InterruptedRecording> now = services_.journal->interruptedRecordings();
    const auto found = std::find_if(now.begin(), now.end(), [&](const InterruptedRecording& r) { return r.files().sameMeeting(files); });
    const auto removeOffered = [&] {
        if (interrupted_.removeIf([&](const InterruptedRecording& r) { return r.files().sameMeeting(files); }) > 0)
            Q_EMIT interruptedChanged();
    };
    const FinishOne result = found != now.end() ? finishOneInterrupted(*found) : FinishOne::notInterrupted;
    // Covers both a meeting that the journal no longer lists and one that finish() found already
    // saved. Nothing was written here, but the files are announced as changed because the caller's
    // picture of them was out of date.
    if (result == FinishOne::notInterrupted) {
        qCInfo(coreLog, "A recording chosen for finishing is no longer interrupted");
        setFinishProblem(key, FinishProblem::notInterrupted);
        removeOffered();
        raiseMeetingFilesChanged();
        return;
    }
    if (result == FinishOne::failed)
        setFinishProblem(key, FinishProblem::failed);
    removeOffered();
}

std::optional<FinishProblem> RecorderModel::finishProblem(const MeetingFiles& files) const
{
    const auto it = finishProblems_.constFind(finishProblemKey(files));
    return it == finishProblems_.constEnd() ? std::nullopt : std::optional(*it);
}

void RecorderModel::clearFinishProblem(const MeetingFiles& files)
{
    setFinishProblem(finishProblemKey(files), std::nullopt);
}

// Completes the files through the journal and announces the meeting as recordingFinished() does.
// The caller decides how a failure or an already saved recording is shown.
RecorderModel::FinishOne RecorderModel::finishOneInterrupted(const InterruptedRecording& recording)
{
    if (!services_.journal) {
        qCWarning(coreLog, "Cannot finish an interrupted recording: the model keeps no list of recordings in progress");
        return FinishOne::failed;
    }
    const auto finished = services_.journal->finish(recording);
    if (!finished) {
        qCWarning(coreLog, "Cannot finish an interrupted recording: %s %s", qPrintable(errorLogText(finished.error())),
                   qUtf8Printable(logPrivate(describe(finished.error()))));
        return FinishOne::failed;
    }
    if (*finished == RecordingJournal::FinishResult::alreadySaved)
        return FinishOne::notInterrupted;
    const MeetingFiles files = recording.files();
    // Noted and signalled before onMeetingSaved runs, so its handler already finds the meeting
    // among the finished ones.
    finishedInterrupted_.append(files);
    Q_EMIT finishedInterruptedChanged();
    raiseMeetingFilesChanged();
    const auto language = transcriptLanguage::fromCode(recording.entry.language);
    // The files are complete by now, so the result is still finished; without a known language
    // only the announcement is left out.
    if (!language) {
        qCWarning(coreLog, "A finished recording has a language Vesmar does not know; no final pass is queued");
        return FinishOne::finished;
    }
    // The rename failure, the title and the stop details are left empty, because no session exists
    // that could supply them. The plan comes from the journal entry, which followSetupInJournal()
    // kept current while recording.
    if (onMeetingSaved)
        onMeetingSaved(SavedMeeting{files, recording.entry.startedAt, *language, std::nullopt, recording.entry.plan(),
                                    std::nullopt, std::nullopt});
    return FinishOne::finished;
}

} // namespace vesmar
