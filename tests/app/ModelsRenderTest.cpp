// Draws the Models pane with a download running and a failed removal, the removal question,
// and the local-server offer at each step, offscreen in both languages, to PNG files under
// the temporary folder for a person to look at. Only the drawing is checked here.
#include "ExtractsFixture.h"
#include "ModelFakes.h"
#include "RenderSupport.h"

#include "app/IconProvider.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "pages/settings/ModelsPanePresenter.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "speakers/RememberedVoices.h"
#include "speakers/ScriptedSpeakerEngine.h"
#include "speakers/SpeakersModel.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// Compiles the QML held in memory, shows its window and returns what it drew. A failed compile, or
// a root object that is not a window, gives a null image, which the caller's save step rejects.
// Context properties the QML names must be set on the engine before the call, because the bindings
// run while the object is created.
QImage render(QQmlEngine& engine, const QByteArray& qml)
{
    QQmlComponent component(&engine);
    // The bytes come from memory, so the URL serves as their base: types in the same folder, such
    // as ModelsPane, are found without an import of their own.
    component.setData(qml, QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/ModelsRender.qml")));
    // EXPECT and then a plain return, since the ASSERT macros return nothing and cannot stand in a
    // function that returns an image.
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    if (!component.isReady())
        return {};
    std::unique_ptr<QObject> object(component.create());
    // The cast also gives null when create() failed, so one check covers both cases.
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window)
        return {};
    window->show();
    // The condition never holds, so the full 150 ms pass before the window is grabbed.
    waitUntil([] { return false; }, std::chrono::milliseconds(150));
    return window->grabWindow();
}

class ModelsRender : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so the last language of the loop is not left
    // behind for the next test.
    void TearDown() override { removeInterfaceTexts(); }
};

TEST_F(ModelsRender, ThePaneWithADownloadAndTheOfferInEachLanguage)
{
    Extracts extracts;
    AppSettings& settings = extracts.services.settings;
    settings.setOfflineMode(false);
    ModelChoices choices;
    // The result of make is dereferenced unchecked, so the values given here must be ones that
    // make accepts.
    choices.servers = {*ModelServer::make("office", QUrl("https://speech.office.example.com/v1"), OffMacPlace::ownServer,
                                          "Office box", true, 2, false)};
    // The tags belong to the second model's name: in the picture they should be readable as
    // characters, not turn the name bold.
    choices.models = {*ServerModel::make("office", "whisper-large-v3", ModelKind::speech),
                      *ServerModel::make("office", "<b>llama3.1</b>:70b", ModelKind::language)};
    settings.setModelChoices(choices);

    // Turbo downloading, the built-in extracts model missing, a failed removal of large-v3.
    auto store = std::make_shared<HeldFinalModels>();
    store->present.erase(FinalModel::turbo);
    // The queue and the test share the store, which lets the test steer a download the queue has
    // started.
    FinalTranscriptQueue finals(FinalTranscriptQueue::Services{.models = store});
    extracts.store->present = false;
    StubRecorder recorder;
    recorder.state = idleState();
    QTemporaryDir dir;
    ScriptedSpeakerEngine engine;
    RememberedVoices remembered(dir.path() + "/voices.json");
    FixedClock clock;
    SpeakersModel speakers(engine, remembered, nullptr, clock);
    FakeOllama ollama;

    // Settings, queue and fakes are shared by the languages, while the selection, pane and QML
    // engine are new in each pass. A pass therefore has to end its download, take back the Trash
    // answer and clear the held requests before the next one starts.
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        // An ASSERT inside a lambda leaves only the lambda: a null image fails the test, but the
        // pictures after it are still drawn. The language is part of the file name, so the passes
        // do not overwrite each other.
        const auto save = [&](const QImage& image, const char* name) {
            ASSERT_FALSE(image.isNull());
            image.save(renderFolder() + QStringLiteral("/models-%1-%2.png").arg(QLatin1String(name), rawValue(language)));
        };
        SettingsPaneSelection selection;
        // The pane gets plain pointers to the selection, the queues, the recorder and the
        // speakers, so those are declared before it and outlive it. The failed removal of large-v3
        // is handed in, so the first picture shows it without a removal being played through.
        ModelsPanePresenter pane(settings, &selection, {}, {},
                                 {.finals = &finals,
                                  .extracts = extracts.queue.get(),
                                  .recorder = &recorder,
                                  .speakers = &speakers,
                                  .removalFailed = {{RemovableModel{RemovableModel::Final{FinalModel::largeV3}},
                                                     ModelRemovalFailure{ModelRemovalFailure::IsLink{}}}}},
                                 &ollama);
        finals.downloadModel(FinalModel::turbo);
        store->downloads.back().progress(0.42);
        // Progress reaches the queue's list later than the call above. Looking at the first entry
        // is enough, because turbo is the one model downloading.
        ASSERT_TRUE(waitUntil([&] { return !finals.downloads().empty() && finals.downloads().begin()->second
                                                 == ModelDownload{ModelDownload::Running{0.42}}; }));
        // Declared after the pane, so it is destroyed first and its context property never
        // outlives the presenter.
        QQmlEngine qml;
        // The engine takes ownership of the provider, hence the bare new for each engine.
        qml.addImageProvider(QStringLiteral("icon"), new IconProvider);
        qml.rootContext()->setContextProperty(QStringLiteral("presenter"), &pane);
        // The window takes its height from the pane, so the picture holds the whole pane however
        // long a language's texts are.
        const QByteArray paneQml = "import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 520;"
                                   " height: view.implicitHeight; color: \"#f6f6f8\"; font.pixelSize: 13;"
                                   " ModelsPane { id: view; width: parent.width; models: presenter } }";
        save(render(qml, paneQml), "pane-downloading");
        // Cancelling alone does not empty the list here: the fake store must also end its download
        // with the cancellation. Without the wait, the next picture could still show the download.
        finals.cancelDownload(FinalModel::turbo);
        store->end(std::unexpected(CancellationError{}));
        ASSERT_TRUE(waitUntil([&] { return finals.downloads().empty(); }));

        // A removal the Trash refused: the model stays, with why under its row.
        store->trashAnswer = std::unexpected(FinalModelStoreFailure(ModelTrashError::isLink));
        // Removal takes two acts: the first names the model and asks, the second confirms.
        pane.savedModels()->act(QStringLiteral("removeModel"), QStringLiteral("final:large-v3"));
        pane.savedModels()->act(QStringLiteral("confirmRemoveModel"));
        ASSERT_TRUE(waitUntil([&] {
            return pane.savedModels()->removalFailure({RemovableModel::Final{FinalModel::largeV3}}).has_value();
        }));
        save(render(qml, paneQml), "pane-removal-failed");
        store->trashAnswer = {};

        // The question before the live model goes to the Trash.
        pane.savedModels()->act(QStringLiteral("removeModel"), QStringLiteral("parakeet"));
        // The height is fixed here, so the pane's length does not set the size of the picture.
        const QByteArray windowQml = "import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 560; height: 420;"
                                     " color: \"#f6f6f8\"; font.pixelSize: 13;"
                                     " ModelsPane { width: parent.width; models: presenter } }";
        save(render(qml, windowQml), "remove-question");
        pane.savedModels()->act(QStringLiteral("cancelRemoveModel"));

        // The offer: as the main window asks it, then checking, picking while the proposed
        // model installs, and the cleanup after the save.
        const QByteArray offerQml = "import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 580; height: 640;"
                                    " color: \"#f6f6f8\"; font.pixelSize: 13;"
                                    " OllamaOfferDialog { visible: true; sheet: offer } }";
        const OllamaDetection found{OllamaDetection::Running{
            {{QStringLiteral("qwen3:8b"), 5'200'000'000, false},
             {QStringLiteral("<i>llama3.2</i>:3b"), 2'019'393'189, false},
             {QStringLiteral("gpt-oss:120b-cloud"), 384, true}}}};
        // Each step hands the sheet a start state instead of clicking its way there, and names
        // just the fields that differ from the defaults. The running install stands at 2.31 of
        // 7.64 billion, about 30 percent.
        const std::pair<const char*, OllamaOfferSheet::Start> steps[] = {
            {"offer-question", {.detection = found}},
            {"offer-checking", {.step = OllamaOfferStep{OllamaOfferStep::Kind::models, {}}}},
            {"offer-installing",
             {.detection = found,
              .install = {OllamaOfferInstall::Kind::running, OllamaPullProgress{2'310'000'000, 7'640'000'000}, {}},
              .picked = QStringLiteral("qwen3:8b"),
              .step = OllamaOfferStep{OllamaOfferStep::Kind::models, {}}}},
            {"offer-install-failed",
             {.detection = found,
              .install = {OllamaOfferInstall::Kind::failed, std::nullopt,
                          ollamaFailureText(OllamaPullError{OllamaPullError::NotFinished{}})},
              .step = OllamaOfferStep{OllamaOfferStep::Kind::models, {}}}},
            {"offer-not-running",
             {.detection = OllamaDetection{OllamaDetection::NotRunning{}},
              .step = OllamaOfferStep{OllamaOfferStep::Kind::models, {}}}},
            {"offer-cleanup",
             {.detection = found, .step = OllamaOfferStep{OllamaOfferStep::Kind::cleanup, QStringLiteral("qwen3:8b")}}},
        };
        for (const auto& [name, start] : steps) {
            // Names the step in a failure, since the check in save does not.
            SCOPED_TRACE(name);
            const bool asks = QLatin1String(name) == QLatin1String("offer-question");
            // The question step alone gets a decline handler; the other steps get an empty
            // function. Both branches are spelled as std::function so that the conditional has one
            // type.
            OllamaOfferSheet offer(settings, ollama, nullptr,
                                   {.onDecline = asks ? std::function<void()>([] {}) : std::function<void()>()}, start);
            qml.rootContext()->setContextProperty(QStringLiteral("offer"), &offer);
            save(render(qml, offerQml), name);
            // The offer dies at the end of this turn while the engine lives on, so the engine must
            // let go of the pointer first.
            qml.rootContext()->setContextProperty(QStringLiteral("offer"), nullptr);
        }
        ollama.held.clear();
    }
}

} // namespace
} // namespace vesmar
