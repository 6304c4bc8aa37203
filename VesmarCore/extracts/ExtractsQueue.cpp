#include "extracts/ExtractsQueue.h"

#include "base/Log.h"
#include "extracts/AutomaticTitle.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace vesmar {

// The working values of one pass run.
struct ExtractsQueue::Run {
    explicit Run(ExtractsJob job) : job(std::move(job)) {}

    ExtractsJob job;
    QString id;
    QUuid identifier;
    std::shared_ptr<ExtractsLanguageModel> model;
    MeetingRecord::Model record;
    CancellationToken token;
    MeetingExtractsDocument document;
    bool asksTitle = false;
    qsizetype next = 0; // the definition being prepared
    QList<ExtractDefinition> written;
    QList<ExtractDefinition> leftOut;
    QList<ExtractNotWritten> notWritten;
};

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

QString builtInErrorText(const BuiltInExtractsModelError& error)
{
    using K = BuiltInExtractsModelError::Kind;
    switch (error.kind) {
    case K::broken: return QStringLiteral("broken: ") + error.text;
    case K::cannotRun:
        switch (error.reason) {
        case ModelCannotRun::doesNotLoad: return QStringLiteral("cannot run: does not load");
        case ModelCannotRun::noChatTemplate: return QStringLiteral("cannot run: no chat template");
        case ModelCannotRun::chatTemplateNotSupported: return QStringLiteral("cannot run: chat template not supported");
        }
        break;
    case K::engineFailed: return QStringLiteral("engine failed: ") + error.text;
    case K::downloadDiffers: return QStringLiteral("download differs: ") + error.text;
    case K::missing: return QStringLiteral("missing");
    case K::promptTooLong: return QStringLiteral("prompt too long");
    case K::downloadNotComplete: return QStringLiteral("download not complete");
    case K::outsideModelsFolder: return QStringLiteral("outside the models folder");
    }
    return QStringLiteral("unknown");
}

} // namespace

ExtractsQueue::ExtractsQueue(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , link_(std::make_shared<Link>(this))
{
    if (!services_.languageModel)
        services_.languageModel = [](const ChosenModel&) { return std::shared_ptr<ExtractsLanguageModel>(); };
    if (!services_.isOffline)
        services_.isOffline = [] { return true; };
    if (!services_.needsWarning)
        services_.needsWarning = [](const SendRequest&) { return true; };
    if (!services_.isRecording)
        services_.isRecording = [] { return false; };
    if (!services_.savedServer)
        services_.savedServer = [](const ServerTarget& target) { return std::optional(target); };
    if (!services_.now)
        services_.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (services_.unfinished) {
        carried_ = services_.unfinished->read();
        kept_ = carried_;
        connect(this, &ExtractsQueue::passesChanged, this, &ExtractsQueue::keepUnfinished);
    }
}

ExtractsQueue::~ExtractsQueue()
{
    link_->detach();
    if (task_)
        task_->cancel();
    if (downloadTask_)
        downloadTask_->cancel();
    // The writer ends before the model and the server it uses go: a cancelled run's model
    // answers at once, and nothing of the run is left to outlive the application.
    if (writer_.joinable())
        writer_.join();
}

void ExtractsQueue::checkThread() const
{
    detail::expectContextThread(this, "ExtractsQueue");
}

// MARK: observed state

ExtractsQueue::Pass* ExtractsQueue::findPass(const QString& id)
{
    for (Pass& p : passes_) {
        if (p.id() == id)
            return &p;
    }
    return nullptr;
}

const ExtractsQueue::Pass* ExtractsQueue::findPass(const QString& id) const
{
    return const_cast<ExtractsQueue*>(this)->findPass(id);
}

void ExtractsQueue::setPasses(QList<Pass> passes)
{
    if (passes == passes_)
        return;
    passes_ = std::move(passes);
    Q_EMIT passesChanged();
}

void ExtractsQueue::setState(const QString& id, const ExtractsPassState& state)
{
    checkThread();
    Pass* p = findPass(id);
    if (!p || p->state == state)
        return;
    p->state = state;
    Q_EMIT passesChanged();
}

void ExtractsQueue::setModelDownload(std::optional<ExtractsModelDownload> download)
{
    if (download == modelDownload_)
        return;
    modelDownload_ = std::move(download);
    Q_EMIT modelDownloadChanged();
}

void ExtractsQueue::setModelBroken(bool broken)
{
    if (broken == modelBroken_)
        return;
    modelBroken_ = broken;
    Q_EMIT modelBrokenChanged();
}

void ExtractsQueue::raiseModelGeneration()
{
    ++modelGeneration_;
    Q_EMIT modelGenerationChanged();
}

// MARK: lookups

std::optional<ExtractsQueue::Pass> ExtractsQueue::pass(const MeetingFiles& files) const
{
    for (auto it = passes_.crbegin(); it != passes_.crend(); ++it) {
        if (it->job.files().sameMeeting(files))
            return *it;
    }
    return std::nullopt;
}

std::optional<ExtractsQueue::Pass> ExtractsQueue::currentPass() const
{
    for (const Pass& p : passes_) {
        if (p.state.is<ExtractsPassState::Running>())
            return p;
    }
    return std::nullopt;
}

bool ExtractsQueue::isWorkingOn(const MeetingFiles& files) const
{
    if (const auto current = currentPass(); current && current->job.files().sameMeeting(files))
        return true;
    return taskFiles_ && taskFiles_->sameMeeting(files);
}

std::optional<SendRequest> ExtractsQueue::sendRequest(const QString& id, const SendRequest::Payload& payload) const
{
    const Pass* p = findPass(id);
    return p ? p->job.sendRequest(payload) : std::nullopt;
}

std::optional<RefusedChange> ExtractsQueue::refusedChange(const MeetingFiles& files) const
{
    const auto it = refused_.constFind(files.json());
    return it == refused_.constEnd() ? std::nullopt : std::optional(*it);
}

void ExtractsQueue::setRefused(std::optional<RefusedChange> change, const MeetingFiles& files)
{
    checkThread();
    const QString id = files.json();
    if (change) {
        const auto it = refused_.constFind(id);
        if (it != refused_.constEnd() && *it == *change)
            return;
        refused_.insert(id, std::move(*change));
    } else if (!refused_.remove(id)) {
        return;
    }
    Q_EMIT refusedChanged();
}

// MARK: queueing

bool ExtractsQueue::enqueue(const ExtractsJob& job)
{
    return add(job, false);
}

bool ExtractsQueue::add(const ExtractsJob& job, bool picked)
{
    checkThread();
    if (job.definitions().isEmpty())
        return false;
    QList<Pass> passes = passes_;
    for (qsizetype i = 0; i < passes.size(); ++i) {
        if (passes[i].id() != job.id())
            continue;
        if (passes[i].state.isOpen())
            return false;
        picked = picked || (passes[i].modelPicked && passes[i].job.model().id() == job.model().id());
        passes.removeAt(i);
        break;
    }
    consented_.remove(job.id());
    restored_.remove(job.id());
    passes.append(Pass{job, ExtractsPassState::waiting(), {}, {}, std::nullopt, picked});
    setPasses(std::move(passes));
    startNext();
    return true;
}

void ExtractsQueue::cancel(const QString& id)
{
    checkThread();
    const Pass* p = findPass(id);
    if (!p || p->state.isEnded())
        return;
    if (p->state.is<ExtractsPassState::Running>() && task_)
        task_->cancel();
    consented_.remove(id);
    setState(id, ExtractsPassState::cancelled());
    startNext();
}

void ExtractsQueue::cancelMeeting(const MeetingFiles& files)
{
    checkThread();
    QStringList ids;
    for (const Pass& p : passes_) {
        if (p.job.files().sameMeeting(files) && p.state.isOpen())
            ids.append(p.id());
    }
    for (const QString& id : ids)
        cancel(id);
}

void ExtractsQueue::forget(const MeetingFiles& files)
{
    checkThread();
    QList<Pass> passes = passes_;
    passes.removeIf([&](const Pass& p) {
        if (!p.job.files().sameMeeting(files) || p.state.isOpen())
            return false;
        restored_.remove(p.id());
        return true;
    });
    setPasses(std::move(passes));
    consented_.remove(files.json());
    setRefused(std::nullopt, files);
}

void ExtractsQueue::moveMeeting(const MeetingFiles& from, const MeetingFiles& to)
{
    checkThread();
    const QString oldId = from.json();
    const QString newId = to.json();
    if (oldId == newId)
        return;
    const auto running = [](const Pass& p) { return p.state.is<ExtractsPassState::Running>(); };
    QList<Pass> passes = passes_;
    passes.removeIf([&](const Pass& p) { return p.job.files().sameMeeting(to) && !running(p); });
    for (Pass& p : passes) {
        if (p.job.files().sameMeeting(from) && !running(p))
            p.job = p.job.withFiles(to);
    }
    setPasses(std::move(passes));

    if (restored_.remove(oldId))
        restored_.insert(newId);
    if (const auto key = consented_.take(oldId); !key.isNull())
        consented_.insert(newId, key);
    else
        consented_.remove(newId);

    const bool hadRefused = refused_.contains(oldId) || refused_.contains(newId);
    if (const auto it = refused_.constFind(oldId); it != refused_.constEnd())
        refused_.insert(newId, refused_.take(oldId));
    else
        refused_.remove(newId);
    if (hadRefused)
        Q_EMIT refusedChanged();
}

bool ExtractsQueue::consent(const QString& id)
{
    checkThread();
    const Pass* p = findPass(id);
    const auto request = p && p->state.is<ExtractsPassState::NeedsConsent>() ? p->job.sendRequest() : std::nullopt;
    if (!request) {
        qCInfo(coreLog, "Consent ignored: the extracts pass does not wait for it");
        return false;
    }
    consented_.insert(id, request->silenceKey());
    setState(id, ExtractsPassState::waiting());
    startNext();
    return true;
}

void ExtractsQueue::useChosenModels(const std::function<ChosenModel(TranscriptLanguage)>& chooser)
{
    checkThread();
    QList<Pass> passes = passes_;
    for (Pass& p : passes) {
        if (p.state.is<ExtractsPassState::NeedsModel>()) {
            p.job = p.job.withModel(chooser(p.job.language()));
            p.modelPicked = false;
        }
    }
    setPasses(std::move(passes));
    retryWaitingPasses();
}

void ExtractsQueue::retryWaitingPasses()
{
    checkThread();
    QList<Pass> passes = passes_;
    for (Pass& p : passes) {
        if (p.state.is<ExtractsPassState::WaitsForRecording>() || p.state.is<ExtractsPassState::NeedsModel>())
            p.state = ExtractsPassState::waiting();
    }
    setPasses(std::move(passes));
    startNext();
}

bool ExtractsQueue::retry(const QString& id, const ChosenModel& model)
{
    checkThread();
    const Pass* p = findPass(id);
    if (!p)
        return false;
    const ExtractsPassState& state = p->state;
    if (state.is<ExtractsPassState::Running>() || state.is<ExtractsPassState::Done>() ||
        state.is<ExtractsPassState::Waiting>())
        return false;
    const ExtractsJob job = p->job.withModel(model);
    QList<Pass> passes = passes_;
    passes.removeIf([&](const Pass& q) { return q.id() == id; });
    setPasses(std::move(passes));
    return add(job, true);
}

// MARK: unfinished passes

void ExtractsQueue::restoreUnfinished(const std::function<ChosenModel(TranscriptLanguage)>& chooser)
{
    checkThread();
    QList<Pass> passes = passes_;
    qsizetype restored = 0;
    for (const UnfinishedExtracts::Entry& entry : std::exchange(carried_, {})) {
        // A meeting gone since, or queued again already, has nothing to finish.
        if (entry.definitions.isEmpty() || !QFileInfo::exists(entry.files.json()))
            continue;
        if (std::any_of(passes.begin(), passes.end(), [&](const Pass& p) { return p.job.files().sameMeeting(entry.files); }))
            continue;
        const ExtractsJob job(entry.files, entry.language, entry.goal, entry.definitions, chooser(entry.language),
                              entry.duration);
        passes.append(Pass{job, ExtractsPassState::cancelled(), {}, {}, std::nullopt});
        restored_.insert(job.id());
        ++restored;
    }
    if (restored > 0)
        qCInfo(coreLog, "Extracts passes an earlier run left unfinished: %lld", static_cast<long long>(restored));
    setPasses(std::move(passes));
    keepUnfinished();
}

bool ExtractsQueue::isInterrupted(const MeetingFiles& files) const
{
    const auto last = pass(files);
    return last && last->state.is<ExtractsPassState::Cancelled>() && restored_.contains(last->id());
}

void ExtractsQueue::keepUnfinished()
{
    if (!services_.unfinished)
        return;
    QList<UnfinishedExtracts::Entry> entries;
    for (const Pass& p : std::as_const(passes_)) {
        QList<ExtractDefinition> left = p.job.definitions();
        if (const auto* running = std::get_if<ExtractsPassState::Running>(&p.state.value))
            left = left.mid(std::clamp<qsizetype>(running->progress.index - 1, 0, left.size()));
        else if (!p.state.isOpen() && !(p.state.is<ExtractsPassState::Cancelled>() && restored_.contains(p.id())))
            continue;
        if (!left.isEmpty())
            entries.append({p.job.files(), p.job.language(), p.job.goal(), left, p.job.duration()});
    }
    for (const UnfinishedExtracts::Entry& entry : std::as_const(carried_)) {
        if (std::none_of(passes_.begin(), passes_.end(), [&](const Pass& p) { return p.job.files().sameMeeting(entry.files); }))
            entries.append(entry);
    }
    if (entries == kept_)
        return;
    if (services_.unfinished->write(entries))
        kept_ = std::move(entries);
}

// MARK: starting

void ExtractsQueue::startNext()
{
    checkThread();
    if (currentPass() || task_)
        return;
    const QList<Pass> snapshot = passes_;
    for (const Pass& p : snapshot) {
        if (p.state.is<ExtractsPassState::Waiting>() && startPass(p))
            return;
    }
    if (lastModel_) {
        unloadLater(std::exchange(lastModel_, nullptr));
        lastChosen_.reset();
    }
}

void ExtractsQueue::unloadLater(std::shared_ptr<ExtractsLanguageModel> model)
{
    // Nothing waits for it; the model is kept until its unload is over, and let go on this
    // thread: on the worker that unloads it, its going would wait for that worker to end.
    // With the queue gone first, it goes with the queue, once its worker has unloaded it.
    QFuture<void> unloaded = model->unload();
    whenDone(unloaded, this, [model](const QFuture<void>&) {});
}

bool ExtractsQueue::startPass(const Pass& pass)
{
    ExtractsJob job = pass.job;
    const QString id = job.id();
    const auto stop = [&](const ExtractsPassState& state) {
        setState(id, state);
        return false;
    };

    if (const ServerTarget* target = job.server()) {
        const auto saved = services_.savedServer(*target);
        if (!saved)
            return stop(ExtractsPassState::failed(ExtractsFailure::server({FinalPassFailure::Kind::serverRemoved})));
        job = job.withModel(ChosenModel{*saved});
        if (Pass* p = findPass(id); p && p->job != job) {
            p->job = job;
            Q_EMIT passesChanged();
        }
        if (!job.runsOnThisMac()) {
            if (services_.isOffline()) {
                qCInfo(coreLog, "An extracts pass for a model off this Mac stopped: offline mode is on");
                return stop(ExtractsPassState::failed(ExtractsFailure::server({FinalPassFailure::Kind::offline})));
            }
            const auto request = job.sendRequest();
            if (!request) {
                qCCritical(coreLog, "An extracts pass not started: a server off this Mac without a request to warn about");
                return stop(
                    ExtractsPassState::failed(ExtractsFailure::server({FinalPassFailure::Kind::serverUnusable})));
            }
            if (services_.needsWarning(*request)) {
                const auto key = consented_.constFind(id);
                if (key == consented_.constEnd() || *key != request->silenceKey()) {
                    consented_.remove(id);
                    return stop(ExtractsPassState::needsConsent());
                }
            }
        }
    }

    if (job.runsOnThisMac() && services_.isRecording())
        return stop(ExtractsPassState::waitsForRecording());

    if (job.isBuiltIn() && services_.modelStore) {
        if (!services_.modelStore->modelPresent()) {
            setModelBroken(false);
            return stop(ExtractsPassState::needsModel());
        }
        if (modelBroken_) {
            qCInfo(coreLog, "An extracts pass not started: the built-in model's file does not load");
            return stop(ExtractsPassState::failed({ExtractsFailure::Kind::modelBroken}));
        }
        // The same file did not load before: loading it again would only hash it again.
        if (notLoading_ && services_.modelStore->modelStamp() == notLoading_->stamp) {
            qCInfo(coreLog, "An extracts pass not started: the built-in model's file did not load before");
            if (notLoading_->failure.kind == ExtractsFailure::Kind::modelBroken)
                setModelBroken(true);
            return stop(ExtractsPassState::failed(notLoading_->failure));
        }
    }

    auto model = services_.languageModel(job.model());
    if (!model)
        return stop(ExtractsPassState::needsModel());
    beginRun(job, std::move(model));
    return true;
}

void ExtractsQueue::beginRun(const ExtractsJob& job, std::shared_ptr<ExtractsLanguageModel> model)
{
    auto run = std::make_shared<Run>(job);
    run->id = job.id();
    run->identifier = QUuid::createUuid();
    run->model = model;
    if (const ServerTarget* target = job.server())
        run->record = target->recordModel();
    else
        run->record = BuiltInExtractsModel::info();

    const auto& definitions = job.definitions();
    setState(run->id, ExtractsPassState::running({definitions.first(), 1, definitions.size(), std::nullopt}));
    if (Pass* p = findPass(run->id)) {
        p->run = run->identifier;
        Q_EMIT passesChanged();
    }
    taskFiles_ = job.files();
    if (lastModel_ && (!lastChosen_ || *lastChosen_ != job.model()))
        unloadLater(lastModel_);
    lastModel_ = std::move(model);
    lastChosen_ = job.model();
    task_ = run->token;
    // The run starts as a task of its own, after the caller is done.
    link_->post([run](ExtractsQueue& queue) { queue.readMeeting(run); });
}

// MARK: running

void ExtractsQueue::readMeeting(const std::shared_ptr<Run>& run)
{
    auto document = services_.store.read(run->job.files());
    if (!document)
        return endRun(run, RunError{document.error()});
    if (document->unreadable)
        return endRun(run, RunError{ExtractsStoreError::readOnly});
    if (document->transcript.isEmpty() || !document->transcriptHash)
        return endRun(run, RunError{ExtractsError::noTranscript()});
    run->document = std::move(*document);
    run->asksTitle = AutomaticTitle::asks(run->job.files(), !run->document.extracts.isEmpty());
    nextDefinition(run);
}

void ExtractsQueue::nextDefinition(const std::shared_ptr<Run>& run)
{
    const QList<ExtractDefinition>& definitions = run->job.definitions();
    if (run->next >= definitions.size())
        return endRun(run, std::nullopt);
    if (run->token.isCancelled())
        return endRun(run, RunError{CancellationError{}});

    const ExtractDefinition definition = definitions[run->next];
    const std::int64_t index = run->next + 1;
    const std::int64_t count = definitions.size();
    setProgress(run->id, {definition, index, count, std::nullopt});

    ExtractWriter::Request request;
    request.definition = definition;
    request.segments = run->document.transcript;
    request.speakers = run->document.speakers;
    request.goal = run->job.goal();
    request.language = run->job.language();
    request.titleAsked = run->asksTitle;

    std::shared_ptr<Link> link = link_;
    const QString id = run->id;
    const ExtractWriter::Progress progress = [link, id, definition, index, count](const ExtractWriter::Step& step) {
        link->post([id, progress = ExtractsProgress{definition, index, count, step}](ExtractsQueue& queue) {
            queue.setProgress(id, progress);
        });
    };
    // The writer before this one has handed its extract in already: it is ending.
    if (writer_.joinable())
        writer_.join();
    writer_ = std::thread([link, run, request = std::move(request), progress] {
        auto prepared = ExtractWriter::prepare(request, *run->model, progress, run->token);
        link->post([run, prepared = std::move(prepared)](ExtractsQueue& queue) mutable {
            queue.definitionPrepared(run, std::move(prepared));
        });
    });
}

void ExtractsQueue::definitionPrepared(const std::shared_ptr<Run>& run,
                                       std::expected<ExtractWriter::Prepared, ExtractsModelFailure> prepared)
{
    if (!prepared)
        return endRun(run, std::visit([](const auto& e) { return RunError{e}; }, prepared.error()));
    if (run->token.isCancelled())
        return endRun(run, RunError{CancellationError{}});

    const ExtractDefinition& definition = run->job.definitions()[run->next];
    const bool titleAsked = run->asksTitle;
    if (titleAsked) {
        if (prepared->title) {
            storeAutomaticTitle(*prepared->title, run->job.files());
            run->asksTitle = false;
        } else {
            qCInfo(coreLog, "An extract gave no meeting title; the next one asks");
        }
    }

    if (prepared->lines.isEmpty()) {
        run->leftOut.append(definition);
    } else {
        // The instruction as the writer would give it without speaker names, so the same
        // request always records the same text.
        const QString instruction =
            ExtractWriter::systemPrompt(definition, run->job.goal(), run->job.language(), titleAsked, false);
        const auto stored = services_.store.addVersion(definition, run->record, instruction, run->job.goal(),
                                                       services_.now(), *run->document.transcriptHash,
                                                       prepared->lines, run->job.files());
        if (stored) {
            run->written.append(definition);
            ++completed_;
            Q_EMIT completedChanged();
        } else {
            const auto* refusal = std::get_if<ExtractsStoreError>(&stored.error());
            if (refusal && (*refusal == ExtractsStoreError::fileExists || *refusal == ExtractsStoreError::fileUnreadable ||
                            *refusal == ExtractsStoreError::nameTaken)) {
                qCInfo(coreLog, "An extract not written: %s", qUtf8Printable(caseName(*refusal)));
                run->notWritten.append({definition, ExtractsFailure::from(*refusal)});
            } else {
                return endRun(run, std::visit([](const auto& e) { return RunError{e}; }, stored.error()));
            }
        }
    }
    ++run->next;
    nextDefinition(run);
}

void ExtractsQueue::storeAutomaticTitle(const QString& title, const MeetingFiles& files)
{
    if (AutomaticTitle::store(title, files) == AutomaticTitle::Outcome::stored) {
        ++titlesGiven_;
        Q_EMIT titlesGivenChanged();
    }
}

void ExtractsQueue::setProgress(const QString& id, const ExtractsProgress& progress)
{
    const Pass* p = findPass(id);
    if (p && p->state.is<ExtractsPassState::Running>())
        setState(id, ExtractsPassState::running(progress));
}

void ExtractsQueue::endRun(const std::shared_ptr<Run>& run, std::optional<RunError> error)
{
    ExtractsPassState ended = ExtractsPassState::done(run->leftOut, run->notWritten);
    if (error) {
        if (std::holds_alternative<CancellationError>(*error)) {
            ended = ExtractsPassState::cancelled();
        } else if (const auto* builtIn = std::get_if<BuiltInExtractsModelError>(&*error);
                   builtIn && builtIn->kind == BuiltInExtractsModelError::Kind::missing) {
            qCInfo(coreLog, "Extracts pass waits: the built-in model's file is gone");
            setModelBroken(false);
            raiseModelGeneration();
            ended = ExtractsPassState::needsModel();
        } else {
            const QString text = std::visit(
                Overloaded{
                    [](const ExtractsError& e) -> QString { return e.description(); },
                    [](const BuiltInExtractsModelError& e) -> QString { return builtInErrorText(e); },
                    [](const ModelServerError& e) -> QString {
                        // The server's answer may quote the transcript: private.
                        if (const auto* bad = std::get_if<ModelServerError::BadAnswer>(&e.value))
                            return QStringLiteral("bad answer: ") + logPrivate(bad->text);
                        return errorLogText(e);
                    },
                    [](const auto& e) -> QString { return errorLogText(e); },
                },
                *error);
            qCCritical(coreLog, "Extracts not prepared: %s", qUtf8Printable(text));
            ended = ExtractsPassState::failed(ExtractsFailure::from(*error));
        }
    }
    if (!run->written.isEmpty())
        qCInfo(coreLog, "Extracts written for a meeting");

    if (const auto* failed = std::get_if<ExtractsPassState::Failed>(&ended.value); failed && run->job.isBuiltIn()) {
        const ExtractsFailure& failure = failed->failure;
        const bool broken = failure.kind == ExtractsFailure::Kind::modelBroken;
        if (broken)
            setModelBroken(true);
        // A file that did not load is not loaded again until it changes.
        const bool doesNotLoad = failure == ExtractsFailure::modelCannotRun(ModelCannotRun::doesNotLoad);
        if ((broken || doesNotLoad) && services_.modelStore) {
            if (const auto stamp = services_.modelStore->modelStamp())
                notLoading_ = NotLoading{*stamp, failure};
        }
    }

    bool done = false;
    for (Pass& p : passes_) {
        if (p.run != run->identifier)
            continue;
        if (p.state.is<ExtractsPassState::Running>()) {
            p.state = ended;
            consented_.remove(p.id());
            done = ended.is<ExtractsPassState::Done>();
        } else if (!p.state.is<ExtractsPassState::Cancelled>()) {
            break;
        }
        p.leftOut = run->leftOut;
        p.notWritten = run->notWritten;
        Q_EMIT passesChanged();
        break;
    }
    task_.reset();
    taskFiles_.reset();
    if (done && !run->written.isEmpty() && onExtractsWritten)
        onExtractsWritten(run->job, run->written);
    if (onPassEnded)
        onPassEnded(run->job.files());
    startNext();
}

// MARK: the built-in model

bool ExtractsQueue::builtInModelPresent() const
{
    (void)modelGeneration();
    return services_.modelStore && services_.modelStore->modelPresent();
}

void ExtractsQueue::downloadBuiltInModel()
{
    checkThread();
    if (!services_.modelStore || downloadTask_)
        return;
    if (services_.modelStore->modelPresent()) {
        setModelDownload(std::nullopt);
        raiseModelGeneration();
        retryWaitingPasses();
        return;
    }
    setModelDownload(ExtractsModelDownload::running());
    CancellationToken token;
    downloadTask_ = token;
    std::shared_ptr<Link> link = link_;
    auto download = services_.modelStore->download(
        [link](const ModelDownloadStep& step) {
            link->post([step](ExtractsQueue& queue) { queue.applyDownloadStep(step); });
        },
        token);
    whenDone(download, this, [this, token](const QFuture<std::expected<void, BuiltInModelFailure>>& finished) {
        const bool cancelled = token.isCancelled() || finished.isCanceled() || finished.resultCount() == 0;
        if (cancelled)
            return downloadEnded(std::unexpected(BuiltInModelFailure{CancellationError{}}), true);
        downloadEnded(finished.result(), false);
    });
}

void ExtractsQueue::applyDownloadStep(const ModelDownloadStep& step)
{
    if (!modelDownload_ || !std::holds_alternative<ExtractsModelDownload::Running>(modelDownload_->value))
        return;
    if (std::holds_alternative<ModelDownloadStep::Verifying>(step.value))
        return setModelDownload(ExtractsModelDownload::verifying());
    const double fraction = std::get<ModelDownloadStep::Fetched>(step.value).fraction;
    setModelDownload(ExtractsModelDownload::running(std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0)));
}

void ExtractsQueue::downloadEnded(const std::expected<void, BuiltInModelFailure>& outcome, bool cancelled)
{
    downloadTask_.reset();
    if (cancelled || (!outcome && std::holds_alternative<CancellationError>(outcome.error()))) {
        qCInfo(coreLog, "Extracts model download cancelled");
        setModelDownload(std::nullopt);
    } else if (!outcome && std::holds_alternative<NetworkRefusal>(outcome.error())) {
        qCInfo(coreLog, "Extracts model download refused before it reached the network");
        setModelDownload(ExtractsModelDownload::refused());
    } else if (!outcome) {
        const ModelDownloadFailure failure = ModelDownloadFailure::from(outcome.error());
        if (const auto* status = std::get_if<ModelDownloadFailure::Status>(&failure.value)) {
            qCCritical(coreLog, "Extracts model not downloaded: HTTP status %ld", long(status->code));
        } else {
            const QString detail = std::visit(Overloaded{
                                                  [](const BuiltInExtractsModelError& e) -> QString {
                                                      return builtInErrorText(e);
                                                  },
                                                  [](const ModelDownloadError& e) -> QString {
                                                      const auto* disk = std::get_if<ModelDownloadError::Disk>(&e.value);
                                                      return disk ? disk->logText : QString();
                                                  },
                                                  [](const auto&) -> QString { return QString(); },
                                              },
                                              outcome.error());
            qCCritical(coreLog, "Extracts model not downloaded: %s %s", qUtf8Printable(errorLogText(outcome.error())),
                       qUtf8Printable(logPrivate(detail)));
        }
        setModelDownload(ExtractsModelDownload::failed(failure));
    } else if (services_.modelStore->modelPresent()) {
        qCInfo(coreLog, "Extracts model downloaded");
        setModelDownload(std::nullopt);
        setModelBroken(false);
        notLoading_.reset();
    } else {
        qCCritical(coreLog, "Extracts model downloaded but not complete");
        setModelDownload(ExtractsModelDownload::failed({ModelDownloadFailure::NotComplete{}}));
    }
    raiseModelGeneration();
    retryWaitingPasses();
}

void ExtractsQueue::cancelModelDownload()
{
    checkThread();
    if (downloadTask_)
        downloadTask_->cancel();
}

bool ExtractsQueue::needsRedownload() const
{
    return modelBroken_ && !(modelDownload_ && modelDownload_->isActive());
}

bool ExtractsQueue::redownloadBrokenModel()
{
    checkThread();
    if (!services_.modelStore || !needsRedownload())
        return false;
    if (const auto removed = services_.modelStore->removeDownload(); !removed) {
        qCCritical(coreLog, "Cannot remove the extracts model's file: %s", qUtf8Printable(errorLogText(removed.error())));
        setModelDownload(ExtractsModelDownload::failed({ModelDownloadFailure::NotRemoved{}}));
        return false;
    }
    qCInfo(coreLog, "Extracts model's file removed; a new download starts");
    setModelBroken(false);
    notLoading_.reset();
    raiseModelGeneration();
    downloadBuiltInModel();
    return true;
}

std::optional<ModelRemovalBlock> ExtractsQueue::builtInModelUse() const
{
    if (modelDownload_ && modelDownload_->isActive())
        return ModelRemovalBlock::downloading;
    if (task_)
        return ModelRemovalBlock::inUse;
    const bool builtInOpen = std::any_of(passes_.begin(), passes_.end(),
                                         [](const Pass& p) { return p.job.isBuiltIn() && p.state.isOpen(); });
    return builtInOpen ? std::optional(ModelRemovalBlock::inUse) : std::nullopt;
}

bool ExtractsQueue::canRemoveBuiltInModel() const
{
    return builtInModelPresent() && !builtInModelUse();
}

std::expected<void, ModelRemovalFailure> ExtractsQueue::moveBuiltInModelToTrash(const files::Trash& trash)
{
    checkThread();
    if (!services_.modelStore || !services_.modelStore->modelPresent())
        return std::unexpected(ModelRemovalFailure{ModelRemovalFailure::NotMoved{}});
    if (const auto block = builtInModelUse())
        return std::unexpected(ModelRemovalFailure{ModelRemovalFailure::Blocked{*block}});
    const auto moved = services_.modelStore->moveToTrash(trash);
    if (moved) {
        setModelBroken(false);
        notLoading_.reset();
        raiseModelGeneration();
        return {};
    }
    qCCritical(coreLog, "Cannot move the extracts model's file to the Trash: %s",
               qUtf8Printable(errorLogText(moved.error())));
    raiseModelGeneration();
    if (!services_.modelStore->modelPresent())
        setModelBroken(false);
    const auto* trashError = std::get_if<ModelTrashError>(&moved.error());
    if (trashError && *trashError == ModelTrashError::isLink)
        return std::unexpected(ModelRemovalFailure{ModelRemovalFailure::IsLink{}});
    return std::unexpected(ModelRemovalFailure{ModelRemovalFailure::NotMoved{}});
}

} // namespace vesmar
