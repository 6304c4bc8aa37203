#include "RenderSupport.h"
#include "PresenterFixture.h"

#include "app/MainWindowPresenter.h"
#include "app/QuitFlow.h"
#include "base/Tasks.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "meetings/MeetingTitleEditor.h"
#include "notifications/MeetingNotifier.h"

#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// The system shows no alerts, so ready events become ready notices in the window.
// Answers a detection when the test says so.
class StubOllama final : public OllamaService {
public:
    mutable QPromise<OllamaDetection> answer;
    mutable int asked = 0;
    QFuture<OllamaDetection> detect() const override
    {
        ++asked;
        answer.start();
        return answer.future();
    }
    QFuture<std::expected<void, OllamaPullFailure>> pull(const QString&, OllamaProgressCallback,
                                                         CancellationToken) const override
    {
        return readyFuture(std::expected<void, OllamaPullFailure>());
    }
};

MeetingFiles meeting(const QString& stem)
{
    return MeetingFiles(QStringLiteral("/home/anna/Documents/Vesmar"), stem);
}

struct Window {
    PresenterServices services;
    StubRecorder recorder;
    test::NoAlerts client;
    MeetingNotifier notifier{client, [] { return MeetingNotifier::Switches{}; },
                             [](const MeetingFiles& files) {
                                 return NotifiedMeeting{files, QStringLiteral("Release planning"),
                                                        QDateTime(QDate(2026, 1, 15), QTime(9, 30), Qt::UTC)};
                             }};
    StubOllama ollama;
    std::unique_ptr<MainWindowPresenter> window;
    std::unique_ptr<SidebarPresenter> sidebar;

    explicit Window(StubRecorder::State state = idleState())
    {
        recorder.state = std::move(state);
        window = std::make_unique<MainWindowPresenter>(
            recorder, services.settings, services.library, services.clock, QTimeZone::utc(),
            MainWindowPresenter::Services{.notifier = &notifier, .ollama = &ollama});
        sidebar = std::make_unique<SidebarPresenter>(*window, recorder, services.settings, services.library,
                                                     QTimeZone::utc(), SidebarPresenter::Services{.notifier = &notifier});
    }

    QString noticeId(int index) const
    {
        const QVariantList buttons = sidebar->readyNotices()[index].toMap()["items"].toList()[1].toMap()["buttons"].toList();
        return buttons[0].toMap()["argument"].toString();
    }

    void ready(const QString& stem, bool extracts = false)
    {
        if (extracts)
            notifier.extractsReady(meeting(stem), {ExtractDefinition::summary()});
        else
            notifier.transcriptReady(meeting(stem));
        ASSERT_TRUE(waitUntil([&] { return !notifier.isDelivering(); }));
    }
};

TEST(MainWindowNotices, ReadyNoticesShowNewestFirstAndOpenTheirPlace)
{
    Window w;
    w.ready("a");
    w.ready("b", true);
    ASSERT_EQ(w.sidebar->readyNotices().size(), 2);
    EXPECT_TRUE(w.noticeId(0).endsWith("/b"));
    EXPECT_TRUE(w.noticeId(1).endsWith("/a"));
    EXPECT_EQ(noticeActions(w.sidebar->readyNotices()[0]), (QStringList{"open", "dismiss"}));

    // Opening the extracts notice selects the meeting and asks its page for the extracts.
    w.sidebar->actOnNotice("open", w.noticeId(0));
    EXPECT_EQ(w.window->selectionKey(), QStringLiteral("meeting:b"));
    EXPECT_EQ(w.window->pageRequestPlace(), QStringLiteral("extracts"));
    EXPECT_EQ(w.notifier.openRequest(), std::nullopt); // handled
    ASSERT_EQ(w.sidebar->readyNotices().size(), 1);

    // Another item drops the page request; coming back does not repeat it.
    w.window->selectKey(QStringLiteral("recorder"));
    w.window->selectKey(QStringLiteral("meeting:b"));
    EXPECT_EQ(w.window->pageRequestPlace(), QString());

    // Opening a meeting's page from the sidebar removes its notices; dismissing removes them too.
    w.window->selectKey(QStringLiteral("meeting:a"));
    EXPECT_TRUE(w.sidebar->readyNotices().isEmpty());
    w.ready("c");
    w.sidebar->actOnNotice("dismiss", w.noticeId(0));
    EXPECT_TRUE(w.sidebar->readyNotices().isEmpty());
    EXPECT_EQ(w.window->selectionKey(), QStringLiteral("meeting:a"));
}

TEST(MainWindowNotices, AClickBeforeTheWindowShowedIsCarriedOutWhenItShows)
{
    Window w;
    w.notifier.openFromNotification(meeting("a"), MeetingPlace::transcript);
    EXPECT_EQ(w.window->selectionKey(), QStringLiteral("meeting:a")); // the window exists: at once
    w.window->selectKey(QStringLiteral("recorder"));

    Window later;
    later.window.reset();
    later.notifier.openFromNotification(meeting("b"), MeetingPlace::transcript);
    later.window = std::make_unique<MainWindowPresenter>(
        later.recorder, later.services.settings, later.services.library, later.services.clock, QTimeZone::utc(),
        MainWindowPresenter::Services{.notifier = &later.notifier});
    EXPECT_EQ(later.window->selectionKey(), QStringLiteral("recorder"));
    later.window->shown();
    EXPECT_EQ(later.window->selectionKey(), QStringLiteral("meeting:b"));
    EXPECT_EQ(later.window->pageRequestPlace(), QStringLiteral("transcript"));
    EXPECT_EQ(later.notifier.openRequest(), std::nullopt);
}

TEST(MainWindowNotices, TheOllamaOfferWaitsForTheOtherSheets)
{
    struct Case {
        const char* name;
        OllamaDetection detection;
        bool interrupted;
        bool offered; // once the other sheets are gone
    };
    const Case cases[] = {
        {"running", {OllamaDetection::Running{}}, false, true},
        {"not running", {OllamaDetection::NotRunning{}}, false, true},
        {"not found", {OllamaDetection::NotFound{}}, false, false},
        {"after the interrupted recordings", {OllamaDetection::Running{}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = idleState();
        if (c.interrupted)
            state.interrupted = {InterruptedRecording{}};
        Window w(state);
        w.window->shown();
        EXPECT_EQ(w.ollama.asked, 1);
        w.ollama.answer.addResult(c.detection);
        w.ollama.answer.finish();
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return !c.offered || w.window->showingOllamaOffer() || c.interrupted; }));
        if (c.interrupted) {
            EXPECT_FALSE(w.window->showingOllamaOffer());
            w.recorder.state.interrupted.clear();
            w.recorder.setState(w.recorder.state);
        }
        EXPECT_EQ(w.window->showingOllamaOffer(), c.offered);
    }

    // Declined: never offered again; closed: offered the next time the window shows.
    Window w;
    w.window->shown();
    w.ollama.answer.addResult(OllamaDetection{OllamaDetection::Running{}});
    w.ollama.answer.finish();
    ASSERT_TRUE(waitUntil([&] { return w.window->showingOllamaOffer(); }));
    w.window->closeOllamaOffer();
    EXPECT_FALSE(w.window->showingOllamaOffer());
    EXPECT_TRUE(w.services.settings.offersOllama());
    w.window->declineOllama();
    EXPECT_FALSE(w.services.settings.offersOllama());
    w.window->shown();
    EXPECT_EQ(w.ollama.asked, 1);
}

struct NoWork final : MeetingTitleEditor::Recorder, MeetingTitleEditor::FinalPasses {
    bool isRecording(const MeetingFiles&) const override { return false; }
    void followRename(const MeetingFiles&, const MeetingFiles&) override {}
    bool usesFiles(const MeetingFiles&) const override { return false; }
    std::expected<void, QString> recordRename(const MeetingFiles&, const MeetingFiles&) override { return {}; }
    void clearRename(const MeetingFiles&) override {}
    void setOnPassEnded(MeetingTitleEditor::PassEnded) override {}
};

TEST(MainWindowReactions, TheSelectedMeetingFollowsItsRename)
{
    PresenterServices services;
    StubRecorder recorder;
    recorder.state = idleState();
    NoWork work;
    MeetingTitleEditor titles(work, work, nullptr);
    MainWindowPresenter window(recorder, services.settings, services.library, services.clock, QTimeZone::utc(),
                               MainWindowPresenter::Services{.titles = &titles});
    window.selectKey(QStringLiteral("meeting:a"));
    titles.followMove(meeting("b"), meeting("b2")); // another meeting: the selection stays
    titles.followMove(meeting("a"), meeting("a2"));
    ASSERT_TRUE(waitUntil([&] { return window.selectionKey() == QStringLiteral("meeting:a2"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.selectionKey(), QStringLiteral("meeting:a2"));
}

TEST(QuitFlow, WaitsForNotificationsInFlightAfterAStop)
{
    StubRecorder recorder;
    recorder.state = recordingState();
    int terminated = 0;
    int asked = 0;
    QuitFlow quit(recorder, [&] { ++terminated; });
    // Still delivering for the first three looks.
    quit.isDelivering = [&] { return ++asked <= 3; };
    quit.requestQuit();
    ASSERT_TRUE(waitUntil([&] { return terminated == 1; }));
    EXPECT_EQ(asked, 4);

    // Deliveries that never end are given up after 20 rounds.
    StubRecorder stuck;
    stuck.state = recordingState();
    int stuckTerminated = 0;
    int looks = 0;
    QuitFlow endless(stuck, [&] { ++stuckTerminated; });
    endless.isDelivering = [&] { ++looks; return true; };
    endless.requestQuit();
    ASSERT_TRUE(waitUntil([&] { return stuckTerminated == 1; }));
    EXPECT_EQ(looks, 20);
}

} // namespace
} // namespace vesmar
