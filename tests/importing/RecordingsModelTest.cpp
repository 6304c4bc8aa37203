/*
 * Drives RecordingsModel through audio removal, compression and deletion while other components
 * may be using the same files. Fakes stand for those components and write their calls to one
 * shared log, so the order across them can be checked. The fixture hands the model lambdas that
 * read its fields when called, so a test changes a field to change what the model sees.
 * Compressions are parked as open promises that the test ends by hand, while removals return
 * prepared results. Deletions move real files into a temporary trash folder, after the model has
 * stopped the meeting's work and waited for it to end.
 */
#include "importing/RecordingsModel.h"

#include "knowledgebase/KnowledgeBaseCopy.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingTitle.h"
#include "meetings/MeetingTestFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace vesmar;
using namespace vesmar::test;

namespace {

using Work = RecordingsModel::Work;
using Reason = RecordingsModel::DeletionOutcome::Reason;
using Place = RecordingsModel::DeletionOutcome::Place;
using Failure = MeetingAudio::Failure;

// Matches with sameMeeting and not with operator==, as the fakes do throughout when they look up
// or drop a meeting.
bool has(const QList<MeetingFiles>& list, const MeetingFiles& files)
{
    return std::any_of(list.begin(), list.end(), [&](const MeetingFiles& f) { return f.sameMeeting(files); });
}

// Every call the fakes receive, in order, as "who.what:stem".
struct Calls {
    QStringList log;
    void add(const char* what, const MeetingFiles& files) { log.append(QString::fromLatin1(what) + ':' + files.stem()); }
};

// One object implements both the model's and the title editor's interface, so a single override
// answers both of them.
class FakeRecorder : public RecordingsModel::Recorder, public MeetingTitleEditor::Recorder {
public:
    explicit FakeRecorder(Calls& calls) : calls_(calls) {}
    QList<MeetingFiles> recording;
    bool isRecording(const MeetingFiles& files) const override { return has(recording, files); }
    void forgetMeeting(const MeetingFiles& files) override { calls_.add("recorder.forget", files); }
    void followRename(const MeetingFiles&, const MeetingFiles&) override {}

private:
    // Held by reference, so the log must outlive the fake.
    Calls& calls_;
};

// Plays the final passes for the model and the title editor at once. Tests set the public fields
// directly to arrange a situation; hold, release and the deletion calls then change the same
// fields.
class FakeFinals : public RecordingsModel::FinalPasses, public MeetingTitleEditor::FinalPasses {
public:
    explicit FakeFinals(Calls& calls) : calls_(calls) {}
    std::optional<MeetingFiles> engine;
    std::map<QString, FinalPassState> states; // by stem
    // An offered meeting is not in use and can still be held. A held or deleting one counts as in
    // use until release or endDeletion takes it out.
    QList<MeetingFiles> offered, held, deletingList;
    // The one slot for the end-of-pass handler, written by both setters below. Whoever installs a
    // handler later has to keep and call the earlier one, or that one is lost.
    MeetingTitleEditor::PassEnded handler;
    // A cancelled pass ends at once unless this is set; then the test ends it.
    bool slowCancel = false;

    std::optional<MeetingFiles> engineFiles() const override { return engine; }
    std::optional<FinalPassState> passState(const MeetingFiles& files) const override
    {
        const auto found = states.find(files.stem());
        return found == states.end() ? std::nullopt : std::optional(found->second);
    }
    bool isOffered(const MeetingFiles& files) const override { return has(offered, files); }
    // Leaves out the pass states, which hold checks separately, and the offered passes.
    bool usesFiles(const MeetingFiles& files) const override
    {
        return (engine && engine->sameMeeting(files)) || has(held, files) || has(deletingList, files);
    }
    bool isDeleting(const MeetingFiles& files) const override { return has(deletingList, files); }
    // Refuses a meeting that is already held, so a second hold without a release returns false and
    // logs nothing.
    bool hold(const MeetingFiles& files) override
    {
        if (usesFiles(files))
            return false;
        // A pass that waits for consent or a model is in progress but does not block the hold; one
        // that is queued or running does.
        if (const auto s = passState(files); s && s->inProgress() && !s->waitsForPerson())
            return false;
        held.append(files);
        calls_.add("finals.hold", files);
        return true;
    }
    // Logs the call even when the meeting was not held.
    void release(const MeetingFiles& files) override
    {
        held.removeIf([&](const MeetingFiles& f) { return f.sameMeeting(files); });
        calls_.add("finals.release", files);
    }
    // Marks the meeting before ending its pass, so usesFiles stays true from here until
    // endDeletion, even once the engine has let go.
    void beginDeletion(const MeetingFiles& files) override
    {
        calls_.add("finals.begin", files);
        deletingList.append(files);
        offered.removeIf([&](const MeetingFiles& f) { return f.sameMeeting(files); });
        // With slowCancel set, the engine and the state stay as they are, and a deletion has to
        // wait until the test clears both.
        if (!slowCancel) {
            if (auto s = states.find(files.stem()); s != states.end() && s->second.inProgress())
                s->second = FinalPassState::cancelled();
            if (engine && engine->sameMeeting(files))
                engine.reset();
        }
    }
    void endDeletion(const MeetingFiles& files) override
    {
        calls_.add("finals.end", files);
        deletingList.removeIf([&](const MeetingFiles& f) { return f.sameMeeting(files); });
    }
    void forgetMeeting(const MeetingFiles& files) override { calls_.add("finals.forget", files); }
    void recordingRemoved(const MeetingFiles&) override {}
    MeetingTitleEditor::PassEnded passEnded() const override { return handler; }
    void setPassEnded(MeetingTitleEditor::PassEnded h) override { handler = std::move(h); }

    // The title editor's side.
    std::expected<void, QString> recordRename(const MeetingFiles&, const MeetingFiles&) override { return {}; }
    void clearRename(const MeetingFiles&) override {}
    void followRename(const MeetingFiles&, const MeetingFiles&) override {}
    // Writes the same slot as setPassEnded, which lets the editor's handler and the model's be
    // chained in one test.
    void setOnPassEnded(MeetingTitleEditor::PassEnded h) override { handler = std::move(h); }

private:
    Calls& calls_;
};

class FakeExtracts : public RecordingsModel::Extracts {
public:
    explicit FakeExtracts(Calls& calls) : calls_(calls) {}
    // cancelPasses empties the open list but leaves the working one, so a run listed as working
    // goes on until the test removes it.
    QList<MeetingFiles> working, open;
    bool isWorkingOn(const MeetingFiles& files) const override { return has(working, files); }
    bool hasOpenPass(const MeetingFiles& files) const override { return has(open, files); }
    void cancelPasses(const MeetingFiles& files) override
    {
        calls_.add("extracts.cancel", files);
        open.removeIf([&](const MeetingFiles& f) { return f.sameMeeting(files); });
    }
    void forgetMeeting(const MeetingFiles& files) override { calls_.add("extracts.forget", files); }

private:
    Calls& calls_;
};

class FakeSpeakers : public RecordingsModel::Speakers {
public:
    explicit FakeSpeakers(Calls& calls) : calls_(calls) {}
    QList<MeetingFiles> analyzing;
    bool isAnalyzing(const MeetingFiles& files) const override { return has(analyzing, files); }
    // Leaves the analyzing list alone: the analysis appears to run on after its cancellation until
    // the test ends it.
    void cancelAnalysis(const MeetingFiles& files) override { calls_.add("speakers.cancel", files); }
    void forgetMeeting(const MeetingFiles& files) override { calls_.add("speakers.forget", files); }

private:
    Calls& calls_;
};

// A compression the test ends by hand.
struct PendingCompression {
    MeetingFiles files;
    // Shared because QPromise cannot be copied, while this struct is copied into a QList; every
    // copy ends the same future.
    std::shared_ptr<QPromise<MeetingAudio::CompressionResult>> promise;
    std::function<void(double)> progress;
    CancellationToken cancel;
    // The model's own test, kept so that a test can ask it in the middle of a compression.
    MeetingAudio::BusyTest busy;

    void end(MeetingAudio::CompressionResult result)
    {
        promise->addResult(std::move(result));
        promise->finish();
    }
    // The failure carries a CancellationError and not a Failure, which is how the model tells a
    // cancelled run from a failed one.
    void endCancelled() { end(std::unexpected(MeetingAudio::CompressionFailure(CancellationError{}))); }
    // Takes the sizes before and after in bytes. They are reported as given and need not match any
    // file on disk.
    void endSaving(std::int64_t wav, std::int64_t m4a) { end(MeetingAudio::Compressed{files.url(u".m4a"), {}, {}, wav, m4a}); }
};

// Members are destroyed in reverse order, so the model goes first, while the fakes, the clock, the
// removals list and the call log it refers to still exist.
class Recordings : public ::testing::Test {
protected:
    TemporaryHome home;
    QString folder = home.path() + QStringLiteral("/Meetings");
    QString trashFolder = home.path() + QStringLiteral("/Trash");
    Calls calls;
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>(calls);
    std::shared_ptr<FakeFinals> finals = std::make_shared<FakeFinals>(calls);
    std::shared_ptr<FakeExtracts> extracts = std::make_shared<FakeExtracts>(calls);
    std::shared_ptr<FakeSpeakers> speakers = std::make_shared<FakeSpeakers>(calls);
    FixedClock clock;
    // Applies to every meeting, since the lambda that reads it ignores its argument.
    bool importing = false;
    bool compressAfterFinal = true;
    QStringList refusedByTrash; // file names the Trash refuses
    QList<PendingCompression> compressions;
    // A stem that gets past the busy test must have an entry here, or the lookup throws.
    std::map<QString, std::expected<MeetingAudio::Removed, Failure>> removals; // by stem
    std::unique_ptr<KnowledgeBaseRemovals> kbRemovals;
    std::optional<KnowledgeBase> base;
    std::unique_ptr<RecordingsModel> model;

    void SetUp() override
    {
        QDir().mkpath(folder);
        QDir().mkpath(trashFolder);
        kbRemovals = std::make_unique<KnowledgeBaseRemovals>(home.path() + QStringLiteral("/removals.json"),
                                                             [this] { return clock.now(); });
        make(std::chrono::seconds(30));
    }

    // Builds a model around the existing fakes. A test that calls this again must do so before it
    // sets callbacks, hooks or signal spies, because they belong to the model being replaced.
    void make(std::chrono::milliseconds stopLimit)
    {
        RecordingsModel::Services s;
        s.recorder = recorder;
        s.finals = finals;
        s.extracts = extracts;
        s.speakers = speakers;
        // Moves the file for real, so tests can check the folder afterwards. A listed name is
        // refused with EACCES and stays; a rename that fails, for instance because the trash
        // already has that name, gives EIO.
        s.trash = [this](const QString& path) -> std::expected<void, PosixError> {
            const QString name = QFileInfo(path).fileName();
            if (refusedByTrash.contains(name))
                return std::unexpected(PosixError{EACCES});
            if (!QFile::rename(path, trashFolder + '/' + name))
                return std::unexpected(PosixError{EIO});
            return {};
        };
        s.compressesAfterFinal = [this] { return compressAfterFinal; };
        s.isImporting = [this](const MeetingFiles&) { return importing; };
        s.stopLimit = stopLimit;
        s.clock = &clock;
        s.knowledgeBaseRemovals = kbRemovals.get();
        s.knowledgeBase = [this] { return base; };
        // Asks the busy test before looking up the result, so a meeting that is busy needs no
        // entry in removals.
        s.removeRecording = [this](const MeetingFiles& files, const MeetingAudio::BusyTest& busy,
                                   const files::Trash&,
                                   const QDateTime&) -> std::expected<MeetingAudio::Removed, Failure> {
            if (busy(files))
                return std::unexpected(Failure{Failure::Kind::busy, {}});
            return removals.at(files.stem());
        };
        // Touches no file and never ends by itself: the future stays open until the test calls one
        // of the end methods on the stored entry.
        s.compress = [this](const MeetingFiles& files, MeetingAudio::BusyTest busy, files::Trash,
                            std::function<void(double)> progress, CancellationToken cancel) {
            PendingCompression c{files, std::make_shared<QPromise<MeetingAudio::CompressionResult>>(),
                                 std::move(progress), cancel, std::move(busy)};
            c.promise->start();
            compressions.append(c);
            return c.promise->future();
        };
        // Destroys the old model first. With the assignment alone, the new one would be built
        // while the old was still alive and attached to the same fakes.
        model.reset();
        model = std::make_unique<RecordingsModel>(std::move(s));
    }

    MeetingFiles meeting(const QString& stem) const { return MeetingFiles(folder, stem); }
    MeetingSummary summary(const QString& stem) const { return MeetingSummary{meeting(stem)}; }
    void file(const QString& name, qsizetype bytes = 10) { writeFile(folder + '/' + name, QByteArray(bytes, 'x')); }
    bool inFolder(const QString& name) const { return QFileInfo::exists(folder + '/' + name); }
    // Lets queued main-thread work run.
    void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(30)); }
    // Counts all compressions started since the test began, as the list never shrinks. The wait is
    // needed because the next one starts only after the end of the previous one has been
    // delivered.
    bool waitForCompressions(qsizetype count)
    {
        return waitUntil([&] { return compressions.size() >= count; });
    }
    // For deletions that can finish without help. A test that has to end some work in between
    // calls deleteMeetings itself and keeps the future.
    RecordingsModel::DeletionOutcome deleteNow(const QList<MeetingFiles>& meetings, Place place = Place::window)
    {
        QFuture<RecordingsModel::DeletionOutcome> future = model->deleteMeetings(meetings, place);
        EXPECT_TRUE(waitForFuture(future));
        return future.result();
    }
    // Writes the meeting's JSON with a knowledge base copy in it. Without a title the key is left
    // out, so the model has to name the copy by other means.
    void withCopy(const QString& stem, const QString& fileID, const QString& title = {})
    {
        KnowledgeBaseCopy copy;
        copy.wanted = true;
        copy.address = QStringLiteral("https://kb.example.org/");
        copy.storeID = QStringLiteral("vs_1");
        copy.fileID = fileID;
        QJsonObject object;
        if (!title.isEmpty())
            object.insert(QStringLiteral("title"), title);
        KnowledgeBaseCopy::write(copy, object);
        ASSERT_TRUE(MeetingJSON::write(object, meeting(stem).json()));
    }
    // Uses the same address and store as withCopy, since entries are compared as a whole.
    static KnowledgeBaseRemovals::Entry entry(const QString& fileID, const QString& title, const QDateTime& since)
    {
        return {QStringLiteral("https://kb.example.org/"), QStringLiteral("vs_1"), fileID, title, since};
    }
};

} // namespace

// MARK: outcomes

TEST(RecordingsOutcome, ListsGroupFailuresInOrder)
{
    const MeetingFiles a("/m", "a"), b("/m", "b"), c("/m", "c"), d("/m", "d"), e("/m", "e");
    const RecordingsModel::Outcome outcome{RecordingsModel::Outcome::Kind::removed, 1, 5,
                                           {{a, Failure{Failure::Kind::trashFailed, "x"}, true, 3},
                                            {b, Failure{Failure::Kind::busy, {}}, false, 0},
                                            {c, Failure{Failure::Kind::trashFailed, "y"}, true, 4}},
                                           0};
    EXPECT_EQ(outcome.failedCount(), 3);
    // Failures are split by whether anything was changed: a and c lost 3 and 4 bytes before they
    // failed, b lost none.
    ASSERT_EQ(outcome.changedInPart().size(), 2);
    EXPECT_EQ(outcome.changedInPart()[1].files, c);
    ASSERT_EQ(outcome.unchanged().size(), 1);
    EXPECT_EQ(outcome.unchanged()[0].files, b);

    const RecordingsModel::DeletionOutcome deletion{
        1, Place::window, {}, 0,
        {{a, Reason::busy, {}, 0, {}},
         {b, Reason::trashFailed, {"/m/b.json"}, 9, {Work::extracts}},
         {c, Reason::workDidNotStop, {}, 0, {Work::compression, Work::finalPass}},
         {d, Reason::folderUnreadable, {}, 0, {Work::extracts}},
         {e, Reason::notFound, {}, 0, {}}}};
    EXPECT_EQ(deletion.busyFailures().size(), 1);
    EXPECT_EQ(deletion.workFailures()[0].files, c);
    // An unreadable folder is grouped with the files the trash refused, so both b and d are
    // listed.
    ASSERT_EQ(deletion.trashFailures().size(), 2);
    EXPECT_EQ(deletion.trashFailures()[0].files, b);
    EXPECT_EQ(deletion.trashFailures()[1].files, d);
    EXPECT_EQ(deletion.notFoundFailures()[0].files, e);
    // Gathers the work from all failures, drops repeats and sorts it in a fixed order: extracts,
    // compression, final pass and extracts again become three entries with the final pass first.
    EXPECT_EQ(deletion.stoppedWork(), (QList<Work>{Work::finalPass, Work::extracts, Work::compression}));
    EXPECT_EQ(RecordingsModel::DeletionOutcome{}.stoppedWork(), QList<Work>{});
}

TEST(RecordingsOutcome, ProblemKeyIgnoresTheFolderSpelling)
{
    // The key is the cleaned folder path, a slash and the stem, so the trailing slash does not
    // double.
    EXPECT_EQ(RecordingsModel::problemKey(MeetingFiles("/home/u/Meetings/", "s")), QStringLiteral("/home/u/Meetings/s"));
    EXPECT_EQ(RecordingsModel::problemKey(MeetingFiles("/home/u/./Meetings", "s")),
              RecordingsModel::problemKey(MeetingFiles("/home/u/Meetings", "s")));
}

// MARK: space

TEST_F(Recordings, RefreshPublishesTheSpaceAndKeepsItWhenAMeasurementFails)
{
    file(QStringLiteral("a.wav"), 100);
    MeetingSummary a = summary(QStringLiteral("a"));
    a.audio = a.files.audio();
    a.state = MeetingSummary::State::finished;
    // The meeting is finished and has a track, so the waiting pass is what keeps it from being
    // selectable.
    finals->states.emplace(QStringLiteral("a"), FinalPassState::waiting()); // busy: not selectable
    QSignalSpy spaceChanged(model.get(), &RecordingsModel::spaceChanged);

    ASSERT_TRUE(waitForFuture(model->refresh({a})));
    ASSERT_TRUE(model->space());
    ASSERT_EQ(model->space()->items.size(), 1);
    EXPECT_EQ(model->space()->items[0].audioBytes, 100);
    EXPECT_FALSE(model->space()->items[0].isSelectable);
    EXPECT_FALSE(model->measureFailed());
    EXPECT_EQ(spaceChanged.count(), 1);

    // The same result again tells nobody.
    ASSERT_TRUE(waitForFuture(model->refresh({a})));
    EXPECT_EQ(spaceChanged.count(), 1);

    // A folder that does not list: nothing published, the flag up.
    MeetingSummary lost{MeetingFiles(home.path() + QStringLiteral("/gone"), QStringLiteral("x"))};
    // The unlisted folder of one meeting fails the measurement for both, and the earlier space
    // with its single item must survive.
    ASSERT_TRUE(waitForFuture(model->refresh({a, lost})));
    EXPECT_TRUE(model->measureFailed());
    EXPECT_EQ(model->space()->items.size(), 1);
    // A measurement of no meetings succeeds, so it lowers the flag and replaces the old space with
    // an empty one.
    ASSERT_TRUE(waitForFuture(model->refresh({})));
    EXPECT_FALSE(model->measureFailed());
    EXPECT_TRUE(model->space()->items.isEmpty());
}

TEST_F(Recordings, OnlyTheNewestRefreshPublishes)
{
    // Each measurement is held by the test, not on the pool, so both are under way on any machine.
    std::vector<std::pair<QList<MeetingSummary>, std::shared_ptr<QPromise<std::optional<RecordingSpace>>>>> held;
    RecordingsModel::Services s;
    s.recorder = recorder;
    s.finals = finals;
    // Captures the list of held measurements by reference; that list is declared before the model
    // and so outlives it.
    s.measure = [&](const QList<MeetingSummary>& meetings, const QSet<QString>&) {
        auto promise = std::make_shared<QPromise<std::optional<RecordingSpace>>>();
        promise->start();
        held.emplace_back(meetings, promise);
        return promise->future();
    };
    // Answers with one item for each meeting of that refresh, so the stem in the published space
    // shows which request it came from.
    const auto answer = [&](std::size_t index) {
        RecordingSpace space;
        for (const MeetingSummary& m : held[index].first)
            space.items.append(RecordingSpace::Item{m.files});
        held[index].second->addResult(std::optional(space));
        held[index].second->finish();
    };
    RecordingsModel own(std::move(s));
    QFuture<void> first = own.refresh({summary(QStringLiteral("old"))});
    QFuture<void> second = own.refresh({summary(QStringLiteral("new"))});
    ASSERT_EQ(held.size(), 2u);
    // The newer refresh is answered first. The older answer then arrives late and must be dropped,
    // though its future still has to finish.
    answer(1);
    ASSERT_TRUE(waitForFuture(second));
    answer(0);
    ASSERT_TRUE(waitForFuture(first));
    ASSERT_TRUE(own.space());
    ASSERT_EQ(own.space()->items.size(), 1);
    EXPECT_EQ(own.space()->items[0].files.stem(), QStringLiteral("new"));
}

// MARK: busy

TEST_F(Recordings, BusyWhileAnythingWorksOnTheMeetingsFiles)
{
    const MeetingFiles m = meeting(QStringLiteral("m"));
    // Each row changes one thing from the idle state, so a wrong result points to the single
    // condition that caused it.
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool busy;
    } cases[] = {
        {"idle", [] {}, false},
        {"recorded", [&] { recorder->recording = {m}; }, true},
        {"imported", [&] { importing = true; }, true},
        {"engine", [&] { finals->engine = m; }, true},
        {"held", [&] { finals->held = {m}; }, true},
        {"deleting", [&] { finals->deletingList = {m}; }, true},
        {"pass waiting its turn", [&] { finals->states.emplace(m.stem(), FinalPassState::waiting()); }, true},
        {"pass running", [&] { finals->states.emplace(m.stem(), FinalPassState::running(FinalPassStage::loadingModel())); }, true},
        // Until the person gives consent or a model, nothing reads the recording.
        {"pass waiting for consent", [&] { finals->states.emplace(m.stem(), FinalPassState::needsConsent()); }, false},
        {"pass waiting for its model", [&] { finals->states.emplace(m.stem(), FinalPassState::needsModel()); }, false},
        {"pass done", [&] { finals->states.emplace(m.stem(), FinalPassState::done()); }, false},
        {"pass failed", [&] { finals->states.emplace(m.stem(), FinalPassState::failed({})); }, false},
        {"extracts", [&] { extracts->working = {m}; }, false},
    };
    for (const auto& c : cases) {
        // The rows share one model and one set of fakes, so whatever the previous row arranged has
        // to be cleared first.
        recorder->recording.clear();
        importing = false;
        finals->engine.reset();
        finals->held.clear();
        finals->deletingList.clear();
        finals->states.clear();
        extracts->working.clear();
        c.arrange();
        EXPECT_EQ(model->isBusy(m), c.busy) << c.name;
        // Busy and deletable are not opposites. Recording and importing rule out a deletion, while
        // a pass, a hold or extract work does not, because a deletion stops such work or waits for
        // it.
        EXPECT_EQ(model->isDeletable(m), !(c.name == std::string("recorded") || c.name == std::string("imported")))
            << c.name;
    }
}

// MARK: removal

TEST_F(Recordings, RemovalRecordsEachMeetingsResultAndMovesTheCounterOnce)
{
    const MeetingFiles a = meeting(QStringLiteral("a")), b = meeting(QStringLiteral("b")),
                       c = meeting(QStringLiteral("c")), d = meeting(QStringLiteral("d"));
    // The four meetings cover one result each: a goes completely, b has no audio, c goes in part
    // and d is being recorded.
    removals.emplace(QStringLiteral("a"), MeetingAudio::Removed{{a.audio()}, 1000, std::nullopt});
    removals.emplace(QStringLiteral("b"), std::unexpected(Failure{Failure::Kind::noAudio, {}}));
    removals.emplace(QStringLiteral("c"),
                     MeetingAudio::Removed{{c.audio()}, 700, Failure{Failure::Kind::trashFailed, QStringLiteral("EACCES")}});
    recorder->recording = {d};
    LogCapture log;
    QSignalSpy changes(model.get(), &RecordingsModel::changesChanged);

    // Runs to its end within the call, so the outcome can be read on the next line without
    // waiting.
    model->removeAudio({a, b, c, d});

    ASSERT_TRUE(model->removalOutcome());
    const auto& outcome = *model->removalOutcome();
    EXPECT_EQ(outcome.kind, RecordingsModel::Outcome::Kind::removed);
    EXPECT_EQ(outcome.done, 1);
    // The 700 bytes that c lost before its failure are kept in its own entry and not added to this
    // sum.
    EXPECT_EQ(outcome.bytes, 1000);
    EXPECT_EQ(outcome.cancelled, 0);
    ASSERT_EQ(outcome.failures.size(), 3);
    EXPECT_EQ(outcome.failures[0], (RecordingsModel::Outcome::Failed{b, {Failure::Kind::noAudio, {}}, false, 0}));
    EXPECT_EQ(outcome.failures[1],
              (RecordingsModel::Outcome::Failed{c, {Failure::Kind::trashFailed, "EACCES"}, true, 700}));
    EXPECT_EQ(outcome.failures[2], (RecordingsModel::Outcome::Failed{d, {Failure::Kind::busy, {}}, false, 0}));
    EXPECT_EQ(model->problem(b), (Failure{Failure::Kind::noAudio, {}}));
    EXPECT_EQ(model->problem(d), (Failure{Failure::Kind::busy, {}}));
    EXPECT_FALSE(model->problem(a));
    // One step for the whole call, not one for each of the four meetings.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(log.count("A recording was not changed, or only in part: busy"), 1);

    // Removing again after the problem went: its entry is cleared.
    recorder->recording.clear();
    // The earlier busy result did not come from this map, which has had no entry for d until now.
    removals.insert_or_assign(QStringLiteral("d"), MeetingAudio::Removed{{d.audio()}, 1, std::nullopt});
    model->removeAudio({d});
    EXPECT_FALSE(model->problem(d));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(Recordings, SizesFromFilesNeverOverflowTheTotals)
{
    // Two of these exceed the 64-bit maximum, so a plain sum would wrap; the total has to stop at
    // the maximum.
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max() - 5;
    const MeetingFiles a = meeting(QStringLiteral("a")), b = meeting(QStringLiteral("b"));
    removals.emplace(QStringLiteral("a"), MeetingAudio::Removed{{a.audio()}, huge, std::nullopt});
    removals.emplace(QStringLiteral("b"), MeetingAudio::Removed{{b.audio()}, huge, std::nullopt});
    model->removeAudio({a, b});
    EXPECT_EQ(model->removalOutcome()->bytes, std::numeric_limits<std::int64_t>::max());

    model->compress({a, b});
    ASSERT_TRUE(waitForCompressions(1));
    compressions[0].endSaving(huge, 0);
    ASSERT_TRUE(waitForCompressions(2));
    // The subtraction alone overflows here: (max - 5) + 7 is max + 2, before anything is added to
    // the batch.
    compressions[1].endSaving(huge, -7); // a hand-edited size cannot make the saving wrap
    ASSERT_TRUE(waitUntil([&] { return model->compressionOutcome().has_value(); }));
    EXPECT_EQ(model->compressionOutcome()->bytes, std::numeric_limits<std::int64_t>::max());
}

// MARK: compression

TEST_F(Recordings, CompressionRunsOneMeetingAtATimeAndSumsTheBatch)
{
    const MeetingFiles a = meeting(QStringLiteral("a")), b = meeting(QStringLiteral("b")),
                       c = meeting(QStringLiteral("c")), w = meeting(QStringLiteral("w"));
    finals->states.emplace(QStringLiteral("w"), FinalPassState::waiting());
    QList<MeetingFiles> released;
    model->onReleased = [&](const MeetingFiles& f) { released.append(f); };
    QSignalSpy changes(model.get(), &RecordingsModel::changesChanged);
    LogCapture log;

    // Four cases in one request: a starts at once, w is refused because its pass is waiting, b is
    // queued, and the second a is dropped without a failure.
    model->compress({a, w, b, a});
    EXPECT_EQ(model->compressing(), a);
    EXPECT_EQ(model->queued(), QList<MeetingFiles>{b});
    EXPECT_FALSE(model->compressionOutcome());
    EXPECT_EQ(model->problem(w), (Failure{Failure::Kind::busy, {}}));
    EXPECT_EQ(log.count("A recording was not changed, or only in part: busy"), 1);
    // Queued meetings are held from the moment they are accepted, not when their turn comes, so no
    // pass can take b in the meantime.
    EXPECT_TRUE(has(finals->held, a) && has(finals->held, b) && !has(finals->held, w));
    EXPECT_TRUE(model->isBusy(b));
    ASSERT_EQ(compressions.size(), 1);
    // The compression's own busy test ignores the queue's hold on the meeting.
    EXPECT_FALSE(compressions[0].busy(a));
    // The test looks past the model's own hold on a, but it must still notice when another user of
    // the files appears.
    finals->engine = a;
    EXPECT_TRUE(compressions[0].busy(a));
    finals->engine.reset();

    // Progress reaches the model only while the meeting is compressed.
    compressions[0].progress(0.5);
    ASSERT_TRUE(waitUntil([&] { return model->progress() == 0.5; }));

    // Joining the running batch; a meeting already queued is skipped silently.
    model->compress({c, b});
    EXPECT_EQ(model->queued(), (QList<MeetingFiles>{b, c}));

    // Saves 15000000 - 5000000 = 10000000 bytes, which turns out to be the whole saving of the
    // batch.
    compressions[0].endSaving(15'000'000, 5'000'000);
    ASSERT_TRUE(waitForCompressions(2));
    EXPECT_EQ(model->compressing(), b);
    EXPECT_EQ(model->progress(), 0);
    compressions[0].progress(0.9); // late report of a's compression
    // There is no event to wait for when checking that nothing happens, so the queue is given time
    // to deliver the late report.
    settle();
    EXPECT_EQ(model->progress(), 0);
    // Counts as done with a saving of 0; taking off the extra 1000 bytes would spoil the batch's
    // sum.
    compressions[1].endSaving(1000, 2000); // larger: saves nothing
    ASSERT_TRUE(waitForCompressions(3));
    compressions[2].end(std::unexpected(MeetingAudio::CompressionFailure(Failure{Failure::Kind::noRecord, {}})));
    ASSERT_TRUE(waitUntil([&] { return model->compressionOutcome().has_value(); }));

    const auto& outcome = *model->compressionOutcome();
    EXPECT_EQ(outcome.kind, RecordingsModel::Outcome::Kind::compressed);
    // a and b are done. The failures keep their order in time: w at the request, c at the end.
    EXPECT_EQ(outcome.done, 2);
    EXPECT_EQ(outcome.bytes, 10'000'000);
    ASSERT_EQ(outcome.failures.size(), 2);
    EXPECT_EQ(outcome.failures[0].files, w);
    EXPECT_EQ(outcome.failures[1], (RecordingsModel::Outcome::Failed{c, {Failure::Kind::noRecord, {}}, false, 0}));
    EXPECT_EQ(model->problem(c), (Failure{Failure::Kind::noRecord, {}}));
    EXPECT_EQ(changes.count(), 3);
    // In the order the compressions ended. w is absent because it was refused before any hold was
    // taken.
    EXPECT_EQ(released, (QList<MeetingFiles>{a, b, c}));
    EXPECT_TRUE(finals->held.isEmpty());
    EXPECT_FALSE(model->isCompressionRunning());
}

TEST_F(Recordings, AnEmptyRequestWhileIdleEndsABatchAtOnce)
{
    QSignalSpy changes(model.get(), &RecordingsModel::changesChanged);
    model->compress({});
    // The outcome is published with all counts at zero, so a caller waiting for one still gets it,
    // while the change counter does not move.
    EXPECT_EQ(model->compressionOutcome(), (RecordingsModel::Outcome{RecordingsModel::Outcome::Kind::compressed, 0, 0, {}, 0}));
    EXPECT_EQ(changes.count(), 0);
    // Cancelling with nothing queued or running changes nothing.
    QSignalSpy outcomes(model.get(), &RecordingsModel::compressionOutcomeChanged);
    model->cancelCompression();
    EXPECT_EQ(outcomes.count(), 0);
    EXPECT_EQ(model->batch(), RecordingsModel::Batch{});
}

TEST_F(Recordings, CancellingReleasesTheQueueAndEndsTheRunningOne)
{
    const MeetingFiles a = meeting(QStringLiteral("a")), b = meeting(QStringLiteral("b")),
                       c = meeting(QStringLiteral("c")), d = meeting(QStringLiteral("d"));
    QList<MeetingFiles> released;
    model->onReleased = [&](const MeetingFiles& f) { released.append(f); };
    model->compress({a, b, c, d});
    // Stays open until the running compression has really ended, not merely until it has been told
    // to stop.
    QFuture<void> waited = model->waitForCompression();
    EXPECT_FALSE(waited.isFinished());

    model->cancelCompression();
    // Counts b, c and d, which had not started. a is added once its compression reports its end,
    // which makes 4.
    EXPECT_EQ(model->batch().cancelled, 3);
    EXPECT_TRUE(model->queued().isEmpty());
    // The queue is let go at once; a stays held until its compression has ended and is released
    // last.
    EXPECT_EQ(released, (QList<MeetingFiles>{b, c, d}));
    EXPECT_TRUE(compressions[0].cancel.isCancelled());
    EXPECT_FALSE(model->compressionOutcome());

    LogCapture log;
    compressions[0].endCancelled();
    ASSERT_TRUE(waitForFuture(waited));
    ASSERT_TRUE(model->compressionOutcome());
    EXPECT_EQ(model->compressionOutcome()->cancelled, 4);
    EXPECT_TRUE(model->compressionOutcome()->failures.isEmpty());
    EXPECT_EQ(log.count("A compression was cancelled; the recording is as it was"), 1);
    EXPECT_EQ(released.last(), a);
    EXPECT_TRUE(finals->held.isEmpty());
    // With nothing running, the future returned is already finished.
    EXPECT_TRUE(model->waitForCompression().isFinished());
}

// MARK: after a final pass

TEST_F(Recordings, AFinishedPassQueuesTheMeetingUnderItsCurrentFiles)
{
    file(QStringLiteral("a.wav"));
    file(QStringLiteral("done.wav"));
    file(QStringLiteral("failed.wav"));
    file(QStringLiteral("gone.wav"));
    file(QStringLiteral("m4a.m4a"));
    finals->states.emplace(QStringLiteral("a"), FinalPassState::done());
    finals->states.emplace(QStringLiteral("done"), FinalPassState::done());
    finals->states.emplace(QStringLiteral("failed"), FinalPassState::failed({}));
    finals->states.emplace(QStringLiteral("gone"), FinalPassState::done());
    finals->states.emplace(QStringLiteral("m4a"), FinalPassState::done());
    // The pass of "gone" is done and its track is there, so the deletion under way is what must
    // keep it out of the queue.
    finals->deletingList = {meeting(QStringLiteral("gone"))};
    QStringList before;
    finals->handler = [&](const MeetingFiles& f) { before.append(f.stem()); };
    // Called after the handler above is in place: the model wraps the one it finds and calls it
    // before doing its own work.
    model->connectFinalPass(nullptr);

    LogCapture log;
    // Each of these four calls lacks one condition: the setting is off, the pass failed, the
    // meeting is being deleted, or there is no WAV to compress.
    compressAfterFinal = false;
    finals->handler(meeting(QStringLiteral("done")));
    compressAfterFinal = true;
    finals->handler(meeting(QStringLiteral("failed")));
    finals->handler(meeting(QStringLiteral("gone")));
    finals->handler(meeting(QStringLiteral("m4a")));
    EXPECT_EQ(before, (QStringList{"done", "failed", "gone", "m4a"}));
    EXPECT_TRUE(compressions.isEmpty());
    EXPECT_EQ(log.count("Compressing a recording after its final pass"), 0);

    // A user batch's outcome stays until the automatic batch ends.
    model->compress({});
    const auto userOutcome = model->compressionOutcome();
    finals->handler(meeting(QStringLiteral("a")));
    EXPECT_EQ(log.count("Compressing a recording after its final pass"), 1);
    ASSERT_EQ(compressions.size(), 1);
    EXPECT_EQ(model->compressionOutcome(), userOutcome);
    compressions[0].endSaving(100, 10);
    // Waits for the count and not for an outcome to exist, since the one from the user's batch is
    // already there.
    ASSERT_TRUE(waitUntil([&] { return model->compressionOutcome()->done == 1; }));
    EXPECT_EQ(model->compressionOutcome()->bytes, 90);
}

TEST_F(Recordings, ARenameThatWaitedForThePassGoesFirst)
{
    // The real title editor installs its end-of-pass handler; the rename that waited for
    // the pass moves the meeting before the compression is queued under the new files.
    const MeetingFiles from = meeting(QStringLiteral("2026-05-04 09-30")),
                       to = meeting(QStringLiteral("2026-05-04 09-30_standup"));
    MeetingTitleEditor::Renames renames;
    // Stands in for the rename on disk: the old meeting gets its new files, and any other comes
    // back unchanged.
    renames.renameAfterTitle = [&](const MeetingFiles& files, const std::optional<QString>&,
                                   const MeetingTitleEditor::FileMove&, const MeetingTitleEditor::BeforeMove&)
        -> std::expected<MeetingFiles, MeetingTitleEditor::RenameFailure> {
        if (!files.sameMeeting(from))
            return files;
        file(to.stem() + ".wav");
        return to;
    };
    // The constructor installs the editor's handler, so it has to come before connectFinalPass,
    // which wraps what it finds.
    MeetingTitleEditor editor(*recorder, *finals, nullptr, renames);
    ASSERT_TRUE(finals->handler);
    model->connectFinalPass(&editor);
    ASSERT_TRUE(MeetingJSON::write({}, from.json()));
    ASSERT_TRUE(MeetingTitle::writeUser(QStringLiteral("standup"), from));
    // The state is stored under the new stem only. If the model asked about the old files, it
    // would find no pass and queue nothing.
    finals->states.emplace(to.stem(), FinalPassState::done());

    // Called with the old files, as the pass knew them; the compression must still be given the
    // new ones.
    finals->handler(from);
    ASSERT_EQ(compressions.size(), 1);
    EXPECT_EQ(compressions[0].files, to);

    compressions[0].endSaving(1, 1);
    ASSERT_TRUE(waitUntil([&] { return !model->isCompressionRunning(); }));
}

// MARK: running work

TEST_F(Recordings, RunningWorkListsEachKindOnceInOrder)
{
    const MeetingFiles m = meeting(QStringLiteral("m"));
    EXPECT_EQ(model->runningWork(m), QList<Work>{});
    // An offered pass counts as work even though no engine uses the files and no state is
    // recorded.
    finals->offered = {m};
    EXPECT_EQ(model->runningWork(m), QList<Work>{Work::finalPass});
    // Has to come before the pass and the engine are set: after that the hold on m would be
    // refused and it would not reach the queue.
    model->compress({meeting(QStringLiteral("other")), m}); // m waits in the queue
    finals->states.emplace(m.stem(), FinalPassState::running({FinalPassStage::LoadingModel{}}));
    finals->engine = m;
    extracts->open = {m};
    extracts->working = {m};
    speakers->analyzing = {m};
    // The pass is offered, in a running state and on the engine, and it is still listed once.
    EXPECT_EQ(model->runningWork(m), (QList<Work>{Work::finalPass, Work::speakers, Work::extracts, Work::compression}));
}

// MARK: deleting

TEST_F(Recordings, AnEmptyDeletionStillPublishesAnOutcome)
{
    QSignalSpy changes(model.get(), &RecordingsModel::changesChanged);
    const auto first = deleteNow({}, Place::recordings);
    EXPECT_EQ(first, (RecordingsModel::DeletionOutcome{1, Place::recordings, {}, 0, {}}));
    // Ids count up with each deletion of the same model, so two outcomes with equal contents can
    // be told apart.
    EXPECT_EQ(deleteNow({}).id, 2);
    EXPECT_EQ(model->deletionOutcome()->id, 2);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(Recordings, DeletingMovesEveryFileToTheTrashAndTellsEveryModel)
{
    const MeetingFiles a = meeting(QStringLiteral("a")), r = meeting(QStringLiteral("r"));
    file(QStringLiteral("a.wav"), 100);
    file(QStringLiteral("a.json"), 20);
    file(QStringLiteral("a_live.md"), 5);
    file(QStringLiteral("r.wav"), 7);
    recorder->recording = {r};
    finals->offered = {a}; // a pass of an earlier run
    QStringList hooks;
    // Records whether the track was still there when the hook ran; "before" shows that hooks run
    // ahead of the move.
    const QUuid hook = model->addMoveHook(a, [&] { hooks.append(inFolder("a.wav") ? "before" : "after"); });
    model->addMoveHook(r, [&] { hooks.append("other"); });
    QStringList deleted;
    model->onDeleted = [&](const MeetingFiles& f) {
        calls.add("onDeleted", f);
        deleted.append(f.stem());
    };
    QSignalSpy deleting(model.get(), &RecordingsModel::deletingChanged);
    LogCapture log;

    // The repeated a is handled once, and r is refused without keeping a from being deleted.
    const auto outcome = deleteNow({a, r, a});

    EXPECT_EQ(outcome.deleted, QList<MeetingFiles>{a});
    // The sum of all three files: 100 for the audio, 20 for the JSON and 5 for the live draft.
    EXPECT_EQ(outcome.bytes, 125);
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_EQ(outcome.failures[0], (RecordingsModel::DeletionOutcome::Failed{r, Reason::busy, {}, 0, {}}));
    EXPECT_EQ(log.count("A meeting being recorded or imported is left out of a deletion"), 1);
    EXPECT_FALSE(inFolder("a.wav") || inFolder("a.json") || inFolder("a_live.md"));
    EXPECT_TRUE(inFolder("r.wav"));
    EXPECT_EQ(hooks, QStringList{"before"});
    EXPECT_EQ(deleted, QStringList{"a"});
    EXPECT_TRUE(finals->offered.isEmpty());
    EXPECT_EQ(deleting.count(), 2); // set, then emptied
    EXPECT_TRUE(model->deleting().isEmpty());
    // The busy meeting's work is not touched; the other's is stopped, then forgotten.
    EXPECT_EQ(calls.log, (QStringList{"finals.begin:a", "extracts.cancel:a", "speakers.cancel:a", "finals.forget:a",
                                      "extracts.forget:a", "speakers.forget:a", "recorder.forget:a", "onDeleted:a",
                                      "finals.end:a"}));
    model->removeMoveHook(hook);
    // An id that was never handed out is ignored.
    model->removeMoveHook(QUuid::createUuid());
}

TEST_F(Recordings, DeletingWaitsForTheStoppedWorkToEnd)
{
    const MeetingFiles a = meeting(QStringLiteral("a")), b = meeting(QStringLiteral("b"));
    file(QStringLiteral("a.wav"));
    file(QStringLiteral("b.wav"));
    // Without this the fake would end the pass inside beginDeletion, and there would be nothing to
    // wait for.
    finals->slowCancel = true;
    finals->engine = a;
    finals->states.emplace(QStringLiteral("a"), FinalPassState::running({FinalPassStage::LoadingModel{}}));
    // b waits for compression behind a running one.
    model->compress({meeting(QStringLiteral("c")), b});
    QList<MeetingFiles> released;
    model->onReleased = [&](const MeetingFiles& f) { released.append(f); };

    QFuture<RecordingsModel::DeletionOutcome> future = model->deleteMeetings({a, b}, Place::window);
    EXPECT_FALSE(future.isFinished());
    EXPECT_TRUE(model->isDeleting(a) && model->isDeleting(b));
    EXPECT_TRUE(model->queued().isEmpty());
    // b had not started, so the deletion takes it out of the queue at once and the batch counts it
    // as cancelled.
    EXPECT_EQ(model->batch().cancelled, 1);
    EXPECT_FALSE(has(finals->held, b));
    settle();
    EXPECT_FALSE(future.isFinished());

    // The pass winds down.
    finals->engine.reset();
    finals->states.insert_or_assign(QStringLiteral("a"), FinalPassState::cancelled());
    ASSERT_TRUE(waitForFuture(future));
    EXPECT_EQ(future.result().deleted, (QList<MeetingFiles>{a, b}));
    // b lost its place in the queue, but as it is being deleted nobody is told that it is free
    // again.
    EXPECT_TRUE(released.isEmpty());
}

TEST_F(Recordings, WorkThatDoesNotEndInTimeKeepsTheMeeting)
{
    // With no time allowed, work that is still running after its cancellation counts as not
    // stopped. The model is replaced here, so the callback is set further down.
    make(std::chrono::milliseconds(0));
    const MeetingFiles a = meeting(QStringLiteral("a")), b = meeting(QStringLiteral("b"));
    file(QStringLiteral("a.wav"));
    file(QStringLiteral("b.wav"));
    withCopy(QStringLiteral("a"), QStringLiteral("f1"));
    extracts->working = {a}; // a run that ignores its cancellation
    speakers->analyzing = {a};
    QList<MeetingFiles> released;
    model->onReleased = [&](const MeetingFiles& f) { released.append(f); };
    LogCapture log;

    const auto outcome = deleteNow({a, b});

    EXPECT_EQ(outcome.deleted, QList<MeetingFiles>{b});
    ASSERT_EQ(outcome.failures.size(), 1);
    // Names the work that was still running, in the fixed order and not in the order it was
    // arranged above.
    EXPECT_EQ(outcome.failures[0],
              (RecordingsModel::DeletionOutcome::Failed{a, Reason::workDidNotStop, {}, 0, {Work::speakers, Work::extracts}}));
    EXPECT_EQ(log.count("A meeting was not deleted: its work did not end in time"), 1);
    EXPECT_TRUE(inFolder("a.wav") && inFolder("a.json"));
    // The copy of a meeting that stays must not be listed for removal.
    EXPECT_EQ(kbRemovals->count(), 0);
    // a stays and is announced as free again; b is gone and is not.
    EXPECT_EQ(released, QList<MeetingFiles>{a});
    // The deletion mark is lifted after a failure too; otherwise the meeting would stay in use for
    // good.
    EXPECT_FALSE(finals->isDeleting(a));
}

TEST_F(Recordings, CancellingTheDeletionEndsTheWait)
{
    const MeetingFiles a = meeting(QStringLiteral("a"));
    file(QStringLiteral("a.wav"));
    extracts->working = {a};
    QFuture<RecordingsModel::DeletionOutcome> future = model->deleteMeetings({a}, Place::window);
    // Ends the wait well before the 30-second limit. The outcome is then read from the model,
    // because a cancelled future need not carry a result.
    future.cancel();
    ASSERT_TRUE(waitUntil([&] { return model->deletionOutcome().has_value(); }));
    EXPECT_EQ(model->deletionOutcome()->failures[0].reason, Reason::workDidNotStop);
}

TEST_F(Recordings, ACompressionStoppedByADeletionEndsAsCancelled)
{
    const MeetingFiles a = meeting(QStringLiteral("a"));
    file(QStringLiteral("a.wav"));
    model->compress({a});
    ASSERT_EQ(compressions.size(), 1);
    QFuture<RecordingsModel::DeletionOutcome> future = model->deleteMeetings({a}, Place::window);
    // The deletion asks the compression to stop but cannot go on until it reports its end, which
    // the next line does by hand.
    EXPECT_TRUE(compressions[0].cancel.isCancelled());
    compressions[0].endCancelled();
    ASSERT_TRUE(waitForFuture(future));
    EXPECT_EQ(future.result().deleted, QList<MeetingFiles>{a});
    // The compression's batch counts the meeting as cancelled, though it was the deletion that
    // stopped it.
    EXPECT_EQ(model->compressionOutcome()->cancelled, 1);
}

TEST_F(Recordings, FilesThatStayOrWereNeverThereAreReported)
{
    base = KnowledgeBase::make(QUrl(QStringLiteral("https://kb.example.org/")), OffMacPlace::ownServer,
                               QStringLiteral("KB"), true, QStringLiteral("vs_1"), QStringLiteral("Store"), false);
    ASSERT_TRUE(base);
    // j: its JSON refuses the Trash while the audio goes; w: the audio stays, the JSON
    // goes with it untried... so the JSON stays too; n: nothing in the folder.
    file(QStringLiteral("j.wav"), 50);
    withCopy(QStringLiteral("j"), QStringLiteral("fj"), QStringLiteral("Weekly"));
    file(QStringLiteral("w.wav"), 60);
    withCopy(QStringLiteral("w"), QStringLiteral("fw"));
    // Gives one meeting whose audio goes while its JSON stays, and one whose audio stays.
    refusedByTrash = {QStringLiteral("j.json"), QStringLiteral("w.wav")};
    // A copy listed before the deletion is neither added twice nor taken back.
    kbRemovals->add({entry(QStringLiteral("fw"), QStringLiteral("w"), clock.now())});
    QStringList deleted;
    model->onDeleted = [&](const MeetingFiles& f) { deleted.append(f.stem()); };
    LogCapture log;

    const auto outcome = deleteNow({meeting(QStringLiteral("j")), meeting(QStringLiteral("w")),
                                    meeting(QStringLiteral("n"))});

    EXPECT_TRUE(outcome.deleted.isEmpty());
    // The 50 bytes of j's audio did move, but they are reported with its failure because the
    // meeting was not deleted as a whole.
    EXPECT_EQ(outcome.bytes, 0);
    ASSERT_EQ(outcome.failures.size(), 3);
    EXPECT_EQ(outcome.failures[0].reason, Reason::trashFailed);
    EXPECT_EQ(outcome.failures[0].stayed, QStringList{meeting("j").json()});
    EXPECT_EQ(outcome.failures[0].bytes, 50);
    EXPECT_EQ(outcome.failures[0].moved, 1);
    EXPECT_EQ(outcome.failures[1].reason, Reason::trashFailed);
    // Only w's audio is refused, yet moved is 0: the JSON was not sent ahead of it, so the meeting
    // is still complete.
    EXPECT_TRUE(outcome.failures[1].stayed.contains(meeting("w").audio()));
    EXPECT_EQ(outcome.failures[1].moved, 0) << "nothing of w went";
    // A meeting without files is reported as a failure and not counted as deleted.
    EXPECT_EQ(outcome.failures[2], (RecordingsModel::DeletionOutcome::Failed{meeting("n"), Reason::notFound, {}, 0, {}}));
    EXPECT_EQ(log.count("A meeting was not deleted: none of its files was in the folder"), 1);
    // Counts j alone: the copy of w was on the list before the deletion began.
    EXPECT_EQ(log.count("A deleted meeting's knowledge base copy is listed for removal"), 1);
    // j's entry went back out because its JSON stayed; w's old entry stays listed.
    EXPECT_EQ(kbRemovals->entries(), (QList<KnowledgeBaseRemovals::Entry>{entry("fw", "w", clock.now())}));
    // No meeting went completely, so the callback must not run, not even for j, which lost its
    // audio.
    EXPECT_TRUE(deleted.isEmpty());
}

TEST_F(Recordings, ADeletedMeetingsCopyIsListedForRemovalUnderItsTitle)
{
    file(QStringLiteral("k.wav"), 50);
    // The spaces around the title must be gone in the entry, which expects "Weekly".
    withCopy(QStringLiteral("k"), QStringLiteral("fk"), QStringLiteral("  Weekly  "));
    file(QStringLiteral("u.wav"), 50);
    // Has no title, so its entry falls back to the stem "u".
    withCopy(QStringLiteral("u"), QStringLiteral("fu"));
    const auto outcome = deleteNow({meeting(QStringLiteral("k")), meeting(QStringLiteral("u"))});
    EXPECT_EQ(outcome.deleted.size(), 2);
    // Both copies are listed although no knowledge base is set in this test; the address and store
    // come from the meetings' own JSON.
    EXPECT_EQ(kbRemovals->entries(), (QList<KnowledgeBaseRemovals::Entry>{entry("fk", "Weekly", clock.now()),
                                                                           entry("fu", "u", clock.now())}));
}
