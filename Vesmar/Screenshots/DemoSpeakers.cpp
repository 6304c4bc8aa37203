/*
 * Prepares the speakers chapter: remembered voices, the meeting's speaker turns, its corrected
 * Markdown and the call sides in its JSON. The work centres on one stem from seedDemoMeetings, and
 * the steps lean on earlier ones: the meeting must already have its final transcript, and
 * writeDemoCorrections also needs a Markdown file edited by hand. Dates are fixed or come from the
 * stage, so that runs give the same result.
 */
#include "Screenshots/DemoSpeakers.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/StageHelpers.h"

#include "meetings/MeetingJSON.h"
#include "speakers/SpeakersModel.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <QFile>

#include <cerrno>

namespace vesmar::Screenshots {

// Must equal the stem of the main meeting in seedDemoMeetings, whose files the steps here read and
// change.
QString demoSpeakersStem()
{
    return QStringLiteral("2026-12-04_1002");
}

// Not one of the ten names in demoRememberedNames, so forgetDemoRememberedVoices leaves this voice
// in place.
QString demoVoiceName()
{
    return QStringLiteral("Agata");
}

const QStringList& demoRememberedNames()
{
    static const QStringList names{
        QStringLiteral("Anna"),    QStringLiteral("Bartosz"), QStringLiteral("Celina"), QStringLiteral("Dominik"),
        QStringLiteral("Elżbieta"), QStringLiteral("Filip"),  QStringLiteral("Grażyna"), QStringLiteral("Henryk"),
        QStringLiteral("Irena"),   QStringLiteral("Jakub"),
    };
    return names;
}

// Takes the document by value and moves it into the corrector, which the caller then owns. The
// plain variant has fixed English labels, so its output does not follow the interface language.
std::unique_ptr<TranscriptCorrector> makeCorrector(Stage& stage, CorrectionDocument document, CorrectorHooks hooks)
{
    if (hooks == CorrectorHooks::plainWithRemoval)
        return std::make_unique<TranscriptCorrector>(
            std::move(document), stage.afternoonClock,
            [](const QString& path) -> std::expected<void, PosixError> {
                // QFile::remove returns just a bool, so the reason is taken from errno. EIO fills
                // in when errno is 0, because an error must not carry the code for success.
                if (!QFile::remove(path))
                    return std::unexpected(PosixError{errno ? errno : EIO});
                return {};
            },
            [](int voice) -> QString { return QStringLiteral("Voice ") + QString::number(voice); },
            [](CallSide side) { return side == CallSide::me ? QStringLiteral("Me") : QStringLiteral("Them"); });
    return std::make_unique<TranscriptCorrector>(
        std::move(document), stage.afternoonClock, runTrash(stage.work),
        [](int voice) { return localizedFormat(QStringLiteral("speakers.voice"), {plainNumber(voice)}); },
        &callSideName);
}

MainTask<StepResult> writeDemoCorrections(Stage& stage)
{
    const QDateTime saved = localDate(2026, 11, 20, 0, 0);
    // Remembered first because the new voice's id is needed below as the suggestion for voice 3.
    auto remembered = stage.voices->remember(demoVoiceName(), {1.0f, 0.0f, 0.0f}, saved);
    if (!remembered)
        co_return std::unexpected(ScreenshotFailure::of(remembered.error()));

    const MeetingFiles files = listed(stage, demoSpeakersStem());
    // The bounds follow demoFinalSegments, with the first turn spanning two segments. The three
    // labels A, B and C agree with the count of 3 passed on below.
    const std::vector<Diarization::Turn> turns{
        {2.0, 11.0, QStringLiteral("A")},
        {14.0, 19.0, QStringLiteral("B")},
        {19.2, 24.0, QStringLiteral("A")},
        {28.0, 33.0, QStringLiteral("C")},
    };
    // Dated by the stage, so no picture or file carries the day of the run.
    MeetingSpeakers speakers = MeetingSpeakers::make(SpeakersModel::defaultModelRecord(), stage.afternoon.toUTC(), 3, turns);
    // Changes the voices in place; one with another id keeps no name or suggestion from here.
    for (MeetingSpeakers::Voice& voice : speakers.voices) {
        if (voice.id == 2)
            voice.name = QStringLiteral("Marek");
        if (voice.id == 3)
            voice.suggestions = QStringList{remembered->id};
    }
    if (auto written = speakers.write(files); !written)
        co_return std::unexpected(ScreenshotFailure::of(written.error()));

    auto document = CorrectionDocument::load(files, std::nullopt);
    if (!document)
        co_return unexpected(QStringLiteral("the meeting has no final transcript"));
    const auto corrector = makeCorrector(stage, std::move(*document), CorrectorHooks::plainWithRemoval);
    // This write is expected to stop at the hand-edited file and report it, which the state check
    // confirms. Only then is the replacement asked for, and a second check confirms that it took
    // effect.
    corrector->writeMarkdown();
    if (corrector->markdown() != TranscriptCorrector::MarkdownState::editedByHand)
        co_return unexpected(QStringLiteral("the .md edited in step 121 was not noticed"));
    corrector->replaceEditedMarkdown();
    if (corrector->markdown() != TranscriptCorrector::MarkdownState::current)
        co_return unexpected(QStringLiteral("the .md was not replaced"));
    co_return StepResult{};
}

StepResult demoRememberedVoices(RememberedVoices& voices)
{
    const QDateTime saved = localDate(2026, 11, 21, 0, 0);
    for (qsizetype i = 0; i < demoRememberedNames().size(); ++i) {
        // The first name gets the print 0, 1, 0 and the tenth 0, 10, 0. All are at right angles to
        // the demo voice's 1, 0, 0.
        auto remembered = voices.remember(demoRememberedNames()[i], {0.0f, float(i + 1), 0.0f}, saved);
        if (!remembered)
            return std::unexpected(ScreenshotFailure::of(remembered.error()));
    }
    return {};
}

StepResult forgetDemoRememberedVoices(RememberedVoices& voices)
{
    // Loops over a copy, since remove changes the list that the voices come from.
    const QList<RememberedVoice> copy = voices.voices();
    for (const RememberedVoice& voice : copy) {
        if (!demoRememberedNames().contains(voice.name))
            continue;
        if (auto removed = voices.remove(voice.id); !removed)
            return std::unexpected(ScreenshotFailure::of(removed.error()));
    }
    return {};
}

// Five segments give me, me, them, null, them; zero segments give an empty array.
QJsonArray demoSides(qsizetype segments)
{
    QJsonArray sides;
    for (qsizetype i = 0; i < segments; ++i) {
        if (i < 2)
            sides.append(QStringLiteral("me"));
        else if (i == 3)
            sides.append(QJsonValue::Null);
        else
            sides.append(QStringLiteral("them"));
    }
    return sides;
}

StepResult writeDemoSides(const MeetingFiles& files)
{
    // Carries the reason out of the callback, which can return just a bool.
    std::optional<ScreenshotFailure> refused;
    auto edited = MeetingJSON::edit(files.json(), [&](QJsonObject& meeting) {
        const QJsonValue final = meeting.value(QStringLiteral("final"));
        if (!final.isObject()) {
            refused = ScreenshotError::unexpected(QStringLiteral("the meeting has no final transcript"));
            return false;
        }
        // toObject gives a copy, so the changed object must be inserted into the meeting again at
        // the end.
        QJsonObject object = final.toObject();
        const QJsonValue segments = object.value(QStringLiteral("segments"));
        // One side for each segment, so the two arrays stay the same length; segments that are not
        // an array count as none.
        object.insert(QStringLiteral("sides"), demoSides(segments.isArray() ? segments.toArray().size() : 0));
        object.insert(QStringLiteral("echoRemoved"), true);
        meeting.insert(QStringLiteral("final"), object);
        return true;
    });
    if (!edited) {
        if (edited.error().kind == MeetingJSON::Failure::Kind::notAnObject)
            return unexpected(QStringLiteral("the JSON is not an object"));
        return std::unexpected(ScreenshotFailure::of(edited.error()));
    }
    // Without this check, a refusal that edit does not itself report as a failure would come back
    // as success.
    if (refused)
        return std::unexpected(*refused);
    return {};
}

} // namespace vesmar::Screenshots
