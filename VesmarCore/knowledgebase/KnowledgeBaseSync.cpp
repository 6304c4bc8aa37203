#include "KnowledgeBaseSync.h"
#include "KnowledgeBaseSyncHelpers.h"

#include "base/Json.h"
#include "base/Log.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingTitle.h"
#include "network/NetworkGate.h"

#include <QDir>

namespace vesmar {

namespace {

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

} // namespace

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
                || std::is_same_v<E, ModelServerError::Unauthorized> || std::is_same_v<E, ModelServerError::KeyRequired>
                || std::is_same_v<E, ModelServerError::KeyUnreadable>
                || std::is_same_v<E, ModelServerError::KeyMissing>
                || std::is_same_v<E, ModelServerError::KeyUnusable>
                || std::is_same_v<E, ModelServerError::KeyTooLong>;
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
