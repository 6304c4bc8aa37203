// The stage's knowledge base: the real sync on the stub server, and how the tour brings it
// to rest.
#include "Screenshots/DemoMeetings.h"
#include "Screenshots/KnowledgeBaseStubs.h"
#include "Screenshots/ScreenshotStage.h"

#include "app/KnowledgeBaseReaders.h"
#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "meetings/MeetingLibrary.h"
#include "settings/AppSettings.h"
#include "settings/ServerKeyStore.h"

#include <QCoreApplication>
#include <QTimeZone>

namespace vesmar::Screenshots {

using namespace std::chrono_literals;

void Stage::makeKnowledgeBase()
{
    knowledgeBaseConnection = std::make_shared<StubKnowledgeBaseConnection>();
    knowledgeBaseRemovals = std::make_unique<KnowledgeBaseRemovals>(
        work + QStringLiteral("/support/knowledge-base-removals.json"), [this] { return afternoon.toUTC(); });
    KnowledgeBaseSync::Services services;
    services.meetings = [this] {
        QList<MeetingFiles> files;
        for (const MeetingSummary& meeting : library->meetings())
            files.append(meeting.files);
        return files;
    };
    // The documents carry the interface's own texts, as the application's do.
    useMeetingReaders(services, *settings);
    services.now = [this] { return afternoon.toUTC(); };
    services.pollInterval = 10ms;
    services.pollAttempts = 60;
    services.laterDelay = 60s;
    services.timeZone = QTimeZone::systemTimeZone();
    knowledgeBase = std::make_unique<KnowledgeBaseSync>(*settings, serverKeys, knowledgeBaseConnection,
                                                        *knowledgeBaseRemovals, std::move(services));
}

MainTask<StepResult> Stage::waitForKnowledgeBase()
{
    // Asked again after every run, since a run may start the next one.
    const QFuture<void> synced = knowledgeBase->waitForSync();
    // By reference: GCC 12 may destroy a co_await temporary's captured copies twice.
    co_return co_await waitUntil(QStringLiteral("the sync"), [&synced] { return synced.isFinished(); }, 1000);
}

MainTask<StepResult> Stage::clearKnowledgeBase()
{
    knowledgeBaseConnection->setRemovalFails(false);
    // Copies on other bases stay where they are; those of the saved base are the sync's.
    for (const KnowledgeBaseRemovals::Entry& entry : knowledgeBaseRemovals->entriesNotOnBase(settings->knowledgeBase()))
        knowledgeBase->dropRemoval(entry);
    if (auto off = knowledgeBase->setWanted(false, listed(*this, QStringLiteral("2026-12-04_1002"))); !off)
        co_return std::unexpected(ScreenshotFailure::of(off.error()));
    if (auto synced = co_await waitForKnowledgeBase(); !synced)
        co_return synced;
    if (const int left = knowledgeBaseRemovals->count(); left > 0)
        co_return unexpected(QStringLiteral("removals are left: ") + QString::number(left));
    if (auto disconnected = settings->disconnectKnowledgeBase(*serverKeys); !disconnected)
        co_return std::unexpected(ScreenshotFailure::of(disconnected.error()));
    settings->setOfflineMode(true);
    // The sync forgets the base's states and count, as after the user's disconnect.
    knowledgeBase->startSync();
    co_return co_await waitForKnowledgeBase();
}

} // namespace vesmar::Screenshots
