// The tour's settings shots and model-server demo: the settings window on each pane it
// names, the send warning from its box, the demo servers with their keys and checks, and
// the offline gate's refusal.
#include "PresenterFixture.h"
#include "ScreenshotPlay.h"

#include "Screenshots/DemoServers.h"
#include "Screenshots/OllamaChapter.h"
#include "Screenshots/ScreenshotRun.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/ServerStubs.h"
#include "pages/settings/ModelsPanePresenter.h"
#include "pages/shared/SettingsPaneSelection.h"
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

// Gives one "id label" string per server in stored order, so a single list comparison checks the
// number of servers, their order, their ids and their labels together.
QStringList serverIDs(const AppSettings& settings)
{
    QStringList ids;
    for (const ModelServer& server : settings.modelChoices().servers)
        ids.append(server.id + QLatin1Char(' ') + server.label);
    return ids;
}

// The labels are switched to English between the two saves, so the second save has something to
// replace: it has to bring the Polish labels back and still leave three servers, not six.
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
    // Three servers but two keys: the Ollama server is saved without one, and saving twice adds no
    // further entries.
    EXPECT_EQ(keys.keys().keys().size(), 2);
    // The outer value() is the outcome of reading the store, the inner has_value() tells whether a
    // key was found. A server without a key is therefore a successful read of nothing, as for
    // "ollama" below.
    EXPECT_TRUE(keys.key("office").value().has_value());
    EXPECT_TRUE(keys.key("cloud").value().has_value());
    EXPECT_FALSE(keys.key("ollama").value().has_value());

    // Switching the language rewrites the labels in place. The ids stay the same, which matters
    // because the keys are looked up by id.
    namePlacesEnglish(services.settings);
    EXPECT_EQ(serverIDs(services.settings), (QStringList{"ollama Ollama", "office office server", "cloud provider’s cloud"}));
    namePlacesPolish(services.settings);
    EXPECT_EQ(serverIDs(services.settings),
              (QStringList{"ollama Ollama", "office serwer w biurze", "cloud chmura dostawcy"}));
}

// Both requests go to the same model and differ in the second argument alone: with a text the
// payload is that transcript, without one it is the recording.
TEST(ScreenshotDemoServers, RequestsCarryTheTranscriptOrTheRecording)
{
    const auto model = officeModel();
    ASSERT_TRUE(model);
    const auto text = demoSendRequest(*model, "Decyzje");
    const auto recording = demoSendRequest(*model);
    ASSERT_TRUE(text && recording);
    EXPECT_EQ(text->payload, SendRequest::Payload(SendRequest::TranscriptText{"Decyzje"}));
    EXPECT_EQ(recording->payloadKind(), SendRequest::PayloadKind::recording);
    // The demo meeting's length in seconds, 52 minutes.
    EXPECT_EQ(text->duration, 3120.0);
    // The model is the same in both, so the difference has to come from the payload: a key kept
    // for sending text must not match a request that sends the recording.
    EXPECT_NE(text->silenceKey(), recording->silenceKey());
}

TEST(ScreenshotDemoServers, TheOfflineGateRefusesTheLabServer)
{
    const auto checked = checkOfflineGate();
    ASSERT_FALSE(checked.has_value());
    // The error is a variant, and get_if gives null when it holds another kind of failure. The
    // assertion below has to come before the pointer is read.
    const auto* refusal = std::get_if<NetworkRefusal>(&checked.error());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason, NetworkRefusal::Reason::offline);
    // The expected value is the text's key, not a sentence, so this holds while no interface texts
    // are installed. That is why playSteps removes the ones its run installed: tests sharing the
    // process would otherwise see real wording here.
    EXPECT_EQ(serverFailureText(checked.error()), QStringLiteral("server.failed.offline"));
}

TEST(ScreenshotDemoServers, TheModelsPaneShowsTheDemoChecksOfSavedServersOnly)
{
    test::PresenterServices services;
    MemoryKeyStore keys;
    ASSERT_TRUE(saveDemoServers(services.settings, keys));
    ModelsPanePresenter pane(services.settings, nullptr);
    // The map is a temporary. Called on it, asKeyValueRange takes the map over, so the ids and
    // outcomes stay valid for the whole loop.
    for (const auto& [id, outcome] : demoServerChecks().asKeyValueRange())
        pane.showCheck(id, outcome);
    // No saved server has this id. The pane has to accept the check without adding a row, so three
    // rows are still expected below.
    pane.showCheck("gone", ServerCheck::Answer{1, {}});

    QStringList shown;
    // Each row becomes "id check checkText missingText". An empty missing text still leaves the
    // space before it, hence the trailing space in the "ollama" and "cloud" rows expected below;
    // "office" is the one with models missing.
    for (const QVariant& row : pane.servers())
        shown.append(row.toMap().value("id").toString() + QLatin1Char(' ') + row.toMap().value("check").toString() + QLatin1Char(' ')
                     + row.toMap().value("checkText").toString() + QLatin1Char(' ') + row.toMap().value("missingText").toString());
    EXPECT_EQ(shown, (QStringList{"ollama answered models.checkWorks ", "office answered models.checkWorks models.checkMissing",
                                  "cloud failed server.failed.unauthorized "}));
}


// The settings panes are the settings window at 520 points, each pane at its full height
// but the limited one.
TEST(ScreenshotSettingsShots, PanesAtTheirWidth)
{
    QTemporaryDir dir;
    const QString output = dir.filePath("shots");
    QDir().mkpath(output);
    // None of these steps has an action, so each pane is drawn from the state of a newly made
    // stage.
    const std::vector<Step> list{
        step("07-general", Window::settings),
        step("150-privacy", Window::privacySettings),
        step("300-privacy-limited", Window::privacySettingsLimited),
        step("170-models", Window::modelsSettings),
        step("700-knowledge-base", Window::knowledgeBaseSettings),
    };
    ASSERT_TRUE(playSteps(list, output, dir.filePath("work")));

    // Sizes are in image pixels, two to a point: the 520-point window gives 1040. A shot that was
    // not written loads as a null image of size 0 × 0 and fails the width check.
    const auto size = [&](const char* name) { return QImage(output + "/" + name + ".png").size(); };
    for (const char* name : {"07-general", "150-privacy", "300-privacy-limited", "170-models", "700-knowledge-base"})
        EXPECT_EQ(size(name).width(), 1040) << name;
    // Taller than a 240-point placeholder.
    EXPECT_GT(size("07-general").height(), 480);
    // The limit is 640 points, so 1280 pixels. The next check compares it with the same pane at
    // full height, which the limit may shorten but not stretch.
    EXPECT_LE(size("300-privacy-limited").height(), 2 * 640);
    EXPECT_LE(size("300-privacy-limited").height(), size("150-privacy").height());
    // Without a base the knowledge-base pane is its introduction alone.
    EXPECT_LT(size("700-knowledge-base").height(), size("07-general").height());
}

// Each sheet drawn from a box fails its shot while the box is empty; the server-models
// sheet while no office server is saved.
TEST(ScreenshotSettingsShots, SheetsWithNothingToShowEndTheRun)
{
    // Each message is the one the run reports when the window has nothing to draw. They differ, so
    // a failure for some other reason does not pass for the expected one.
    const std::pair<Window, QString> cases[] = {
        {Window::sendWarning, "no request for the warning"},
        {Window::addServer, "no add-server form"},
        {Window::serverModels, "no office server"},
        {Window::languageModels, "no role"},
        {Window::ollamaOffer, "no Ollama offer"},
        {Window::removalQuestion, "no model to remove"},
        {Window::segmentPerson, "the meeting has no final transcript"},
    };
    // Each window gets its own run and folder, so nothing left by one case can fill the box of the
    // next.
    for (const auto& [window, message] : cases) {
        QTemporaryDir dir;
        const StepResult result = playSteps({step("01-sheet", window)}, dir.path(), dir.filePath("work"));
        ASSERT_FALSE(result.has_value()) << message.toStdString();
        EXPECT_EQ(result.error().textForm(), "unexpected(\"" + message + "\")");
        // The failure has to come before the image is saved, so a failed shot leaves no picture
        // that could be taken for a good one.
        EXPECT_FALSE(QFile::exists(dir.filePath("01-sheet.png")));
    }
}

// The state is examined directly, without a run or a window: the label passed in, an empty key and
// a finished listing.
TEST(ScreenshotDemoServers, TheLabServerListsThreeModelsNoneTicked)
{
    const AddServerState state = demoServerModels("lab server");
    EXPECT_EQ(state.label, QStringLiteral("lab server"));
    EXPECT_TRUE(state.key.isEmpty());
    const auto* found = std::get_if<QList<FoundModel>>(&state.listing);
    ASSERT_TRUE(found);
    QStringList rows;
    // The two flags print as 1 or 0, so "whisper-large-v3 1 0 speech" reads as fitting a role, not
    // ticked for saving, of the speech kind. The embedding model is listed although it fits no
    // role.
    for (const FoundModel& model : *found)
        rows.append(QStringLiteral("%1 %2 %3 %4").arg(model.name).arg(model.fitsRole).arg(model.save).arg(rawValue(model.kind)));
    EXPECT_EQ(rows, (QStringList{"mistral-small-3.2 1 0 language", "whisper-large-v3 1 0 speech",
                                 "nomic-embed-text 0 0 language"}));
    EXPECT_EQ(longModelList().size(), 18);
}

// A run that ends with the live model's download held lets it go before the stubs it
// reads are gone.
TEST(ScreenshotSettingsShots, ARunEndingWithTheDownloadHeldReleasesIt)
{
    QTemporaryDir dir;
    EXPECT_TRUE(playSteps({step("162-downloading", Window::main, &holdLiveModelDownload)}, dir.path(), dir.filePath("work")));
    // Read straight after playSteps returns, with no further waiting: the run itself has to let
    // the pool's work end, since a thread still busy would go on using a stage that is gone.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

// The tour's Ollama answers without a network and counts every call.
TEST(ScreenshotOllama, TheStubCountsEveryCall)
{
    const StubOllama ollama;
    const QFuture<OllamaDetection> detection = ollama.detect();
    // The result has to be there when the call returns. Checking the count first keeps a pending
    // future from blocking the test in result().
    ASSERT_EQ(detection.resultCount(), 1);
    EXPECT_EQ(detection.result(), OllamaDetection{OllamaDetection::NotFound{}});
    bool reported = false;
    const auto pulled = ollama.pull("qwen3.5:9b", [&](const OllamaPullProgress&) { reported = true; });
    ASSERT_EQ(pulled.resultCount(), 1);
    EXPECT_TRUE(pulled.result().has_value());
    // The pull succeeds without reporting any progress, so a caller cannot rely on the callback
    // having run before the result.
    EXPECT_FALSE(reported);
    EXPECT_EQ(ollama.count(), 2);
    EXPECT_EQ(demoOllamaModels().size(), 4);
}

// Builds the chapter anew and moves the named step out of it. An unknown name records a failure
// and returns an empty step, so the test goes on to its end but cannot pass.
Step chapterStep(const QString& name)
{
    for (Step& step : ollamaChapter())
        if (step.name == name)
            return std::move(step);
    ADD_FAILURE() << name.toStdString();
    return {};
}

// Wraps the plain save as a step action. Nothing is awaited; the co_return alone makes it the task
// that a step needs.
MainTask<StepResult> saveServers(Stage& s)
{
    co_return saveDemoServers(*s.settings, *s.serverKeys);
}

// Accepting the offer marks the demo servers' plain "ollama" at Ollama's port instead of
// adding a second server; without it the offer saves a server of its own, which the step
// does not take for the demo's.
TEST(ScreenshotOllama, AcceptingTheOfferReplacesTheSavedOllamaServer)
{
    // The same chapter step runs twice: after the demo servers were saved, where it succeeds, and
    // on a stage without them, where its own check fails.
    for (const bool saved : {true, false}) {
        QTemporaryDir dir;
        std::vector<Step> list;
        if (saved)
            list.push_back(step("01-servers", Window::settings, &saveServers));
        list.push_back(chapterStep("350-settings-models-ollama"));
        const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
        if (saved) {
            ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
            EXPECT_TRUE(QFile::exists(dir.filePath("350-settings-models-ollama.png")));
        } else {
            ASSERT_FALSE(result.has_value());
            const QString gone = ScreenshotError::unexpected("the Ollama server is gone").textForm();
            // The expected error is nested: the step's failure is turned into text first, and that
            // text becomes the detail of the error that names the step whose state was not
            // reached.
            EXPECT_EQ(result.error().textForm(),
                      ScreenshotError::stateNotReached("350-settings-models-ollama", gone).textForm());
        }
    }
}

// The whole chapter after the demo servers: every offer shot is the open offer window at its
// width of 520 points, not an empty window.
TEST(ScreenshotOllama, TheChapterDrawsTheOfferWindowOpen)
{
    QTemporaryDir dir;
    std::vector<Step> list{step("01-servers", Window::settings, &saveServers)};
    for (Step& step : ollamaChapter())
        list.push_back(std::move(step));
    ASSERT_TRUE(playSteps(list, dir.path(), dir.filePath("work")));
    // The steps of the first chapter were moved into the list and then handed to the run, so a
    // second chapter is built to read the names and windows from.
    for (const Step& step : ollamaChapter()) {
        const QImage image(dir.filePath(step.name + ".png"));
        ASSERT_FALSE(image.isNull()) << step.name.toStdString();
        EXPECT_EQ(image.width(), 1040) << step.name.toStdString();
        if (step.window != Window::ollamaOffer)
            continue;
        // The window counts as drawn once one sampled pixel differs from the top left corner.
        // Every fourth pixel of every fourth row is enough to tell, 260 samples in a row of 1040,
        // and the first difference ends both loops.
        const QRgb first = image.pixel(0, 0);
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; y += 4)
            for (int x = 0; x < image.width() && !drawn; x += 4)
                drawn = image.pixel(x, y) != first;
        EXPECT_TRUE(drawn) << step.name.toStdString();
    }
}

// The offer's presenter saves the pinned model on the saved "ollama": three servers, that
// one marked and counting the five listed names, the pinned model the extracts default.
TEST(ScreenshotOllama, TheOfferMarksTheDemoOllamaServer)
{
    test::PresenterServices services;
    MemoryKeyStore keys;
    ASSERT_TRUE(saveDemoServers(services.settings, keys));
    const StubOllama ollama;
    // Four demo models and the pinned one appended below make the five names that the server's
    // count has to show.
    QList<OllamaModel> listed = demoOllamaModels();
    listed.append({OllamaPinnedModel::pinned.name, OllamaPinnedModel::pinned.bytes, false});
    int done = 0;
    // The detection and the picked model are given at the start, so the sheet has nothing to look
    // up. The last argument reports success for whatever string it gets and does nothing else.
    OllamaOfferSheet sheet(services.settings, ollama, nullptr, OllamaOfferActions{.onDone = [&done] { ++done; }},
                           OllamaOfferStart{.detection = OllamaDetection{OllamaDetection::Running{listed}},
                                            .picked = OllamaPinnedModel::pinned.name},
                           [](const QString&) -> std::expected<void, PosixError> { return {}; });
    sheet.act("use");
    // The count is checked right after act returns, so the offer has to finish within the call,
    // and report it exactly once.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(serverIDs(services.settings), (QStringList{"ollama Ollama", "office serwer w biurze", "cloud chmura dostawcy"}));
    const ModelServer* server = services.settings.modelChoices().server("ollama");
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->isOllama);
    EXPECT_EQ(server->listed, 5);
    // A model's id is its server's id, a slash and its name. The "ollama" in front shows that the
    // default points at the saved server, not at a new one.
    EXPECT_EQ(services.settings.defaultModelID(ModelRole::extracts), "ollama/qwen3.5:9b");
    // Accepting neither detects nor pulls again: the pinned model is already among the listed
    // ones.
    EXPECT_EQ(ollama.count(), 0);
}

} // namespace
} // namespace vesmar::Screenshots
