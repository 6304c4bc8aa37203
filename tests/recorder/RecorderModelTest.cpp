// The recorder model through its phases, with stub sources, a scripted live engine and a
// transcriber the test answers by hand.
#include "base/Tasks.h"
#include "recorder/RecorderModel.h"

#include "audio/WAVReader.h"
#include "meetings/MeetingTestFiles.h"
#include "recording/FakeSpeechEngine.h"
#include "recording/ParakeetLiveTranscriber.h"
#include "recording/SessionDoubles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vesmar {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;
using test::StubSource;
using Phase = RecorderModel::Phase;

// A live transcriber whose model operations the test ends by hand.
class HandTranscriber final : public Transcriber {
public:
    using Pending = std::shared_ptr<QPromise<Result<void>>>;
    // Answers modelPresent(). Tests change it in the middle of a case, as when a download has put
    // the model on disk or a removal has taken it away.
    bool present = true;
    // One slot for each kind of operation. A slot is null until the operation is asked for and
    // again after end(), so a filled slot also tells a test that the model has just begun that
    // operation.
    Pending loading, downloading, trashing;
    // The callback of the latest download or load; both store it here, so a test reports progress
    // to whichever began last.
    Progress progress;
    bool lastAgain = false;
    int loads = 0;
    int downloads = 0;

    MeetingRecord::Model modelInfo() const override { return {"Hand", "MIT", "Makers"}; }
    bool modelPresent() const override { return present; }
    qint64 downloadBytes() const override { return 1234; }
    QFuture<Result<void>> download(bool again, Progress p) override
    {
        ++downloads;
        lastAgain = again;
        progress = std::move(p);
        return make(downloading);
    }
    QFuture<Result<void>> moveToTrash(files::Trash) override { return make(trashing); }
    QFuture<Result<void>> prepare(Progress p) override
    {
        ++loads;
        progress = std::move(p);
        return make(loading);
    }
    // Refuses to start, so no live transcript runs with this class even when the model counts as
    // ready. Tests that need live lines use scripted() instead.
    QFuture<Result<std::shared_ptr<TranscriptEventStream>>> start(TranscriptLanguage) override
    {
        return readyFuture(Result<std::shared_ptr<TranscriptEventStream>>(std::unexpected(TranscriberError::notPrepared)));
    }
    QFuture<Result<void>> feed(std::vector<float>) override { return readyFuture(Result<void>()); }
    QFuture<Result<void>> finish() override { return readyFuture(Result<void>()); }

    // Completes one pending operation. The result has to be added before finish(), because a
    // finished promise takes no more results, and the reset empties the slot for the next
    // operation. The assertion stops a test that ends something never begun.
    static void end(Pending& pending, Result<void> result = {})
    {
        ASSERT_TRUE(pending);
        pending->addResult(result);
        pending->finish();
        pending.reset();
    }

private:
    // Makes a new promise for each call and starts it before handing out the future, which then
    // stays unfinished until end() is called on the same slot.
    static QFuture<Result<void>> make(Pending& pending)
    {
        pending = std::make_shared<QPromise<Result<void>>>();
        pending->start();
        return pending->future();
    }
};

// A constant signal rather than a wave. The tests count 16000 samples as one second, so
// tone(24000) is 1.5 seconds of audio.
std::vector<float> tone(int samples, float value = 0.25f)
{
    return std::vector<float>(std::size_t(samples), value);
}

// Holds everything the model sees of the outside world. The service callbacks read these members
// at the time of the call, so a test can change the devices, the folder or the running
// applications after the model is made. Several models made in one test share the defaults, the
// journal and the folder, which is how a second make() plays the next launch.
class RecorderTest : public testing::Test {
protected:
    // Declared first because folder and journal build their paths from it in their initialisers;
    // members are initialised in the order they are declared.
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("Meetings"));
    FixedClock clock{QDateTime(QDate(2026, 12, 4), QTime(10, 2, 7), Qt::UTC)};
    // Takes the clock declared just above, so the two must stay in this order.
    test::ManualTimer timer{clock};
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    // The third field marks the system's default input. With nothing chosen, the model therefore
    // selects b here, although a comes first.
    std::vector<AudioInputDevice> devices{{QStringLiteral("a"), QStringLiteral("Desk mic"), false},
                                          {QStringLiteral("b"), QStringLiteral("Headset"), true}};
    // In the order of creation: the first recording's microphone is sources[0], and switching the
    // device or starting again appends another. Tests push audio and raise events through these
    // pointers.
    std::vector<std::shared_ptr<StubSource>> sources;
    // Runs on each new microphone source before the model receives it, which is the moment to
    // script a failing start. Leave it empty for a source that starts normally.
    std::function<void(StubSource&)> prepareSource;
    std::vector<std::shared_ptr<StubSource>> callSources;
    std::vector<CallApp> runningApps;
    std::shared_ptr<HandTranscriber> hand = std::make_shared<HandTranscriber>();
    std::shared_ptr<test::FakeSpeechEngine> engine = std::make_shared<test::FakeSpeechEngine>();
    // The model gets a copy, but both work on the same file, so reading this one shows what the
    // model has written.
    RecordingJournal journal{dir.filePath(QStringLiteral("state/recordings-in-progress.json"))};
    bool withJournal = true;
    bool folderCreated = true;
    // Collects the meetings handed on by every model of the test, so after a crash and a second
    // model the count covers both.
    std::vector<SavedMeeting> saved;
    std::vector<TranscriptLanguage> started;

    RecorderModel::Services services(std::shared_ptr<Transcriber> transcriber)
    {
        RecorderModel::Services s;
        s.transcriber = std::move(transcriber);
        s.listDevices = [this] { return devices; };
        // The device ID is ignored: what matters to the tests is how many sources were asked for
        // and what state the model shows.
        s.makeSource = [this](const QString&) {
            sources.push_back(std::make_shared<StubSource>());
            if (prepareSource)
                prepareSource(*sources.back());
            return sources.back();
        };
        s.meetingsFolder = [this] { return MeetingsFolder{folder, folderCreated}; };
        s.defaults = defaults;
        s.now = [this] { return clock.now(); };
        // Without this line the service keeps its default value, which is how a test runs the
        // model with no list of recordings in progress.
        if (withJournal)
            s.journal = journal;
        s.makeCallSource = [this](const CallScope&) {
            callSources.push_back(std::make_shared<StubSource>());
            return callSources.back();
        };
        s.listCallApps = [this] { return runningApps; };
        // Finished from the beginning, so levelling the mix never holds up a stop.
        s.levelMix = [](const MeetingFiles&) { return readyFuture(); };
        s.finishTimeout = 30s;
        s.zone = QTimeZone::utc();
        s.clock = &clock;
        s.timer = &timer;
        return s;
    }
    // Uses the hand-driven transcriber unless the test passes another. The callbacks capture the
    // fixture and are set before the model is returned, so no recording can start or be saved
    // unnoticed.
    std::unique_ptr<RecorderModel> make(std::shared_ptr<Transcriber> transcriber = nullptr)
    {
        auto model = std::make_unique<RecorderModel>(services(transcriber ? transcriber : hand));
        model->onMeetingSaved = [this](const SavedMeeting& m) { saved.push_back(m); };
        model->onRecordingStarted = [this](TranscriptLanguage l) { started.push_back(l); };
        return model;
    }
    // A real live transcriber on top of the scripted engine, for tests in which the transcript has
    // to run.
    std::shared_ptr<ParakeetLiveTranscriber> scripted()
    {
        return std::make_shared<ParakeetLiveTranscriber>(engine, ParakeetLiveTranscriber::Options{});
    }
    void makeReady(RecorderModel& model)
    {
        model.prepareSpeechModel();
        ASSERT_TRUE(test::waitUntil([&] { return model.modelState() == ModelState::ready(); }));
    }
    // Drives a future to its end. Each round first gives real work 20 ms to complete, and only if
    // that was not enough moves the manual timer by a second. Timeouts therefore do not fire ahead
    // of work that is merely slow, and a future that hangs fails after 300 simulated seconds,
    // about six real ones.
    void run(const QFuture<void>& f)
    {
        for (int i = 0; i < 300 && !f.isFinished(); ++i) {
            if (!test::waitUntil([&] { return f.isFinished(); }, 20ms))
                timer.advance(1s);
        }
        ASSERT_TRUE(f.isFinished());
    }
    // Advances the timer by nothing, so elapsed times stay as they are. It does so several times
    // because one piece of work may queue the next.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            timer.advance(0ms);
    }
    // Starts a recording and feeds it a second of audio.
    void record(RecorderModel& model)
    {
        run(model.start());
        // A fatal assertion in run() leaves only run(), so the phase is checked here before
        // sources.back() is used. In the same way, a failure here returns to the test, which
        // carries on.
        ASSERT_EQ(model.phase(), Phase::recording);
        sources.back()->push(tone(16000));
        settle();
    }
};

// A stored value the model cannot read counts as unset: the language falls back to Polish and the
// consent to none. Reading does not overwrite the stored text; only a set does.
TEST_F(RecorderTest, SettingsAreReadAndWrittenUnderTheirKeys)
{
    defaults->setString(QStringLiteral("transcriptLanguage"), QStringLiteral("xx"));
    defaults->setString(QStringLiteral("recordingConsentConfirmedAt"), QStringLiteral("yesterday"));
    auto model = make();
    EXPECT_EQ(model->language(), TranscriptLanguage::pl);
    EXPECT_EQ(defaults->stringForKey("transcriptLanguage"), "xx");
    EXPECT_FALSE(model->consentConfirmedAt());

    QSignalSpy languageChanged(model.get(), &RecorderModel::languageChanged);
    // Polish is already the effective language, so no signal is due, but the key must still be
    // written: it replaces the unreadable "xx" with the user's explicit choice.
    model->setLanguage(TranscriptLanguage::pl);
    EXPECT_EQ(defaults->stringForKey("transcriptLanguage"), "pl");
    EXPECT_EQ(languageChanged.count(), 0);
    model->setLanguage(TranscriptLanguage::de);
    EXPECT_EQ(languageChanged.count(), 1);

    // The time carries 640 milliseconds, which the stored text drops. The value read back below is
    // therefore 14:07:09 exactly, not the time that was set.
    clock.setNow(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 640), Qt::UTC));
    model->confirmConsent();
    EXPECT_EQ(defaults->stringForKey("recordingConsentConfirmedAt"), "2026-03-05T14:07:09Z");
    // A second model on the same defaults shows that the values survive a restart.
    auto again = make();
    EXPECT_EQ(again->language(), TranscriptLanguage::de);
    EXPECT_EQ(again->consentConfirmedAt(), QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC));
}

// The rule, in order: a selected device that is still listed stays; otherwise the default device
// is taken; otherwise the first one listed; with an empty list nothing is selected and recording
// cannot start. For example, "gone" with a and b listed gives b, the default.
TEST_F(RecorderTest, DeviceSelectionFollowsTheList)
{
    struct Case {
        std::vector<AudioInputDevice> listed;
        std::optional<QString> selectedBefore;
        std::optional<QString> selected;
    };
    const AudioInputDevice a{"a", "A", false}, b{"b", "B", true}, c{"c", "C", false};
    const Case cases[] = {
        {{a, b}, std::nullopt, "b"},
        {{a, c}, std::nullopt, "a"},
        {{a, c}, "c", "c"},
        {{a, b}, "gone", "b"},
        {{}, "a", std::nullopt},
    };
    // One model goes through all the cases, so each sets the earlier selection itself, including
    // clearing it, before the list is refreshed.
    auto model = make();
    for (const Case& k : cases) {
        devices = k.listed;
        model->setSelectedDeviceID(k.selectedBefore);
        model->refreshDevices();
        EXPECT_EQ(model->selectedDeviceID(), k.selected);
        EXPECT_EQ(model->devices(), k.listed);
        EXPECT_EQ(model->canStart(), k.selected.has_value());
    }
}

TEST_F(RecorderTest, RecordingIsListedSavedHandedOnAndTheSetupReset)
{
    auto model = make();
    model->setLanguage(TranscriptLanguage::de);
    model->setTitle(QStringLiteral("Weekly"));
    model->setGoal(QStringLiteral("  Decide  "));
    QSignalSpy phases(model.get(), &RecorderModel::phaseChanged);
    // Taken before the start, because run() may move the clock while it waits, and the saved
    // meeting must carry the time at which the start was asked for.
    const QDateTime startedAt = clock.now();
    auto starting = model->start();
    // The phase changes before start() returns, which is what lets the second start below be
    // turned away without waiting.
    EXPECT_EQ(model->phase(), Phase::starting);
    EXPECT_TRUE(model->isBusy());
    // A second start while starting changes nothing.
    model->start();
    run(starting);
    ASSERT_EQ(model->phase(), Phase::recording);
    EXPECT_EQ(sources.size(), 1u);
    EXPECT_EQ(started, std::vector{TranscriptLanguage::de});
    EXPECT_FALSE(model->hasLiveTranscript());

    // This pointer is used again after the stop. It stays valid because the model keeps the
    // finished session; starting again or forgetting the meeting would drop it.
    RecordingSession* session = model->session();
    const QList<RecordingJournal::Entry> listed = journal.read();
    ASSERT_EQ(listed.size(), 1);
    // The entry must be on disk as soon as recording runs, as it is what a later launch has to go
    // by after a crash.
    EXPECT_EQ(listed[0].stem, session->files().stem());
    EXPECT_EQ(listed[0].folder, folder);
    EXPECT_EQ(listed[0].language, "de");
    EXPECT_EQ(listed[0].title, "Weekly");
    // The goal was typed with spaces around it; the journal holds it trimmed.
    EXPECT_EQ(listed[0].goal, "Decide");
    EXPECT_FALSE(listed[0].extractPlan);
    // The speech model was never loaded in this test, so the entry names no live model.
    EXPECT_FALSE(listed[0].liveModel);
    // The folder is written with a trailing slash on purpose: the same meeting must be recognised
    // however its folder is spelled.
    EXPECT_TRUE(model->isRecording(MeetingFiles(folder + "/", session->files().stem())));

    // Edits made while recording count; the title reaches the session, and all of them the
    // journal, so that a crash keeps them.
    model->setTitle(QStringLiteral("Weekly  sync"));
    // Given under a Polish name and stored under the English key, so "decyzje" is read back as
    // "decisions" both here and in the saved plan.
    model->setChosenExtracts(QStringList{"decyzje"});
    model->setGoal(QStringLiteral("Decide who goes"));
    // The two spaces typed inside the title have become one.
    EXPECT_EQ(session->title(), "Weekly sync");
    ASSERT_EQ(journal.read().size(), 1);
    EXPECT_EQ(journal.read()[0].title, "Weekly sync");
    EXPECT_EQ(journal.read()[0].goal, "Decide who goes");
    EXPECT_EQ(journal.read()[0].extractPlan, QStringList{"decisions"});
    // Back to the untrimmed text, so that the hand-over further down is checked for trimming as
    // well.
    model->setGoal(QStringLiteral("  Decide  "));
    // 24000 samples are 1.5 seconds. The elapsed text cuts this down to whole seconds, "0:01",
    // while the saved duration keeps 1.5.
    sources[0]->push(tone(24000));
    settle();
    EXPECT_EQ(model->elapsedText(), "0:01");

    auto stopping = model->stop();
    EXPECT_EQ(model->phase(), Phase::stopping);
    model->stop(); // a second press while stopping does nothing
    run(stopping);
    EXPECT_EQ(model->phase(), Phase::finished);
    EXPECT_FALSE(model->isStopping());
    // The entry goes once the meeting record is written; if it stayed, the next launch would offer
    // a recording that is already complete.
    EXPECT_TRUE(journal.read().isEmpty());
    ASSERT_EQ(saved.size(), 1u);
    const SavedMeeting& meeting = saved[0];
    // The files take the title as it was edited during the recording, with a hyphen in place of
    // the space.
    EXPECT_TRUE(meeting.files.stem().endsWith("_Weekly-sync")) << meeting.files.stem().toStdString();
    EXPECT_TRUE(QFile::exists(meeting.files.json()));
    EXPECT_EQ(meeting.language, TranscriptLanguage::de);
    EXPECT_EQ(meeting.startedAt, startedAt);
    EXPECT_EQ(meeting.title, "Weekly sync");
    EXPECT_EQ(meeting.plan.goal, "Decide");
    EXPECT_EQ(meeting.plan.chosen, QStringList{"decisions"});
    ASSERT_TRUE(meeting.stopped);
    EXPECT_DOUBLE_EQ(meeting.stopped->duration, 1.5);
    // An ordinary stop carries no reason; sleep and a failed capture do.
    EXPECT_FALSE(meeting.stopped->reason);
    EXPECT_FALSE(meeting.renameFailure);
    // Title, goal and extracts belong to one meeting and are cleared for the next, while the
    // language stays as chosen.
    EXPECT_EQ(model->title(), "");
    EXPECT_EQ(model->goal(), "");
    EXPECT_FALSE(model->chosenExtracts());
    EXPECT_EQ(model->language(), TranscriptLanguage::de);
    // Typing a title now does not reach the finished session.
    model->setTitle(QStringLiteral("Next"));
    EXPECT_EQ(session->title(), "Weekly sync");
    EXPECT_EQ(phases.count(), 4); // starting, recording, stopping, finished


    // stopForQuit with a finished session returns at once and leaves the flags as they were.
    auto quit = model->stopForQuit();
    // Waiting on this future must not hang an application that is about to quit with nothing left
    // to stop.
    run(quit);
    EXPECT_EQ(model->phase(), Phase::finished);
    EXPECT_FALSE(model->isStopping());
}

// With no device there is nothing to select, so start() ends at once: no source is made, the phase
// stays idle and nothing is logged. A stop for sleep with no recording is just as quiet.
TEST_F(RecorderTest, NothingHappensWhenBusyOrWithoutAMicrophone)
{
    devices.clear();
    auto model = make();
    LogCapture log;
    run(model->start());
    EXPECT_EQ(model->phase(), Phase::idle);
    EXPECT_TRUE(sources.empty());
    EXPECT_TRUE(log.lines().isEmpty());
    run(model->stopForSleep());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(RecorderTest, UnreachableFolderDropsTheFinishedRecordingAndSaysWhy)
{
    auto model = make();
    // A finished recording comes first, so that the failing start has an old session to let go of.
    record(*model);
    run(model->stop());
    ASSERT_EQ(model->phase(), Phase::finished);
    // The path ends in a slash, and the failure below is expected to name the folder without it.
    folder = dir.filePath("not there/");
    folderCreated = false;
    LogCapture log;
    run(model->start());
    EXPECT_EQ(model->phase(), Phase::idle);
    // The new start gives up the earlier session even though it fails itself, so the page shows
    // the failure and not the old result.
    EXPECT_FALSE(model->session());
    ASSERT_TRUE(model->startFailure());
    EXPECT_EQ(*model->startFailure(), (StartFailure{StartFailure::Kind::folderUnreachable, dir.filePath("not there")}));
    EXPECT_EQ(log.count("Meetings folder cannot be reached: "), 1);
    EXPECT_TRUE(journal.read().isEmpty());
    model->clearFolderFailure();
    EXPECT_FALSE(model->startFailure());
}

// Each capture error becomes a failure the page can explain. An unavailable device is named by its
// listed name, or by its ID when it is not in the list; an error with a text of its own, "busy"
// here, shows that text instead.
TEST_F(RecorderTest, FailedStartsBecomeStartFailures)
{
    struct Case {
        CaptureError error;
        QString selected;
        StartFailure expected;
    };
    const Case cases[] = {
        {CaptureError::permissionDenied(), "b", {StartFailure::Kind::permissionDenied, {}}},
        {CaptureError::deviceNotFound(), "b", {StartFailure::Kind::deviceUnavailable, "Headset"}},
        {CaptureError::deviceNotFound(), "usb-9", {StartFailure::Kind::deviceUnavailable, "usb-9"}},
        {CaptureError::cannotUseDevice("busy"), "a", {StartFailure::Kind::deviceUnavailable, "busy"}},
    };
    for (const Case& k : cases) {
        prepareSource = [&](StubSource& s) { s.startResult = std::unexpected(k.error); };
        auto model = make();
        // No refreshDevices() follows, since that would replace the unlisted "usb-9" with a device
        // from the list.
        model->setSelectedDeviceID(k.selected);
        LogCapture log;
        run(model->start());
        EXPECT_EQ(model->phase(), Phase::idle);
        EXPECT_FALSE(model->session());
        EXPECT_FALSE(model->hasLiveTranscript());
        EXPECT_EQ(model->startFailure(), k.expected);
        EXPECT_EQ(log.count("Start failed: "), 1);
        EXPECT_TRUE(journal.read().isEmpty());
        // A failed start must leave no empty audio file behind, in the folder or in the journal.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << QDir(folder).entryList().join(' ').toStdString();
    }
    // The next start clears the failure.
    prepareSource = nullptr;
    auto model = make();
    prepareSource = [&](StubSource& s) { s.startResult = std::unexpected(CaptureError::permissionDenied()); };
    run(model->start());
    ASSERT_TRUE(model->startFailure());
    prepareSource = nullptr;
    auto next = model->start();
    // Checked before the start is driven on: the old failure goes as soon as a new attempt begins,
    // not when it succeeds.
    EXPECT_FALSE(model->startFailure());
    run(next);
    EXPECT_EQ(model->phase(), Phase::recording);
}

TEST_F(RecorderTest, StopForSleepKeepsTheReasonAndLogsTheOutcome)
{
    auto model = make();
    record(*model);
    // Created after the recording has begun, so the counts cover the messages of the stop alone.
    LogCapture log;
    run(model->stopForSleep());
    EXPECT_EQ(model->phase(), Phase::finished);
    EXPECT_FALSE(model->isStopping());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].stopped->reason, StopReason::sleep);
    EXPECT_EQ(log.count("The system goes to sleep; stopping the recording"), 1);
    // Logged when the stop is over. It tells from the log alone whether the recording was kept
    // when the computer went to sleep.
    EXPECT_EQ(log.count("Stop for sleep finished; files kept: true, JSON written: true"), 1);
    // Nothing is left to stop now.
    LogCapture after;
    run(model->stopForSleep());
    EXPECT_TRUE(after.lines().isEmpty());
}

TEST_F(RecorderTest, StopForQuitEndsARunningRecording)
{
    auto model = make();
    record(*model);
    // Begins a load that is never ended, so the test also shows that quitting does not wait for
    // the speech model.
    model->prepareSpeechModel();
    LogCapture log;
    auto quitting = model->stopForQuit();
    EXPECT_TRUE(model->isStopping());
    EXPECT_EQ(model->phase(), Phase::stopping);
    run(quitting);
    EXPECT_EQ(model->phase(), Phase::finished);
    EXPECT_FALSE(model->isStopping());
    ASSERT_EQ(saved.size(), 1u);
    // Unlike sleep, quitting is treated as a normal stop and leaves no reason.
    EXPECT_FALSE(saved[0].stopped->reason);
    EXPECT_TRUE(journal.read().isEmpty());
    EXPECT_EQ(log.count("The system goes to sleep"), 0);
}

// The sleep arrives while the start is still under way. Both futures have to complete, and
// afterwards no flag, failure or journal entry may be left over. Whether any audio was kept is not
// checked, because that depends on how far the start had come.
TEST_F(RecorderTest, StopForSleepWhileStartingWaitsForTheStart)
{
    auto model = make();
    auto starting = model->start();
    ASSERT_EQ(model->phase(), Phase::starting);
    auto stopping = model->stopForSleep();
    run(starting);
    run(stopping);
    EXPECT_FALSE(model->isStarting());
    EXPECT_FALSE(model->isStopping());
    EXPECT_FALSE(model->isBusy());
    EXPECT_FALSE(model->startFailure());
    EXPECT_TRUE(journal.read().isEmpty());
}

TEST_F(RecorderTest, CaptureFailureEndsTheRecordingByItself)
{
    auto model = make();
    record(*model);
    sources[0]->raise(AudioSourceEvent::failed(QStringLiteral("gone")));
    // Nobody called stop(), so there is no future to hand to run(). The loop moves the timer
    // itself on every check until the model has finished on its own.
    ASSERT_TRUE(test::waitUntil([&] {
        timer.advance(100ms);
        return model->phase() == Phase::finished;
    }));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].stopped->reason, StopReason::failed);
    EXPECT_TRUE(journal.read().isEmpty());
}

TEST_F(RecorderTest, MeetingRecordNotWrittenKeepsTheJournalEntry)
{
    auto model = make();
    model->setTitle(QStringLiteral("Kept"));
    // Switched on so that the test can see it reset even when saving fails.
    model->setRecordsCall(true);
    record(*model);
    const MeetingFiles files = model->session()->files();
    // A folder where the JSON should go: the atomic write cannot put its file there.
    ASSERT_TRUE(QDir().mkpath(files.json()));
    run(model->stop());
    // The obstacle has to go before the second model finishes the recording, as it would block
    // that write too. Removing a folder this way works only if it is empty.
    ASSERT_TRUE(QDir().rmdir(files.json()));
    EXPECT_EQ(model->phase(), Phase::finished);
    EXPECT_TRUE(model->session()->jsonWriteError());
    // A meeting without its record is not handed on. Its journal entry stays instead, so the
    // recording can still be finished later.
    EXPECT_TRUE(saved.empty());
    ASSERT_EQ(journal.read().size(), 1);
    EXPECT_EQ(journal.read()[0].stem, files.stem());
    EXPECT_EQ(model->title(), "");
    EXPECT_FALSE(model->recordsCall());

    // The next launch offers it, and finishing it hands it on.
    auto next = make();
    next->findInterrupted();
    ASSERT_EQ(next->interrupted().size(), 1);
    next->finishAllInterrupted();
    EXPECT_FALSE(next->interruptedFinishFailed());
    ASSERT_EQ(saved.size(), 1u);
    // The meeting was completed from its files and its journal entry, not by stopping a session,
    // so there is no stop outcome to pass on.
    EXPECT_FALSE(saved[0].stopped);
    EXPECT_FALSE(saved[0].title);
    EXPECT_TRUE(QFile::exists(files.json()));
}

TEST_F(RecorderTest, SwitchingTheMicrophoneMovesTheRecordingAndTheSelection)
{
    auto model = make();
    record(*model);
    ASSERT_EQ(model->selectedDeviceID(), "b");
    // Already the current device: no second source may be opened, since that would interrupt the
    // recording for nothing.
    model->switchDevice(QStringLiteral("b"));
    settle();
    EXPECT_EQ(sources.size(), 1u);
    // Plugged in after the model read its list. Switching to it must work without a refresh by the
    // caller, and the model's own list has three devices afterwards.
    devices.push_back({"c", "Conference", false});
    model->switchDevice(QStringLiteral("c"));
    // The selection follows only once the new microphone has taken over, so it is polled while the
    // timer moves.
    ASSERT_TRUE(test::waitUntil([&] {
        timer.advance(100ms);
        return model->selectedDeviceID() == "c";
    }));
    EXPECT_EQ(sources.size(), 2u);
    EXPECT_EQ(model->devices().size(), 3u);
    EXPECT_EQ(model->phase(), Phase::recording);
    run(model->stop());
    ASSERT_EQ(saved.size(), 1u);
}

TEST_F(RecorderTest, LiveTranscriptRunsWhenTheModelIsReady)
{
    auto transcriber = scripted();
    auto model = make(transcriber);
    makeReady(*model);
    record(*model);
    EXPECT_TRUE(model->hasLiveTranscript());
    EXPECT_TRUE(model->transcribesLive());
    ASSERT_EQ(journal.read().size(), 1);
    // Stored with the entry so that a recording cut short can still name the model that wrote its
    // live lines.
    EXPECT_EQ(journal.read()[0].liveModel, transcriber->modelInfo());
    run(model->stop());
    ASSERT_EQ(saved.size(), 1u);
    const QJsonObject json = QJsonDocument::fromJson(test::readFile(saved[0].files.json())).object();
    EXPECT_TRUE(json.contains("live"));
}

// The opposite order to the test above: the recording starts without a live transcript and gains
// one when the model has loaded. The journal entry, written at the start with no model, has to be
// updated at that moment.
TEST_F(RecorderTest, ModelReadyDuringARecordingAttachesTheLiveTranscript)
{
    auto transcriber = scripted();
    auto model = make(transcriber);
    record(*model);
    EXPECT_FALSE(model->hasLiveTranscript());
    makeReady(*model);
    EXPECT_TRUE(model->hasLiveTranscript());
    EXPECT_EQ(journal.read()[0].liveModel, transcriber->modelInfo());
    EXPECT_EQ(model->importBlocker(), ImportBlocker::recording);
    // The transcript now depends on the model's files, so they cannot be removed until the
    // recording ends.
    EXPECT_EQ(model->speechModelRemovalBlock(), ModelRemovalBlock::inUse);
    run(model->stop());
}

TEST_F(RecorderTest, SpeechModelLoads)
{
    struct Case {
        bool present;
        // Empty when no load is expected: a model that is not on disk goes straight to
        // notDownloaded.
        std::optional<Transcriber::Result<void>> load;
        ModelState state;
        const char* log;
    };
    const Case cases[] = {
        {false, std::nullopt, ModelState::notDownloaded(), nullptr},
        {true, Transcriber::Result<void>(), ModelState::ready(), nullptr},
        {true, std::unexpected(TranscriberError::modelMissing), ModelState::notDownloaded(),
         "Speech model not on this computer; it waits for the download button"},
        {true, std::unexpected(SpeechEngineError{SpeechEngineError::Kind::failed, "bad"}), ModelState::failed(),
         "Speech model does not load: SpeechEngineError VesmarCore.SpeechEngineError 0"},
    };
    for (const Case& k : cases) {
        hand->present = k.present;
        auto model = make();
        // The state is preparing even before anyone asks, so the page does not offer a download
        // before the model has been looked for.
        EXPECT_EQ(model->modelState(), ModelState::preparing());
        LogCapture log;
        model->prepareSpeechModel();
        if (k.load) {
            EXPECT_EQ(model->modelState(), ModelState::preparing());
            model->prepareSpeechModel(); // a second prepare while loading does nothing
            EXPECT_EQ(hand->loads, 1);
            // Progress is held between 0 and 1: -3 shows as 0.0 and 7 as 1.0. The NaN sent in
            // between must not upset the value that follows it.
            hand->progress(-3);
            ASSERT_TRUE(test::waitUntil([&] { return model->modelState() == ModelState::preparing(0.0); }));
            hand->progress(std::nan(""));
            hand->progress(7);
            ASSERT_TRUE(test::waitUntil([&] { return model->modelState() == ModelState::preparing(1.0); }));
            HandTranscriber::end(hand->loading, *k.load);
        }
        ASSERT_TRUE(test::waitUntil([&] { return model->modelState() == k.state; }));
        if (k.log) {
            EXPECT_EQ(log.count(QString::fromLatin1(k.log)), 1) << log.texts().join('\n').toStdString();
        }
        // All cases share one transcriber, so the count is reset for the next one to expect
        // exactly one load.
        hand->loads = 0;
    }
}

TEST_F(RecorderTest, SpeechModelDownloads)
{
    using R = Transcriber::Result<void>;
    struct Case {
        const char* name;
        // Begins with a model that is on disk but did not load, instead of with none at all.
        bool fromFailed;
        bool again;
        R download;
        // Whether the model is on disk when the download ends. This matters as much as the result:
        // a download that succeeds but leaves no model counts as failed, and a failed one may
        // leave the old model in place.
        bool presentAfter;
        bool cancel;
        std::optional<R> reload; // present when a load follows
        ModelState state;
    };
    const R refused = std::unexpected(TranscriberError::networkRefused);
    const R broken = std::unexpected(SpeechEngineError{SpeechEngineError::Kind::failed, "net"});
    const Case cases[] = {
        {"done", false, false, R(), true, false, R(), ModelState::ready()},
        {"done without the model", false, false, R(), false, false, std::nullopt, ModelState::notDownloaded(DownloadProblem::failed)},
        {"refused", false, false, refused, false, false, std::nullopt, ModelState::notDownloaded(DownloadProblem::refused)},
        {"failed", false, false, broken, false, false, std::nullopt, ModelState::notDownloaded(DownloadProblem::failed)},
        {"cancelled", false, false, R(), false, true, std::nullopt, ModelState::notDownloaded()},
        {"refused, old model kept", true, false, refused, true, false, std::nullopt, ModelState::failed(DownloadProblem::refused)},
        {"again failed, old model loads", true, true, broken, true, false, R(), ModelState::ready()},
        {"again failed, old model does not load", true, true, broken, true, false, broken, ModelState::failed(DownloadProblem::failed)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new transcriber for each case, so that counts, slots and the last progress callback
        // start empty. It has to be set before make(), which passes it to the model.
        hand = std::make_shared<HandTranscriber>();
        // Present means that prepareSpeechModel() starts a load, which is then made to fail;
        // absent means that it ends in notDownloaded.
        hand->present = k.fromFailed;
        auto model = make();
        model->prepareSpeechModel();
        if (k.fromFailed) {
            HandTranscriber::end(hand->loading, broken);
            ASSERT_TRUE(test::waitUntil([&] { return model->modelState() == ModelState::failed(); }));
        }
        if (!k.fromFailed) {
            model->downloadSpeechModel(true); // from notDownloaded only a plain download starts
            EXPECT_EQ(hand->downloads, 0);
        }
        model->downloadSpeechModel(k.again);
        ASSERT_EQ(model->modelState(), ModelState::downloading());
        // Neither a second download nor a load may begin while one download runs; the count below
        // stays at 1.
        model->downloadSpeechModel(k.again);
        model->prepareSpeechModel();
        EXPECT_EQ(hand->downloads, 1);
        EXPECT_EQ(hand->lastAgain, k.again);
        EXPECT_EQ(model->speechModelRemovalBlock(), ModelRemovalBlock::downloading);
        EXPECT_EQ(model->importBlocker(), ImportBlocker::modelDownloading);
        if (k.cancel)
            model->cancelSpeechModelDownload();
        // Set before the download ends, because the model looks at the disk when it learns the
        // result.
        hand->present = k.presentAfter;
        HandTranscriber::end(hand->downloading, k.download);
        if (k.reload) {
            // end() emptied this slot after any earlier load, so a filled one means the model has
            // begun loading after the download. If a repeated download fails while the old model
            // is there, this load decides the state: ready if it works, failed with the download
            // problem if it does not.
            ASSERT_TRUE(test::waitUntil([&] { return bool(hand->loading); }));
            HandTranscriber::end(hand->loading, *k.reload);
        }
        ASSERT_TRUE(test::waitUntil([&] { return model->modelState() == k.state; }));
    }
}

// Cancelling during a load does nothing: the load still ends in ready.
TEST_F(RecorderTest, CancelTouchesOnlyADownload)
{
    auto model = make();
    model->prepareSpeechModel();
    model->cancelSpeechModelDownload();
    HandTranscriber::end(hand->loading);
    ASSERT_TRUE(test::waitUntil([&] { return model->modelState() == ModelState::ready(); }));
}

TEST_F(RecorderTest, SpeechModelMovesToTheTrash)
{
    auto model = make();
    model->prepareSpeechModel();
    // A model being loaded is in use, so the answer comes at once as a finished future and nothing
    // is moved.
    auto blocked = model->moveSpeechModelToTrash({});
    ASSERT_TRUE(blocked.isFinished());
    EXPECT_EQ(blocked.result(), ModelRemovalFailure{ModelRemovalFailure::Blocked{ModelRemovalBlock::inUse}});
    HandTranscriber::end(hand->loading);
    ASSERT_TRUE(test::waitUntil([&] { return model->modelState() == ModelState::ready(); }));

    // An import uses the model too, and the model learns of it only through this callback.
    model->importIsRunning = [] { return true; };
    EXPECT_EQ(model->speechModelRemovalBlock(), ModelRemovalBlock::inUse);
    model->importIsRunning = [] { return false; };
    EXPECT_EQ(model->speechModelRemovalBlock(), std::nullopt);

    auto failing = model->moveSpeechModelToTrash({});
    // While the move runs the model is shown as preparing, so nothing can begin to use files that
    // are on their way out.
    EXPECT_EQ(model->modelState(), ModelState::preparing());
    // ELOOP is the system's error for symbolic links that cannot be followed; it is reported to
    // the user as the model being a link. The state then goes back to ready, since nothing was
    // moved.
    HandTranscriber::end(hand->trashing, std::unexpected(PosixError{ELOOP}));
    ASSERT_TRUE(test::waitForFuture(failing));
    EXPECT_EQ(failing.result(), ModelRemovalFailure{ModelRemovalFailure::IsLink{}});
    EXPECT_EQ(model->modelState(), ModelState::ready());

    auto moving = model->moveSpeechModelToTrash({});
    HandTranscriber::end(hand->trashing);
    ASSERT_TRUE(test::waitForFuture(moving));
    EXPECT_EQ(moving.result(), std::nullopt);
    // The transcriber still says the model is present at this point, so the state comes from the
    // successful move and not from another look at the disk.
    EXPECT_EQ(model->modelState(), ModelState::notDownloaded());
    EXPECT_EQ(model->importBlocker(), ImportBlocker::modelMissing);
    hand->present = false;
    auto none = model->moveSpeechModelToTrash({});
    // No slot is ended here: with no model on disk the removal fails by itself, and result() would
    // wait forever if a move had been started.
    EXPECT_EQ(none.result(), ModelRemovalFailure{ModelRemovalFailure::NotMoved{}});
    EXPECT_EQ(model->speechModelBytes(), 1234);
}

// The chosen application stays in the list even when it is not running, so the choice is not lost.
// Names are sorted with their numbers read as numbers: "App 2" comes before "App 10".
TEST_F(RecorderTest, CallApplicationsKeepAChoiceThatIsNotRunning)
{
    runningApps = {{"zoom", "Zoom"}, {"app10", "App 10"}};
    auto model = make();
    model->setCallScope(CallScope::app({"app2", "App 2"}));
    model->setRecordsCall(true);
    EXPECT_EQ(model->callApps(), (std::vector<CallApp>{{"app2", "App 2"}, {"app10", "App 10"}, {"zoom", "Zoom"}}));
    runningApps = {{"app2", "App Two"}};
    model->setRecordsCall(true); // already on: not listed again
    EXPECT_EQ(model->callApps().size(), 3u);
    // Switching off and on again reads the running applications anew.
    model->setRecordsCall(false);
    model->setRecordsCall(true);
    EXPECT_EQ(model->callApps(), runningApps);
    // The choice is matched by ID, so it takes over the name the running application has now.
    EXPECT_EQ(model->callScope(), CallScope::app({"app2", "App Two"}));
}

// A recording with the call opens a second source beside the microphone, and each leaves its own
// audio file. The option is switched off again after the meeting, unlike the language.
TEST_F(RecorderTest, CallRecordingUsesTheChosenScope)
{
    auto model = make();
    model->setRecordsCall(true);
    record(*model);
    ASSERT_EQ(callSources.size(), 1u);
    callSources[0]->push(tone(16000, 0.5f));
    settle();
    run(model->stop());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(QFile::exists(saved[0].files.callAudio()));
    EXPECT_TRUE(QFile::exists(saved[0].files.micAudio()));
    EXPECT_FALSE(model->recordsCall());
}

TEST_F(RecorderTest, RenamesAndDeletionsMoveThePerMeetingState)
{
    auto model = make();
    record(*model);
    const MeetingFiles running = model->session()->files();
    model->forgetMeeting(running); // being recorded: nothing changes
    EXPECT_EQ(model->phase(), Phase::recording);
    run(model->stop());
    const MeetingFiles old = model->session()->files();
    // Nothing is moved on disk here: the model is only told of a rename and has to carry its own
    // state over to the new files.
    const MeetingFiles renamed(folder, old.stem() + "_x");
    model->followRename(MeetingFiles(folder + "/", old.stem()), renamed);
    EXPECT_EQ(model->session()->files(), renamed);
    EXPECT_EQ(model->outcome()->files, renamed);
    // Forgetting the finished meeting closes its page, so the model returns to idle.
    model->forgetMeeting(renamed);
    EXPECT_EQ(model->phase(), Phase::idle);
}

// MARK: interrupted recordings through the model

class RecorderInterrupted : public RecorderTest {
protected:
    // Leaves what a crash leaves: audio on disk and a journal entry, but no meeting record. The
    // language is plain text so that a test can list one the model does not know. The journal is
    // checked with EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    MeetingFiles cutShort(const QString& stem, const QString& language, qint64 samples = 1600)
    {
        QDir().mkpath(folder);
        const MeetingFiles f(folder, stem);
        test::writeFile(f.audio(), test::appWav(samples));
        EXPECT_TRUE(journal.add(RecordingJournal::Entry::of(f, clock.now(), language, std::nullopt, QStringLiteral("T"))));
        return f;
    }
};

// A recording started while the list is damaged part-way lists itself with what the list
// still holds whole; the recordings listed after the break are offered at the next launch
// all the same, found from their files as a launch finds them when the list is damaged.
TEST_F(RecorderInterrupted, ARecordingStartedOnAListDamagedPartWayLeavesTheRestOffered)
{
    const MeetingFiles whole = cutShort("2026-12-03_0900", "pl");
    const MeetingFiles cut = cutShort("2026-12-03_1000", "pl");
    QByteArray list = test::readFile(journal.path);
    // The first closing brace ends the first entry and the next opening brace begins the second.
    // Cutting 30 bytes after that leaves the first entry whole and the second broken.
    list.truncate(list.indexOf('{', list.indexOf('}')) + 30); // a break in the second entry
    test::writeFile(journal.path, list);
    auto model = make();
    record(*model);
    const MeetingFiles recording = model->session()->files();

    // The next launch, after a crash.
    auto next = make();
    // The first model is still recording, which to this second one looks like a crash: the files
    // and the entry are there, the record is not.
    next->findInterrupted();
    QStringList offered;
    for (const InterruptedRecording& r : next->interrupted())
        offered.append(r.entry.stem);
    // Entries from the list and those found from files may come in any order. Sorted by name, the
    // two of 3 December come before the recording of the 4th.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{whole.stem(), cut.stem(), recording.stem()}));
    run(model->stop());
}

TEST_F(RecorderInterrupted, FinishingAllGoesOnAfterAFailure)
{
    const MeetingFiles a = cutShort("a", "pl");
    const MeetingFiles b = cutShort("b", "en");
    // b had a live transcript whose draft cannot be read.
    auto withLive = journal.read()[1];
    withLive.liveModel = MeetingRecord::Model("Live", "MIT", "M");
    // The entry is for a recording already listed, so it replaces the old one and the count below
    // stays at three.
    ASSERT_TRUE(journal.add(withLive));
    // A folder in place of the draft makes reading it fail, and with it the finishing of b.
    ASSERT_TRUE(QDir().mkpath(b.liveDraft()));
    const MeetingFiles c = cutShort("c", "xx");
    auto model = make();
    LogCapture log;
    model->findInterrupted();
    ASSERT_EQ(model->interrupted().size(), 3);
    EXPECT_EQ(log.count("Interrupted recordings found: 3"), 1);
    model->finishAllInterrupted();
    EXPECT_TRUE(model->interruptedFinishFailed());
    // The failed one leaves the page as well, so the user is not held up by it. Its journal entry
    // remains, and that is what brings it back on a later search.
    EXPECT_TRUE(model->interrupted().isEmpty());
    EXPECT_EQ(model->finishedInterrupted(), (QList<MeetingFiles>{a, c}));
    // Counts the two recordings whose files changed, a and c, and not the failed b.
    EXPECT_EQ(model->meetingFilesChanged(), 2);
    // The unknown language is finished but not handed on.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].files, a);
    EXPECT_EQ(saved[0].language, TranscriptLanguage::pl);
    EXPECT_EQ(saved[0].plan, MeetingExtractsPlan{});
    EXPECT_EQ(log.count("A finished recording has a language Vesmar does not know; no final pass is queued"), 1);
    EXPECT_EQ(log.count("Cannot finish an interrupted recording: PosixError POSIX 21"), 1);
    EXPECT_EQ(journal.read().size(), 1);
    // Offered again at the next launch.
    model->dismissInterrupted();
    model->findInterrupted();
    EXPECT_EQ(model->interrupted().size(), 1);
}

TEST_F(RecorderInterrupted, AFinishedRecordingHandsOnTheGoalAndExtractsTypedBeforeTheCrash)
{
    // What the recorder page held when the recording was cut short.
    auto model = make();
    model->setTitle(QStringLiteral("Kill call"));
    model->setGoal(QStringLiteral("Cel rozmowy"));
    model->setChosenExtracts(QStringList{"summary", "zadania"});
    record(*model);
    // Changed after the start, so this text can reach the next launch only if the journal is
    // updated during the recording.
    model->setGoal(QStringLiteral("Cel rozmowy i zadania"));
    const MeetingFiles files = model->session()->files();

    // The next launch finds the entry as the crash left it.
    auto next = make();
    next->findInterrupted();
    ASSERT_EQ(next->interrupted().size(), 1);
    next->finishAllInterrupted();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].files, files);
    EXPECT_EQ(saved[0].plan.goal, "Cel rozmowy i zadania");
    // As in the journal, the Polish "zadania" has become the key "tasks", while "summary" was a
    // key already.
    EXPECT_EQ(saved[0].plan.chosen, (QStringList{"summary", "tasks"}));
    const auto record = MeetingRecord::read(files.json());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, "Kill call");
    run(model->stop());
}

TEST_F(RecorderInterrupted, FinishingOneFromItsPage)
{
    const MeetingFiles a = cutShort("a", "pl");
    auto model = make();
    model->findInterrupted();
    // Saved in the meantime: the page learns it is no longer interrupted.
    test::writeFile(a.json(), "{}");
    LogCapture log;
    model->finishInterrupted(MeetingFiles(folder + "/", "a"));
    EXPECT_EQ(model->finishProblem(a), FinishProblem::notInterrupted);
    EXPECT_TRUE(model->interrupted().isEmpty());
    // Nothing was finished, yet the counter goes up, because the model now knows that the
    // meeting's files are not what it had thought.
    EXPECT_EQ(model->meetingFilesChanged(), 1);
    EXPECT_EQ(log.count("A recording chosen for finishing is no longer interrupted"), 1);
    // The record that appeared in the meantime must not be overwritten.
    EXPECT_EQ(test::readFile(a.json()), "{}");

    const MeetingFiles renamed(folder, "a_renamed");
    // The problem is kept by meeting, so it has to move with the rename or the page under the new
    // name would not show it.
    model->followRename(a, renamed);
    EXPECT_FALSE(model->finishProblem(a));
    EXPECT_EQ(model->finishProblem(renamed), FinishProblem::notInterrupted);
    model->clearFinishProblem(renamed);
    EXPECT_FALSE(model->finishProblem(renamed));

    const MeetingFiles b = cutShort("b", "de");
    // No search has found b: finishing from a meeting's own page looks at the recording itself and
    // does not need it in the list of interrupted ones.
    model->finishInterrupted(b);
    EXPECT_FALSE(model->finishProblem(b));
    EXPECT_EQ(model->finishedInterrupted(), QList<MeetingFiles>{b});
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].language, TranscriptLanguage::de);
}

// The live draft is the only place the live lines of a recording cut short are kept: finishing
// the recording keeps them whether its entry in the list survived the crash or was found again
// from its files. Without a draft the live transcript never ran, and the meeting has none.
TEST_F(RecorderInterrupted, FinishingKeepsTheLiveLinesWhateverBecameOfTheList)
{
    enum class List { kept, removed, cutInTheEntry };
    struct Case {
        const char* name;
        List list;
        bool draft;
    };
    const Case cases[] = {
        {"list kept", List::kept, true},
        {"list removed", List::removed, true},
        {"list cut in the entry", List::cutInTheEntry, true},
        {"list removed, no draft", List::removed, false},
    };
    const QString stem = QStringLiteral("2026-12-03_0900_Plan");
    // Hides the fixture's member of the same name within this test; make() still passes the
    // member, whose model info is equal.
    const MeetingRecord::Model hand = HandTranscriber().modelInfo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all the cases, so the files and the list of the case before
        // are removed first.
        QDir(folder).removeRecursively();
        QFile::remove(journal.path);
        // Three seconds of audio. The length matters below, where it gives the last live line its
        // end.
        const MeetingFiles f = cutShort(stem, "en", 3 * 16000);
        if (c.draft) {
            ASSERT_TRUE(journal.setLiveModel(hand, f));
            test::writeFile(f.liveDraft(), "# Plan \xe2\x80\x94 2026-12-03 09:00\n\n_Live draft._\n\n"
                                           "**[0:00:00]** Hello\n\n**[0:00:02]** there\n\n");
        }
        if (c.list == List::removed) {
            ASSERT_TRUE(QFile::remove(journal.path));
        }
        // The first 30 bytes end inside the only entry, so nothing whole is left to read.
        if (c.list == List::cutInTheEntry)
            test::writeFile(journal.path, test::readFile(journal.path).left(30));

        auto model = make();
        model->findInterrupted();
        ASSERT_EQ(model->interrupted().size(), 1);
        model->finishInterrupted(f);
        EXPECT_FALSE(model->finishProblem(f));
        const auto record = MeetingRecord::read(f.json());
        ASSERT_TRUE(record);
        if (!c.draft) {
            EXPECT_FALSE(record->live);
            continue;
        }
        EXPECT_TRUE(record->live) << "the live lines are lost";
        if (!record->live)
            continue;
        // When the list is lost, the entry that named the model is lost with it, yet the record
        // must still name one.
        EXPECT_EQ(record->live->model, hand);
        // The draft holds only starting times. Each line ends where the next begins, and the last
        // one ends with the audio: 0 to 2 seconds, then 2 to 3.
        EXPECT_EQ(record->live->segments, (QList<Segment>{{0, 2, "Hello"}, {2, 3, "there"}}));
        EXPECT_EQ(record->live->incomplete, "interrupted");
    }
}

// While a recording runs, its own entry is in the journal too and would look interrupted, so the
// search finds nothing. After the stop that entry is gone and only the older one is offered.
TEST_F(RecorderInterrupted, NothingIsOfferedWhileRecording)
{
    cutShort("a", "pl");
    auto model = make();
    record(*model);
    model->findInterrupted();
    EXPECT_TRUE(model->interrupted().isEmpty());
    run(model->stop());
    model->findInterrupted();
    EXPECT_EQ(model->interrupted().size(), 1);
}

TEST_F(RecorderInterrupted, WithoutAJournalNothingIsFound)
{
    // Has to be set before make(), which decides there whether the model gets a journal. The entry
    // written below then exists on disk, but the model has no way to it, and recording and saving
    // still work.
    withJournal = false;
    cutShort("a", "pl");
    auto model = make();
    model->findInterrupted();
    EXPECT_TRUE(model->interrupted().isEmpty());
    record(*model);
    run(model->stop());
    EXPECT_EQ(saved.size(), 1u);
}

} // namespace
} // namespace vesmar
