/*
 * Finds demo meetings by their stem and prepares or drops the corrections of a transcript. Rows
 * for an audio sheet join two sources on the stem: the library's list, which must know the
 * meeting, and the measured recordings space, which may not. The corrector starts from a
 * transcript loaded at the call, and a journal is built as plain JSON without touching a file.
 */
#include "Screenshots/MeetingEdits.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/StageHelpers.h"

#include "corrections/CorrectionDocument.h"
#include "importing/RecordingsModel.h"

#include <QTimeZone>

namespace vesmar::Screenshots {

std::optional<MeetingSummary> listedMeeting(const Stage& stage, const QString& stem)
{
    for (const MeetingSummary& meeting : stage.library->meetings())
        if (meeting.files.stem() == stem)
            return meeting;
    return std::nullopt;
}

std::optional<RecordingSpace::Item> measuredItem(const Stage& stage, const QString& stem)
{
    if (const auto& space = stage.recordings->space())
        for (const RecordingSpace::Item& item : space->items)
            if (item.files.stem() == stem)
                return item;
    return std::nullopt;
}

std::expected<QList<AudioTarget>, ScreenshotFailure> audioTargets(const Stage& stage, const QStringList& stems)
{
    QList<AudioTarget> targets;
    for (const QString& stem : stems) {
        const auto meeting = listedMeeting(stage, stem);
        if (!meeting)
            return unexpected(QStringLiteral("not listed: ") + stem);
        const auto item = measuredItem(stage, stem);
        // A meeting without a measured item still gets its row, with null in the item's place. The
        // pointer is to a local that ends with this turn of the loop.
        targets << AudioTarget::make(*meeting, item ? &*item : nullptr, QTimeZone::systemTimeZone());
    }
    return targets;
}

std::expected<std::unique_ptr<TranscriptCorrector>, ScreenshotFailure> makeCorrector(Stage& stage)
{
    auto document = CorrectionDocument::load(listed(stage, QStringLiteral("2026-12-04_1002")), std::nullopt);
    if (!document)
        return unexpected(QStringLiteral("the meeting has no final transcript"));
    return std::make_unique<TranscriptCorrector>(
        std::move(*document), stage.afternoonClock, runTrash(stage.work),
        [](int voice) { return QStringLiteral("Voice %1").arg(voice); },
        [](CallSide side) { return side == CallSide::me ? QStringLiteral("Me") : QStringLiteral("Them"); });
}

QJsonObject demoCorrections(const QDateTime& final, qsizetype applied, const QJsonArray& operations)
{
    return QJsonObject{{QStringLiteral("final"), final.toUTC().toString(Qt::ISODate)},
                       {QStringLiteral("applied"), qint64(applied)},
                       {QStringLiteral("operations"), operations}};
}

StepResult removeMeetingCorrections(const MeetingFiles& files)
{
    // Removing a key that is not there does nothing, so a meeting without a journal is no error
    // here.
    return editMeetingJSON(files, [](QJsonObject& meeting) { meeting.remove(QStringLiteral("corrections")); });
}

} // namespace vesmar::Screenshots
