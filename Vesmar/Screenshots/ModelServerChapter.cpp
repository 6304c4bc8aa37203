/*
 * Builds the steps for a final pass that runs on a model server, around one meeting that is
 * created on first use. A typical step names the places in its language, sets how the server stub
 * shall fail, queues the pass again and waits for the state to be shown. The stub's failure steers
 * the requeueing: with one set, consent is given and the pass goes on to fail; with none, it is
 * left asking for consent. The offline switch, the stub's failure, the unreadable list and the
 * models present all carry over from step to step.
 */
#include "Screenshots/ModelServerChapter.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoServers.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/ServerStubs.h"

#include "finalpass/FinalTranscriptQueue.h"
#include "meetings/MeetingRecord.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

namespace vesmar::Screenshots {
namespace {

using Kind = FinalPassFailure::Kind;

const QString kStem = QStringLiteral("2026-12-04_1500");
// 3120 s of 16 kHz mono 16-bit samples.
constexpr qint64 kSilentBytes = 99'840'000;

std::optional<FinalTranscriptQueue::Pass> officePass(const Stage& s)
{
    return s.finals->pass(listed(s, kStem));
}

// Looks at the kind of state alone, so states that carry values match whatever those are. Without
// a pass the answer is false.
template <class State>
bool passIs(const Stage& s)
{
    const auto pass = officePass(s);
    return pass && pass->state.is<State>();
}

bool passFailedWith(const Stage& s, Kind kind)
{
    const auto pass = officePass(s);
    // Points into the local pass above, which lives until the function returns.
    const auto* failed = pass ? std::get_if<FinalPassState::Failed>(&pass->state.value) : nullptr;
    return failed && failed->failure.kind == kind;
}

// Checks once, without waiting, so it belongs after a call that has already let the pass settle.
StepResult checkPassWaitsForConsent(const Stage& s)
{
    if (!passIs<FinalPassState::NeedsConsent>(s))
        return unexpected(QStringLiteral("the pass does not wait for consent"));
    return {};
}

MainTask<StepResult> waitForFailure(Stage& s, Kind kind)
{
    co_return co_await s.waitUntil(QStringLiteral("the pass to fail"), [&s, kind] { return passFailedWith(s, kind); });
}

Step onMeeting(Step step)
{
    step.selection = SidebarItem{SidebarItem::Kind::meeting, kStem};
    return step;
}

// Queues the pass for the first time and proves that consent comes first: once the pass asks, the
// server must have been called 0 times.
MainTask<StepResult> needsConsent(Stage& s)
{
    // A pass an earlier chapter left open would keep this one waiting its turn.
    if (auto drained = co_await s.waitForPass(); !drained)
        co_return drained;
    namePlacesPolish(*s.settings);
    const auto job = officePassJob(s);
    if (!job)
        co_return std::unexpected(job.error());
    if (!s.finals->enqueue(*job))
        co_return unexpected(QStringLiteral("the pass was not queued"));
    if (auto asked = co_await s.waitUntil(QStringLiteral("the pass to wait for consent"),
                                          [&s] { return passIs<FinalPassState::NeedsConsent>(s); });
        !asked)
        co_return asked;
    if (s.servers->state().calls != 0)
        co_return unexpected(QStringLiteral("the recording was sent before consent"));
    co_return StepResult{};
}

// The English twins: the pass queued again, with the places named in English.
MainTask<StepResult> waitsForConsentEnglish(Stage& s)
{
    // The names are changed before requeueing because officePassJob() looks the server up in the
    // settings each time; the new job is thus built after the change.
    namePlacesEnglish(*s.settings);
    if (auto queued = co_await requeueOfficePass(s); !queued)
        co_return queued;
    co_return checkPassWaitsForConsent(s);
}

// One consent sends the recording once.
MainTask<StepResult> serverUnreachable(Stage& s)
{
    namePlacesPolish(*s.settings);
    // Has to be set before requeueing, which gives consent only when a failure is set.
    s.servers->setFailure(ModelServerError::unreachable(QStringLiteral("made up")));
    if (auto queued = co_await requeueOfficePass(s); !queued)
        co_return queued;
    if (auto failed = co_await waitForFailure(s, Kind::serverUnreachable); !failed)
        co_return failed;
    // needsConsent() found 0 calls, so exactly 1 here means one consent led to one request,
    // without a repeat. The English twin sends again and so does not count.
    if (s.servers->state().calls != 1)
        co_return unexpected(QStringLiteral("the server was not asked once"));
    co_return StepResult{};
}

MainTask<StepResult> serverUnreachableEnglish(Stage& s)
{
    namePlacesEnglish(*s.settings);
    if (auto queued = co_await requeueOfficePass(s); !queued)
        co_return queued;
    co_return co_await waitForFailure(s, Kind::serverUnreachable);
}

// Runs after step 185. Offline mode then holds through the two settings pictures until
// keyMissing() turns it off.
MainTask<StepResult> goOffline(Stage& s)
{
    s.settings->setOfflineMode(true);
    co_return StepResult{};
}

// Puts a separate settings object on the stage for the settings pane. The second call replaces the
// one of the first, and clearPaneSettings() drops it after step 187.
StepResult showSetAside(Stage& s)
{
    auto settings = setAsideSavedModels(s.settings->modelChoices(), s.afternoonClock, s.work);
    if (!settings)
        return std::unexpected(settings.error());
    s.paneSettings = std::move(*settings);
    return {};
}

MainTask<StepResult> modelsSetAside(Stage& s)
{
    namePlacesPolish(*s.settings);
    co_return showSetAside(s);
}

MainTask<StepResult> modelsSetAsideEnglish(Stage& s)
{
    namePlacesEnglish(*s.settings);
    co_return showSetAside(s);
}

MainTask<StepResult> clearPaneSettings(Stage& s)
{
    s.paneSettings.reset();
    co_return StepResult{};
}

MainTask<StepResult> keyMissing(Stage& s)
{
    namePlacesPolish(*s.settings);
    // Offline mode is still on from goOffline() and has to end before the pass is queued again.
    s.settings->setOfflineMode(false);
    s.servers->setFailure(ModelServerError::keyMissing());
    if (auto queued = co_await requeueOfficePass(s); !queued)
        co_return queued;
    co_return co_await waitForFailure(s, Kind::keyMissing);
}

// The missing key is still set on the stub from keyMissing(), so just the names and the pass are
// renewed.
MainTask<StepResult> keyMissingEnglish(Stage& s)
{
    namePlacesEnglish(*s.settings);
    if (auto queued = co_await requeueOfficePass(s); !queued)
        co_return queued;
    co_return co_await waitForFailure(s, Kind::keyMissing);
}

// A folder at the list's path: the list can be neither read nor written for the rest of the run.
StepResult makeListUnreadable(const Stage& s)
{
    // isDir() follows links, so a link to a folder also counts as one. The extra test sends a link
    // to remove(), which deletes the link and leaves the folder it points to alone.
    const QFileInfo item(s.finalList);
    if (item.isDir() && !item.isSymLink())
        QDir(s.finalList).removeRecursively();
    else
        QFile::remove(s.finalList);
    if (!QDir().mkpath(s.finalList))
        return std::unexpected(ScreenshotFailure::file(s.finalList, QStringLiteral("the folder cannot be created")));
    return {};
}

MainTask<StepResult> listUnreadable(Stage& s)
{
    namePlacesPolish(*s.settings);
    // Without a failure requeueOfficePass() gives no consent, so the pass stays at the question
    // this picture is about.
    s.servers->setFailure(std::nullopt);
    if (auto made = makeListUnreadable(s); !made)
        co_return made;
    if (auto queued = co_await requeueOfficePass(s); !queued)
        co_return queued;
    if (auto waits = checkPassWaitsForConsent(s); !waits)
        co_return waits;
    const auto job = officePassJob(s);
    if (!job)
        co_return std::unexpected(job.error());
    const auto pass = s.finals->pass(job->files());
    if (!pass || !pass->asksAnyway)
        co_return unexpected(QStringLiteral("the pass does not ask anyway"));
    co_return StepResult{};
}

// Moved here while no final model is on this computer, and its keep not written.
MainTask<StepResult> keepNotListed(Stage& s)
{
    // With no model present the moved pass can't start and stays at needing one.
    s.finalModels->setPresent({});
    const auto job = officePassJob(s);
    if (!job)
        co_return std::unexpected(job.error());
    const auto pass = s.finals->pass(job->files());
    if (!pass)
        co_return unexpected(QStringLiteral("no pass"));
    if (!s.finals->moveToThisMac(pass->id()))
        co_return unexpected(QStringLiteral("the pass did not move to this Mac"));
    if (!passIs<FinalPassState::NeedsModel>(s))
        co_return unexpected(QStringLiteral("the pass does not wait for the model"));
    // Fetched again, as the pass above holds the values from before the move. The list is still a
    // folder since listUnreadable(), so the keep can't have been written.
    const auto moved = s.finals->pass(job->files());
    if (!moved || !moved->keepNotListed)
        co_return unexpected(QStringLiteral("the keep was written"));
    co_return StepResult{};
}

// Relies on listUnreadable() too: restoring the offers has to report them lost because the list
// can't be read.
MainTask<StepResult> offerLost(Stage& s)
{
    s.finals->restoreOffers([&s](TranscriptLanguage language) { return s.settings->finalChoice(language); });
    if (!s.finals->offerLost())
        co_return unexpected(QStringLiteral("the offer read the list"));
    co_return StepResult{};
}

// Runs after the last picture: every final model is present again and offline mode is on when the
// chapter ends.
MainTask<StepResult> modelsBackOffline(Stage& s)
{
    s.finalModels->setPresent({finalModel::allCases.begin(), finalModel::allCases.end()});
    s.settings->setOfflineMode(true);
    co_return StepResult{};
}

} // namespace

// Can be called again and again: the first call creates the meeting's files, later ones reuse them
// and build a fresh job.
std::expected<FinalPassJob, ScreenshotFailure> officePassJob(Stage& s)
{
    const MeetingFiles files = listed(s, kStem);
    const auto name = StemName::parse(kStem, QTimeZone::systemTimeZone());
    if (!name)
        return unexpected(QStringLiteral("not a stem"));
    // The audio stands for both files, since the record is written in the same branch. The silence
    // lasts 52 minutes, so the meeting runs from 15:00 to 15:52 local time.
    if (!QFileInfo::exists(files.audio())) {
        if (auto written = writeSilentWAV(files.audio(), kSilentBytes); !written)
            return std::unexpected(written.error());
        MeetingRecord record;
        record.schemaVersion = MeetingRecord::currentSchemaVersion;
        record.startedAt = name->startedAt.toUTC();
        record.language = QStringLiteral("pl");
        record.audioFile = QFileInfo(files.audio()).fileName();
        if (auto written = record.write(files.json()); !written)
            return std::unexpected(ScreenshotFailure::of(written.error()));
    }
    // Looked up at each call, so a job follows the current settings. Without this model among the
    // choices there is no job.
    const auto target = s.settings->modelChoices().serverTarget(QStringLiteral("office/whisper-large-v3"));
    if (!target)
        return unexpected(QStringLiteral("no office model"));
    return FinalPassJob(files, name->startedAt, TranscriptLanguage::pl, FinalModel::largeV3, *target, false);
}

// Replaces the meeting's pass with a new one and, if the stub is set to fail, carries it past the
// consent. Callers wait for the failure themselves.
MainTask<StepResult> requeueOfficePass(Stage& s)
{
    const auto job = officePassJob(s);
    if (!job)
        co_return std::unexpected(job.error());
    // A pass still in progress is cancelled before the new one is queued; one that has already
    // failed needs no cancelling.
    if (const auto pass = s.finals->pass(job->files()); pass && pass->state.inProgress())
        s.finals->cancel(pass->id());
    if (!s.finals->enqueue(*job))
        co_return unexpected(QStringLiteral("the pass was not queued again"));
    // With no failure set the function ends here, so consent is not given and the caller finds the
    // pass as queueing left it.
    if (!s.servers->state().failure)
        co_return StepResult{};
    if (auto settled = co_await s.waitUntil(QStringLiteral("the pass to wait for consent or fail"),
                                            [&s] { return !passIs<FinalPassState::Waiting>(s); });
        !settled)
        co_return settled;
    // The pass may have settled by failing instead of asking; then there is nothing to consent to.
    if (const auto pass = officePass(s); pass && pass->state.is<FinalPassState::NeedsConsent>())
        s.finals->consent(pass->id());
    co_return StepResult{};
}

std::vector<Step> modelServerChapter()
{
    using W = Window;
    // The rows depend on their order. A function given to withAfter() prepares the rows below, not
    // its own picture: going offline belongs to 186 and 187, not to 185.
    return {
        onMeeting(step(QStringLiteral("182-meeting-final-needs-consent"), W::main, &needsConsent)),
        onMeeting(step(QStringLiteral("183-meeting-final-needs-consent-en"), W::main, &waitsForConsentEnglish)),
        onMeeting(step(QStringLiteral("184-meeting-final-server-unreachable"), W::main, &serverUnreachable)),
        withAfter(onMeeting(step(QStringLiteral("185-meeting-final-server-unreachable-en"), W::main,
                                 &serverUnreachableEnglish)),
                  &goOffline),
        step(QStringLiteral("186-settings-models-set-aside"), W::modelsSettings, &modelsSetAside),
        withAfter(step(QStringLiteral("187-settings-models-set-aside-en"), W::modelsSettings, &modelsSetAsideEnglish),
                  &clearPaneSettings),
        onMeeting(step(QStringLiteral("188-meeting-final-key-missing"), W::main, &keyMissing)),
        onMeeting(step(QStringLiteral("189-meeting-final-key-missing-en"), W::main, &keyMissingEnglish)),
        onMeeting(step(QStringLiteral("190-meeting-final-list-unreadable"), W::main, &listUnreadable)),
        onMeeting(step(QStringLiteral("191-meeting-final-list-unreadable-en"), W::main, &waitsForConsentEnglish)),
        onMeeting(step(QStringLiteral("192-meeting-final-keep-not-listed"), W::main, &keepNotListed)),
        onMeeting(step(QStringLiteral("193-meeting-final-keep-not-listed-en"), W::main)),
        step(QStringLiteral("194-final-offer-lost"), W::main, &offerLost),
        withAfter(step(QStringLiteral("195-final-offer-lost-en"), W::main), &modelsBackOffline),
    };
}

} // namespace vesmar::Screenshots
