/*
 * Tests the sidebar from two sides: the row maps and foot texts its presenter hands out, and the
 * drawn QML view on top of them. Tests with a whole window go through a fixture that builds a main
 * window presenter and a sidebar presenter over one stub recorder, one set of settings, one
 * library and one clock. Meetings are written as files, and they reach the rows once the library
 * has been reloaded. Recorder state, settings and clock are then changed by hand, and the rows,
 * signals or drawn items are checked. Row wording is also tested directly, through static
 * functions that need no window.
 */
#include "PresenterFixture.h"
#include "RenderSupport.h"
#include "Staging.h"

#include "app/MainWindowPresenter.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "notifications/MeetingNotifier.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingTestFiles.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "texts/Texts.h"

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// The texts and formats of these tests are English, so arguments show in the rows.
class Sidebar : public ::testing::Test {
protected:
    // Set before any window or row is built, because expected values are written out in English,
    // such as "Yesterday" or "under a minute".
    void SetUp() override { switchInterfaceLanguage(InterfaceLanguage::en); }
    // Runs after a failed test too, so a test that switches to another language need not switch
    // back itself.
    void TearDown() override { removeInterfaceTexts(); }
};

// Member order matters: the sidebar presenter is built on *window and both presenters take the
// recorder and services by reference, so these are declared first and destroyed last. Anything
// handed in by pointer, such as a recordings model, a queue or a notifier, must likewise be
// declared before this object in a test.
struct SidebarWindow {
    TemporaryHome home; // a meetings folder of its own
    PresenterServices services;
    StubRecorder recorder;
    std::unique_ptr<MainWindowPresenter> window;
    std::unique_ptr<SidebarPresenter> sidebar;

    // Takes the recorder's starting state, the page environment and the optional models to show.
    // With the defaults the window is idle and has none of those models. Nothing is scanned here;
    // a test adds its files and then calls load().
    explicit SidebarWindow(StubRecorder::State state = idleState(), PageEnvironment environment = {},
                           SidebarPresenter::Services shown = {})
    {
        // The clock is fixed before the presenters exist, so "today" is 2 March 2026 from the
        // first row they build, whatever day the tests run on.
        services.clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        recorder.state = std::move(state);
        // The window gets the same recordings model as the sidebar. The 20 ms interval lets a test
        // see a growing recording followed without a long wait.
        window = std::make_unique<MainWindowPresenter>(recorder, services.settings, services.library, services.clock,
                                                       QTimeZone::utc(),
                                                       MainWindowPresenter::Services{
                                                           .recordings = shown.recordings,
                                                           .spaceFollowInterval = std::chrono::milliseconds(20)});
        sidebar = std::make_unique<SidebarPresenter>(*window, recorder, services.settings, services.library,
                                                     QTimeZone::utc(), shown, std::move(environment));
    }

    QString folder() const { return services.settings.currentMeetingsFolder().url; }

    // Writes the pair of files that makes up a meeting, an audio file and its JSON, and returns
    // their paths. The listed meetings stay as they were until load() runs. An empty title leaves
    // the key out of the JSON instead of storing an empty string.
    MeetingFiles add(const QString& stem, const QDateTime& startedAt, const QString& title = {})
    {
        QDir().mkpath(folder());
        const MeetingFiles files(folder(), stem);
        // The bytes are filler, not sound, but their number counts: the test of a growing
        // recording waits for a measured total of exactly 44.
        writeFile(files.audio(), QByteArray(44, 'x'));
        // The start is given in UTC, so the ISO text ends in "Z" and reads back as the same moment
        // in any time zone of the machine.
        QJsonObject json{{"startedAt", startedAt.toString(Qt::ISODate)}, {"language", "en"}, {"audioFile", QString(stem + ".wav")}};
        if (!title.isEmpty())
            json["title"] = title;
        EXPECT_TRUE(MeetingJSON::write(json, files.json()));
        return files;
    }

    void load()
    {
        // A failed ASSERT leaves this function but not the calling test, which goes on and fails
        // again at its own checks on the rows.
        ASSERT_TRUE(waitForFuture(services.library.reload()));
    }

    // Meetings, one every 19 hours back from now, titled "Meeting 1" on.
    void addMany(int count)
    {
        // Counting from 1 keeps every start before now. With the clock at 2 March 10:00, Meeting 1
        // starts on 1 March at 15:00, Meeting 2 on 28 February at 20:00 and Meeting 3 on 28
        // February at 01:00. Starts 19 hours apart also give each meeting its own stem, though the
        // stem stops at the minute.
        for (int i = 1; i <= count; ++i) {
            const QDateTime start = services.clock.now().addSecs(-qint64(i) * 19 * 3600);
            add(start.toString(QStringLiteral("yyyy-MM-dd_hhmm")), start, QStringLiteral("Meeting %1").arg(i));
        }
    }

    // The sidebar's view over this presenter.
    std::unique_ptr<ShownView> show(QSize size = {260, 640}) const
    {
        // The view receives a plain pointer to the presenter, so it must be destroyed before this
        // object. Tests get that by declaring the view after the window.
        return std::make_unique<ShownView>(QStringLiteral("Sidebar.qml"),
                                           QVariantMap{{"presenter", QVariant::fromValue(sidebar.get())}}, size);
    }

    // Each row as "kind:text", headings and notes by their text, others by their title.
    QStringList outline() const
    {
        QStringList lines;
        for (const QVariant& row : sidebar->rows()) {
            const QVariantMap map = row.toMap();
            // A row with a "text" entry is shown by it even if that text is empty; the title is
            // read just where the entry is missing. A heading becomes "heading:Today", a meeting
            // "meeting:Standup".
            lines.append(map["kind"].toString() + ":" + (map.contains("text") ? map["text"] : map["title"]).toString());
        }
        return lines;
    }
};

TEST_F(Sidebar, MeetingsStandUnderDayAndMonthHeadingsThatFollowTheDay)
{
    // The files are spread so that each kind of heading appears: today, yesterday, an earlier
    // month of this year, and a month of last year, which carries its year.
    SidebarWindow w;
    const QDateTime now = w.services.clock.now();
    w.add("2026-03-02_0900", now.addSecs(-3600), "Standup");
    w.add("2026-03-01_1500", now.addDays(-1).addSecs(5 * 3600), "Review");
    w.add("2026-02-27_1000", QDateTime(QDate(2026, 2, 27), QTime(10, 0), Qt::UTC), "Planning");
    // Two starts at the same moment: the greater stem first.
    w.add("2026-02-03_1000_A", QDateTime(QDate(2026, 2, 3), QTime(10, 0), Qt::UTC), "A");
    w.add("2026-02-03_1000_B", QDateTime(QDate(2026, 2, 3), QTime(10, 0), Qt::UTC), "B");
    w.add("2025-12-20_1000", QDateTime(QDate(2025, 12, 20), QTime(10, 0), Qt::UTC), "Retro");
    w.load();

    // The order is part of the check, and the row numbers used below come from it: row 3 is
    // Standup, the first meeting of today, and row 7 is Planning, the first under February.
    EXPECT_EQ(w.outline(), (QStringList{"recorder:New Recording", "importer:Import a Recording", "heading:Today",
                                        "meeting:Standup", "heading:Yesterday", "meeting:Review", "heading:February",
                                        "meeting:Planning", "meeting:B", "meeting:A", "heading:December 2025",
                                        "meeting:Retro"}))
        << w.outline().join(" | ").toStdString();
    // Today's rows begin with the time, older ones with the day and month.
    EXPECT_TRUE(w.sidebar->rows()[3].toMap()["facts"].toString().startsWith("9:00"));
    EXPECT_TRUE(w.sidebar->rows()[7].toMap()["facts"].toString().startsWith("Feb 27"));

    // A new day: yesterday's meeting moves under its month, today's under yesterday.
    QSignalSpy rows(w.sidebar.get(), &SidebarPresenter::rowsChanged);
    // Moving the clock alone is not what the test relies on: dayChanged() tells the window that
    // the date is new, and the rows must follow without another scan.
    w.services.clock.setNow(now.addDays(1));
    w.window->dayChanged();
    // Asks for at least one signal, not an exact number, so the rows may be rebuilt in more than
    // one step.
    EXPECT_FALSE(rows.isEmpty());
    // It is now 3 March: Standup of 2 March is yesterday's, and Review of 1 March falls under its
    // month. The two fixed rows at the front are skipped.
    EXPECT_EQ(w.outline().mid(2, 5), (QStringList{"heading:Yesterday", "meeting:Standup", "heading:March",
                                                  "meeting:Review", "heading:February"}));
    // A new month, and a new year: every heading a month, the old year named.
    w.services.clock.setNow(QDateTime(QDate(2027, 1, 5), QTime(8, 0), Qt::UTC));
    w.window->dayChanged();
    // On 5 January 2027 no meeting belongs to the current year, so the newest heading, plain
    // "March" a moment ago, now needs its year.
    EXPECT_EQ(w.outline()[2], QStringLiteral("heading:March 2026"));
    EXPECT_EQ(w.outline().last(1).first(), QStringLiteral("meeting:Retro"));
}

TEST_F(Sidebar, EmptyMissingAndUnreachableFolders)
{
    {
        // Before the first scan nothing shows; a folder not created yet says it is empty.
        SidebarWindow w;
        // No note yet: until a scan has finished, an empty list does not mean an empty folder.
        EXPECT_EQ(w.outline(), (QStringList{"recorder:New Recording", "importer:Import a Recording"}));
        w.load();
        EXPECT_EQ(w.outline().last(), QStringLiteral("note:") + localizedText("sidebar.empty"));
    }
    {
        SidebarWindow w;
        // Here the person chose the folder and it does not exist, which must read as unreachable.
        // The default folder of the case above is missing too, yet counts as empty.
        w.services.settings.chooseMeetingsFolder(QDir::homePath() + QStringLiteral("/Gone/Meetings"));
        w.load();
        const QVariantMap last = w.sidebar->rows().last().toMap();
        EXPECT_EQ(last["kind"], "unreachable");
        // The row carries an empty key, unlike recorder, importer and meeting rows. Its path is
        // shortened, with the home folder written as "~".
        EXPECT_EQ(last["key"], QString());
        EXPECT_EQ(last["path"], QStringLiteral("~/Gone/Meetings"));
    }
}

TEST_F(Sidebar, TheRecordingStandsInTheRecorderRow)
{
    // Kept as a local copy that the test edits; each change reaches the presenters when it is
    // passed to setState().
    auto state = recordingState();
    SidebarWindow w(state);
    const MeetingFiles recorded = w.add("2026-03-02_0930", w.services.clock.now().addSecs(-1800), "Release planning");
    // The outcome names the files just added, so the running recording and the meeting in the
    // folder are one and the same. It can be set only now, since add() needs the window's folder
    // and clock.
    state.session->outcome = RecordingOutcome{recorded, 72.0, {}};
    w.recorder.setState(state);
    w.load();

    QVariantList rows = w.sidebar->rows();
    // The folder holds one meeting, yet the list says it is empty: what is being recorded stands
    // in the recorder row and must not appear a second time below.
    EXPECT_EQ(w.outline(), (QStringList{"heading:Now", "recorder:Release planning", "importer:Import a Recording",
                                        "note:" + localizedText("sidebar.empty")}));
    QVariantMap recorder = rows[1].toMap();
    EXPECT_TRUE(recorder["running"].toBool());
    EXPECT_EQ(recorder["status"], localizedText("row.recording"));
    EXPECT_EQ(recorder["elapsed"], QStringLiteral(" \u00B7 1:12"));

    // Untitled while stopping: the untitled name and the saving text.
    state.phase = RecorderPhase::stopping;
    // With no title the row falls back on a name made from the recording's start. That is 15
    // January, from the stub's session, not the 2 March start of the files added above.
    state.title.clear();
    w.recorder.setState(state);
    recorder = w.sidebar->rows()[1].toMap();
    EXPECT_EQ(recorder["status"], localizedText("row.saving"));
    // The character before AM is a narrow no-break space, as English time formats write it; an
    // ordinary space would make the comparison fail.
    EXPECT_EQ(recorder["title"], QStringLiteral("Meeting Jan 15, 9:30\u202FAM"));

    // Once it is done, the meeting is listed again in its day.
    state.phase = RecorderPhase::finished;
    // No reload comes between this change and the check, so the state alone must bring the meeting
    // back into the list and return the recorder row to "New Recording".
    w.recorder.setState(state);
    EXPECT_EQ(w.outline(), (QStringList{"recorder:New Recording", "importer:Import a Recording", "heading:Today",
                                        "meeting:Release planning"}));
}

TEST_F(Sidebar, MeetingRowFactsAndStatus)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 5), Qt::UTC);
    // Builds a summary by hand, without files on disk. Title, duration and language may each be
    // absent, and without audio the summary names no audio file.
    auto meeting = [&](MeetingSummary::State state, std::optional<QString> title, std::optional<double> duration,
                       std::optional<QString> language, bool audio = true, bool offMac = false) {
        MeetingSummary m{.files = MeetingFiles(QStringLiteral("/m"), QStringLiteral("2026-03-02_0905"))};
        m.state = state;
        m.startedAt = start;
        m.title = std::move(title);
        m.duration = duration;
        m.language = std::move(language);
        if (audio)
            m.audio = QStringLiteral("2026-03-02_0905.wav");
        m.madeOffMac = offMac;
        return m;
    };
    using S = MeetingSummary::State;
    using P = FinalPassState;
    // One input and the texts expected for it. An empty pass means the meeting has no final pass,
    // and showsTime chooses between the time of day and the date at the start of the facts.
    struct Case {
        const char* name;
        MeetingSummary meeting;
        std::optional<P> pass;
        bool showsTime;
        QString title, facts, status, tint, offMac;
    };
    const QString dot = QStringLiteral(" \u00B7 ");
    // Durations turn at the minute: 59 seconds is "under a minute", 60 is "1 min", 3660 is "1 h 01
    // min". Progress is cut, not rounded, and capped: 0.425 gives 42%, 1.7 gives 100%. The
    // language shows when there is no pass or it is done or cancelled, and is left out while one
    // waits, runs, lacks its model or has failed. An untitled row says "Untitled" instead of the
    // time, which its title already holds. An interrupted recording outranks a running pass in the
    // status.
    const Case cases[] = {
        {"titled today", meeting(S::finished, "Sync", 59, "pl"), std::nullopt, true, "Sync",
         "9:05\u202FAM" + dot + "under a minute" + dot + "Polish", "", "", ""},
        {"titled earlier", meeting(S::finished, "Sync", 60, "en"), P::done(), false, "Sync",
         "Mar 2" + dot + "1 min" + dot + "English", "", "", ""},
        {"untitled", meeting(S::finished, std::nullopt, 3660, "en"), P::cancelled(), true, "Meeting Mar 2, 9:05\u202FAM",
         "Untitled" + dot + "1 h 01 min" + dot + "English", "", "", ""},
        {"waiting hides the language", meeting(S::finished, "Sync", std::nullopt, "pl"), P::waiting(), false, "Sync",
         "Mar 2", dot + "Waiting for transcript", "", ""},
        {"interrupted while the pass runs", meeting(S::interrupted, "Sync", 60, "en"),
         P::running(FinalPassStage::transcribing(0.4)), false, "Sync", "Mar 2" + dot + "1 min", dot + "Interrupted",
         "orange", ""},
        {"incomplete, no audio, off the computer", meeting(S::incomplete, "Sync", std::nullopt, std::nullopt, false, true),
         P::needsModel(), false, "Sync", "Mar 2" + dot + localizedText("row.incomplete") + dot + "No recording",
         dot + localizedText("row.finalNeedsModel"), "orange", dot + "Made on another computer"},
        {"rounded down", meeting(S::finished, "Sync", 60, "en"), P::running(FinalPassStage::transcribing(0.425)), false,
         "Sync", "Mar 2" + dot + "1 min", dot + "Transcribing… 42%", "accent", ""},
        {"above one", meeting(S::finished, "Sync", 60, "en"), P::running(FinalPassStage::transcribing(1.7)), false,
         "Sync", "Mar 2" + dot + "1 min", dot + "Transcribing… 100%", "accent", ""},
        {"loading the model", meeting(S::finished, "Sync", 60, "en"), P::running(FinalPassStage::loadingModel()), false,
         "Sync", "Mar 2" + dot + "1 min", dot + "Loading the model…", "accent", ""},
        {"at a server", meeting(S::finished, "Sync", 60, "en"), P::running(FinalPassStage::atServer()), false, "Sync",
         "Mar 2" + dot + "1 min", dot + localizedText("row.finalAtServer"), "accent", ""},
        {"failed", meeting(S::finished, "Sync", 60, "en"), P::failed({}), false, "Sync", "Mar 2" + dot + "1 min",
         dot + localizedText("row.finalFailed"), "orange", ""},
        {"a language no model offers", meeting(S::finished, "Sync", 60, "tlh"), std::nullopt, false, "Sync",
         "Mar 2" + dot + "1 min" + dot + "Klingon", "", "", ""},
        {"a code that names no language", meeting(S::finished, "Sync", 60, "zz"), std::nullopt, false, "Sync",
         "Mar 2" + dot + "1 min" + dot + "zz", "", "", ""},
    };
    // The case name is printed with each failed check, since all cases share the same lines.
    for (const Case& c : cases) {
        const QVariantMap row = SidebarPresenter::meetingRow(c.meeting, c.pass, c.showsTime, QTimeZone::utc());
        EXPECT_EQ(row["key"], QStringLiteral("meeting:2026-03-02_0905")) << c.name;
        EXPECT_EQ(row["title"], c.title) << c.name;
        EXPECT_EQ(row["facts"], c.facts) << c.name;
        EXPECT_EQ(row["status"], c.status) << c.name;
        // Without its separator where it stands on a line of its own.
        EXPECT_EQ(row["statusText"], c.status.isEmpty() ? QString() : c.status.mid(dot.size())) << c.name;
        EXPECT_EQ(row["statusTint"], c.tint) << c.name;
        EXPECT_EQ(row["offMac"], c.offMac) << c.name;
        // The help text is the stem on its own line and then all parts joined. Status and computer
        // note each bring their own leading separator, so an empty one leaves no stray dot.
        EXPECT_EQ(row["help"], QString("2026-03-02_0905\n" + c.facts + c.status + c.offMac)) << c.name;
    }
}

// While the final model loads, the row says what the meeting's page says, in either language:
// nothing is transcribed yet.
TEST_F(Sidebar, ARowWhosePassLoadsItsModelSaysSoAsThePageDoes)
{
    MeetingSummary meeting{.files = MeetingFiles(QStringLiteral("/m"), QStringLiteral("2026-03-02_0905"))};
    meeting.state = MeetingSummary::State::finished;
    meeting.startedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::UTC);
    const std::pair<InterfaceLanguage, QString> cases[] = {{InterfaceLanguage::en, QStringLiteral("Loading the model…")},
                                                           {InterfaceLanguage::pl, QStringLiteral("Wczytywanie modelu…")}};
    for (const auto& [language, text] : cases) {
        // The language is switched before the row is built, as the row's texts are looked up while
        // it is made.
        switchInterfaceLanguage(language);
        const QVariantMap row = SidebarPresenter::meetingRow(
            meeting, FinalPassState::running(FinalPassStage::loadingModel()), false, QTimeZone::utc());
        // The written-out text pins the wording in each language; the check after it ties the row
        // to the entry the page uses, so the two cannot drift apart.
        EXPECT_EQ(row["statusText"], text);
        EXPECT_EQ(row["statusText"], localizedText(QStringLiteral("final.loading")));
    }
}

TEST_F(Sidebar, ImportRowFollowsTheImporter)
{
    AudioImportRequest request;
    request.source = QStringLiteral("/home/anna/Music/call 2026.mp3");
    // Spaces alone count as no title, so the row must show the source's file name, "call
    // 2026.mp3", without its folders.
    request.title = QStringLiteral("  ");
    struct Case {
        const char* name;
        AudioImportState state;
        std::optional<AudioImportRequest> request;
        QString title, detail;
        bool running, failed;
    };
    AudioImportRequest titled = request;
    titled.title = QStringLiteral("Board call");
    // The request's title appears only while an import runs: the finished case still has a titled
    // request, yet the row is back to its invitation. Progress is cut here as well, so 0.456 reads
    // 45%.
    const Case cases[] = {
        {"idle", {}, std::nullopt, "Import a Recording", "", false, false},
        {"blank title", {AudioImportState::Running{AudioImportStage{AudioImportStage::Decoding{0.456}}}}, request, "call 2026.mp3",
         "Reading the file… 45%", true, false},
        {"titled", {AudioImportState::Running{AudioImportStage{AudioImportStage::Saving{}}}}, titled, "Board call",
         localizedText("sidebar.importSaving"), true, false},
        {"failed", {AudioImportState::Failed{AudioImportError::unreadable}}, std::nullopt, "Import a Recording", "Import failed",
         false, true},
        {"done", {AudioImportState::Done{MeetingFiles("/m", "x"), std::nullopt}}, titled, "Import a Recording", "", false, false},
    };
    for (const Case& c : cases) {
        const QVariantMap row = SidebarPresenter::importRow(c.state, c.request);
        EXPECT_EQ(row["key"], QStringLiteral("importer")) << c.name;
        EXPECT_EQ(row["title"], c.title) << c.name;
        EXPECT_EQ(row["detail"], c.detail) << c.name;
        EXPECT_EQ(row["running"], c.running) << c.name;
        EXPECT_EQ(row["failed"], c.failed) << c.name;
    }
}

TEST_F(Sidebar, SelectionIsTheWindowsUnlessTheRowsDrawIt)
{
    SidebarWindow w;
    const MeetingFiles meeting = w.add("2026-03-02_0900", w.services.clock.now().addSecs(-3600), "Standup");
    w.load();
    // The spy starts after the load, so the count of one below belongs to the click alone.
    QSignalSpy selection(w.sidebar.get(), &SidebarPresenter::selectionChanged);
    // A meeting's key is "meeting:" followed by its stem, and the window must end up with the very
    // same key.
    w.sidebar->select(QStringLiteral("meeting:") + meeting.stem());
    EXPECT_EQ(w.window->selectionKey(), QStringLiteral("meeting:2026-03-02_0900"));
    EXPECT_EQ(selection.size(), 1);
    w.sidebar->openSpace();
    EXPECT_EQ(w.sidebar->selection(), QStringLiteral("recordings"));

    // The tour draws a fixed selection: a click leaves it, the foot still opens its page.
    SidebarWindow tour(idleState(), PageEnvironment{.drawsOwnSelection = true});
    // Set through the window, because the sidebar's own select() is what this environment is
    // expected to ignore.
    tour.window->selectKey(QStringLiteral("importer"));
    tour.sidebar->select(QStringLiteral("recorder"));
    EXPECT_EQ(tour.sidebar->selection(), QStringLiteral("importer"));
    tour.sidebar->openSpace();
    EXPECT_EQ(tour.sidebar->selection(), QStringLiteral("recordings"));
}

TEST_F(Sidebar, OfflineFootFollowsTheSettingAndOpensThePrivacyPane)
{
    SettingsPaneSelection pane;
    int opened = 0;
    // The environment keeps a pointer to the pane and a reference to the counter, so both are
    // declared before the window and outlive it.
    SidebarWindow w(idleState(), PageEnvironment{.settingsPane = &pane, .openSettings = [&] { ++opened; }});
    QSignalSpy changed(w.sidebar.get(), &SidebarPresenter::offlineChanged);
    w.services.settings.setOfflineMode(true);
    EXPECT_EQ(w.sidebar->offlineSymbol(), QStringLiteral("lock"));
    EXPECT_EQ(w.sidebar->offlineTitle(), localizedText("offline.footOn"));
    EXPECT_EQ(w.sidebar->offlineDetail(), localizedText("offline.footOnDetail"));
    w.services.settings.setOfflineMode(false);
    // Checked after both switches, so it proves that the foot was told of a change, not how many
    // times.
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(w.sidebar->offlineSymbol(), QStringLiteral("lock.open"));
    EXPECT_EQ(w.sidebar->offlineTitle(), localizedText("offline.footOff"));
    EXPECT_EQ(w.sidebar->offlineDetail(), localizedText("offline.footOffDetail"));

    w.sidebar->openPrivacy();
    // The pane must be chosen as well as the settings opened; otherwise the person would land on
    // whichever pane was selected last.
    EXPECT_EQ(pane.selected(), SettingsPaneSelection::Pane::privacy);
    EXPECT_EQ(opened, 1);

    // Without a pane selection or an opener, the window is asked to open its settings.
    SidebarWindow bare;
    QSignalSpy asked(bare.sidebar.get(), &SidebarPresenter::openSettingsRequested);
    bare.sidebar->openPrivacy();
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(Sidebar, SpaceFootShowsTheMeasuredRecordings)
{
    auto recorder = std::make_shared<QuietRecorder>();
    // Declared before the window, which holds a pointer to this model.
    RecordingsModel recordings(RecordingsModel::Services{.recorder = recorder, .finals = std::make_shared<QuietFinals>()});
    SidebarWindow w(idleState(), {}, {.recordings = &recordings});
    // Before any measurement: zero, not "unmeasured".
    EXPECT_EQ(w.sidebar->spaceHeadline(), QStringLiteral("Recordings: Zero\u00A0kB"));
    const MeetingFiles files = w.add("2026-03-02_0900", w.services.clock.now(), "Standup");
    // Replaces the small filler file. Sizes count in thousands, so 1,500,000 bytes read as 1.5 MB;
    // in steps of 1024 it would be 1.4.
    writeFile(files.audio(), QByteArray(1500000, 'x'));
    // Watched from before the scan: the window may measure the listed meetings itself first.
    QSignalSpy space(w.sidebar.get(), &SidebarPresenter::spaceChanged);
    w.load();
    recordings.refresh(w.services.library.meetings());
    // The measurement reaches the sidebar through the event loop, after the model has it.
    ASSERT_TRUE(waitUntil([&] { return recordings.space().has_value() && !space.isEmpty(); }));
    EXPECT_EQ(w.sidebar->spaceHeadline(), QStringLiteral("Recordings: 1.5\u00A0MB"));
}

// While a recording runs its files grow without a change to the list: the headline follows
// them all the same, and stops following once the recording has ended.
TEST_F(Sidebar, SpaceFootFollowsARecordingAsItsFilesGrow)
{
    auto recorder = std::make_shared<QuietRecorder>();
    RecordingsModel recordings(RecordingsModel::Services{.recorder = recorder, .finals = std::make_shared<QuietFinals>()});
    // The recording state is what makes the window keep measuring; the test above does without it
    // and refreshes the model by hand.
    SidebarWindow w(recordingState(), {}, {.recordings = &recordings});
    const MeetingFiles files = w.add("2026-03-02_0900", w.services.clock.now(), "Standup");
    w.load();
    recordings.refresh(w.services.library.meetings());
    // Waits for the first measurement before the file grows. Otherwise that measurement could
    // already see the larger file, and the test would pass without any following. The total counts
    // the audio alone, not the JSON.
    ASSERT_TRUE(waitUntil([&] { return recordings.space() && recordings.space()->totalAudioBytes() == 44; }));

    // Appends, as a running recorder would. The file is closed at the end of each call, which
    // writes out what was buffered.
    const auto grow = [&](qsizetype bytes) {
        QFile wav(files.audio());
        ASSERT_TRUE(wav.open(QIODevice::Append));
        wav.write(QByteArray(bytes, 'x'));
    };
    grow(1500000);
    // Nothing refreshes the model or reloads the library after the growth, so the new headline can
    // come only from the window's repeated measuring. The total is now 1,500,044 bytes, still 1.5
    // MB.
    EXPECT_TRUE(waitUntil([&] { return w.sidebar->spaceHeadline() == QStringLiteral("Recordings: 1.5\u00A0MB"); }))
        << w.sidebar->spaceHeadline().toStdString();
}

// The view: the list stays where the person scrolled, and a row's open menu stays open, while
// the recording's time moves on.
TEST_F(Sidebar, TheListKeepsItsPlaceAndAnOpenMenuWhileARecordingRuns)
{
    StubRecorder::State state = recordingState();
    SidebarWindow w(state);
    // 120 meetings reach back 95 days, far more rows than the 640 high view can show, so there is
    // room to scroll.
    w.addMany(120);
    w.load();
    const auto view = w.show();
    QQuickItem* list = view->find(QStringLiteral("QQuickListView")).value(0);
    ASSERT_TRUE(list);
    // The second argument, 0, is ListView.Beginning: row 80, headings counted, goes to the top
    // edge. The call is made by name because the list's C++ class is not public.
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 80), Q_ARG(int, 0)));
    view->settle();
    const double place = list->property("contentY").toDouble();
    ASSERT_GT(place, 0);

    // A meeting row in sight, its menu opened with the right button.
    QQuickItem* meeting = nullptr;
    // A list also keeps delegates just outside its visible part. A click on one of those would
    // miss, so the row's middle must lie within the list, and headings are passed over.
    for (QQuickItem* row : view->find(QStringLiteral("QQuickItemDelegate"))) {
        const double middle = row->mapToItem(list, QPointF(0, row->height() / 2)).y();
        if (row->property("row").toMap().value("kind") == "meeting" && middle > 0 && middle < list->height()) {
            meeting = row;
            break;
        }
    }
    ASSERT_TRUE(meeting);
    QTest::mouseClick(&view->window(), Qt::RightButton, Qt::NoModifier,
                      meeting->mapToScene(QPointF(meeting->width() / 2, meeting->height() / 2)).toPoint());
    view->settle();
    // Makes sure the menu did open; without this the later checks would say nothing about it
    // staying open.
    ASSERT_FALSE(view->find(QStringLiteral("QQuickMenuItem")).isEmpty());

    for (const char* elapsed : {"1:13", "1:14"}) {
        SCOPED_TRACE(elapsed);
        state.elapsedText = QString::fromLatin1(elapsed);
        // Each tick changes the rows. If the list were filled anew instead of updated in place, it
        // would lose its position and the row that owns the menu.
        w.recorder.setState(state);
        view->settle();
        // The recorder is row 1 while a recording runs, since the "Now" heading stands above it.
        EXPECT_EQ(w.sidebar->rows()[1].toMap()["elapsed"].toString(), QString(" \u00B7 ") + elapsed);
        EXPECT_EQ(list->property("contentY").toDouble(), place);
        EXPECT_FALSE(view->find(QStringLiteral("QQuickMenuItem")).isEmpty()) << "the row's menu closed";
    }
}

// A ready notice stands at the top of the sidebar and pushes the rows down; it never covers them.
TEST_F(Sidebar, AReadyNoticeStandsAboveTheRows)
{
    NoAlerts alerts;
    // The second function turns files into the meeting a notice names; here it answers with a
    // fixed title and start, so no library is needed.
    MeetingNotifier notifier(alerts, [] { return MeetingNotifier::Switches{}; }, [](const MeetingFiles& files) {
        return NotifiedMeeting{files, QStringLiteral("Weekly sync"), QDateTime(QDate(2026, 3, 1), QTime(14, 0), Qt::UTC)};
    });
    notifier.transcriptReady(MeetingFiles(QStringLiteral("/home/anna/Documents/Vesmar"), QStringLiteral("2026-03-01_1400")));
    // Notices arrive through the event loop, so the test waits for one before the window is built
    // and drawn.
    ASSERT_TRUE(waitUntil([&] { return !notifier.notices().isEmpty(); }));
    SidebarWindow w(idleState(), {}, {.notifier = &notifier});
    w.addMany(40);
    w.load();
    const auto view = w.show();
    QQuickItem* notice = view->find(QStringLiteral("NoticeRow")).value(0);
    QQuickItem* list = view->find(QStringLiteral("QQuickListView")).value(0);
    ASSERT_TRUE(notice && list);
    const QRectF noticeBox = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
    const QRectF listBox = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    EXPECT_LT(noticeBox.top(), 20);
    // Both boxes are in scene coordinates, so they compare directly: the notice must end where the
    // list begins, or earlier.
    EXPECT_LE(noticeBox.bottom(), listBox.top());
}

// A queue that shows the passes it is given; nothing runs.
class ShownQueue final : public FinalTranscriptQueue {
public:
    // The time is captured by value, so the queue's clock stands still and does not depend on the
    // caller's variable.
    explicit ShownQueue(const QDateTime& now)
        : FinalTranscriptQueue(Services{.now = [now] { return now; }})
    {
    }
    using FinalTranscriptQueue::setPasses;
};

// Every text of a row stays inside the row's padding, shortened where it must be, at the
// sidebar's usual width and at its narrowest, in both languages.
TEST_F(Sidebar, RowTextsStayInsideTheirRows)
{
    // Each state gives a row a different status text, so their lengths are tried in both
    // languages.
    const FinalPassState states[] = {FinalPassState::needsModel(), FinalPassState::needsConsent(),
                                     FinalPassState::waiting(), FinalPassState::failed({}),
                                     FinalPassState::running(FinalPassStage::atServer()),
                                     FinalPassState::running(FinalPassStage::transcribing(0.42)),
                                     FinalPassState::running(FinalPassStage::loadingModel())};
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        SCOPED_TRACE(rawValue(language).toStdString());
        switchInterfaceLanguage(language);
        // Built anew for each language, and before the window that points to it.
        ShownQueue queue(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        SidebarWindow w(recordingState(), {}, {.finals = &queue});
        w.addMany(int(std::size(states)));
        // Its recording removed: the longest second line.
        const MeetingFiles removed = w.add(QStringLiteral("2026-02-20_0900"), QDateTime(QDate(2026, 2, 20), QTime(9, 0), Qt::UTC),
                                           QStringLiteral("Budget review"));
        // Only the audio goes; the JSON stays, so the meeting is still listed and its row has to
        // say that the recording is missing.
        ASSERT_TRUE(QFile::remove(removed.audio()));
        w.load();
        QList<FinalTranscriptQueue::Pass> passes;
        const QList<MeetingSummary> meetings = w.services.library.meetings();
        // There are eight meetings and seven states, so the loop stops at the shorter list and one
        // meeting is left without a pass.
        for (qsizetype i = 0; i < meetings.size() && i < qsizetype(std::size(states)); ++i)
            passes.append({FinalPassJob(meetings[i].files, w.services.clock.now(), TranscriptLanguage::pl,
                                        FinalModel::turbo, std::nullopt, false),
                           states[i]});
        queue.setPasses(passes);
        for (const int width : {250, 220}) {
            const auto view = w.show({width, 640});
            QStringList past;
            for (QQuickItem* row : view->find(QStringLiteral("QQuickItemDelegate"))) {
                // The right limit for texts, in the row's own coordinates. In a row 250 wide with
                // a padding of 10, for example, it lies at 240.
                const double edge = row->width() - row->property("rightPadding").toDouble();
                for (QQuickItem* text : view->find(QStringLiteral("QQuickText"))) {
                    if (!row->isAncestorOf(text))
                        continue;
                    // A text that is not shortened can draw past its own item, so the wider of the
                    // two counts. With the limit at 240, a text starting at 30 and drawn 215 wide
                    // ends at 245 and is reported; half a pixel is allowed for rounding.
                    const double drawn = std::max(text->width(), text->property("contentWidth").toDouble());
                    if (text->mapToItem(row, QPointF(drawn, 0)).x() > edge + 0.5)
                        past.append(text->property("text").toString());
                }
            }
            // Comparing lists prints the offending texts when the check fails, not just that there
            // were some.
            EXPECT_EQ(past, QStringList{}) << width;
            // What a row cuts short, its help text shows whole.
            for (QQuickItem* row : view->find(QStringLiteral("QQuickItemDelegate"))) {
                // A tooltip is a popup and not an item, so it is looked for among the row's
                // objects rather than with the view's search.
                const QList<QObject*> tips = row->findChildren<QObject*>();
                const auto tip = std::find_if(tips.begin(), tips.end(), [](QObject* object) {
                    // QML adds a generated ending to the class names of its types, hence the
                    // comparison of the beginning alone.
                    return QString::fromLatin1(object->metaObject()->className()).startsWith(QStringLiteral("PlainToolTip"));
                });
                // A row without a tooltip gives an empty help text, so any shortened text in it
                // fails below. The text property keeps the full wording even when the drawn line
                // is cut, which is what makes the comparison possible.
                const QString help = tip != tips.end() ? (*tip)->property("text").toString() : QString();
                for (QQuickItem* text : view->find(QStringLiteral("QQuickText")))
                    if (row->isAncestorOf(text) && text->property("truncated").toBool()
                        && !help.contains(text->property("text").toString()))
                        ADD_FAILURE() << width << ": \"" << text->property("text").toString().toStdString()
                                      << "\" is cut and its help text is \"" << help.toStdString() << "\"";
            }
        }
    }
}

} // namespace
} // namespace vesmar
