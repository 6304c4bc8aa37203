#include "PresenterFixture.h"

#include "app/MainWindowPresenter.h"
#include "app/QuitFlow.h"
#include "app/SystemEvents.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

struct Window {
    PresenterServices services;
    StubRecorder recorder;
    QStringList revealed;
    bool revealFails = false; // nothing shows the files: the failure is reported
    std::unique_ptr<MainWindowPresenter> window;

    explicit Window(StubRecorder::State state)
    {
        recorder.state = std::move(state);
        window = std::make_unique<MainWindowPresenter>(
            recorder, services.settings, services.library, services.clock, QTimeZone::utc(),
            MainWindowPresenter::Services{.revealFiles = [this](const QStringList& paths, std::function<void()> failed) {
                revealed = paths;
                if (revealFails)
                    failed();
            }});
    }
};

TEST(MainWindow, RoutesAndTitlesBySelection)
{
    Window w(idleState());
    struct Case {
        QString key;
        QString page;
        QString title;
    };
    const Case cases[] = {
        {"recorder", "recorder", "sidebar.newRecording"},
        {"importer", "importer", "import.heading"},
        {"recordings", "recordings", "space.title"},
        {"", "recorder", "Vesmar"},
        // Not loaded yet: an empty detail; the product name as title.
        {"meeting:2026-01-15 09.30", "", "Vesmar"},
    };
    for (const Case& c : cases) {
        w.window->selectKey(c.key);
        EXPECT_EQ(w.window->selectionKey(), c.key);
        EXPECT_EQ(w.window->page(), c.page) << c.key.toStdString();
        EXPECT_EQ(w.window->title(), c.title) << c.key.toStdString();
    }
    // Once the library has loaded, a meeting it does not list is gone.
    w.window->shown();
    ASSERT_TRUE(waitUntil([&] { return w.services.library.hasLoaded(); }));
    EXPECT_EQ(w.window->page(), QStringLiteral("gone"));
    EXPECT_EQ(w.window->pageTitle(), QStringLiteral("meeting.gone"));
}

TEST(MainWindow, AStartingRecordingBringsTheRecorderPageForward)
{
    Window w(idleState());
    w.window->selectKey(QStringLiteral("recordings"));
    auto starting = w.recorder.state;
    starting.phase = RecorderPhase::starting;
    w.recorder.setState(starting);
    EXPECT_EQ(w.window->selectionKey(), QStringLiteral("recorder"));
}

TEST(MainWindow, ConsentComesBeforeTheFirstRecording)
{
    auto state = idleState();
    state.consentConfirmedAt.reset();
    Window w(state);
    QSignalSpy sheets(w.window.get(), &MainWindowPresenter::sheetsChanged);

    w.window->startRecording();
    EXPECT_TRUE(w.window->showingConsent());
    EXPECT_FALSE(w.recorder.calls.contains("start"));
    w.window->cancelConsent();
    EXPECT_FALSE(w.window->showingConsent());
    EXPECT_FALSE(w.recorder.calls.contains("start"));

    w.window->startRecording();
    w.window->confirmConsentAndRecord();
    EXPECT_FALSE(w.window->showingConsent());
    EXPECT_EQ(w.recorder.calls, QStringList({"confirmConsent", "start"}));

    // The next start goes straight to the recorder.
    w.window->startRecording();
    EXPECT_FALSE(w.window->showingConsent());
    EXPECT_EQ(w.recorder.calls.count("start"), 2);
}

TEST(MainWindow, InterruptedRecordingsAreOfferedUntilAnswered)
{
    auto state = idleState();
    RecordingJournal::Entry entry;
    entry.folder = QStringLiteral("/home/anna/Documents/Vesmar");
    entry.stem = QStringLiteral("2026-01-14 16.00");
    entry.startedAt = QDateTime(QDate(2026, 1, 14), QTime(16, 0), Qt::UTC);
    state.interrupted = {InterruptedRecording{entry, 125}, InterruptedRecording{entry, 3725}};
    state.interrupted[1].entry.stem = QStringLiteral("2026-01-13 10.00");

    Window w(state);
    EXPECT_TRUE(w.window->showingInterrupted());
    EXPECT_EQ(w.window->interruptedTitle(), QStringLiteral("interrupted.titleMany"));
    EXPECT_EQ(w.window->interruptedLines().size(), 2);
    w.window->showInterrupted();
    EXPECT_EQ(w.revealed, QStringList({entry.folder + "/2026-01-14 16.00.wav", entry.folder + "/2026-01-13 10.00.wav"}));
    EXPECT_TRUE(w.window->showingInterrupted()) << "showing the files leaves the offer open";
    EXPECT_EQ(w.window->interruptedRevealProblem(), QString());
    w.revealFails = true;
    w.window->showInterrupted();
    EXPECT_EQ(w.window->interruptedRevealProblem(), QStringLiteral("files.openFailed")) << "nothing showed them";
    w.revealFails = false;
    w.window->showInterrupted();
    EXPECT_EQ(w.window->interruptedRevealProblem(), QString());
    w.window->finishInterruptedLater();
    EXPECT_FALSE(w.window->showingInterrupted());

    Window finish(state);
    finish.window->finishInterrupted();
    EXPECT_FALSE(finish.window->showingInterrupted());
    EXPECT_EQ(finish.recorder.state.finishedInterrupted.size(), 2);
}

TEST(QuitFlow, QuitsAtOnceUnlessARecordingIsBusy)
{
    for (RecorderPhase phase : {RecorderPhase::idle, RecorderPhase::finished}) {
        StubRecorder recorder;
        recorder.state.phase = phase;
        int terminated = 0;
        QuitFlow quit(recorder, [&] { ++terminated; });
        quit.requestQuit();
        EXPECT_EQ(terminated, 1);
        EXPECT_FALSE(recorder.calls.contains("stopForQuit"));
    }
}

TEST(QuitFlow, StopsAndSavesFirstAndShowsProblems)
{
    StubRecorder recorder;
    recorder.state = recordingState();
    QPromise<void> stopping;
    recorder.onStopForQuit = [&] { return stopping.future(); };
    int terminated = 0;
    QuitFlow quit(recorder, [&] { ++terminated; });

    quit.requestQuit();
    quit.requestQuit(); // a second quit while the first runs does nothing
    EXPECT_EQ(recorder.calls.count("stopForQuit"), 1);
    EXPECT_EQ(terminated, 0);

    // The stop ends with a failed live transcript: the problems are shown, then the app ends.
    recorder.state.phase = RecorderPhase::finished;
    recorder.state.session->transcriptFailure = TranscriptFailure::engineFailed(QStringLiteral("x"));
    stopping.start();
    stopping.finish();
    ASSERT_TRUE(waitUntil([&] { return !quit.problems().isEmpty(); }));
    EXPECT_EQ(quit.problems(), QStringLiteral("transcript.stoppedDuring"));
    EXPECT_EQ(terminated, 0);
    quit.problemsSeen();
    EXPECT_EQ(terminated, 1);
}

TEST(QuitFlow, ProblemLines)
{
    SessionFacts session;
    EXPECT_EQ(quitProblemsText(session), std::nullopt);

    // A live file that was not written, with the JSON written, is no problem at quit.
    session.transcriptFailure = TranscriptFailure::liveFileNotWritable(QStringLiteral("disk"));
    EXPECT_EQ(quitProblemsText(session), std::nullopt);

    session.transcriptFailure = TranscriptFailure::finishTimedOut();
    session.outcome = RecordingOutcome{MeetingFiles(QStringLiteral("/m"), QStringLiteral("s")), 10, {}};
    EXPECT_EQ(quitProblemsText(session), QStringLiteral("transcript.finishTimedOut\ntranscript.inJSONSoFar"));

    session.jsonWriteError = MeetingJSON::Failure{MeetingJSON::Failure::Kind::writeFailed, ENOSPC, {}};
    session.recordingError = RecordingError::wavWrite(QStringLiteral("full"));
    EXPECT_EQ(quitProblemsText(session),
              QStringLiteral("recording.wavFailed\nfiles.jsonFailed\ntranscript.finishTimedOut"));
}

// A system sleep whose locks and notices the test drives.
class TestSleep final : public SystemSleep {
public:
    struct Lock final : SleepLock {
        explicit Lock(int& held) : held_(held) { ++held_; }
        ~Lock() override { release(); }
        void release() override
        {
            if (!released_)
                --held_;
            released_ = true;
        }
        int& held_;
        bool released_ = false;
    };
    int held = 0;
    std::expected<std::unique_ptr<SleepLock>, SleepHoldFailure> delaySleep(const QString&) override
    {
        return std::make_unique<Lock>(held);
    }
    void sleepNow() { Q_EMIT aboutToSleep(); }
};

TEST(SleepWatch, HoldsSleepWhileBusyAndStopsTheRecordingBeforeSleep)
{
    StubRecorder recorder;
    TestSleep sleep;
    QtSessionTimer timer;
    QPromise<void> stopping;
    recorder.onStopForSleep = [&] { return stopping.future(); };
    SleepWatch watch(recorder, sleep, timer);
    EXPECT_EQ(sleep.held, 0);

    // Idle: sleep goes on at once and nothing is stopped.
    sleep.sleepNow();
    EXPECT_FALSE(recorder.calls.contains("stopForSleep"));

    recorder.setState(recordingState());
    EXPECT_EQ(sleep.held, 1);
    sleep.sleepNow();
    EXPECT_TRUE(recorder.calls.contains("stopForSleep"));
    EXPECT_EQ(sleep.held, 1) << "held until the stop ended";
    stopping.start();
    stopping.finish();
    ASSERT_TRUE(waitUntil([&] { return sleep.held == 0; }));

    auto finished = recorder.state;
    finished.phase = RecorderPhase::finished;
    recorder.setState(finished);
    EXPECT_EQ(sleep.held, 0);
}

} // namespace
} // namespace vesmar
