/*
 * Turns meeting stems into the targets a delete sheet shows, taking names from the library's
 * listing and sizes from each meeting's deletion plan. The first stem that fails ends the whole
 * call, so no partial list is returned.
 */
#include "Screenshots/DeletionShot.h"

#include "Screenshots/ScreenshotStage.h"

#include "meetings/MeetingDeletion.h"
#include "meetings/MeetingLibrary.h"
#include "texts/RecordingMessages.h"

namespace vesmar::Screenshots {

std::expected<QList<DeletionTarget>, ScreenshotFailure> deletionTargets(const Stage& stage, const QStringList& stems,
                                                                       const QList<RecordingsModel::Work>& work)
{
    // No stems give an empty list, not a failure.
    QList<DeletionTarget> targets;
    // One list serves all stems, so the iterators found below stay valid.
    const QList<MeetingSummary> meetings = stage.library->meetings();
    for (const QString& stem : stems) {
        const auto meeting = std::find_if(meetings.begin(), meetings.end(),
                                          [&](const MeetingSummary& m) { return m.files.stem() == stem; });
        if (meeting == meetings.end())
            return unexpected(QStringLiteral("not listed: ") + stem);
        const auto plan = MeetingDeletion::plan(meeting->files);
        if (!plan || plan->files.isEmpty())
            return unexpected(QStringLiteral("no files listed: ") + stem);
        // Each target gets the same work list, whichever meeting it is for.
        targets.append(DeletionTarget{meeting->files, meetingName(meeting->title, meeting->startedAt), plan->files.size(),
                                      plan->bytes, work});
    }
    return targets;
}

} // namespace vesmar::Screenshots
