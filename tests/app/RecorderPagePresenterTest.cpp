/*
 * Checks what the recorder page shows and accepts for a given recorder state. A Page puts the
 * state into a stub recorder, builds a real presenter over it and keeps what the presenter asks of
 * the window through callbacks. State goes in and comes out as variant lists and flags; commands
 * go the other way and are checked in the stub's state, its call log or the Page's counters.
 * Expected texts are text keys, except in the saved-folder test, which loads English and removes
 * it again. Arrival of notices depends on order, so that test drives one Page through a chain of
 * states.
 */
#include "PresenterFixture.h"

#include "pages/recorder/RecorderPagePresenter.h"
#include "texts/Formats.h"
#include "texts/Texts.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace vesmar {
namespace {

using namespace test;

// The callbacks given to the presenter capture this Page, so it has to stay at the address where
// it was built. The presenter is the last member and so is destroyed first, while the recorder and
// the settings it was given still exist. In a call such as Page(state).page->notices() the
// temporary lives until the end of the full expression, long enough for the list to be taken.
struct Page {
    PresenterServices services;
    StubRecorder recorder;
    int starts = 0;
    QStringList revealed;
    bool revealFails = false; // nothing shows the files: the failure is reported
    bool soundSettingsOpen = true;
    std::unique_ptr<RecorderPagePresenter> page;

    explicit Page(StubRecorder::State state)
    {
        // The state goes in before the presenter is made, so the presenter starts out with it.
        // Notices of this state are therefore those the page opens with, not a later change.
        recorder.state = std::move(state);
        page = std::make_unique<RecorderPagePresenter>(
            recorder, services.settings,
            RecorderPagePresenter::Actions{.start = [this] { ++starts; },
                                           .revealFiles = [this](const QStringList& paths, std::function<void()> failed) {
                                               revealed = paths;
                                               // The failure is reported before the callback
                                               // returns, so a test can look for the warning
                                               // directly after act(). The flag is read at the time
                                               // of the call, which lets a test turn failure on and
                                               // off on a page that already exists.
                                               if (revealFails)
                                                   failed();
                                           },
                                           .openSoundSettings = [this] { return soundSettingsOpen; }});
    }
};

TEST(RecorderPage, FormListsMicrophonesAndCallSources)
{
    Page idle(idleState());
    const QVariantList microphones = idle.page->microphones();
    ASSERT_EQ(microphones.size(), 2);
    EXPECT_EQ(microphones[0].toMap()["label"].toString(), QStringLiteral("main.defaultDevice"));
    EXPECT_EQ(microphones[1].toMap()["label"].toString(), headset().name);
    // Index 0 is the entry for the default device; connected devices follow, so choosing 1 stores
    // the headset's id in the recorder.
    EXPECT_EQ(idle.page->microphoneIndex(), 0);
    idle.page->chooseMicrophone(1);
    EXPECT_EQ(idle.recorder.state.selectedDeviceID, headset().id);

    // Whole computer, a divider, then the applications.
    const QVariantList sources = idle.page->callSources();
    // The divider takes up an index like a real entry. With two applications the list is whole
    // computer 0, divider 1, applications 2 and 3, so choosing 3 has to give callApps[1], an
    // offset of two.
    ASSERT_EQ(sources.size(), 4);
    EXPECT_TRUE(sources[1].toMap()["divider"].toBool());
    idle.page->chooseCallSource(3);
    EXPECT_EQ(idle.recorder.state.callScope, CallScope::app(idleState().callApps[1]));
    EXPECT_EQ(idle.page->callSourceIndex(), 3);

    // With no devices the microphone list still has one entry, which says there is none, and
    // starting is refused. With no applications the divider goes too, which leaves the single
    // entry for the whole computer.
    auto none = idleState();
    none.devices.clear();
    none.selectedDeviceID.reset();
    none.callApps.clear();
    Page empty(none);
    ASSERT_EQ(empty.page->microphones().size(), 1);
    EXPECT_EQ(empty.page->microphones()[0].toMap()["label"].toString(), QStringLiteral("main.noInputDevice"));
    EXPECT_FALSE(empty.page->canStart());
    EXPECT_EQ(empty.page->callSources().size(), 1);
}

// The two groups of rows lock at different times: the setup from starting until stopping has
// ended, the details only during stopping, so a title can still be changed while recording.
TEST(RecorderPage, RowsLockWhileBusy)
{
    struct Case {
        RecorderPhase phase;
        bool setupLocked;
        bool detailsLocked;
    };
    const Case cases[] = {
        {RecorderPhase::idle, false, false},      {RecorderPhase::starting, true, false},
        {RecorderPhase::recording, true, false},  {RecorderPhase::stopping, true, true},
        {RecorderPhase::finished, false, false},
    };
    for (const Case& c : cases) {
        // Only the phase differs between the cases, so a lock that changes is due to the phase
        // alone.
        auto state = idleState();
        state.phase = c.phase;
        Page page(state);
        EXPECT_EQ(page.page->setupLocked(), c.setupLocked) << page.page->phase().toStdString();
        EXPECT_EQ(page.page->detailsLocked(), c.detailsLocked) << page.page->phase().toStdString();
        // A locked row does not write to the recorder.
        page.page->chooseMicrophone(1);
        // One comparison covers both directions: an unlocked row must write the headset's id, a
        // locked one must leave the recorder with another. It relies on the idle state not having
        // the headset selected already; the title check below relies likewise on a title other
        // than "Weekly".
        EXPECT_EQ(page.recorder.state.selectedDeviceID == headset().id, !c.setupLocked);
        page.page->setTitle(QStringLiteral("Weekly"));
        EXPECT_EQ(page.recorder.state.title == QStringLiteral("Weekly"), !c.detailsLocked);
    }
}

// An unset choice means the defaults, and a choice that equals them goes back to unset. Taking
// "decisions" out stores summary and tasks; putting it back clears the stored list.
TEST(RecorderPage, TheDefaultExtractsAreStoredAsNoChoice)
{
    Page page(idleState());
    EXPECT_FALSE(page.recorder.state.chosenExtracts);
    page.page->setExtractChosen(QStringLiteral("decisions"), false);
    EXPECT_EQ(page.recorder.state.chosenExtracts, QStringList({"summary", "tasks"}));
    page.page->setExtractChosen(QStringLiteral("decisions"), true);
    EXPECT_FALSE(page.recorder.state.chosenExtracts) << "back to the default order";
    for (const QString& id : RecorderPagePresenter::builtInExtracts())
        page.page->setExtractChosen(id, false);
    // Choosing nothing is a choice of its own. An unset optional is not equal to an empty list, so
    // this also proves that the value is set.
    EXPECT_EQ(page.recorder.state.chosenExtracts, QStringList());
}

// The presenter hands a start to the window's callback, counted in starts, while a stop goes
// straight to the recorder and shows up in its call log. Each command is tried in a phase that
// allows it and in one that does not.
TEST(RecorderPage, StartGoesThroughTheWindowAndStopOnlyWhileRecording)
{
    Page idle(idleState());
    idle.page->start();
    EXPECT_EQ(idle.starts, 1);
    idle.page->stop();
    EXPECT_FALSE(idle.recorder.calls.contains("stop"));

    Page recording(recordingState());
    recording.page->start();
    EXPECT_EQ(recording.starts, 0);
    recording.page->stop();
    EXPECT_TRUE(recording.recorder.calls.contains("stop"));
}

TEST(RecorderPage, ModelNoticeFollowsTheModelState)
{
    struct Case {
        ModelState state;
        RecorderPhase phase;
        const char* symbol; // "" when no notice
        QStringList texts;
        QStringList actions;
    };
    using K = ModelState::Kind;
    // The hint about recording without live text appears in the idle and finished cases and is
    // absent in the recording ones, where that decision has already been made. A download problem
    // turns the symbol into the warning, and a failed model offers two ways on: download again or
    // retry.
    const Case cases[] = {
        {{K::ready, {}, {}}, RecorderPhase::idle, "", {}, {}},
        {{K::preparing, {}, {}}, RecorderPhase::idle, "arrow.down.circle", {"model.preparing", "model.recordWithoutLiveText"}, {}},
        {{K::preparing, 0.456, {}}, RecorderPhase::recording, "arrow.down.circle", {"model.loading"}, {}},
        {{K::notDownloaded, {}, {}}, RecorderPhase::idle, "arrow.down.circle",
         {"model.notDownloaded", "model.recordWithoutLiveText"}, {"download"}},
        {{K::notDownloaded, {}, DownloadProblem::refused}, RecorderPhase::recording, "exclamationmark.triangle",
         {"model.downloadRefused"}, {"download"}},
        {{K::downloading, 0.5, {}}, RecorderPhase::idle, "arrow.down.circle",
         {"final.downloading", "model.recordWithoutLiveText"}, {"cancelDownload"}},
        {{K::failed, {}, DownloadProblem::failed}, RecorderPhase::finished, "exclamationmark.triangle",
         {"model.failed", "model.downloadAgainFailed", "model.recordWithoutLiveText"}, {"downloadAgain", "retry"}},
    };
    for (const Case& c : cases) {
        auto state = idleState();
        state.modelState = c.state;
        state.phase = c.phase;
        Page page(state);
        const QVariantList notices = page.page->notices();
        // An empty symbol starts with the terminating zero, so this picks the case that expects no
        // notice at all. It has to leave the loop here, since the checks below read notices[0].
        if (!*c.symbol) {
            EXPECT_TRUE(notices.isEmpty());
            continue;
        }
        ASSERT_FALSE(notices.isEmpty());
        EXPECT_EQ(notices[0].toMap()["symbol"].toString(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(noticeTexts(notices[0]), c.texts);
        EXPECT_EQ(noticeActions(notices[0]), c.actions);
    }
}

TEST(RecorderPage, StartFailureOffersAFolderOnlyForFolderFailures)
{
    using K = StartFailure::Kind;
    const std::pair<K, QStringList> cases[] = {
        {K::folderNotWritable, {"chooseFolder"}}, {K::folderUnreachable, {"chooseFolder"}},
        {K::deviceUnavailable, {}},               {K::other, {}},
        {K::permissionDenied, {"openSoundSettings"}},
    };
    for (const auto& [kind, actions] : cases) {
        auto state = idleState();
        state.startFailure = StartFailure{kind, QStringLiteral("why")};
        Page page(state);
        // Exactly one notice also shows that the idle state brings none of its own, so the buttons
        // checked next belong to the start failure.
        ASSERT_EQ(page.page->notices().size(), 1);
        EXPECT_EQ(noticeActions(page.page->notices()[0]), actions) << int(kind);
    }
}

TEST(RecorderPage, SessionNoticesEachUnderItsCondition)
{
    auto recording = recordingState();
    // Only the microphone's state varies in the first three checks; the call's notice is brought
    // in later through callSilent.
    recording.session->recordsCall = false;
    // Zero signal and no data show with the microphone menu; quiet shows no notice.
    recording.session->inputState = InputState{InputState::Zero{12}};
    EXPECT_EQ(symbols(Page(recording).page->notices()), QStringList{"mic.slash"});
    recording.session->inputState = InputState{InputState::NoData{}};
    EXPECT_EQ(symbols(Page(recording).page->notices()), QStringList{"exclamationmark.triangle"});
    recording.session->inputState = InputState{InputState::Quiet{12}};
    EXPECT_TRUE(Page(recording).page->notices().isEmpty());

    recording.session->inputChange = InputChange{QStringLiteral("USB"), QStringLiteral("Built-in"), 1.5};
    // The notice about the silent call follows this flag alone: recordsCall is still false here.
    // It is placed above the one about the changed microphone, although that was set first.
    recording.session->callSilent = true;
    EXPECT_EQ(symbols(Page(recording).page->notices()), QStringList({"speaker.slash", "mic"}));

    // Recording-only notices vanish once the recording stops.
    auto stopped = stoppedState();
    // The changed input and the silent call are set again so that their absence below is due to
    // the stop. The disconnection and the transcript failure outlast it and come before the saved
    // notice.
    stopped.session->inputChange = recording.session->inputChange;
    stopped.session->callSilent = true;
    stopped.session->deviceDisconnected = true;
    stopped.session->transcriptFailure = TranscriptFailure::finishTimedOut();
    const QVariantList notices = Page(stopped).page->notices();
    EXPECT_EQ(symbols(notices), QStringList({"cable.connector.slash", "text.badge.xmark", "checkmark.circle"}));
    // The disconnected microphone never claims the audio was saved in full.
    EXPECT_EQ(noticeTexts(notices[1]), QStringList({"transcript.finishTimedOut", "transcript.inJSONSoFar"}));
    EXPECT_EQ(noticeActions(notices[2]), QStringList{"reveal"});
}

// The entries of the microphone menu in a notice: text and whether it can be chosen.
QList<std::pair<QString, bool>> microphoneMenu(const QVariant& notice)
{
    QList<std::pair<QString, bool>> entries;
    // Only items that are menus themselves are read, not a menu nested among an item's buttons. A
    // notice without such an item gives an empty list, which cannot pass for the menu with one
    // disabled entry.
    for (const QVariant& item : notice.toMap().value("items").toList())
        if (item.toMap().value("kind") == "menu")
            for (const QVariant& entry : item.toMap().value("entries").toList())
                entries.append({entry.toMap().value("text").toString(), entry.toMap().value("enabled").toBool()});
    return entries;
}

// The menu lists the microphones the lister gives now, the one recorded disabled; with none
// it says so in an entry that cannot be chosen.
TEST(RecorderPage, TheMicrophoneMenuListsWhatIsConnected)
{
    auto recording = recordingState();
    recording.session->inputState = InputState{InputState::Zero{12}};
    Page two(recording);
    ASSERT_EQ(two.page->notices().size(), 1);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ(microphoneMenu(two.page->notices()[0]),
              (QList<std::pair<QString, bool>>{{"main.defaultDevice", false}, {headset().name, true}}));

    recording.devices.clear();
    Page none(recording);
    ASSERT_EQ(none.page->notices().size(), 1);
    EXPECT_EQ(microphoneMenu(none.page->notices()[0]),
              (QList<std::pair<QString, bool>>{{"recording.noMicrophoneConnected", false}}));
}

// The notices that came since the view last asked are told with the one to show first: the
// first that warns, else the first. Those the page opens with count as come; one that stays,
// or only counts on, does not; one that went before the view asked is not shown.
TEST(RecorderPage, NoticesThatComeAreTold)
{
    auto idle = idleState();
    idle.modelState = ModelState::notDownloaded();
    Page page(idle);
    // The spy is attached after the page was built, so the count of 1 further down is for the
    // first notice that comes later, not for the one the page opened with.
    QSignalSpy arrived(page.page.get(), &RecorderPagePresenter::noticesArrived);
    // The places told, none when nothing came; a tell that comes is signalled.
    const auto told = [&]() -> std::optional<QList<int>> {
        // Taking the places also clears them, so every call of told() changes what the next one
        // sees. The places are indexes into the notices: the first and last that came, and the one
        // to show.
        const QVariantMap places = page.page->takeArrivedNotices();
        if (places.isEmpty())
            return std::nullopt;
        return QList<int>{places["first"].toInt(), places["last"].toInt(), places["shown"].toInt()};
    };
    EXPECT_EQ(told(), (QList<int>{0, 0, 0})) << "the page opens with it";
    EXPECT_EQ(told(), std::nullopt) << "told once";

    auto recording = recordingState();
    recording.modelState = idle.modelState;
    recording.session->recordsCall = false;
    recording.session->inputState = InputState{InputState::Zero{12}};
    page.recorder.setState(recording);
    EXPECT_EQ(arrived.size(), 1);
    EXPECT_EQ(told(), (QList<int>{1, 1, 1})) << "below the model's notice, which stays";
    // The seconds go from 12 to 13, which alters the notice's state but does not make it a new
    // one, so neither the signal nor the places may change.
    recording.session->inputState = InputState{InputState::Zero{13}};
    page.recorder.setState(recording);
    EXPECT_EQ(arrived.size(), 1) << "a notice that counts on";
    EXPECT_EQ(told(), std::nullopt);

    // The model's download failed: its notice says another thing.
    recording.modelState = ModelState::notDownloaded(DownloadProblem::failed);
    page.recorder.setState(recording);
    EXPECT_EQ(told(), (QList<int>{0, 0, 0}));

    // Finished interrupted recordings and one that could not be: the warning first.
    auto interrupted = idleState();
    interrupted.finishedInterrupted = {MeetingFiles(QStringLiteral("/m"), QStringLiteral("2026-01-14_0900"))};
    interrupted.interruptedFinishFailed = true;
    page.recorder.setState(interrupted);
    // Two notices came, at 0 and 1. The one at 1 warns, so it is the one to show even though it is
    // not the first.
    EXPECT_EQ(told(), (QList<int>{0, 1, 1}));

    // The saved recording, then a file manager that showed nothing; told together where the
    // view did not ask between them.
    page.recorder.setState(stoppedState());
    page.revealFails = true;
    // The saved notice from the state above has not been taken yet. The failed opening adds a
    // warning at place 1, so both come out in one answer: first 0, last 1, shown 1.
    page.page->act(QStringLiteral("reveal"), QStringLiteral("/m/a.wav"));
    EXPECT_EQ(told(), (QList<int>{0, 1, 1}));

    // A notice that went before the view asked.
    auto quiet = stoppedState();
    // The disconnection is there for one state only and gone in the next. The saved notice was
    // told before, so nothing new is left.
    quiet.session->deviceDisconnected = true;
    page.recorder.setState(quiet);
    page.recorder.setState(stoppedState());
    EXPECT_EQ(told(), std::nullopt);
}

// A button that opens the file manager or the sound settings says so when nothing opened,
// and the next try starts without the old warning.
TEST(RecorderPage, AnOpenThatFailedIsSaid)
{
    Page page(stoppedState());
    page.revealFails = true;
    page.page->act(QStringLiteral("reveal"), QStringLiteral("/m/a.wav"));
    QVariantList notices = page.page->notices();
    ASSERT_FALSE(notices.isEmpty());
    // The warning comes after the saved notice, so it is looked for at the end of the list.
    EXPECT_EQ(noticeTexts(notices.last()), QStringList{"files.openFailed"});
    EXPECT_EQ(notices.last().toMap()["symbol"], QStringLiteral("exclamationmark.triangle"));
    page.revealFails = false;
    // The second try clears the old warning before anything else could replace it, which leaves
    // just the saved notice.
    page.page->act(QStringLiteral("reveal"), QStringLiteral("/m/a.wav"));
    EXPECT_EQ(symbols(page.page->notices()), QStringList{"checkmark.circle"});

    auto denied = idleState();
    denied.startFailure = StartFailure{StartFailure::Kind::permissionDenied, {}};
    Page settings(denied);
    // The sound settings report failure by their return value, unlike the file manager, which
    // calls back. The notice about the denied permission stays at 0 through both tries, and only
    // the warning at 1 comes and goes.
    settings.soundSettingsOpen = false;
    settings.page->act(QStringLiteral("openSoundSettings"), {});
    notices = settings.page->notices();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(noticeTexts(notices[1]), QStringList{"settings.openFailed"});
    settings.soundSettingsOpen = true;
    settings.page->act(QStringLiteral("openSoundSettings"), {});
    EXPECT_EQ(settings.page->notices().size(), 1);
}

TEST(RecorderPage, SleepStopShowsOnlyWithKeptFiles)
{
    auto stopped = stoppedState();
    stopped.session->stopReason = StopReason::sleep;
    EXPECT_EQ(symbols(Page(stopped).page->notices()), QStringList({"moon", "checkmark.circle"}));
    // The outcome itself stays and only its files are taken away. That removes both the sleep
    // notice and the saved one, and a single informative notice takes their place.
    stopped.session->outcome->files.reset();
    EXPECT_EQ(symbols(Page(stopped).page->notices()), QStringList{"info.circle"});
}

// The saved notice names the folder as the settings and every other notice write it, the home
// folder as "~", other folders by their plain path; the path holds together on one line.
TEST(RecorderPage, SavedNoticeWritesTheFolderAsTheOtherNoticesDo)
{
    // The wording itself is compared here, so real English texts are needed instead of keys.
    switchInterfaceLanguage(InterfaceLanguage::en);
    const QString home = QDir::homePath();
    const std::pair<QString, QString> cases[] = {
        {home + "/Documents/Vesmar", "Saved in " + pathText("~/Documents/Vesmar")},
        {home, "Saved in ~"},
        {"/tmp/Spotkania zespołu", "Saved in " + pathText("/tmp/Spotkania zespołu")},
        {"/media/anna/Archiwum/Vesmar", "Saved in " + pathText("/media/anna/Archiwum/Vesmar")},
    };
    for (const auto& [folder, text] : cases) {
        auto stopped = stoppedState();
        // Only the folder may reach the text: the stem given here does not appear in the expected
        // sentence.
        stopped.session->outcome->files = MeetingFiles(folder, QStringLiteral("2026-01-15_0930"));
        const QVariantList notices = Page(stopped).page->notices();
        ASSERT_EQ(symbols(notices), QStringList{"checkmark.circle"});
        EXPECT_EQ(noticeTexts(notices[0]), QStringList{text});
    }
    // The tests that follow compare keys such as "transcript.empty" again, so the loaded texts
    // have to go.
    removeInterfaceTexts();
}

// The transcript box stays while it can show something: a finished recording without text
// leaves the room to its notices.
TEST(RecorderPage, TheTranscriptBoxGoesOnlyAfterARecordingWithoutText)
{
    // The text is held in two places, the session and its outcome, and both are emptied to make a
    // recording without text.
    auto stoppedEmpty = stoppedState();
    stoppedEmpty.session->segments.clear();
    stoppedEmpty.session->outcome->segments.clear();
    const std::pair<StubRecorder::State, bool> cases[] = {
        {idleState(), true},
        {recordingState(), true},
        {stoppedState(), true},
        {stoppedEmpty, false},
    };
    for (const auto& [state, shows] : cases) {
        Page page(state);
        EXPECT_EQ(page.page->showsTranscript(), shows) << page.page->phase().toStdString();
    }
}

TEST(RecorderPage, TranscriptPlaceholderAndLines)
{
    Page idle(idleState());
    EXPECT_EQ(idle.page->placeholder(), QStringLiteral("transcript.empty"));

    auto starting = idleState();
    starting.phase = RecorderPhase::starting;
    EXPECT_EQ(Page(starting).page->placeholder(), QString());

    auto listening = recordingState();
    listening.session = sessionWith({});
    EXPECT_EQ(Page(listening).page->placeholder(), QStringLiteral("transcript.listening"));
    // Unsettled text alone is enough to hide the placeholder; the session still has no settled
    // segments.
    listening.session->volatileText = QStringLiteral("Good");
    EXPECT_EQ(Page(listening).page->placeholder(), QString()) << "the first unsettled word hides it";

    auto recording = recordingState();
    // The gap gets a row of its own, sorted in by its start: 3.0 s gives "0:00:03" in row 1. The
    // last row, at 65 seconds, shows the carry into minutes as "0:01:05".
    recording.session->gaps = {AudioGap{3.0, 5.5, GapReason::noData}};
    const QVariantList rows = Page(recording).page->transcriptRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].toMap()["time"].toString(), QStringLiteral("0:00:03"));
    EXPECT_TRUE(rows[1].toMap()["gap"].toBool());
    EXPECT_EQ(rows[3].toMap()["time"].toString(), QStringLiteral("0:01:05"));
}

TEST(RecorderPage, IndicatorMetersAndBadge)
{
    EXPECT_DOUBLE_EQ(InputLevelMeter::fraction(1.0f), 1.0);
    // The scale is linear in decibels from -60 to 0. An amplitude of 0.0316 is about -30 dB, so
    // (-30 + 60) / 60 = 0.5, while 0.001 is -60 dB and lands on 0. Zero has no finite logarithm
    // and must still give exactly 0.
    EXPECT_NEAR(InputLevelMeter::fraction(0.0316f), 0.5, 0.001);
    EXPECT_NEAR(InputLevelMeter::fraction(0.001f), 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(InputLevelMeter::fraction(0.0f), 0.0);

    Page call(recordingState());
    EXPECT_TRUE(call.page->showsCallMeters());
    EXPECT_EQ(call.page->callBadge(), QStringLiteral("record.callBadgeApp"));

    auto single = recordingState();
    single.session->recordsCall = false;
    // A quiet input brings no notice, as the session test shows; it is told through this separate
    // text instead.
    single.session->inputState = InputState{InputState::Quiet{12}};
    Page alone(single);
    EXPECT_FALSE(alone.page->showsCallMeters());
    EXPECT_EQ(alone.page->callBadge(), QString());
    EXPECT_EQ(alone.page->quietText(), QStringLiteral("record.quiet"));
}

TEST(TranscriptFollow, KeepsTheNewestTextInView)
{
    using TranscriptFollow::Extent;
    using TranscriptFollow::follow;
    const auto bottom = LiveTextDirection::newestAtBottom;
    const auto top = LiveTextDirection::newestAtTop;
    // Newest at the bottom: follows only from within 24 points of the end.
    EXPECT_EQ(follow(bottom, {1000, 600, 380, 500}, {1040, 600, 380, 500}, false), INFINITY);
    // The distance to the end is the first number less the second and third, before the growth.
    // Here it is 1000 - 500 - 380 = 120, beyond the 24 points, so the view stays. The case above
    // has 1000 - 600 - 380 = 20 and follows.
    EXPECT_EQ(follow(bottom, {1000, 500, 380, 500}, {1040, 500, 380, 500}, false), std::nullopt);
    // The same numbers as in the case that follows; the flag alone holds the view.
    EXPECT_EQ(follow(bottom, {1000, 600, 380, 500}, {1040, 600, 380, 500}, true), std::nullopt);
    // The first number does not grow, only the position moves, so there is no new text to follow.
    EXPECT_EQ(follow(bottom, {1000, 600, 380, 500}, {1000, 620, 380, 500}, false), std::nullopt);
    // Newest at the top: the text the reader looks at stays put.
    EXPECT_EQ(follow(top, {1000, 10, 380, 500}, {1040, 10, 380, 500}, false), std::nullopt);
    // The content grew by 40 above the reader, so the position moves by as much, from 100 to 140.
    // From 10, within reach of the top, it stays and the new text comes into view.
    EXPECT_EQ(follow(top, {1000, 100, 380, 500}, {1040, 100, 380, 500}, false), 140.0);
    // The growth is again 40, but the last two numbers changed as well, so it is not taken as new
    // text and the position is left alone.
    EXPECT_EQ(follow(top, {1000, 100, 380, 500}, {1040, 100, 400, 520}, false), std::nullopt);
}

} // namespace
} // namespace vesmar
