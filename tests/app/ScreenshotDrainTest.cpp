// The stage's final-pass drain and its library reload with the recordings space.
#include "ScreenshotPlay.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/ScreenshotStage.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "importing/RecordingsModel.h"
#include "meetings/MeetingLibrary.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

// Drives the final-pass queue through one stage in three steps that build on each other.
// openPasses leaves three passes open in different states, drain waits for all of them to end and
// checks each outcome, and reload then checks the listing against the measured space. The steps
// share the stage, so their order matters: drain looks up the stems that openPasses queued.
// enqueue and stateOf both find a meeting by its stem, and the first failed StepResult ends the
// play.
StepResult enqueue(Stage& s, const char* stem, FinalModel model)
{
    auto start = stemStart(QString::fromUtf8(stem));
    if (!start)
        return std::unexpected(start.error());
    if (!s.finals->enqueue(FinalPassJob(listed(s, QString::fromUtf8(stem)), *start, TranscriptLanguage::pl, model,
                                        std::nullopt, false)))
        return unexpected(QStringLiteral("not queued: ") + QString::fromUtf8(stem));
    return {};
}

// Without a pass for the stem the result is nullopt, which equals no state, so a caller's
// comparison fails the step instead of reading a missing pass.
std::optional<FinalPassState> stateOf(const Stage& s, const char* stem)
{
    const auto pass = s.finals->pass(listed(s, QString::fromUtf8(stem)));
    return pass ? std::optional(pass->state) : std::nullopt;
}

// One pass held by the engine, one waiting behind it, one waiting for a model that is not here.
MainTask<StepResult> openPasses(Stage& s)
{
    if (auto seeded = seedDemoMeetings(s); !seeded)
        co_return seeded;
    s.listFolder.value = s.listMeetings;
    // Only largeV3 is here, so the 09:15 pass, which asks for turbo, has to wait for its model
    // while the other two can run.
    s.finalModels->setPresent({FinalModel::largeV3});
    for (auto [stem, model] : {std::pair{"2026-12-04_0915", FinalModel::turbo},
                               std::pair{"2026-12-04_1002", FinalModel::largeV3},
                               std::pair{"2026-12-03_1600", FinalModel::largeV3}})
        if (auto queued = enqueue(s, stem, model); !queued)
            co_return queued;
    // The engine takes a pass some time after it is queued, so the step waits for it; otherwise
    // drain could start with nothing held.
    if (auto held = co_await s.waitUntil(QStringLiteral("the held pass"), [&s] { return s.finalEngine->hasPass(); }); !held)
        co_return held;
    if (stateOf(s, "2026-12-04_0915") != FinalPassState::needsModel())
        co_return unexpected(QStringLiteral("the pass does not wait for its model"));
    co_return StepResult{};
}

// The held and the waiting pass end with the demo text; the one without its model is cancelled.
MainTask<StepResult> drain(Stage& s)
{
    if (auto drained = co_await s.waitForPass(); !drained)
        co_return drained;
    for (const char* stem : {"2026-12-04_1002", "2026-12-03_1600"}) {
        if (stateOf(s, stem) != FinalPassState::done())
            co_return unexpected(QStringLiteral("not done: ") + QString::fromUtf8(stem));
        QFile transcript(listed(s, QString::fromUtf8(stem)).transcript());
        // A done state alone is not enough: the transcript file must open and contain the first
        // demo segment's text.
        if (!transcript.open(QIODevice::ReadOnly)
            || !QString::fromUtf8(transcript.readAll()).contains(demoFinalSegments().front().text))
            co_return unexpected(QStringLiteral("no demo text: ") + QString::fromUtf8(stem));
    }
    if (stateOf(s, "2026-12-04_0915") != FinalPassState::cancelled())
        co_return unexpected(QStringLiteral("the pass without its model is not cancelled"));
    if (s.finalEngine->hasPass())
        co_return unexpected(QStringLiteral("a pass is still held"));
    // With nothing open it returns at once, again and again.
    co_return co_await s.waitForPass();
}

// The reload lists the folder and measures it: every listed recording has its item.
MainTask<StepResult> reload(Stage& s)
{
    if (auto reloaded = co_await s.reloadLibrary(); !reloaded)
        co_return reloaded;
    // The space is optional and may still be empty, so it is tested before anything reads its
    // items.
    const auto& space = s.recordings->space();
    if (!space)
        co_return unexpected(QStringLiteral("no space"));
    // Meetings and items are matched by their files. An empty listing would pass this loop, so it
    // proves nothing about how many meetings are listed.
    for (const MeetingSummary& meeting : s.library->meetings())
        if (std::ranges::none_of(space->items, [&](const RecordingSpace::Item& item) { return item.files == meeting.files; }))
            co_return unexpected(QStringLiteral("not measured: ") + meeting.files.stem());
    if (space->totalAudioBytes() <= 0)
        co_return unexpected(QStringLiteral("no audio measured"));
    // Asks the recordings page to start with this meeting selected; onRecordings makes the step's
    // picture show that page.
    s.recordingsStart = RecordingsPagePresenter::Start{.selected = {QStringLiteral("2026-12-04_1002")}};
    co_return StepResult{};
}

Step onRecordings(Step step)
{
    step.selection = SidebarItem{SidebarItem::Kind::recordings, {}};
    return step;
}

TEST(ScreenshotStageDrain, EndsEveryOpenPassThenMeasuresTheSpace)
{
    QTemporaryDir dir;
    const std::vector<Step> list{
        step(QStringLiteral("01-open"), Window::main, &openPasses),
        step(QStringLiteral("02-drain"), Window::main, &drain),
        onRecordings(step(QStringLiteral("03-reload"), Window::main, &reload)),
    };
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
    // A null image would mean the picture is absent or cannot be decoded.
    EXPECT_FALSE(QImage(dir.filePath("03-reload.png")).isNull());
}

} // namespace
} // namespace vesmar::Screenshots
