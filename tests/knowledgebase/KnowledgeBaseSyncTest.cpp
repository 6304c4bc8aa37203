/*
 * Drives the sync of meetings with a knowledge base against a fake server and compares what it
 * shows, what it writes into the meeting files and what it sends. A test connects a base, writes
 * meetings, turns them on or off, which starts a run, and waits for the sync to come to rest.
 * Answers scripted on the fake replace its normal ones and have to be set before the request they
 * are for. The rule running through the tests is that a file on the server is named by a meeting's
 * record or by the removals list. The tests of pure rules at the end need no server.
 */
#include "FakeVectorStore.h"
#include "MeetingFixtures.h"

#include "knowledgebase/KnowledgeBaseSync.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;
using Kind = FakeVectorStore::Kind;
using State = KnowledgeBaseSync::State;
using S = State::Simple;

namespace {

// The sync gets this as its clock, so upload times can be compared for equality.
const QDateTime kNow(QDate(2025, 3, 4), QTime(12, 0), Qt::UTC);

State failed(KnowledgeBaseFailure f)
{
    return {State::Failed{std::move(f)}};
}
State serverFailed(ModelServerError e)
{
    return failed({KnowledgeBaseFailure::Server{std::move(e)}});
}
State indexingFailed(std::optional<QString> reason)
{
    return failed({KnowledgeBaseFailure::Indexing{std::move(reason)}});
}
// Carries the upload time too, so comparing with it also checks that the time came from the sync's
// own clock.
State inBase()
{
    return {State::InBase{kNow}};
}

// The fixture holds a complete sync with its settings, keys, removals and server. Members are
// destroyed in reverse order, so the sync ends before the settings, the removals and the fake
// server it works with, and the folder goes last.
class SyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_unique<AppSettings>(std::make_shared<MemoryDefaults>(), dir.path(), nullptr);
        settings->setOfflineMode(false);
        removals = std::make_unique<KnowledgeBaseRemovals>(dir.path() + "/state/knowledge-base-removals.json");
        makeSync();
    }
    // Builds the sync anew from the present fixture. The delay and the timeouts are handed over
    // here, so a test that changes them, or replaces the removals, has to call this again.
    void makeSync(OpenAICompatibleKnowledgeBase::Timeouts timeouts = OpenAICompatibleKnowledgeBase::Timeouts::standard())
    {
        // The old sync ends before the new one exists, so two never work on the same removals and
        // server.
        sync.reset();
        auto connection = std::make_shared<OpenAICompatibleKnowledgeBase>(
            GatedTransport::make(gate, NetworkPurpose::knowledgeBase), timeouts);
        KnowledgeBaseSync::Services services;
        // Asks the fixture at each call, so meetings added after this point are seen as well.
        services.meetings = [this] { return meetings; };
        services.now = [] { return kNow; };
        // Three polls, 5 ms apart: an upload still not indexed at the third is left pending and
        // the run goes on.
        services.pollInterval = 5ms;
        services.pollAttempts = 3;
        services.laterDelay = laterDelay;
        services.timeZone = QTimeZone::utc();
        sync = std::make_unique<KnowledgeBaseSync>(*settings, keys, connection, *removals, services);
    }
    // Saves a base whose hasKey flag and stored key agree. It returns a value, so it can only use
    // EXPECT: a failure is recorded and the test goes on.
    KnowledgeBase connect(bool hasKey = false, const QString& store = "vs_1")
    {
        const auto base = *KnowledgeBase::make(fake.address(), OffMacPlace::ownServer, "Office", hasKey, store, "", false);
        EXPECT_TRUE(settings->connectKnowledgeBase(base, hasKey ? std::optional<QString>("sk-9") : std::nullopt, *keys));
        return base;
    }
    MeetingFiles addMeeting(const QString& stem, const QList<Segment>& segments = {{0, 1, "Hello"}, {2, 3, "there"}},
                            const QString& title = "Standup")
    {
        MeetingFiles files(dir.path(), stem);
        // The file is written before the meeting joins the list, so a run never meets a meeting
        // without its file.
        writeMeeting(files, meetingWithFinal(segments, title));
        meetings.append(files);
        return files;
    }
    // A wanted record on the base, written without asking for a run.
    void markWanted(const MeetingFiles& files, const KnowledgeBase& base)
    {
        // The record goes into the object as read, so the transcript and title stay as they are.
        QJsonObject object = readMeetingObject(files);
        KnowledgeBaseCopy copy;
        copy.wanted = true;
        copy.address = base.addressText();
        copy.storeID = base.storeID;
        KnowledgeBaseCopy::write(copy, object);
        writeMeeting(files, object);
    }
    void run()
    {
        sync->startSync();
        settle();
    }
    // Waits for the run in progress and those that follow it at once, but not for one put off by
    // laterDelay. The assertion leaves only this function, so the test goes on after a time-out
    // with the failure recorded.
    void settle() { ASSERT_TRUE(waitForFuture(sync->waitForSync(), 20s)); }
    State stateOf(const MeetingFiles& files) const { return sync->readState(files); }
    std::optional<KnowledgeBaseCopy> record(const MeetingFiles& files) const
    {
        return KnowledgeBaseCopy::read(readMeetingObject(files));
    }
    QStringList listed() const
    {
        QStringList ids;
        for (const auto& entry : removals->entries())
            ids << entry.fileID;
        return ids;
    }
    // Every file on the server is named by a meeting's record or listed for removal.
    void expectNothingForgotten() const
    {
        // The check goes one way: an ID that is known but no longer on the server is fine, a file
        // on the server that nobody names is not.
        const QStringList ids = listed();
        QSet<QString> known(ids.begin(), ids.end());
        for (const MeetingFiles& files : meetings) {
            if (const auto copy = record(files)) {
                for (const QString& id : copy->fileIDs())
                    known.insert(id);
                // Files left behind on an earlier base are still named, so they count as known.
                if (copy->leftOn)
                    for (const QString& id : copy->leftOn->fileIDs)
                        known.insert(id);
            }
        }
        for (const std::string& id : fake.files())
            EXPECT_TRUE(known.contains(QString::fromStdString(id))) << id << " is forgotten";
    }

    QTemporaryDir dir;
    FakeVectorStore fake;
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<KnowledgeBaseRemovals> removals;
    std::unique_ptr<KnowledgeBaseSync> sync;
    QList<MeetingFiles> meetings;
    // Long enough that no later run starts while a test looks at the run before it.
    std::chrono::milliseconds laterDelay = 1000ms;
};

} // namespace

TEST_F(SyncTest, AFirstUploadIndexedAtTheFirstPollIsInTheBase)
{
    const auto base = connect(true);
    const auto meeting = addMeeting("2025-03-04_0930");
    ASSERT_TRUE(sync->setWanted(true, meeting));
    // Looked at before settle() lets the run finish: the wish in the record is enough to show
    // sending.
    EXPECT_EQ(stateOf(meeting), State{S::sending});
    settle();

    EXPECT_EQ(stateOf(meeting), inBase());
    EXPECT_EQ(sync->inBaseCount(), 1);
    const auto copy = record(meeting);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->fileID, "file-1");
    EXPECT_EQ(copy->uploadedAt, kNow);
    EXPECT_FALSE(copy->pending);
    EXPECT_EQ(copy->address, base.addressText());
    EXPECT_TRUE(removals->entries().isEmpty());
    const auto sent = fake.requests();
    // One request for each step: the file is uploaded, then attached to the store, then asked
    // about. Without a script the fake reports it indexed at the first poll, so one status request
    // is enough.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].kind, Kind::upload);
    EXPECT_EQ(sent[1].kind, Kind::attach);
    EXPECT_EQ(sent[2].kind, Kind::status);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer sk-9");
    EXPECT_NE(sent[0].body.find("filename=\"2025-03-04_0930.md\""), std::string::npos);

    // Nothing changed: the next run sends nothing.
    fake.clearRequests();
    run();
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(stateOf(meeting), inBase());
}

TEST_F(SyncTest, IndexingOutcomes)
{
    const struct {
        std::vector<std::string> statuses;
        State state;
        size_t statusRequests;
        bool pendingKept;
    } cases[] = {
        {{"in_progress", "in_progress", "completed"}, inBase(), 3, false},
        {{"in_progress", "in_progress", "in_progress"}, State{S::indexing}, 3, true},
        {{"failed"}, indexingFailed(std::nullopt), 1, false},
        {{"cancelled"}, indexingFailed(std::nullopt), 1, false},
    };
    // The second case uses up all three polls without an end, so its upload stays pending; the
    // third and fourth stop at their first answer, with no reason given.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.statuses.front() + std::to_string(entry.statusRequests));
        // Earlier meetings leave the list so that the run, and the request counts, concern the new
        // one alone.
        meetings.clear();
        fake.clearRequests();
        connect();
        // The number and the last status make the names differ, such as m3completed and
        // m3in_progress, so no case reads the record of another.
        const auto meeting = addMeeting("m" + QString::number(entry.statusRequests) + QString::fromStdString(entry.statuses.back()));
        fake.scriptStatuses(entry.statuses);
        ASSERT_TRUE(sync->setWanted(true, meeting));
        settle();
        EXPECT_EQ(stateOf(meeting), entry.state);
        EXPECT_EQ(fake.count(Kind::status), entry.statusRequests);
        EXPECT_EQ(record(meeting)->pending.has_value(), entry.pendingKept);
        expectNothingForgotten();
        // Clears the server for the next case. A file left there would belong to a meeting no
        // longer in the list, and expectNothingForgotten() would report it.
        sync->setWanted(false, meeting);
        settle();
    }
}

TEST_F(SyncTest, AFailedIndexingIsRemovedAndNotSentAgainUntilTheTextChanges)
{
    connect();
    const auto meeting = addMeeting("m");
    fake.script(Kind::status, {200, R"({"status":"failed","last_error":{"message":"unsupported"}})"});
    ASSERT_TRUE(sync->setWanted(true, meeting));
    settle();
    EXPECT_EQ(stateOf(meeting), indexingFailed(QString("unsupported")));
    const auto copy = record(meeting);
    EXPECT_EQ(copy->failed->reason, "unsupported");
    EXPECT_FALSE(copy->fileID);
    // The run that the failure asked for removed the failed file at once.
    EXPECT_TRUE(fake.files().empty());
    EXPECT_TRUE(removals->entries().isEmpty());
    EXPECT_EQ(fake.count(Kind::upload), 1u);

    // The text is the one that failed, so sending it again would only fail again: the count stays
    // at 1 and the failure stays shown.
    run();
    EXPECT_EQ(fake.count(Kind::upload), 1u);
    EXPECT_EQ(stateOf(meeting), indexingFailed(QString("unsupported")));

    // The new object has no record, so the old one, with its failure, is written into it. Only the
    // text differs then, which is what allows a new upload.
    QJsonObject object = meetingWithFinal({{0, 1, "Changed"}});
    KnowledgeBaseCopy::write(copy, object);
    writeMeeting(meeting, object);
    run();
    EXPECT_EQ(fake.count(Kind::upload), 2u);
    EXPECT_EQ(stateOf(meeting), inBase());
    // An indexed upload clears the earlier failure from the record.
    EXPECT_FALSE(record(meeting)->failed);
}

TEST_F(SyncTest, AMissingUploadIsSentOnceMoreThenWaitsForALaterRun)
{
    connect();
    const auto meeting = addMeeting("m");
    // One answer for each upload of the first run: the first 404 leads to a second upload at once,
    // the second ends the attempts until the later run.
    fake.script(Kind::status, {404, "{}"});
    fake.script(Kind::status, {404, "{}"});
    ASSERT_TRUE(sync->setWanted(true, meeting));
    settle();
    EXPECT_EQ(fake.count(Kind::upload), 2u);
    EXPECT_EQ(stateOf(meeting), State{S::sending});
    // The lost upload is no longer waited for, so the state falls back from indexing to sending.
    EXPECT_FALSE(record(meeting)->pending);
    expectNothingForgotten();
    // The later run uploads again and is indexed.
    ASSERT_TRUE(waitUntil([&] { return fake.count(Kind::upload) == 3; }));
    settle();
    EXPECT_EQ(stateOf(meeting), inBase());
    settle();
    expectNothingForgotten();
}

TEST_F(SyncTest, ChangedAttributesAreSentAloneAndA409WaitsQuietly)
{
    connect();
    const auto meeting = addMeeting("m");
    ASSERT_TRUE(sync->setWanted(true, meeting));
    settle();
    // Only the title changes; text and record stay, so the new title can go out as an attribute
    // without another upload.
    auto retitle = [&](const QString& title) {
        QJsonObject object = readMeetingObject(meeting);
        object.insert("title", title);
        writeMeeting(meeting, object);
    };
    retitle("Retro");
    fake.clearRequests();
    // Scripted for one update only: the run after it gets the normal answer.
    fake.script(Kind::update, {409, "{}"});
    run();
    // A 409 is not shown as a failure: the copy is in the base, only with its old attributes.
    EXPECT_EQ(stateOf(meeting), State{S::notCurrent});
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].kind, Kind::update);
    EXPECT_NE(fake.requests()[0].body.find(R"("title":"Retro")"), std::string::npos);

    run();
    EXPECT_EQ(stateOf(meeting), inBase());
    // Both updates since clearRequests(): the refused one and the one that went through.
    EXPECT_EQ(fake.count(Kind::update), 2u);
    EXPECT_EQ(fake.count(Kind::upload), 0u);
}

TEST_F(SyncTest, A401StopsThePassForEveryLaterMeetingAndA500MarksOneMeeting)
{
    // With a key saved a 401 reads as unauthorized; for a base without one it would be
    // keyRequired, as the test of the removals shows.
    const auto base = connect(true);
    const auto first = addMeeting("a");
    const auto second = addMeeting("b");
    const auto third = addMeeting("c");
    // The records are written without starting a run, so a single run meets all three meetings in
    // the order they were added. Turning them on one by one would start it at the first.
    for (const auto& m : {first, second, third})
        markWanted(m, base);
    fake.script(Kind::upload, {401, "{}"});
    run();
    // The second and third meetings show the error without a request of their own, since a 401
    // would meet them all alike.
    for (const auto& m : {first, second, third})
        EXPECT_EQ(stateOf(m), serverFailed(ModelServerError::unauthorized()));
    EXPECT_EQ(fake.count(Kind::upload), 1u);

    // A 500 may concern this one file, so the pass goes on and the other two are indexed.
    fake.script(Kind::upload, {500, "{}"});
    run();
    EXPECT_EQ(stateOf(first), serverFailed(ModelServerError::status(500)));
    EXPECT_EQ(stateOf(second), inBase());
    EXPECT_EQ(stateOf(third), inBase());
    expectNothingForgotten();
}

TEST_F(SyncTest, ATimeOutStopsThePass)
{
    // The answer scripted below takes 1 s, well past these 150 ms.
    makeSync({.upload = 150ms, .other = 150ms});
    const auto base = connect();
    const auto first = addMeeting("a");
    const auto second = addMeeting("b");
    for (const auto& m : {first, second})
        markWanted(m, base);
    fake.script(Kind::upload, {200, R"({"id":"late"})", 1s});
    run();
    for (const auto& m : {first, second})
        EXPECT_EQ(stateOf(m), serverFailed(ModelServerError::unreachable("URLError -1001")));
    // A server that does not answer is not tried again for the second meeting; waiting once is
    // enough for the pass.
    EXPECT_EQ(fake.count(Kind::upload), 1u);
}

TEST_F(SyncTest, AFailedAttachRemovesTheOrphanButUploadsAgainOnlyAfterTheLaterDelay)
{
    // Set before makeSync(), which hands it over. Two seconds leave room for the extra run() below
    // to end before the later run starts.
    laterDelay = 2000ms;
    makeSync();
    connect();
    const auto meeting = addMeeting("m");
    // The upload itself succeeds, so the server now has a file that belongs to no store and that
    // has to be removed.
    fake.script(Kind::attach, {500, "{}"});
    ASSERT_TRUE(sync->setWanted(true, meeting));
    settle();
    // The run that followed at once removed the orphan and did not upload again.
    EXPECT_EQ(fake.count(Kind::upload), 1u);
    EXPECT_EQ(fake.count(Kind::deleteFile), 1u);
    EXPECT_TRUE(fake.files().empty());
    EXPECT_TRUE(removals->entries().isEmpty());
    EXPECT_EQ(stateOf(meeting), serverFailed(ModelServerError::status(500)));
    // With the pending upload gone from the record, the later run starts again from the upload and
    // does not poll a file that was deleted.
    EXPECT_FALSE(record(meeting)->pending);
    // Runs asked for meanwhile keep the failure shown and send nothing.
    run();
    EXPECT_EQ(fake.count(Kind::upload), 1u);
    EXPECT_EQ(stateOf(meeting), serverFailed(ModelServerError::status(500)));
    // The later run tries again.
    ASSERT_TRUE(waitUntil([&] { return fake.count(Kind::upload) == 2; }, 5s));
    settle();
    EXPECT_EQ(stateOf(meeting), inBase());
    expectNothingForgotten();
}

TEST_F(SyncTest, RemovalsRunFirstAndRecordTheirFailures)
{
    const auto base = connect();
    // The first two are on the connected base. The third is on another server, so no run here may
    // touch it, and it stays listed to the end.
    const QList<KnowledgeBaseRemovals::Entry> entries{
        {base.addressText(), "vs_1", "gone-1", "A", kNow},
        {base.addressText(), "vs_1", "gone-2", "B", kNow},
        {"https://elsewhere.example.org", "vs_1", "other", "C", kNow},
    };
    removals->add(entries);
    // Only the first removal gets this answer; the second goes through, which shows that a 500
    // does not stop the removals.
    fake.script(Kind::remove, {500, "{}"});
    run();
    // Failures are kept by entry ID, apart from the list, and the entry stays listed for another
    // try.
    EXPECT_EQ(sync->removalFailures().value(entries[0].id()),
              (KnowledgeBaseFailure{KnowledgeBaseFailure::Server{ModelServerError::status(500)}}));
    EXPECT_FALSE(sync->removalFailures().contains(entries[1].id()));
    EXPECT_EQ(listed(), (QStringList{"gone-1", "other"}));

    // A 401 to a base saved without a key (it wants one) stops the pass: every remaining
    // entry records it, and the meetings that need a job show it without running one.
    // Turning the meeting on starts the run at once, and its first removal reaches the
    // server from another thread; the server holds it until its answer is set, so the
    // removal never finds the answer missing.
    const auto meeting = addMeeting("m");
    fake.clearRequests();
    fake.holdNext(Kind::remove);
    ASSERT_TRUE(sync->setWanted(true, meeting));
    ASSERT_TRUE(fake.waitUntilHeld());
    // A held request is not in the log yet, so an empty log means that nothing went out before the
    // removal.
    EXPECT_TRUE(fake.requests().empty()) << "the removals go before any job";
    fake.script(Kind::remove, {401, "{}"});
    fake.release();
    settle();
    EXPECT_EQ(sync->removalFailures().value(entries[0].id()),
              (KnowledgeBaseFailure{KnowledgeBaseFailure::Server{ModelServerError::keyRequired()}}));
    // The pass ended at the removals, so the meeting shows their error though no upload was tried.
    EXPECT_EQ(stateOf(meeting), serverFailed(ModelServerError::keyRequired()));
    EXPECT_EQ(fake.count(Kind::upload), 0u);

    // Drops the recorded failures and asks for a run. This time the server answers normally, so
    // gone-1 leaves the list and the meeting is uploaded in turn.
    sync->retryRemovals();
    settle();
    EXPECT_TRUE(sync->removalFailures().isEmpty());
    EXPECT_EQ(listed(), QStringList{"other"});
    EXPECT_EQ(stateOf(meeting), inBase());
}

TEST_F(SyncTest, OfflineModeHoldsARemoteBaseBack)
{
    const auto base = *KnowledgeBase::make(QUrl("https://kb.example.org"), OffMacPlace::cloud, "KB", false, "vs", "", false);
    settings->storeKnowledgeBase(base);
    settings->setOfflineMode(true);
    removals->add({{base.addressText(), "vs", "f", "T", kNow}});
    const auto meeting = addMeeting("m");
    // Turning on works offline: the wish is recorded, and only the sending waits.
    ASSERT_TRUE(sync->setWanted(true, meeting));
    EXPECT_EQ(stateOf(meeting), State{S::waitingForOfflineMode});
    settle();
    EXPECT_EQ(stateOf(meeting), State{S::waitingForOfflineMode});
    EXPECT_TRUE(sync->hasPendingRemovals());
    EXPECT_EQ(listed(), QStringList{"f"});
    settings->setOfflineMode(false);
    // Nothing has been waited for since the switch, so this does not mean the entry is gone: it
    // counts as held back only while offline mode stops it.
    EXPECT_FALSE(sync->hasPendingRemovals());
}

TEST_F(SyncTest, RequestsDuringARunFoldIntoOneMore)
{
    connect();
    const auto meeting = addMeeting("m");
    ASSERT_TRUE(sync->setWanted(true, meeting));
    // Connected after the run began, so the change to working is not counted. The one signal below
    // is the change back; a stop between the run and its extra one would give three.
    QSignalSpy working(sync.get(), &KnowledgeBaseSync::isWorkingChanged);
    EXPECT_TRUE(sync->isWorking());
    sync->startSync();
    sync->startSync();
    sync->startSync();
    settle();
    EXPECT_FALSE(sync->isWorking());
    EXPECT_EQ(working.count(), 1);
    // One upload, and exactly one extra run that found nothing to do.
    EXPECT_EQ(fake.count(Kind::upload), 1u);
    // At rest there is nothing to wait for, so the future is done almost at once.
    EXPECT_TRUE(waitForFuture(sync->waitForSync(), 1ms));
}

TEST_F(SyncTest, TurningOffListsTheCopyAndTheRunRemovesIt)
{
    connect();
    const auto meeting = addMeeting("m");
    ASSERT_TRUE(sync->setWanted(true, meeting));
    settle();
    ASSERT_TRUE(sync->setWanted(false, meeting));
    // The record stays in the meeting but is emptied, and this happens before the run has removed
    // anything: by then the file is named in the removals list.
    EXPECT_EQ(record(meeting), KnowledgeBaseCopy{});
    EXPECT_EQ(stateOf(meeting), State{S::notInBase});
    settle();
    EXPECT_TRUE(fake.files().empty());
    EXPECT_TRUE(fake.attached().empty());
    EXPECT_TRUE(removals->entries().isEmpty());

    // Turning off a meeting without a record changes nothing and asks for no run.
    const auto plain = addMeeting("plain");
    LogCapture log;
    ASSERT_TRUE(sync->setWanted(false, plain));
    // Without a record there is no copy that could be on a server, so no run is needed.
    EXPECT_FALSE(sync->isWorking());
    EXPECT_EQ(log.count(""), 0);
}

TEST_F(SyncTest, TurningOnNeedsABaseAndAReadableMeeting)
{
    const auto meeting = addMeeting("m");
    EXPECT_EQ(sync->setWanted(true, meeting).error(), KnowledgeBaseFailure{KnowledgeBaseFailure::Simple::noBase});
    connect();
    // After this the base no longer takes new meetings, and turning on fails as if there were
    // none.
    settings->changeKnowledgeBase();
    EXPECT_EQ(sync->setWanted(true, meeting).error(), KnowledgeBaseFailure{KnowledgeBaseFailure::Simple::noBase});
    // A refused wish leaves no trace in the meeting.
    EXPECT_FALSE(record(meeting));
    // Valid JSON, but an array: a record can only be kept in an object.
    writeMeetingBytes(meeting, "[]");
    EXPECT_EQ(sync->setWanted(true, meeting).error(),
              KnowledgeBaseFailure{KnowledgeBaseFailure::Simple::meetingUnreadable});
}

TEST_F(SyncTest, TurningOnAgainTakesBackACopyLeftOnThisStore)
{
    const auto base = connect();
    const auto meeting = addMeeting("m");
    QJsonObject object = readMeetingObject(meeting);
    KnowledgeBaseCopy left;
    // Three files left on the very address and store that are connected now. A record holds one
    // current file, so the first is taken back and the other two are listed for removal.
    left.leftOn = KnowledgeBaseCopy::LeftOn{base.addressText(), "Office", kNow, "vs_1", {"a", "b", "c"}};
    KnowledgeBaseCopy::write(left, object);
    writeMeeting(meeting, object);
    ASSERT_TRUE(sync->setWanted(true, meeting));
    const auto copy = record(meeting);
    EXPECT_EQ(copy->fileID, "a");
    // Without a hash the sync cannot tell which text the taken-back file holds, so the meeting
    // counts as changed and is sent again.
    EXPECT_FALSE(copy->hash);
    EXPECT_FALSE(copy->leftOn);
    EXPECT_EQ(listed(), (QStringList{"b", "c"}));
    settle();
    // The text is sent again and the taken-back file is listed as the copy it replaces.
    EXPECT_EQ(record(meeting)->fileID, "file-1");
    // b and c from the list, then a once file-1 has replaced it.
    EXPECT_EQ(fake.count(Kind::remove), 3u);
    EXPECT_TRUE(removals->entries().isEmpty());
}

TEST_F(SyncTest, AMeetingMeantForAnotherStoreIsTurnedOff)
{
    const auto base = connect();
    const auto meeting = addMeeting("m");
    QJsonObject object = readMeetingObject(meeting);
    KnowledgeBaseCopy other;
    other.wanted = true;
    other.address = base.addressText();
    // The address matches and only the store differs, which is enough to make it a copy on another
    // base.
    other.storeID = "vs_old";
    other.fileID = "old";
    KnowledgeBaseCopy::write(other, object);
    writeMeeting(meeting, object);
    run();
    // The wish does not carry over to the connected store: the meeting would have to be turned on
    // again.
    EXPECT_EQ(record(meeting), KnowledgeBaseCopy{});
    EXPECT_FALSE(sync->states().contains(KnowledgeBaseSync::stateKey(meeting)));
    // Listed on its own store, which this base's removals pass leaves alone.
    ASSERT_EQ(removals->entries().size(), 1);
    EXPECT_EQ(removals->entries()[0].storeID, "vs_old");
    EXPECT_EQ(removals->entries()[0].fileID, "old");
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SyncTest, DisconnectKeepingCopiesLeavesThemNamedInTheRecords)
{
    const auto base = connect(true);
    const auto meeting = addMeeting("m");
    ASSERT_TRUE(sync->setWanted(true, meeting));
    settle();
    // With false the copies stay on the server. The value is the number of meetings whose record
    // could not be changed.
    const auto failedCount = sync->disconnect(false);
    ASSERT_TRUE(failedCount);
    EXPECT_EQ(*failedCount, 0);
    EXPECT_FALSE(settings->knowledgeBase());
    // The key goes with the base, so none is left for a base that is no longer connected.
    EXPECT_FALSE(keys->key(KnowledgeBase::keyAccount).value());
    const auto copy = record(meeting);
    EXPECT_FALSE(copy->wanted);
    ASSERT_TRUE(copy->leftOn);
    // Address, store and file IDs are kept so that connecting the same store again can take the
    // copy back; the name and the time are for display.
    EXPECT_EQ(*copy->leftOn, (KnowledgeBaseCopy::LeftOn{base.addressText(), "Office", kNow, "vs_1", {"file-1"}}));
    EXPECT_EQ(stateOf(meeting), (State{State::CopyLeft{base.addressText(), QString("Office"), kNow}}));
    expectNothingForgotten();
}

TEST_F(SyncTest, DisconnectRemovingCopiesClearsTheBaseOnceTheyAreGone)
{
    connect();
    const auto a = addMeeting("a");
    const auto b = addMeeting("b");
    ASSERT_TRUE(sync->setWanted(true, a));
    ASSERT_TRUE(sync->setWanted(true, b));
    settle();
    ASSERT_EQ(fake.files().size(), 2u);
    // Names a record but cannot be parsed, so nobody can tell which file it held. It is the 1
    // counted below, and it does not keep the base from being cleared.
    writeMeetingBytes(addMeeting("broken"), R"({"knowledgeBase": )");
    EXPECT_EQ(sync->disconnect(true).value(), 1);
    // The removals need the address and key of the base, so it is cleared only when the run has
    // emptied its part of the list.
    settle();
    EXPECT_TRUE(fake.files().empty());
    EXPECT_FALSE(settings->knowledgeBase());
    EXPECT_FALSE(sync->disconnectProblem());
    EXPECT_EQ(record(a), KnowledgeBaseCopy{});
}

TEST_F(SyncTest, AnIncompleteRemovalsListKeepsALeavingBase)
{
    QDir().mkpath(dir.path() + "/state");
    QFile damaged(dir.path() + "/state/knowledge-base-removals.json");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Cut-off JSON, so the removals are read as incomplete.
    damaged.write("{");
    damaged.close();
    removals = std::make_unique<KnowledgeBaseRemovals>(dir.path() + "/state/knowledge-base-removals.json");
    // The sync from SetUp() was handed the removals just replaced, so it is rebuilt before
    // anything uses it.
    makeSync();
    connect();
    ASSERT_TRUE(sync->disconnect(true));
    settle();
    // The damaged list may have named files on this base. Clearing the base would lose the means
    // to remove them, so it stays and the reason is reported.
    EXPECT_TRUE(settings->knowledgeBase());
    EXPECT_EQ(sync->disconnectProblem(), KnowledgeBaseDisconnectProblem::removalsIncomplete);
}

TEST_F(SyncTest, CheckBaseAsksForTheStore)
{
    auto checked = sync->checkBase();
    ASSERT_TRUE(waitForFuture(checked));
    // Without a base the answer comes from the sync itself, and the future still has to be waited
    // for like the others.
    EXPECT_EQ(checked.result().error(), KnowledgeBaseFailure{KnowledgeBaseFailure::Simple::noBase});
    connect();
    checked = sync->checkBase();
    ASSERT_TRUE(waitForFuture(checked));
    EXPECT_EQ(checked.result().value().id, "vs_1");
    fake.script(Kind::getStore, {404, "{}"});
    checked = sync->checkBase();
    ASSERT_TRUE(waitForFuture(checked));
    EXPECT_EQ(checked.result().error(), (KnowledgeBaseFailure{KnowledgeBaseFailure::Server{ModelServerError::status(404)}}));
}

TEST_F(SyncTest, ASyncDestroyedDuringARequestIsNeverTouched)
{
    connect();
    const auto meeting = addMeeting("m");
    fake.script(Kind::upload, {200, R"({"id":"slow"})", 300ms});
    ASSERT_TRUE(sync->setWanted(true, meeting));
    // The request has to be at the server first, or the sync would be destroyed before there is an
    // answer to come late.
    ASSERT_TRUE(waitUntil([&] { return fake.count(Kind::upload) == 1; }));
    sync.reset();
    // The condition is never met, so this just lets 600 ms pass, longer than the 300 ms of the
    // answer. A late answer that reached for the destroyed sync would do so here.
    waitUntil([] { return false; }, 600ms);
    SUCCEED();
}

TEST_F(SyncTest, TurningOffDuringAnUploadLeavesTheNewFileListedForTheNextRun)
{
    connect();
    const auto meeting = addMeeting("m");
    fake.script(Kind::upload, {200, R"({"id":"slow"})", 200ms});
    ASSERT_TRUE(sync->setWanted(true, meeting));
    ASSERT_TRUE(waitUntil([&] { return fake.count(Kind::upload) == 1; }));
    // The upload is still on its way, so its file ID is not known yet and cannot be listed here.
    // The sync has to look at the record again when the answer comes.
    ASSERT_TRUE(sync->setWanted(false, meeting));
    settle();
    // The meeting was off by the time the upload came back, so the file was not attached but
    // listed for removal.
    EXPECT_EQ(fake.count(Kind::attach), 0u);
    EXPECT_EQ(record(meeting), KnowledgeBaseCopy{});
    // The run that followed removed the file the upload made.
    ASSERT_GE(fake.requests(Kind::deleteFile).size(), 1u);
    EXPECT_EQ(fake.requests(Kind::deleteFile).back().target, "/v1/files/slow");
    EXPECT_TRUE(removals->entries().isEmpty());
}

TEST_F(SyncTest, AReplacingUploadListsTheCopyItReplaces)
{
    connect();
    const auto meeting = addMeeting("m");
    ASSERT_TRUE(sync->setWanted(true, meeting));
    settle();
    QJsonObject object = meetingWithFinal({{0, 1, "Edited"}});
    // The new text gets the old record, so the sync sees a meeting that has a copy and has changed
    // since.
    object.insert("knowledgeBase", readMeetingObject(meeting)["knowledgeBase"]);
    writeMeeting(meeting, object);
    fake.clearRequests();
    // One poll without an end gives the checks below a moment with both files in the record; the
    // next poll gets the normal answer.
    fake.scriptStatuses({"in_progress"});
    sync->startSync();
    ASSERT_TRUE(waitUntil([&] { return fake.count(Kind::status) == 1; }));
    EXPECT_EQ(stateOf(meeting), State{S::indexing});
    EXPECT_EQ(record(meeting)->fileID, "file-1") << "the indexed copy serves until the new one is indexed";
    EXPECT_EQ(record(meeting)->pending->fileID, "file-2");
    settle();
    EXPECT_EQ(record(meeting)->fileID, "file-2");
    // The two files count as one meeting in the base, not as two copies.
    EXPECT_EQ(sync->inBaseCount(), 1);
    EXPECT_EQ(fake.files(), std::set<std::string>{"file-2"});
    EXPECT_TRUE(removals->entries().isEmpty());
}

TEST(KnowledgeBaseSyncRules, DerivedStates)
{
    const auto base = *KnowledgeBase::make(QUrl("https://kb.example.org"), OffMacPlace::cloud, "KB", false, "vs", "", false);
    KnowledgeBaseCopy on;
    on.wanted = true;
    on.address = base.addressText();
    on.storeID = "vs";
    const KnowledgeBaseCopy::LeftOn left{"https://old.example.org", "Old", kNow, "s", {"x"}};
    // Each case starts from a fresh copy of the wanted record, so a change in one does not reach
    // the next.
    const auto with = [&](auto change) {
        KnowledgeBaseCopy c = on;
        change(c);
        return c;
    };
    using K = KnowledgeBaseSync;
    // A base that is being left counts like no base: its meetings show as not in it, even while
    // their files are still being removed.
    const auto leaving = base.markedRemovingCopies();
    EXPECT_EQ(K::derivedState(std::nullopt, base, false), State{S::notInBase});
    EXPECT_EQ(K::derivedState(with([&](auto& c) { c.wanted = false; c.leftOn = left; }), base, false),
              (State{State::CopyLeft{"https://old.example.org", QString("Old"), kNow}}));
    EXPECT_EQ(K::derivedState(on, std::nullopt, false), State{S::notInBase});
    EXPECT_EQ(K::derivedState(on, leaving, false), State{S::notInBase});
    EXPECT_EQ(K::derivedState(on, base, false), State{S::sending});
    // Offline mode shows only where something is left to do, as here and with a pending upload. A
    // copy already indexed stays in the base further down, though offline is true there as well.
    EXPECT_EQ(K::derivedState(on, base, true), State{S::waitingForOfflineMode});
    const auto pending = with([](auto& c) { c.pending = KnowledgeBaseCopy::Pending{"p", "h", "a", 1}; });
    EXPECT_EQ(K::derivedState(pending, base, false), State{S::indexing});
    EXPECT_EQ(K::derivedState(pending, base, true), State{S::waitingForOfflineMode});
    const auto indexed = with([](auto& c) {
        c.fileID = "f";
        c.hash = "h";
        c.uploadedAt = kNow;
    });
    EXPECT_EQ(K::derivedState(indexed, base, true), inBase());
    // The failure has the hash of the indexed text, "h", so that text is in the base after all and
    // the failure is not shown.
    const auto sameFailed = with([&](auto& c) {
        c = indexed;
        c.failed = KnowledgeBaseCopy::Failed{"h", "x"};
    });
    EXPECT_EQ(K::derivedState(sameFailed, base, false), inBase());
    // Here "h2" failed while "h" is indexed: the newer text did not get in, so its failure is
    // shown over the older copy.
    const auto otherFailed = with([&](auto& c) {
        c = indexed;
        c.failed = KnowledgeBaseCopy::Failed{"h2", "x"};
    });
    EXPECT_EQ(K::derivedState(otherFailed, base, false), indexingFailed(QString("x")));
}

TEST(KnowledgeBaseSyncRules, KeysAndFailures)
{
    using K = KnowledgeBaseSync;
    EXPECT_EQ(K::stateKey(MeetingFiles("/home/a/Meetings/", "s")), "/home/a/Meetings/s");
    // The folder is tidied first, so two spellings of one path lead to the same state.
    EXPECT_EQ(K::stateKey(MeetingFiles("/home/a/x/../Meetings/./", "s")), "/home/a/Meetings/s");
    // The slash is put between folder and name even when the folder is the root and ends in one,
    // which gives two.
    EXPECT_EQ(K::stateKey(MeetingFiles("/", "s")), "//s");

    const NetworkRefusal offline{NetworkPurpose::knowledgeBase, std::nullopt, NetworkRefusal::Reason::offline};
    const NetworkRefusal redirect{NetworkPurpose::knowledgeBase, QString("h"), NetworkRefusal::Reason::redirect};
    // Being offline is no failure but a state of its own, so there is nothing to show as an error.
    EXPECT_EQ(K::knowledgeBaseFailure(offline), std::nullopt);
    EXPECT_EQ(K::knowledgeBaseFailure(redirect), KnowledgeBaseFailure{KnowledgeBaseFailure::Simple::redirect});
    EXPECT_EQ(K::knowledgeBaseFailure(K::OtherError{"PosixError POSIX 5"}),
              (KnowledgeBaseFailure{KnowledgeBaseFailure::Server{ModelServerError::unreachable("PosixError POSIX 5")}}));
    // Errors that would meet every meeting alike, such as an unreachable server, a refusal or a
    // key problem, end the pass. Those that may concern a single request, such as a 500 or an
    // answer that is too large, let it go on.
    for (const auto& [error, stops] : std::vector<std::pair<K::Error, bool>>{
             {offline, true},
             {redirect, true},
             {ModelServerError::unreachable("x"), true},
             {ModelServerError::untrusted("x"), true},
             {ModelServerError::plainHTTPRefused(), true},
             {ModelServerError::unauthorized(), true},
             {ModelServerError::keyRequired(), true},
             {ModelServerError::keyUnreadable(), true},
             {ModelServerError::keyMissing(), true},
             {ModelServerError::status(500), false},
             {ModelServerError::badAnswer("x"), false},
             {ModelServerError::tooLarge(), false},
             {K::OtherError{"x"}, false},
         })
        EXPECT_EQ(K::stopsPass(error), stops) << error.index();
}

TEST_F(SyncTest, RecordsAreWrittenOnlyIntoMeetingObjects)
{
    const auto meeting = addMeeting("m");
    // Valid JSON without a place for a record. Writing one would mean replacing the content, so
    // the write is refused and the bytes stay.
    writeMeetingBytes(meeting, "[1]");
    LogCapture log;
    EXPECT_FALSE(sync->writeCopy(meeting, KnowledgeBaseCopy{}));
    EXPECT_EQ(log.count("A meeting's knowledge base record not written: "), 1);
    QFile file(meeting.json());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[1]");
    // A quick filter on the raw bytes, not a parser.
    writeMeetingBytes(meeting, R"({"note":"knowledgeBase"})");
    // The word in its quotes is enough, even as a value. With "knowledgeBases" the closing quote
    // does not follow, so it does not match.
    EXPECT_TRUE(KnowledgeBaseSync::mentionsCopy(meeting));
    writeMeetingBytes(meeting, R"({"note":"knowledgeBases"})");
    EXPECT_FALSE(KnowledgeBaseSync::mentionsCopy(meeting));
    // A file that cannot be opened mentions nothing; this is an ordinary false, not an error.
    QFile::remove(meeting.json());
    EXPECT_FALSE(KnowledgeBaseSync::mentionsCopy(meeting));
}

TEST_F(SyncTest, AKeyThatIsMissingStopsThePass)
{
    connect(true);
    // The base still says it has a key, so the sync notices the gap, which it would not for a base
    // saved without one.
    keys->removeKey(KnowledgeBase::keyAccount);
    const auto meeting = addMeeting("m");
    LogCapture log;
    ASSERT_TRUE(sync->setWanted(true, meeting));
    settle();
    EXPECT_EQ(stateOf(meeting), serverFailed(ModelServerError::keyMissing()));
    EXPECT_EQ(log.count("A knowledge base saved with a key has none in the Keychain"), 1);
    // The error is found before anything is sent: the server is not asked without the key to see
    // whether it would answer.
    EXPECT_TRUE(fake.requests().empty());
}
