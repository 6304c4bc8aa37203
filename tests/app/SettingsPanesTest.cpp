// The settings window's General and Privacy panes and the pane selection, through their
// presenters: every control writes its setting at once, and the notices follow the models.
#include "PresenterFixture.h"
#include "Staging.h"

#include "notifications/MeetingNotifier.h"
#include "pages/settings/SettingsWindowPresenter.h"
#include "meetings/MeetingTestFiles.h"
#include "meetings/MeetingsFolder.h"
#include "speakers/RememberedVoices.h"
#include "support/TestSupport.h"
#include "texts/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using Pane = SettingsPaneSelection::Pane;

// Stands in for the desktop's notification service. A test sets the answer and counts the reads,
// which shows whether a pane asked again or used what it knew.
class Permission final : public NotificationCenterClient {
public:
    NotificationPermission answer = NotificationPermission::notAsked();
    int reads = 0;
    QFuture<NotificationPermission> authorizationStatus() override
    {
        ++reads;
        // The future is ready at once and holds the answer of that moment, so a test must set the
        // answer before it triggers the read.
        return QtFuture::makeReadyFuture(answer);
    }
    QFuture<bool> requestAuthorization() override { return QtFuture::makeReadyFuture(false); }
    QFuture<std::expected<void, NotificationPostError>> post(const MeetingNotification&) override
    {
        return QtFuture::makeReadyFuture(std::expected<void, NotificationPostError>());
    }
};

// Turns a picker's entries into one list of strings with "-" for a divider, so a single comparison
// covers the values, their order and where the dividers stand.
QStringList values(const QVariantList& entries)
{
    QStringList result;
    for (const QVariant& entry : entries)
        result.append(entry.toMap().value("divider").toBool() ? QStringLiteral("-") : entry.toMap().value("value").toString());
    return result;
}

class SettingsPanes : public ::testing::Test {
protected:
    // Presenters read the recorder when they are made, so it gets a defined state before a test
    // body runs.
    SettingsPanes()
    {
        recorder.state = test::idleState();
    }
    // Two tests load the English texts, which are shared by the whole process. Taking them out
    // lets the other tests compare plain keys such as "files.openFailed", whatever ran before
    // them.
    void TearDown() override { removeInterfaceTexts(); }

    // The callbacks capture the fixture and read its fields when called, so a test can change
    // importing or revealFails after the presenter is made. With false, the callback that opens
    // the notification settings stays empty, as where there is no tool to open.
    GeneralPanePresenter::Services services(bool withNotificationSettings = true)
    {
        GeneralPanePresenter::Services result{
            .importRunning = [this] { return importing; },
            .changeFolder = [this] { ++chooserOpened; },
            .useFolder = [this](const QString& folder) { services_.settings.chooseMeetingsFolder(folder); },
            .revealFiles = [this](const QStringList& paths, std::function<void()> failed) {
                // The paths are noted before the failure is reported, so revealed shows what was
                // asked for even when nothing could show it.
                revealed.append(paths);
                if (revealFails)
                    failed();
            }};
        if (withNotificationSettings)
            result.openNotificationSettings = [this] {
                // Counts the attempt whether or not it succeeds; the returned bool tells the
                // presenter which it was.
                ++notificationSettingsOpened;
                return !settingsFail;
            };
        return result;
    }

    RememberedVoice remember(const QString& name)
    {
        // Gives all voices the same numbers and date, so they differ by id and by the name passed
        // in. The result is dereferenced unchecked: a test using this needs a voices file that can
        // be written.
        return *voices.remember(name, {0.1f, 0.2f}, QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC));
    }

    // The order of the fields matters, since members are built from the top down: settings refers
    // into services_, voices needs the path from dir, and notifier takes permission.
    test::PresenterServices services_;
    AppSettings& settings = services_.settings;
    StubRecorder recorder;
    QTemporaryDir dir;
    RememberedVoices voices{dir.filePath(QStringLiteral("voices.json"))};
    Permission permission;
    // The switches are the defaults and the meeting's details stay empty; the panes need the
    // notifier just for the permission it has read.
    MeetingNotifier notifier{permission, [] { return MeetingNotifier::Switches{}; },
                             [](const MeetingFiles& files) { return NotifiedMeeting{files, {}, {}}; }};
    bool importing = false;
    int chooserOpened = 0;
    int notificationSettingsOpened = 0;
    // Grows over the whole test, so a test that reveals more than once looks at the last entry.
    QStringList revealed;
    bool revealFails = false; // nothing shows the files: the failure is reported
    bool settingsFail = false; // the notification settings do not open
};

TEST_F(SettingsPanes, PaneSelectedOutsideTheWindowOpensItThereAndClosingReturnsToGeneral)
{
    SettingsPaneSelection selection;
    GeneralPanePresenter general(settings, recorder, &notifier, &voices, InterfaceLanguage::en, services());
    PrivacyPanePresenter privacy(settings, recorder, &voices);
    SettingsWindowPresenter window(selection, general, privacy);
    // Both spies are attached before the first selection, so their counts cover the whole test.
    QSignalSpy opened(&window, &SettingsWindowPresenter::openRequested);
    QSignalSpy moved(&selection, &SettingsPaneSelection::selectedChanged);

    // The offline footer: privacy, then the window.
    window.pane()->select(Pane::privacy);
    // Choosing the pane comes first, so the window has the right pane by the time it is asked to
    // open.
    window.open();
    EXPECT_EQ(window.pane()->selectedName(), QStringLiteral("privacy"));
    EXPECT_EQ(opened.count(), 1);
    // Again while open on privacy: nobody is told of a change, the window comes forward.
    window.pane()->select(Pane::privacy);
    window.open();
    // Still 1 after two selections: choosing the pane already selected sends no signal. The
    // request to open is sent again all the same, which is how an open window comes to the front.
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(opened.count(), 2);
    // A tab chosen by name; an unknown name changes nothing.
    window.pane()->selectName(QStringLiteral("models"));
    window.pane()->selectName(QStringLiteral("nonsense"));
    // Also shows that the unknown name did not fall back to general.
    EXPECT_EQ(window.pane()->selected(), Pane::models);
    window.closed();
    // Closing resets the choice, so the next plain opening starts at general and not at the last
    // tab.
    EXPECT_EQ(window.pane()->selected(), Pane::general);
}

TEST_F(SettingsPanes, LanguageLiveTextAndCompressionAreStoredAtOnceAndKept)
{
    // The entries' texts are compared below, so real English texts are needed here and not the
    // keys.
    switchInterfaceLanguage(InterfaceLanguage::en);
    // The system language is given as Polish while the interface runs in English. That is why the
    // "system" entry must contain the word "Polish".
    GeneralPanePresenter general(settings, recorder, &notifier, &voices, InterfaceLanguage::pl, services());
    QSignalSpy changed(&general, &GeneralPanePresenter::changed);

    const QVariantList languages = general.languageEntries();
    ASSERT_EQ(values(languages), (QStringList{"system", "pl", "en"}));
    EXPECT_TRUE(languages[0].toMap().value("text").toString().contains(QStringLiteral("Polish")));
    // A language is listed under its own name, "Polski", even though the interface is English.
    EXPECT_EQ(languages[1].toMap().value("text"), QStringLiteral("Polski"));
    EXPECT_EQ(values(general.liveTextEntries()), (QStringList{"newestAtBottom", "newestAtTop"}));

    general.setInterfaceLanguage(QStringLiteral("pl"));
    general.setLiveText(QStringLiteral("newestAtTop"));
    // Flips whatever value is stored, so the test doesn't depend on the default.
    general.setCompress(!general.compress());
    // An unknown value must be ignored; the next check still finds "pl".
    general.setInterfaceLanguage(QStringLiteral("klingon"));
    EXPECT_EQ(general.interfaceLanguage(), QStringLiteral("pl"));
    EXPECT_EQ(general.liveText(), QStringLiteral("newestAtTop"));
    // At least one signal for each of the three accepted changes. The exact number is left open,
    // since one change may announce itself more than once.
    EXPECT_GE(changed.count(), 3);
    // The language of this run stays; the choice is for the next start.
    EXPECT_EQ(runInterfaceLanguage(), InterfaceLanguage::en);

    // A second settings object over the same defaults plays the part of the next start: it can
    // know just what was really stored.
    AppSettings restarted(services_.defaults, QDir::homePath(), nullptr);
    EXPECT_EQ(restarted.interfaceLanguage(), InterfaceLanguageChoice::pl);
    EXPECT_EQ(restarted.liveTextDirection(), LiveTextDirection::newestAtTop);
    EXPECT_EQ(restarted.compressAfterFinal(), general.compress());
}

TEST_F(SettingsPanes, FolderCannotChangeWhileRecordingOrImportingAndTheOldFolderIsOffered)
{
    GeneralPanePresenter general(settings, recorder, &notifier, &voices, InterfaceLanguage::en, services());
    const QString home = QDir::homePath();
    // Starts from a known folder, so that the change further down leaves a folder the test can
    // name.
    settings.chooseMeetingsFolder(home);
    EXPECT_EQ(general.folderPath(), QStringLiteral("~"));

    struct Case {
        const char* name;
        RecorderPhase phase;
        bool importing;
        bool busy;
    };
    // The folder is locked while recording, while stopping and while an import runs beside an idle
    // recorder. A finished recording no longer locks it.
    for (const Case& c : {Case{"idle", RecorderPhase::idle, false, false}, Case{"recording", RecorderPhase::recording, false, true},
                          Case{"stopping", RecorderPhase::stopping, false, true}, Case{"importing", RecorderPhase::idle, true, true},
                          Case{"finished", RecorderPhase::finished, false, false}}) {
        SCOPED_TRACE(c.name);
        StubRecorder::State state = test::idleState();
        state.phase = c.phase;
        recorder.setState(state);
        importing = c.importing;
        // The import flag lives outside the presenter, so the presenter has to be told that it
        // changed.
        general.importChanged();
        EXPECT_EQ(general.busy(), c.busy);
        EXPECT_EQ(general.importing(), c.importing);
        const int before = chooserOpened;
        general.act(QStringLiteral("changeFolder"));
        // The counter runs on through all rows, so the difference is what counts: a busy pane must
        // ignore the action, not just look disabled.
        EXPECT_EQ(chooserOpened - before, c.busy ? 0 : 1);
    }

    // A change leaves the meetings where they are and offers the folder left.
    settings.chooseMeetingsFolder(home + QStringLiteral("/Meetings/"));
    // The closing slash is dropped and the home folder is shortened to "~".
    EXPECT_EQ(general.folderPath(), QStringLiteral("~/Meetings"));
    // Only the folder left behind is mentioned so far. That the new one doesn't exist is said once
    // the user asks to see it.
    ASSERT_EQ(general.folderNotices().size(), 1);
    const QVariant stayed = general.folderNotices().first();
    EXPECT_EQ(stayed.toMap().value("symbol"), QStringLiteral("info.circle"));
    EXPECT_EQ(test::noticeActions(stayed), (QStringList{"useOld", "showOld"}));

    // The chosen folder does not exist: revealing shows the nearest folder above it, and says so.
    general.act(QStringLiteral("showFolder"));
    // ~/Meetings is missing, so the folder above it, the home folder, is handed over.
    EXPECT_EQ(revealed, QStringList{home});
    ASSERT_EQ(general.folderNotices().size(), 2);
    EXPECT_EQ(test::noticeTexts(general.folderNotices().last()), QStringList{"settings.meetingsFolder.notFound"});
    // Nothing showed it: a warning under the folder until it is asked again or the pane goes.
    revealFails = true;
    general.act(QStringLiteral("showFolder"));
    // The three are the folder left behind, the folder not found and the failed opening, the
    // newest at the end.
    ASSERT_EQ(general.folderNotices().size(), 3);
    EXPECT_EQ(test::noticeTexts(general.folderNotices().last()), QStringList{"files.openFailed"});
    general.hidden();
    // Leaving the pane drops the two notices that came from showing the folder. The offer to go
    // back stays, because it follows from the settings.
    EXPECT_EQ(general.folderNotices().size(), 1);
    revealFails = false;

    // Going back is refused while recording, then clears the notice.
    StubRecorder::State recording = test::idleState();
    recording.phase = RecorderPhase::recording;
    recorder.setState(recording);
    // The offer is still on screen while recording, so the refusal has to come from the action
    // itself.
    general.act(QStringLiteral("useOld"));
    EXPECT_EQ(general.folderPath(), QStringLiteral("~/Meetings"));
    recorder.setState(test::idleState());
    general.act(QStringLiteral("useOld"));
    EXPECT_EQ(general.folderPath(), QStringLiteral("~"));
    // Back in the old folder there is nothing left to offer.
    EXPECT_TRUE(general.folderNotices().isEmpty());
}

// The default folder, which the first recording makes, is not there yet: the pane says so
// rather than only that nothing showed it; once it exists it shows with no word.
TEST_F(SettingsPanes, ShowingAMeetingsFolderNotMadeYetSaysSo)
{
    GeneralPanePresenter general(settings, recorder, &notifier, &voices, InterfaceLanguage::en, services());
    const MeetingsFolder folder = settings.currentMeetingsFolder();
    // The "not made yet" wording is for a folder the application makes itself; a folder chosen by
    // the user got "notFound" in the test above.
    ASSERT_TRUE(folder.createsWhenMissing);
    // Must stop the test and not just note a failure: the last line removes this folder with all
    // it holds, which may happen only if the test made it.
    ASSERT_FALSE(QFileInfo::exists(folder.url));
    revealFails = true;
    general.act(QStringLiteral("showFolder"));
    EXPECT_EQ(revealed, QStringList{MeetingsFolder::nearestExisting(folder.url)});
    QStringList shown;
    for (const QVariant& notice : general.folderNotices())
        shown += test::noticeTexts(notice);
    // Both notices appear: why the folder can't be shown comes first, then the failed opening.
    EXPECT_EQ(shown, (QStringList{"settings.meetingsFolder.notMadeYet", "files.openFailed"}));

    ASSERT_TRUE(QDir().mkpath(folder.url));
    revealFails = false;
    general.act(QStringLiteral("showFolder"));
    // Compared in canonical form, so a symbolic link or another spelling of the same path doesn't
    // count as a difference. This is the second reveal, hence last().
    EXPECT_EQ(QDir(revealed.last()).canonicalPath(), QDir(folder.url).canonicalPath());
    EXPECT_TRUE(general.folderNotices().isEmpty());
    // Cleans up so that the next run finds the folder missing again, as the check near the top
    // requires.
    QDir(folder.url).removeRecursively();
}

TEST_F(SettingsPanes, FolderInASyncedPlaceSaysSo)
{
    GeneralPanePresenter general(settings, recorder, &notifier, &voices, InterfaceLanguage::en, services());
    // Nothing creates this folder; the path alone must be enough to recognise the synced place.
    settings.chooseMeetingsFolder(QDir::homePath() + QStringLiteral("/Dropbox/Meetings"));
    const QVariantList notices = general.folderNotices();
    ASSERT_EQ(notices.size(), 2); // the folder left first, then the location
    EXPECT_EQ(test::symbols(notices), (QStringList{"info.circle", "icloud"}));
    EXPECT_EQ(test::noticeTexts(notices[1]), QStringList{"settings.meetingsFolder.synced"});
}

TEST_F(SettingsPanes, ThisIsMeFollowsThePicker)
{
    // The extra spaces are deliberate: the name must come out as "Anna Nowak", just like the
    // second voice, which still gets an id of its own.
    const RememberedVoice anna = remember(QStringLiteral("  Anna   Nowak "));
    const RememberedVoice other = remember(QStringLiteral("Anna Nowak"));
    ThisIsMeSection me(settings, &voices);
    QSignalSpy focus(&me, &ThisIsMeSection::focusName);

    EXPECT_EQ(me.choice(), QStringLiteral("nobody"));
    // Two voices of one name are told apart by id, between dividers.
    EXPECT_EQ(values(me.entries()), (QStringList{"nobody", "-", ThisIsMeSection::voiceValue(anna.id),
                                                 ThisIsMeSection::voiceValue(other.id), "-", "other"}));

    me.pick(ThisIsMeSection::voiceValue(anna.id));
    ASSERT_TRUE(settings.thisIsMe());
    EXPECT_EQ(settings.thisIsMe()->name, QStringLiteral("Anna Nowak"));
    // The setting keeps the name and the id. The id is what tells this voice from the other one of
    // the same name.
    EXPECT_EQ(settings.thisIsMe()->remembered, anna.id);
    EXPECT_EQ(me.choice(), ThisIsMeSection::voiceValue(anna.id));

    // Other turns the voice into a typed name and asks for the field's focus.
    me.pick(QStringLiteral("other"));
    EXPECT_TRUE(me.typing());
    EXPECT_EQ(me.name(), QStringLiteral("Anna Nowak"));
    // The name is carried over but the link to the voice is cut, so removing that voice later
    // would not touch a typed name.
    EXPECT_EQ(settings.thisIsMe()->remembered, std::nullopt);
    EXPECT_EQ(focus.count(), 1);

    me.setName(QStringLiteral("  Jan  Kowalski "));
    EXPECT_EQ(settings.thisIsMe()->name, QStringLiteral("Jan Kowalski"));
    // The setting gets the tidied name while the field keeps the text exactly as typed. Tidying
    // the field too would swallow a space the user has just typed between two names.
    EXPECT_EQ(me.name(), QStringLiteral("  Jan  Kowalski "));
    // Deleting every character empties the setting; leaving and coming back shows Nobody.
    me.setName(QString());
    EXPECT_FALSE(settings.thisIsMe());
    // An empty name looks the same in the settings as Nobody. The section itself remembers that
    // Other was picked, so the field doesn't vanish under the user; hidden() then drops that
    // memory.
    EXPECT_EQ(me.choice(), QStringLiteral("other"));
    me.hidden();
    EXPECT_EQ(me.choice(), QStringLiteral("nobody"));
    EXPECT_FALSE(me.typing());

    // A voice removed while chosen keeps its item until the next check, then becomes Nobody.
    me.pick(ThisIsMeSection::voiceValue(other.id));
    ASSERT_TRUE(voices.remove(other.id));
    // The entry stays so that the picker still has an item for its current choice.
    EXPECT_TRUE(values(me.entries()).contains(ThisIsMeSection::voiceValue(other.id)));
    // This is the check: showing the section compares the chosen id with the voices that exist and
    // clears a choice that is gone.
    me.shown();
    EXPECT_FALSE(settings.thisIsMe());
    EXPECT_EQ(me.choice(), QStringLiteral("nobody"));
}

TEST_F(SettingsPanes, ThisIsMeWithoutVoicesOffersNobodyAndOther)
{
    // Sets an id that no voice has and gives the section no voices at all, the state in which the
    // list could end up without an item for the stored choice.
    settings.setThisIsMe(ThisIsMe::make(QStringLiteral("Ola"), QStringLiteral("GONE")));
    ThisIsMeSection me(settings, nullptr);
    // The chosen voice keeps an item of its own; choosing a voice that is not there changes nothing.
    EXPECT_EQ(values(me.entries()), (QStringList{"nobody", "-", ThisIsMeSection::voiceValue("GONE"), "-", "other"}));
    me.pick(ThisIsMeSection::voiceValue(QStringLiteral("ELSE")));
    // A value that isn't in the list must not replace or clear the stored choice.
    EXPECT_EQ(settings.thisIsMe()->remembered, QStringLiteral("GONE"));
    me.pick(QStringLiteral("nobody"));
    // With the choice gone its item goes too, along with one divider, so two dividers never stand
    // side by side.
    EXPECT_EQ(values(me.entries()), (QStringList{"nobody", "-", "other"}));
    // Other with nothing typed stays other and keeps the setting empty.
    me.pick(QStringLiteral("other"));
    EXPECT_EQ(me.choice(), QStringLiteral("other"));
    EXPECT_FALSE(settings.thisIsMe());
}

TEST_F(SettingsPanes, NotificationSwitchesAndThePermissionNotice)
{
    GeneralPanePresenter general(settings, recorder, &notifier, &voices, InterfaceLanguage::en, services());
    general.setNotify(QStringLiteral("transcriptReady"), false);
    EXPECT_FALSE(general.notifyTranscriptReady());
    // The switches are independent: turning one off leaves the other on.
    EXPECT_TRUE(general.notifyRecordingEnded());
    AppSettings restarted(services_.defaults, QDir::homePath(), nullptr);
    EXPECT_FALSE(restarted.notifyTranscriptReady());

    // Before the first read nothing shows.
    EXPECT_TRUE(general.permissionNotice().isEmpty());
    struct Case {
        const char* name;
        NotificationPermission permission;
        bool notice;
    };
    // Permission without alerts also brings the notice, since nothing would appear on screen. The
    // denied row has to stay last: the checks after the loop work on its notice.
    for (const Case& c : {Case{"not asked", NotificationPermission::notAsked(), false},
                          Case{"allowed", NotificationPermission::allowed(true), false},
                          Case{"allowed without alerts", NotificationPermission::allowed(false), true},
                          Case{"denied", NotificationPermission::denied(), true}}) {
        SCOPED_TRACE(c.name);
        permission.answer = c.permission;
        general.shown();
        // The answer reaches the notifier through the event loop, so the test waits for it before
        // it looks at the notice.
        ASSERT_TRUE(test::waitUntil([&] { return notifier.permission() == c.permission; }));
        EXPECT_EQ(general.permissionNotice().isEmpty(), !c.notice);
    }
    EXPECT_EQ(test::noticeActions(general.permissionNotice()), QStringList{"openNotificationSettings"});
    general.act(QStringLiteral("openNotificationSettings"));
    EXPECT_EQ(notificationSettingsOpened, 1);
    EXPECT_EQ(test::noticeTexts(general.permissionNotice()), QStringList{"notify.settings.denied"});
    // Nothing opened: the notice says so.
    settingsFail = true;
    general.act(QStringLiteral("openNotificationSettings"));
    // The failure is added to the notice; the reason for the notice stays readable above it.
    EXPECT_EQ(test::noticeTexts(general.permissionNotice()),
              (QStringList{"notify.settings.denied", "settings.openFailed"}));
    settingsFail = false;

    // Coming back to the application reads again, only while the pane is shown.
    permission.answer = NotificationPermission::allowed(true);
    // Stands for the user coming back after allowing notifications in the system's settings: the
    // notice has to go without the pane being opened again.
    general.becameActive();
    ASSERT_TRUE(test::waitUntil([&] { return general.permissionNotice().isEmpty(); }));
    general.hidden();
    // The count is taken after hiding, so a read caused by the next activation would show as a
    // difference.
    const int reads = permission.reads;
    general.becameActive();
    EXPECT_EQ(permission.reads, reads);

    // Without a settings tool to open, the notice says where to look instead.
    permission.answer = NotificationPermission::denied();
    // Without the callback there is no button to offer, so the notice gets a second text in its
    // place.
    GeneralPanePresenter noTool(settings, recorder, &notifier, &voices, InterfaceLanguage::en, services(false));
    noTool.shown();
    ASSERT_TRUE(test::waitUntil([&] { return !noTool.permissionNotice().isEmpty(); }));
    EXPECT_TRUE(test::noticeActions(noTool.permissionNotice()).isEmpty());
    EXPECT_EQ(test::noticeTexts(noTool.permissionNotice()), (QStringList{"notify.settings.denied", "notify.settings.where"}));
}

TEST_F(SettingsPanes, PrivacyOfflineSilencedWarningsAndConsent)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    StubRecorder::State state = test::idleState();
    state.consentConfirmedAt = std::nullopt;
    recorder.setState(state);
    // The zone is passed in so that the date doesn't depend on the machine: 23:30 UTC on January 2
    // would already be January 3 in a zone one hour ahead. Without a voices store the pane leaves
    // out that section.
    PrivacyPanePresenter privacy(settings, recorder, nullptr, QTimeZone::utc());
    EXPECT_FALSE(privacy.showsVoices());

    const bool offline = privacy.offline();
    privacy.setOffline(!offline);
    // Read through a fresh settings object, so the value comes from the store and not from the
    // presenter's own copy.
    EXPECT_EQ(AppSettings(services_.defaults, QDir::homePath(), nullptr).offlineMode(), !offline);

    EXPECT_FALSE(privacy.consentConfirmed());
    EXPECT_EQ(privacy.consentText(), localizedText(QStringLiteral("privacy.consentNotYet")));
    // Consent arrives with a new recorder state, and the pane must follow without being built
    // again.
    state.consentConfirmedAt = QDateTime(QDate(2026, 1, 2), QTime(23, 30), Qt::UTC);
    recorder.setState(state);
    EXPECT_TRUE(privacy.consentConfirmed());
    EXPECT_TRUE(privacy.consentText().contains(QStringLiteral("January 2, 2026"))) << privacy.consentText().toStdString();
    // The text gives the day alone. "23" would be the hour, and the expected date doesn't contain
    // it.
    EXPECT_FALSE(privacy.consentText().contains(QStringLiteral("23")));

    // The two models differ in where they run and in what is sent. The place decides the symbol
    // and the kind of payload decides the sentence.
    const SilencedModel cloud(QStringLiteral("gpt-4o-transcribe"), OffMacPlace::cloud, QStringLiteral("Cloud"),
                              QUrl(QStringLiteral("https://api.example.com/v1")), SendRequest::PayloadKind::recording);
    const SilencedModel office(QStringLiteral("llama3"), OffMacPlace::ownServer, QStringLiteral("Office"),
                               QUrl(QStringLiteral("http://10.0.0.5:8000/v1")), SendRequest::PayloadKind::transcriptText);
    // The note under the list speaks of the models listed: none listed, no note.
    EXPECT_EQ(privacy.beforeSendingNote(), QString());
    settings.setSilencedModels({cloud, office});
    EXPECT_EQ(privacy.beforeSendingNote(), localizedText(QStringLiteral("privacy.beforeSendingNote")));
    const QVariantList rows = privacy.silenced();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("symbol"), QStringLiteral("cloud"));
    EXPECT_EQ(rows[1].toMap().value("symbol"), QStringLiteral("server.rack"));
    EXPECT_EQ(rows[0].toMap().value("text"), localizedFormat(QStringLiteral("privacy.silencedRecording"), cloud.name));
    EXPECT_EQ(rows[1].toMap().value("text"), localizedFormat(QStringLiteral("privacy.silencedText"), office.name));

    privacy.askAgain(rows[0].toMap().value("id").toString());
    ASSERT_EQ(privacy.silenced().size(), 1);
    // The id is taken from a new list, since rows still describes the list before the first
    // removal.
    privacy.askAgain(privacy.silenced()[0].toMap().value("id").toString());
    EXPECT_TRUE(privacy.silenced().isEmpty());
    EXPECT_TRUE(settings.silencedModels().empty());
    EXPECT_EQ(privacy.beforeSendingNote(), QString());
}

TEST_F(SettingsPanes, RemovingARememberedVoiceCorrectsThisIsMe)
{
    const RememberedVoice anna = remember(QStringLiteral("Anna"));
    const RememberedVoice jan = remember(QStringLiteral("Jan"));
    settings.setThisIsMe(ThisIsMe::make(anna.name, anna.id));
    PrivacyPanePresenter privacy(settings, recorder, &voices, QTimeZone::utc());
    ASSERT_EQ(privacy.voices().size(), 2);

    // Another voice: the message alone, and "this is me" keeps its voice.
    privacy.askToRemoveVoice(jan.id);
    // Asking just opens the question. Nothing is removed before confirmRemoval, and cancelling
    // leaves both voices.
    EXPECT_TRUE(privacy.confirmingRemoval());
    EXPECT_EQ(privacy.removalMessage(), QStringLiteral("privacy.removeVoiceMessage"));
    privacy.cancelRemoval();
    EXPECT_EQ(privacy.voices().size(), 2);
    privacy.askToRemoveVoice(jan.id);
    privacy.confirmRemoval();
    EXPECT_FALSE(privacy.confirmingRemoval());
    EXPECT_EQ(privacy.voices().size(), 1);
    // Removing Jan must not disturb the choice of Anna: the ids are compared, not the mere fact of
    // a removal.
    EXPECT_EQ(settings.thisIsMe()->remembered, anna.id);

    // The user's own voice: the message says so, and the setting becomes Nobody.
    privacy.askToRemoveVoice(anna.id);
    // No texts are loaded in this test, so the message shows its two keys, joined by a space.
    EXPECT_EQ(privacy.removalMessage(), QStringLiteral("privacy.removeVoiceMessage privacy.removeVoiceIsMe"));
    privacy.confirmRemoval();
    EXPECT_TRUE(privacy.voices().isEmpty());
    EXPECT_FALSE(settings.thisIsMe());
    EXPECT_FALSE(privacy.removeFailed());
}

TEST_F(SettingsPanes, AFailedRemovalKeepsTheVoiceAndSaysSo)
{
    const RememberedVoice anna = remember(QStringLiteral("Anna"));
    settings.setThisIsMe(ThisIsMe::make(anna.name, anna.id));
    PrivacyPanePresenter privacy(settings, recorder, &voices);
    // The folder of the file goes away: nothing can be written there.
    const QString path = voices.path();
    ASSERT_TRUE(QFile::remove(path));
    // A folder with something in it now stands where the file was, so the file can neither be
    // opened for writing nor put in its place. The file has to go first, because mkpath can't
    // create a folder over it.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/blocked")));

    privacy.askToRemoveVoice(anna.id);
    privacy.confirmRemoval();
    EXPECT_TRUE(privacy.removeFailed());
    EXPECT_EQ(privacy.voices().size(), 1);
    // The setting is corrected only after the removal has worked. Otherwise the user would lose
    // "this is me" while the voice is still there.
    EXPECT_EQ(settings.thisIsMe()->remembered, anna.id);
}

TEST_F(SettingsPanes, AnUnreadableVoicesFileIsShown)
{
    const QString path = dir.filePath(QStringLiteral("broken.json"));
    test::writeFile(path, QByteArray("{not json"));
    // A store of its own on the broken file; the fixture's voices stay out of it.
    RememberedVoices broken(path);
    PrivacyPanePresenter privacy(settings, recorder, &broken);
    // An unreadable file also gives an empty list, so this flag is what lets the pane tell it from
    // having no voices.
    EXPECT_TRUE(privacy.voicesUnreadable());
    EXPECT_TRUE(privacy.voices().isEmpty());
}

} // namespace
} // namespace vesmar
