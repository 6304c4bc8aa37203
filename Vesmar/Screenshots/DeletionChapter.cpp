/*
 * Puts delete requests and ticked meetings into the stage for the pictures to show, and takes them
 * out after the last picture that needs them. Requests are built from the library's listing, so
 * the first action rescans the folder before it asks for one. When a request cannot be built, the
 * step fails and the earlier request stays in place.
 */
#include "Screenshots/DeletionChapter.h"

#include "Screenshots/DeletionShot.h"
#include "Screenshots/ScreenshotStage.h"

#include "meetings/MeetingLibrary.h"
#include "recorder/RecorderModel.h"

#include <QCoreApplication>

namespace vesmar::Screenshots {
namespace {

using Work = RecordingsModel::Work;

const QString mainStem = QStringLiteral("2026-12-04_1002");

Step on(Step step, SidebarItem item)
{
    // Works on its own copy of the step and returns it, so it can be nested with withAfter and
    // withFilesMenu.
    step.selection = std::move(item);
    return step;
}

// The request as the recordings page asks it, with the given work shown whether or not
// it runs; the English twins build it again from the library's current listing.
MainTask<StepResult> askToDelete(Stage& s, QStringList stems, QList<Work> work, bool stopping)
{
    // The lists are parameters by value because callers pass temporaries, which a suspended
    // coroutine could outlive if it held references.
    auto targets = deletionTargets(s, stems, work);
    if (!targets)
        co_return std::unexpected(targets.error());
    s.deletion = DeletionShot{
        MeetingDeletionRequest{std::move(*targets), RecordingsModel::DeletionOutcome::Place::recordings}, stopping};
    co_return StepResult{};
}

StepAction askToDeleteWorkingMeeting(bool stopping)
{
    // The lambda is not a coroutine itself: it hands its values to askToDelete and returns the
    // task, so the task does not depend on the lambda, which firstDeletion creates as a temporary.
    return [stopping](Stage& s) { return askToDelete(s, {mainStem}, {Work::finalPass, Work::extracts}, stopping); };
}

MainTask<StepResult> askToDeleteThree(Stage& s)
{
    // All three stems must be listed, or the step fails without a request. The empty list means no
    // work is shown for them.
    return askToDelete(s, {mainStem, QStringLiteral("2026-12-04_1130_Budżet-na-2027"), QStringLiteral("2026-12-03_1600")},
                       {}, false);
}

// The chapters before leave no recording running; the library lists what they left.
MainTask<StepResult> firstDeletion(Stage& s)
{
    if (s.model->isBusy())
        co_return unexpected(QStringLiteral("a recording runs"));
    // Must come before the request, which looks its meeting up in the listing refreshed here.
    if (auto reloaded = co_await s.reloadLibrary(); !reloaded)
        co_return reloaded;
    co_return co_await askToDeleteWorkingMeeting(false)(s);
}

MainTask<StepResult> forgetDeletion(Stage& s)
{
    s.deletion.reset();
    co_return StepResult{};
}

MainTask<StepResult> tickTwoMeetings(Stage& s)
{
    if (auto reloaded = co_await s.reloadLibrary(); !reloaded)
        co_return reloaded;
    // Filled only after a successful rescan, and kept through step 607, which has no action of its
    // own.
    s.recordingsStart = RecordingsPageStart{{mainStem, QStringLiteral("2026-12-03_1600")}, RecordingSpace::Age::week, false};
    co_return StepResult{};
}

MainTask<StepResult> forgetTicks(Stage& s)
{
    s.recordingsStart.reset();
    co_return StepResult{};
}

MainTask<StepResult> meetingListed(Stage& s)
{
    const QList<MeetingSummary> meetings = s.library->meetings();
    // The steps that follow select this meeting by its stem; without the check they would go on
    // with a selection that matches nothing listed.
    if (std::none_of(meetings.begin(), meetings.end(), [](const MeetingSummary& m) { return m.files.stem() == mainStem; }))
        co_return unexpected(QStringLiteral("the meeting is not listed"));
    co_return StepResult{};
}

} // namespace

std::vector<Step> deletionChapter()
{
    using W = Window;
    const SidebarItem recordings{SidebarItem::Kind::recordings, {}};
    const SidebarItem meeting{SidebarItem::Kind::meeting, mainStem};
    // Steps 601 and 605 build their request again because it holds meeting names in the interface
    // language. Step 607 needs no such action, as its ticks are stems.
    return {
        step(QStringLiteral("600-delete-dialog-one-working"), W::deleteSheet, &firstDeletion),
        step(QStringLiteral("601-delete-dialog-one-working-en"), W::deleteSheet, askToDeleteWorkingMeeting(false)),
        step(QStringLiteral("602-delete-dialog-stopping"), W::deleteSheet, askToDeleteWorkingMeeting(true)),
        step(QStringLiteral("603-delete-dialog-stopping-en"), W::deleteSheet, askToDeleteWorkingMeeting(true)),
        step(QStringLiteral("604-delete-dialog-many"), W::deleteSheet, &askToDeleteThree),
        withAfter(step(QStringLiteral("605-delete-dialog-many-en"), W::deleteSheet, &askToDeleteThree), &forgetDeletion),
        on(step(QStringLiteral("606-recordings-delete-selected"), W::main, &tickTwoMeetings), recordings),
        withAfter(on(step(QStringLiteral("607-recordings-delete-selected-en"), W::main), recordings), &forgetTicks),
        withFilesMenu(on(step(QStringLiteral("608-meeting-folder-menu"), W::main, &meetingListed), meeting)),
        withFilesMenu(on(step(QStringLiteral("609-meeting-folder-menu-en"), W::main), meeting)),
    };
}

} // namespace vesmar::Screenshots
