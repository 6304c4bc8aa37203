/*
 * Builds the chapter's ordered list of steps and the coroutines that bring the shared Stage into
 * the condition a step is meant to show. An action changes the stage, waits where work runs on its
 * own, checks the result, and returns an empty StepResult or an error whose text says what was
 * wrong. Later actions rely on what earlier ones left behind: a running recording, an open final
 * pass, a saved import draft, or a gate holding an import halfway. The order of the list is
 * therefore part of the behaviour, and a step without an action finds the stage as the step before
 * left it.
 */
#include "Screenshots/ImportChapter.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/ScreenshotStage.h"

#include "finalpass/FinalTranscriptQueue.h"
#include "importing/AudioImporter.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingRecord.h"
#include "meetings/MeetingRename.h"
#include "meetings/MeetingTitleEditor.h"
#include "recorder/RecorderModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimeZone>

namespace vesmar::Screenshots {
namespace {

using Phase = RecorderModel::Phase;

// Takes the step by value and returns it with its sidebar selection set, so calls can be nested
// around step(). The stem is read as UTF-8 because the stems used below contain Polish letters.
Step on(Step step, SidebarItem::Kind kind, const char* stem = "")
{
    step.selection = SidebarItem{kind, QString::fromUtf8(stem)};
    return step;
}
Step meetingStep(Step step, const char* stem)
{
    return on(std::move(step), SidebarItem::Kind::meeting, stem);
}
Step importerStep(Step step)
{
    return on(std::move(step), SidebarItem::Kind::importer);
}

// Gives the import state as text for the failure messages, so a failed step tells which state it
// met. A decoding at 0.4 reads "running(decoding(0.4))".
QString describe(const AudioImportState& state)
{
    struct Visitor {
        QString operator()(const AudioImportState::Idle&) const { return QStringLiteral("idle"); }
        QString operator()(const AudioImportState::Failed& f) const
        {
            return QStringLiteral("failed(") + caseName(f.error) + QLatin1Char(')');
        }
        QString operator()(const AudioImportState::Done& d) const
        {
            // An import with complete live text has no liveIncomplete value and is written with
            // "nil" in its place.
            return QStringLiteral("done(files: ") + d.files.stem() + QStringLiteral(", liveIncomplete: ")
                   + d.liveIncomplete.value_or(QStringLiteral("nil")) + QLatin1Char(')');
        }
        QString operator()(const AudioImportState::Running& r) const
        {
            if (const auto* d = std::get_if<AudioImportStage::Decoding>(&r.stage.value))
                return QStringLiteral("running(decoding(%1))").arg(d->fraction);
            if (const auto* t = std::get_if<AudioImportStage::Transcribing>(&r.stage.value))
                return QStringLiteral("running(transcribing(%1))").arg(t->fraction);
            // Reached for any stage that is neither decoding nor transcribing, so a stage added
            // later would also read as saving until it gets its own branch.
            return QStringLiteral("running(saving)");
        }
    };
    return std::visit(Visitor{}, state.value);
}

// Waits for the start to finish and then judges by the model's phase. The failure text is taken by
// value, so the coroutine frame owns it across the wait.
MainTask<StepResult> startRecording(Stage& s, QString failure)
{
    co_await finished(s.model->start(), qApp);
    if (s.model->phase() != Phase::recording)
        co_return unexpected(failure);
    co_return StepResult{};
}

// Sets one title before the start and another during the recording. The first must show in the
// stem at once; the second is left for meetingTitle, which stops the recording and expects the
// files under the new name.
MainTask<StepResult> recordingTitle(Stage& s)
{
    // Switched off before the recording starts, and no later action of this chapter switches it on
    // again.
    s.queuesSavedMeetings.on = false;
    s.model->setTitle(QStringLiteral("Przegląd oferty"));
    if (auto started = co_await startRecording(s, QStringLiteral("the recording did not start")); !started)
        co_return started;
    // Without a session the stem becomes "none", which fails the comparison below and shows up in
    // its message.
    const QString stem = s.session() ? s.session()->files().stem() : QStringLiteral("none");
    // The stem is the start, 4 December 2026 at 14:30, followed by the title with its space turned
    // into a hyphen and its Polish letter kept.
    if (stem != QStringLiteral("2026-12-04_1430_Przegląd-oferty"))
        co_return unexpected(QStringLiteral("the stem does not carry the title: ") + stem);
    s.model->setTitle(QStringLiteral("Przegląd oferty: magazyn w Gdyni"));
    co_return StepResult{};
}

// Stops the recording that recordingTitle left running, then checks the rename twice: in the
// outcome's file names and in the JSON on disk.
MainTask<StepResult> meetingTitle(Stage& s)
{
    co_await finished(s.model->stop(), qApp);
    const auto outcome = s.model->outcome();
    const QString stem = outcome && outcome->files ? outcome->files->stem() : QStringLiteral("none");
    // The title typed during the recording, "Przegląd oferty: magazyn w Gdyni", loses its colon
    // here, and the spaces become single hyphens. The selections of steps 65 and 66 repeat this
    // stem, so all three must change together.
    const QString renamed = QStringLiteral("2026-12-04_1430_Przegląd-oferty-magazyn-w-Gdyni");
    if (stem != renamed)
        co_return unexpected(QStringLiteral("the files were not renamed at stop: ") + stem);
    // Reading under the new stem also proves that the JSON moved. The title inside must still have
    // the colon that the stem dropped.
    auto record = MeetingRecord::read(listed(s, renamed).json());
    if (!record)
        co_return std::unexpected(ScreenshotFailure::of(record.error()));
    if (record->title != QStringLiteral("Przegląd oferty: magazyn w Gdyni"))
        co_return unexpected(QStringLiteral("the JSON has no title"));
    co_return StepResult{};
}

// A pass for a listed meeting of the stage, in Polish on large-v3.
StepResult enqueue(Stage& s, const QString& stem)
{
    // The job needs the meeting's start, which is taken from the stem itself, so a stem that gives
    // no start ends here with its own error and nothing is queued.
    auto start = stemStart(stem);
    if (!start)
        return std::unexpected(start.error());
    if (!s.finals->enqueue(FinalPassJob(listed(s, stem), *start, TranscriptLanguage::pl, FinalModel::largeV3,
                                        std::nullopt, false)))
        return unexpected(QStringLiteral("the pass was not queued"));
    return {};
}

// Shows a title saved while the meeting's final pass runs. The pass has to be running first,
// otherwise the rename would have nothing to wait for; it is left open for renamedAfterFinal to
// finish.
MainTask<StepResult> titleWaits(Stage& s)
{
    const QString stem = QStringLiteral("2026-12-04_1130");
    if (auto queued = enqueue(s, stem); !queued)
        co_return queued;
    // Waits for the engine to hold the pass, since a job accepted by the queue need not have
    // reached the engine yet.
    if (auto started = co_await s.waitUntil(QStringLiteral("the pass to start"), [&s] { return s.finalEngine->hasPass(); });
        !started)
        co_return started;
    // The list is kept in a local because the iterator found below points into it and is used
    // until the end of the action.
    const auto meetings = s.library->meetings();
    const auto found = std::find_if(meetings.begin(), meetings.end(),
                                    [&](const MeetingSummary& m) { return m.files.stem() == stem; });
    if (found == meetings.end())
        co_return unexpected(QStringLiteral("the meeting is not listed"));
    if (!s.titles->saveTitle(QStringLiteral("Budżet na 2027"), *found))
        co_return unexpected(QStringLiteral("the title was not saved"));
    // Here the reported problem is the wanted result: the title is accepted, while the files keep
    // their old stem until the pass ends.
    if (s.titles->problem(found->files) != MeetingTitleEditor::Problem::waitsForPass)
        co_return unexpected(QStringLiteral("the rename does not wait for the pass"));
    co_return StepResult{};
}

// Ends the pass that titleWaits left open and expects the postponed rename to have happened by the
// time the queue has no running pass.
MainTask<StepResult> renamedAfterFinal(Stage& s)
{
    s.finalEngine->finishPass(demoFinalSegments());
    if (auto ended = co_await s.waitUntil(QStringLiteral("the pass to end"), [&s] { return !s.finals->runningPass(); });
        !ended)
        co_return ended;
    const MeetingFiles renamed = listed(s, QStringLiteral("2026-12-04_1130_Budżet-na-2027"));
    // Audio, JSON and transcript must all be under the new stem; the first one missing is named in
    // the failure.
    for (const QString& path : {renamed.audio(), renamed.json(), renamed.transcript()})
        if (!QFileInfo::exists(path))
            co_return unexpected(QStringLiteral("not renamed: ") + QFileInfo(path).fileName());
    co_return StepResult{};
}

// A rename stopped halfway: the recording and JSON under A, the live draft under B, the
// intent recorded in the JSON.
MainTask<StepResult> titleSplit(Stage& s)
{
    const QString a = QStringLiteral("2026-12-04_0945");
    const QString b = QStringLiteral("2026-12-04_0945_Plan-wdrożenia");
    // The start is parsed from the stem, so the record's startedAt and the file name cannot
    // disagree.
    const auto parsed = StemName::parse(a, QTimeZone::systemTimeZone());
    if (!parsed)
        co_return unexpected(QStringLiteral("not a stem"));
    const MeetingFiles files = listed(s, a);
    if (auto written = writeSilentWAV(files.audio(), 59520000); !written)
        co_return written;
    // The record must be on disk before the pending rename is added, because editMeetingJSON below
    // works on the JSON file that this write creates.
    MeetingRecord record;
    record.startedAt = parsed->startedAt;
    record.language = QStringLiteral("pl");
    record.audioFile = QFileInfo(files.audio()).fileName();
    record.title = QStringLiteral("Plan wdrożenia");
    record.titleSource = QStringLiteral("user");
    if (auto written = record.write(files.json()); !written)
        co_return std::unexpected(ScreenshotFailure::of(written.error()));
    // Adds the intent as an object with both names: from "2026-12-04_0945" to
    // "2026-12-04_0945_Plan-wdrożenia".
    if (auto edited = editMeetingJSON(files,
                                      [&](QJsonObject& json) {
                                          json.insert(QStringLiteral("pendingStem"),
                                                      QJsonObject{{QStringLiteral("from"), a}, {QStringLiteral("to"), b}});
                                      });
        !edited) {
        // An Unexpected error is replaced with this action's own text; every other error is passed
        // on unchanged.
        const ScreenshotError* error = edited.error().tourError();
        co_return error && std::holds_alternative<ScreenshotError::Unexpected>(error->value)
            ? unexpected(QStringLiteral("no JSON object"))
            : edited;
    }
    // This draft is the one file written under the new stem, which is what makes the rename look
    // half done.
    if (auto written = writeText(listed(s, b).liveDraft(), QStringLiteral("# Meeting — 2026-12-04 09:45\n\n")); !written)
        co_return written;
    if (auto queued = enqueue(s, a); !queued)
        co_return queued;
    if (auto started = co_await s.waitUntil(QStringLiteral("the pass to start"), [&s] { return s.finalEngine->hasPass(); });
        !started)
        co_return started;
    // Read only after the pass has started, to show that the start did not use up the entry. The
    // first test catches a read that gave no result, the second a JSON that has no pending rename.
    const auto pending = MeetingJSON::readPendingStem(files);
    if (!pending || !*pending)
        co_return unexpected(QStringLiteral("the JSON does not record the rename"));
    co_return StepResult{};
}

// Changes nothing. It reads the JSON again so that the English picture is not taken of a rename
// that has been completed since titleSplit.
MainTask<StepResult> titleSplitEnglish(Stage& s)
{
    const auto pending = MeetingJSON::readPendingStem(listed(s, QStringLiteral("2026-12-04_0945")));
    if (!pending || !*pending)
        co_return unexpected(QStringLiteral("the rename was finished"));
    co_return StepResult{};
}

// A default-constructed state counts as idle, so any import run earlier on this stage, even a
// failed one, makes the step fail.
MainTask<StepResult> importIdle(Stage& s)
{
    if (s.importer->state() != AudioImportState{})
        co_return unexpected(QStringLiteral("an import already ran"));
    co_return StepResult{};
}

// Makes the request for a source file as the import page would propose it: in Polish, with the
// stage's afternoon as the current time, and with the file's dates asked through the stage's own
// lookup.
AudioImportRequest propose(const Stage& s, const QString& source)
{
    return AudioImportRequest::proposed(source, TranscriptLanguage::pl, s.afternoon.toUTC(), QTimeZone::systemTimeZone(),
                                        s.importDates);
}

// Keeps the request in importDraft only when its date comes from the file's creation date.
// importDecoding, importLiveIncomplete and settingsFolderDuringImport start from that draft and
// fail without it.
MainTask<StepResult> importSheet(Stage& s)
{
    AudioImportRequest request = propose(s, s.importSource);
    if (request.date.source != ImportDate::Source::created)
        co_return unexpected(QStringLiteral("the date is not the file's creation date"));
    s.importDraft = std::move(request);
    co_return StepResult{};
}

// Gives the fraction only while the import is in the stage asked for. An import that is idle,
// ended or in another stage gives nothing, which the callers read as 0, so a wait for one stage
// cannot end on the progress of another.
std::optional<double> running(const Stage& s, bool decoding)
{
    const auto* r = std::get_if<AudioImportState::Running>(&s.importer->state().value);
    if (!r)
        return std::nullopt;
    if (decoding) {
        if (const auto* d = std::get_if<AudioImportStage::Decoding>(&r->stage.value))
            return d->fraction;
    } else if (const auto* t = std::get_if<AudioImportStage::Transcribing>(&r->stage.value)) {
        return t->fraction;
    }
    return std::nullopt;
}

// Starts the import with both gates already limited, so it cannot run ahead of the picture. Four
// passes hold the decoding at 40%; the limit of six feeds matters only once importTranscribing
// lets the decoding go on.
MainTask<StepResult> importDecoding(Stage& s)
{
    s.decodeGate.setState({0, 4});
    s.feedGate.setState({0, 6});
    if (!s.importDraft)
        co_return unexpected(QStringLiteral("no request"));
    s.importer->start(*s.importDraft);
    // The bound is a little under 0.4, so a fraction that rounding leaves just short of it still
    // counts.
    co_return co_await s.waitUntil(QStringLiteral("the decoding to reach 40%"),
                                   [&s] { return running(s, true).value_or(0) >= 0.39; });
}

// Lifts the decode limit but keeps the count of passes made so far. The feed gate still stops at
// six, so the import moves on to transcribing and halts near 60%.
MainTask<StepResult> importTranscribing(Stage& s)
{
    s.decodeGate.setState({s.decodeGate.state().passed, std::numeric_limits<int>::max()});
    co_return co_await s.waitUntil(QStringLiteral("the live pass to reach 60%"),
                                   [&s] { return running(s, false).value_or(0) >= 0.59; });
}

// Lifts the last limit, on the feeds, and lets the import run to its end.
MainTask<StepResult> importDone(Stage& s)
{
    s.feedGate.setState({s.feedGate.state().passed, std::numeric_limits<int>::max()});
    if (auto ended = co_await s.waitForImport(); !ended)
        co_return ended;
    // Points into the importer's own state, so it holds only until that state changes. Nothing is
    // awaited between here and its last use.
    const auto* done = std::get_if<AudioImportState::Done>(&s.importer->state().value);
    if (!done)
        co_return unexpected(QStringLiteral("the import did not save: ") + describe(s.importer->state()));
    // The saved import must have its own final pass in the queue. That pass is expected to be
    // waiting: no action of this chapter finishes the one titleSplit started.
    const auto pass = s.finals->pass(done->files);
    if (!pass || pass->state != FinalPassState::waiting())
        co_return unexpected(QStringLiteral("the final pass is not waiting"));
    co_return StepResult{};
}

// Offers a text file with an audio suffix, placed beside the import source, and expects the
// importer to refuse it.
MainTask<StepResult> importError(Stage& s)
{
    const QString notes = QFileInfo(s.importSource).path() + QStringLiteral("/notatki.m4a");
    if (auto written = writeText(notes, QStringLiteral("To nie jest nagranie.\n")); !written)
        co_return written;
    // The finished import from importDone is dropped first, so the state compared below belongs to
    // this file.
    s.importer->reset();
    s.importer->start(propose(s, notes));
    if (auto ended = co_await s.waitForImport(); !ended)
        co_return ended;
    // Compares the whole state, so a failure for any other reason also fails the step.
    if (s.importer->state() != AudioImportState{AudioImportState::Failed{AudioImportError::unsupported}})
        co_return unexpected(QStringLiteral("the import did not fail as unsupported"));
    co_return StepResult{};
}

// Clears the refused import and starts a recording, which stays on through the English step until
// importLiveIncomplete stops it.
MainTask<StepResult> importDuringRecording(Stage& s)
{
    s.importer->reset();
    co_return co_await startRecording(s, QStringLiteral("the recording did not start"));
}

// Runs the draft once more with a live engine that fails. The import must still save its files and
// only note that the live text is incomplete.
MainTask<StepResult> importLiveIncomplete(Stage& s)
{
    co_await finished(s.model->stop(), qApp);
    s.importer->reset();
    if (!s.importDraft)
        co_return unexpected(QStringLiteral("no request"));
    // Must be on before the start, because GatedTranscriber looks at its fail switch when its
    // model is prepared.
    s.importEngineFails.set(true);
    s.importer->start(*s.importDraft);
    if (auto ended = co_await s.waitForImport(); !ended)
        co_return ended;
    // Switched off only after the import has ended, so that the import started by
    // settingsFolderDuringImport gets a working engine again.
    s.importEngineFails.set(false);
    const auto* done = std::get_if<AudioImportState::Done>(&s.importer->state().value);
    // An absent liveIncomplete compares unequal to "failed", so an import that did get all its
    // live text is rejected here too.
    if (!done || done->liveIncomplete != QStringLiteral("failed"))
        co_return unexpected(QStringLiteral("the import did not save without live text: ") + describe(s.importer->state()));
    co_return StepResult{};
}

// Holds the live model in its preparing state for two pictures; settingsFolderDuringImport lets it
// load.
MainTask<StepResult> importWaitsForModel(Stage& s)
{
    s.importer->reset();
    // A limit of 0 lets nothing through. It is set before the load begins, or the model could be
    // ready before the wait ever sees it preparing.
    s.transcriber->loading.setState({0, 0});
    s.model->prepareSpeechModel();
    co_return co_await s.waitUntil(QStringLiteral("the speech model to load"),
                                   [&s] { return s.model->modelState().kind == ModelState::Kind::preparing; });
}

MainTask<StepResult> settingsFolderDuringImport(Stage& s)
{
    // Lets the load held by importWaitsForModel finish; the import starts only after the model is
    // ready.
    s.transcriber->loading.setState({s.transcriber->loading.state().passed, std::numeric_limits<int>::max()});
    if (auto ready = co_await s.waitUntil(QStringLiteral("the speech model"),
                                          [&s] { return s.model->modelState() == ModelState::ready(); });
        !ready)
        co_return ready;
    // importTranscribing left this gate open, so it is limited again. After two passes the
    // decoding halts, which keeps the import running while the settings are shown.
    s.decodeGate.setState({0, 2});
    if (!s.importDraft)
        co_return unexpected(QStringLiteral("no request"));
    s.importer->start(*s.importDraft);
    // Checked right after the start with no wait between, so the importer has to count as running
    // as soon as start returns.
    if (!s.importer->isRunning())
        co_return unexpected(QStringLiteral("the import did not start"));
    co_return StepResult{};
}

} // namespace

std::vector<Step> importChapter()
{
    using W = Window;
    // The selected stems follow the renames: steps 67 and 68 select "2026-12-04_1130", and step 69
    // selects the same meeting under its new stem. Steps 70 and 71 select the old stem of the
    // split meeting, where its recording and JSON still are.
    return {
        step(QStringLiteral("63-recording-title"), W::main, &recordingTitle),
        step(QStringLiteral("64-recording-title-en"), W::main),
        meetingStep(step(QStringLiteral("65-meeting-title"), W::main, &meetingTitle),
                    "2026-12-04_1430_Przegląd-oferty-magazyn-w-Gdyni"),
        meetingStep(step(QStringLiteral("66-meeting-title-en"), W::main), "2026-12-04_1430_Przegląd-oferty-magazyn-w-Gdyni"),
        meetingStep(step(QStringLiteral("67-meeting-title-waits"), W::main, &titleWaits), "2026-12-04_1130"),
        meetingStep(step(QStringLiteral("68-meeting-title-waits-en"), W::main), "2026-12-04_1130"),
        meetingStep(step(QStringLiteral("69-meeting-renamed-after-final"), W::main, &renamedAfterFinal),
                    "2026-12-04_1130_Budżet-na-2027"),
        meetingStep(step(QStringLiteral("70-meeting-title-split"), W::main, &titleSplit), "2026-12-04_0945"),
        meetingStep(step(QStringLiteral("71-meeting-title-split-en"), W::main, &titleSplitEnglish), "2026-12-04_0945"),
        importerStep(step(QStringLiteral("72-import"), W::main, &importIdle)),
        importerStep(step(QStringLiteral("73-import-en"), W::main)),
        step(QStringLiteral("74-import-sheet"), W::importSheet, &importSheet),
        step(QStringLiteral("75-import-sheet-en"), W::importSheet),
        importerStep(step(QStringLiteral("76-import-decoding"), W::main, &importDecoding)),
        importerStep(step(QStringLiteral("77-import-decoding-en"), W::main)),
        importerStep(step(QStringLiteral("78-import-transcribing"), W::main, &importTranscribing)),
        importerStep(step(QStringLiteral("79-import-transcribing-en"), W::main)),
        importerStep(step(QStringLiteral("80-import-done"), W::main, &importDone)),
        importerStep(step(QStringLiteral("81-import-done-en"), W::main)),
        importerStep(step(QStringLiteral("82-import-error"), W::main, &importError)),
        importerStep(step(QStringLiteral("83-import-error-en"), W::main)),
        importerStep(step(QStringLiteral("84-import-during-recording"), W::main, &importDuringRecording)),
        importerStep(step(QStringLiteral("85-import-during-recording-en"), W::main)),
        importerStep(step(QStringLiteral("86-import-live-incomplete"), W::main, &importLiveIncomplete)),
        importerStep(step(QStringLiteral("87-import-live-incomplete-en"), W::main)),
        importerStep(step(QStringLiteral("88-import-waits-for-model"), W::main, &importWaitsForModel)),
        importerStep(step(QStringLiteral("89-import-waits-for-model-en"), W::main)),
        step(QStringLiteral("90-settings-folder-during-import"), W::settings, &settingsFolderDuringImport),
        step(QStringLiteral("91-settings-folder-during-import-en"), W::settings),
    };
}

} // namespace vesmar::Screenshots
