/*
 * Builds the recording steps, driving the recorder model with a stub microphone and a stub
 * transcriber and checking its state before each picture. Text reaches a session as transcriber
 * events, sound as delivered samples, and the actions wait until the session shows the effect.
 * Recordings span several steps: one runs from "02" to "04", an English one from "05" to "06", one
 * from "12" to the sleep stop at "18", and one from "22" until "25" stops it. The interface
 * language, meeting language, folder, devices and text direction carry over too, so the steps work
 * only in their listed order.
 */
#include "Screenshots/RecordingChapter.h"

#include "Screenshots/DemoValues.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/ScreenshotWindows.h"
#include "Screenshots/StageHelpers.h"
#include "Screenshots/TestSignals.h"

#include "meetings/MeetingLanguageMenu.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

namespace vesmar::Screenshots {
namespace {

using namespace std::chrono_literals;
using Phase = RecorderModel::Phase;

// A planning meeting, one passage every three seconds; the first two are also step 03's.
const char* const kPlanningMeeting[19] = {
    "Dzień dobry, zaczynamy od przeglądu zadań z zeszłego tygodnia.",
    "Ania przygotuje podsumowanie, a Tomek harmonogram dostaw.",
    "Projekt strony głównej jest gotowy do przeglądu.",
    "Zespół mobilny zgłosił dwa błędy w logowaniu.",
    "Marta sprawdzi je jeszcze dziś po południu.",
    "Testy wydajności pokazały poprawę o kilkanaście procent.",
    "Potrzebujemy jeszcze decyzji w sprawie dostawcy płatności.",
    "Piotr porówna oferty i przedstawi je w czwartek.",
    "Klient prosi o wersję próbną przed końcem miesiąca.",
    "To realne, jeśli zamkniemy zakres do piątku.",
    "Dokumentację interfejsu uzupełni Kasia.",
    "Szkolenie dla działu obsługi przesuwamy na styczeń.",
    "Budżet na serwery wystarczy do końca kwartału.",
    "Warto jednak zostawić zapas na ruch świąteczny.",
    "Ustalmy, kto dyżuruje w okresie świątecznym.",
    "Tomek i Marta podzielą się dyżurami.",
    "Następny punkt to budżet na kolejny kwartał i wnioski.",
    "Uwagi do planu zbieramy do środy.",
    "Czy ktoś ma jeszcze pytania do tego punktu?",
};

// Sends a finished passage, with start and end in seconds. It only hands the event over; callers
// that need the passage in the session wait for it.
void settled(Stage& s, double start, double end, const QString& text)
{
    s.transcriber->send(TranscriptEvent{TranscriptEvent::Settled{Segment{start, end, text}}});
}

void draft(Stage& s, const QString& text)
{
    // Sends the text still being recognised, the one that hasVolatileText looks for.
    s.transcriber->send(TranscriptEvent{TranscriptEvent::Volatile{text}});
}

// Zero without a session, so a wait on the count goes on instead of reading a null session.
qsizetype segmentCount(const Stage& s)
{
    return s.session() ? s.session()->segments().size() : 0;
}

bool hasVolatileText(const Stage& s)
{
    return s.session() && !s.session()->volatileText().isEmpty();
}

// Empty without a session. An empty optional equals no input state, so the comparisons in the
// waits and checks are simply false then.
std::optional<InputState> inputState(const Stage& s)
{
    if (!s.session())
        return std::nullopt;
    return s.session()->inputState();
}

// Starts a recording; it must run afterwards.
MainTask<StepResult> start(Stage& s)
{
    co_await finished(s.model->start(), qApp);
    // A finished start is not yet a successful one: the model keeps its failure to itself, and the
    // phase tells the two apart.
    if (s.model->phase() != Phase::recording)
        co_return unexpected(QStringLiteral("the recording did not start: ") + describe(s.model->startFailure()));
    co_return StepResult{};
}

MainTask<StepResult> stopAndCheck(Stage& s)
{
    co_await finished(s.model->stop(), qApp);
    co_return checkStoppedRecording(s);
}

// The microphone went away under the recording: one gap and the change notice.
MainTask<StepResult> changeOfMicrophone(Stage& s)
{
    s.microphone->sendEvent(AudioSourceEvent::deviceDisconnected());
    co_return co_await s.waitUntil(
        QStringLiteral("the change of microphone"),
        [&s] {
            // Three things must hold together: the change is noted, it carries a gap, and the
            // session has exactly one gap. The last makes this fit only the first change of
            // microphone in a recording. The callers set the list of devices beforehand, so the
            // recorder finds the new input when the event arrives.
            const RecordingSession* session = s.session();
            return session && session->inputChange() && session->inputChange()->gap && session->gaps().size() == 1;
        },
        1000);
}

MainTask<StepResult> listening(Stage& s)
{
    if (auto started = co_await start(s); !started)
        co_return started;
    co_return recordingFailure(s);
}

MainTask<StepResult> liveText(Stage& s)
{
    settled(s, 1, 6, QString::fromUtf8(kPlanningMeeting[0]));
    settled(s, 6, 12, QString::fromUtf8(kPlanningMeeting[1]));
    // Sent last and waited for, so the picture holds both the settled passages and a draft below
    // them.
    draft(s, QStringLiteral("następny punkt to budżet na kolejny kwartał i"));
    if (auto shown = co_await s.waitUntil(QStringLiteral("live text"), [&s] { return hasVolatileText(s); }); !shown)
        co_return shown;
    co_return recordingFailure(s);
}

MainTask<StepResult> stopped(Stage& s)
{
    // The draft of the step before, now settled as a full sentence; it starts at 12 seconds, where
    // the second passage ended.
    settled(s, 12, 18, QStringLiteral("Następny punkt to budżet na kolejny kwartał i wnioski."));
    co_return co_await stopAndCheck(s);
}

MainTask<StepResult> liveTextEnglish(Stage& s)
{
    // Must come before the start, as the recording is meant to be an English one. The language
    // stays English until folderUnreachable sets Polish again.
    s.model->setLanguage(TranscriptLanguage::en);
    if (auto started = co_await start(s); !started)
        co_return started;
    settled(s, 1, 5, QStringLiteral("Good morning, let's start with last week's open tasks."));
    settled(s, 5, 11, QStringLiteral("Anna will prepare the summary and Tom the delivery schedule."));
    draft(s, QStringLiteral("the next item is the budget for the coming quarter and"));
    if (auto shown = co_await s.waitUntil(QStringLiteral("live text"), [&s] { return hasVolatileText(s); }); !shown)
        co_return shown;
    co_return recordingFailure(s);
}

MainTask<StepResult> stoppedEnglish(Stage& s)
{
    settled(s, 11, 17, QStringLiteral("The next item is the budget for the coming quarter."));
    co_return co_await stopAndCheck(s);
}

MainTask<StepResult> settingsGeneral(Stage& s)
{
    // Checks the default before the next step changes it to English.
    if (s.settings->interfaceLanguage() != InterfaceLanguageChoice::system)
        co_return unexpected(QStringLiteral("the interface language is not System"));
    co_return StepResult{};
}

MainTask<StepResult> settingsGeneralEnglish(Stage& s)
{
    s.settings->setInterfaceLanguage(InterfaceLanguageChoice::en);
    co_return StepResult{};
}

MainTask<StepResult> folderChanged(Stage& s)
{
    // Takes back the English chosen one step earlier, so that the language follows the system
    // again.
    s.settings->setInterfaceLanguage(InterfaceLanguageChoice::system);
    s.settings->chooseMeetingsFolder(externalFolder());
    // Changing the folder must leave the former one on record, since the notice in the picture
    // speaks of it.
    if (!s.settings->previousMeetingsFolder())
        co_return unexpected(QStringLiteral("no notice after the change"));
    if (!std::holds_alternative<FolderLocation::ExternalDisk>(s.settings->meetingsFolderLocation().value))
        co_return unexpected(QStringLiteral("the folder is not on an external disk"));
    co_return StepResult{};
}

MainTask<StepResult> folderSynced(Stage& s)
{
    s.settings->chooseMeetingsFolder(syncedFolder(s.work));
    // Compares the service's name as well as the kind, so a folder taken for another service's
    // would fail too.
    if (s.settings->meetingsFolderLocation() != FolderLocation{FolderLocation::Synced{QStringLiteral("Dropbox")}})
        co_return unexpected(QStringLiteral("the folder is not synced"));
    co_return StepResult{};
}

MainTask<StepResult> folderUnreachable(Stage& s)
{
    s.settings->chooseMeetingsFolder(externalFolder());
    // The recorder reads its folder from this stage value, not from the settings, so the choice
    // has to be copied over for the start to meet it.
    s.recordingFolder.value = s.settings->currentMeetingsFolder();
    s.model->setLanguage(TranscriptLanguage::pl);
    co_await finished(s.model->start(), qApp);
    // The whole failure is compared, kind and stored path, so a start that fails for another
    // reason, or on another folder, does not pass.
    const StartFailure expected{StartFailure::Kind::folderUnreachable, MeetingsFolder::storedPath(externalFolder())};
    if (s.model->startFailure() != expected)
        co_return unexpected(QStringLiteral("the start did not fail on the folder: ") + describe(s.model->startFailure()));
    // The start must not create the missing folder: a recording would then go to a place that only
    // looks like the external disk.
    if (QFileInfo::exists(externalFolder()))
        co_return unexpected(QStringLiteral("the folder was created"));
    co_return StepResult{};
}

MainTask<StepResult> recordingQuiet(Stage& s)
{
    // Puts the recorder back on the stage's own folder; with the unreachable one from the step
    // before, this start would fail as well.
    s.recordingFolder.value = s.meetings;
    s.model->setSelectedDeviceID(QStringLiteral("stub-usb"));
    if (auto started = co_await start(s); !started)
        co_return started;
    settled(s, 1, 6, QStringLiteral("Dzień dobry, poczekamy chwilę na pozostałych."));
    if (auto shown = co_await s.waitUntil(QStringLiteral("live text"), [&s] { return segmentCount(s) > 0; }); !shown)
        co_return shown;
    // The 0.05 seconds on top carry the quiet past 45 whole seconds. The wait below compares the
    // number too, so Quiet{44} would not end it.
    s.microphone->deliver(quietSamples(45.05));
    co_return co_await s.waitUntil(QStringLiteral("the quiet note"), [&s] {
        return inputState(s) == InputState{InputState::Quiet{45}};
    });
}

MainTask<StepResult> recordingZero(Stage& s)
{
    // Zero samples, not merely quiet ones. 192,800 of them last 12.05 seconds at 16,000 a second,
    // again a little past the whole number awaited. Zero{12} counts this stretch alone, without
    // the 45 quiet seconds before it.
    s.microphone->deliver(AudioChunk(192800, 0.0f));
    co_return co_await s.waitUntil(QStringLiteral("the zero-signal notice"), [&s] {
        return inputState(s) == InputState{InputState::Zero{12}};
    });
}

MainTask<StepResult> recordingZeroEnglish(Stage& s)
{
    // Changes nothing; it makes sure that the notice outlasted the Polish picture, as the English
    // one shows the same state.
    if (inputState(s) != InputState{InputState::Zero{12}})
        co_return unexpected(QStringLiteral("the zero-signal notice is gone"));
    co_return StepResult{};
}

MainTask<StepResult> microphoneChanged(Stage& s)
{
    // The USB microphone leaves the list before the disconnect event is sent, so the recorder
    // cannot pick it again and has to move to the built-in one.
    std::erase_if(s.devices.value, [](const AudioInputDevice& d) { return d.id == QStringLiteral("stub-usb"); });
    if (auto changed = co_await changeOfMicrophone(s); !changed)
        co_return changed;
    if (s.model->selectedDeviceID() != QStringLiteral("stub-builtin"))
        co_return unexpected(QStringLiteral("the picker does not show the new input"));
    // The new input starts afresh: the zero-signal state of the lost microphone must not stick to
    // it.
    if (inputState(s) != InputState{InputState::Ok{}})
        co_return unexpected(QStringLiteral("the input is not back to normal"));
    co_return StepResult{};
}

MainTask<StepResult> recordingNoData(Stage& s)
{
    // Closes the notice about the changed microphone, so the picture shows the no-data notice
    // without it.
    if (s.session())
        s.session()->dismissInputChange();
    s.microphone->setDead(true);
    // Past the no-data limit, short of the reconnect limit.
    s.microphone->passTime(1500ms);
    if (auto shown = co_await s.waitUntil(QStringLiteral("the no-data notice"),
                                          [&s] { return inputState(s) == InputState{InputState::NoData{}}; });
        !shown)
        co_return shown;
    // Missing data alone must not end the recording; the sleep step after it needs one that is
    // still running.
    if (s.model->phase() != Phase::recording)
        co_return unexpected(QStringLiteral("the recording ended"));
    co_return StepResult{};
}

MainTask<StepResult> recordingNoDataEnglish(Stage& s)
{
    if (inputState(s) != InputState{InputState::NoData{}})
        co_return unexpected(QStringLiteral("the no-data notice is gone"));
    co_return StepResult{};
}

bool stoppedBySleep(const Stage& s)
{
    // Reads the reason from the session, which stays available after the stop, so the English step
    // can ask again.
    return s.session() && s.session()->stopReason() == StopReason::sleep;
}

MainTask<StepResult> stoppedBySleepStep(Stage& s)
{
    co_await finished(s.model->stopForSleep(), qApp);
    if (s.model->phase() != Phase::finished)
        co_return unexpected(QStringLiteral("the recording did not finish"));
    if (!stoppedBySleep(s))
        co_return unexpected(QStringLiteral("the stop is not marked as caused by sleep"));
    // A stop forced by sleep must still save: a finished phase without files would mean that the
    // recording was lost.
    const auto outcome = s.model->outcome();
    if (!outcome || !outcome->files)
        co_return unexpected(QStringLiteral("no files were saved"));
    co_return StepResult{};
}

MainTask<StepResult> stoppedBySleepEnglish(Stage& s)
{
    if (!stoppedBySleep(s))
        co_return unexpected(QStringLiteral("the sleep notice is gone"));
    co_return StepResult{};
}

MainTask<StepResult> languageNotMeasured(Stage& s)
{
    s.recordingFolder.value = s.meetings;
    // Removes the failure left by the folder step, which would otherwise be able to stand in the
    // window beside the language note.
    s.model->clearFolderFailure();
    s.model->setLanguage(TranscriptLanguage::cs);
    if (s.model->startFailure())
        co_return unexpected(QStringLiteral("a start failure is shown"));
    // The note belongs to languages without a measurement, and this test stands for that here.
    // Czech must fail it, or the picture would have no note.
    if (transcriptLanguage::isInterfaceLanguage(TranscriptLanguage::cs))
        co_return unexpected(QStringLiteral("the language has a measurement, so no note is shown"));
    const MeetingLanguageMenu menu = s.settings->languageMenu(InterfaceLanguage::pl);
    // Polish comes first because step "12" recorded in it after the English recording of "05".
    // Czech was only selected and never recorded, so it must not be among the recent ones.
    if (menu.top != QList{TranscriptLanguage::pl, TranscriptLanguage::en})
        co_return unexpected(QStringLiteral("the recent languages are not on top: ") + MeetingLanguageMenu::joinRecent(menu.top));
    // The two recent languages move to the top and are not repeated below: 2 on top and 23 others
    // make 25.
    if (menu.top.size() + menu.others.size() != 25)
        co_return unexpected(QStringLiteral("the list does not hold 25 languages"));
    co_return StepResult{};
}

MainTask<StepResult> newestAtTop(Stage& s)
{
    s.settings->setLiveTextDirection(LiveTextDirection::newestAtTop);
    s.model->setLanguage(TranscriptLanguage::pl);
    // Brings back the microphone that the no-data step made dead, since this recording has to run
    // through three pictures.
    s.microphone->setDead(false);
    if (auto started = co_await start(s); !started)
        co_return started;
    // Starting in Polish leaves it first, with English second. Czech, selected in the step before,
    // is still absent.
    if (s.settings->recentMeetingLanguages() != QList{TranscriptLanguage::pl, TranscriptLanguage::en})
        co_return unexpected(QStringLiteral("the start was not recorded as a use"));
    // Passages follow each other without a gap: the first covers 0 to 3 seconds, the last, with i
    // = 18, covers 54 to 57. The next step goes on from 57.
    for (int i = 0; i < 19; ++i)
        settled(s, 3.0 * i, 3.0 * i + 3, QString::fromUtf8(kPlanningMeeting[i]));
    draft(s, QStringLiteral("i na koniec ustalimy termin następnego"));
    if (auto shown = co_await s.waitUntil(QStringLiteral("live text"),
                                          [&s] { return segmentCount(s) == 19 && hasVolatileText(s); });
        !shown)
        co_return shown;
    co_return recordingFailure(s);
}

// Read by property name, so the view's type need not be known here. A view without the property
// would read as 0.
double contentY(const QQuickItem* view)
{
    return view->property("contentY").toDouble();
}

double contentHeight(const QQuickItem* view)
{
    return view->property("contentHeight").toDouble();
}

// The reader scrolled away from the newest text at the top; new text must not move
// what they read.
MainTask<StepResult> heldLiveText(Stage& s)
{
    QQuickWindow* window = s.windows->mainWindow();
    QQuickItem* view = transcriptScrollView(window);
    if (!view)
        co_return unexpected(QStringLiteral("no scroll view"));
    // With the newest text at the top, a contentY near 0 means that the reader is still at the
    // newest passage, as the step before left it.
    if (std::abs(contentY(view)) >= 0.5)
        co_return unexpected(QStringLiteral("the view does not start at the newest text"));
    // Leaves more than 100 to scroll, so the 60 set below lies well within reach and the view is
    // not pushed back at its end.
    if (!(contentHeight(view) > view->height() + 100))
        co_return unexpected(QStringLiteral("the text does not fill the view"));
    view->setProperty("contentY", 60.0);
    // Gives the view time to take up the new position before the two values are noted; all the
    // later checks compare against them.
    co_await s.sleep(300ms);
    const double notedOffset = scrollOffset(view);
    const double notedHeight = contentHeight(view);

    settled(s, 57, 61, QStringLiteral("I na koniec ustalimy termin następnego spotkania."));
    draft(s, QStringLiteral("a potem omówimy"));
    // Nineteen passages came from the step before; this one makes twenty.
    if (auto grown = co_await s.waitUntil(QStringLiteral("the new passage"), [&s] { return segmentCount(s) == 20; }); !grown)
        co_return grown;
    // The session having the passage does not mean that the view has laid it out. Five rounds of
    // 100 ms, each asking for a new layout and a new frame, give it half a second to do so.
    for (int i = 0; i < 5; ++i) {
        co_await s.sleep(100ms);
        window->contentItem()->polish();
        window->update();
    }

    const double height = contentHeight(view);
    const double offset = scrollOffset(view);
    // Without growth the two checks below would pass on a view that had never received the new
    // passage, so this one comes first.
    if (!(height > notedHeight))
        co_return unexpected(QStringLiteral("the text did not grow"));
    if (!(std::abs(offset - notedOffset) < 1))
        co_return unexpected(QStringLiteral("the text in view moved: ") + QString::number(notedOffset) + QStringLiteral(" -> ")
                             + QString::number(offset));
    // Text added at the top pushes the rest down, so contentY must grow by as much to keep the
    // same lines in view. If the height goes from 500 to 540, contentY must reach at least 40 + 60
    // - 1 = 99; the 1 allows for rounding.
    if (!(contentY(view) >= (height - notedHeight) + 60 - 1))
        co_return unexpected(QStringLiteral("the view did not keep the text in place"));
    co_return StepResult{};
}

MainTask<StepResult> gapAfterPassages(Stage& s)
{
    // Leaves a single device in the list, so the change that follows can only lead to that one.
    s.devices.value = {Stage::demoDevices()[1]};
    if (auto changed = co_await changeOfMicrophone(s); !changed)
        co_return changed;
    // The session needs no null check here: changeOfMicrophone succeeds only when there is one.
    s.session()->dismissInputChange();
    if (s.session()->gaps().isEmpty())
        co_return unexpected(QStringLiteral("no gap"));
    const AudioGap gap = s.session()->gaps().first();
    // The last passage ended at 61 seconds. A gap starting earlier would be drawn among the
    // passages and not after them.
    if (!(gap.start > 61))
        co_return unexpected(QStringLiteral("the gap is not after the last passage"));
    // Starts right where the gap ends, so the gap stands between this passage and the one that
    // ended at 61. It is the twenty-first.
    settled(s, gap.end, gap.end + 1, QStringLiteral("Wracamy, mikrofon USB już działa."));
    if (auto shown = co_await s.waitUntil(QStringLiteral("the passage after the gap"), [&s] { return segmentCount(s) == 21; });
        !shown)
        co_return shown;
    if (s.model->phase() != Phase::recording)
        co_return unexpected(QStringLiteral("the recording ended"));
    co_return StepResult{};
}

MainTask<StepResult> settingsLiveText(Stage& s)
{
    // Ends the recording begun at "22", so the settings are shown with none running.
    co_await finished(s.model->stop(), qApp);
    if (s.model->phase() != Phase::finished)
        co_return unexpected(QStringLiteral("the recording did not finish"));
    if (s.settings->liveTextDirection() != LiveTextDirection::newestAtTop)
        co_return unexpected(QStringLiteral("the direction is not newest at the top"));
    co_return StepResult{};
}

MainTask<StepResult> consentReminder(Stage& s)
{
    // Nothing in this chapter confirms the consent, so it must still be open; a confirmed one
    // would leave nothing to remind of.
    if (s.model->consentConfirmedAt())
        co_return unexpected(QStringLiteral("the consent is already confirmed"));
    co_return StepResult{};
}

StepResult interruptedOffered(const Stage& s)
{
    // Exactly one: finding none fails, and so does offering the same or a further recording as
    // well.
    if (s.model->interrupted().size() != 1)
        return unexpected(QStringLiteral("the interrupted recording is not offered"));
    return {};
}

MainTask<StepResult> interrupted(Stage& s)
{
    // The leftover files have to be there before findInterrupted looks for them. The English step
    // repeats only the check, as the offer stays with the model.
    if (auto written = writeInterruptedRecording(s); !written)
        co_return written;
    s.model->findInterrupted();
    co_return interruptedOffered(s);
}

MainTask<StepResult> interruptedEnglish(Stage& s)
{
    co_return interruptedOffered(s);
}

// Used for the held live text alone, whose action moves the scroll position that the picture has
// to show.
Step kept(Step step)
{
    step.keepsView = true;
    return step;
}

} // namespace

// Steps without an action picture the state left by the one before them. Putting a step in between
// two that share a recording would change what the later one finds.
std::vector<Step> recordingChapter()
{
    using W = Window;
    return {
        step(QStringLiteral("01-idle"), W::main),
        step(QStringLiteral("02-recording-listening"), W::main, &listening),
        step(QStringLiteral("03-recording-live-text"), W::main, &liveText),
        step(QStringLiteral("04-stopped"), W::main, &stopped),
        step(QStringLiteral("05-recording-live-text-en"), W::main, &liveTextEnglish),
        step(QStringLiteral("06-stopped-en"), W::main, &stoppedEnglish),
        step(QStringLiteral("07-settings-general"), W::settings, &settingsGeneral),
        step(QStringLiteral("08-settings-general-en"), W::settings, &settingsGeneralEnglish),
        step(QStringLiteral("09-settings-folder-changed"), W::settings, &folderChanged),
        step(QStringLiteral("10-settings-folder-synced-en"), W::settings, &folderSynced),
        step(QStringLiteral("11-folder-unreachable"), W::main, &folderUnreachable),
        step(QStringLiteral("12-recording-quiet"), W::main, &recordingQuiet),
        step(QStringLiteral("13-recording-zero"), W::main, &recordingZero),
        step(QStringLiteral("14-recording-zero-en"), W::main, &recordingZeroEnglish),
        step(QStringLiteral("15-recording-microphone-changed"), W::main, &microphoneChanged),
        step(QStringLiteral("16-recording-no-data"), W::main, &recordingNoData),
        step(QStringLiteral("17-recording-no-data-en"), W::main, &recordingNoDataEnglish),
        step(QStringLiteral("18-stopped-by-sleep"), W::main, &stoppedBySleepStep),
        step(QStringLiteral("19-stopped-by-sleep-en"), W::main, &stoppedBySleepEnglish),
        step(QStringLiteral("20-language-not-measured"), W::main, &languageNotMeasured),
        step(QStringLiteral("21-language-not-measured-en"), W::main),
        step(QStringLiteral("22-recording-newest-at-top"), W::main, &newestAtTop),
        kept(step(QStringLiteral("23-recording-newest-at-top-held"), W::main, &heldLiveText)),
        step(QStringLiteral("24-recording-newest-at-top-gap"), W::main, &gapAfterPassages),
        step(QStringLiteral("25-settings-live-text"), W::settings, &settingsLiveText),
        step(QStringLiteral("26-settings-live-text-en"), W::settings),
        step(QStringLiteral("27-consent"), W::consent, &consentReminder),
        step(QStringLiteral("28-consent-en"), W::consent),
        step(QStringLiteral("29-interrupted"), W::interrupted, &interrupted),
        step(QStringLiteral("30-interrupted-en"), W::interrupted, &interruptedEnglish),
    };
}

} // namespace vesmar::Screenshots
