/*
 * Drives an extracts queue through its public calls, with scripted models, a stub store for the
 * built-in model's file and real meeting files in a temporary folder. The fixture hands the queue
 * a set of service lambdas that read the fixture's fields when called, so a test can change being
 * offline, recording or the saved server and see it at the queue's next decision. Model answers
 * can be held back with two flags, which lets a test look at a pass half way. A pass's state may
 * end before its task does, so most checks first wait until the queue no longer works on the
 * meeting, then compare states, log counts and the JSON on disk.
 */
#include "extracts/ExtractsQueue.h"

#include "base/Files.h"
#include "base/Tasks.h"
#include "extracts/ExtractsMeeting.h"
#include "extracts/ScriptedModel.h"
#include "finalpass/FinalTranscript.h"
#include "meetings/MeetingJSON.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using namespace vesmar;
using namespace vesmar::test;
using State = ExtractsPassState;
using FK = ExtractsFailure::Kind;

namespace {

// The one time in these tests: the transcript is made at it and the queue's clock returns it, so
// createdAt of a stored version can be compared exactly.
const QDateTime made(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);
// What job() chooses by default. The fixture's factory answers it with the scripted model or the
// one set in builtInModel, and any server choice with serverModel.
const ChosenModel builtIn{BuiltInModel::extractsDefault};

// Segment 2 and the quote "hire one" point at the second line writeExtractsMeeting puts in the
// transcript, "We hire one designer"; change that line and these replies no longer quote it. Text
// and title go into the JSON unescaped, so they must hold no quotation marks or backslashes.
QString linesReply(const QString& text, std::optional<QString> title = std::nullopt)
{
    // The title part carries its own comma and blank, so it can stand before the lines or be
    // empty: with the title "Budget review" the object begins with title and then lines, without
    // one it begins with lines.
    const QString titlePart = title ? QStringLiteral("\"title\": \"%1\", ").arg(*title) : QString();
    return QStringLiteral(R"({%1"lines": [{"text": "%2", "segment": 2, "quote": "hire one"}]})").arg(titlePart, text);
}

// The id stays s1 whatever the address, so two targets with different addresses stand for one
// saved server whose address was changed. The model's serverID has to name that same server.
ServerTarget target(const QString& address)
{
    ServerTarget t;
    t.server.id = QStringLiteral("s1");
    t.server.address = QUrl(address);
    t.server.label = QStringLiteral("Box");
    t.model.serverID = t.server.id;
    t.model.name = QStringLiteral("llama3");
    t.model.kind = ModelKind::language;
    return t;
}

// The built-in model's files as the queue sees them; the download is finished by the test.
class StubModelStore final : public BuiltInExtractsModelStore {
public:
    // Whether the file is there. A successful removal or move to the Trash clears it, but finish()
    // leaves it alone: a test that wants a good download sets it to true first, and one that does
    // not gets a download that ended without its file.
    bool present = true;
    // Tells one file from another at the same path. Tests add one to inode or modifiedNanoseconds
    // to put a different file there, which the queue then tries again after an earlier one did not
    // load.
    FileStamp stamp{QStringLiteral("/models/gguf/m.gguf"), 10, 1, 7};
    // A default-made expected<void> holds success, so removal and move to the Trash work until a
    // test assigns an unexpected value; assigning empty braces makes them work again.
    std::expected<void, BuiltInModelFailure> removal;
    std::expected<void, BuiltInModelFailure> trashing;
    int downloads = 0;
    int removals = 0;
    Progress progress;
    CancellationToken token;
    std::shared_ptr<QPromise<std::expected<void, BuiltInModelFailure>>> promise;

    bool modelPresent() const override { return present; }
    std::optional<FileStamp> modelStamp() const override
    {
        return present ? std::optional(stamp) : std::nullopt;
    }
    // Starts nothing by itself: it keeps the callback and the token so the test can report steps
    // and see whether the queue cancelled. A cancelled token does not end the future; only
    // finish() does. Each call needs a new promise, as a finished one takes no further result.
    QFuture<std::expected<void, BuiltInModelFailure>> download(Progress p, CancellationToken t) override
    {
        ++downloads;
        progress = std::move(p);
        token = t;
        promise = std::make_shared<QPromise<std::expected<void, BuiltInModelFailure>>>();
        promise->start();
        return promise->future();
    }
    // Needs a download() before it, since the promise is empty until then. The result is added
    // before finish(), because a finished promise ignores results that come later.
    void finish(std::expected<void, BuiltInModelFailure> outcome)
    {
        promise->addResult(std::move(outcome));
        promise->finish();
    }
    // A refused removal leaves the file present, as a real one would, so the queue's mark for a
    // broken file can be checked to stay. On success the file is gone before the call returns.
    std::expected<void, BuiltInModelFailure> removeDownload() override
    {
        ++removals;
        if (removal)
            present = false;
        return removal;
    }
    // Does not use the Trash it is given: the outcome is what the test put in trashing, and only a
    // success makes the file disappear.
    std::expected<void, BuiltInModelFailure> moveToTrash(const files::Trash&) override
    {
        if (trashing)
            present = false;
        return trashing;
    }
};

// A model that answers with no lines and unloads on a thread of its own, as an engine's
// worker does, once the gate opens or the model goes. The gate outlives it and tells on
// which thread it went: a worker cannot wait for itself to end.
class UnloadingModel final : public ExtractsLanguageModel {
public:
    // Shared by the model, its worker and the test, each with its own reference. The mutex guards
    // open and going, the two flags the worker waits for; the three atomics are read by the test
    // without the lock.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool going = false;
        std::atomic_bool unloading{false};
        std::atomic_bool gone{false};
        std::atomic_bool goneOnItsWorker{false};
        // The flag changes under the mutex so that the worker cannot test it, find it false and
        // start waiting just after the notification went by.
        void letGo()
        {
            {
                std::lock_guard lock(mutex);
                open = true;
            }
            changed.notify_all();
        }
    };

    explicit UnloadingModel(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    // Sets going first, so a worker still waiting for the gate wakes up and the join below returns
    // soon rather than after kHoldLimit.
    ~UnloadingModel() override
    {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->going = true;
        }
        gate_->changed.notify_all();
        // Has to be found out before the thread is joined or detached, which clears its id. If
        // unload() was never called, the id is the empty one, which equals no running thread's id.
        gate_->goneOnItsWorker = worker_.get_id() == std::this_thread::get_id();
        // A thread cannot join itself, and destroying a std::thread that is still joinable ends
        // the program. So a worker that destroys its own model is detached, another is joined, and
        // one that was not started is left alone.
        if (gate_->goneOnItsWorker)
            worker_.detach();
        else if (worker_.joinable())
            worker_.join();
        // Set last: a test that sees gone as true can rely on goneOnItsWorker having its final
        // value.
        gate_->gone = true;
    }

    // This and answer() return finished futures, so the pass gets through without a worker; the
    // only thread this model starts is the one in unload().
    QFuture<ExtractsModelResult<std::int64_t>> contextTokens(CancellationToken) override
    {
        return readyFuture(ExtractsModelResult<std::int64_t>(32768));
    }
    QFuture<ExtractsModelResult<QString>> answer(const QString&, const QString&, CancellationToken) override
    {
        return readyFuture(ExtractsModelResult<QString>(QStringLiteral("{\"lines\": []}")));
    }
    // May be called once per model, since assigning over a worker that is still joinable ends the
    // program. unloading is set before the thread starts, so the test can tell that the unload was
    // asked for even while the gate is closed.
    QFuture<void> unload() override
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        gate_->unloading = true;
        // Captures the gate and the promise but not the model, so the worker touches nothing of
        // the model even if that is destroyed while it runs.
        worker_ = std::thread([gate = gate_, promise] {
            {
                std::unique_lock lock(gate->mutex);
                // Wakes for the opened gate or for the model's destructor. The limit keeps a test
                // that does neither from hanging for good.
                gate->changed.wait_for(lock, kHoldLimit, [&] { return gate->open || gate->going; });
            }
            // Continuations attached to the future can run right here, on the worker. If one of
            // them held the last reference to the model, its destructor would run on this thread,
            // which is what goneOnItsWorker records.
            promise->finish();
        });
        return promise->future();
    }

private:
    std::shared_ptr<Gate> gate_;
    std::thread worker_;
};

// Meetings with a final transcript in a real meetings folder, and a queue over them.
class ExtractsQueueTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
    std::shared_ptr<StubModelStore> store = std::make_shared<StubModelStore>();
    // The services read offline, warn and recording at each call, so a test may change them after
    // the queue is made. The queue is not told of the change: a pass that already waits stays as
    // it is until something makes the queue look again.
    bool offline = false;
    bool warn = true;
    bool recording = false;
    // What the settings hold now for a pass's server. By default the server is unchanged; nullopt
    // stands for one that was removed, and a different target for one that was edited.
    std::function<std::optional<ServerTarget>(const ServerTarget&)> saved = [](const ServerTarget& t) {
        return std::optional(t);
    };
    // Kept apart from the built-in one so a test can see which of the two was asked and which was
    // unloaded.
    std::shared_ptr<ScriptedModel> serverModel = std::make_shared<ScriptedModel>();
    // Counts the factory calls that gave a model, which is one for each pass that got as far as
    // asking for it; calls answered with null are not counted.
    int modelsMade = 0;
    bool noModel = false;
    std::shared_ptr<ExtractsLanguageModel> builtInModel; // in place of the scripted one
    // Holds the model's answers while set, until released.
    std::atomic_bool hold{false};
    // Stays true once set. A test that wants to hold answers a second time has to set it back to
    // false as well as setting hold.
    std::atomic_bool release{false};
    // Answers begun, counted before any holding, so a test can wait for a number and know that
    // this answer is now under way. It is atomic because the answer blocks on another thread while
    // the test reads it.
    std::atomic_int answering{0};
    LogCapture logs;
    // Where the queue keeps its open passes for the next run; none: nowhere.
    std::optional<UnfinishedExtracts> unfinished;

    // An answer passes at once while hold is false, waits while hold is true and release false,
    // and goes on when release turns true. The hook ignores the cancellation token on purpose of
    // the tests that need it: a cancelled pass still has a running task until it is released.
    void SetUp() override
    {
        const auto held = [this](const CancellationToken&) {
            ++answering;
            holdUntil([this] { return !hold || release; }, kHoldLimit);
        };
        model->beforeAnswer = held;
        serverModel->beforeAnswer = held;
    }

    // Each call makes a new queue over the same folder, which stands for the next run of the
    // application. The lambdas keep a pointer to the fixture, so a queue must not outlive it; the
    // tests hold theirs in local variables. unfinished is copied here, so it has to be set before
    // this call.
    std::unique_ptr<ExtractsQueue> makeQueue(bool withStore = true)
    {
        ExtractsQueue::Services s;
        // One model for the built-in choice, another for any server.
        s.languageModel = [this](const ChosenModel& chosen) -> std::shared_ptr<ExtractsLanguageModel> {
            // No model at all leaves the pass in needsModel, as the rename test expects, instead
            // of failing it.
            if (noModel)
                return nullptr;
            ++modelsMade;
            if (std::holds_alternative<ServerTarget>(chosen.value))
                return serverModel;
            if (builtInModel)
                return builtInModel;
            return model;
        };
        if (withStore)
            s.modelStore = store;
        s.isOffline = [this] { return offline; };
        s.needsWarning = [this](const SendRequest&) { return warn; };
        s.isRecording = [this] { return recording; };
        s.savedServer = [this](const ServerTarget& t) { return saved(t); };
        s.now = [] { return made; };
        s.store.zone = QTimeZone::utc();
        s.unfinished = unfinished;
        return std::make_unique<ExtractsQueue>(std::move(s));
    }

    // Writes the JSON anew each time, so a second call with the same stem replaces the meeting.
    // The failure cases use this to take away a transcript or to add unreadable extracts.
    MeetingFiles meeting(const QString& stem, QJsonObject extra = {}, bool withTranscript = true)
    {
        return writeExtractsMeeting(folder.path(), stem, made, withTranscript, extra);
    }

    // The goal has blanks and a line break around it, while the tests expect "Hire" to be stored:
    // this checks the trimming in passing. The id does not depend on the definitions or the model,
    // so job(a).id() names the meeting's pass even when it was queued with other ones.
    static ExtractsJob job(const MeetingFiles& files, QList<ExtractDefinition> definitions = ExtractDefinition::builtIn(),
                           ChosenModel chosen = builtIn, double duration = 60)
    {
        return ExtractsJob(files, TranscriptLanguage::en, QStringLiteral("  Hire  \n"), std::move(definitions),
                           std::move(chosen), duration);
    }

    // The meeting must have a pass in the queue, running, waiting or ended, because the optional
    // is read without a check.
    static State stateOf(const ExtractsQueue& q, const MeetingFiles& files) { return q.pass(files)->state; }
    // The run's task has ended, not only its pass.
    static bool idle(const ExtractsQueue& q, const MeetingFiles& files) { return !q.isWorkingOn(files); }

    // Reads the file on disk, so it shows what was really written and not what the queue
    // remembers. The JSON must exist and be readable.
    static QList<MeetingExtract> stored(const MeetingFiles& files)
    {
        return ExtractsStore::decodeExtracts(*MeetingJSON::read(files.json())).first;
    }
};

} // namespace

namespace vesmar {
// Readable states in test failures: the case and, for a failure, its kind.
void PrintTo(const ExtractsPassState& state, std::ostream* out)
{
    // Indexed by the variant's position, so the names must be in the order of its alternatives,
    // and a new alternative needs a name here or the index runs past the array. GoogleTest finds
    // this function by the argument's namespace, which is why it stands in vesmar.
    static const char* names[] = {"running", "done", "failed", "waiting", "waitsForRecording", "needsModel",
                                  "needsConsent", "cancelled"};
    *out << names[state.value.index()];
    if (const auto* failed = std::get_if<ExtractsPassState::Failed>(&state.value))
        *out << "(" << int(failed->failure.kind) << ")";
    if (const auto* done = std::get_if<ExtractsPassState::Done>(&state.value))
        *out << "(left out " << done->leftOut.size() << ", not written " << done->notWritten.size() << ")";
}
} // namespace vesmar

// The three replies serve the three built-in definitions in order. The second has no lines, so
// defs[1] is left out and defs[0] and defs[2] are written, which is why completed() is 2: it
// counts extracts, not passes.
TEST_F(ExtractsQueueTest, APassWritesEachExtractWithLinesAndLeavesOutEmptyAnswers)
{
    const MeetingFiles files = meeting(QStringLiteral("2026-03-05_0930_Budget"));
    model->reply(linesReply(QStringLiteral("We hire")));
    model->reply(R"({"lines": []})");
    model->reply(linesReply(QStringLiteral("Post the job")));
    auto queue = makeQueue();
    QList<MeetingFiles> ended;
    QList<QList<ExtractDefinition>> written;
    queue->onPassEnded = [&](const MeetingFiles& f) { ended.append(f); };
    queue->onExtractsWritten = [&](const ExtractsJob&, const QList<ExtractDefinition>& w) { written.append(w); };
    QList<State> seen;
    // The signal can come without a new state, so a state equal to the last one is not kept. What
    // remains is the sequence the pass went through.
    QObject::connect(queue.get(), &ExtractsQueue::passesChanged, [&] {
        if (!seen.isEmpty() && seen.last() == stateOf(*queue, files))
            return;
        seen.append(stateOf(*queue, files));
    });

    ASSERT_TRUE(queue->enqueue(job(files)));
    // The pass starts inside enqueue(): it is running, at 1 of 3, before the test has handled any
    // event.
    EXPECT_EQ(stateOf(*queue, files),
              State::running({ExtractDefinition::summary(), 1, 3, std::nullopt}));
    // A folder spelled with a slash at its end is the same meeting, so the queue has to compare
    // paths and not spellings.
    EXPECT_TRUE(queue->isWorkingOn(MeetingFiles(folder.path() + "/", files.stem())));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, files); }));

    const auto& defs = ExtractDefinition::builtIn();
    EXPECT_EQ(stateOf(*queue, files), State::done({defs[1]}, {}));
    EXPECT_EQ(queue->pass(files)->leftOut, QList<ExtractDefinition>{defs[1]});
    EXPECT_EQ(queue->completed(), 2);
    EXPECT_EQ(written, (QList<QList<ExtractDefinition>>{{defs[0], defs[2]}}));
    EXPECT_EQ(ended, QList<MeetingFiles>{files});
    EXPECT_EQ(logs.count("Extracts written for a meeting"), 1);
    // Progress went 1, 2, 3 of 3, each with the writer's one part.
    QList<std::int64_t> indices;
    for (const State& s : seen) {
        // Several running states may share one index, as the progress within an extract changes
        // too, so only a change of index is noted. States other than running are skipped.
        if (const auto* r = std::get_if<State::Running>(&s.value))
            if (indices.isEmpty() || indices.last() != r->progress.index)
                indices.append(r->progress.index);
    }
    EXPECT_EQ(indices, (QList<std::int64_t>{1, 2, 3}));

    const auto extracts = stored(files);
    ASSERT_EQ(extracts.size(), 2);
    const ExtractVersion& version = extracts[0].versions[0];
    EXPECT_EQ(version.model, BuiltInExtractsModel::info());
    EXPECT_EQ(version.goal, QStringLiteral("Hire"));
    EXPECT_EQ(version.createdAt, made);
    // Must repeat the segments writeExtractsMeeting writes, times included; a change there needs
    // the same change here.
    EXPECT_EQ(version.transcriptHash, transcriptHash({{0, 4, "Hello all"}, {4, 10, "We hire one designer"}}));
    // The first false is the title request: this meeting's stem already carries a name, so no
    // title is asked for.
    EXPECT_EQ(version.instruction, ExtractWriter::systemPrompt(defs[0], QStringLiteral("Hire"), TranscriptLanguage::en,
                                                               false, false));
    EXPECT_EQ(version.lines.first().source->segment, 2);
    EXPECT_TRUE(QFile::exists(files.extractFile(defs[2].id)));

    // Regenerating adds a version above the highest; the standing one stays.
    model->reply(linesReply(QStringLiteral("Again")));
    ASSERT_TRUE(queue->enqueue(job(files, {defs[0]})));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, files); }));
    const auto again = stored(files);
    EXPECT_EQ(again[0].versions.size(), 2);
    EXPECT_EQ(again[0].versions[1].number, 2);
    EXPECT_EQ(again[0].standing, 1);
}

// Each extract is written before the next one is asked for, so when the third answer is held, two
// are already on disk and the cancellation does not take them back.
TEST_F(ExtractsQueueTest, CancellingDuringTheThirdExtractKeepsTheFirstTwo)
{
    const MeetingFiles files = meeting(QStringLiteral("2026-03-05_0930_Budget"));
    model->reply(linesReply(QStringLiteral("One")));
    model->reply(linesReply(QStringLiteral("Two")));
    // Replaces the fixture's hook, so it has to count by itself. It holds the third answer only.
    model->beforeAnswer = [this](const CancellationToken&) {
        if (++answering == 3)
            holdUntil([this] { return release.load(); }, kHoldLimit);
    };
    auto queue = makeQueue();
    int ended = 0;
    bool written = false;
    queue->onPassEnded = [&](const MeetingFiles&) { ++ended; };
    queue->onExtractsWritten = [&](const ExtractsJob&, const QList<ExtractDefinition>&) { written = true; };
    ASSERT_TRUE(queue->enqueue(job(files)));
    ASSERT_TRUE(waitUntil([&] { return answering.load() == 3; }));
    queue->cancel(job(files).id());
    // The state changes at the call, while the task still sits in the held answer. The same check
    // after the release shows that the late answer does not overwrite it.
    EXPECT_EQ(stateOf(*queue, files), State::cancelled());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, files); }));
    EXPECT_EQ(stateOf(*queue, files), State::cancelled());
    EXPECT_EQ(stored(files).size(), 2);
    EXPECT_EQ(queue->completed(), 2);
    // A cancelled pass does not report its extracts through onExtractsWritten, although the two
    // are kept and the log line appears; onPassEnded still comes, once.
    EXPECT_FALSE(written);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(logs.count("Extracts written for a meeting"), 1);
}

TEST_F(ExtractsQueueTest, AQueueGoneWhileItsPassRunsGetsNothingBack)
{
    const MeetingFiles files = meeting(QStringLiteral("2026-03-05_0930_Budget"));
    // The model answers once its run is cancelled, as a server's request ends then.
    std::atomic_bool cancelled{false};
    // The hook uses a local variable by reference, and the test reads it right after the queue is
    // gone. This works because the queue's destructor cancels the run and waits for the writer to
    // end.
    model->beforeAnswer = [&](const CancellationToken& token) {
        ++answering;
        cancelled = holdUntil([&] { return token.isCancelled(); });
    };
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(files)));
    ASSERT_TRUE(waitUntil([&] { return answering.load() == 1; }));
    queue.reset();
    // The writer ended with the queue, stopped by its cancellation; its result found no queue.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(model->asked().size(), 1);
    // Gives a result posted to the queue that is gone a chance to arrive; afterwards there must
    // still be nothing in the JSON.
    QCoreApplication::processEvents();
    EXPECT_TRUE(stored(files).isEmpty());
}

TEST_F(ExtractsQueueTest, WhatAPassHadStillToWriteWhenTheRunEndedIsOfferedByTheNext)
{
    const MeetingFiles files = meeting(QStringLiteral("2026-03-05_0930_Budget"));
    unfinished = UnfinishedExtracts{folder.filePath(QStringLiteral("state/extracts-unfinished.json"))};
    const auto& defs = ExtractDefinition::builtIn();
    // The entry expected in the file for the definitions still to be written: the goal is the
    // trimmed one, and 60 is the duration job() sets.
    const auto left = [&](QList<ExtractDefinition> definitions) {
        return QList<UnfinishedExtracts::Entry>{{files, TranscriptLanguage::en, QStringLiteral("Hire"), definitions, 60}};
    };
    model->reply(linesReply(QStringLiteral("We hire")));
    // The second extract is under way when the application quits.
    model->beforeAnswer = [this](const CancellationToken& token) {
        if (++answering == 2)
            holdUntil([&] { return token.isCancelled(); }, kHoldLimit);
    };
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(files)));
    // The entry is there as soon as the pass is queued, so even a run that ends before the first
    // answer leaves its trace.
    EXPECT_EQ(unfinished->read(), left(defs));
    ASSERT_TRUE(waitUntil([&] { return answering.load() == 2; }));
    // Once the second answer has begun, the first extract is stored and has left the entry. An
    // entry that kept it would make the next run write the summary again.
    EXPECT_EQ(unfinished->read(), left({defs[1], defs[2]}));
    queue.reset();
    ASSERT_EQ(stored(files).size(), 1);
    EXPECT_EQ(unfinished->read(), left({defs[1], defs[2]}));

    // The next run offers the rest as a cancelled pass, with the model chosen now, and keeps
    // offering it at each start until it runs again.
    for (int run = 0; run < 2; ++run) {
        // In the second round the new queue is made before the old one is destroyed, since the
        // assignment comes last. The old queue's end must therefore leave the file as it is, and
        // that is checked at the end of the round.
        queue = makeQueue();
        // Making a queue offers nothing by itself; restoreUnfinished() does, and it takes the
        // model from the function it is given, as an entry holds none.
        EXPECT_FALSE(queue->pass(files));
        queue->restoreUnfinished([](TranscriptLanguage) { return builtIn; });
        ASSERT_TRUE(queue->pass(files));
        EXPECT_EQ(stateOf(*queue, files), State::cancelled());
        EXPECT_EQ(queue->pass(files)->job, job(files, {defs[1], defs[2]}));
        EXPECT_EQ(unfinished->read(), left({defs[1], defs[2]}));
    }
    // Trying again, as its notice does, writes the rest.
    model->beforeAnswer = nullptr;
    // Two replies are enough: the first extract was written in the first run, and the offered job
    // holds only the other two.
    model->reply(linesReply(QStringLiteral("Hire one")));
    model->reply(linesReply(QStringLiteral("Post the job")));
    ASSERT_TRUE(queue->enqueue(queue->pass(files)->job));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, files) && stateOf(*queue, files).isEnded(); }));
    EXPECT_EQ(stateOf(*queue, files), State::done());
    EXPECT_EQ(stored(files).size(), 3);
    EXPECT_TRUE(unfinished->read().isEmpty());
}

// The recording keeps all four passes waiting, so each is open until the test does something to
// it. The cancelled one leaves the file at once, the renamed one is followed to its new name, the
// deleted one is dropped when its JSON is missing, and the rest keep their order.
TEST_F(ExtractsQueueTest, OnlyPassesLeftOpenAreOfferedAgain)
{
    unfinished = UnfinishedExtracts{folder.filePath(QStringLiteral("state/extracts-unfinished.json"))};
    const MeetingFiles waiting = meeting(QStringLiteral("2026-03-05_0930_Waiting"));
    const MeetingFiles cancelled = meeting(QStringLiteral("2026-03-05_0931_Cancelled"));
    const MeetingFiles deleted = meeting(QStringLiteral("2026-03-05_0932_Deleted"));
    const MeetingFiles forgotten = meeting(QStringLiteral("2026-03-05_0933_Forgotten"));
    const MeetingFiles renamed(folder.path(), QStringLiteral("2026-03-05_0934_Renamed"));
    recording = true;
    auto queue = makeQueue();
    for (const MeetingFiles& files : {waiting, cancelled, deleted, forgotten})
        ASSERT_TRUE(queue->enqueue(job(files)));
    queue->cancel(job(cancelled).id());
    // Only the JSON is moved, before the queue hears of it; the new name is what the next run must
    // find on disk.
    ASSERT_TRUE(QFile::rename(waiting.json(), renamed.json()));
    queue->moveMeeting(waiting, renamed);
    queue.reset();
    // Removed while no queue exists, so no forget() could have dropped the entry: the restoring
    // queue has to notice the missing file itself.
    QFile::remove(deleted.json());

    queue = makeQueue();
    queue->restoreUnfinished([](TranscriptLanguage) { return builtIn; });
    QStringList offered;
    for (const auto& pass : queue->passes())
        offered.append(pass.job.files().stem());
    EXPECT_EQ(offered, (QStringList{renamed.stem(), forgotten.stem()}));
    // A meeting deleted now forgets its offer.
    queue->forget(forgotten);
    ASSERT_EQ(unfinished->read().size(), 1);
    EXPECT_EQ(unfinished->read()[0].files, renamed);
}

// The queue goes while the model it no longer needs unloads: the model goes with the queue,
// on its thread, after the unload; never on the worker that unloads it.
TEST_F(ExtractsQueueTest, AQueueGoneWhileItsModelUnloadsReleasesItOnItsOwnThread)
{
    const MeetingFiles files = meeting(QStringLiteral("2026-03-05_0930_Budget"));
    const auto gate = std::make_shared<UnloadingModel::Gate>();
    builtInModel = std::make_shared<UnloadingModel>(gate);
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(files, {ExtractDefinition::summary()})));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, files) && stateOf(*queue, files).isEnded(); }));
    ASSERT_TRUE(gate->unloading) << "nothing left: the model unloads";

    // Drops the test's reference, so that only the queue's side keeps the model. With this one
    // left, the model would live until the fixture goes and the test would show nothing.
    builtInModel.reset();
    queue.reset();
    // Comes after the queue is gone, so the unload was still pending while it was destroyed. If
    // the model has gone already, its destructor let the worker end and this call changes nothing.
    gate->letGo();
    ASSERT_TRUE(holdUntil([&] { return gate->gone.load(); }));
    EXPECT_FALSE(gate->goneOnItsWorker);
}

// The first pass is held in its answer, which makes the order visible: a runs, b and c wait, and a
// meeting that is running or waiting refuses a second pass, while an ended one takes it.
TEST_F(ExtractsQueueTest, OnePassPerMeetingAndTheirOrder)
{
    const MeetingFiles a = meeting(QStringLiteral("2026-03-05_0930_A"));
    const MeetingFiles b = meeting(QStringLiteral("2026-03-05_0931_B"));
    const MeetingFiles c = meeting(QStringLiteral("2026-03-05_0932_C"));
    hold = true;
    auto queue = makeQueue();
    EXPECT_FALSE(queue->enqueue(job(a, {}))) << "no definitions, no pass";
    EXPECT_TRUE(queue->passes().isEmpty());

    ASSERT_TRUE(queue->enqueue(job(a)));
    ASSERT_TRUE(queue->enqueue(job(b)));
    EXPECT_EQ(stateOf(*queue, b), State::waiting()) << "one pass at a time";
    EXPECT_FALSE(queue->enqueue(job(a))) << "running";
    EXPECT_FALSE(queue->enqueue(job(b))) << "waiting";

    // Set after the first pass began, so it does not touch that one; it counts when the next pass
    // is about to start.
    recording = true;
    ASSERT_TRUE(queue->enqueue(job(c)));
    queue->cancel(job(a).id());
    EXPECT_EQ(stateOf(*queue, a), State::cancelled());
    // From here until the release there is no current pass, yet the cancelled task still runs. The
    // queue has to keep both facts, or it would start b beside a task that may still use the
    // model.
    EXPECT_FALSE(queue->currentPass());
    EXPECT_TRUE(queue->isWorkingOn(a)) << "its task has not ended";
    EXPECT_EQ(stateOf(*queue, b), State::waiting()) << "nothing starts before the cancelled task ends";
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !queue->isWorkingOn(a); }));
    EXPECT_EQ(stateOf(*queue, a), State::cancelled());
    EXPECT_EQ(stateOf(*queue, b), State::waitsForRecording());
    EXPECT_EQ(stateOf(*queue, c), State::waitsForRecording());
    EXPECT_FALSE(queue->enqueue(job(c))) << "waiting for the recording";
    queue->cancel(job(a).id());
    EXPECT_EQ(stateOf(*queue, a), State::cancelled());

    // A meeting whose pass ended is queued again at the end.
    recording = false;
    hold = false;
    // Ends b, which stays in the list as a cancelled pass. When a is queued again it moves from
    // the front to the end, so the order becomes b, c, a.
    queue->cancel(job(b).id());
    ASSERT_TRUE(queue->enqueue(job(a)));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, a) && idle(*queue, c) && stateOf(*queue, a).isEnded(); }));
    QStringList order;
    for (const auto& p : queue->passes())
        order.append(p.job.files().stem());
    EXPECT_EQ(order, (QStringList{b.stem(), c.stem(), a.stem()}));
    // The recording is over, but c still waits, even though another pass ran in the meantime. It
    // goes on only when retryWaitingPasses() is called.
    EXPECT_EQ(stateOf(*queue, c), State::waitsForRecording());
    queue->retryWaitingPasses();
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, c).is<State::Done>() && idle(*queue, c); }));
    EXPECT_EQ(stateOf(*queue, a).is<State::Done>(), true);
}

TEST_F(ExtractsQueueTest, FailuresOfARunBecomeItsState)
{
    struct Case {
        const char* name;
        // Runs after the meeting is written and before the queue is made. It either spoils the
        // file or scripts the model's next answers, which this case then uses up.
        std::function<void(const MeetingFiles&)> arrange;
        State expected;
        // How many extracts the run wrote before it failed; what was written stays, as the case
        // with the cut off answer shows with 1.
        qsizetype written;
    };
    const auto& defs = ExtractDefinition::builtIn();
    const QList<Case> cases{
        {"no transcript", [&](const MeetingFiles& f) { meeting(f.stem(), {}, false); },
         State::failed({FK::noTranscript}), 0},
        {"JSON not a meeting", [&](const MeetingFiles& f) { files::writeAtomically(f.json(), "[1]"); },
         State::failed({FK::notReadable}), 0},
        {"stored extracts unreadable",
         [&](const MeetingFiles& f) { meeting(f.stem(), {{"extracts", QJsonArray{1}}}); },
         State::failed({FK::readOnly}), 0},
        {"server refused", [&](const MeetingFiles&) { model->fail(ModelServerError::status(500)); },
         State::failed(ExtractsFailure::server({FinalPassFailure::Kind::serverStatus, 500})), 0},
        {"unknown error", [&](const MeetingFiles&) { model->fail(PosixError{EIO}); }, State::failed({FK::other}), 0},
        {"engine failed is other",
         [&](const MeetingFiles&) { model->fail(BuiltInExtractsModelError::engineFailed(QStringLiteral("decode 1"))); },
         State::failed({FK::other}), 0},
        {"cut off after one written",
         [&](const MeetingFiles&) {
             model->reply(linesReply(QStringLiteral("One")));
             model->fail(ExtractsError::answerCutOff());
         },
         State::failed({FK::answerCutOff}), 1},
        {"cannot run", [&](const MeetingFiles&) { model->fail(BuiltInExtractsModelError::cannotRun(ModelCannotRun::noChatTemplate)); },
         State::failed(ExtractsFailure::modelCannotRun(ModelCannotRun::noChatTemplate)), 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The minute makes each case a meeting of its own: 0910, 0911 and so on. n is raised here,
        // so further down it equals the number of cases run, and each case must have logged
        // exactly one failure.
        const MeetingFiles files = meeting(QStringLiteral("2026-03-05_09%1_M").arg(10 + n++));
        c.arrange(files);
        // A new queue for each case lets completed() start at 0 and carries nothing the queue
        // learned about the model into the next case.
        auto queue = makeQueue();
        ASSERT_TRUE(queue->enqueue(job(files, defs)));
        ASSERT_TRUE(waitUntil([&] { return idle(*queue, files); })) << c.name;
        EXPECT_EQ(stateOf(*queue, files), c.expected) << c.name;
        EXPECT_EQ(queue->completed(), c.written) << c.name;
        EXPECT_EQ(logs.count("Extracts not prepared: "), n) << c.name;
    }
    EXPECT_EQ(logs.count("Extracts not prepared: no transcript"), 1);
    // The state says only "other"; the engine's own words are kept in the log.
    EXPECT_EQ(logs.count("Extracts not prepared: engine failed: decode 1"), 1);
}

// A refused extract does not end the pass: the summary is listed as not written with its reason,
// the custom extract is stored, and the pass is done. Only a JSON that cannot be written fails the
// whole pass.
TEST_F(ExtractsQueueTest, AnExtractTheStoreRefusesIsNotWrittenAndThePassGoesOn)
{
    const auto custom = ExtractDefinition::custom(QStringLiteral("Risks"), QStringLiteral("List the risks."));
    ASSERT_TRUE(custom);
    const MeetingFiles files = meeting(QStringLiteral("2026-03-05_0930_Budget"));
    // A file of the summary's name that the program did not write.
    ASSERT_TRUE(files::writeAtomically(files.extractFile(ExtractDefinition::summary().id), "mine"));
    model->reply(linesReply(QStringLiteral("One")));
    model->reply(linesReply(QStringLiteral("Two")));
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(files, {ExtractDefinition::summary(), *custom})));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, files); }));
    EXPECT_EQ(stateOf(*queue, files),
              State::done({}, {ExtractNotWritten{ExtractDefinition::summary(), ExtractsFailure(FK::fileExists)}}));
    EXPECT_EQ(logs.count("An extract not written: fileExists"), 1);
    EXPECT_EQ(*files::readAll(files.extractFile(ExtractDefinition::summary().id)), QByteArray("mine"));
    EXPECT_EQ(queue->completed(), 1);

    // The JSON cannot be written: the pass fails after what it wrote.
    model->reply(linesReply(QStringLiteral("Three")));
    const QString json = files.json();
    // Runs just before a file written atomically is renamed into place. The first time, it puts a
    // folder with something in it where the JSON was, and a file cannot be renamed over that. done
    // keeps it from doing this again at later writes.
    files::setBeforeRenameHookForTesting([json, done = false]() mutable {
        if (done)
            return;
        done = true;
        QFile::remove(json);
        QDir().mkpath(json + "/held");
    });
    ASSERT_TRUE(queue->enqueue(job(files, {*custom})));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, files); }));
    // The hook belongs to the whole process and not to this queue, so it has to be taken out again
    // for the tests that follow.
    files::setBeforeRenameHookForTesting({});
    EXPECT_EQ(stateOf(*queue, files), State::failed({FK::notWritable}));
}

TEST_F(ExtractsQueueTest, TheTitleIsAskedUntilOneAnswerGivesIt)
{
    const auto& defs = ExtractDefinition::builtIn();
    // The stem is only a date and a time, so the meeting has no name yet and the writer asks for
    // one.
    const MeetingFiles untitled = meeting(QStringLiteral("2026-03-05_0930"));
    model->reply(linesReply(QStringLiteral("One")));
    // The first answer gives no title, so the second is asked too and gives one. The third is no
    // longer asked, and the title it brings along anyway is not used.
    model->reply(linesReply(QStringLiteral("Two"), QStringLiteral("Budget review")));
    model->reply(linesReply(QStringLiteral("Three"), QStringLiteral("Ignored")));
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(untitled, defs)));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, untitled); }));
    const auto asked = model->asked();
    ASSERT_EQ(asked.size(), 3);
    // The first two ask for a title; once one gave it, the third does not.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(asked[i].system, ExtractWriter::systemPrompt(defs[i], QStringLiteral("Hire"), TranscriptLanguage::en,
                                                               i < 2, false))
            << i;
    EXPECT_EQ(logs.count("An extract gave no meeting title; the next one asks"), 1);
    EXPECT_EQ(queue->titlesGiven(), 1);
    const auto json = *MeetingJSON::read(untitled.json());
    EXPECT_EQ(json["title"].toString(), QStringLiteral("Budget review"));
    EXPECT_EQ(json["titleSource"].toString(), QStringLiteral("auto"));
    // The instruction stored names the title request it was made with.
    const auto extracts = stored(untitled);
    EXPECT_EQ(extracts[0].versions[0].instruction,
              ExtractWriter::systemPrompt(defs[0], QStringLiteral("Hire"), TranscriptLanguage::en, true, false));

    // A title in the stem, or one the user typed, is never asked for.
    for (const auto& [stem, extra] : {std::pair{QStringLiteral("2026-03-05_0931_Budget"), QJsonObject{}},
                                      std::pair{QStringLiteral("2026-03-05_0932"),
                                                QJsonObject{{"title", "Mine"}, {"titleSource", "user"}}}}) {
        const MeetingFiles files = meeting(stem, extra);
        // Offers a title although none was asked for. The JSON must keep what it had: no title in
        // the first case, "Mine" in the second.
        model->reply(linesReply(QStringLiteral("x"), QStringLiteral("Other")));
        ASSERT_TRUE(queue->enqueue(job(files, {defs[0]})));
        ASSERT_TRUE(waitUntil([&] { return idle(*queue, files); }));
        EXPECT_EQ(model->asked().last().system,
                  ExtractWriter::systemPrompt(defs[0], QStringLiteral("Hire"), TranscriptLanguage::en, false, false));
        EXPECT_EQ(MeetingJSON::read(files.json())->value("title").toString(), extra.value("title").toString());
    }
    EXPECT_EQ(queue->titlesGiven(), 1);
}

TEST_F(ExtractsQueueTest, ServerPassesAskBeforeTheTranscriptLeaves)
{
    const MeetingFiles a = meeting(QStringLiteral("2026-03-05_0930_A"));
    const ServerTarget far = target(QStringLiteral("https://llm.example.com"));
    const ChosenModel farModel{far};
    auto queue = makeQueue();
    // The server is off this machine and warn is true, so the pass stops before anything is sent
    // and waits for consent.
    ASSERT_TRUE(queue->enqueue(job(a, {ExtractDefinition::summary()}, farModel)));
    EXPECT_EQ(stateOf(*queue, a), State::needsConsent());
    // No pass has this id, so nothing happens except a log line. The consent given after the pass
    // is done is refused in the same way, which makes the two lines counted further down.
    EXPECT_FALSE(queue->consent(QStringLiteral("/nowhere.json")));
    const auto request = queue->sendRequest(job(a).id(), SendRequest::TranscriptText{});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->duration, 60);
    EXPECT_EQ(request->model.address, far.server.address);

    // A recording does not hold back a model off this machine.
    recording = true;
    serverModel->reply(linesReply(QStringLiteral("Far")));
    ASSERT_TRUE(queue->consent(job(a).id()));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, a); }));
    EXPECT_EQ(stateOf(*queue, a), State::done());
    EXPECT_EQ(stored(a)[0].versions[0].model, far.recordModel());
    EXPECT_EQ(serverModel->asked().size(), 1);
    EXPECT_FALSE(queue->consent(job(a).id()));
    EXPECT_EQ(logs.count("Consent ignored: the extracts pass does not wait for it"), 2);

    // Queued again: the consent was forgotten. Without a warning none is needed.
    ASSERT_TRUE(queue->enqueue(job(a, {ExtractDefinition::summary()}, farModel)));
    EXPECT_EQ(stateOf(*queue, a), State::needsConsent());
    queue->retryWaitingPasses();
    EXPECT_EQ(stateOf(*queue, a), State::needsConsent()) << "only consent releases it";
    queue->cancel(job(a).id());
    warn = false;
    ASSERT_TRUE(queue->retry(job(a).id(), farModel));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, a) && stateOf(*queue, a).isEnded(); }));
    // Nothing is scripted for this second answer, and the pass ends with the summary left out.
    // Many tests here use an unscripted model like this when only the end of the pass matters.
    EXPECT_EQ(stateOf(*queue, a), State::done({ExtractDefinition::summary()}, {}));
    EXPECT_EQ(serverModel->asked().size(), 2);

    // The cases show the order of the checks at a pass's start: a removed server is reported even
    // when offline, offline comes before the recording, and a server on this machine is not
    // stopped by being offline. recording is still true from above, so that last one waits.
    struct Case {
        const char* name;
        ServerTarget server;
        bool offline;
        bool isSaved;
        double duration;
        State expected;
    };
    const ServerTarget local = target(QStringLiteral("http://127.0.0.1:11434"));
    // The host is this machine, but a user name in the address makes the queue treat the server as
    // off it.
    const ServerTarget withUser = target(QStringLiteral("https://me:pw@localhost:8080"));
    const QList<Case> cases{
        {"removed, even offline", far, true, false, 60,
         State::failed(ExtractsFailure::server({FinalPassFailure::Kind::serverRemoved}))},
        {"offline", far, true, true, 60, State::failed(ExtractsFailure::server({FinalPassFailure::Kind::offline}))},
        {"a user makes it off this machine", withUser, true, true, 60,
         State::failed(ExtractsFailure::server({FinalPassFailure::Kind::offline}))},
        {"no request without a length", far, false, true, std::numeric_limits<double>::quiet_NaN(),
         State::failed(ExtractsFailure::server({FinalPassFailure::Kind::serverUnusable}))},
        {"this machine waits for the recording", local, true, true, 60, State::waitsForRecording()},
    };
    warn = true;
    for (const Case& c : cases) {
        offline = c.offline;
        saved = [&c](const ServerTarget& t) { return c.isSaved ? std::optional(t) : std::nullopt; };
        ASSERT_TRUE(queue->enqueue(job(a, {ExtractDefinition::summary()}, ChosenModel{c.server}, c.duration))) << c.name;
        EXPECT_EQ(stateOf(*queue, a), c.expected) << c.name;
        // Ends the pass that waits, so the next case can queue the same meeting; a pass that has
        // failed already is not changed by it.
        queue->cancel(job(a).id());
    }
    // Only the two cases that stop for being offline write this line; the removed server was found
    // earlier and the local one is allowed.
    EXPECT_EQ(logs.count("An extracts pass for a model off this Mac stopped: offline mode is on"), 2);
    EXPECT_EQ(logs.count("An extracts pass not started: a server off this Mac without a request to warn about"), 1);
}

// Consent is tied to the request as it was shown. The pass checks again when its turn comes, and
// if the saved server has another address by then, it asks once more with the new server in its
// job.
TEST_F(ExtractsQueueTest, ConsentForAnotherRequestDoesNotCarryOver)
{
    const MeetingFiles a = meeting(QStringLiteral("2026-03-05_0930_A"));
    const MeetingFiles b = meeting(QStringLiteral("2026-03-05_0931_B"));
    const ServerTarget far = target(QStringLiteral("https://llm.example.com"));
    hold = true;
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(b, {ExtractDefinition::summary()})));
    ASSERT_TRUE(queue->enqueue(job(a, {ExtractDefinition::summary()}, ChosenModel{far})));
    ASSERT_TRUE(waitUntil([&] { return answering.load() == 1; }));
    // Waits behind the running pass; the consent is given for the server as it is now.
    EXPECT_EQ(stateOf(*queue, a), State::waiting());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, a) == State::needsConsent(); }));
    // Holding again needs both flags. b then occupies the queue, so the consent for a is accepted
    // but a has to wait, which leaves time to change the server.
    hold = true;
    release = false;
    ASSERT_TRUE(queue->enqueue(job(b, {ExtractDefinition::summary()})));
    ASSERT_TRUE(queue->consent(job(a).id()));
    EXPECT_EQ(stateOf(*queue, a), State::waiting());

    // The saved server moved to another address meanwhile: the pass asks again.
    const ServerTarget moved = target(QStringLiteral("https://llm2.example.com"));
    saved = [moved](const ServerTarget&) { return std::optional(moved); };
    release = true;
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, b) && stateOf(*queue, a) == State::needsConsent(); }));
    EXPECT_EQ(queue->pass(a)->job.model(), ChosenModel{moved});
    EXPECT_TRUE(queue->consent(job(a).id()));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, a) && stateOf(*queue, a).isEnded(); }));
    EXPECT_EQ(stateOf(*queue, a), State::done({ExtractDefinition::summary()}, {}));
}

TEST_F(ExtractsQueueTest, ForgetRenameAndChosenModels)
{
    const MeetingFiles a = meeting(QStringLiteral("2026-03-05_0930_A"));
    const MeetingFiles renamed = meeting(QStringLiteral("2026-03-05_0930_Renamed"));
    const MeetingFiles b = meeting(QStringLiteral("2026-03-05_0931_B"));
    // The factory gives no model, so the passes stay in needsModel and can be renamed while they
    // wait.
    noModel = true;
    auto queue = makeQueue();
    const RefusedChange change{QStringLiteral("summary"), ExtractsFailure(FK::changedOutside), false, QList<ExtractLine>{}};
    queue->setRefused(change, a);

    ASSERT_TRUE(queue->enqueue(job(a)));
    EXPECT_EQ(stateOf(*queue, a), State::needsModel());
    // Gives the new name an ended pass of its own, which the rename below must drop, as a meeting
    // has at most one.
    ASSERT_TRUE(queue->enqueue(job(renamed)));
    queue->cancel(job(renamed).id());

    // Two spellings of one JSON path change nothing; a real rename moves the waiting pass,
    // drops the new name's ended pass, and takes the refused change along.
    queue->moveMeeting(a, MeetingFiles(a.folder(), a.stem()));
    EXPECT_EQ(queue->passes().size(), 2);
    queue->moveMeeting(a, renamed);
    ASSERT_EQ(queue->passes().size(), 1);
    EXPECT_EQ(queue->passes()[0].job, job(renamed));
    EXPECT_EQ(queue->passes()[0].state, State::needsModel());
    EXPECT_EQ(queue->refusedChange(renamed), change);
    EXPECT_EQ(queue->refusedChange(a), std::nullopt);

    // Models chosen now reach the passes that need one.
    noModel = false;
    const ServerTarget local = target(QStringLiteral("http://localhost:11434"));
    queue->useChosenModels([&](TranscriptLanguage) { return ChosenModel{local}; });
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, renamed) && stateOf(*queue, renamed).isEnded(); }));
    EXPECT_EQ(queue->pass(renamed)->job.model(), ChosenModel{local});
    // No replies are scripted, so all three extracts are left out; what counts is that the pass
    // ran with the server's model.
    EXPECT_EQ(stateOf(*queue, renamed), State::done({ExtractDefinition::builtIn()}, {}));

    // Forgetting keeps open passes and drops ended ones.
    hold = true;
    // This pass is held in its answer, so it is running when the meeting is forgotten and renamed.
    ASSERT_TRUE(queue->enqueue(job(b)));
    queue->forget(b);
    queue->forget(renamed);
    EXPECT_EQ(queue->passes().size(), 1);
    EXPECT_EQ(queue->refusedChange(renamed), std::nullopt);
    // A running pass keeps its files through a rename.
    const MeetingFiles b2(folder.path(), QStringLiteral("2026-03-05_0931_B2"));
    // The task has its file names already, so the pass must go on under the old ones; moving them
    // would part the pass from the files being written.
    queue->moveMeeting(b, b2);
    EXPECT_EQ(queue->passes()[0].job.files(), b);
    queue->cancelMeeting(MeetingFiles(folder.path() + "/", b.stem()));
    EXPECT_EQ(stateOf(*queue, b), State::cancelled());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, b); }));
    EXPECT_FALSE(queue->retry(QStringLiteral("/none.json"), builtIn));
}

// modelPicked marks a model the user chose for one pass through retry(). It lasts as long as the
// pass is queued again with an equal model, and falls when another model is queued or the chosen
// models are applied.
TEST_F(ExtractsQueueTest, AModelPickedForAPassStaysPickedWhileItIsQueuedAgainWithIt)
{
    const MeetingFiles a = meeting(QStringLiteral("2026-03-05_0930_A"));
    const ChosenModel local{target(QStringLiteral("http://localhost:11434"))};
    recording = true; // passes on this machine wait, so each can be stopped
    auto queue = makeQueue();
    const auto picked = [&] { return queue->pass(a)->modelPicked; };

    ASSERT_TRUE(queue->enqueue(job(a)));
    EXPECT_FALSE(picked());
    queue->cancel(job(a).id());
    ASSERT_TRUE(queue->retry(job(a).id(), local));
    EXPECT_TRUE(picked());
    // Tried again with the same model, it stays picked; queued with another, it is not.
    queue->cancel(job(a).id());
    ASSERT_TRUE(queue->enqueue(queue->pass(a)->job));
    EXPECT_TRUE(picked());
    queue->cancel(job(a).id());
    ASSERT_TRUE(queue->enqueue(job(a)));
    EXPECT_FALSE(picked());

    // A picked model that waits for the built-in file gives way to the models chosen now.
    recording = false;
    store->present = false;
    queue->cancel(job(a).id());
    ASSERT_TRUE(queue->retry(job(a).id(), builtIn));
    EXPECT_EQ(stateOf(*queue, a), State::needsModel());
    EXPECT_TRUE(picked());
    // The pass waits for a missing file, so it takes the server chosen now. It starts at once, and
    // the mark goes because this model was not picked for the pass.
    queue->useChosenModels([&](TranscriptLanguage) { return local; });
    EXPECT_EQ(queue->pass(a)->job.model(), local);
    EXPECT_FALSE(picked());
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, a) && stateOf(*queue, a).isEnded(); }));
}

TEST_F(ExtractsQueueTest, TheKeptModelIsUnloadedOnlyWhenNothingIsLeft)
{
    const MeetingFiles a = meeting(QStringLiteral("2026-03-05_0930_A"));
    const MeetingFiles b = meeting(QStringLiteral("2026-03-05_0931_B"));
    const MeetingFiles c = meeting(QStringLiteral("2026-03-05_0932_C"));
    const ChosenModel local{target(QStringLiteral("http://localhost:11434"))};
    // Keeps the first pass from ending before all three are queued. Otherwise nothing would be
    // left after it, the model would be unloaded, and the count of 1 below would be wrong.
    hold = true;
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(a, {ExtractDefinition::summary()})));
    ASSERT_TRUE(queue->enqueue(job(b, {ExtractDefinition::summary()})));
    ASSERT_TRUE(queue->enqueue(job(c, {ExtractDefinition::summary()}, local)));
    release = true;
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, c) && stateOf(*queue, c).isEnded(); }));
    // The factory is asked for every pass, also for the second with the same choice; keeping the
    // model means that it is not unloaded in between.
    EXPECT_EQ(modelsMade, 3);
    // The same choice twice in a row keeps the model; another choice unloads it at its
    // start; nothing left unloads the last one, once.
    EXPECT_EQ(model->unloads(), 1);
    ASSERT_TRUE(waitUntil([&] { return serverModel->unloads() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(serverModel->unloads(), 1);
    queue->retryWaitingPasses();
    EXPECT_EQ(serverModel->unloads(), 1);
}

// Follows one pass through the states of the file: missing, broken, missing again, the same file
// back, and another file. The queue remembers the stamp of a file that did not load, so only a
// changed stamp gets a new try.
TEST_F(ExtractsQueueTest, TheBuiltInModelFileDecidesWhetherAPassStarts)
{
    const MeetingFiles a = meeting(QStringLiteral("2026-03-05_0930_A"));
    store->present = false;
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(a)));
    EXPECT_EQ(stateOf(*queue, a), State::needsModel());
    EXPECT_EQ(queue->builtInModelUse(), ModelRemovalBlock::inUse) << "a built-in pass waits for the file";
    EXPECT_EQ(modelsMade, 0);

    // The file appears; the model does not load: the file is marked broken.
    store->present = true;
    model->fail(BuiltInExtractsModelError::broken(QStringLiteral("SHA-256 differs from the pinned one")));
    queue->retryWaitingPasses();
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, a); }));
    EXPECT_EQ(stateOf(*queue, a), State::failed({FK::modelBroken}));
    EXPECT_TRUE(queue->modelBroken());
    EXPECT_TRUE(queue->needsRedownload());
    EXPECT_EQ(queue->builtInModelUse(), std::nullopt);

    // The next built-in pass fails at its start, without loading.
    const int answers = model->asked().size();
    ASSERT_TRUE(queue->retry(job(a).id(), builtIn));
    // Checked without waiting, as the pass fails inside retry() itself.
    EXPECT_EQ(stateOf(*queue, a), State::failed({FK::modelBroken}));
    EXPECT_EQ(model->asked().size(), answers);
    EXPECT_EQ(logs.count("An extracts pass not started: the built-in model's file does not load"), 1);

    // Missing file at the start: waits and clears the mark.
    store->present = false;
    ASSERT_TRUE(queue->retry(job(a).id(), builtIn));
    EXPECT_EQ(stateOf(*queue, a), State::needsModel());
    EXPECT_FALSE(queue->modelBroken());

    // The same file back again is known not to load.
    store->present = true;
    queue->retryWaitingPasses();
    EXPECT_EQ(stateOf(*queue, a), State::failed({FK::modelBroken}));
    EXPECT_TRUE(queue->modelBroken());
    EXPECT_EQ(logs.count("An extracts pass not started: the built-in model's file did not load before"), 1);

    // Another file comes, and goes while the pass runs.
    store->present = false;
    ASSERT_TRUE(queue->retry(job(a).id(), builtIn));
    store->present = true;
    // A new inode makes it another file, so the memory of the broken one no longer applies and the
    // pass starts. The model then reports the file missing, which puts the pass back to waiting
    // rather than failing it.
    store->stamp.inode += 1;
    model->fail(BuiltInExtractsModelError::missing());
    const qint64 generation = queue->modelGeneration();
    queue->retryWaitingPasses();
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, a); }));
    EXPECT_EQ(stateOf(*queue, a), State::needsModel());
    EXPECT_EQ(queue->modelGeneration(), generation + 1);
    EXPECT_EQ(logs.count("Extracts pass waits: the built-in model's file is gone"), 1);

    // Without a store the factory alone decides.
    auto bare = makeQueue(false);
    store->present = false;
    ASSERT_TRUE(bare->enqueue(job(a, {ExtractDefinition::summary()})));
    ASSERT_TRUE(waitUntil([&] { return idle(*bare, a); }));
    EXPECT_TRUE(stateOf(*bare, a).isEnded());
    EXPECT_FALSE(bare->builtInModelPresent());
}

TEST_F(ExtractsQueueTest, AFileThatDoesNotLoadIsNotLoadedAgainUntilItChanges)
{
    const MeetingFiles a = meeting(QStringLiteral("2026-03-05_0930_A"));
    const State cannotRun = State::failed(ExtractsFailure::modelCannotRun(ModelCannotRun::doesNotLoad));
    // Fails at the question for the context size, before any answer is asked, which is where a
    // file that does not load shows itself.
    model->failContext(BuiltInExtractsModelError::cannotRun(ModelCannotRun::doesNotLoad));
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(a)));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, a); }));
    EXPECT_EQ(stateOf(*queue, a), cannotRun);
    EXPECT_FALSE(queue->modelBroken()) << "an intact file that this runner cannot open is not redownloaded";

    // Hides the time of the same name at the top of the file: here it is the number of models made
    // so far.
    const int made = modelsMade;
    ASSERT_TRUE(queue->retry(job(a).id(), builtIn));
    EXPECT_EQ(stateOf(*queue, a), cannotRun);
    EXPECT_EQ(modelsMade, made) << "the same file is not loaded again";
    EXPECT_EQ(logs.count("An extracts pass not started: the built-in model's file did not load before"), 1);

    // Another file at the same path is tried.
    store->stamp.modifiedNanoseconds += 1;
    ASSERT_TRUE(queue->retry(job(a).id(), builtIn));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, a); }));
    EXPECT_EQ(modelsMade, made + 1);
}

TEST_F(ExtractsQueueTest, TheDownloadOfTheBuiltInModel)
{
    const MeetingFiles a = meeting(QStringLiteral("2026-03-05_0930_A"));
    store->present = false;
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(a, {ExtractDefinition::summary()})));
    ASSERT_EQ(stateOf(*queue, a), State::needsModel());

    queue->downloadBuiltInModel();
    EXPECT_EQ(queue->modelDownload(), ExtractsModelDownload::running());
    queue->downloadBuiltInModel();
    EXPECT_EQ(store->downloads, 1) << "one download at a time";
    EXPECT_EQ(queue->builtInModelUse(), ModelRemovalBlock::downloading);
    // The step is handed over through the callback the stub kept, and the queue may take it up
    // later, so the result is waited for. Fractions are kept within 0 and 1: 1.7 becomes 1.0, and
    // -0.5 and NaN become 0.0.
    const auto report = [&](ModelDownloadStep step, ExtractsModelDownload expected) {
        store->progress(step);
        EXPECT_TRUE(waitUntil([&] { return queue->modelDownload() == expected; }));
    };
    report({ModelDownloadStep::Fetched{1.7}}, ExtractsModelDownload::running(1.0));
    report({ModelDownloadStep::Fetched{-0.5}}, ExtractsModelDownload::running(0.0));
    report({ModelDownloadStep::Fetched{std::numeric_limits<double>::quiet_NaN()}}, ExtractsModelDownload::running(0.0));
    report({ModelDownloadStep::Verifying{}}, ExtractsModelDownload::verifying());
    store->progress({ModelDownloadStep::Fetched{0.5}});
    QCoreApplication::processEvents();
    EXPECT_EQ(queue->modelDownload(), ExtractsModelDownload::verifying()) << "no way back from verifying";

    // It ends well: the waiting pass runs.
    store->present = true;
    // The file was marked present just before. In the other order the queue would find it missing
    // when the download ends and report it as not complete.
    store->finish({});
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, a).isEnded() && idle(*queue, a); }));
    EXPECT_EQ(queue->modelDownload(), std::nullopt);
    EXPECT_EQ(logs.count("Extracts model downloaded"), 1);

    struct Case {
        const char* name;
        std::expected<void, BuiltInModelFailure> outcome;
        bool cancel;
        std::optional<ExtractsModelDownload> expected;
        const char* log;
    };
    const QList<Case> cases{
        {"cancelled", {}, true, std::nullopt, "Extracts model download cancelled"},
        {"refused", std::unexpected(NetworkRefusal{NetworkPurpose::modelDownload, std::nullopt, NetworkRefusal::Reason::offline}),
         false, ExtractsModelDownload::refused(), "Extracts model download refused before it reached the network"},
        {"status", std::unexpected(ModelDownloadError{ModelDownloadError::Status{404}}), false,
         ExtractsModelDownload::failed({ModelDownloadFailure::Status{404}}), "Extracts model not downloaded: HTTP status 404"},
        {"differs", std::unexpected(BuiltInExtractsModelError::downloadDiffers(QStringLiteral("SHA-256 differs"))), false,
         ExtractsModelDownload::failed({ModelDownloadFailure::FileDiffers{}}), "Extracts model not downloaded: "},
        {"no connection", std::unexpected(URLError{URLError::timedOut}), false,
         ExtractsModelDownload::failed({ModelDownloadFailure::NoConnection{}}), "Extracts model not downloaded: "},
        {"ended without the file", {}, false, ExtractsModelDownload::failed({ModelDownloadFailure::NotComplete{}}),
         "Extracts model downloaded but not complete"},
    };
    for (const Case& c : cases) {
        store->present = false;
        queue->downloadBuiltInModel();
        // One download went before the cases, so the first case is number 2 and the sixth is
        // number 7, the total still expected at the end. The index comes from the element's place
        // in the list.
        ASSERT_EQ(store->downloads, 2 + (&c - cases.data())) << c.name;
        const qint64 generation = queue->modelGeneration();
        if (c.cancel) {
            // The stub still ends with success here, so it is the cancellation alone that makes
            // the queue report nothing instead of a download without its file.
            queue->cancelModelDownload();
            EXPECT_TRUE(store->token.isCancelled());
        }
        // Taken before each ending, since some of the lines share their beginning and earlier
        // cases have already been counted.
        const auto count = logs.count(QString::fromLatin1(c.log));
        store->finish(c.outcome);
        // The generation goes up by one however the download ends, so it tells that the ending was
        // handled even where modelDownload() is empty afterwards.
        ASSERT_TRUE(waitUntil([&] { return queue->modelGeneration() == generation + 1; })) << c.name;
        EXPECT_EQ(queue->modelDownload(), c.expected) << c.name;
        EXPECT_EQ(logs.count(QString::fromLatin1(c.log)), count + 1) << c.name;
    }

    // With the file there, asking for the download only wakes the waiting passes.
    store->present = true;
    queue->downloadBuiltInModel();
    EXPECT_EQ(queue->modelDownload(), std::nullopt);
    EXPECT_EQ(store->downloads, 7);
}

TEST_F(ExtractsQueueTest, ABrokenFileIsRemovedBeforeANewDownloadAndTheTrashWaitsForPasses)
{
    const MeetingFiles a = meeting(QStringLiteral("2026-03-05_0930_A"));
    model->fail(BuiltInExtractsModelError::broken(QStringLiteral("x")));
    auto queue = makeQueue();
    EXPECT_FALSE(queue->redownloadBrokenModel()) << "nothing is broken";
    ASSERT_TRUE(queue->enqueue(job(a, {ExtractDefinition::summary()})));
    ASSERT_TRUE(waitUntil([&] { return idle(*queue, a); }));
    ASSERT_TRUE(queue->modelBroken());

    // With the broken file still in place no new download begins: the failure says the file was
    // not removed, and the mark stays so that the user can try again.
    store->removal = std::unexpected(BuiltInModelFailure{PosixError{EACCES}});
    EXPECT_FALSE(queue->redownloadBrokenModel());
    EXPECT_EQ(queue->modelDownload(), ExtractsModelDownload::failed({ModelDownloadFailure::NotRemoved{}}));
    EXPECT_TRUE(queue->modelBroken());
    store->removal = {};
    EXPECT_TRUE(queue->redownloadBrokenModel());
    EXPECT_FALSE(queue->modelBroken());
    EXPECT_EQ(queue->modelDownload(), ExtractsModelDownload::running());
    EXPECT_EQ(logs.count("Extracts model's file removed; a new download starts"), 1);
    store->present = true;
    store->finish({});
    ASSERT_TRUE(waitUntil([&] { return !queue->modelDownload(); }));

    // The Trash: blocked while a built-in pass waits, a link is said to be one.
    recording = true;
    ASSERT_TRUE(queue->enqueue(job(a, {ExtractDefinition::summary()})));
    ASSERT_EQ(stateOf(*queue, a), State::waitsForRecording());
    EXPECT_FALSE(queue->canRemoveBuiltInModel());
    const auto trash = files::Trash([](const QString&) { return std::expected<void, PosixError>(); });
    // A waiting built-in pass is enough to block the move, though nothing is loaded. Cancelling it
    // frees the file.
    EXPECT_EQ(queue->moveBuiltInModelToTrash(trash),
              std::unexpected(ModelRemovalFailure{ModelRemovalFailure::Blocked{ModelRemovalBlock::inUse}}));
    queue->cancel(job(a).id());
    EXPECT_TRUE(queue->canRemoveBuiltInModel());
    store->trashing = std::unexpected(BuiltInModelFailure{ModelTrashError::isLink});
    EXPECT_EQ(queue->moveBuiltInModelToTrash(trash), std::unexpected(ModelRemovalFailure{ModelRemovalFailure::IsLink{}}));
    store->trashing = {};
    EXPECT_TRUE(queue->moveBuiltInModelToTrash(trash));
    EXPECT_FALSE(queue->builtInModelPresent());
    // The stub would still answer with success, so this refusal comes from the queue, which sees
    // that there is no file left to move.
    EXPECT_EQ(queue->moveBuiltInModelToTrash(trash), std::unexpected(ModelRemovalFailure{ModelRemovalFailure::NotMoved{}}));
}

// Each source of error has its own mapping, and what has none ends as "other". That includes a
// cancellation and an incomplete download, so callers that treat those differently must do it
// before they classify.
TEST(ExtractsFailureTest, ErrorsAreClassifiedInOrder)
{
    using F = ExtractsFailure;
    EXPECT_EQ(F::from(ExtractsError::segmentTooLong(7)), F::segmentTooLong(7));
    EXPECT_EQ(F::from(ExtractsError::unreadableReply(QStringLiteral("x"))), F(FK::unreadableReply));
    EXPECT_EQ(F::from(ExtractsStoreError::fileNotPutBack), F(FK::fileNotPutBack));
    EXPECT_EQ(F::from(BuiltInExtractsModelError::promptTooLong()), F(FK::promptTooLong));
    EXPECT_EQ(F::from(BuiltInExtractsModelError::downloadNotComplete()), F(FK::other));
    EXPECT_EQ(F::from(ModelServerError::unauthorized()), F::server({FinalPassFailure::Kind::serverUnauthorized}));
    EXPECT_EQ(F::from(ExtractsModelFailure{NetworkRefusal{NetworkPurpose::modelRequest, std::nullopt,
                                                          NetworkRefusal::Reason::redirect}}),
              F::server({FinalPassFailure::Kind::redirected}));
    EXPECT_EQ(F::from(CancellationError{}), F(FK::other));
}
