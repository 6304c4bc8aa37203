#include "finalpass/FinalTranscriptQueue.h"

#include "audio/AudioTestFiles.h"
#include "base/Tasks.h"
#include "finalpass/FinalAudio.h"
#include "meetings/MeetingJSON.h"
#include "finalpass/StubModels.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <set>

using namespace vesmar;
using namespace vesmar::test;
using State = FinalPassState;

namespace {

// A transcriber that holds every pass until released.
class HeldTranscriber final : public FinalTranscriber {
public:
    std::atomic_bool release{false};
    QFuture<std::expected<QList<Segment>, FinalTranscriberFailure>>
    transcribe(std::vector<float>, TranscriptLanguage, FinalModel, std::optional<QList<AudioSpan>>, Progress,
               CancellationToken cancel) override
    {
        return QtConcurrent::run([this, cancel]() -> std::expected<QList<Segment>, FinalTranscriberFailure> {
            holdUntil([&] { return release || cancel.isCancelled(); }, kHoldLimit);
            if (cancel.isCancelled())
                return std::unexpected(CancellationError{});
            return QList<Segment>{{0, 1, QStringLiteral("x")}};
        });
    }
    QFuture<void> unload() override { return readyFuture(); }
};

ServerTarget farServer()
{
    ServerTarget t;
    t.server.id = QStringLiteral("s1");
    t.server.address = QUrl(QStringLiteral("https://speech.example.com"));
    t.server.label = QStringLiteral("Box");
    t.model.serverID = t.server.id;
    t.model.name = QStringLiteral("whisper-1");
    t.model.kind = ModelKind::speech;
    return t;
}

FinalChoice builtIn(TranscriptLanguage)
{
    return {FinalModel::largeV3, std::nullopt};
}

} // namespace

class FinalPassLifeCycleTest : public ::testing::Test {
protected:
    TemporaryHome home;
    QString folder = home.path() + QStringLiteral("/Documents/Vesmar");
    std::shared_ptr<HeldTranscriber> transcriber = std::make_shared<HeldTranscriber>();
    std::shared_ptr<StubModels> models = std::make_shared<StubModels>();
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder)); }
    void TearDown() override { transcriber->release = true; }

    FinalPassJournal journal() const { return {RecordingJournal{FinalPassJournal::standardPath()}, defaults}; }

    std::unique_ptr<FinalTranscriptQueue> makeQueue(bool withJournal = true)
    {
        FinalTranscriptQueue::Services s;
        s.transcriber = transcriber;
        s.models = models;
        s.writer = std::make_shared<MeetingFinalTranscriptWriter>();
        if (withJournal)
            s.journal = journal();
        s.isOffline = [] { return false; };
        return std::make_unique<FinalTranscriptQueue>(std::move(s));
    }

    MeetingFiles meeting(const QString& stem, const char* suffix = ".wav")
    {
        const MeetingFiles files(folder, stem);
        writeFile(files.json(), R"({"language": "pl"})");
        if (QString::fromLatin1(suffix) == ".wav")
            writeAppWAV(files.audio(), std::vector<float>(16000, 0.2f));
        else
            writeFile(files.url(QString::fromLatin1(suffix)), "compressed");
        return files;
    }

    FinalPassJob job(const MeetingFiles& files, std::optional<ServerTarget> server = std::nullopt, bool kept = false)
    {
        return FinalPassJob(files, QDateTime(QDate(2026, 5, 4), QTime(9, 30), QTimeZone::utc()), TranscriptLanguage::pl,
                            FinalModel::turbo, std::move(server), kept);
    }

    QList<RecordingJournal::Entry> listed() const { return journal().list.read(); }
};

TEST_F(FinalPassLifeCycleTest, ADeletionCancelsThePassAndDropsEveryTraceOfTheMeeting)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    const MeetingFiles b = meeting("2026-05-04_0930_b");
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(a)));
    ASSERT_TRUE(queue->enqueue(job(b, farServer())));
    ASSERT_EQ(queue->pass(b)->state, State::waiting());

    queue->beginDeletion(b);
    queue->beginDeletion(b);
    EXPECT_EQ(queue->pass(b)->state, State::cancelled());
    EXPECT_TRUE(queue->usesFiles(b));
    EXPECT_FALSE(queue->enqueue(job(b))) << "a meeting being deleted gets no pass";
    EXPECT_FALSE(queue->hold(b));
    queue->dropDeletedMeeting(b);
    EXPECT_FALSE(queue->pass(b));
    EXPECT_EQ(listed().size(), 1);
    queue->endDeletion(b);
    EXPECT_FALSE(queue->usesFiles(b)) << "one end removes a meeting begun twice";

    // The running pass of a meeting being deleted is cancelled; its pass stays until dropped.
    queue->beginDeletion(a);
    EXPECT_EQ(queue->pass(a)->state, State::cancelled());
    EXPECT_TRUE(listed().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !queue->engineBusy(); }));
    EXPECT_EQ(queue->pass(a)->state, State::cancelled());
    queue->endDeletion(a);
}

TEST_F(FinalPassLifeCycleTest, AHeldMeetingsPassWaitsUntilReleased)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    const MeetingFiles b = meeting("2026-05-04_0930_b");
    models->present.clear();
    auto queue = makeQueue();
    ASSERT_TRUE(queue->hold(a));
    EXPECT_FALSE(queue->hold(a)) << "held already";
    ASSERT_TRUE(queue->enqueue(job(a)));
    EXPECT_EQ(queue->pass(a)->state, State::waiting()) << "a held meeting's pass is passed over";
    ASSERT_TRUE(queue->enqueue(job(b)));
    EXPECT_EQ(queue->pass(b)->state, State::needsModel());
    // A pass waiting for its model reads nothing until then: its meeting can be held, and the
    // model coming meanwhile starts it only once released.
    ASSERT_TRUE(queue->hold(b));
    queue->release(a);
    EXPECT_EQ(queue->pass(a)->state, State::needsModel());
    models->present.insert(FinalModel::turbo);
    queue->modelsChanged();
    EXPECT_TRUE(queue->pass(a)->state.is<State::Running>());
    EXPECT_EQ(queue->pass(b)->state, State::waiting());
    queue->release(MeetingFiles(folder, "never-held"));
}

TEST_F(FinalPassLifeCycleTest, ARenameIsRecordedFollowedOrCleared)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    const MeetingFiles renamed(folder + QStringLiteral("/"), QStringLiteral("2026-05-04_0930_Plan"));
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(a, farServer())));
    ASSERT_EQ(queue->pass(a)->state, State::needsConsent());
    ASSERT_TRUE(queue->recordRename(a, renamed));
    EXPECT_EQ(listed()[0].renamingTo, renamed.stem());
    queue->clearRename(renamed); // names the new stem only as a target
    EXPECT_EQ(listed()[0].renamingTo, renamed.stem());
    queue->clearRename(a);
    EXPECT_EQ(listed()[0].renamingTo, std::nullopt);

    ASSERT_TRUE(queue->recordRename(a, renamed));
    ASSERT_TRUE(queue->followRenameOfFiles(a, renamed));
    EXPECT_FALSE(queue->pass(a));
    ASSERT_TRUE(queue->pass(renamed));
    EXPECT_EQ(queue->pass(renamed)->job.files(), renamed);
    const auto entry = listed()[0];
    EXPECT_EQ(std::pair(entry.stem, entry.renamingTo), std::pair(renamed.stem(), std::optional<QString>()));

    // Files held for other work are not followed; a pass waiting for consent reads nothing
    // and does not keep them from being held.
    ASSERT_TRUE(queue->hold(renamed));
    EXPECT_FALSE(queue->followRenameOfFiles(renamed, a));
    EXPECT_TRUE(queue->pass(renamed));
}

TEST_F(FinalPassLifeCycleTest, AConsentFollowsTheRename)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    const MeetingFiles renamed(folder, QStringLiteral("2026-05-04_0930_Plan"));
    const MeetingFiles first = meeting("2026-05-04_0900_first");
    auto queue = makeQueue(false);
    ASSERT_TRUE(queue->enqueue(job(a, farServer())));
    ASSERT_EQ(queue->pass(a)->state, State::needsConsent());
    ASSERT_TRUE(queue->enqueue(job(first)));
    ASSERT_TRUE(queue->pass(first)->state.is<State::Running>());
    ASSERT_TRUE(queue->consent(job(a).id()));
    ASSERT_EQ(queue->pass(a)->state, State::waiting()) << "its turn comes after the running pass";

    ASSERT_TRUE(queue->followRenameOfFiles(a, renamed));
    ASSERT_TRUE(QFile::rename(a.audio(), renamed.audio()));
    ASSERT_TRUE(QFile::rename(a.json(), renamed.json()));
    transcriber->release = true;
    ASSERT_TRUE(waitUntil([&] { return !queue->pass(renamed)->state.is<State::Waiting>(); }));
    EXPECT_NE(queue->pass(renamed)->state, State::needsConsent()) << "the consent moved with the rename";
}

TEST_F(FinalPassLifeCycleTest, LeftoversOfAnEarlierRunAreReconciledAndOffered)
{
    const MeetingFiles plain = meeting("2026-05-04_0900_plain");
    const MeetingFiles done = meeting("2026-05-04_0901_done");
    writeFile(done.transcript(), "# done");
    const MeetingFiles noAudio(folder, "2026-05-04_0902_gone");
    writeFile(noAudio.json(), "{}");
    const MeetingFiles moved = meeting("2026-05-04_0903_new", ".m4a"); // the finished rename's target
    const MeetingFiles stayed = meeting("2026-05-04_0904_old");
    const MeetingFiles unfinished = meeting("2026-05-04_0905_u");
    writeFile(unfinished.json(), R"({"pendingStem": {"from": "2026-05-04_0905_u", "to": "2026-05-04_0905_v"}})");
    const MeetingFiles kept = meeting("2026-05-04_0906_kept");

    const FinalPassJournal list = journal();
    ASSERT_TRUE(list.add(job(plain)));
    ASSERT_TRUE(list.add(job(done)));
    ASSERT_TRUE(list.add(job(noAudio)));
    ASSERT_TRUE(list.add(job(MeetingFiles(folder, "2026-05-04_0903_old"))));
    ASSERT_TRUE(list.list.update(FinalPassJournal::markRename(MeetingFiles(folder, "2026-05-04_0903_old"), moved)));
    ASSERT_TRUE(list.add(job(stayed)));
    ASSERT_TRUE(list.list.update(FinalPassJournal::markRename(stayed, MeetingFiles(folder, "2026-05-04_0904_x"))));
    ASSERT_TRUE(list.add(job(unfinished)));
    ASSERT_TRUE(list.add(job(kept, std::nullopt, true)));
    ASSERT_TRUE(list.add(job(MeetingFiles(home.path() + "/elsewhere", "2026-05-04_0907"))));
    RecordingJournal::Entry unknown = RecordingJournal::Entry::of(meeting("2026-05-04_0908_xx"), QDateTime::currentDateTimeUtc(), "xx", std::nullopt, std::nullopt);
    ASSERT_TRUE(list.list.add(unknown));

    auto queue = makeQueue();
    LogCapture log;
    queue->restoreOffers([](TranscriptLanguage) { return FinalChoice{FinalModel::turbo, farServer()}; });
    QStringList offered;
    for (const FinalPassJob& j : queue->offered())
        offered.append(j.files().stem() + (j.server() ? "@server" : "@here"));
    EXPECT_EQ(offered, (QStringList{"2026-05-04_0900_plain@server", "2026-05-04_0903_new@server",
                                    "2026-05-04_0904_old@server", "2026-05-04_0906_kept@here"}));
    for (const char* reason : {"transcriptExists", "audioMissing", "unknownLanguage"})
        EXPECT_EQ(log.count(QStringLiteral("A listed final pass is dropped: ") + reason), 1) << reason;
    EXPECT_EQ(log.count("A listed final pass follows its rename: moved 1"), 1);
    EXPECT_EQ(log.count("A listed final pass follows its rename: moved 0"), 1);
    EXPECT_EQ(log.count("A listed final pass waits until its meeting's rename is finished"), 1);
    EXPECT_EQ(log.count("Final passes left from an earlier run: 4"), 1);
    QStringList left;
    for (const auto& e : listed())
        left.append(e.stem + (e.renamingTo ? ">" + *e.renamingTo : QString()));
    EXPECT_EQ(left, (QStringList{"2026-05-04_0900_plain", "2026-05-04_0903_new", "2026-05-04_0904_old",
                                 "2026-05-04_0905_u", "2026-05-04_0906_kept", "2026-05-04_0907"}));
    EXPECT_FALSE(queue->offerLost());
    const QList<FinalPassJob> pending = journal().pendingJobs(FinalModel::turbo);
    ASSERT_EQ(pending.size(), 4);
    EXPECT_TRUE(std::none_of(pending.begin(), pending.end(), [](const FinalPassJob& j) { return j.server(); }));

    // Declining leaves the list, so a restart offers the same again; taking it queues them.
    queue->dismissOffers();
    EXPECT_TRUE(queue->offered().isEmpty());
    auto next = makeQueue();
    next->restoreOffers(builtIn);
    ASSERT_EQ(next->offered().size(), 4);
    models->present.clear();
    next->acceptOffers();
    EXPECT_TRUE(next->offered().isEmpty());
    EXPECT_EQ(next->passes().size(), 4);
    EXPECT_EQ(next->pass(plain)->state, State::needsModel());
}

TEST_F(FinalPassLifeCycleTest, ADamagedListLosesTheOffer)
{
    QDir().mkpath(QFileInfo(FinalPassJournal::standardPath()).absolutePath());
    writeFile(FinalPassJournal::standardPath(), "{\"not\": \"a list\"}");
    auto queue = makeQueue();
    queue->restoreOffers(builtIn);
    EXPECT_TRUE(queue->offerLost());
    EXPECT_TRUE(queue->offered().isEmpty());
    EXPECT_TRUE(journal().damagedAt());
    EXPECT_EQ(QDir(QFileInfo(FinalPassJournal::standardPath()).absolutePath())
                  .entryList({"final-transcripts-pending.damaged-*.json"})
                  .size(),
              1);

    auto noJournal = makeQueue(false);
    LogCapture log;
    noJournal->restoreOffers(builtIn);
    EXPECT_FALSE(noJournal->offerLost());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(FinalPassLifeCycleTest, RetriesQueueTheListedPassAgain)
{
    const MeetingFiles a = meeting("2026-05-04_0930_a");
    models->present.clear();
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(a, std::nullopt, true)));
    queue->cancel(job(a).id());
    EXPECT_FALSE(queue->retry(QStringLiteral("/no/such.wav"), builtIn));
    ASSERT_TRUE(queue->retry(job(a).id(), [](TranscriptLanguage) { return FinalChoice{FinalModel::largeV3, farServer()}; }));
    const auto retried = queue->pass(a)->job;
    EXPECT_EQ(retried.server(), std::nullopt) << "a pass moved here stays here";
    EXPECT_EQ(retried.model(), FinalModel::largeV3);
    EXPECT_EQ(queue->pass(a)->state, State::needsModel());
    EXPECT_FALSE(queue->retryWithModel(job(a).id(), FinalModel::turbo)) << "its pass is in progress";

    models->present = {FinalModel::largeV3};
    queue->resumeModelWaits();
    EXPECT_TRUE(queue->pass(a)->state.is<State::Running>());
    EXPECT_FALSE(queue->retryWithModel(job(a).id(), FinalModel::turbo)) << "a running pass stays running";
    EXPECT_TRUE(queue->pass(a)->state.is<State::Running>());
}

// A pass waiting for its model follows the final role at once: it takes what the settings
// choose now for its language (a pass moved to this machine stays here) and starts when
// that model is there; otherwise it waits for, and names, the new one.
TEST_F(FinalPassLifeCycleTest, APassWaitingForItsModelTakesTheModelChosenNow)
{
    struct Case {
        const char* name;
        FinalModel waitsFor;
        std::set<FinalModel> present;
        FinalChoice chosen;
        bool kept;
        FinalModel model;
        bool onServer;
        const char* state;
    };
    const Case cases[] = {
        {"a downloaded model", FinalModel::largeV3, {FinalModel::turbo}, {FinalModel::turbo, std::nullopt}, false,
         FinalModel::turbo, false, "running(loadingModel)"},
        {"another missing model", FinalModel::turbo, {}, {FinalModel::largeV3, std::nullopt}, false,
         FinalModel::largeV3, false, "needsModel"},
        {"a server off this machine", FinalModel::largeV3, {}, {FinalModel::turbo, farServer()}, false,
         FinalModel::turbo, true, "needsConsent"},
        {"a server, kept here", FinalModel::largeV3, {FinalModel::turbo}, {FinalModel::turbo, farServer()}, true,
         FinalModel::turbo, false, "running(loadingModel)"},
    };
    for (const Case& c : cases) {
        const MeetingFiles files = meeting(QStringLiteral("2026-05-04_0930_") + QString::number(&c - cases));
        models->present = c.present;
        auto queue = makeQueue();
        const FinalPassJob waiting(files, job(files).startedAt(), TranscriptLanguage::pl, c.waitsFor, std::nullopt, c.kept);
        ASSERT_TRUE(queue->enqueue(waiting)) << c.name;
        ASSERT_EQ(queue->pass(files)->state, State::needsModel()) << c.name;

        queue->useChosenModels([&](TranscriptLanguage language) {
            EXPECT_EQ(language, TranscriptLanguage::pl);
            return c.chosen;
        });
        const auto pass = queue->pass(files);
        EXPECT_EQ(pass->job.model(), c.model) << c.name;
        EXPECT_EQ(pass->job.server().has_value(), c.onServer) << c.name;
        EXPECT_EQ(pass->job.keptOnThisMac(), c.kept) << c.name;
        EXPECT_EQ(textForm(pass->state), QString::fromLatin1(c.state)) << c.name;
        EXPECT_EQ(queue->passes().size(), 1) << c.name;
        EXPECT_EQ(listed().size(), 1) << c.name;
        queue->cancel(pass->id());
    }

    // A pass already running keeps its model; so does one that failed (its retry asks anew).
    // Offered jobs take the new choice, so taking the offer runs what the settings say.
    const MeetingFiles running = meeting("2026-05-04_1000_running");
    const MeetingFiles offered = meeting("2026-05-04_1001_offered");
    ASSERT_TRUE(journal().add(job(offered)));
    models->present = {FinalModel::largeV3, FinalModel::turbo};
    auto queue = makeQueue();
    ASSERT_TRUE(queue->enqueue(job(running)));
    queue->restoreOffers(builtIn);
    ASSERT_EQ(queue->offered().size(), 1);
    ASSERT_EQ(queue->offered().first().model(), FinalModel::largeV3);
    queue->useChosenModels([](TranscriptLanguage) { return FinalChoice{FinalModel::largeV3, std::nullopt}; });
    EXPECT_EQ(queue->pass(running)->job, job(running));
    EXPECT_TRUE(queue->pass(running)->state.is<State::Running>());
    EXPECT_EQ(queue->offered().first().model(), FinalModel::largeV3);
    queue->useChosenModels([](TranscriptLanguage) { return FinalChoice{FinalModel::turbo, std::nullopt}; });
    EXPECT_EQ(queue->offered().first().model(), FinalModel::turbo);
}

// The passes an earlier run left are offered, or wait for their model, only for meetings of
// the folder the window lists. Those of another folder stay listed, and are there again
// once their folder is shown; what was declined there stays declined for the run.
TEST_F(FinalPassLifeCycleTest, OnlyTheShownFoldersLeftoversAreOffered)
{
    const QString other = home.path() + QStringLiteral("/Elsewhere");
    ASSERT_TRUE(QDir().mkpath(other));
    const MeetingFiles here = meeting("2026-05-04_0900_here");
    const auto elsewhere = [&](const QString& stem) {
        const MeetingFiles files(other, stem);
        writeFile(files.json(), R"({"language": "pl"})");
        writeAppWAV(files.audio(), std::vector<float>(16000, 0.2f));
        return files;
    };
    const MeetingFiles there1 = elsewhere("2026-05-04_0901_there");
    const MeetingFiles there2 = elsewhere("2026-05-04_0902_there");
    for (const MeetingFiles& files : {here, there1, there2})
        ASSERT_TRUE(journal().add(job(files)));
    const auto stems = [](const QList<FinalPassJob>& jobs) {
        QStringList names;
        for (const FinalPassJob& j : jobs)
            names.append(j.files().stem());
        return names;
    };

    auto queue = makeQueue();
    queue->showFolder(folder + QStringLiteral("/"));
    queue->restoreOffers(builtIn);
    EXPECT_EQ(stems(queue->offered()), QStringList{here.stem()});
    queue->showFolder(other);
    EXPECT_EQ(stems(queue->offered()), (QStringList{there1.stem(), there2.stem()}));
    queue->dismissOffers();
    queue->showFolder(folder);
    EXPECT_EQ(stems(queue->offered()), QStringList{here.stem()});
    queue->showFolder(other);
    EXPECT_TRUE(queue->offered().isEmpty()) << "declined in this run";
    EXPECT_TRUE(queue->passes().isEmpty());
    EXPECT_EQ(listed().size(), 3) << "nothing is unlisted";

    // Without their model they wait for it only while shown, and never start unseen.
    models->present.clear();
    auto next = makeQueue();
    next->showFolder(other);
    next->restoreOffers(builtIn);
    EXPECT_TRUE(next->offered().isEmpty());
    EXPECT_EQ(next->pass(there1)->state, State::needsModel());
    EXPECT_FALSE(next->pass(here));
    next->showFolder(folder);
    EXPECT_FALSE(next->pass(there1));
    EXPECT_FALSE(next->pass(there2));
    EXPECT_EQ(next->pass(here)->state, State::needsModel());
    models->present = {FinalModel::largeV3};
    next->resumeModelWaits();
    EXPECT_TRUE(next->pass(here)->state.is<State::Running>());
    next->showFolder(other);
    EXPECT_TRUE(next->pass(here)->state.is<State::Running>()) << "a pass under way goes on";
    EXPECT_EQ(stems(next->offered()), (QStringList{there1.stem(), there2.stem()}))
        << "their model is there now: they are offered, not started";
    EXPECT_FALSE(next->pass(there1));
    EXPECT_EQ(listed().size(), 3);
}
