// The tour's model removal steps from a stage left as the earlier chapters leave it: the
// live model's download held, offline mode on and the extracts on a server model.
#include "ScreenshotPlay.h"

#include "Screenshots/RemovalChapter.h"
#include "Screenshots/ScreenshotStage.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"

#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

MainTask<StepResult> leaveTheStageBusy(Stage& s)
{
    s.settings->setOfflineMode(true);
    s.settings->setDefaultModel(ModelRole::extracts, QStringLiteral("office/gpt-oss:120b"));
    co_return co_await holdLiveModelDownload(s);
}

// The settling lets the held download finish, so every step's checks pass and each draws
// its window; the question window is the dialog alone, narrower than the pane.
TEST(ScreenshotRemoval, TheChapterSettlesABusyStage)
{
    QTemporaryDir dir;
    std::vector<Step> list{step("01-busy", Window::main, &leaveTheStageBusy)};
    for (Step& step : removalChapter())
        list.push_back(std::move(step));
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
    for (const Step& step : removalChapter()) {
        const QImage image(dir.filePath(step.name + ".png"));
        ASSERT_FALSE(image.isNull()) << step.name.toStdString();
        if (step.window == Window::removalQuestion)
            EXPECT_LT(image.width(), 1040) << step.name.toStdString();
        else
            EXPECT_EQ(image.width(), 1040) << step.name.toStdString();
    }
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

} // namespace
} // namespace vesmar::Screenshots
