#include "Screenshots/RecordingsChapter.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/MeetingEdits.h"
#include "Screenshots/ScreenshotStage.h"

#include "audio/WAVWriter.h"
#include "corrections/CorrectionDocument.h"
#include "finalpass/FinalModel.h"
#include "finalpass/FinalTranscript.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "importing/AudioImporter.h"
#include "importing/RecordingsModel.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingRecord.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace vesmar::Screenshots {
namespace {

using Age = RecordingSpace::Age;
using Outcome = RecordingsModel::Outcome;

const QString mainStem = QStringLiteral("2026-12-04_1002");
const QString lastYearStem = QStringLiteral("2025-12-15_1400_podsumowanie-roku");
const QString noFinalStem = QStringLiteral("2026-12-03_1600");
const QString withoutAudioStem = QStringLiteral("2026-11-20_0900_Przegląd-dostaw");
const QString liveOnlyStem = QStringLiteral("2026-12-02_0830");

// The sentences typed into the demo meeting's transcript.
const QString correctedSentence
    = QStringLiteral("Agata przygotowała zestawienie kosztów, a Marek sprawdzi harmonogram dostaw z magazynem.");
const QString budgetSentence = QStringLiteral("Budżet na kolejny kwartał zostaje bez zmian, z jednym wyjątkiem: szkoleń.");
const QString trainingSentence = QStringLiteral("Szkolenie dla nowego zespołu przesuwamy na drugi tydzień stycznia.");
const QString editorLine = QStringLiteral("Notatka dopisana w edytorze.\n");

Step on(Step step, SidebarItem::Kind kind, const QString& stem = {})
{
    step.selection = SidebarItem{kind, stem};
    return step;
}
Step onRecordings(Step step)
{
    return on(std::move(step), SidebarItem::Kind::recordings);
}
Step onMeeting(Step step, const QString& stem, std::optional<CorrectionPreview> correction = std::nullopt)
{
    step.correction = std::move(correction);
    return on(std::move(step), SidebarItem::Kind::meeting, stem);
}

CorrectionPreview playing(double from, std::optional<float> rate = std::nullopt, bool fails = false)
{
    CorrectionPreview preview;
    preview.playFrom = from;
    preview.rate = rate;
    preview.playFails = fails;
    return preview;
}

// The outcome's default text form, for the check messages.
QString describe(const std::optional<Outcome>& outcome)
{
    if (!outcome)
        return QStringLiteral("nil");
    QStringList failures;
    for (const Outcome::Failed& failed : outcome->failures)
        failures << failed.files.stem() + QStringLiteral(": ") + MeetingAudio::failureText(failed.failure);
    return QStringLiteral("Outcome(kind: %1, done: %2, bytes: %3, failures: [%4], cancelled: %5)")
        .arg(outcome->kind == Outcome::Kind::compressed ? QStringLiteral("compressed") : QStringLiteral("removed"))
        .arg(outcome->done)
        .arg(outcome->bytes)
        .arg(failures.join(QStringLiteral(", ")))
        .arg(outcome->cancelled);
}

MainTask<StepResult> recordings(Stage& s)
{
    // The import the last chapter held ends, and the passes it queued.
    s.importer->cancel();
    s.decodeGate.setHoldAfter(std::numeric_limits<int>::max());
    if (auto ended = co_await s.waitForImport(); !ended)
        co_return ended;
    s.importer->reset();
    if (auto drained = co_await s.waitForPass(); !drained)
        co_return drained;
    co_return co_await s.reloadLibrary();
}

MainTask<StepResult> recordingsSelected(Stage& s)
{
    const QStringList stems{mainStem, QStringLiteral("2026-12-04_0915")};
    for (const QString& stem : stems) {
        const auto item = measuredItem(s, stem);
        if (!item)
            co_return unexpected(QStringLiteral("not measured: ") + stem);
        if (!item->isSelectable)
            co_return unexpected(QStringLiteral("cannot be selected: ") + stem);
    }
    s.recordingsStart = RecordingsPagePresenter::Start{.selected = {stems.begin(), stems.end()}};
    co_return StepResult{};
}

MainTask<StepResult> recordingsAllSelected(Stage& s)
{
    QSet<QString> stems;
    for (const MeetingSummary& meeting : s.library->meetings())
        if (s.recordings->isDeletable(meeting.files))
            stems.insert(meeting.files.stem());
    if (stems.isEmpty())
        co_return unexpected(QStringLiteral("no meeting can be selected"));
    s.recordingsStart = RecordingsPagePresenter::Start{.selected = stems};
    co_return StepResult{};
}

StepResult setAudioAction(Stage& s, AudioAction::Kind kind, const QStringList& stems)
{
    auto targets = audioTargets(s, stems);
    if (!targets)
        return std::unexpected(targets.error());
    s.audioAction = AudioAction{kind, *targets};
    return {};
}

MainTask<StepResult> removeDialog(Stage& s)
{
    s.recordingsStart.reset();
    co_return setAudioAction(s, AudioAction::Kind::remove, {mainStem, noFinalStem});
}

MainTask<StepResult> removeDialogAgain(Stage& s)
{
    co_return setAudioAction(s, AudioAction::Kind::remove, {mainStem, noFinalStem});
}

MainTask<StepResult> removeDialogOne(Stage& s)
{
    co_return setAudioAction(s, AudioAction::Kind::remove, {mainStem});
}

MainTask<StepResult> compressDialog(Stage& s)
{
    co_return setAudioAction(s, AudioAction::Kind::compress,
                             {mainStem, QStringLiteral("2026-12-04_1130_Budżet-na-2027"), noFinalStem});
}

MainTask<StepResult> recordingsCompressed(Stage& s)
{
    QList<MeetingFiles> imported;
    for (const MeetingSummary& meeting : s.library->meetings())
        if (meeting.files.stem().startsWith(QLatin1String("2026-12-02")) && meeting.transcript == meeting.files.transcript())
            imported << meeting.files;
    if (imported.isEmpty())
        co_return unexpected(QStringLiteral("no imported meeting with its accurate transcript"));
    s.recordings->compress(imported);
    co_await finished(s.recordings->waitForCompression(), qApp);
    const auto& outcome = s.recordings->compressionOutcome();
    if (!outcome)
        co_return unexpected(QStringLiteral("no outcome"));
    if (outcome->kind != Outcome::Kind::compressed || outcome->done != imported.size() || outcome->failedCount() != 0)
        co_return unexpected(QStringLiteral("not compressed: ") + describe(outcome));
    co_return co_await s.reloadLibrary();
}

MainTask<StepResult> recordingsRemoved(Stage& s)
{
    s.recordings->removeAudio({listed(s, lastYearStem)});
    const auto& outcome = s.recordings->removalOutcome();
    if (!outcome || outcome->done != 1)
        co_return unexpected(QStringLiteral("not removed: ") + describe(outcome));
    co_return co_await s.reloadLibrary();
}

MainTask<StepResult> recordingsNoneOld(Stage& s)
{
    const QDateTime cutoff = RecordingSpace::cutoff(Age::threeMonths, s.afternoon);
    QStringList old;
    for (const MeetingSummary& meeting : s.library->meetings()) {
        const auto item = measuredItem(s, meeting.files.stem());
        if (meeting.startedAt < cutoff && item && item->isSelectable)
            old << meeting.files.stem();
    }
    if (!old.isEmpty())
        co_return unexpected(QStringLiteral("old recordings left: [") + old.join(QStringLiteral(", ")) + QLatin1Char(']'));
    s.recordingsStart = RecordingsPagePresenter::Start{.age = Age::threeMonths, .noneOld = true};
    co_return StepResult{};
}

MainTask<StepResult> meetingRecordingRemoved(Stage& s)
{
    s.recordingsStart.reset();
    const auto meeting = listedMeeting(s, lastYearStem);
    if (!meeting || !meeting->audioRemovedAt)
        co_return unexpected(QStringLiteral("the removal is not read back"));
    co_return StepResult{};
}

MainTask<StepResult> meetingFolderMenu(Stage& s)
{
    const auto item = measuredItem(s, noFinalStem);
    if (!item)
        co_return unexpected(QStringLiteral("not measured"));
    if (item->hasFinal || !item->isCompressible)
        co_return unexpected(QStringLiteral("cannot be compressed before its transcript"));
    co_return StepResult{};
}

MainTask<StepResult> settingsCompress(Stage& s)
{
    s.settings->setCompressAfterFinal(true);
    co_return StepResult{};
}

MainTask<StepResult> meetingPlaying(Stage& s)
{
    if (!CorrectionDocument::load(listed(s, mainStem), std::nullopt))
        co_return unexpected(QStringLiteral("the meeting has no final transcript to correct"));
    co_return StepResult{};
}

MainTask<StepResult> meetingCorrected(Stage& s)
{
    auto corrector = makeCorrector(s);
    if (!corrector)
        co_return std::unexpected(corrector.error());
    (*corrector)->edit(1, correctedSentence);
    (*corrector)->edit(3, budgetSentence);
    if (!(*corrector)->isChanged(1) || !(*corrector)->isChanged(3))
        co_return unexpected(QStringLiteral("the corrections were not saved"));
    if ((*corrector)->markdown() != TranscriptCorrector::MarkdownState::current)
        co_return unexpected(QStringLiteral("the .md did not follow the corrections"));
    co_return StepResult{};
}

MainTask<StepResult> meetingUndo(Stage& s)
{
    auto corrector = makeCorrector(s);
    if (!corrector)
        co_return std::unexpected(corrector.error());
    (*corrector)->undo();
    if (!(*corrector)->canRedo() || (*corrector)->isChanged(3))
        co_return unexpected(QStringLiteral("the last correction was not undone"));
    co_return StepResult{};
}

MainTask<StepResult> meetingMarkdownEdited(Stage& s)
{
    QFile markdown(listed(s, mainStem).transcript());
    if (!markdown.open(QIODevice::ReadOnly))
        co_return std::unexpected(ScreenshotFailure::file(markdown.fileName(), markdown.errorString()));
    const QString text = QString::fromUtf8(markdown.readAll());
    markdown.close();
    // A plain write, as an editor saves.
    const QByteArray edited = (text + editorLine).toUtf8();
    if (!markdown.open(QIODevice::WriteOnly | QIODevice::Truncate) || markdown.write(edited) != edited.size())
        co_return std::unexpected(ScreenshotFailure::file(markdown.fileName(), markdown.errorString()));
    markdown.close();
    auto corrector = makeCorrector(s);
    if (!corrector)
        co_return std::unexpected(corrector.error());
    (*corrector)->edit(4, trainingSentence);
    if ((*corrector)->markdown() != TranscriptCorrector::MarkdownState::editedByHand)
        co_return unexpected(QStringLiteral("the edited .md was not noticed"));
    co_return StepResult{};
}

// A reviewed delivery meeting with its final transcript but no recording.
MainTask<StepResult> meetingWithoutAudio(Stage& s)
{
    const auto start = StemName::parse(withoutAudioStem, QTimeZone::systemTimeZone());
    if (!start)
        co_return unexpected(QStringLiteral("not a stem"));
    const MeetingFiles files = listed(s, withoutAudioStem);
    FinalTranscript final;
    final.model = finalModel::recordModel(FinalModel::largeV3);
    final.segments = {
        {2.0, 6.5, QStringLiteral("Zaczynamy od dostaw z ostatnich dwóch tygodni.")},
        {6.8, 11.0, QStringLiteral("Trzy zamówienia przyszły z opóźnieniem, jedno niepełne.")},
        {14.0, 19.0, QStringLiteral("Przewoźnik obiecał, że od grudnia wróci do stałych terminów.")},
        {19.2, 24.0, QStringLiteral("Brakujące palety mają dojechać w przyszły wtorek.")},
        {28.0, 33.0, QStringLiteral("Na koniec miesiąca porównamy terminy z umową.")},
    };
    final.createdAt = start->startedAt.toUTC();
    MeetingRecord record;
    record.schemaVersion = 3;
    record.startedAt = start->startedAt.toUTC();
    record.language = QStringLiteral("pl");
    record.audioFile = withoutAudioStem + QStringLiteral(".wav");
    record.final = final.toJson();
    record.title = QStringLiteral("Przegląd dostaw");
    record.titleSource = QStringLiteral("user");
    if (auto written = record.write(files.json()); !written)
        co_return std::unexpected(ScreenshotFailure::of(written.error()));
    if (QFileInfo::exists(files.audio()))
        co_return unexpected(QStringLiteral("the meeting has a recording"));
    co_return StepResult{};
}

MainTask<StepResult> meetingTrashFailed(Stage& s)
{
    auto corrector = makeCorrector(s);
    if (!corrector)
        co_return std::unexpected(corrector.error());
    (*corrector)->writeMarkdown();
    if ((*corrector)->markdown() != TranscriptCorrector::MarkdownState::editedByHand)
        co_return unexpected(QStringLiteral("the .md is no longer edited by hand"));
    co_return StepResult{};
}

// The main meeting's final transcript as its JSON holds it.
std::expected<std::optional<FinalTranscript>, ScreenshotFailure> mainFinal(const Stage& s)
{
    const auto record = MeetingRecord::read(listed(s, mainStem).json());
    if (!record)
        return std::unexpected(ScreenshotFailure::of(record.error()));
    if (!record->final)
        return std::optional<FinalTranscript>();
    auto final = FinalTranscript::fromJson(*record->final);
    if (!final)
        return std::unexpected(ScreenshotFailure::of(final.error()));
    return std::optional(std::move(*final));
}

QJsonObject operation(const char* op, const FinalTranscript& final, qsizetype segment, std::optional<QString> text = {})
{
    QJsonObject object{{QStringLiteral("op"), QString::fromLatin1(op)},
                       {QStringLiteral("segment"), qint64(segment)},
                       {QStringLiteral("start"), final.segments.value(segment).start}};
    if (text)
        object.insert(QStringLiteral("text"), *text);
    return object;
}

// Writes a correction journal into the main meeting's JSON and makes a corrector over it.
std::expected<std::unique_ptr<TranscriptCorrector>, ScreenshotFailure> withJournal(Stage& s, bool earlier)
{
    const auto final = mainFinal(s);
    if (!final)
        return std::unexpected(final.error());
    if (!*final)
        return unexpected(QStringLiteral("no final transcript"));
    const FinalTranscript& transcript = **final;
    QJsonArray operations{operation("edit", transcript, 1, correctedSentence)};
    if (!earlier)
        operations.append(operation("merge", transcript, 2));
    const QJsonObject journal = demoCorrections(earlier ? transcript.createdAt.addSecs(-3600) : transcript.createdAt,
                                                operations.size(), operations);
    if (auto edited = editMeetingJSON(listed(s, mainStem),
                                      [&](QJsonObject& meeting) { meeting.insert(QStringLiteral("corrections"), journal); });
        !edited)
        return std::unexpected(edited.error());
    return makeCorrector(s);
}

MainTask<StepResult> meetingReadOnly(Stage& s)
{
    auto corrector = withJournal(s, false);
    if (!corrector)
        co_return std::unexpected(corrector.error());
    if ((*corrector)->isWritable())
        co_return unexpected(QStringLiteral("the journal can still be changed"));
    co_return StepResult{};
}

MainTask<StepResult> meetingEarlierCorrections(Stage& s)
{
    auto corrector = withJournal(s, true);
    if (!corrector)
        co_return std::unexpected(corrector.error());
    if (!(*corrector)->hasOnlyEarlierCorrections())
        co_return unexpected(QStringLiteral("the corrections are not of an earlier final"));
    co_return StepResult{};
}

MainTask<StepResult> meetingPlayFailed(Stage& s)
{
    if (auto removed = removeMeetingCorrections(listed(s, mainStem)); !removed)
        co_return removed;
    auto corrector = makeCorrector(s);
    if (!corrector)
        co_return std::unexpected(corrector.error());
    if (!(*corrector)->document().journal.operations.isEmpty())
        co_return unexpected(QStringLiteral("corrections are left"));
    co_return StepResult{};
}

// A meeting with its recording and live text only: 18 minutes of silence, six live lines.
MainTask<StepResult> liveOnlyPlaying(Stage& s)
{
    const auto start = StemName::parse(liveOnlyStem, QTimeZone::systemTimeZone());
    if (!start)
        co_return unexpected(QStringLiteral("not a stem"));
    const MeetingFiles files = listed(s, liveOnlyStem);
    if (auto written = writeSilentWAV(files.audio(), 34560000); !written)
        co_return written;
    const QStringList lines{
        QStringLiteral("Dzień dobry wszystkim, zaczynamy krótkie spotkanie zespołu."),
        QStringLiteral("Najpierw status zgłoszeń z poprzedniego tygodnia."),
        QStringLiteral("Dwa zgłoszenia są zamknięte, trzecie czeka na klienta."),
        QStringLiteral("W czwartek robimy przegląd kodu nowego modułu."),
        QStringLiteral("Przed piątkiem trzeba jeszcze zaktualizować dokumentację."),
        QStringLiteral("To wszystko na dziś, dziękuję."),
    };
    QList<Segment> segments;
    for (qsizetype i = 0; i < lines.size(); ++i)
        segments << Segment{2.0 + 9.0 * double(i), 10.0 + 9.0 * double(i), lines[i]};
    MeetingRecord record;
    record.schemaVersion = 3;
    record.startedAt = start->startedAt.toUTC();
    record.language = QStringLiteral("pl");
    record.audioFile = liveOnlyStem + QStringLiteral(".wav");
    record.live = MeetingRecord::Live{s.transcriber->modelInfo(), segments, std::nullopt};
    if (auto written = record.write(files.json()); !written)
        co_return std::unexpected(ScreenshotFailure::of(written.error()));
    if (CorrectionDocument::load(files, std::nullopt))
        co_return unexpected(QStringLiteral("the meeting has a final transcript"));
    if (s.finals->pass(files))
        co_return unexpected(QStringLiteral("a final pass is queued for the meeting"));
    co_return StepResult{};
}

MainTask<StepResult> playerRemoved(Stage& s)
{
    const auto meeting = listedMeeting(s, lastYearStem);
    if (!meeting)
        co_return unexpected(QStringLiteral("not listed"));
    if (meeting->audio || !meeting->audioRemovedAt)
        co_return unexpected(QStringLiteral("the recording is not removed"));
    co_return StepResult{};
}

MainTask<StepResult> recordingRuns(Stage& s)
{
    co_await finished(s.model->start(), qApp);
    if (s.model->phase() != RecorderModel::Phase::recording)
        co_return unexpected(QStringLiteral("the recording did not start"));
    co_return StepResult{};
}

MainTask<StepResult> stopRecording(Stage& s)
{
    co_await finished(s.model->stop(), qApp);
    co_return StepResult{};
}

} // namespace

std::vector<Step> recordingsChapter()
{
    using W = Window;
    CorrectionPreview editing;
    editing.editing = 1;
    editing.draft = correctedSentence;
    CorrectionPreview trashFails;
    trashFails.trashFails = true;
    return {
        onRecordings(step(QStringLiteral("92-recordings"), W::main, &recordings)),
        onRecordings(step(QStringLiteral("93-recordings-en"), W::main)),
        onRecordings(step(QStringLiteral("94-recordings-selected"), W::main, &recordingsSelected)),
        onRecordings(step(QStringLiteral("95-recordings-selected-en"), W::main)),
        onRecordings(step(QStringLiteral("95a-recordings-all-selected"), W::main, &recordingsAllSelected)),
        onRecordings(step(QStringLiteral("95b-recordings-all-selected-en"), W::main)),
        step(QStringLiteral("96-remove-dialog"), W::audioSheet, &removeDialog),
        step(QStringLiteral("97-remove-dialog-en"), W::audioSheet, &removeDialogAgain),
        step(QStringLiteral("98-remove-dialog-one"), W::audioSheet, &removeDialogOne),
        step(QStringLiteral("99-compress-dialog"), W::audioSheet, &compressDialog),
        step(QStringLiteral("100-compress-dialog-en"), W::audioSheet, &compressDialog),
        onRecordings(step(QStringLiteral("101-recordings-compressed"), W::main, &recordingsCompressed)),
        onRecordings(step(QStringLiteral("102-recordings-compressed-en"), W::main)),
        onRecordings(step(QStringLiteral("103-recordings-removed"), W::main, &recordingsRemoved)),
        onRecordings(step(QStringLiteral("104-recordings-removed-en"), W::main)),
        onRecordings(step(QStringLiteral("105-recordings-none-old"), W::main, &recordingsNoneOld)),
        onRecordings(step(QStringLiteral("106-recordings-none-old-en"), W::main)),
        onMeeting(step(QStringLiteral("107-meeting-recording-removed"), W::main, &meetingRecordingRemoved), lastYearStem),
        onMeeting(step(QStringLiteral("108-meeting-recording-removed-en"), W::main), lastYearStem),
        withFilesMenu(onMeeting(step(QStringLiteral("109-meeting-folder-menu"), W::main, &meetingFolderMenu), noFinalStem)),
        withFilesMenu(onMeeting(step(QStringLiteral("110-meeting-folder-menu-en"), W::main), noFinalStem)),
        step(QStringLiteral("111-settings-compress"), W::settings, &settingsCompress),
        step(QStringLiteral("112-settings-compress-en"), W::settings),
        onMeeting(step(QStringLiteral("113-meeting-playing"), W::main, &meetingPlaying), mainStem, playing(15)),
        onMeeting(step(QStringLiteral("114-meeting-playing-en"), W::main), mainStem, playing(15)),
        onMeeting(step(QStringLiteral("115-meeting-correcting"), W::main), mainStem, editing),
        onMeeting(step(QStringLiteral("116-meeting-correcting-en"), W::main), mainStem, editing),
        onMeeting(step(QStringLiteral("117-meeting-corrected"), W::main, &meetingCorrected), mainStem),
        onMeeting(step(QStringLiteral("118-meeting-corrected-en"), W::main), mainStem),
        onMeeting(step(QStringLiteral("119-meeting-undo"), W::main, &meetingUndo), mainStem),
        onMeeting(step(QStringLiteral("120-meeting-undo-en"), W::main), mainStem),
        onMeeting(step(QStringLiteral("121-meeting-markdown-edited"), W::main, &meetingMarkdownEdited), mainStem),
        onMeeting(step(QStringLiteral("122-meeting-markdown-edited-en"), W::main), mainStem),
        onMeeting(step(QStringLiteral("123-meeting-correct-without-audio"), W::main, &meetingWithoutAudio), withoutAudioStem),
        onMeeting(step(QStringLiteral("124-meeting-correct-without-audio-en"), W::main), withoutAudioStem),
        onMeeting(step(QStringLiteral("125-meeting-trash-failed"), W::main, &meetingTrashFailed), mainStem, trashFails),
        onMeeting(step(QStringLiteral("126-meeting-trash-failed-en"), W::main), mainStem, trashFails),
        onMeeting(step(QStringLiteral("127-meeting-corrections-read-only"), W::main, &meetingReadOnly), mainStem),
        onMeeting(step(QStringLiteral("128-meeting-corrections-read-only-en"), W::main), mainStem),
        onMeeting(step(QStringLiteral("129-meeting-earlier-corrections"), W::main, &meetingEarlierCorrections), mainStem),
        onMeeting(step(QStringLiteral("130-meeting-earlier-corrections-en"), W::main), mainStem),
        onMeeting(step(QStringLiteral("131-meeting-play-failed"), W::main, &meetingPlayFailed), mainStem,
                  playing(15, std::nullopt, true)),
        onMeeting(step(QStringLiteral("132-meeting-play-failed-en"), W::main), mainStem, playing(15, std::nullopt, true)),
        onMeeting(step(QStringLiteral("133-meeting-player-idle"), W::main), mainStem),
        onMeeting(step(QStringLiteral("134-meeting-player-idle-en"), W::main), mainStem),
        onMeeting(step(QStringLiteral("135-meeting-player-playing"), W::main), mainStem, playing(20, 1.5f)),
        onMeeting(step(QStringLiteral("136-meeting-player-playing-en"), W::main), mainStem, playing(20, 1.5f)),
        onMeeting(step(QStringLiteral("137-meeting-live-only-playing"), W::main, &liveOnlyPlaying), liveOnlyStem, playing(22)),
        onMeeting(step(QStringLiteral("138-meeting-live-only-playing-en"), W::main), liveOnlyStem, playing(22)),
        onMeeting(step(QStringLiteral("139-meeting-player-removed"), W::main, &playerRemoved), lastYearStem),
        onMeeting(step(QStringLiteral("140-meeting-player-removed-en"), W::main), lastYearStem),
        onMeeting(step(QStringLiteral("141-meeting-player-recording-runs"), W::main, &recordingRuns), mainStem),
        withAfter(onMeeting(step(QStringLiteral("142-meeting-player-recording-runs-en"), W::main), mainStem), &stopRecording),
    };
}

} // namespace vesmar::Screenshots
