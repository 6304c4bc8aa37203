// The tour's settings shots and model-server demo: the settings window on each pane it
// names, the send warning from its box, the demo servers with their keys and checks, and
// the offline gate's refusal.
#include "PresenterFixture.h"

#include "Screenshots/DemoServers.h"
#include "Screenshots/ScreenshotRun.h"
#include "Screenshots/ScreenshotStage.h"
#include "pages/settings/ModelsPanePresenter.h"
#include "pages/settings/SettingsPaneSelection.h"
#include "recorder/RecorderModel.h"
#include "settings/ServerKeyStore.h"
#include "support/TestSupport.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

using namespace std::chrono_literals;

QStringList serverIDs(const AppSettings& settings)
{
    QStringList ids;
    for (const ModelServer& server : settings.modelChoices().servers)
        ids.append(server.id + QLatin1Char(' ') + server.label);
    return ids;
}

TEST(ScreenshotDemoServers, SavingAgainReplacesTheServersAndOnlyKeyedServersGetKeys)
{
    test::PresenterServices services;
    MemoryKeyStore keys;
    ASSERT_TRUE(saveDemoServers(services.settings, keys));
    namePlacesEnglish(services.settings);
    ASSERT_TRUE(saveDemoServers(services.settings, keys));
    EXPECT_EQ(serverIDs(services.settings),
              (QStringList{"ollama Ollama", "office serwer w biurze", "cloud chmura dostawcy"}));
    EXPECT_EQ(services.settings.modelChoices().models.size(), 4);
    EXPECT_TRUE(services.settings.modelChoices().server("ollama")->isOnThisMac());
    EXPECT_EQ(keys.keys().keys().size(), 2);
    EXPECT_TRUE(keys.key("office").value().has_value());
    EXPECT_TRUE(keys.key("cloud").value().has_value());
    EXPECT_FALSE(keys.key("ollama").value().has_value());

    namePlacesEnglish(services.settings);
    EXPECT_EQ(serverIDs(services.settings), (QStringList{"ollama Ollama", "office office server", "cloud provider’s cloud"}));
    namePlacesPolish(services.settings);
    EXPECT_EQ(serverIDs(services.settings),
              (QStringList{"ollama Ollama", "office serwer w biurze", "cloud chmura dostawcy"}));
}

TEST(ScreenshotDemoServers, RequestsCarryTheTranscriptOrTheRecording)
{
    const auto model = officeModel();
    ASSERT_TRUE(model);
    const auto text = demoSendRequest(*model, "Decyzje");
    const auto recording = demoSendRequest(*model);
    ASSERT_TRUE(text && recording);
    EXPECT_EQ(text->payload, SendRequest::Payload(SendRequest::TranscriptText{"Decyzje"}));
    EXPECT_EQ(recording->payloadKind(), SendRequest::PayloadKind::recording);
    EXPECT_EQ(text->duration, 3120.0);
    EXPECT_NE(text->silenceKey(), recording->silenceKey());
}

TEST(ScreenshotDemoServers, TheOfflineGateRefusesTheLabServer)
{
    const auto checked = checkOfflineGate();
    ASSERT_FALSE(checked.has_value());
    const auto* refusal = std::get_if<NetworkRefusal>(&checked.error());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason, NetworkRefusal::Reason::offline);
    EXPECT_EQ(serverFailureText(checked.error()), QStringLiteral("server.failed.offline"));
}

TEST(ScreenshotDemoServers, TheModelsPaneShowsTheDemoChecksOfSavedServersOnly)
{
    test::PresenterServices services;
    MemoryKeyStore keys;
    ASSERT_TRUE(saveDemoServers(services.settings, keys));
    ModelsPanePresenter pane(services.settings, nullptr);
    for (const auto& [id, outcome] : demoServerChecks().asKeyValueRange())
        pane.showCheck(id, outcome);
    pane.showCheck("gone", ServerCheck::Answer{1, {}});

    QStringList shown;
    for (const QVariant& row : pane.servers())
        shown.append(row.toMap().value("id").toString() + QLatin1Char(' ') + row.toMap().value("check").toString() + QLatin1Char(' ')
                     + row.toMap().value("checkText").toString() + QLatin1Char(' ') + row.toMap().value("missingText").toString());
    EXPECT_EQ(shown, (QStringList{"ollama answered models.checkWorks ", "office answered models.checkWorks models.checkMissing",
                                  "cloud failed server.failed.unauthorized "}));
}

StepResult play(const std::vector<Step>& list, const QString& output, const QString& work)
{
    MainTask<StepResult> tour = runAll(output, work, list);
    bool done = false;
    tour.start([&done] { done = true; });
    EXPECT_TRUE(test::waitUntil([&] { return done; }, 60s));
    removeInterfaceTexts();
    return done ? tour.result() : StepResult{};
}

// The settings panes are the settings window at 520 points, each pane at its full height
// but the limited one; a pane the stage cannot compose is the placeholder.
TEST(ScreenshotSettingsShots, PanesAtTheirWidth)
{
    QTemporaryDir dir;
    const QString output = dir.filePath("shots");
    QDir().mkpath(output);
    const std::vector<Step> list{
        step("07-general", Window::settings),
        step("150-privacy", Window::privacySettings),
        step("300-privacy-limited", Window::privacySettingsLimited),
        step("170-models", Window::modelsSettings),
        step("700-knowledge-base", Window::knowledgeBaseSettings),
    };
    ASSERT_TRUE(play(list, output, dir.filePath("work")));

    const auto size = [&](const char* name) { return QImage(output + "/" + name + ".png").size(); };
    for (const char* name : {"07-general", "150-privacy", "300-privacy-limited", "170-models", "700-knowledge-base"})
        EXPECT_EQ(size(name).width(), 1040) << name;
    // The placeholder is 240 points tall.
    EXPECT_GT(size("07-general").height(), 480);
    EXPECT_LE(size("300-privacy-limited").height(), 2 * 640);
    EXPECT_LE(size("300-privacy-limited").height(), size("150-privacy").height());
    EXPECT_EQ(size("700-knowledge-base").height(), 480);
}

// Each sheet drawn from a box fails its shot while the box is empty; the server-models
// sheet while no office server is saved.
TEST(ScreenshotSettingsShots, SheetsWithNothingToShowEndTheRun)
{
    const std::pair<Window, QString> cases[] = {
        {Window::sendWarning, "no request for the warning"},
        {Window::addServer, "no add-server form"},
        {Window::serverModels, "no office server"},
        {Window::languageModels, "no role"},
    };
    for (const auto& [window, message] : cases) {
        QTemporaryDir dir;
        const StepResult result = play({step("01-sheet", window)}, dir.path(), dir.filePath("work"));
        ASSERT_FALSE(result.has_value()) << message.toStdString();
        EXPECT_EQ(result.error().textForm(), "unexpected(\"" + message + "\")");
        EXPECT_FALSE(QFile::exists(dir.filePath("01-sheet.png")));
    }
}

TEST(ScreenshotDemoServers, TheLabServerListsThreeModelsNoneTicked)
{
    const AddServerState state = demoServerModels("lab server");
    EXPECT_EQ(state.label, QStringLiteral("lab server"));
    EXPECT_TRUE(state.key.isEmpty());
    const auto* found = std::get_if<QList<FoundModel>>(&state.listing);
    ASSERT_TRUE(found);
    QStringList rows;
    for (const FoundModel& model : *found)
        rows.append(QStringLiteral("%1 %2 %3 %4").arg(model.name).arg(model.fitsRole).arg(model.save).arg(rawValue(model.kind)));
    EXPECT_EQ(rows, (QStringList{"mistral-small-3.2 1 0 language", "whisper-large-v3 1 0 speech",
                                 "nomic-embed-text 0 0 language"}));
    EXPECT_EQ(longModelList().size(), 18);
}

MainTask<StepResult> holdTheDownload(Stage& s)
{
    s.transcriber->missing.set(true);
    s.model->prepareSpeechModel();
    s.transcriber->downloading.setState({0, 0});
    s.model->downloadSpeechModel(false);
    co_return co_await s.waitUntil("the download progress",
                                   [&s] { return s.model->modelState() == ModelState::downloading(0.4); });
}

// A run that ends with the live model's download held lets it go before the stubs it
// reads are gone.
TEST(ScreenshotSettingsShots, ARunEndingWithTheDownloadHeldReleasesIt)
{
    QTemporaryDir dir;
    EXPECT_TRUE(play({step("162-downloading", Window::main, &holdTheDownload)}, dir.path(), dir.filePath("work")));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

} // namespace
} // namespace vesmar::Screenshots
