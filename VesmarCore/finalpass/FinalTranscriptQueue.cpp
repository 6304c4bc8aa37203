#include "finalpass/FinalTranscriptQueue.h"

#include "audio/MeetingAudio.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/OwnThread.h"
#include "base/Tasks.h"
#include "finalpass/FinalAudio.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingRename.h"
#include "meetings/MeetingsFolder.h"
#include "network/NetworkGate.h"

#include <QSet>

namespace vesmar {

FinalTranscriptQueue::FinalTranscriptQueue(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
{
    if (!services_.readAudio)
        services_.readAudio = [](const QString& path) { return FinalAudio::read(path, nullptr); };
    if (!services_.recordingLength)
        services_.recordingLength = [](const QString& path) { return MeetingAudio::duration(path, nullptr); };
    if (!services_.now)
        services_.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!services_.isOffline)
        services_.isOffline = [] { return true; };
    if (!services_.needsWarning)
        services_.needsWarning = [](const SendRequest&) { return true; };
    if (!services_.savedServer)
        services_.savedServer = [](const ServerTarget& target) { return std::optional(target); };
}

FinalTranscriptQueue::~FinalTranscriptQueue()
{
    link_->detach();
    if (task_)
        task_->cancel();
}

QFuture<void> FinalTranscriptQueue::idle() const
{
    return whenAllEnd({passThread_, unloading_});
}

// MARK: observed state

void FinalTranscriptQueue::setPasses(QList<Pass> passes)
{
    if (passes == passes_)
        return;
    passes_ = std::move(passes);
    Q_EMIT passesChanged();
}

void FinalTranscriptQueue::setOffered(QList<FinalPassJob> offered)
{
    if (offered == offered_)
        return;
    offered_ = std::move(offered);
    Q_EMIT offeredChanged();
}

void FinalTranscriptQueue::setOfferLost(bool lost)
{
    if (lost == offerLost_)
        return;
    offerLost_ = lost;
    Q_EMIT offerLostChanged();
}

void FinalTranscriptQueue::setEngineBusy(bool busy)
{
    if (busy == engineBusy_)
        return;
    engineBusy_ = busy;
    Q_EMIT engineBusyChanged();
}

FinalTranscriptQueue::Pass* FinalTranscriptQueue::findPass(const QString& id)
{
    for (Pass& p : passes_) {
        if (p.id() == id)
            return &p;
    }
    return nullptr;
}

const FinalTranscriptQueue::Pass* FinalTranscriptQueue::findPass(const QString& id) const
{
    return const_cast<FinalTranscriptQueue*>(this)->findPass(id);
}

void FinalTranscriptQueue::setState(const QString& id, const FinalPassState& state)
{
    Pass* p = findPass(id);
    if (!p || p->state == state)
        return;
    p->state = state;
    Q_EMIT passesChanged();
}

// MARK: lookups

std::optional<FinalTranscriptQueue::Pass> FinalTranscriptQueue::runningPass() const
{
    for (const Pass& p : passes_) {
        if (p.state.is<FinalPassState::Running>())
            return p;
    }
    return std::nullopt;
}

std::optional<FinalTranscriptQueue::Pass> FinalTranscriptQueue::pass(const MeetingFiles& files) const
{
    for (auto it = passes_.crbegin(); it != passes_.crend(); ++it) {
        if (it->job.files().sameMeeting(files))
            return *it;
    }
    return std::nullopt;
}

std::optional<double> FinalTranscriptQueue::timeLeft(const Pass& pass) const
{
    const auto* running = std::get_if<FinalPassState::Running>(&pass.state.value);
    if (!running)
        return std::nullopt;
    const auto* transcribing = std::get_if<FinalPassStage::Transcribing>(&running->stage.value);
    if (!transcribing || !pass.transcribingSince)
        return std::nullopt;
    const double p = transcribing->progress;
    if (!(p >= 0.01 && p < 1))
        return std::nullopt;
    const double elapsed = double(pass.transcribingSince->msecsTo(services_.now())) / 1000.0;
    if (elapsed < 5)
        return std::nullopt;
    return (1 - p) * elapsed / p;
}

bool FinalTranscriptQueue::hasModel(FinalModel model) const
{
    (void)modelsGeneration();
    return services_.models && services_.models->isDownloaded(model);
}

bool FinalTranscriptQueue::isDeleting(const MeetingFiles& files) const
{
    return std::any_of(deleting_.begin(), deleting_.end(), [&](const MeetingFiles& f) { return f.sameMeeting(files); });
}

bool FinalTranscriptQueue::usesFiles(const MeetingFiles& files) const
{
    return (engineFiles_ && engineFiles_->sameMeeting(files)) ||
           std::any_of(held_.begin(), held_.end(), [&](const MeetingFiles& f) { return f.sameMeeting(files); }) ||
           isDeleting(files);
}

bool FinalTranscriptQueue::isRunning(const QString& id) const
{
    const Pass* p = findPass(id);
    return p && p->state.is<FinalPassState::Running>();
}

std::optional<SendRequest> FinalTranscriptQueue::sendRequest(const FinalPassJob& job) const
{
    const double length = services_.recordingLength(job.audio()).value_or(0);
    return job.sendRequest(length);
}

std::optional<SendRequest> FinalTranscriptQueue::sendRequest(const QString& id) const
{
    const Pass* p = findPass(id);
    return p ? sendRequest(p->job) : std::nullopt;
}

// MARK: advancing

void FinalTranscriptQueue::listKeptPasses()
{
    bool changed = false;
    for (Pass& p : passes_) {
        if (!p.keepNotListed)
            continue;
        if (p.state.is<FinalPassState::Done>() || p.state.is<FinalPassState::Cancelled>()) {
            p.keepNotListed = false;
            changed = true;
            continue;
        }
        if (services_.journal && !services_.journal->add(p.job))
            continue;
        qCInfo(coreLog, "A final pass kept on this Mac is now listed");
        p.keepNotListed = false;
        changed = true;
    }
    if (changed)
        Q_EMIT passesChanged();
}

void FinalTranscriptQueue::park(const FinalPassJob& job, const FinalPassState& state)
{
    consented_.remove(job.id());
    setState(job.id(), state);
    advance();
}

void FinalTranscriptQueue::advance()
{
    listKeptPasses();
    if (task_)
        return;
    Pass* chosen = nullptr;
    for (Pass& p : passes_) {
        if (p.state.is<FinalPassState::Waiting>() &&
            !std::any_of(held_.begin(), held_.end(), [&](const MeetingFiles& f) { return f.sameMeeting(p.job.files()); })) {
            chosen = &p;
            break;
        }
    }
    if (!chosen) {
        if (services_.transcriber)
            unloading_ = services_.transcriber->unload();
        return;
    }
    if (!chosen->job.server()) {
        if (!services_.models || !services_.models->isDownloaded(chosen->job.model())) {
            qCInfo(coreLog, "Final pass waits for the model %s", qPrintable(finalModel::folderName(chosen->job.model())));
            return park(chosen->job, FinalPassState::needsModel());
        }
        return start(*chosen);
    }
    const std::optional<ServerTarget> saved =
        services_.savedServer ? services_.savedServer(*chosen->job.server()) : std::nullopt;
    if (!saved) {
        qCInfo(coreLog, "Final pass not started: its model or server is no longer saved");
        return park(chosen->job, FinalPassState::failed({FinalPassFailure::Kind::serverRemoved}));
    }
    if (*saved != *chosen->job.server()) {
        chosen->job = chosen->job.withServer(*saved);
        Q_EMIT passesChanged();
    }
    const FinalPassJob job = chosen->job;
    if (ThisMac::isTarget(job.server()->server.address))
        return start(*chosen);
    if (!job.server()->offMacModel()) {
        qCWarning(coreLog, "Final pass not started: a server off this Mac without a model to warn about");
        return park(job, FinalPassState::failed({FinalPassFailure::Kind::serverUnusable}));
    }
    if (services_.isOffline && services_.isOffline()) {
        qCInfo(coreLog, "Final pass on a model off this Mac not started: offline mode is on");
        return park(job, FinalPassState::failed({FinalPassFailure::Kind::offline}));
    }
    const auto request = sendRequest(job);
    if (!request) {
        qCWarning(coreLog, "Final pass not started: a server off this Mac without a request to warn about");
        return park(job, FinalPassState::failed({FinalPassFailure::Kind::serverUnusable}));
    }
    const auto consentedKey = consented_.constFind(job.id());
    const bool consentHolds = consentedKey != consented_.constEnd() && *consentedKey == request->silenceKey();
    if (!consentHolds &&
        (chosen->asksAnyway || !services_.needsWarning || services_.needsWarning(*request))) {
        qCInfo(coreLog, "Final pass waits for consent to send the recording off this Mac");
        return park(job, FinalPassState::needsConsent());
    }
    start(*chosen);
}

void FinalTranscriptQueue::start(Pass& pass)
{
    const FinalPassJob job = pass.job;
    const QString id = job.id();
    consented_.remove(id);
    setState(id, FinalPassState::running(FinalPassStage::loadingModel()));

    CancellationToken token;
    task_ = token;
    const auto link = link_;
    const FinalTranscriber::Progress progress = [link, id](const FinalPassStage& stage) {
        link->post([id, stage](FinalTranscriptQueue& self) { self.setStage(id, stage); });
    };
    std::shared_ptr<FinalTranscriber> transcriber = services_.transcriber;
    std::shared_ptr<ModelServerConnection> servers = services_.servers;
    ReadAudio readAudio = services_.readAudio;
    // A thread of its own: the pass waits for the engine or the server all along.
    passThread_ = runOnOwnThread(QStringLiteral("vesmar.final"), [link, job, transcriber, servers, readAudio,
                                                                   progress, token] {
        auto outcome = runPass(job, *transcriber, servers.get(), readAudio, progress, token);
        link->post([job, outcome = std::move(outcome)](FinalTranscriptQueue& self) mutable {
            self.finishPass(job, std::move(outcome));
        });
    });
    setEngineBusy(true);
    engineFiles_ = job.files();
}

void FinalTranscriptQueue::setStage(const QString& id, const FinalPassStage& stage)
{
    if (!isRunning(id))
        return;
    Pass* p = findPass(id);
    bool changed = false;
    if (std::holds_alternative<FinalPassStage::Transcribing>(stage.value) && !p->transcribingSince) {
        p->transcribingSince = services_.now();
        changed = true;
    }
    const FinalPassState state = FinalPassState::running(stage);
    if (p->state != state) {
        p->state = state;
        changed = true;
    }
    if (changed)
        Q_EMIT passesChanged();
}

// MARK: cancelling and unlisting

void FinalTranscriptQueue::cancel(const QString& id)
{
    const Pass* p = findPass(id);
    if (!p || !p->state.inProgress())
        return;
    const bool wasRunning = isRunning(id);
    const MeetingFiles files = p->job.files();
    consented_.remove(id);
    setState(id, FinalPassState::cancelled());
    unlist(files);
    if (wasRunning && task_)
        task_->cancel();
}

void FinalTranscriptQueue::unlist(const MeetingFiles& files)
{
    if (!services_.journal)
        return;
    if (auto updated = services_.journal->list.update(FinalPassJournal::removeMeeting(files)); !updated)
        qCWarning(coreLog, "Cannot update the final passes listed: %s", qPrintable(errorLogText(updated.error())));
}

void FinalTranscriptQueue::modelsChanged()
{
    bool changed = false;
    for (Pass& p : passes_) {
        if (p.state.is<FinalPassState::NeedsModel>()) {
            p.state = FinalPassState::waiting();
            changed = true;
        }
    }
    if (changed)
        Q_EMIT passesChanged();
    advance();
}

// MARK: enqueuing and consent

bool FinalTranscriptQueue::listPass(const FinalPassJob& job)
{
    if (!services_.journal)
        return true;
    auto added = services_.journal->add(job);
    if (added)
        return true;
    if (job.keptOnThisMac())
        qCWarning(coreLog,
                   "Cannot list the final pass with its keep on this Mac; a later run asks first until it is written: %s",
                   qPrintable(errorLogText(added.error())));
    else
        qCWarning(coreLog, "Cannot list the final pass: %s", qPrintable(errorLogText(added.error())));
    return false;
}

bool FinalTranscriptQueue::enqueue(const FinalPassJob& given)
{
    FinalPassJob job = given;
    if (files::exists(job.files().transcript()) || isDeleting(job.files()))
        return false;

    bool keepRecorded = false;
    bool startedBeforeDamage = false;
    if (services_.journal) {
        auto read = services_.journal->readOrMoveAside();
        if (!read) {
            qCWarning(coreLog, "Cannot read final-transcripts-pending.json; passes on a server ask first in this run: %s",
                       qPrintable(errorLogText(read.error())));
            listReadFailed_ = true;
        } else {
            const QString folder = RecordingJournal::folderText(job.files().folder());
            const bool kept = std::any_of(read->entries.begin(), read->entries.end(), [&](const RecordingJournal::Entry& e) {
                return (e.stem == job.files().stem() || (e.renamingTo && *e.renamingTo == job.files().stem())) &&
                       e.folder == folder && e.keepOnThisMac.value_or(false);
            });
            if (kept) {
                if (!job.keptOnThisMac()) {
                    qCInfo(coreLog, "A final pass stays on this Mac, where the user moved it");
                    job = job.keptHere();
                }
                keepRecorded = true;
            } else if (const auto mark = services_.journal->damagedAt()) {
                startedBeforeDamage = job.startedAt() < *mark;
            }
        }
    }
    const bool asksAnyway = job.server() && (startedBeforeDamage || listReadFailed_);
    if (asksAnyway)
        qCInfo(coreLog, "A final pass on a server asks first: the list cannot say whether it was kept here");

    QList<Pass> passes = passes_;
    for (qsizetype i = 0; i < passes.size(); ++i) {
        if (passes[i].id() != job.id())
            continue;
        if (passes[i].state.inProgress())
            return false;
        passes.removeAt(i);
        break;
    }
    consented_.remove(job.id());
    const bool listed = listPass(job);
    const bool keepNotListed = job.keptOnThisMac() && !keepRecorded && !listed;
    if (keepNotListed && services_.journal)
        services_.journal->markDamaged();
    passes.append(Pass{job, FinalPassState::waiting(), std::nullopt, std::nullopt, asksAnyway, keepNotListed});
    setPasses(std::move(passes));

    QList<FinalPassJob> offered = offered_;
    offered.removeIf([&](const FinalPassJob& o) { return o.files().sameMeeting(job.files()); });
    setOffered(std::move(offered));
    setAside_.removeIf([&](const FinalPassJob& o) { return o.files().sameMeeting(job.files()); });
    advance();
    return true;
}

bool FinalTranscriptQueue::consent(const QString& id)
{
    const Pass* p = findPass(id);
    if (!p || !p->state.is<FinalPassState::NeedsConsent>()) {
        qCInfo(coreLog, "Consent ignored: the pass does not wait for it");
        return false;
    }
    const auto request = sendRequest(p->job);
    if (!request) {
        qCWarning(coreLog, "Consent ignored: the pass has no request to warn about");
        return false;
    }
    consented_.insert(id, request->silenceKey());
    setState(id, FinalPassState::waiting());
    advance();
    return true;
}

bool FinalTranscriptQueue::moveToThisMac(const QString& id)
{
    Pass* p = findPass(id);
    if (!p || !p->job.server())
        return false;
    const bool needsConsent = p->state.is<FinalPassState::NeedsConsent>();
    if (!needsConsent && !p->state.is<FinalPassState::Failed>())
        return false;
    const FinalPassJob job = p->job.keptHere();
    qCInfo(coreLog, "A final pass moved from a model server to this Mac");
    consented_.remove(id);
    if (!needsConsent)
        return enqueue(job);
    p->job = job;
    p->state = FinalPassState::waiting();
    const bool listed = listPass(job);
    p = findPass(id);
    p->keepNotListed = !listed;
    if (p->keepNotListed && services_.journal)
        services_.journal->markDamaged();
    Q_EMIT passesChanged();
    advance();
    return true;
}

// MARK: offers

void FinalTranscriptQueue::acceptOffers()
{
    const QList<FinalPassJob> jobs = offered_;
    setOffered({});
    for (const FinalPassJob& job : jobs)
        enqueue(job);
}

void FinalTranscriptQueue::dismissOffers()
{
    setOffered({});
}

// MARK: retries

bool FinalTranscriptQueue::retry(const QString& id, const std::function<FinalChoice(TranscriptLanguage)>& choice)
{
    const Pass* p = findPass(id);
    if (!p)
        return false;
    const FinalPassJob& listed = p->job;
    return enqueue(FinalPassJob(listed.files(), listed.startedAt(), listed.language(), choice(listed.language()),
                                listed.keptOnThisMac()));
}

bool FinalTranscriptQueue::retryWithModel(const QString& id, FinalModel model)
{
    return retry(id, [model](TranscriptLanguage) { return FinalChoice{model, std::nullopt}; });
}

void FinalTranscriptQueue::resumeModelWaits()
{
    modelsChanged();
}

// MARK: deletions, holds and renames

void FinalTranscriptQueue::updateList(const RecordingJournal::Change& change, const char* failureLog)
{
    if (!services_.journal)
        return;
    if (auto updated = services_.journal->list.update(change); !updated)
        qCWarning(coreLog, failureLog, qPrintable(errorLogText(updated.error())));
}

void FinalTranscriptQueue::beginDeletion(const MeetingFiles& files)
{
    if (!isDeleting(files))
        deleting_.append(files);
    if (const auto p = pass(files); p && p->state.inProgress()) {
        stoppedForDeletion_.append(p->job);
        cancel(p->id());
    }
    QList<FinalPassJob> offered = offered_;
    for (const FinalPassJob& o : std::as_const(offered))
        if (o.files().sameMeeting(files))
            offersForDeletion_.append(o);
    offered.removeIf([&](const FinalPassJob& o) { return o.files().sameMeeting(files); });
    setOffered(std::move(offered));
}

void FinalTranscriptQueue::dropDeletedMeeting(const MeetingFiles& files)
{
    QSet<QString> ids;
    for (const Pass& p : passes_) {
        if (p.job.files().sameMeeting(files) && !p.state.inProgress())
            ids.insert(p.id());
    }
    for (const QString& id : ids)
        consented_.remove(id);
    const auto ofMeeting = [&](const FinalPassJob& job) { return job.files().sameMeeting(files); };
    stoppedForDeletion_.removeIf(ofMeeting);
    offersForDeletion_.removeIf(ofMeeting);
    setAside_.removeIf(ofMeeting);
    QList<Pass> passes = passes_;
    passes.removeIf([&](const Pass& p) { return ids.contains(p.id()); });
    setPasses(std::move(passes));
    QList<FinalPassJob> offered = offered_;
    offered.removeIf([&](const FinalPassJob& o) { return o.files().sameMeeting(files); });
    setOffered(std::move(offered));
    updateList(FinalPassJournal::removeMeeting(files), "Cannot drop a deleted meeting from the final passes listed: %s");
}

void FinalTranscriptQueue::endDeletion(const MeetingFiles& files)
{
    deleting_.removeIf([&](const MeetingFiles& f) { return f.sameMeeting(files); });
    // The meeting stayed (it was not dropped as deleted): what the deletion stopped goes on.
    const auto ofMeeting = [&](const FinalPassJob& job) { return job.files().sameMeeting(files); };
    QList<FinalPassJob> offers = offered_;
    for (const FinalPassJob& job : std::as_const(offersForDeletion_))
        if (ofMeeting(job))
            offers.append(job);
    offersForDeletion_.removeIf(ofMeeting);
    setOffered(std::move(offers));
    QList<FinalPassJob> stopped;
    for (const FinalPassJob& job : std::as_const(stoppedForDeletion_))
        if (ofMeeting(job))
            stopped.append(job);
    stoppedForDeletion_.removeIf(ofMeeting);
    for (const FinalPassJob& job : std::as_const(stopped)) {
        if (!files::exists(job.audio()))
            continue;
        qCInfo(coreLog, "A final pass stopped for a deletion that did not happen is queued again");
        enqueue(job);
    }
    advance();
}

bool FinalTranscriptQueue::hold(const MeetingFiles& files)
{
    if (usesFiles(files))
        return false;
    // A pass waiting for a model or for consent waits on while held.
    if (const auto p = pass(files); p && p->state.inProgress() && !p->state.waitsForPerson())
        return false;
    held_.append(files);
    return true;
}

void FinalTranscriptQueue::release(const MeetingFiles& files)
{
    held_.removeIf([&](const MeetingFiles& f) { return f.sameMeeting(files); });
    advance();
}

std::expected<void, QString> FinalTranscriptQueue::recordRename(const MeetingFiles& from, const MeetingFiles& to)
{
    if (!services_.journal)
        return {};
    if (auto updated = services_.journal->list.update(FinalPassJournal::markRename(from, to)); !updated) {
        const QString logText = errorLogText(updated.error());
        qCWarning(coreLog, "Cannot record a rename in the final passes listed: %s", qPrintable(logText));
        return std::unexpected(logText);
    }
    return {};
}

void FinalTranscriptQueue::clearRename(const MeetingFiles& files)
{
    updateList(FinalPassJournal::unmarkRename(files), "Cannot clear a rename from the final passes listed: %s");
}

void FinalTranscriptQueue::followRename(const MeetingFiles& from, const MeetingFiles& to)
{
    followRenameOfFiles(from, to);
}

bool FinalTranscriptQueue::followRenameOfFiles(const MeetingFiles& from, const MeetingFiles& to)
{
    if (usesFiles(from))
        return false;
    const auto moved = [&](const FinalPassJob& job) {
        return FinalPassJob(to, job.startedAt(), job.language(), job.model(), job.server(), job.keptOnThisMac());
    };
    QList<Pass> passes = passes_;
    for (Pass& p : passes) {
        if (!p.job.files().sameMeeting(from))
            continue;
        const QString oldId = p.id();
        p.job = moved(p.job);
        if (oldId != p.id() && consented_.contains(oldId))
            consented_.insert(p.id(), consented_.take(oldId));
    }
    setPasses(std::move(passes));
    QList<FinalPassJob> offered = offered_;
    for (FinalPassJob& job : offered) {
        if (job.files().sameMeeting(from))
            job = moved(job);
    }
    setOffered(std::move(offered));
    for (FinalPassJob& job : setAside_) {
        if (job.files().sameMeeting(from))
            job = moved(job);
    }
    updateList(FinalPassJournal::moveEntries(from, to), "Cannot update the final passes listed after a rename: %s");
    return true;
}

// MARK: passes of an earlier run

void FinalTranscriptQueue::restoreOffers(const std::function<FinalChoice(TranscriptLanguage)>& choice)
{
    if (!services_.journal) {
        setOffered({});
        return;
    }
    QList<FinalPassJob> jobs;
    auto reconciled = services_.journal->reconcile(choice);
    if (!reconciled) {
        setOfferLost(true);
        qCWarning(coreLog,
                   "Cannot read final-transcripts-pending.json; nothing is offered and passes on a server ask first "
                   "in this run: %s",
                   qPrintable(errorLogText(reconciled.error())));
        listReadFailed_ = true;
    } else {
        if (reconciled->movedAside)
            setOfferLost(true);
        jobs = std::move(reconciled->jobs);
    }
    jobs.removeIf([&](const FinalPassJob& job) {
        const auto p = pass(job.files());
        return p && p->state.inProgress();
    });
    // Meetings of another folder are not in the window: their passes wait until it shows them.
    QList<FinalPassJob> aside;
    jobs.removeIf([&](const FinalPassJob& job) {
        if (isShown(job.files()))
            return false;
        aside.append(job);
        return true;
    });
    if (!aside.isEmpty())
        qCInfo(coreLog, "Final passes left from an earlier run in another meetings folder: %lld", qlonglong(aside.size()));
    setAside_ = std::move(aside);
    QList<Pass> passes = passes_;
    QList<FinalPassJob> offered;
    offerRestored(std::move(jobs), passes, offered);
    setPasses(std::move(passes));
    setOffered(std::move(offered));
    if (!offered_.isEmpty())
        qCInfo(coreLog, "Final passes left from an earlier run: %lld", qlonglong(offered_.size()));
}

void FinalTranscriptQueue::offerRestored(QList<FinalPassJob> jobs, QList<Pass>& passes,
                                         QList<FinalPassJob>& offered) const
{
    // A pass on a model not on this machine could not have run in the earlier run either: it
    // waits for its model as it did there, and starts once the model is there.
    qsizetype waiting = 0;
    for (FinalPassJob& job : jobs) {
        if (job.server() || hasModel(job.model())) {
            offered.append(std::move(job));
            continue;
        }
        passes.append(Pass{std::move(job), FinalPassState::needsModel(), std::nullopt, std::nullopt, false, false});
        ++waiting;
    }
    if (waiting)
        qCInfo(coreLog, "Final passes of an earlier run wait for their model: %lld", qlonglong(waiting));
}

bool FinalTranscriptQueue::isShown(const MeetingFiles& files) const
{
    return !shownFolder_ || MeetingsFolder::storedPath(files.folder()) == MeetingsFolder::storedPath(*shownFolder_);
}

void FinalTranscriptQueue::showFolder(const QString& folder)
{
    if (shownFolder_ && MeetingsFolder::storedPath(*shownFolder_) == MeetingsFolder::storedPath(folder))
        return;
    shownFolder_ = folder;
    // What the folder left offered, or had waiting for a model, is set aside; nothing of it
    // is unlisted, so it is there again when the folder is.
    QList<FinalPassJob> aside = setAside_;
    QList<FinalPassJob> offered = offered_;
    offered.removeIf([&](const FinalPassJob& job) {
        if (isShown(job.files()))
            return false;
        aside.append(job);
        return true;
    });
    QList<Pass> passes = passes_;
    passes.removeIf([&](const Pass& p) {
        if (isShown(p.job.files()) || !p.state.is<FinalPassState::NeedsModel>() || p.keepNotListed)
            return false;
        aside.append(p.job);
        return true;
    });
    QList<FinalPassJob> back;
    aside.removeIf([&](const FinalPassJob& job) {
        if (!isShown(job.files()))
            return false;
        const auto p = pass(job.files());
        if (!(p && p->state.inProgress()) && !isDeleting(job.files()) && files::exists(job.audio()) &&
            !files::exists(job.files().transcript()))
            back.append(job);
        return true;
    });
    offerRestored(std::move(back), passes, offered);
    if (aside.size() != setAside_.size() || passes.size() != passes_.size() || offered.size() != offered_.size())
        qCInfo(coreLog, "Final passes of an earlier run follow the meetings folder: %lld offered, %lld set aside",
               qlonglong(offered.size()), qlonglong(aside.size()));
    setAside_ = std::move(aside);
    setPasses(std::move(passes));
    setOffered(std::move(offered));
}

// MARK: following the chosen model

bool FinalTranscriptQueue::listCannotVouch(const FinalPassJob& job) const
{
    if (listReadFailed_)
        return true;
    const auto mark = services_.journal ? services_.journal->damagedAt() : std::nullopt;
    return mark && job.startedAt() < *mark;
}

void FinalTranscriptQueue::useChosenModels(const std::function<FinalChoice(TranscriptLanguage)>& choice)
{
    const auto chosen = [&](const FinalPassJob& job) {
        return FinalPassJob(job.files(), job.startedAt(), job.language(), choice(job.language()), job.keptOnThisMac());
    };
    QList<Pass> passes = passes_;
    qsizetype moved = 0;
    for (Pass& p : passes) {
        if (!p.state.is<FinalPassState::NeedsModel>())
            continue;
        FinalPassJob job = chosen(p.job);
        if (job == p.job)
            continue;
        p.job = std::move(job);
        p.asksAnyway = p.job.server() && listCannotVouch(p.job);
        p.brokenTokenizer.reset();
        ++moved;
    }
    QList<FinalPassJob> offered = offered_;
    for (FinalPassJob& job : offered)
        job = chosen(job);
    for (FinalPassJob& job : setAside_)
        job = chosen(job);
    setOffered(std::move(offered));
    if (!moved)
        return;
    qCInfo(coreLog, "Final passes waiting for their model take the model chosen now: %lld", qlonglong(moved));
    setPasses(std::move(passes));
    modelsChanged();
}

} // namespace vesmar
