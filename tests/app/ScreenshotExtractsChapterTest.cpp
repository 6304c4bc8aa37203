// The tour's extracts chapter from a stage given only what the chapter relies on: the demo
// meetings with the main one's final transcript, the demo servers and offline mode on.
#include "ScreenshotPlay.h"

#include "Screenshots/DemoExtracts.h"
#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoServers.h"
#include "Screenshots/ExtractsChapter.h"
#include "Screenshots/ExtractsStubs.h"
#include "Screenshots/ScreenshotStage.h"
#include "extracts/ExtractsQueue.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "settings/AppSettings.h"
#include "settings/ServerKeyStore.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

// Plays the whole extracts chapter between a step that prepares the stage and one that inspects
// what is left. demoMeetingWithFinal pushes one final pass through the stub engine so that the
// main meeting has a transcript, and checkEnd reads the stored extracts, the queue and the
// settings. Both find the meeting by this stem. The test then looks for a picture of each chapter
// step and for leftover pool threads.
const QString kStem = QStringLiteral("2026-12-04_1002");

MainTask<StepResult> demoMeetingWithFinal(Stage& s)
{
    if (auto seeded = seedDemoMeetings(s); !seeded)
        co_return seeded;
    s.listFolder.value = s.listMeetings;
    if (auto saved = saveDemoServers(*s.settings, *s.serverKeys); !saved)
        co_return saved;
    s.settings->setOfflineMode(true);
    const auto start = stemStart(kStem);
    if (!start)
        co_return std::unexpected(start.error());
    // The result is not looked at here: if the job were refused, the wait below would never see a
    // pass and the step would fail there.
    s.finals->enqueue(FinalPassJob(listed(s, kStem), *start, TranscriptLanguage::pl, FinalModel::largeV3, std::nullopt, false));
    if (auto started = co_await s.waitUntil(QStringLiteral("the final pass"), [&s] { return s.finalEngine->hasPass(); });
        !started)
        co_return started;
    // Finishing needs a pass in the engine's hands, which is why the wait for hasPass comes first.
    s.finalEngine->finishPass(demoFinalSegments());
    // Waits for two things: no pass is running any more, and the stored transcript reads back with
    // five entries.
    co_return co_await s.waitUntil(QStringLiteral("the final transcript"),
                                   [&s] { return !s.finals->runningPass() && extractsStore(s).read(listed(s, kStem))->transcript.size() == 5; });
}

// What the later chapters find: the own extract and both decisions versions stored, the
// last pass cancelled, the model file back and loading again, nothing held or refused.
MainTask<StepResult> checkEnd(Stage& s)
{
    const MeetingFiles files = listed(s, kStem);
    const auto document = extractsStore(s).read(files);
    if (!document)
        co_return unexpected(QStringLiteral("unreadable"));
    QStringList ids;
    // Joins each id to its number of versions, so decisions with two versions becomes decisions2.
    // One comparison then covers the ids, their order and their version counts.
    for (const MeetingExtract& e : document->extracts)
        ids << e.id() + QString::number(e.versions.size());
    if (ids != QStringList{"summary1", "decisions2", "ryzyka1"})
        co_return unexpected(QStringLiteral("extracts: ") + ids.join(','));
    if (document->plan.goal != demoGoal())
        co_return unexpected(QStringLiteral("no plan"));
    const auto pass = s.extracts->pass(files);
    if (!pass || pass->state != ExtractsPassState::cancelled())
        co_return unexpected(QStringLiteral("the last pass is not cancelled"));
    if (!s.extracts->refused().isEmpty() || s.extracts->modelDownload() || s.extracts->modelBroken()
        || !s.extracts->builtInModelPresent() || s.extractsModel->state().held)
        co_return unexpected(QStringLiteral("the stage is not quiet"));
    if (s.settings->extractTemplates().size() != 1)
        co_return unexpected(QStringLiteral("no template"));
    // Ending idle matters to the test, which expects no active pool thread once the play is over.
    co_return co_await s.waitUntilIdle();
}

TEST(ScreenshotExtractsChapter, RunsFromTheStateItReliesOn)
{
    QTemporaryDir dir;
    std::vector<Step> list{step("00-demo", Window::main, &demoMeetingWithFinal)};
    // The steps are moved out of this list, so the picture check below calls extractsChapter again
    // to get the names.
    for (Step& step : extractsChapter())
        list.push_back(std::move(step));
    list.push_back(step("99-end", Window::main, &checkEnd));
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
    for (const Step& step : extractsChapter()) {
        const QImage image(dir.filePath(step.name + ".png"));
        ASSERT_FALSE(image.isNull()) << step.name.toStdString();
    }
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

} // namespace
} // namespace vesmar::Screenshots
