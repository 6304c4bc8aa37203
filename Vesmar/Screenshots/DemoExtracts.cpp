/*
 * Gives the main demo meeting its extracts in two ways. The summary and decisions are written
 * straight into the store: the meeting is read, its transcript segments are cited as sources, and
 * each version is added with the hash of the transcript that was read. The own extract goes
 * through the stage's queue instead, with a prepared model answer, and is then read back to check
 * its sources. All of it needs the meeting to be in the library's listing.
 */
#include "Screenshots/DemoExtracts.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/ExtractsStubs.h"
#include "Screenshots/ScreenshotStage.h"

#include "app/AppServices.h"
#include "extracts/BuiltInExtractsModelFiles.h"
#include "extracts/ExtractsQueue.h"
#include "settings/AppSettings.h"

#include <algorithm>

namespace vesmar::Screenshots {

namespace {

const QString kStem = QStringLiteral("2026-12-04_1002");

// A line whose source is the whole of transcript segment `segment` (from 1); none for 0.
ExtractLine line(const QString& text, const QList<Segment>& transcript, int segment)
{
    if (segment == 0)
        return {text, std::nullopt};
    // Segments count from 1 and the list from 0: segment 3 is transcript[2], and the source still
    // records 3. The index is not checked here; readDemoMeeting vouches for segments 1 to 5.
    const Segment& s = transcript[segment - 1];
    return {text, ExtractSource{segment, s.text, s.start}};
}

std::expected<MeetingExtractsDocument, ScreenshotFailure> readDemoMeeting(const Stage& stage)
{
    auto document = extractsStore(stage).read(listed(stage, kStem));
    if (!document)
        return std::unexpected(ScreenshotFailure::of(document.error()));
    // Every line below cites segments 2 to 5.
    if (document->transcript.size() < 5 || !document->transcriptHash)
        return unexpected(QStringLiteral("the meeting's transcript is too short"));
    // From here on callers may dereference the hash and cite segments up to 5 without tests of
    // their own.
    return std::move(*document);
}

StepResult addVersion(const Stage& stage, const MeetingExtractsDocument& document, const ExtractDefinition& definition,
                      const MeetingRecord::Model& model, const QDateTime& createdAt, const QList<ExtractLine>& lines)
{
    // Hash and files come from the same read as the cited segments, so the version is recorded
    // against the very transcript its lines quote.
    const auto added = extractsStore(stage).addVersion(definition, model, QString(), demoGoal(), createdAt,
                                                       *document.transcriptHash, lines, document.files);
    if (!added)
        return std::unexpected(ScreenshotFailure::of(added.error()));
    return {};
}

// The own extract's answer: two lines whose quotes stand in segments 3 and 4.
QString ownExtractAnswer()
{
    // Each quote must stand word for word in the segment it names. Changing one here, or the demo
    // transcript alone, makes waitForExtracts fail with "a quote was not found".
    return QStringLiteral(
        "{\"lines\":[\n"
        "{\"text\":\"Dostawca może przesunąć termin, jeśli zaliczka nie dotrze do piątku.\",\"segment\":3,"
        "\"quote\":\"prosi o zaliczkę do piątku\"},\n"
        "{\"text\":\"Wyjątek w budżecie dotyczy szkoleń; nikt nie podał kwoty.\",\"segment\":4,"
        "\"quote\":\"z jednym wyjątkiem\"}\n"
        "]}");
}

} // namespace

ExtractsStore extractsStore(const Stage& stage)
{
    // The name is looked up at each call, so one set later is seen too. The lambda holds a bare
    // pointer: the stage's settings must outlive the store.
    return AppServices::extractsStore([settings = stage.settings.get()]() -> std::optional<QString> {
        if (const auto me = settings->thisIsMe())
            return me->name;
        return std::nullopt;
    });
}

QString demoGoal()
{
    return QStringLiteral("Ustalić zakres pierwszej wersji portalu");
}

QString demoTemplateName()
{
    return QStringLiteral("Ryzyka");
}

QString demoTemplateInstruction()
{
    return QStringLiteral("Wypisz ryzyka i kto je zgłosił.");
}

ExtractsJob demoExtractsJob(const Stage& stage, QList<ExtractDefinition> definitions)
{
    return ExtractsJob(listed(stage, kStem), TranscriptLanguage::pl, demoGoal(), std::move(definitions),
                       ChosenModel{BuiltInModel::extractsDefault}, 3130.0);
}

StepResult writeDemoExtracts(Stage& stage)
{
    const auto document = readDemoMeeting(stage);
    if (!document)
        return std::unexpected(document.error());
    const QList<Segment>& t = document->transcript;
    // Both versions below carry this one time.
    const QDateTime createdAt = stage.clock.value.toUTC();
    // The first names are those of the demo meeting's second line.
    const QList<ExtractLine> summary{
        line(QStringLiteral("Przegląd zadań z zeszłego tygodnia: Agata ma zestawienie, Marek sprawdza harmonogram dostaw."), t, 2),
        line(QStringLiteral("Dostawca potwierdził termin, ale chce zaliczki do piątku."), t, 3),
        line(QStringLiteral("Budżet na kolejny kwartał bez zmian, z jednym wyjątkiem."), t, 4),
        line(QStringLiteral("Szkolenie nowego zespołu przesunięte na drugi tydzień miesiąca."), t, 5),
    };
    // The third line cites segment 0 and so has no source, which gives the pictures a decision
    // without a quote beside two that have one.
    const QList<ExtractLine> decisions{
        line(QStringLiteral("Budżet na kolejny kwartał zostaje bez zmian."), t, 4),
        line(QStringLiteral("Szkolenie dla nowego zespołu odbędzie się w drugim tygodniu miesiąca."), t, 5),
        line(QStringLiteral("Zaliczkę dla dostawcy zatwierdza zarząd."), t, 0),
    };
    const MeetingRecord::Model builtIn = BuiltInExtractsModel::info();
    // A failure here returns before the decisions are tried. If only the decisions fail, the
    // summary is already stored.
    if (auto added = addVersion(stage, *document, ExtractDefinition::summary(), builtIn, createdAt, summary); !added)
        return added;
    return addVersion(stage, *document, ExtractDefinition::decisions(), builtIn, createdAt, decisions);
}

StepResult writeDemoServerVersion(Stage& stage)
{
    // Looked up before the meeting is read, so without the model nothing is read or written.
    const auto office = stage.settings->modelChoices().serverTarget(QStringLiteral("office/gpt-oss:120b"));
    if (!office)
        return unexpected(QStringLiteral("no office model"));
    const auto document = readDemoMeeting(stage);
    if (!document)
        return std::unexpected(document.error());
    const QList<Segment>& t = document->transcript;
    const QList<ExtractLine> decisions{
        line(QStringLiteral("Budżet na kolejny kwartał bez zmian, z jednym wyjątkiem do ustalenia."), t, 4),
        line(QStringLiteral("Dostawca dostanie zaliczkę do piątku."), t, 3),
        line(QStringLiteral("Szkolenie nowego zespołu: drugi tydzień miesiąca."), t, 5),
    };
    // 3600 s past the stage's clock: with the clock unmoved since writeDemoExtracts, this version
    // is the newer one by an hour.
    return addVersion(stage, *document, ExtractDefinition::decisions(), office->recordModel(),
                      stage.clock.value.toUTC().addSecs(3600), decisions);
}

MainTask<StepResult> waitForExtracts(Stage& stage)
{
    ExtractsQueue& queue = *stage.extracts;
    // A pass just cancelled may still be winding down. Waiting until the queue has none keeps the
    // answer set below from reaching the old pass.
    if (auto stopped = co_await stage.waitUntil(QStringLiteral("the stopped pass"), [&queue] { return !queue.currentPass(); });
        !stopped)
        co_return stopped;
    const auto definition = ExtractDefinition::custom(demoTemplateName(), demoTemplateInstruction());
    if (!definition)
        co_return unexpected(QStringLiteral("no definition"));
    // Answer and availability are set before the job is queued, since the pass may ask the model
    // as soon as it is in.
    stage.extractsModel->setAnswer(ownExtractAnswer());
    stage.extractsModel->setAvailable(true);
    const MeetingFiles files = listed(stage, kStem);
    if (!queue.enqueue(demoExtractsJob(stage, {*definition})))
        co_return unexpected(QStringLiteral("not queued"));
    // The condition takes the files by reference: GCC 12 destroys a lambda's captured copies
    // twice when the lambda is a temporary of a co_await inside an if's initialiser.
    if (auto done = co_await stage.waitUntil(QStringLiteral("the own extract"), [&queue, &files] {
            // Only the done state ends the wait well; no pass, or one in another state, counts as
            // not there yet.
            const auto pass = queue.pass(files);
            return pass && pass->state == ExtractsPassState::done();
        });
        !done)
        co_return done;

    // Read back from the store and not taken from the pass, so the check covers what was really
    // saved.
    const auto document = extractsStore(stage).read(files);
    if (!document)
        co_return std::unexpected(ScreenshotFailure::of(document.error()));
    const auto extract = document->extract(definition->id);
    const auto version = extract ? extract->standingVersion() : std::nullopt;
    // The answer holds two lines, so two must be shown and each must have its source. The test for
    // a missing version comes first because the others dereference it.
    if (!version || version->shownLines().size() != 2
        || !std::ranges::all_of(version->shownLines(), [](const ExtractLine& l) { return l.source.has_value(); }))
        co_return unexpected(QStringLiteral("a quote was not found"));
    co_return StepResult{};
}

void stopDemoExtractsPass(Stage& stage)
{
    // Cancelled first, released second: a model let go before the cancel could still answer and
    // complete the pass. The release happens without a pass too, so a later job is not held.
    if (const auto pass = stage.extracts->pass(listed(stage, kStem)))
        stage.extracts->cancel(pass->id());
    stage.extractsModel->setHeld(false);
}

} // namespace vesmar::Screenshots
