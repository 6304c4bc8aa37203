/*
 * Takes one demo meeting through its life in a knowledge base: no base, connected but not sent,
 * failed upload, copy in the base, and removals that fail. The actions set the failure switches of
 * the stage's connection, start the work through the sync, wait for it to settle and then read the
 * state back. Each action starts from the state the one before left, so the steps cannot be
 * reordered. The last step carries a clean-up that runs after it.
 */
#include "Screenshots/KnowledgeBaseChapter.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/KnowledgeBaseStubs.h"
#include "Screenshots/ScreenshotStage.h"

#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingLibrary.h"
#include "settings/AppSettings.h"
#include "settings/ServerKeyStore.h"

#include <QCoreApplication>

namespace vesmar::Screenshots {
namespace {

using State = KnowledgeBaseSync::State;

// Used for the file lookups, the list check and the sidebar selection alike, so all steps speak of
// the same meeting.
const QString demoStem = QStringLiteral("2026-12-04_1002");

MeetingFiles demoMeeting(const Stage& s)
{
    return listed(s, demoStem);
}

Step onDemoMeeting(Step step)
{
    step.selection = SidebarItem{SidebarItem::Kind::meeting, demoStem};
    return step;
}

// Gives the sync state as text for the failure messages of the upload steps.
QString describe(const State& state)
{
    struct Visitor {
        QString operator()(const State::InBase& s) const
        {
            return QStringLiteral("inBase(") + s.since.toString(Qt::ISODate) + QLatin1Char(')');
        }
        QString operator()(const State::Failed& s) const
        {
            // A server failure is opened up so that the text names the server's own error; other
            // failures are written as they are.
            if (const auto* server = std::get_if<KnowledgeBaseFailure::Server>(&s.failure.value))
                return QStringLiteral("failed(server(") + errorLogText(server->error) + QStringLiteral("))");
            return QStringLiteral("failed(") + errorLogText(s.failure) + QLatin1Char(')');
        }
        QString operator()(const State::CopyLeft&) const { return QStringLiteral("copyLeft"); }
        QString operator()(State::Simple s) const
        {
            switch (s) {
            case State::Simple::notInBase: return QStringLiteral("notInBase");
            case State::Simple::waitingForTranscript: return QStringLiteral("waitingForTranscript");
            case State::Simple::waitingForOfflineMode: return QStringLiteral("waitingForOfflineMode");
            case State::Simple::sending: return QStringLiteral("sending");
            case State::Simple::indexing: return QStringLiteral("indexing");
            case State::Simple::notCurrent: return QStringLiteral("notCurrent");
            }
            // Reached only by a value outside the enumerators. With no default in the switch, a
            // compiler can warn when a new state has no case.
            return QString();
        }
    };
    return std::visit(Visitor{}, state.value);
}

// True only when three layers agree: the state is a failure, the failure came from the server, and
// the server error is Unreachable. A missing layer gives false.
bool failedUnreachable(const State& state)
{
    const auto* failed = std::get_if<State::Failed>(&state.value);
    const auto* server = failed ? std::get_if<KnowledgeBaseFailure::Server>(&failed->failure.value) : nullptr;
    return server && std::holds_alternative<ModelServerError::Unreachable>(server->error.value);
}

// The chapters before leave the demo meeting with its final transcript, which the copy in
// the base is made of.
MainTask<StepResult> noBase(Stage& s)
{
    // Turned off before anything is sent, since the sync has a state of its own for a meeting that
    // waits for offline mode.
    s.settings->setOfflineMode(false);
    if (s.settings->knowledgeBase())
        co_return unexpected(QStringLiteral("a knowledge base is saved"));
    const auto meeting = MeetingJSON::read(demoMeeting(s).json());
    // Only the presence of the "final" key is checked, not what it holds.
    if (!meeting || !meeting->contains(QLatin1String("final")))
        co_return unexpected(QStringLiteral("the meeting has no final transcript"));
    co_return StepResult{};
}

// Changes nothing; it makes sure that the meeting selected for this picture is in the library's
// list.
MainTask<StepResult> meetingListed(Stage& s)
{
    const QList<MeetingSummary> meetings = s.library->meetings();
    if (std::ranges::none_of(meetings, [](const MeetingSummary& m) { return m.files.stem() == demoStem; }))
        co_return unexpected(QStringLiteral("the meeting is not listed"));
    co_return StepResult{};
}

// Saves a made-up base together with its key. Connecting alone must not send the meeting, so its
// state has to be notInBase afterwards.
MainTask<StepResult> connectBase(Stage& s)
{
    const auto base = KnowledgeBase::make(officeKnowledgeBaseAddress(), OffMacPlace::ownServer,
                                          QStringLiteral("Quorrel w biurze"), true, QStringLiteral("vs_meetings"),
                                          QStringLiteral("Spotkania zespołu"), false);
    if (!base)
        co_return unexpected(QStringLiteral("the made-up base does not read"));
    if (auto connected = s.settings->connectKnowledgeBase(*base, demoKnowledgeBaseKey(), *s.serverKeys); !connected)
        co_return std::unexpected(ScreenshotFailure::of(connected.error()));
    if (!s.knowledgeBase->readState(demoMeeting(s)).is(State::Simple::notInBase))
        co_return unexpected(QStringLiteral("the meeting is not off"));
    co_return StepResult{};
}

// Asks for the meeting to be in the base while uploads fail. The switch comes first, because the
// upload may begin as soon as the meeting is wanted.
MainTask<StepResult> failUpload(Stage& s)
{
    s.knowledgeBaseConnection->setUploadFails(true);
    if (auto on = s.knowledgeBase->setWanted(true, demoMeeting(s)); !on)
        co_return std::unexpected(ScreenshotFailure::of(on.error()));
    if (auto synced = co_await s.waitForKnowledgeBase(); !synced)
        co_return synced;
    const State state = s.knowledgeBase->readState(demoMeeting(s));
    // Only the unreachable error counts, as that is what the connection gives for a made-up
    // failure; any other error means that something else went wrong.
    if (!failedUnreachable(state))
        co_return unexpected(QStringLiteral("the copy did not fail: ") + describe(state));
    co_return StepResult{};
}

// Lets uploads succeed and retries. The wish set by failUpload still stands, so the meeting is not
// asked for a second time.
MainTask<StepResult> uploadAgain(Stage& s)
{
    s.knowledgeBaseConnection->setUploadFails(false);
    s.knowledgeBase->retryMeeting(demoMeeting(s));
    if (auto synced = co_await s.waitForKnowledgeBase(); !synced)
        co_return synced;
    const State state = s.knowledgeBase->readState(demoMeeting(s));
    if (!std::holds_alternative<State::InBase>(state.value))
        co_return unexpected(QStringLiteral("the copy is not in the base: ") + describe(state));
    co_return StepResult{};
}

// Lists two removals and lets the retry fail. The office entry has the address and store that
// connectBase connected, while the archive entry belongs to another base.
MainTask<StepResult> failRemovals(Stage& s)
{
    s.knowledgeBaseConnection->setRemovalFails(true);
    const QDateTime removed = localDate(2026, 12, 2, 9, 0);
    if (!removed.isValid())
        co_return unexpected(QStringLiteral("no date"));
    const KnowledgeBaseRemovals::Entry office{officeKnowledgeBaseAddress().toString(QUrl::FullyEncoded),
                                              QStringLiteral("vs_meetings"), QStringLiteral("file-old"),
                                              QStringLiteral("Plan wdrożenia"), removed};
    // 432000 seconds are 5 days, so this entry dates from 27 November at 09:00, and the two rows
    // show different dates.
    const KnowledgeBaseRemovals::Entry archive{archiveKnowledgeBaseAddress().toString(QUrl::FullyEncoded),
                                               QStringLiteral("vs_archive"), QStringLiteral("file-7"),
                                               QStringLiteral("Przegląd budżetu"), removed.addSecs(-432000)};
    s.knowledgeBaseRemovals->add({office, archive});
    s.knowledgeBase->retryRemovals();
    if (auto synced = co_await s.waitForKnowledgeBase(); !synced)
        co_return synced;
    // A failed removal must stay in the list, so the count is still 2 after the retry.
    if (s.knowledgeBaseRemovals->count() != 2)
        co_return unexpected(QStringLiteral("the removals are not listed"));
    if (!s.knowledgeBase->removalFailures().contains(office.id()))
        co_return unexpected(QStringLiteral("the removal shows no failure"));
    // The one meeting counted is the copy that uploadAgain put in the base; the failed removals
    // must not change that.
    if (s.knowledgeBase->inBaseCount() != 1)
        co_return unexpected(QStringLiteral("the base does not count the meeting"));
    co_return StepResult{};
}

// Attached to the last step with withAfter instead of as its action, so that the removals are
// still there when the step is shown.
MainTask<StepResult> clearBase(Stage& s)
{
    co_return co_await s.clearKnowledgeBase();
}

} // namespace

std::vector<Step> knowledgeBaseChapter()
{
    using W = Window;
    // Step 702 comes before connectBase on purpose: the connect sheet is shown while no base is
    // saved. Step 707 has no action and shows the removals that failRemovals left.
    return {
        step(QStringLiteral("700-settings-knowledge-base-none"), W::knowledgeBaseSettings, &noBase),
        onDemoMeeting(step(QStringLiteral("701-meeting-knowledge-base-no-base"), W::main, &meetingListed)),
        step(QStringLiteral("702-knowledge-base-connect-notice"), W::knowledgeBaseConnect),
        onDemoMeeting(step(QStringLiteral("703-meeting-knowledge-base-off"), W::main, &connectBase)),
        onDemoMeeting(step(QStringLiteral("704-meeting-knowledge-base-failed"), W::main, &failUpload)),
        onDemoMeeting(step(QStringLiteral("705-meeting-knowledge-base-in-base"), W::main, &uploadAgain)),
        step(QStringLiteral("706-settings-knowledge-base-removals"), W::knowledgeBaseSettings, &failRemovals),
        withAfter(step(QStringLiteral("707-settings-knowledge-base-removals-en"), W::knowledgeBaseSettings), &clearBase),
    };
}

} // namespace vesmar::Screenshots
