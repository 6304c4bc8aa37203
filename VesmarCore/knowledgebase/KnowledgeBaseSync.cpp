#include "KnowledgeBaseSync.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingTitle.h"
#include "network/NetworkGate.h"

#include <QDir>
#include <QFileInfo>

namespace vesmar {

namespace {

using S = KnowledgeBaseSyncState::Simple;

KnowledgeBaseSyncState simple(S s)
{
    return {s};
}

KnowledgeBaseSyncState failedState(KnowledgeBaseFailure failure)
{
    return {KnowledgeBaseSyncState::Failed{std::move(failure)}};
}

KnowledgeBaseFailure simpleFailure(KnowledgeBaseFailure::Simple s)
{
    return {s};
}

QString logText(const KnowledgeBaseSync::Error& error)
{
    return std::visit(
        [](const auto& e) -> QString {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, KnowledgeBaseSync::OtherError>)
                return e.logText;
            else if constexpr (std::is_same_v<E, KnowledgeBaseSync::Stop>)
                return QStringLiteral("Stop VesmarCore.KnowledgeBase.Stop 1");
            else if constexpr (std::is_same_v<E, KnowledgeBaseSync::BaseChanged>)
                return QStringLiteral("BaseChanged VesmarCore.KnowledgeBase.BaseChanged 1");
            else
                return errorLogText(e);
        },
        error);
}

// The address as this machine's: no user, no password, a host that names it.
bool addressIsThisMac(const QUrl& address)
{
    return ThisMac::isTarget(address);
}

template <class T>
std::unexpected<KnowledgeBaseSync::Error> failWith(T error)
{
    return std::unexpected(KnowledgeBaseSync::Error(std::move(error)));
}

} // namespace

// Returns the error of a failed result from the coroutine.
#define KB_TRY(expression)                                                                                             \
    do {                                                                                                               \
        auto kbResult_ = (expression);                                                                                 \
        if (!kbResult_)                                                                                                \
            co_return std::unexpected(Error(std::move(kbResult_.error())));                                            \
    } while (false)

KnowledgeBaseSync::KnowledgeBaseSync(AppSettings& settings, std::shared_ptr<ServerKeyStore> keys,
                                     std::shared_ptr<const KnowledgeBaseConnection> connection,
                                     KnowledgeBaseRemovals& removals, Services services, QObject* parent)
    : QObject(parent), settings_(settings), keys_(std::move(keys)), connection_(std::move(connection)),
      removals_(removals), services_(std::move(services))
{
    services_.pollAttempts = std::max(1, services_.pollAttempts);
    if (!services_.now)
        services_.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!services_.meetings)
        services_.meetings = [] { return QList<MeetingFiles>{}; };
    if (!services_.me)
        services_.me = [] { return std::optional<QString>(); };
    if (!services_.unnamedVoice)
        services_.unnamedVoice = [](int n) { return QString::number(n); };
    if (!services_.sideLabel)
        services_.sideLabel = [](CallSide side) { return callSideText(side); };
    laterTimer_.setSingleShot(true);
    laterTimer_.setTimerType(Qt::PreciseTimer);
    connect(&laterTimer_, &QTimer::timeout, this, [this] {
        if (settings_.knowledgeBase())
            startSync();
    });
    clock_.start();
}

KnowledgeBaseSync::~KnowledgeBaseSync()
{
    // The frames end where they wait; their continuations are bound to this object.
    task_.reset();
    checks_.clear();
    for (const auto& waiter : waiters_)
        waiter->finish();
}

// --- observed state

void KnowledgeBaseSync::setState(const QString& key, std::optional<State> state)
{
    const auto found = states_.find(key);
    if (!state) {
        if (found == states_.end())
            return;
        states_.erase(found);
    } else {
        if (found != states_.end() && *found == *state)
            return;
        states_.insert(key, *state);
    }
    ++statesRevision_;
    Q_EMIT statesChanged();
}

void KnowledgeBaseSync::clearStates()
{
    if (states_.isEmpty())
        return;
    states_.clear();
    ++statesRevision_;
    Q_EMIT statesChanged();
}

void KnowledgeBaseSync::setInBaseCount(int count)
{
    if (inBaseCount_ == count)
        return;
    inBaseCount_ = count;
    Q_EMIT inBaseCountChanged();
}

void KnowledgeBaseSync::setIsWorking(bool working)
{
    if (isWorking_ == working)
        return;
    isWorking_ = working;
    Q_EMIT isWorkingChanged();
}

void KnowledgeBaseSync::setRemovalFailure(const QString& id, std::optional<KnowledgeBaseFailure> failure)
{
    const auto found = removalFailures_.find(id);
    if (!failure) {
        if (found == removalFailures_.end())
            return;
        removalFailures_.erase(found);
    } else {
        if (found != removalFailures_.end() && *found == *failure)
            return;
        removalFailures_.insert(id, *failure);
    }
    ++removalFailuresRevision_;
    Q_EMIT removalFailuresChanged();
}

void KnowledgeBaseSync::clearRemovalFailures()
{
    if (removalFailures_.isEmpty())
        return;
    removalFailures_.clear();
    ++removalFailuresRevision_;
    Q_EMIT removalFailuresChanged();
}

void KnowledgeBaseSync::setDisconnectProblem(std::optional<KnowledgeBaseDisconnectProblem> problem)
{
    if (disconnectProblem_ == problem)
        return;
    disconnectProblem_ = problem;
    Q_EMIT disconnectProblemChanged();
}

void KnowledgeBaseSync::holdUploads(const QString& key)
{
    uploadsHeldUntil_.insert(key, clock_.elapsed() + services_.laterDelay.count());
}

bool KnowledgeBaseSync::uploadsHeld(const QString& key) const
{
    const auto found = uploadsHeldUntil_.find(key);
    return found != uploadsHeldUntil_.end() && clock_.elapsed() < *found;
}

// --- the base and the records

bool KnowledgeBaseSync::waitsForOfflineMode(const KnowledgeBase& base) const
{
    return settings_.offlineMode() && !addressIsThisMac(base.address);
}

bool KnowledgeBaseSync::isCurrent(const KnowledgeBase& base) const
{
    const auto saved = settings_.knowledgeBase();
    return saved && saved->address == base.address && saved->storeID == base.storeID
        && saved->removingCopies == base.removingCopies && saved->hasKey == base.hasKey;
}

KnowledgeBaseSync::State KnowledgeBaseSync::derivedState(const std::optional<KnowledgeBaseCopy>& copy,
                                                         const std::optional<KnowledgeBase>& base, bool offline)
{
    if (!copy || !copy->wanted || !base || !copy->isOn(*base) || base->removingCopies) {
        if (copy && copy->leftOn)
            return {State::CopyLeft{copy->leftOn->address, copy->leftOn->label, copy->leftOn->since}};
        return simple(S::notInBase);
    }
    if (copy->failed && !copy->pending && (!copy->fileID || !copy->hash || *copy->hash != copy->failed->hash))
        return failedState({KnowledgeBaseFailure::Indexing{copy->failed->reason}});
    const bool held = offline && !addressIsThisMac(base->address);
    if (copy->pending)
        return simple(held ? S::waitingForOfflineMode : S::indexing);
    if (copy->uploadedAt && copy->fileID)
        return {State::InBase{*copy->uploadedAt}};
    return simple(held ? S::waitingForOfflineMode : S::sending);
}

KnowledgeBaseSync::State KnowledgeBaseSync::state(const MeetingFiles& files,
                                                  const std::optional<KnowledgeBaseCopy>& copy) const
{
    if (!copy || !copy->wanted)
        return derivedState(copy, std::nullopt, false);
    if (const auto found = states_.find(stateKey(files)); found != states_.end())
        return *found;
    return derivedState(copy, settings_.knowledgeBase(), settings_.offlineMode());
}

KnowledgeBaseSync::State KnowledgeBaseSync::readState(const MeetingFiles& files) const
{
    const auto meeting = readMeeting(files);
    return state(files, meeting ? KnowledgeBaseCopy::read(*meeting) : std::nullopt);
}

QString KnowledgeBaseSync::stateKey(const MeetingFiles& files)
{
    QString folder = QDir::cleanPath(files.folder());
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/') + files.stem();
}

KnowledgeBaseSync::Result<std::optional<QString>> KnowledgeBaseSync::baseKey(const KnowledgeBase& base) const
{
    if (!isCurrent(base))
        return failWith(BaseChanged{});
    if (!base.hasKey)
        return std::optional<QString>();
    const auto key = keys_->key(KnowledgeBase::keyAccount);
    if (!key) {
        qCWarning(coreLog, "The knowledge base's key does not read from the Keychain: %s",
                  qUtf8Printable(errorLogText(key.error())));
        return failWith(ModelServerError::keyUnreadable());
    }
    if (!*key || (*key)->trimmed().isEmpty()) {
        qCWarning(coreLog, "A knowledge base saved with a key has none in the Keychain");
        return failWith(ModelServerError::keyMissing());
    }
    return *key;
}

std::optional<QJsonObject> KnowledgeBaseSync::readMeeting(const MeetingFiles& files) const
{
    auto object = MeetingJSON::read(files.json());
    if (!object)
        return std::nullopt;
    return std::move(*object);
}

std::optional<KnowledgeBaseCopy> KnowledgeBaseSync::currentCopy(const MeetingFiles& files,
                                                                const KnowledgeBase& base) const
{
    if (!isCurrent(base) || base.removingCopies)
        return std::nullopt;
    const auto meeting = readMeeting(files);
    if (!meeting)
        return std::nullopt;
    auto copy = KnowledgeBaseCopy::read(*meeting);
    if (!copy || !copy->wanted || !copy->isOn(base))
        return std::nullopt;
    return copy;
}

std::expected<void, KnowledgeBaseFailure> KnowledgeBaseSync::writeCopy(const MeetingFiles& files,
                                                                       const KnowledgeBaseCopy& copy) const
{
    const auto written = MeetingJSON::edit(files.json(), [&](QJsonObject& meeting) {
        KnowledgeBaseCopy::write(copy, meeting);
        return true;
    });
    if (!written) {
        qCWarning(coreLog, "A meeting's knowledge base record not written: %s",
                  qUtf8Printable(errorLogText(written.error())));
        return std::unexpected(simpleFailure(KnowledgeBaseFailure::Simple::meetingNotWritable));
    }
    return {};
}

bool KnowledgeBaseSync::mentionsCopy(const MeetingFiles& files)
{
    const auto bytes = MeetingJSON::readBytes(files.json());
    return bytes && bytes->contains("\"knowledgeBase\"");
}

QString KnowledgeBaseSync::removalTitle(const QJsonObject& meeting, const MeetingFiles& files)
{
    if (const auto title = json::readString(meeting.value(QLatin1String("title"))))
        if (const auto cleaned = MeetingTitle::clean(*title))
            return *cleaned;
    return files.stem();
}

KnowledgeBaseSync::Error KnowledgeBaseSync::errorOf(const ModelServerFailure& failure)
{
    if (const auto* server = std::get_if<ModelServerError>(&failure))
        return *server;
    if (const auto* refusal = std::get_if<NetworkRefusal>(&failure))
        return *refusal;
    return OtherError{errorLogText(failure)};
}

std::optional<KnowledgeBaseFailure> KnowledgeBaseSync::knowledgeBaseFailure(const Error& error)
{
    if (const auto* failure = std::get_if<KnowledgeBaseFailure>(&error))
        return *failure;
    if (const auto* refusal = std::get_if<NetworkRefusal>(&error)) {
        if (refusal->reason == NetworkRefusal::Reason::redirect)
            return simpleFailure(KnowledgeBaseFailure::Simple::redirect);
        return std::nullopt;
    }
    if (const auto* server = std::get_if<ModelServerError>(&error))
        return KnowledgeBaseFailure{KnowledgeBaseFailure::Server{*server}};
    return KnowledgeBaseFailure{KnowledgeBaseFailure::Server{ModelServerError::unreachable(logText(error))}};
}

bool KnowledgeBaseSync::stopsPass(const Error& error)
{
    if (std::holds_alternative<NetworkRefusal>(error))
        return true;
    const auto* server = std::get_if<ModelServerError>(&error);
    if (!server)
        return false;
    return std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            return std::is_same_v<E, ModelServerError::Unreachable> || std::is_same_v<E, ModelServerError::Untrusted>
                || std::is_same_v<E, ModelServerError::PlainHTTPRefused>
                || std::is_same_v<E, ModelServerError::Unauthorized>
                || std::is_same_v<E, ModelServerError::KeyUnreadable>
                || std::is_same_v<E, ModelServerError::KeyMissing>;
        },
        server->value);
}

void KnowledgeBaseSync::markWaitingForOfflineMode()
{
    bool changed = false;
    for (auto it = states_.begin(); it != states_.end(); ++it) {
        if (it->is(S::sending) || it->is(S::notCurrent) || it->is(S::indexing)) {
            *it = simple(S::waitingForOfflineMode);
            changed = true;
        }
    }
    if (changed) {
        ++statesRevision_;
        Q_EMIT statesChanged();
    }
}

// --- the run task

void KnowledgeBaseSync::startSync()
{
    again_ = true;
    if (task_)
        return;
    setIsWorking(true);
    launch();
}

void KnowledgeBaseSync::launch()
{
    task_.emplace(runLoop());
    task_->start([this] { postTo(this, [this] { loopEnded(); }); });
}

void KnowledgeBaseSync::loopEnded()
{
    task_.reset();
    if (again_) {
        launch();
        return;
    }
    setIsWorking(false);
    if (needsLater_)
        scheduleLater();
    const auto waiters = std::exchange(waiters_, {});
    for (const auto& waiter : waiters)
        waiter->finish();
}

MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::runLoop()
{
    while (again_) {
        again_ = false;
        co_await runSync();
    }
    co_return Result<void>{};
}

void KnowledgeBaseSync::scheduleLater()
{
    laterTimer_.start(services_.laterDelay);
}

QFuture<void> KnowledgeBaseSync::waitForSync()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    if (!task_)
        promise->finish();
    else
        waiters_.append(promise);
    return promise->future();
}

MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::runSync()
{
    laterTimer_.stop();
    needsLater_ = false;
    const auto saved = settings_.knowledgeBase();
    if (!saved) {
        clearStates();
        setInBaseCount(0);
        co_return Result<void>{};
    }
    const KnowledgeBase base = *saved;
    std::optional<State> hold;
    if (waitsForOfflineMode(base))
        hold = simple(S::waitingForOfflineMode);

    Result<void> result;
    if (!hold) {
        result = co_await removeListedCopies(base);
        if (!result) {
            if (const auto* stop = std::get_if<Stop>(&result.error())) {
                hold = stop->failure ? failedState(*stop->failure) : simple(S::waitingForOfflineMode);
                result = {};
            }
        }
    }
    if (result && !isCurrent(base))
        result = failWith(BaseChanged{});
    if (result) {
        if (base.removingCopies) {
            disconnectIfDone(base);
        } else {
            result = co_await syncMeetings(base, hold);
        }
    }
    if (!result) {
        const Error& error = result.error();
        if (std::holds_alternative<BaseChanged>(error)) {
            qCInfo(coreLog, "The knowledge base changed during a sync; a new one starts");
            again_ = true;
        } else if (const auto* stop = std::get_if<Stop>(&error)) {
            qCInfo(coreLog, "A knowledge base sync stopped: the base could not be reached");
            if (!stop->failure)
                markWaitingForOfflineMode();
        } else {
            qCWarning(coreLog, "A knowledge base sync failed: %s", qUtf8Printable(logText(error)));
        }
    }
    co_return Result<void>{};
}

// --- removals

MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::removeListedCopies(KnowledgeBase base)
{
    const QList<KnowledgeBaseRemovals::Entry> entries = removals_.entriesForBase(base);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (!isCurrent(base))
            co_return failWith(BaseChanged{});
        Result<void> step;
        const auto key = baseKey(base);
        if (!key) {
            step = std::unexpected(key.error());
        } else {
            const auto removed =
                co_await resultOf(connection_->removeFile(entry.fileID, entry.storeID, base.address, *key), this);
            if (!removed) {
                step = std::unexpected(errorOf(removed.error()));
            } else if (!isCurrent(base)) {
                step = failWith(BaseChanged{});
            } else {
                const auto deleted = co_await resultOf(connection_->deleteFile(entry.fileID, base.address, *key), this);
                if (!deleted)
                    step = std::unexpected(errorOf(deleted.error()));
            }
        }
        if (step) {
            removals_.remove({entry});
            setRemovalFailure(entry.id(), std::nullopt);
            qCInfo(coreLog, "A copy was removed from the knowledge base");
            continue;
        }
        const Error& error = step.error();
        if (std::holds_alternative<BaseChanged>(error))
            co_return std::unexpected(error);
        const auto failure = knowledgeBaseFailure(error);
        if (!failure)
            co_return failWith(Stop{});
        setRemovalFailure(entry.id(), failure);
        if (stopsPass(error)) {
            for (qsizetype j = i + 1; j < entries.size(); ++j)
                setRemovalFailure(entries[j].id(), failure);
            co_return failWith(Stop{failure});
        }
    }
    co_return Result<void>{};
}

void KnowledgeBaseSync::disconnectIfDone(const KnowledgeBase& base)
{
    clearStates();
    setInBaseCount(0);
    if (!removals_.entriesForBase(base).isEmpty())
        return;
    if (removals_.incomplete()) {
        qCWarning(coreLog, "The knowledge base stays connected: its list of removals did not read in full");
        setDisconnectProblem(KnowledgeBaseDisconnectProblem::removalsIncomplete);
        return;
    }
    const auto disconnected = settings_.disconnectKnowledgeBase(*keys_);
    if (!disconnected) {
        qCWarning(coreLog, "The knowledge base's key could not be removed: %s",
                  qUtf8Printable(errorLogText(disconnected.error())));
        setDisconnectProblem(KnowledgeBaseDisconnectProblem::keyNotRemoved);
        return;
    }
    setDisconnectProblem(std::nullopt);
}

// --- the per-meeting pass

MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::syncMeetings(KnowledgeBase base, std::optional<State> hold)
{
    const QList<MeetingFiles> list = services_.meetings();
    QSet<QString> seen;
    int count = 0;
    QList<std::pair<MeetingFiles, Job>> queue;
    for (const MeetingFiles& files : list) {
        const QString key = stateKey(files);
        seen.insert(key);
        const auto meeting = readMeeting(files);
        if (!meeting) {
            setState(key, std::nullopt);
            continue;
        }
        const auto copy = KnowledgeBaseCopy::read(*meeting);
        if (!copy || !copy->wanted) {
            setState(key, std::nullopt);
            continue;
        }
        if (!copy->isOn(base)) {
            turnOffForOtherBase(files, *meeting, *copy, base);
            continue;
        }
        if (copy->fileID)
            ++count;
        std::optional<std::int64_t> duration = copy->duration;
        if (copy->pending && copy->pending->duration)
            duration = copy->pending->duration;
        const auto source = KnowledgeBaseDocument::source(files, services_.me(), duration, services_.unnamedVoice,
                                                          services_.sideLabel, services_.timeZone, services_.readers);

        std::optional<Job> job;
        State state = simple(S::notInBase);
        if (std::holds_alternative<KnowledgeBaseDocument::Unreadable>(source)) {
            state = failedState(simpleFailure(KnowledgeBaseFailure::Simple::meetingUnreadable));
        } else if (std::holds_alternative<KnowledgeBaseDocument::NoTranscript>(source)) {
            if (copy->pending) {
                job = Poll{std::nullopt};
                state = simple(S::indexing);
            } else {
                state = simple(S::waitingForTranscript);
            }
        } else {
            const auto& d = std::get<KnowledgeBaseDocument>(source);
            if (copy->pending) {
                job = Poll{d};
                state = simple(S::indexing);
            } else if (copy->failed && copy->failed->hash == d.hash) {
                state = failedState({KnowledgeBaseFailure::Indexing{copy->failed->reason}});
            } else if (!copy->fileID) {
                job = Upload{d};
                state = simple(S::sending);
            } else if (!copy->hash || *copy->hash != d.hash) {
                job = Upload{d};
                state = simple(S::notCurrent);
            } else if (!copy->attributesHash || *copy->attributesHash != d.attributesHash) {
                job = Attributes{d};
                state = simple(S::notCurrent);
            } else {
                state = {State::InBase{copy->uploadedAt.value_or(services_.now())}};
            }
            if (job && std::holds_alternative<Upload>(*job) && uploadsHeld(key)) {
                // The last upload of this meeting failed on the server; its failure stays
                // shown until the later run tries again.
                job.reset();
                needsLater_ = true;
                if (const auto present = states_.find(key); present != states_.end() && present->isFailed())
                    state = *present;
            }
        }
        if (!job) {
            setState(key, state);
            continue;
        }
        State shown = state;
        if (hold)
            shown = *hold;
        else if (const auto present = states_.find(key); present != states_.end() && present->isFailed())
            shown = *present;
        setState(key, shown);
        if (!hold)
            queue.append({files, *job});
    }
    for (const QString& key : states_.keys()) {
        if (!seen.contains(key))
            setState(key, std::nullopt);
    }
    setInBaseCount(count);

    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (!isCurrent(base))
            co_return failWith(BaseChanged{});
        const auto result = co_await runJob(queue[i].second, queue[i].first, base);
        if (!result) {
            if (const auto* stop = std::get_if<Stop>(&result.error())) {
                const State marked = stop->failure ? failedState(*stop->failure) : simple(S::waitingForOfflineMode);
                for (qsizetype j = i; j < queue.size(); ++j)
                    setState(stateKey(queue[j].first), marked);
            }
            co_return std::unexpected(result.error());
        }
    }
    co_return Result<void>{};
}

MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::runJob(Job job, MeetingFiles files, KnowledgeBase base)
{
    const QString key = stateKey(files);
    Result<void> result;
    if (auto* upload = std::get_if<Upload>(&job))
        result = co_await uploadJob(upload->document, files, base, true);
    else if (auto* poll = std::get_if<Poll>(&job))
        result = co_await pollJob(files, poll->document, base, true);
    else
        result = co_await attributesJob(std::get<Attributes>(job).document, files, base);
    if (result)
        co_return result;
    const Error& error = result.error();
    if (std::holds_alternative<Stop>(error) || std::holds_alternative<BaseChanged>(error))
        co_return result;
    if (const auto* failure = std::get_if<KnowledgeBaseFailure>(&error)) {
        setState(key, failedState(*failure));
        co_return Result<void>{};
    }
    const auto failure = knowledgeBaseFailure(error);
    if (!failure)
        co_return failWith(Stop{});
    setState(key, failedState(*failure));
    if (stopsPass(error))
        co_return failWith(Stop{failure});
    co_return Result<void>{};
}

void KnowledgeBaseSync::turnOffForOtherBase(const MeetingFiles& files, const QJsonObject& meeting,
                                            const KnowledgeBaseCopy& copy, const KnowledgeBase& base)
{
    const auto placed = copy.removals(removalTitle(meeting, files), services_.now(), base);
    const auto entries = placed.value_or(QList<KnowledgeBaseRemovals::Entry>{});
    removals_.add(entries);
    // Files that cannot be placed stay named by the record, never forgotten.
    KnowledgeBaseCopy off = copy.cleared(std::nullopt);
    if (!placed) {
        off = copy;
        off.wanted = false;
    }
    if (!writeCopy(files, off))
        removals_.remove(entries);
    setState(stateKey(files), std::nullopt);
    qCInfo(coreLog, "A meeting meant for another knowledge base was turned off");
}

// --- the jobs

MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::uploadJob(KnowledgeBaseDocument d, MeetingFiles files,
                                                                       KnowledgeBase base, bool mayUploadAgain)
{
    const QString key = stateKey(files);
    {
        const auto meeting = readMeeting(files);
        const auto copy = meeting ? KnowledgeBaseCopy::read(*meeting) : std::nullopt;
        setState(key, simple(copy && copy->fileID ? S::notCurrent : S::sending));
    }
    const auto serverKey = baseKey(base);
    KB_TRY(serverKey);
    const auto uploaded = co_await resultOf(connection_->uploadFile(d.fileName, d.text, base.address, *serverKey), this);
    if (!uploaded)
        co_return std::unexpected(errorOf(uploaded.error()));
    const QString id = *uploaded;
    const KnowledgeBaseRemovals::Entry entry{base.addressText(), base.storeID, id, d.title.value_or(files.stem()),
                                             services_.now()};
    removals_.add({entry});

    if (!currentCopy(files, base)) {
        again_ = true;
        co_return Result<void>{};
    }
    const auto attached =
        co_await resultOf(connection_->attachFile(id, d.attributes, base.storeID, base.address, *serverKey), this);
    if (!attached) {
        again_ = true;
        holdUploads(key);
        co_return std::unexpected(errorOf(attached.error()));
    }
    auto current = currentCopy(files, base);
    if (!current) {
        again_ = true;
        co_return Result<void>{};
    }
    current->pending = KnowledgeBaseCopy::Pending{id, d.hash, d.attributesHash, d.duration};
    current->failed.reset();
    if (const auto written = writeCopy(files, *current); !written) {
        again_ = true;
        holdUploads(key);
        co_return failWith(written.error());
    }
    uploadsHeldUntil_.remove(key);
    removals_.remove({entry});
    setState(key, simple(S::indexing));
    co_return co_await pollJob(files, d, base, mayUploadAgain);
}

MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::pollJob(MeetingFiles files,
                                                                     std::optional<KnowledgeBaseDocument> d,
                                                                     KnowledgeBase base, bool mayUploadAgain)
{
    const QString key = stateKey(files);
    const auto serverKey = baseKey(base);
    KB_TRY(serverKey);
    int attempt = 1;
    auto current = currentCopy(files, base);
    if (!current || !current->pending)
        co_return Result<void>{};
    KnowledgeBaseCopy::Pending polled = *current->pending;
    const QString title = d && d->title ? *d->title : files.stem();

    for (;;) {
        const auto status =
            co_await resultOf(connection_->fileStatus(polled.fileID, base.storeID, base.address, *serverKey), this);
        if (!status)
            co_return std::unexpected(errorOf(status.error()));
        current = currentCopy(files, base);
        if (!current || current->pending != polled)
            co_return Result<void>{};

        if (status->is(KnowledgeBaseFileStatus::Simple::indexing)) {
            if (attempt >= services_.pollAttempts) {
                setState(key, simple(S::indexing));
                needsLater_ = true;
                co_return Result<void>{};
            }
            co_await pause(services_.pollInterval, this);
            current = currentCopy(files, base);
            if (!current || !current->pending)
                co_return Result<void>{};
            polled = *current->pending;
            ++attempt;
            continue;
        }

        const auto entriesOf = [&](const QString& fileID) {
            QList<KnowledgeBaseRemovals::Entry> found;
            for (const auto& entry : current->removals(title, services_.now(), base).value_or(
                     QList<KnowledgeBaseRemovals::Entry>{})) {
                if (entry.fileID == fileID)
                    found.append(entry);
            }
            return found;
        };

        if (status->is(KnowledgeBaseFileStatus::Simple::completed)) {
            const auto olds = current->fileID ? entriesOf(*current->fileID) : QList<KnowledgeBaseRemovals::Entry>{};
            removals_.add(olds);
            const bool wasInBase = current->fileID.has_value();
            current->fileID = polled.fileID;
            current->hash = polled.hash;
            current->attributesHash = polled.attributesHash;
            current->duration = polled.duration;
            current->uploadedAt = services_.now();
            current->pending.reset();
            current->failed.reset();
            if (const auto written = writeCopy(files, *current); !written) {
                removals_.remove(olds);
                co_return failWith(written.error());
            }
            setState(key, State{State::InBase{*current->uploadedAt}});
            if (!wasInBase)
                setInBaseCount(inBaseCount_ + 1);
            if (!olds.isEmpty())
                again_ = true;
            qCInfo(coreLog, "A meeting's copy is indexed in the knowledge base");
            if (d && (d->hash != polled.hash || d->attributesHash != polled.attributesHash))
                again_ = true;
            co_return Result<void>{};
        }

        if (status->is(KnowledgeBaseFileStatus::Simple::missing)) {
            const auto gone = entriesOf(polled.fileID);
            removals_.add(gone);
            current->pending.reset();
            KB_TRY(writeCopy(files, *current));
            setState(key, simple(current->fileID ? S::notCurrent : S::sending));
            if (d && d->hash == polled.hash) {
                if (mayUploadAgain)
                    co_return co_await uploadJob(*d, files, base, false);
                needsLater_ = true;
            } else if (d) {
                again_ = true;
            } else {
                needsLater_ = true;
            }
            co_return Result<void>{};
        }

        // Failed or cancelled.
        std::optional<QString> reason;
        if (const auto* failed = std::get_if<KnowledgeBaseFileStatus::Failed>(&status->value))
            reason = failed->message;
        const auto gone = entriesOf(polled.fileID);
        removals_.add(gone);
        current->pending.reset();
        current->failed = KnowledgeBaseCopy::Failed{polled.hash, reason};
        KB_TRY(writeCopy(files, *current));
        setState(key, failedState({KnowledgeBaseFailure::Indexing{reason}}));
        again_ = true;
        qCWarning(coreLog, "The knowledge base did not index a meeting's copy; the copy before it stays");
        co_return Result<void>{};
    }
}

MainTask<KnowledgeBaseSync::Result<void>> KnowledgeBaseSync::attributesJob(KnowledgeBaseDocument d, MeetingFiles files,
                                                                           KnowledgeBase base)
{
    const QString key = stateKey(files);
    auto current = currentCopy(files, base);
    if (!current || !current->fileID)
        co_return Result<void>{};
    const QString id = *current->fileID;
    const auto serverKey = baseKey(base);
    KB_TRY(serverKey);
    const auto updated =
        co_await resultOf(connection_->updateAttributes(d.attributes, id, base.storeID, base.address, *serverKey), this);
    if (!updated) {
        const Error error = errorOf(updated.error());
        const auto* server = std::get_if<ModelServerError>(&error);
        const auto* status = server ? std::get_if<ModelServerError::Status>(&server->value) : nullptr;
        if (status && status->code == 409) {
            qCInfo(coreLog, "The knowledge base indexes a file; its attributes are updated in a later sync");
            setState(key, simple(S::notCurrent));
            co_return Result<void>{};
        }
        co_return std::unexpected(error);
    }
    current = currentCopy(files, base);
    if (current && current->fileID == id) {
        current->attributesHash = d.attributesHash;
        KB_TRY(writeCopy(files, *current));
        setState(key, State{State::InBase{current->uploadedAt.value_or(services_.now())}});
    }
    co_return Result<void>{};
}

// --- the user's operations

bool KnowledgeBaseSync::hasPendingRemovals() const
{
    const auto base = settings_.knowledgeBase();
    return base && waitsForOfflineMode(*base) && !removals_.entriesForBase(base).isEmpty();
}

void KnowledgeBaseSync::retryRemovals()
{
    clearRemovalFailures();
    setDisconnectProblem(std::nullopt);
    startSync();
}

void KnowledgeBaseSync::dropRemoval(const KnowledgeBaseRemovals::Entry& entry)
{
    removals_.remove({entry});
    setRemovalFailure(entry.id(), std::nullopt);
    qCInfo(coreLog, "A knowledge base removal was dropped by the user; the copy stays on its server");
    startSync();
}

void KnowledgeBaseSync::meetingChanged(const MeetingFiles& from, const MeetingFiles& to)
{
    const QString oldKey = stateKey(from);
    if (const auto found = states_.find(oldKey); found != states_.end()) {
        const State moved = *found;
        setState(oldKey, std::nullopt);
        setState(stateKey(to), moved);
    }
    if (const auto held = uploadsHeldUntil_.find(oldKey); held != uploadsHeldUntil_.end()) {
        const qint64 until = *held;
        uploadsHeldUntil_.erase(held);
        uploadsHeldUntil_.insert(stateKey(to), until);
    }
    startSync();
}

void KnowledgeBaseSync::forgetState(const MeetingFiles& files)
{
    setState(stateKey(files), std::nullopt);
    uploadsHeldUntil_.remove(stateKey(files));
}

void KnowledgeBaseSync::retryMeeting(const MeetingFiles& files)
{
    const QString key = stateKey(files);
    uploadsHeldUntil_.remove(key);
    if (const auto meeting = readMeeting(files)) {
        if (auto copy = KnowledgeBaseCopy::read(*meeting); copy && copy->failed) {
            copy->failed.reset();
            if (!writeCopy(files, *copy)) {
                setState(key, failedState(simpleFailure(KnowledgeBaseFailure::Simple::meetingNotWritable)));
                return;
            }
        }
    }
    setState(key, std::nullopt);
    startSync();
}

std::expected<void, KnowledgeBaseFailure> KnowledgeBaseSync::setWanted(bool wanted, const MeetingFiles& files)
{
    const auto meeting = readMeeting(files);
    if (!meeting)
        return std::unexpected(simpleFailure(KnowledgeBaseFailure::Simple::meetingUnreadable));
    const auto record = KnowledgeBaseCopy::read(*meeting);
    const QString title = removalTitle(*meeting, files);
    const QDateTime now = services_.now();
    const QString key = stateKey(files);

    if (wanted) {
        const auto base = settings_.knowledgeBase();
        if (!base || base->removingCopies)
            return std::unexpected(simpleFailure(KnowledgeBaseFailure::Simple::noBase));
        KnowledgeBaseCopy work = record && record->isOn(*base) ? *record : KnowledgeBaseCopy{};
        QList<KnowledgeBaseRemovals::Entry> entries;
        if (record && !record->isOn(*base)) {
            const auto placed = record->removals(title, now, base);
            entries = placed.value_or(QList<KnowledgeBaseRemovals::Entry>{});
            work.leftOn = record->leftOn;
            if (!placed && !work.leftOn) {
                // Files on another server that cannot be named for removal stay listed
                // as left where the record says they are.
                work.leftOn = KnowledgeBaseCopy::LeftOn{record->address.value_or(QString()), std::nullopt, now,
                                                        record->storeID, record->fileIDs()};
            }
        }
        if (work.leftOn && work.leftOn->address == base->addressText() && work.leftOn->storeID
            && *work.leftOn->storeID == base->storeID && !work.leftOn->fileIDs.isEmpty()) {
            if (work.fileIDs().isEmpty()) {
                const QStringList left = work.leftOn->fileIDs;
                work.fileID = left.first();
                work.hash.reset();
                work.attributesHash.reset();
                work.uploadedAt.reset();
                for (qsizetype i = 1; i < left.size(); ++i)
                    entries.append({work.leftOn->address, base->storeID, left[i], title, now});
                work.leftOn.reset();
            }
        }
        work.wanted = true;
        work.address = base->addressText();
        work.storeID = base->storeID;
        work.failed.reset();
        removals_.add(entries);
        if (const auto written = writeCopy(files, work); !written) {
            removals_.remove(entries);
            return written;
        }
        setState(key, derivedState(work, base, settings_.offlineMode()));
        qCInfo(coreLog, "A meeting was turned on for the knowledge base");
        startSync();
        return {};
    }

    if (!record || (!record->wanted && record->fileIDs().isEmpty()))
        return {};
    const auto entries = record->removals(title, now, settings_.knowledgeBase());
    if (entries) {
        removals_.add(*entries);
        if (const auto written = writeCopy(files, record->cleared(std::nullopt)); !written) {
            removals_.remove(*entries);
            return written;
        }
    } else {
        KnowledgeBaseCopy kept = *record;
        kept.wanted = false;
        if (const auto written = writeCopy(files, kept); !written)
            return written;
    }
    setState(key, std::nullopt);
    uploadsHeldUntil_.remove(key);
    qCInfo(coreLog, "A meeting was turned off for the knowledge base; its copy is removed");
    startSync();
    return {};
}

std::expected<int, SettingsKeyFailure> KnowledgeBaseSync::disconnect(bool removeCopies)
{
    const auto saved = settings_.knowledgeBase();
    if (!saved)
        return 0;
    const KnowledgeBase base = *saved;
    if (!removeCopies) {
        if (auto disconnected = settings_.disconnectKnowledgeBase(*keys_); !disconnected)
            return std::unexpected(disconnected.error());
    }
    laterTimer_.stop();
    const QDateTime when = services_.now();
    int failed = 0;
    for (const MeetingFiles& files : services_.meetings()) {
        const auto meeting = readMeeting(files);
        if (!meeting) {
            if (mentionsCopy(files))
                ++failed;
            continue;
        }
        const auto record = KnowledgeBaseCopy::read(*meeting);
        if (!record || (!record->wanted && record->fileIDs().isEmpty()))
            continue;
        const QString title = removalTitle(*meeting, files);
        if (removeCopies) {
            const auto placed = record->removals(title, when, base);
            removals_.add(placed.value_or(QList<KnowledgeBaseRemovals::Entry>{}));
            KnowledgeBaseCopy off = record->cleared(std::nullopt);
            if (!placed) {
                off = *record;
                off.wanted = false;
            }
            if (!writeCopy(files, off))
                ++failed;
            continue;
        }
        QList<KnowledgeBaseRemovals::Entry> entries;
        std::optional<KnowledgeBaseCopy::LeftOn> left;
        const bool elsewhere = !record->isOn(base) && record->address && record->storeID;
        if (record->fileIDs().isEmpty() || elsewhere) {
            if (!record->fileIDs().isEmpty())
                entries = record->removals(title, when, base).value_or(QList<KnowledgeBaseRemovals::Entry>{});
        } else {
            left = KnowledgeBaseCopy::LeftOn{base.addressText(), base.label, when, base.storeID, record->fileIDs()};
        }
        removals_.add(entries);
        if (!writeCopy(files, record->cleared(left))) {
            removals_.remove(entries);
            ++failed;
        }
    }
    if (failed > 0)
        qCWarning(coreLog, "Knowledge base disconnected; %ld meetings could not be updated", long(failed));
    clearStates();
    setInBaseCount(0);
    setDisconnectProblem(std::nullopt);
    uploadsHeldUntil_.clear();
    if (removeCopies) {
        settings_.changeKnowledgeBase();
        qCInfo(coreLog, "Knowledge base disconnects once its copies are removed");
        startSync();
    }
    return failed;
}

QFuture<std::expected<VectorStore, KnowledgeBaseFailure>> KnowledgeBaseSync::checkBase()
{
    auto promise = std::make_shared<QPromise<std::expected<VectorStore, KnowledgeBaseFailure>>>();
    promise->start();
    auto task = std::make_shared<MainTask<Result<VectorStore>>>(checkBaseTask());
    checks_.append(task);
    std::weak_ptr<MainTask<Result<VectorStore>>> weak = task;
    task->start([this, promise, weak] {
        postTo(this, [this, promise, weak] {
            const auto task = weak.lock();
            if (!task)
                return;
            Result<VectorStore>& result = task->result();
            if (result) {
                promise->addResult(std::expected<VectorStore, KnowledgeBaseFailure>(*result));
            } else {
                const auto failure = knowledgeBaseFailure(result.error());
                promise->addResult(std::expected<VectorStore, KnowledgeBaseFailure>(std::unexpected(
                    failure.value_or(simpleFailure(KnowledgeBaseFailure::Simple::offline)))));
            }
            promise->finish();
            checks_.removeAll(task);
        });
    });
    return promise->future();
}

MainTask<KnowledgeBaseSync::Result<VectorStore>> KnowledgeBaseSync::checkBaseTask()
{
    const auto saved = settings_.knowledgeBase();
    if (!saved)
        co_return failWith(simpleFailure(KnowledgeBaseFailure::Simple::noBase));
    if (waitsForOfflineMode(*saved))
        co_return failWith(simpleFailure(KnowledgeBaseFailure::Simple::offline));
    const auto key = baseKey(*saved);
    KB_TRY(key);
    const auto store = co_await resultOf(connection_->store(saved->storeID, saved->address, *key), this);
    if (!store)
        co_return std::unexpected(errorOf(store.error()));
    co_return *store;
}

} // namespace vesmar
