#pragma once

#include "Screenshots/ScreenshotRun.h"
#include "Screenshots/ScreenshotStage.h"
#include "recorder/RecorderModel.h"
#include "support/TestSupport.h"
#include "texts/Texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vesmar::Screenshots {

// Runs a short step list as the tour runs its own, until it ends: the steps' own waits bound
// it, and the run goes on using the list, so the test must not go first on a busy machine.
// The interface texts the run installed are taken away again.
inline StepResult playSteps(const std::vector<Step>& list, const QString& output, const QString& work,
                            ShotWatcher watcher = {})
{
    using namespace std::chrono_literals;
    MainTask<StepResult> tour = runAll(output, work, list, nullptr, std::move(watcher));
    bool done = false;
    tour.start([&done] { done = true; });
    EXPECT_TRUE(vesmar::test::waitUntil([&] { return done; }, 1h));
    removeInterfaceTexts();
    return done ? tour.result() : StepResult{};
}

// The live model missing and its download held at 40 %, as the privacy chapter leaves it.
inline MainTask<StepResult> holdLiveModelDownload(Stage& s)
{
    s.transcriber->missing.set(true);
    s.model->prepareSpeechModel();
    s.transcriber->downloading.setState({0, 0});
    s.model->downloadSpeechModel(false);
    co_return co_await s.waitUntil("the download progress",
                                   [&s] { return s.model->modelState() == ModelState::downloading(0.4); });
}

} // namespace vesmar::Screenshots
