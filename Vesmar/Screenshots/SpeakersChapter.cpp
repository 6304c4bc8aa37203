/*
 * Builds the chapter's list of steps together with the actions that bring the stage into the state
 * each picture needs. The actions work on one shared Stage and on the meeting files on disk, and
 * what one leaves behind is the starting point of the next, so the list order is part of the
 * behaviour. An action reports a failure as an unexpected StepResult; several load the document
 * again or wait for a model to settle, so that a wrong state fails in the step that caused it.
 * Most of them work on one demo meeting, while the automatic title uses a second meeting written
 * here.
 */
#include "Screenshots/SpeakersChapter.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoSpeakers.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/SpeakerStubs.h"

#include "corrections/CorrectionDocument.h"
#include "Screenshots/ExtractsStubs.h"
#include "extracts/ExtractRecords.h"
#include "extracts/ExtractsJob.h"
#include "extracts/ExtractsQueue.h"
#include "finalpass/FinalModel.h"
#include "finalpass/FinalTranscript.h"
#include "finalpass/FinalTranscriptFile.h"
#include "meetings/MeetingRecord.h"
#include "meetings/MeetingTitle.h"
#include "meetings/MeetingTitleEditor.h"
#include "notifications/MeetingNotifier.h"
#include "settings/AppSettings.h"
#include "speakers/RememberedVoices.h"
#include "speakers/SpeakersModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace vesmar::Screenshots {
namespace {

using Assignment = TranscriptCorrections::Assignment;

MeetingFiles demoMeeting(const Stage& s)
{
    return listed(s, demoSpeakersStem());
}

Step on(Step step, const QString& stem)
{
    step.selection = SidebarItem{SidebarItem::Kind::meeting, stem};
    return step;
}

// A meeting page of the demo meeting with the transcript in its plain state.
Step onMeeting(Step step)
{
    step = on(std::move(step), demoSpeakersStem());
    // This also gives the step a correction to write into: speakersChapter() sets
    // correction->hovered on steps that came through here.
    step.correction = CorrectionPreview{};
    return step;
}

// The page of the meeting the extracts pass titled, on its summary.
Step titled(Step step)
{
    // The stem has to match the one automaticTitle() checks after the rename, since the page is
    // selected by it.
    step = on(std::move(step), QStringLiteral("2026-12-03_1500_Dostawy-i-budżet-na-kwartał"));
    step.extracts = ExtractsPreview{.extract = QStringLiteral("summary")};
    return step;
}

MainTask<StepResult> demoSpeakers(Stage& s)
{
    co_return co_await writeDemoCorrections(s);
}

// The flag lives in the lambda object and not in the coroutine's frame, so the returned action has
// to stay alive while its task runs. checkModel() comes after setPresent() so that it meets the
// new value.
StepAction speakerModel(bool present)
{
    return [present](Stage& s) -> MainTask<StepResult> {
        s.speakerEngine->setPresent(present);
        s.speakers->checkModel();
        co_return StepResult{};
    };
}

MainTask<StepResult> holdAnalysis(Stage& s)
{
    // The stub engine reports 0.4 once and then blocks, which gives a steady picture of a running
    // analysis. The exact comparison relies on that same literal, so a change of the stub's
    // fraction must be made here too. The analysis keeps running through step 307, which carries
    // cancelAnalysis.
    s.speakers->analyze(demoMeeting(s), 3);
    co_return co_await s.waitUntil(QStringLiteral("the analysis"), [&s] {
        const auto& running = s.speakers->running();
        return running && running->fraction == 0.4;
    });
}

// A cancelled analysis that does not stop fails here, not as a later step's time-out.
MainTask<StepResult> cancelAnalysis(Stage& s)
{
    s.speakers->cancel();
    co_return co_await s.waitUntil(QStringLiteral("the cancelled analysis"),
                                   [&s] { return !s.speakers->running().has_value(); });
}

// The added voices serve steps 311a and 311b; tenVoicesRemoved, attached to the latter, takes them
// out again.
MainTask<StepResult> tenMoreVoices(Stage& s)
{
    co_return demoRememberedVoices(*s.voices);
}

MainTask<StepResult> tenVoicesRemoved(Stage& s)
{
    co_return forgetDemoRememberedVoices(*s.voices);
}

MainTask<StepResult> callSides(Stage& s)
{
    co_return writeDemoSides(demoMeeting(s));
}

// Reads the demo meeting from disk on each call, so a caller sees what earlier steps saved. An
// absent document becomes a failure with a text; a present one is moved out of its optional, not
// copied. The name in me is handed on to the load, and nullopt means that no such name is set.
std::expected<CorrectionDocument, ScreenshotFailure> loadDocument(const Stage& s, const std::optional<QString>& me)
{
    auto document = CorrectionDocument::load(demoMeeting(s), me);
    if (!document)
        return unexpected(QStringLiteral("the meeting has no final transcript"));
    return std::move(*document);
}

MainTask<StepResult> personForSegment(Stage& s)
{
    auto document = loadDocument(s, std::nullopt);
    if (!document)
        co_return std::unexpected(document.error());
    const auto corrector = makeCorrector(s, std::move(*document), CorrectorHooks::interfaceWithTrash);
    // Lines count from 0, so 1 is the second line. The assignment stays in the meeting until
    // callSpeakers removes it with unassign(1).
    if (!corrector->assign(1, Assignment::named(QStringLiteral("Beata"))))
        co_return unexpected(QStringLiteral("the person was not saved"));
    co_return StepResult{};
}

// Gives the labels in line order for a failure message: voice 2, an absent label and the
// microphone's owner become "[voice(2), none, me]". An empty list gives "[]".
QString describe(const CorrectionDocument::Labels& labels)
{
    QStringList parts;
    for (const auto& label : labels) {
        if (!label) {
            parts << QStringLiteral("none");
            continue;
        }
        parts << std::visit(
            [](const auto& value) -> QString {
                using T = std::decay_t<decltype(value)>;
                // The branches must be if constexpr, since number and name exist only in their own
                // alternatives. An alternative not named here would come out as "them".
                if constexpr (std::is_same_v<T, SpeakerLabel::Voice>)
                    return QStringLiteral("voice(%1)").arg(value.number);
                else if constexpr (std::is_same_v<T, SpeakerLabel::Person>)
                    return QStringLiteral("person(%1)").arg(value.name);
                else if constexpr (std::is_same_v<T, SpeakerLabel::Me>)
                    return QStringLiteral("me");
                else
                    return QStringLiteral("them");
            },
            label->value);
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

MainTask<StepResult> callSpeakers(Stage& s)
{
    // Each side numbers its own speakers, so the two "S1" are different people. The far side
    // becomes voice 1 and the microphone voice 2, as the expected labels below show. Only voice 1
    // gets a name; microphoneVoice later requires the other to have none.
    const std::vector<Diarization::Turn> far{{14.0, 19.0, QStringLiteral("S1")}, {19.4, 23.8, QStringLiteral("S1")}};
    const std::vector<Diarization::Turn> mic{{2.0, 11.0, QStringLiteral("S1")}};
    MeetingSpeakers speakers =
        MeetingSpeakers::makeCall(SpeakersModel::defaultModelRecord(), s.afternoon.toUTC(), 1, far, mic);
    for (MeetingSpeakers::Voice& voice : speakers.voices)
        if (voice.id == 1)
            voice.name = QStringLiteral("Ewa");
    // The speakers must be on disk before loadDocument(), which reads them from the meeting's
    // files.
    if (auto written = speakers.write(demoMeeting(s)); !written)
        co_return std::unexpected(ScreenshotFailure::of(written.error()));

    auto document = loadDocument(s, std::nullopt);
    if (!document)
        co_return std::unexpected(document.error());
    makeCorrector(s, std::move(*document), CorrectorHooks::interfaceWithTrash)->unassign(1);

    // The first document was moved into the corrector. A fresh load also checks the saved files
    // instead of what is in memory.
    auto again = loadDocument(s, std::nullopt);
    if (!again)
        co_return std::unexpected(again.error());
    const CorrectionDocument::Labels labels = again->speakerLabels();
    const auto voice = [](int number) { return std::optional<SpeakerLabel>(SpeakerLabel{SpeakerLabel::Voice{number}}); };
    // One entry for each of the five lines: the first two belong to the microphone, the last three
    // to the far side.
    const CorrectionDocument::Labels expected{voice(2), voice(2), voice(1), voice(1), voice(1)};
    if (labels != expected)
        co_return unexpected(QStringLiteral("the labels are ") + describe(labels));
    co_return StepResult{};
}

MainTask<StepResult> callTrackPresent(Stage& s)
{
    // Step 308 left the model absent, so it is put back before the sheet is shown; the chapter
    // ends with it present.
    s.speakerEngine->setPresent(true);
    s.speakers->checkModel();
    QFile track(demoMeeting(s).callAudio());
    // Opening creates the track as an empty file, or empties one that is there. callTrackRemoved,
    // attached to step 327, deletes it.
    if (!track.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return std::unexpected(ScreenshotFailure::file(track.fileName(), track.errorString()));
    track.close();
    co_return StepResult{};
}

MainTask<StepResult> callTrackRemoved(Stage& s)
{
    QFile::remove(demoMeeting(s).callAudio());
    co_return StepResult{};
}

MainTask<StepResult> thisIsMe(Stage& s)
{
    // A name already in the settings fails the step instead of being overwritten, because
    // thisIsMeCleared would later wipe it.
    if (s.settings->thisIsMe())
        co_return unexpected(QStringLiteral("\"To ja\" is set before its steps"));
    const auto name = cleanedSpeakerName(QStringLiteral("Tomasz W."));
    s.settings->setThisIsMe(ThisIsMe{*name, std::nullopt});
    co_return StepResult{};
}

// Changes nothing and only checks the ground for the picture: the meeting has a microphone voice,
// and that voice carries no name of its own that could be mistaken for the one from the settings.
MainTask<StepResult> microphoneVoice(Stage& s)
{
    const auto me = s.settings->thisIsMe();
    auto document = loadDocument(s, me ? std::optional<QString>(me->name) : std::nullopt);
    if (!document)
        co_return std::unexpected(document.error());
    // The pointer refers into document and is valid only as long as document is. It is null both
    // without speakers and without a microphone voice.
    const MeetingSpeakers::Voice* mine = document->speakers ? document->speakers->myVoice() : nullptr;
    if (!mine)
        co_return unexpected(QStringLiteral("the meeting has no microphone voice"));
    if (cleanedSpeakerName(document->speakers->voice(mine->id)->name))
        co_return unexpected(QStringLiteral("the microphone's voice has a name"));
    co_return StepResult{};
}

MainTask<StepResult> thisIsMeCleared(Stage& s)
{
    // The setting goes first; the document is then loaded without a name and its Markdown written
    // from that, so the file agrees with the cleared setting.
    s.settings->setThisIsMe(std::nullopt);
    auto document = loadDocument(s, std::nullopt);
    if (!document)
        co_return std::unexpected(document.error());
    makeCorrector(s, std::move(*document), CorrectorHooks::interfaceWithTrash)->writeMarkdown();
    co_return StepResult{};
}

// The final-pass journal goes; since the model-server chapter a folder may stand at its path.
StepResult removeFinalList(const Stage& s)
{
    // isDir() follows symbolic links, so a link to a folder is told apart and removed as a link,
    // leaving the folder it points to alone. A path where nothing stands counts as a failure,
    // since QFile::remove() then returns false.
    const QFileInfo info(s.finalList);
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(s.finalList).removeRecursively()
                                                          : QFile::remove(s.finalList);
    if (!removed)
        return std::unexpected(ScreenshotFailure::file(s.finalList, QStringLiteral("cannot be removed")));
    return {};
}

// A meeting of 2026-12-03 15:00 with 24 minutes of silence and a final transcript of five
// lines, without a title.
StepResult writeUntitledMeeting(const MeetingFiles& files, const QDateTime& start)
{
    // The size is in bytes: 24 minutes × 60 seconds × 32000 bytes a second = 46080000. The job in
    // automaticTitle gives the same length as 1440 seconds.
    if (auto written = writeSilentWAV(files.audio(), 46080000); !written)
        return written;
    const QList<Segment>& segments = demoFinalSegments();
    MeetingRecord record;
    record.schemaVersion = 3;
    record.startedAt = start.toUTC();
    record.language = QStringLiteral("pl");
    record.audioFile = files.stem() + QStringLiteral(".wav");
    // The transcript is stored twice, inside the JSON record here and through FinalTranscriptFile
    // below, from the same segments and start time.
    record.final = FinalTranscript{.model = finalModel::recordModel(FinalModel::largeV3),
                                   .segments = segments,
                                   .createdAt = start.toUTC()}
                       .toJson();
    if (auto written = record.write(files.json()); !written)
        return std::unexpected(ScreenshotFailure::of(written.error()));
    if (auto written = FinalTranscriptFile::write(segments, files, start, std::nullopt, QTimeZone::systemTimeZone());
        !written)
        return std::unexpected(
            std::visit([](const auto& error) { return ScreenshotFailure::of(error); }, written.error()));
    return {};
}

// The extracts pass gives the meeting its title, and the title editor moves its files.
MainTask<StepResult> automaticTitle(Stage& s)
{
    if (auto removed = removeFinalList(s); !removed)
        co_return removed;
    const QString stem = QStringLiteral("2026-12-03_1500");
    // The start time is taken from the stem in the system's time zone, so the record and the file
    // names agree wherever the tour runs.
    const auto name = StemName::parse(stem, QTimeZone::systemTimeZone());
    if (!name)
        co_return unexpected(QStringLiteral("not a stem"));
    const MeetingFiles files = listed(s, stem);
    if (auto written = writeUntitledMeeting(files, name->startedAt); !written)
        co_return written;
    // The answer is set before the job is queued, so the pass cannot meet an older one. Clearing
    // held and failure drops what earlier steps may have left in the stub.
    s.extractsModel->change([](StubExtractsModel::State& state) {
        state.available = true;
        state.held = false;
        state.failure.reset();
        state.answer = QStringLiteral(R"({
  "title": "Dostawy i budżet na kwartał",
  "lines": [
    {"text": "Dostawca potwierdził termin i prosi o zaliczkę do piątku.", "segment": 3, "quote": "Dostawca potwierdził termin"},
    {"text": "Budżet na kolejny kwartał zostaje bez zmian.", "segment": 4, "quote": "Budżet na kolejny kwartał zostaje bez zmian"}
  ]
})");
    });
    const ExtractsJob job(files, TranscriptLanguage::pl, std::nullopt, {ExtractDefinition::summary()},
                          ChosenModel{BuiltInModel::extractsDefault}, 1440);
    if (!s.extracts->enqueue(job))
        co_return unexpected(QStringLiteral("not queued"));
    // By reference: GCC 12 destroys a lambda's captured copies twice when the lambda is a
    // temporary of a co_await inside an if's initialiser.
    if (auto ended = co_await s.waitUntil(QStringLiteral("the extracts pass"), [&s, &files] {
            // No pass for these files yet means keep waiting. Ended does not mean succeeded, which
            // is why the stored title is checked next.
            const auto pass = s.extracts->pass(files);
            return pass && pass->state.isEnded();
        });
        !ended)
        co_return ended;
    const MeetingTitle::Stored stored = MeetingTitle::read(files);
    const auto* automatic = std::get_if<MeetingTitle::Stored::Automatic>(&stored.value);
    if (!automatic || automatic->text != QStringLiteral("Dostawy i budżet na kwartał"))
        co_return unexpected(QStringLiteral("no automatic title"));
    // From here on the meeting's files carry the new stem and files still holds the old paths, so
    // the check asks for the new stem. In it the title's spaces have become hyphens: "Dostawy i
    // budżet" gives "Dostawy-i-budżet".
    s.titles->passEnded(files);
    if (!QFileInfo::exists(listed(s, QStringLiteral("2026-12-03_1500_Dostawy-i-budżet-na-kwartał")).json()))
        co_return unexpected(QStringLiteral("the files were not renamed"));
    co_return co_await s.reloadLibrary();
}

MainTask<StepResult> notificationsDenied(Stage& s)
{
    // The stub hands out current as it is when asked, so it is set before the refresh. The wait
    // then covers the time until the notifier has taken the answer over.
    s.notifications->current = NotificationPermission::denied();
    s.notifier->refreshPermission();
    co_return co_await s.waitUntil(QStringLiteral("the permission"),
                                   [&s] { return s.notifier->permission() == NotificationPermission::denied(); });
}

MainTask<StepResult> extractsReadyNotice(Stage& s)
{
    // Runs with the permission denied by the step before. The count is read only after delivery
    // has ended, and must be exactly one: a notice left from earlier fails the step as well.
    s.notifier->extractsReady(demoMeeting(s), {ExtractDefinition::summary(), ExtractDefinition::decisions()});
    if (auto delivered = co_await s.waitUntil(QStringLiteral("the delivery"), [&s] { return !s.notifier->isDelivering(); });
        !delivered)
        co_return delivered;
    if (s.notifier->notices().size() != 1)
        co_return unexpected(QStringLiteral("no notice in the window"));
    co_return StepResult{};
}

} // namespace

// The list is in running order, which is not the order of the numbers: 320 to 331 come before 314.
// An "-en" step has no preparing action and shows the state its twin left, so the two must stay
// adjacent. Clean-up is attached with withAfter to the second of a pair, never the first, or the
// twin would lose its state.
std::vector<Step> speakersChapter()
{
    using W = Window;
    Step hovered = onMeeting(step(QStringLiteral("320-meeting-segment-person"), W::main, &personForSegment));
    hovered.correction->hovered = 3;
    Step hoveredEn = onMeeting(step(QStringLiteral("321-meeting-segment-person-en"), W::main));
    hoveredEn.correction->hovered = 3;
    return {
        onMeeting(step(QStringLiteral("300-meeting-speakers"), W::main, &demoSpeakers)),
        onMeeting(step(QStringLiteral("301-meeting-speakers-en"), W::main)),
        step(QStringLiteral("302-speakers-sheet"), W::speakersSheet, speakerModel(false)),
        step(QStringLiteral("303-speakers-sheet-en"), W::speakersSheet),
        step(QStringLiteral("304-name-voice"), W::nameVoice, speakerModel(true)),
        step(QStringLiteral("305-name-voice-en"), W::nameVoice),
        onMeeting(step(QStringLiteral("306-meeting-speakers-running"), W::main, &holdAnalysis)),
        withAfter(onMeeting(step(QStringLiteral("307-meeting-speakers-running-en"), W::main)), &cancelAnalysis),
        step(QStringLiteral("308-settings-models-speaker-model"), W::modelsSettings, speakerModel(false)),
        step(QStringLiteral("309-settings-models-speaker-model-en"), W::modelsSettings),
        step(QStringLiteral("310-settings-privacy-voices"), W::privacySettings),
        step(QStringLiteral("311-settings-privacy-voices-en"), W::privacySettings),
        step(QStringLiteral("311a-settings-privacy-voices-scroll"), W::privacySettingsLimited, &tenMoreVoices),
        withAfter(step(QStringLiteral("311b-settings-privacy-voices-scroll-en"), W::privacySettingsLimited),
                  &tenVoicesRemoved),
        onMeeting(step(QStringLiteral("312-meeting-call-sides"), W::main, &callSides)),
        onMeeting(step(QStringLiteral("313-meeting-call-sides-en"), W::main)),
        hovered,
        hoveredEn,
        step(QStringLiteral("322-segment-person-picker"), W::segmentPerson),
        step(QStringLiteral("323-segment-person-picker-en"), W::segmentPerson),
        onMeeting(step(QStringLiteral("324-meeting-call-speakers"), W::main, &callSpeakers)),
        onMeeting(step(QStringLiteral("325-meeting-call-speakers-en"), W::main)),
        step(QStringLiteral("326-speakers-sheet-call"), W::speakersSheet, &callTrackPresent),
        withAfter(step(QStringLiteral("327-speakers-sheet-call-en"), W::speakersSheet), &callTrackRemoved),
        step(QStringLiteral("328-settings-this-is-me"), W::settings, &thisIsMe),
        step(QStringLiteral("329-settings-this-is-me-en"), W::settings),
        onMeeting(step(QStringLiteral("330-meeting-call-this-is-me"), W::main, &microphoneVoice)),
        withAfter(onMeeting(step(QStringLiteral("331-meeting-call-this-is-me-en"), W::main)), &thisIsMeCleared),
        titled(step(QStringLiteral("314-meeting-automatic-title"), W::main, &automaticTitle)),
        titled(step(QStringLiteral("315-meeting-automatic-title-en"), W::main)),
        step(QStringLiteral("316-settings-notifications-denied"), W::settings, &notificationsDenied),
        step(QStringLiteral("317-settings-notifications-denied-en"), W::settings),
        on(step(QStringLiteral("318-notice-extracts-ready"), W::main, &extractsReadyNotice), demoSpeakersStem()),
        on(step(QStringLiteral("319-notice-extracts-ready-en"), W::main), demoSpeakersStem()),
    };
}

} // namespace vesmar::Screenshots
