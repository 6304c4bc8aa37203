#include "ParakeetLiveTranscriber.h"

#include "base/Log.h"
#include "base/OwnThread.h"
#include "base/Tasks.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QPromise>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <functional>

namespace vesmar {

QString caseName(TranscriberError e)
{
    switch (e) {
    case TranscriberError::modelMissing: return QStringLiteral("modelMissing");
    case TranscriberError::networkRefused: return QStringLiteral("networkRefused");
    case TranscriberError::notPrepared: return QStringLiteral("notPrepared");
    case TranscriberError::notStarted: return QStringLiteral("notStarted");
    case TranscriberError::stopped: return QStringLiteral("stopped");
    }
    return {};
}

QString describe(const TranscriberFailure& f)
{
    struct Visitor {
        QString operator()(TranscriberError e) const { return caseName(e); }
        QString operator()(const SpeechEngineError& e) const { return e.text; }
        QString operator()(const AudioConversionError& e) const
        {
            return (e.kind == AudioConversionError::Kind::failed ? QStringLiteral("failed(\"")
                                                                  : QStringLiteral("unsupportedFormat(\""))
                + e.text + QStringLiteral("\")");
        }
        QString operator()(const PosixError& e) const { return vesmar::describe(e); }
        QString operator()(const NetworkRefusal& e) const
        {
            return QStringLiteral("networkRefused(\"") + rawValue(e.purpose) + QStringLiteral("\")");
        }
    };
    return std::visit(Visitor{}, f);
}

namespace {

// Set once when the job's update stream fails.
struct FailedBox {
    std::mutex mutex;
    bool value = false;
};

// The end of a job's update stream, awaited by finish().
struct StreamEnd {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;

    void mark()
    {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        changed.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return ended; });
    }
};

std::optional<TranscriberFailure> toolkitRefusal(const SpeechEngineError& e)
{
    if (e.kind != SpeechEngineError::Kind::networkDisabled)
        return std::nullopt;
    qCInfo(coreLog, "Network refused, library: %s", qUtf8Printable(e.text));
    return TranscriberError::networkRefused;
}

TranscriberFailure passOn(const SpeechEngineError& e)
{
    if (auto refused = toolkitRefusal(e))
        return *refused;
    return e;
}

} // namespace

struct ParakeetLiveTranscriber::Job {
    std::mutex callMutex; // the recogniser takes one call at a time
    std::unique_ptr<StreamingRecognizer> recognizer;
    std::shared_ptr<FailedBox> failed = std::make_shared<FailedBox>();
    std::shared_ptr<StreamEnd> end = std::make_shared<StreamEnd>();
    std::shared_ptr<LiveDraft> draft;

    // The job's feeds and its finish run one after another in call order, so audio reaches
    // the recogniser as it was fed even when callers do not wait. Feeds run on the pool; the
    // finish waits for the recogniser to work through all it was fed (for an import, the whole
    // file), so it and what follows it run on a thread of their own, never holding the pool.
    struct Step {
        std::function<void()> work;
        bool waits = false;
    };
    std::mutex queueMutex;
    std::deque<Step> queue;
    bool draining = false;

    static void runInOrder(const std::shared_ptr<Job>& job, std::function<void()> work, bool waits = false)
    {
        {
            std::lock_guard lock(job->queueMutex);
            job->queue.push_back({std::move(work), waits});
            if (std::exchange(job->draining, true))
                return;
        }
        QThreadPool::globalInstance()->start([job] { drain(job, false); });
    }

    static void drain(const std::shared_ptr<Job>& job, bool onOwnThread)
    {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(job->queueMutex);
                if (job->queue.empty()) {
                    job->draining = false;
                    return;
                }
                if (job->queue.front().waits && !onOwnThread) {
                    startOwnThread(QStringLiteral("vesmar.live.end"), [job] { drain(job, true); });
                    return;
                }
                next = std::move(job->queue.front().work);
                job->queue.pop_front();
            }
            next();
        }
    }

    template <class F>
    static QFuture<Result<void>> submit(const std::shared_ptr<Job>& job, F work, bool waits = false)
    {
        auto promise = std::make_shared<QPromise<Result<void>>>();
        QFuture<Result<void>> future = promise->future();
        promise->start();
        runInOrder(job, [promise, work = std::move(work)]() mutable {
            promise->addResult(work());
            promise->finish();
        }, waits);
        return future;
    }
};

ParakeetLiveTranscriber::ParakeetLiveTranscriber(std::shared_ptr<SpeechEngine> engine, Options options)
    : engine_(std::move(engine))
    , options_(std::move(options))
{
    if (!options_.gate)
        options_.gate = NetworkGate::shared();
    window_.chunkSeconds = options_.chunkSeconds;
    window_.leftContextSeconds = options_.leftContextSeconds.value_or(2.0);
    window_.rightContextSeconds = options_.rightContextSeconds.value_or(2.0);
}

ParakeetLiveTranscriber::~ParakeetLiveTranscriber()
{
    going_.cancel();
    work_.waitForDone();
    if (const std::shared_ptr<Job> job = std::exchange(job_, nullptr)) {
        {
            std::lock_guard call(job->callMutex);
            job->recognizer->cancel();
        }
        job->end->wait();
    }
}

MeetingRecord::Model ParakeetLiveTranscriber::modelInfo() const
{
    return {QStringLiteral("nvidia/parakeet-tdt-0.6b-v3 (streaming, on-device engine)"), QStringLiteral("CC-BY-4.0"),
            QStringLiteral("Parakeet TDT 0.6b v3 by NVIDIA, CC BY 4.0")};
}

bool ParakeetLiveTranscriber::modelPresent() const
{
    return engine_->isModelPresent();
}

std::shared_ptr<LiveDraft> ParakeetLiveTranscriber::lastDraft() const
{
    std::lock_guard lock(mutex_);
    return lastDraft_;
}

QFuture<Transcriber::Result<void>> ParakeetLiveTranscriber::download(bool again, Progress progress)
{
    return QtConcurrent::run(&work_, [this, again, progress]() -> Result<void> {
        // The engine's own hub client reaches the network only inside this window.
        auto done = options_.gate->userStartedDownload<void, TranscriberFailure>(
            QStringLiteral("Parakeet v3"), ModelLibrary::speechToolkit, ModelHubHosts::base(),
            [&](const QUrl&) -> Result<void> {
                if (auto fetched = engine_->download(again, progress, going_); !fetched)
                    return std::unexpected(passOn(fetched.error()));
                return {};
            });
        // A refusal of the gate itself reads as the transcriber's own.
        if (!done && std::holds_alternative<NetworkRefusal>(done.error()))
            return std::unexpected(TranscriberError::networkRefused);
        return done;
    });
}

QFuture<Transcriber::Result<void>> ParakeetLiveTranscriber::moveToTrash(files::Trash trash)
{
    return QtConcurrent::run(&work_, [this, trash]() -> Result<void> {
        if (auto moved = trash(engine_->modelFolder()); !moved)
            return std::unexpected(moved.error());
        qCInfo(coreLog, "Parakeet model moved to the Trash");
        std::lock_guard lock(mutex_);
        model_.reset();
        return {};
    });
}

QFuture<Transcriber::Result<void>> ParakeetLiveTranscriber::prepare(Progress progress)
{
    return QtConcurrent::run(&work_, [this, progress]() -> Result<void> {
        {
            std::lock_guard lock(mutex_);
            if (model_)
                return {};
        }
        if (!engine_->isModelPresent())
            return std::unexpected(TranscriberError::modelMissing);
        options_.gate->expectLibrariesLocked(QStringLiteral("A load of Parakeet v3"));
        auto model = engine_->load(progress);
        if (!model)
            return std::unexpected(passOn(model.error()));
        std::lock_guard lock(mutex_);
        model_ = *model;
        return {};
    });
}

QFuture<Transcriber::Result<std::shared_ptr<TranscriptEventStream>>>
ParakeetLiveTranscriber::start(TranscriptLanguage language)
{
    return QtConcurrent::run(&work_, [this, language]() -> Result<std::shared_ptr<TranscriptEventStream>> {
        std::shared_ptr<LoadedSpeechModel> model;
        {
            std::lock_guard lock(mutex_);
            lastDraft_.reset();
            model = model_;
        }
        if (!model)
            return std::unexpected(TranscriberError::notPrepared);
        auto recognizer = engine_->makeStreamingRecognizer(model, window_, language);
        if (!recognizer)
            return std::unexpected(recognizer.error());

        auto events = TranscriptEventStream::make();
        auto job = std::make_shared<Job>();
        job->recognizer = std::move(*recognizer);
        job->draft = std::make_shared<LiveDraft>(events, options_.onTokens, options_.onPreview,
                                                 options_.previewPeriod.has_value());
        // The consumer: updates go through the draft; the end closes previews and the stream.
        auto draft = job->draft;
        auto failed = job->failed;
        auto end = job->end;
        auto onUpdate = [draft](const TokenUpdate& u) {
            if (u.nextChunkAt)
                draft->setNextChunkAt(*u.nextChunkAt);
            draft->apply(u.retained, u.tokens, u.stable, u.terminal);
        };
        auto onEnd = [draft, failed, end, events](std::optional<SpeechEngineError> error) {
            if (error) {
                {
                    std::lock_guard lock(failed->mutex);
                    failed->value = true;
                }
                draft->failStream(error->text);
            }
            draft->closePreview();
            events->finish();
            end->mark();
        };
        std::unique_lock call(job->callMutex);
        if (auto started = job->recognizer->start(onUpdate, onEnd); !started) {
            job->recognizer->cancel();
            return std::unexpected(started.error());
        }
        call.unlock();

        if (options_.previewPeriod) {
            // Until the first update, the stream waits for its first window's audio.
            job->draft->setNextChunkAt(window_.chunkSeconds + window_.rightContextSeconds);
            const auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::duration<double>(*options_.previewPeriod));
            job->draft->startPreview(period, [engine = engine_, model, language] {
                return engine->makePreviewEngine(model, language);
            });
        }
        std::shared_ptr<Job> previous;
        {
            std::lock_guard lock(mutex_);
            previous = std::exchange(job_, job);
            lastDraft_ = job->draft;
        }
        if (previous)
            previous->draft->takeRunner();
        return events;
    });
}

QFuture<Transcriber::Result<void>> ParakeetLiveTranscriber::feed(std::vector<float> samples)
{
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(mutex_);
        job = job_;
    }
    if (!job)
        return readyFuture(Result<void>(std::unexpected(TranscriberError::notStarted)));
    return Job::submit(job, [job, samples = std::move(samples)]() -> Result<void> {
        {
            std::lock_guard lock(job->failed->mutex);
            if (job->failed->value)
                return std::unexpected(TranscriberError::stopped);
        }
        if (samples.empty())
            return {};
        job->draft->appendTail(samples);
        std::lock_guard call(job->callMutex);
        job->recognizer->append(samples);
        return {};
    });
}

QFuture<Transcriber::Result<void>> ParakeetLiveTranscriber::finish()
{
    // The job is taken out at the call, so a finish that runs late ends only its own job,
    // never one that a later start made; it runs after the feeds called before it.
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(mutex_);
        job = std::exchange(job_, nullptr);
    }
    if (!job)
        return readyFuture(Result<void>());
    return Job::submit(job, [job]() -> Result<void> { return runFinish(job); }, true);
}

Transcriber::Result<void> ParakeetLiveTranscriber::runFinish(const std::shared_ptr<Job>& job)
{
    job->draft->stopPreviews(std::chrono::seconds(2));
    std::expected<void, SpeechEngineError> finished;
    {
        std::lock_guard call(job->callMutex);
        finished = job->recognizer->finish();
        if (!finished)
            job->recognizer->cancel(); // ends the update stream so the wait below ends
    }
    job->end->wait();
    if (!finished)
        return std::unexpected(finished.error());
    return {};
}

} // namespace vesmar
