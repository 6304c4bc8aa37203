// The tour's knowledge-base chapter from the state the chapters before leave, the checks of
// that state, the clean-up that ends it, and the stub server it talks to.
#include "ScreenshotPlay.h"

#include "Screenshots/KnowledgeBaseChapter.h"
#include "Screenshots/KnowledgeBaseStubs.h"
#include "Screenshots/DemoMeetings.h"
#include "Screenshots/ScreenshotStage.h"
#include "finalpass/FinalModel.h"
#include "finalpass/FinalTranscriptFile.h"
#include "knowledgebase/KnowledgeBaseCopy.h"
#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "meetings/MeetingJSON.h"
#include "settings/AppSettings.h"
#include "settings/ServerKeyStore.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

// The demo meetings listed, the demo meeting with its final transcript unless told otherwise.
MainTask<StepResult> leaveTheDemoMeeting(Stage& s, bool final)
{
    if (auto seeded = seedDemoMeetings(s); !seeded)
        co_return seeded;
    s.listFolder.value = s.listMeetings;
    if (!final)
        co_return StepResult{};
    const auto start = stemStart(QStringLiteral("2026-12-04_1002"));
    if (!start)
        co_return std::unexpected(start.error());
    const FinalTranscript transcript{finalModel::recordModel(FinalModel::largeV3), demoFinalSegments(), std::nullopt,
                                     s.afternoon.toUTC(), std::nullopt, std::nullopt};
    if (auto written = MeetingFinalTranscriptWriter().write(transcript, listed(s, QStringLiteral("2026-12-04_1002")), *start);
        !written)
        co_return std::unexpected(ScreenshotFailure::of(written.error()));
    co_return StepResult{};
}

Step leftBefore()
{
    return step("00-left", Window::main, [](Stage& s) { return leaveTheDemoMeeting(s, true); });
}

// What a stage holds of the knowledge base when a step looks.
struct Observed {
    bool connected = true;
    bool offline = false;
    int keys = -1;
    int removals = -1;
    bool demoWanted = true;
    StubKnowledgeBaseConnection::State server;
};

StepAction observe(Observed& into)
{
    return [&into](Stage& s) -> MainTask<StepResult> {
        into.connected = s.settings->knowledgeBase().has_value();
        into.offline = s.settings->offlineMode();
        into.keys = int(s.serverKeys->keys().size());
        into.removals = s.knowledgeBaseRemovals->count();
        const auto meeting = MeetingJSON::read(listed(s, QStringLiteral("2026-12-04_1002")).json());
        const auto copy = meeting ? KnowledgeBaseCopy::read(*meeting) : std::nullopt;
        into.demoWanted = copy && copy->wanted;
        into.server = s.knowledgeBaseConnection->state();
        co_return StepResult{};
    };
}

// From the state the chapters before leave, every check of the chapter passes. Its end
// leaves nothing of the base behind; the one upload that went through is the only one the
// server counted.
TEST(ScreenshotKnowledgeBase, TheChapterRunsAndLeavesNoBase)
{
    QTemporaryDir dir;
    Observed end;
    std::vector<Step> list{leftBefore()};
    for (Step& step : knowledgeBaseChapter())
        list.push_back(std::move(step));
    list.push_back(step("99-after", Window::main, observe(end)));
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
    for (const Step& step : knowledgeBaseChapter()) {
        const QImage image(dir.filePath(step.name + ".png"));
        ASSERT_FALSE(image.isNull()) << step.name.toStdString();
        EXPECT_EQ(image.width(), step.window == Window::main ? 1800 : 1040) << step.name.toStdString();
    }
    EXPECT_FALSE(end.connected);
    EXPECT_TRUE(end.offline);
    EXPECT_EQ(end.keys, 0);
    EXPECT_EQ(end.removals, 0);
    EXPECT_FALSE(end.demoWanted);
    EXPECT_FALSE(end.server.uploadFails);
    EXPECT_FALSE(end.server.removalFails);
    EXPECT_EQ(end.server.uploaded, 1);
}

MainTask<StepResult> listOfficeRemovalWhileOffline(Stage& s)
{
    s.knowledgeBaseRemovals->add({{officeKnowledgeBaseAddress().toString(QUrl::FullyEncoded), QStringLiteral("vs_meetings"),
                                   QStringLiteral("file-old"), QStringLiteral("Plan"), s.afternoon}});
    s.settings->setOfflineMode(true);
    co_return co_await s.clearKnowledgeBase();
}

// A removal of the saved base that the sync cannot do (offline mode holds it back) fails
// the clean-up.
TEST(ScreenshotKnowledgeBase, TheCleanUpFailsWhileARemovalOfTheBaseStays)
{
    QTemporaryDir dir;
    const std::vector<Step> chapter = knowledgeBaseChapter();
    std::vector<Step> list{leftBefore(), chapter[0], chapter[3],
                           step("98-clear", Window::main, &listOfficeRemovalWhileOffline)};
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().textForm().contains(QStringLiteral("removals are left: 1")))
        << result.error().textForm().toStdString();
}

// Nothing pending: the clean-up still turns the meeting off, waits for the sync and
// disconnects.
TEST(ScreenshotKnowledgeBase, TheCleanUpWithNothingPendingDisconnects)
{
    QTemporaryDir dir;
    const std::vector<Step> chapter = knowledgeBaseChapter();
    Observed end;
    std::vector<Step> list{leftBefore(), chapter[0], chapter[3],
                           step("98-clear", Window::main, [](Stage& s) { return s.clearKnowledgeBase(); }),
                           step("99-after", Window::main, observe(end))};
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
    EXPECT_FALSE(end.connected);
    EXPECT_TRUE(end.offline);
    EXPECT_EQ(end.keys, 0);
    EXPECT_FALSE(end.demoWanted);
    EXPECT_EQ(end.server.uploaded, 0);
}

// The chapter does not make the demo meeting it pictures: without its final transcript the
// first step fails, without the meeting in the listed folder the second.
TEST(ScreenshotKnowledgeBase, TheFirstStepsFailOnAWrongStart)
{
    struct Case {
        const char* name;
        std::function<MainTask<StepResult>(Stage&)> leave;
        QString failure;
    };
    const std::vector<Case> cases{
        {"no demo meeting", [](Stage&) -> MainTask<StepResult> { co_return StepResult{}; },
         R"x(stateNotReached(step: "700-settings-knowledge-base-none", reason: "unexpected(\"the meeting has no final transcript\")"))x"},
        {"no final transcript", [](Stage& s) { return leaveTheDemoMeeting(s, false); },
         R"x(stateNotReached(step: "700-settings-knowledge-base-none", reason: "unexpected(\"the meeting has no final transcript\")"))x"},
        {"another folder listed",
         [](Stage& s) -> MainTask<StepResult> {
             if (auto left = co_await leaveTheDemoMeeting(s, true); !left)
                 co_return left;
             s.listFolder.value = s.meetings;
             co_return StepResult{};
         },
         R"x(stateNotReached(step: "701-meeting-knowledge-base-no-base", reason: "unexpected(\"the meeting is not listed\")"))x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::vector<Step> chapter = knowledgeBaseChapter();
        const std::vector<Step> list{step("00-left", Window::main, c.leave), chapter[0], chapter[1]};
        const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().textForm(), c.failure);
    }
}

template <class T>
ModelServerResult<T> answerOf(QFuture<ModelServerResult<T>> future)
{
    EXPECT_TRUE(future.isFinished());
    return future.result();
}

// Files are numbered from 1 and a failed upload takes no number; removals fail only while
// switched on; a store the server does not list is answered with its id alone.
TEST(ScreenshotKnowledgeBase, TheStubServerNumbersFilesAndFailsOnlyWhenAsked)
{
    StubKnowledgeBaseConnection server;
    const QUrl address = officeKnowledgeBaseAddress();
    const auto upload = [&] { return answerOf(server.uploadFile("a.md", "text", address, std::nullopt)); };
    EXPECT_EQ(upload(), QStringLiteral("file-1"));
    server.setUploadFails(true);
    const auto failed = upload();
    ASSERT_FALSE(failed.has_value());
    const auto* error = std::get_if<ModelServerError>(&failed.error());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ModelServerError::unreachable(QStringLiteral("made up")));
    server.setUploadFails(false);
    EXPECT_EQ(upload(), QStringLiteral("file-2"));
    EXPECT_EQ(server.state().uploaded, 2);

    EXPECT_TRUE(answerOf(server.removeFile("file-1", "vs_meetings", address, std::nullopt)).has_value());
    server.setRemovalFails(true);
    EXPECT_FALSE(answerOf(server.removeFile("file-1", "vs_meetings", address, std::nullopt)).has_value());
    EXPECT_FALSE(answerOf(server.deleteFile("file-1", address, std::nullopt)).has_value());

    EXPECT_EQ(*answerOf(server.store("vs_docs", address, std::nullopt)),
              (VectorStore{"vs_docs", QStringLiteral("Dokumentacja projektu"), 40}));
    EXPECT_EQ(*answerOf(server.store("vs_other", address, std::nullopt)), (VectorStore{"vs_other", QString(), std::nullopt}));
    EXPECT_EQ(*answerOf(server.listStores(address, std::nullopt)), demoKnowledgeBaseStores());
    EXPECT_TRUE(answerOf(server.fileStatus("file-2", "vs_meetings", address, std::nullopt))
                    ->is(KnowledgeBaseFileStatus::Simple::completed));
}

} // namespace
} // namespace vesmar::Screenshots
