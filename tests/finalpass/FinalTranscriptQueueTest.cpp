/*
 * Runs final transcription passes through the queue, from enqueue to the files on disk, with
 * scripted engines in place of real models. The fixture builds each queue from services that read
 * its own fields, so a test steers the queue by changing those fields. Audio decoding, the
 * transcript writer and the on-disk list of unfinished passes are the real ones. Passes work in
 * the background, so tests wait for a state before they look at results. One test swaps in a real
 * HTTP connection to a loopback server, and the last ones cover error mapping, call sides and the
 * time estimate.
 */
#include "finalpass/FinalTranscriptQueue.h"

#include "audio/AudioTestFiles.h"
#include "audio/MeetingAudio.h"
#include "base/Tasks.h"
#include "ffmpeg/FFmpegAudioFileDecoding.h"
#include "ffmpeg/M4AEncoder.h"
#include "finalpass/FinalAudio.h"
#include "meetings/MeetingJSON.h"
#include "network/GatedTransport.h"
#include "settings/ServerKeyStore.h"
#include "finalpass/StubModels.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;
using State = FinalPassState;
using Kind = FinalPassFailure::Kind;

namespace {

// A transcriber that answers from a script; with hold set, it waits for release or cancellation.
class ScriptedTranscriber final : public FinalTranscriber {
public:
    // The gap between the two segments is 0.5 s, so the Markdown joins them into one passage,
    // "Hello there", stamped 0:00:00. Replace the function before a pass starts to script another
    // answer or a failure.
    std::function<std::expected<QList<Segment>, FinalTranscriberFailure>()> answer = [] {
        return QList<Segment>{{0.5, 1.5, QStringLiteral("Hello")}, {2.0, 3.0, QStringLiteral("there")}};
    };
    // Atomic because the test changes and reads these while the answer runs on a pool thread.
    std::atomic_bool hold{false};
    std::atomic_bool release{false};
    std::atomic_int calls{0};
    std::atomic_int unloads{0};
    // Guards lastClips and lastSamples, which are written when a pass calls in and read by the
    // test.
    std::mutex mutex;
    std::optional<QList<AudioSpan>> lastClips;
    std::size_t lastSamples = 0;
    // Set: the answer waits, on no thread, until the test finishes this promise.
    std::shared_ptr<QPromise<std::expected<QList<Segment>, FinalTranscriberFailure>>> promised;

    // Records the call first, then answers in one of two ways: through the promise if the test set
    // one, otherwise from a pool task that reports progress, waits while held and runs the script.
    // The call is counted before either, so calls reaching 1 tells a test that the pass has
    // arrived at the engine.
    QFuture<std::expected<QList<Segment>, FinalTranscriberFailure>>
    transcribe(std::vector<float> samples, TranscriptLanguage, FinalModel, std::optional<QList<AudioSpan>> clips,
               Progress progress, CancellationToken cancel) override
    {
        ++calls;
        {
            std::lock_guard lock(mutex);
            lastClips = clips;
            lastSamples = samples.size();
        }
        // No task is started here, so the pass waits without the transcriber taking up a pool
        // thread.
        if (promised) {
            promised->start();
            return promised->future();
        }
        return QtConcurrent::run([this, progress, cancel]() -> std::expected<QList<Segment>, FinalTranscriberFailure> {
            progress(FinalPassStage::transcribing(0.0));
            // Cancellation ends the wait as well as release does, and kHoldLimit bounds it, so a
            // failing test does not hang here for ever.
            holdUntil([&] { return !hold || release || cancel.isCancelled(); }, kHoldLimit);
            // Checked after the wait and before the script, so a cancelled pass does not get
            // segments even if it was released too.
            if (cancel.isCancelled())
                return std::unexpected(CancellationError{});
            progress(FinalPassStage::transcribing(0.5));
            return answer();
        });
    }
    QFuture<void> unload() override
    {
        ++unloads;
        return readyFuture();
    }
};

// A model server that answers from a script, for passes off this machine.
class ScriptedServers final : public ModelServerConnection {
public:
    std::atomic_int calls{0};
    QFuture<ModelServerResult<QStringList>> listModels(const QUrl&, const std::optional<QString>&,
                                                       CancellationToken) const override
    {
        return readyFuture(ModelServerResult<QStringList>(QStringList{}));
    }
    QFuture<TranscriptionResult<QList<Segment>>> transcribe(const QString&, TranscriptLanguage, const ServerTarget&,
                                                            CancellationToken) const override
    {
        // The interface declares this method const, so counting needs the cast. The tests create
        // the object as non-const, which makes the write valid.
        ++const_cast<ScriptedServers*>(this)->calls;
        // The answer is the same for whatever file is sent. Its text "far" differs from the local
        // script, so a test can tell which engine did the work.
        return readyFuture(TranscriptionResult<QList<Segment>>(QList<Segment>{{0, 1, QStringLiteral("far")}}));
    }
};

// The model carries the same server id as the server itself, so the two halves of the target
// belong together.
ServerTarget target(const QString& address, const QString& name = QStringLiteral("whisper-1"))
{
    ServerTarget t;
    t.server.id = QStringLiteral("s1");
    t.server.address = QUrl(address);
    t.server.label = QStringLiteral("Box");
    t.model.serverID = t.server.id;
    t.model.name = name;
    t.model.kind = ModelKind::speech;
    return t;
}

// Speech-like signal with a stretch of digital silence from 2 s to 4 s.
std::vector<float> recording()
{
    std::vector<float> samples = sineWave(300, 6.0, 16000, 0.3f);
    // At 16000 samples a second, index 32000 is 2 s and 64000 is 4 s, out of 96000 samples for the
    // whole 6 s.
    std::fill(samples.begin() + 32000, samples.begin() + 64000, 0.0f);
    return samples;
}

} // namespace

class FinalTranscriptQueueTest : public ::testing::Test {
protected:
    TemporaryHome home;
    QString folder = home.path() + QStringLiteral("/Documents/Vesmar");
    std::shared_ptr<ScriptedTranscriber> transcriber = std::make_shared<ScriptedTranscriber>();
    std::shared_ptr<StubModels> models = std::make_shared<StubModels>();
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    std::shared_ptr<ModelServerConnection> servers = std::make_shared<ScriptedServers>();
    FFmpegAudioFileDecoding decoder;
    // The queue's callbacks read offline, warn and clock through the fixture on each call, so
    // changing them also affects a queue that already exists.
    bool offline = false;
    bool warn = true;
    // Unlike the flags above, this is copied when the queue is built, so set it before makeQueue.
    // Left empty, each server counts as still saved.
    std::optional<std::function<std::optional<ServerTarget>(const ServerTarget&)>> saved;
    // Stands still unless a test moves it, so times stored by the queue can be compared exactly.
    QDateTime clock{QDate(2026, 5, 4), QTime(10, 0), QTimeZone::utc()};

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder)); }

    // Each call makes a new object over the same file and the same defaults, so tests see what a
    // queue has stored, and a second queue finds what the first one left.
    FinalPassJournal journal() const { return {RecordingJournal{FinalPassJournal::standardPath()}, defaults}; }

    // Without a journal the queue keeps no list on disk, which suits tests that look at states
    // only. The callbacks point into the fixture, including its decoder, so the queue must not
    // outlive it.
    std::unique_ptr<FinalTranscriptQueue> makeQueue(bool withJournal = true)
    {
        FinalTranscriptQueue::Services s;
        s.transcriber = transcriber;
        s.models = models;
        s.writer = std::make_shared<MeetingFinalTranscriptWriter>();
        if (withJournal)
            s.journal = journal();
        s.readAudio = [this](const QString& path) { return FinalAudio::read(path, &decoder); };
        s.now = [this] { return clock; };
        s.servers = servers;
        s.isOffline = [this] { return offline; };
        s.needsWarning = [this](const SendRequest&) { return warn; };
        s.recordingLength = [this](const QString& path) { return MeetingAudio::duration(path, &decoder); };
        s.savedServer = saved ? *saved : [](const ServerTarget& t) { return std::optional(t); };
        return std::make_unique<FinalTranscriptQueue>(std::move(s));
    }

    // Creates a meeting ready for a pass: a JSON with title and language, and the recording as WAV
    // or .m4a, but no transcript yet.
    MeetingFiles meeting(const QString& stem, bool compressed = false)
    {
        const MeetingFiles files(folder, stem);
        writeFile(files.json(), R"({"title": "Standup", "language": "pl"})");
        if (compressed)
            EXPECT_TRUE(writeM4A(files.url(u".m4a"), recording(), 16000));
        else
            writeAppWAV(files.audio(), recording());
        return files;
    }

    // Equal arguments give equal jobs, so tests build a job again instead of keeping it. The id is
    // the same with or without a server: job(files).id() also finds a pass that was queued with
    // one.
    FinalPassJob job(const MeetingFiles& files, std::optional<ServerTarget> server = std::nullopt, bool kept = false)
    {
        return FinalPassJob(files, QDateTime(QDate(2026, 5, 4), QTime(9, 30), QTimeZone::utc()), TranscriptLanguage::pl,
                            FinalModel::turbo, std::move(server), kept);
    }

    // A cancelled pass shows its state at once while its engine may still be stopping, so tests
    // that need the work to be over wait for this too.
    static bool settled(const FinalTranscriptQueue& q) { return !q.engineBusy(); }
    // The meeting must have been queued here before, since the lookup result is used without a
    // check.
    static State stateOf(const FinalTranscriptQueue& q, const MeetingFiles& files) { return q.pass(files)->state; }

    // Reads the list from disk, so it shows what would be there after a restart.
    QList<RecordingJournal::Entry> listed() const { return journal().list.read(); }
};

TEST_F(FinalTranscriptQueueTest, APassRunsOnARealMeetingAndWritesItsTranscript)
{
    for (const bool compressed : {false, true}) {
        const MeetingFiles files = meeting(compressed ? "2026-05-04_0930_b" : "2026-05-04_0930_a", compressed);
        auto queue = makeQueue();
        QList<FinalPassJob> written;
        QList<MeetingFiles> ended;
        queue->onTranscriptWritten = [&](const FinalPassJob& j) { written.append(j); };
        queue->onPassEnded = [&](const MeetingFiles& f) { ended.append(f); };
        ASSERT_TRUE(queue->enqueue(job(files)));
        // The pass starts within enqueue, and its list entry is already written when that returns.
        EXPECT_TRUE(queue->engineBusy());
        EXPECT_TRUE(queue->usesFiles(files));
        EXPECT_EQ(listed().size(), 1);
        ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, files) == State::done(); }));

        EXPECT_FALSE(queue->engineBusy());
        EXPECT_EQ(queue->completed(), 1);
        EXPECT_EQ(written, QList<FinalPassJob>{job(files)});
        EXPECT_EQ(ended, QList<MeetingFiles>{files});
        // A finished pass leaves the list, so a later start would not take it up again.
        EXPECT_TRUE(listed().isEmpty());
        EXPECT_EQ(queue->pass(files)->transcribingSince, clock);

        const QString md = QString::fromUtf8(readFile(files.transcript()));
        EXPECT_TRUE(md.startsWith("# Standup \u2014 ")) << md.toStdString();
        EXPECT_TRUE(md.endsWith("**[0:00:00]** Hello there\n\n")) << md.toStdString();
        const auto final = FinalTranscript::fromJson(MeetingJSON::read(files.json())->value("final"));
        ASSERT_TRUE(final);
        EXPECT_EQ(final->model, finalModel::recordModel(FinalModel::turbo));
        EXPECT_EQ(final->createdAt, clock);
        // Sides need separate microphone and call recordings, and this meeting has only the mixed
        // one.
        EXPECT_EQ(final->sides, std::nullopt);
        ASSERT_TRUE(final->skipped) << compressed;
        ASSERT_EQ(final->skipped->size(), 1);
        // The silence from 2 s to 4 s leaves its middle out; the clips reach the transcriber.
        EXPECT_NEAR(final->skipped->at(0).start, 2.25, compressed ? 0.1 : 1e-9);
        std::lock_guard lock(transcriber->mutex);
        // Two clips remain, one on each side of the cut. The sample count shows that the whole
        // recording is passed, 6 s x 16000 = 96000, with the silence left out through the clips
        // and not by shortening the audio.
        EXPECT_EQ(transcriber->lastClips->size(), 2);
        EXPECT_NEAR(double(transcriber->lastSamples), 96000, compressed ? 1024 : 0);
    }
}

TEST_F(FinalTranscriptQueueTest, PassesWaitForTheirModelAndForTheirTurn)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    const MeetingFiles b = meeting("2026-05-04_0930_b");
    // Only the large model is there, while job() asks for turbo, so the first pass has to wait.
    models->present = {FinalModel::largeV3};
    auto queue = makeQueue();
    LogCapture log;
    ASSERT_TRUE(queue->enqueue(job(a)));
    EXPECT_EQ(stateOf(*queue, a), State::needsModel());
    EXPECT_EQ(log.count("Final pass waits for the model openai_whisper-large-v3-v20240930"), 1);
    EXPECT_FALSE(queue->enqueue(job(a))) << "a pass waiting for its model is already queued";

    FinalPassJob other(b, job(b).startedAt(), TranscriptLanguage::pl, FinalModel::largeV3, std::nullopt, false);
    transcriber->hold = true;
    // A pass that waits for its model does not block the line: this later one has its model and
    // starts at once. The hold keeps it running while the states are checked.
    ASSERT_TRUE(queue->enqueue(other));
    EXPECT_EQ(stateOf(*queue, b), State::running(FinalPassStage::loadingModel()));
    EXPECT_EQ(queue->runningPass()->job, other);

    models->present.insert(FinalModel::turbo);
    // Adding the model to the stub is not enough; this call makes the queue look again. The first
    // pass then moves on to waiting, not running, since the engine is still taken.
    queue->modelsChanged();
    EXPECT_EQ(stateOf(*queue, a), State::waiting()) << "one pass at a time";
    transcriber->release = true;
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, a) == State::done(); }));
    EXPECT_EQ(stateOf(*queue, b), State::done());
    EXPECT_EQ(queue->completed(), 2);
    EXPECT_GE(transcriber->unloads.load(), 1) << "nothing left to run unloads the model";

    // Here the transcript written by the finished pass is what rules out another one.
    EXPECT_FALSE(queue->enqueue(job(a))) << "a meeting with its transcript gets no pass";
}

TEST_F(FinalTranscriptQueueTest, EngineFailuresBecomeStatesAndKeepTheirListEntry)
{
    struct Case {
        const char* name;
        FinalTranscriberFailure failure;
        State state;
        std::optional<bool> brokenTokenizer;
        qsizetype listed;
    };
    // A missing model is not a failure but puts the pass back to waiting for it. Failures stay
    // listed so that they can be taken up later; a cancelled pass is dropped from the list.
    const QList<Case> cases{
        {"model missing", FinalTranscriptError::modelMissing(FinalModel::turbo), State::needsModel(), std::nullopt, 1},
        {"tokenizer broken", FinalTranscriptError::modelBroken(FinalModel::turbo, true, "x"),
         State::failed({Kind::model}), true, 1},
        {"engine failed", FinalTranscriptError::engineFailed("boom"), State::failed({Kind::model}), std::nullopt, 1},
        {"cancelled inside the engine", CancellationError{}, State::cancelled(), std::nullopt, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The cases share one list file, and an entry left by the case before would raise the
        // count.
        QFile::remove(FinalPassJournal::standardPath());
        const MeetingFiles files = meeting(QStringLiteral("2026-05-04_0930_%1").arg(++n));
        // Holds a reference to the current case, so the pass must be over before the loop moves
        // on; the wait below sees to that.
        transcriber->answer = [&] { return std::unexpected(c.failure); };
        auto queue = makeQueue();
        ASSERT_TRUE(queue->enqueue(job(files)));
        // Both conditions are needed: the engine must be free, and the state must have left
        // running.
        ASSERT_TRUE(waitUntil([&] { return settled(*queue) && !stateOf(*queue, files).is<State::Running>(); }))
            << c.name;
        EXPECT_EQ(stateOf(*queue, files), c.state) << c.name;
        EXPECT_EQ(queue->pass(files)->brokenTokenizer, c.brokenTokenizer) << c.name;
        EXPECT_EQ(listed().size(), c.listed) << c.name;
        EXPECT_FALSE(QFile::exists(files.transcript())) << c.name;
    }
}

TEST_F(FinalTranscriptQueueTest, CancellingTheRunningPassStopsItsWorkAndStartsTheNext)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    const MeetingFiles b = meeting("2026-05-04_0930_b");
    transcriber->hold = true;
    auto queue = makeQueue();
    int ended = 0;
    queue->onPassEnded = [&](const MeetingFiles&) { ++ended; };
    ASSERT_TRUE(queue->enqueue(job(a)));
    ASSERT_TRUE(queue->enqueue(job(b)));
    // Waits until the first pass is inside the transcriber, so that the cancellation below hits
    // running work and not the loading before it.
    ASSERT_TRUE(waitUntil([&] { return transcriber->calls.load() == 1; }));

    queue->cancel(job(b).id()); // a waiting pass: no task touched
    EXPECT_EQ(stateOf(*queue, b), State::cancelled());
    EXPECT_TRUE(queue->engineBusy());
    queue->cancel(job(a).id());
    // The state and the list change at once, before the engine has stopped. The wait after this
    // covers the rest.
    EXPECT_EQ(stateOf(*queue, a), State::cancelled());
    EXPECT_TRUE(listed().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return settled(*queue); }));
    // Only the pass that had been running reports its end; the one cancelled while waiting does
    // not.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(stateOf(*queue, a), State::cancelled());
    EXPECT_FALSE(QFile::exists(a.transcript()));

    queue->cancel(job(a).id()); // an ended pass stays as it is
    EXPECT_EQ(stateOf(*queue, a), State::cancelled());
    // The new pass needs a cancellation token of its own. With the old one the transcriber would
    // give up again instead of answering.
    transcriber->hold = false;
    ASSERT_TRUE(queue->enqueue(job(a))) << "a cancelled pass can be queued again";
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, a) == State::done(); }));
}

// On a pool of one thread, as on a machine of one core, a pass that waits for its engine leaves
// the pool to other work.
TEST_F(FinalTranscriptQueueTest, APassWaitingForItsEngineLeavesThePoolFree)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // The pool is shared by the whole process, so its old size must come back at the end, even
    // when an assertion leaves early.
    pool->setMaxThreadCount(1);
    transcriber->promised = std::make_shared<QPromise<std::expected<QList<Segment>, FinalTranscriberFailure>>>();
    // Declared before the queue and so run after the queue is destroyed. Finishing the promise
    // here ends a pass that an early exit would leave waiting.
    const auto restored = qScopeGuard([&] {
        transcriber->promised->finish();
        pool->setMaxThreadCount(threads);
    });
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(a)));
    ASSERT_TRUE(waitUntil([&] { return transcriber->calls.load() == 1; }));
    // The only pool thread can run this task just if the waiting pass does not occupy it. A
    // blocked thread would let the wait time out.
    EXPECT_TRUE(waitForFuture(QtConcurrent::run([] { return 7; })));
    // The result has to be added before finish, since a finished promise takes no more results.
    transcriber->promised->addResult(QList<Segment>{{0.5, 1.5, QStringLiteral("Hello")}});
    transcriber->promised->finish();
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, a) == State::done(); }));
    EXPECT_TRUE(waitForFuture(queue->idle()));
}

// The pass thread ends after its queue: the queue goes while the engine is held, and the pass
// that its cancellation ends posts its end to a queue that is gone. The post is dropped.
TEST_F(FinalTranscriptQueueTest, AQueueGoneWhileItsPassRunsGetsNothingBack)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    transcriber->hold = true;
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(a)));
    ASSERT_TRUE(waitUntil([&] { return transcriber->calls.load() == 1; }));
    // Taken while the queue still exists; the future stays valid after it and tells when the pass
    // has really ended.
    const QFuture<void> idle = queue->idle();
    queue.reset();
    ASSERT_TRUE(waitForFuture(idle));
    // Gives an end posted by the pass the chance to be delivered, so that a wrong delivery to the
    // destroyed queue would show here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(a.transcript()));
}

TEST_F(FinalTranscriptQueueTest, AServerOffThisMachineAsksFirstAndCanMoveHere)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    const MeetingFiles b = meeting("2026-05-04_0930_b");
    const ServerTarget far = target(QStringLiteral("https://speech.example.com"));
    auto queue = makeQueue();
    LogCapture log;
    ASSERT_TRUE(queue->enqueue(job(a, far)));
    // Consent is asked because warn is true by default and the address is not on this machine.
    // Nothing runs until the user decides.
    EXPECT_EQ(stateOf(*queue, a), State::needsConsent());
    EXPECT_EQ(log.count("Final pass waits for consent to send the recording off this Mac"), 1);
    const auto request = queue->sendRequest(job(a).id());
    ASSERT_TRUE(request);
    // The length comes from the recording itself: 96000 samples at 16000 a second.
    EXPECT_DOUBLE_EQ(request->duration, 6.0);

    EXPECT_TRUE(queue->consent(job(a).id()));
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, a) == State::done(); }));
    // Consent counts only for a pass that is waiting for it; for a finished one it returns false
    // and changes nothing.
    EXPECT_FALSE(queue->consent(job(a).id()));
    const auto final = FinalTranscript::fromJson(MeetingJSON::read(a.json())->value("final"));
    EXPECT_EQ(final->model, far.recordModel());
    EXPECT_EQ(final->segments, (QList<Segment>{{0, 1, QStringLiteral("far")}}));

    ASSERT_TRUE(queue->enqueue(job(b, far)));
    ASSERT_EQ(stateOf(*queue, b), State::needsConsent());
    EXPECT_FALSE(queue->moveToThisMac(job(a).id())) << "a done pass is not moved";
    ASSERT_TRUE(queue->moveToThisMac(job(b).id()));
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, b) == State::done(); }));
    // Moving the pass drops its server and marks it as kept here, so the job differs from the one
    // that was queued.
    EXPECT_EQ(queue->passes().last().job, job(b).keptHere());
    // One local call in total: the first meeting went to the server and only the moved one ran
    // here.
    EXPECT_EQ(transcriber->calls.load(), 1);
}

TEST_F(FinalTranscriptQueueTest, AKeepOnThisMachineOutlivesARestart)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    const ServerTarget far = target(QStringLiteral("https://speech.example.com"));
    {
        // The inner block ends this queue before the next is made, as quitting the app would. Only
        // the list and the defaults carry over.
        auto queue = makeQueue();
        ASSERT_TRUE(queue->enqueue(job(a, far)));
        ASSERT_TRUE(queue->moveToThisMac(job(a).id()));
        queue->cancel(job(a).id());
        // Cancelling drops the entry; list the kept pass again as an unfinished one.
        ASSERT_TRUE(journal().add(job(a).keptHere()));
    }
    ASSERT_EQ(listed().size(), 1);
    EXPECT_EQ(listed()[0].keepOnThisMac, true);

    // Without a model the pass stops at needsModel, which leaves its list entry in place to be
    // looked at.
    models->present.clear();
    auto queue = makeQueue();
    LogCapture log;
    // The job asks for the server again, but the keep stored in the list wins, so the pass stays
    // local and asks for no consent.
    ASSERT_TRUE(queue->enqueue(job(a, far)));
    EXPECT_EQ(log.count("A final pass stays on this Mac, where the user moved it"), 1);
    EXPECT_EQ(queue->pass(a)->job, job(a).keptHere());
    EXPECT_EQ(stateOf(*queue, a), State::needsModel());
    EXPECT_EQ(listed()[0].keepOnThisMac, true) << "a pass waiting for its model stays listed with its keep";
}

TEST_F(FinalTranscriptQueueTest, WhenTheListCannotVouchServerPassesAskFirst)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    const MeetingFiles b = meeting("2026-05-04_0930_b");
    // With the warning off, a server pass would normally start without asking, so a question below
    // can only come from the damaged list.
    warn = false; // the user silenced the warning
    const ServerTarget far = target(QStringLiteral("https://speech.example.com"));

    // A list found damaged after the recording started.
    QDir().mkpath(QFileInfo(FinalPassJournal::standardPath()).absolutePath());
    // Not valid JSON, and in place before the queue is built, so the queue meets a list that it
    // cannot read.
    writeFile(FinalPassJournal::standardPath(), "[{]");
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(a, far)));
    EXPECT_TRUE(queue->pass(a)->asksAnyway);
    EXPECT_EQ(stateOf(*queue, a), State::needsConsent());
    EXPECT_TRUE(queue->consent(job(a).id()));
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, a) == State::done(); }));

    // A recording that started after the mark does not ask.
    FinalPassJob later(b, QDateTime::currentDateTimeUtc().addSecs(60), TranscriptLanguage::pl, FinalModel::turbo, far,
                       false);
    // The start time is 60 s ahead of the real clock, which puts it after the mark. With the
    // warning off, the pass then runs with no consent given.
    ASSERT_TRUE(queue->enqueue(later));
    EXPECT_FALSE(queue->pass(b)->asksAnyway);
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, b) == State::done(); }));
}

TEST_F(FinalTranscriptQueueTest, TheSchedulerParksPassesThatCannotStart)
{
    struct Case {
        const char* name;
        ServerTarget server;
        bool offline;
        bool saved;
        State state;
    };
    // In the last case the machine is offline too, yet the pass reports the unusable address: that
    // reason comes before the missing network. The same address without a user name would count as
    // this machine.
    const QList<Case> cases{
        {"server no longer saved", target("https://speech.example.com"), false, false, State::failed({Kind::serverRemoved})},
        {"offline", target("https://speech.example.com"), true, true, State::failed({Kind::offline})},
        {"a user name puts this machine's server off it, with no model to warn about",
         target("http://me@127.0.0.1:9"), true, true, State::failed({Kind::serverUnusable})},
    };
    int n = 0;
    for (const Case& c : cases) {
        const MeetingFiles files = meeting(QStringLiteral("2026-05-04_0930_%1").arg(++n));
        offline = c.offline;
        const bool isSaved = c.saved;
        // Set before makeQueue, which copies it. The flag is captured by value, so the function
        // does not depend on the loop's case.
        saved = [isSaved](const ServerTarget& t) { return isSaved ? std::optional(t) : std::nullopt; };
        auto queue = makeQueue(false);
        ASSERT_TRUE(queue->enqueue(job(files, c.server)));
        EXPECT_EQ(stateOf(*queue, files), c.state) << c.name;
        // A parked pass does not take the engine, so it cannot hold up others.
        EXPECT_FALSE(queue->engineBusy()) << c.name;
    }
}

TEST_F(FinalTranscriptQueueTest, AServerPassReachesAnOpenAICompatibleServer)
{
    // The handler runs on the server's thread, hence the atomics. The model name is a plain
    // string, read only after the pass that caused its writing has ended.
    std::atomic_int posts{0};
    std::string model;
    std::atomic_int status{200};
    LoopbackServer http;
    http.server().set_keep_alive_max_count(1);
    http.server().Post("/v1/audio/transcriptions", [&](const httplib::Request& req, httplib::Response& res) {
        ++posts;
        if (status != 200) {
            res.status = status;
            return;
        }
        model = req.get_file_value("model").content;
        // The second segment lies inside the silence that the pass skipped.
        res.set_content(R"({"segments":[{"start":0.2,"end":1.8,"text":" Hi "},{"start":2.5,"end":3.5,"text":"noise"},)"
                        R"({"start":4.2,"end":5.0,"text":"bye"}]})",
                        "application/json");
    });
    http.start();
    auto gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    // Replaces the scripted servers with the real connection, so request building and response
    // parsing are tested as well. It must happen before makeQueue, which hands the pointer on.
    servers = std::make_shared<OpenAICompatibleConnection>(GatedTransport::make(gate, NetworkPurpose::modelRequest),
                                                           std::make_shared<MemoryKeyStore>(),
                                                           OpenAICompatibleConnection::readWholeFile());
    const MeetingFiles files = meeting("2026-05-04_0930_a");
    offline = true; // a server on this machine runs even offline and without consent
    auto queue = makeQueue();
    const ServerTarget local = target(http.baseUrl(), QStringLiteral("whisper-large"));
    ASSERT_TRUE(queue->enqueue(job(files, local)));
    ASSERT_TRUE(waitUntil([&] { return settled(*queue) && !stateOf(*queue, files).is<State::Running>(); }));
    ASSERT_EQ(stateOf(*queue, files), State::done());
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(model, "whisper-large");
    const auto final = FinalTranscript::fromJson(MeetingJSON::read(files.json())->value("final"));
    ASSERT_TRUE(final);
    EXPECT_EQ(final->model, local.recordModel());
    // The remaining segments keep the server's times: leaving out the silence does not shift what
    // comes after it.
    EXPECT_EQ(final->segments, (QList<Segment>{{0.2, 1.8, QStringLiteral("Hi")}, {4.2, 5.0, QStringLiteral("bye")}}));
    // The local engine stays untouched when a server does the work.
    EXPECT_EQ(transcriber->calls.load(), 0);

    // A server that answers with an error fails the pass with its status.
    status = 502;
    const MeetingFiles b = meeting("2026-05-04_0930_b");
    ASSERT_TRUE(queue->enqueue(job(b, local)));
    ASSERT_TRUE(waitUntil([&] { return settled(*queue) && !stateOf(*queue, b).is<State::Running>(); }));
    // The status code is kept in the failure, not just the fact that the server refused.
    EXPECT_EQ(stateOf(*queue, b), State::failed({Kind::serverStatus, 502}));
    EXPECT_EQ(listed().size(), 1) << "a failed pass stays listed";
}

TEST(FinalPassFailure, MapsErrorsByKind)
{
    EXPECT_EQ(FinalPassFailure::from(ModelServerFailure(ModelServerError::status(502))),
              FinalPassFailure(Kind::serverStatus, 502));
    EXPECT_EQ(FinalPassFailure::from(ModelServerError::tooLarge()), FinalPassFailure(Kind::serverTooLarge));
    EXPECT_EQ(FinalPassFailure::from(ModelServerError::keyMissing()), FinalPassFailure(Kind::keyMissing));
    EXPECT_EQ(FinalPassFailure::from(ModelServerError::unauthorized()), FinalPassFailure(Kind::serverUnauthorized));
    EXPECT_EQ(FinalPassFailure::from(ModelServerError::keyRequired()), FinalPassFailure(Kind::keyRequired));
    EXPECT_EQ(FinalPassFailure::from(ModelServerError::undecodable()), FinalPassFailure(Kind::serverUndecodable));
    EXPECT_EQ(FinalPassFailure::from(ModelServerError::badResponse()), FinalPassFailure(Kind::serverBadResponse));
    EXPECT_EQ(FinalPassFailure::from(NetworkRefusal{NetworkPurpose::modelRequest, std::nullopt,
                                                    NetworkRefusal::Reason::redirect}),
              FinalPassFailure(Kind::redirected));
    // In the queue a missing model becomes the needsModel state instead of a failure, so this
    // mapping has no kind of its own for it.
    EXPECT_EQ(FinalPassFailure::from(FinalTranscriptError::modelMissing(FinalModel::turbo)), FinalPassFailure(Kind::other));
    // The system error code is not carried over; the result equals a plain "other".
    EXPECT_EQ(FinalPassFailure::from(FinalPassError{PosixError{EIO}}), FinalPassFailure(Kind::other));
    EXPECT_EQ(FinalPassFailure::from(FinalPassError{FinalTranscriptError::notWritable("md: x")}),
              FinalPassFailure(Kind::notWritable));
}

TEST_F(FinalTranscriptQueueTest, ACallRecordingGetsASidePerSegment)
{
    // The user speaks in the first three seconds, the far side in the last three.
    const MeetingFiles files(folder, QStringLiteral("2026-05-04_0930_call"));
    writeFile(files.json(), R"({"language": "pl"})");
    std::vector<float> mic = sineWave(220, 6.0, 16000, 0.3f);
    std::vector<float> call = sineWave(470, 6.0, 16000, 0.3f);
    // Index 48000 is 3 s. The two tracks never sound together, so each moment of the mix belongs
    // to exactly one side.
    std::fill(mic.begin() + 48000, mic.end(), 0.0f);
    std::fill(call.begin(), call.begin() + 48000, 0.0f);
    std::vector<float> sum(mic.size());
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] = mic[i] + call[i];
    writeAppWAV(files.audio(), sum);
    // The two side tracks lie next to the mix under the same stem, and the pass works out from
    // them who spoke.
    writeAppWAV(files.micAudio(), mic);
    writeAppWAV(files.callAudio(), call);
    transcriber->answer = [] {
        // The first segment lies in the microphone's half, 0 to 3 s, and the second in the far
        // side's half, 3 to 6 s.
        return QList<Segment>{{0.5, 1.5, QStringLiteral("mine")}, {4.0, 5.0, QStringLiteral("theirs")}};
    };
    for (const bool atServer : {false, true}) {
        // The first round leaves a transcript, and a meeting that has one gets no further pass.
        QFile::remove(files.transcript());
        auto queue = makeQueue(false);
        std::optional<ServerTarget> server;
        // A loopback address needs no consent. Nothing has to listen on the port, because the
        // scripted servers answer without connecting.
        if (atServer)
            server = target(QStringLiteral("http://127.0.0.1:9"));
        ASSERT_TRUE(queue->enqueue(job(files, server)));
        ASSERT_TRUE(waitUntil([&] { return settled(*queue) && !stateOf(*queue, files).is<State::Running>(); }));
        ASSERT_EQ(stateOf(*queue, files), State::done()) << atServer;
        const auto final = FinalTranscript::fromJson(MeetingJSON::read(files.json())->value("final"));
        ASSERT_TRUE(final);
        if (atServer)
            EXPECT_EQ(final->sides, (QList<std::optional<CallSide>>{CallSide::me})) << "the server's one segment";
        else
            EXPECT_EQ(final->sides, (QList<std::optional<CallSide>>{CallSide::me, CallSide::them}));
        // Holds for true and for no value alike, since an empty optional does not equal false.
        EXPECT_NE(final->echoRemoved, false) << "never stored as false";
        if (atServer) {
            EXPECT_EQ(final->echoRemoved, std::nullopt);
        }
    }
}

TEST_F(FinalTranscriptQueueTest, TimeLeftNeedsProgressAndFiveSeconds)
{
    auto queue = makeQueue(false);
    // The pass is built by hand and not queued: the estimate needs only its state, its start time
    // and the queue's clock.
    FinalTranscriptQueue::Pass pass{job(MeetingFiles(folder, "m")), State::running(FinalPassStage::transcribing(0.25)),
                                    clock.addSecs(-20), std::nullopt, false, false};
    // A quarter took 20 s, so the other three quarters take 20 x 0.75 / 0.25 = 60 s.
    EXPECT_EQ(queue->timeLeft(pass), 60.0);
    struct Case {
        const char* name;
        State state;
        int elapsed;
    };
    // The first two cases have a fraction that is too small or too little time behind it: 0.005
    // after 20 s would give 20 x 0.995 / 0.005 = 3980 s. The others report no fraction, so there
    // is nothing to calculate from.
    for (const Case& c : {Case{"tiny progress", State::running(FinalPassStage::transcribing(0.005)), 20},
                          Case{"under five seconds", State::running(FinalPassStage::transcribing(0.5)), 4},
                          Case{"loading", State::running(FinalPassStage::loadingModel()), 20},
                          Case{"at the server", State::running(FinalPassStage::atServer()), 20},
                          Case{"waiting", State::waiting(), 20}}) {
        pass.state = c.state;
        // The queue's clock stands still, so the elapsed time is exactly the number in the case.
        pass.transcribingSince = clock.addSecs(-c.elapsed);
        EXPECT_EQ(queue->timeLeft(pass), std::nullopt) << c.name;
    }
}
