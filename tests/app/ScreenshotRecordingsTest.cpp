// The recordings chapter's remove sheet, removal, correction and player steps from a stage
// that holds only the demo meetings, the main one with its final transcript.
#include "ScreenshotPlay.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/MeetingEdits.h"
#include "Screenshots/RecordingsChapter.h"
#include "Screenshots/ScreenshotStage.h"
#include "finalpass/FinalTranscriptQueue.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

MainTask<StepResult> demoMeetingsWithAFinal(Stage& s)
{
    if (auto seeded = seedDemoMeetings(s); !seeded)
        co_return seeded;
    s.listFolder.value = s.listMeetings;
    s.recordingFolder.value = s.listMeetings;
    auto start = stemStart(QStringLiteral("2026-12-04_1002"));
    if (!start)
        co_return std::unexpected(start.error());
    if (!s.finals->enqueue(FinalPassJob(listed(s, QStringLiteral("2026-12-04_1002")), *start, TranscriptLanguage::pl,
                                        FinalModel::largeV3, std::nullopt, false)))
        co_return unexpected(QStringLiteral("not queued"));
    if (auto held = co_await s.waitUntil(QStringLiteral("the held pass"), [&s] { return s.finalEngine->hasPass(); }); !held)
        co_return held;
    if (auto drained = co_await s.waitForPass(); !drained)
        co_return drained;
    if (auto reloaded = co_await s.reloadLibrary(); !reloaded)
        co_return reloaded;
    // A stem the library does not list has no target.
    const auto targets = audioTargets(s, {QStringLiteral("2026-12-04_1002"), QStringLiteral("2026-01-01_0000")});
    if (targets || targets.error().textForm() != QStringLiteral("unexpected(\"not listed: 2026-01-01_0000\")"))
        co_return unexpected(QStringLiteral("a target for a meeting that is not listed"));
    co_return StepResult{};
}

TEST(ScreenshotRecordings, CorrectionAndPlayerStepsReachTheirStates)
{
    QTemporaryDir dir;
    std::vector<Step> list{step(QStringLiteral("01-prepared"), Window::main, &demoMeetingsWithAFinal)};
    std::vector<QString> names;
    for (Step& step : recordingsChapter()) {
        const int number = step.name.section(QLatin1Char('-'), 0, 0).toInt();
        // The English twins change nothing, but the last one stops the recording.
        const bool twin = step.name.endsWith(QLatin1String("-en")) && number != 142;
        if (!twin && (number == 98 || number == 103 || (number >= 113 && number <= 142))) {
            names.push_back(step.name);
            list.push_back(std::move(step));
        }
    }
    ASSERT_EQ(names.size(), 18u);
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
    for (const QString& name : names) {
        const QImage image(dir.filePath(name + ".png"));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // The sheet is the dialog alone; the pages fill the main window.
        EXPECT_EQ(image.width() == 1800, !name.startsWith(QLatin1String("98-"))) << name.toStdString();
    }
}

} // namespace
} // namespace vesmar::Screenshots
