// The offer to let this computer's Ollama write the extracts, against a fake Ollama service:
// detection, pick, install with progress, cancel and failure, the save and the cleanup.
#include "ExtractsFixture.h"
#include "ModelFakes.h"

#include "app/MainWindowPresenter.h"
#include "pages/settings/ModelsPanePresenter.h"
#include "pages/shared/OllamaOfferSheet.h"
#include "support/LogCapture.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "texts/Formats.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

#include <QPromise>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// Wraps a model list in the detection result for an Ollama that answers. The tests queue it in
// ollama.answers, feed it to a held detection or hand it to a sheet as its start.
OllamaDetection running(QList<OllamaModel> models)
{
    return {OllamaDetection::Running{std::move(models)}};
}

// Each sample takes another path through the offer: a local model with a size, one whose size of 0
// shows as empty text, one with the cloud flag set, and one that writes no text. The last two must
// never reach the offered list.
const OllamaModel kQwen{QStringLiteral("qwen3:8b"), 5'200'000'000, false};
const OllamaModel kLlama{QStringLiteral("llama3.2:3b"), 0, false};
const OllamaModel kCloud{QStringLiteral("gpt-oss:120b-cloud"), 384, true};
const OllamaModel kEmbed{QStringLiteral("nomic-embed-text:latest"), 274'000'000, false};

// Keeps the order of the list, so a comparison with the result checks the order of the offered
// models as well as their names.
QStringList names(const QVariantList& models)
{
    QStringList result;
    for (const QVariant& model : models)
        result.append(model.toMap().value("name").toString());
    return result;
}

// Starts every test with a server and one language model already saved, so accepting an offer has
// something to replace. A sheet made in a test body is destroyed before these members, which its
// callbacks reach through this.
class OllamaOffer : public ::testing::Test {
protected:
    OllamaOffer()
    {
        ModelChoices choices;
        // The user saved this computer's Ollama by hand before.
        choices.servers = {*ModelServer::make("ollama", QUrl("http://localhost:11434"), OffMacPlace::ownServer, "ollama",
                                              false, 1, false)};
        choices.models = {*ServerModel::make("ollama", "llama3.2:3b", ModelKind::language)};
        settings().setModelChoices(choices);
        // The expected texts are looked up with the same keys as the sheet's, so the interface
        // language has to be set before a sheet is made; TearDown takes the texts away again.
        switchInterfaceLanguage(InterfaceLanguage::en);
    }
    void TearDown() override { removeInterfaceTexts(); }

    AppSettings& settings() { return extracts.services.settings; }

    // The offer as the Models pane makes it: no decline, a detection of its own.
    std::unique_ptr<OllamaOfferSheet> paneOffer(ExtractsQueue* queue = nullptr)
    {
        // The empty Start makes the sheet run its own detection as soon as it is built, so a test
        // that wants an immediate answer sets ollama.answers first. The last argument stands in
        // for the trash: it notes the path and reports success, and no file is touched.
        return std::make_unique<OllamaOfferSheet>(
            settings(), ollama, queue,
            OllamaOfferSheet::Actions{.onCancel = [this] { ended << "cancel"; }, .onDone = [this] { ended << "done"; }},
            OllamaOfferSheet::Start{}, [this](const QString& path) -> std::expected<void, PosixError> {
                trashed << path;
                return {};
            });
    }

    Extracts extracts;
    FakeOllama ollama;
    QStringList ended;
    QStringList trashed;
};

TEST_F(OllamaOffer, ThePaneOfferChecksThenOffersOnlyLanguageModelsOnThisComputer)
{
    // No answer is queued here, so the detection stays held in the fake and the "checking" state
    // can be observed before the result is delivered.
    const auto offer = paneOffer();
    EXPECT_EQ(offer->step(), QStringLiteral("models"));
    EXPECT_EQ(offer->detection(), QStringLiteral("checking"));
    EXPECT_FALSE(offer->canDecline());
    ASSERT_EQ(ollama.held.size(), 1u);

    // Cloud models and models that write no text are not offered (the pinned model is listed
    // only in the cloud: the install stays offered).
    const OllamaModel pinnedInCloud{OllamaPinnedModel::pinned.name, 0, true};
    ollama.held.back()->addResult(running({kQwen, kCloud, kEmbed, kLlama, pinnedInCloud}));
    ollama.held.back()->finish();
    ASSERT_TRUE(waitUntil([&] { return offer->detection() == QStringLiteral("running"); }));
    // Five models go in and two come out, in the order Ollama listed them.
    EXPECT_EQ(names(offer->models()), (QStringList{"qwen3:8b", "llama3.2:3b"}));
    EXPECT_EQ(offer->models()[0].toMap().value("size"), byteCountText(5'200'000'000));
    EXPECT_EQ(offer->models()[1].toMap().value("size"), QString());
    EXPECT_TRUE(offer->showsInstall());
    // Two models: none picked until the user picks one.
    EXPECT_FALSE(offer->canUse());
    // A pick that is not among the offered models is ignored, so there is still nothing to use.
    offer->act("pick", kCloud.name);
    EXPECT_FALSE(offer->canUse());
    offer->act("pick", kLlama.name);
    EXPECT_TRUE(offer->canUse());

    // After a check that no longer lists the pick, it is dropped; a single model is picked.
    ollama.answers = {running({kQwen, kCloud})};
    offer->act("checkAgain");
    ASSERT_TRUE(waitUntil([&] { return offer->detection() == QStringLiteral("running"); }));
    // The list went from two offered models to one: kLlama is gone and kCloud is filtered out,
    // which leaves kQwen to be picked without the user.
    EXPECT_EQ(offer->picked(), std::optional(kQwen.name));
    EXPECT_TRUE(offer->canUse());

    offer->act("cancel");
    EXPECT_EQ(ended, QStringList{"cancel"});
}

TEST_F(OllamaOffer, AcceptingReplacesTheSavedOllamaServerAndOffersTheCleanup)
{
    ollama.answers = {running({kQwen, kCloud, kLlama})};
    const auto offer = paneOffer(extracts.queue.get());
    ASSERT_TRUE(waitUntil([&] { return offer->detection() == QStringLiteral("running"); }));
    offer->act("pick", kQwen.name);
    offer->act("use");

    const ModelChoices choices = settings().modelChoices();
    // The new server has the id of the saved one and takes its place; a second entry would make
    // the size 2.
    ASSERT_EQ(choices.servers.size(), 1);
    EXPECT_EQ(choices.servers[0].id, QStringLiteral("ollama"));
    EXPECT_TRUE(choices.servers[0].isOllama);
    // Everything Ollama listed counts, the cloud model included; only the pick is saved beside the old one.
    EXPECT_EQ(choices.servers[0].listed, 3);
    EXPECT_EQ(choices.modelsOf("ollama").size(), 2);
    // The saved id is the server's id, a slash and the model's name.
    EXPECT_EQ(settings().defaultModelID(ModelRole::extracts), QStringLiteral("ollama/qwen3:8b"));
    EXPECT_FALSE(settings().offersOllama());

    EXPECT_EQ(offer->step(), QStringLiteral("cleanup"));
    EXPECT_EQ(offer->savedText(), localizedFormat("ollama.saved", kQwen.name));
    EXPECT_TRUE(offer->canTrash());
    // Saving alone does not end the offer while the cleanup is open; done is reported only after
    // the trash or keep.
    EXPECT_TRUE(ended.isEmpty());
    offer->act("trash");
    EXPECT_EQ(ended, QStringList{"done"});
}

TEST_F(OllamaOffer, AcceptingWhileTheBuiltInModelStaysChosenEndsAtOnce)
{
    ModelChoices choices = settings().modelChoices();
    // German extracts still use the built-in model, so it is not free to be trashed and the sheet
    // skips the cleanup step.
    choices.extracts.languages = {{"de", builtInModel::id(BuiltInModel::extractsDefault)}};
    settings().setModelChoices(choices);
    ollama.answers = {running({kQwen})};
    const auto offer = paneOffer(extracts.queue.get());
    // A single offered model is picked by itself, so waiting for canUse covers both the detection
    // and the pick.
    ASSERT_TRUE(waitUntil([&] { return offer->canUse(); }));
    offer->act("use");
    EXPECT_EQ(ended, QStringList{"done"});
}

TEST_F(OllamaOffer, WithoutAQueueTheTrashFailsAndKeepLeaves)
{
    // With a detection and a step handed in, the sheet opens directly at the cleanup and asks
    // Ollama nothing.
    const auto offer = std::make_unique<OllamaOfferSheet>(
        settings(), ollama, nullptr, OllamaOfferSheet::Actions{.onDone = [this] { ended << "done"; }},
        OllamaOfferSheet::Start{.detection = running({kQwen}), .step = OllamaOfferStep{OllamaOfferStep::Kind::cleanup, kQwen.name}});
    EXPECT_EQ(ollama.detections, 0);
    EXPECT_TRUE(offer->canTrash());
    offer->act("trash");
    // A failed trash keeps the sheet open with the failure shown, so the user can still leave with
    // keep, which reports done once.
    EXPECT_TRUE(offer->trashFailed());
    EXPECT_TRUE(ended.isEmpty());
    offer->act("keep");
    EXPECT_EQ(ended, QStringList{"done"});
}

TEST_F(OllamaOffer, TheInstallShowsItsProgressAndEndsInAPick)
{
    ollama.answers = {running({kQwen, kLlama})};
    const auto offer = paneOffer();
    ASSERT_TRUE(waitUntil([&] { return offer->showsInstall(); }));
    offer->act("install");
    ASSERT_EQ(ollama.pulls.size(), 1u);
    EXPECT_EQ(ollama.pulls.back().name, OllamaPinnedModel::pinned.name);
    EXPECT_TRUE(offer->installing());
    EXPECT_EQ(offer->installText(), localizedText("ollama.installStarting"));
    // -1 means that no share is known yet, as distinct from 0 for a known total with nothing
    // loaded.
    EXPECT_EQ(offer->installProgress(), -1);
    EXPECT_FALSE(offer->canUse());

    // Reports come from another thread; a total of 0 still starts, more than the total fills the bar.
    const auto report = [&](OllamaPullProgress progress) {
        // The join makes sure the report was sent before the test goes on, but its effect reaches
        // the sheet through the event loop, hence the event processing or wait after each report.
        std::thread([&, progress] { ollama.pulls.back().progress(progress); }).join();
    };
    report({0, 0});
    QCoreApplication::processEvents();
    EXPECT_EQ(offer->installText(), localizedText("ollama.installStarting"));
    report({2'000'000'000, 8'000'000'000});
    // 2 of 8 billion bytes is 0.25, which a double holds exactly, so the plain comparison is
    // sound.
    ASSERT_TRUE(waitUntil([&] { return offer->installProgress() == 0.25; }));
    EXPECT_EQ(offer->installText(), localizedFormat("ollama.installing", byteCountText(2'000'000'000), byteCountText(8'000'000'000)));
    report({9, 8});
    // 9 of 8 would be 1.125; the progress is capped at 1.
    ASSERT_TRUE(waitUntil([&] { return offer->installProgress() == 1.0; }));

    const OllamaModel pinned{OllamaPinnedModel::pinned.name, OllamaPinnedModel::pinned.bytes, false};
    ollama.answers = {running({kQwen, kLlama, pinned})};
    // A successful end starts a new detection, so the list with the pinned model has to be queued
    // before it. That model is then picked although three are offered.
    ollama.endPull({});
    ASSERT_TRUE(waitUntil([&] { return offer->picked() == std::optional(pinned.name); }));
    EXPECT_EQ(offer->install(), QStringLiteral("idle"));
    EXPECT_FALSE(offer->showsInstall());
    EXPECT_TRUE(offer->canUse());
}

TEST_F(OllamaOffer, ACancelledInstallChecksAgainAndAFailedOneSaysWhy)
{
    ollama.answers = {running({kQwen})};
    const auto offer = paneOffer();
    ASSERT_TRUE(waitUntil([&] { return offer->showsInstall(); }));
    LogCapture log;
    offer->act("install");
    offer->act("cancelInstall");
    // Cancelling only signals the token; the pull itself goes on until the fake ends it below.
    EXPECT_TRUE(ollama.pulls.back().token.isCancelled());
    ollama.answers = {running({kQwen})};
    // The detection already reads "running" from the first check, so the count is needed to tell
    // that the check after the cancel has really happened.
    const int before = ollama.detections;
    // A cancellation returns the install to idle without a failure text, whereas the Ollama error
    // further down leaves it failed with the service's own words in the message.
    ollama.endPull(std::unexpected(OllamaPullFailure(CancellationError{})));
    ASSERT_TRUE(waitUntil([&] { return ollama.detections == before + 1 && offer->detection() == "running"; }));
    EXPECT_EQ(offer->install(), QStringLiteral("idle"));
    EXPECT_EQ(offer->installFailure(), QString());
    EXPECT_EQ(log.count("The install in Ollama was cancelled"), 1);
    // A report after the end never brings the install back.
    ollama.pulls.back().progress({1, 2});
    // Gives a late report the chance to arrive; without this the check below could pass merely
    // because nothing had been delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(offer->install(), QStringLiteral("idle"));

    offer->act("install");
    ollama.endPull(std::unexpected(OllamaPullFailure(OllamaPullError{OllamaPullError::Ollama{"pull model manifest: file does not exist"}})));
    ASSERT_TRUE(waitUntil([&] { return offer->install() == QStringLiteral("failed"); }));
    EXPECT_EQ(offer->installFailure(), localizedFormat("ollama.failed.ollama", "pull model manifest: file does not exist"));
    // The failed install stays in view, with the button to try again.
    EXPECT_TRUE(offer->showsInstall());
    offer->act("install");
    EXPECT_EQ(offer->install(), QStringLiteral("running"));
}

TEST_F(OllamaOffer, ClosingTheSheetCancelsTheInstall)
{
    ollama.answers = {running({})};
    auto offer = paneOffer();
    ASSERT_TRUE(waitUntil([&] { return offer->showsInstall(); }));
    offer->act("install");
    // The copy shares its state with the pull's token, so the cancellation can still be read once
    // the sheet is gone.
    const CancellationToken token = ollama.pulls.back().token;
    offer.reset();
    // No events are processed in between: the sheet's destruction itself must cancel the install.
    EXPECT_TRUE(token.isCancelled());
}

TEST_F(OllamaOffer, TheStartUpOfferAsksFirstAndCanBeDeclined)
{
    PresenterServices& services = extracts.services;
    // Offered only while this computer's Ollama is not saved.
    services.settings.setModelChoices(ModelChoices{});
    StubRecorder recorder;
    recorder.state = idleState();
    ollama.answers = {running({kQwen})};
    MainWindowPresenter window(recorder, services.settings, services.library, services.clock, QTimeZone::utc(),
                               {.ollama = &ollama, .extracts = extracts.queue.get()});
    window.shown();
    // The window makes the offer only once its own detection has answered, so it is not there
    // right after shown().
    ASSERT_TRUE(waitUntil([&] { return window.ollamaOffer() != nullptr; }));
    OllamaOfferSheet* offer = window.ollamaOffer();
    // The detection the window made is shown, not repeated.
    EXPECT_EQ(ollama.detections, 1);
    EXPECT_EQ(offer->step(), QStringLiteral("question"));
    EXPECT_EQ(offer->declineText(), localizedFormat("ollama.decline.builtIn", BuiltInExtractsModel::name));
    offer->act("useOllama");
    EXPECT_EQ(offer->step(), QStringLiteral("models"));
    offer->act("back");
    EXPECT_EQ(offer->step(), QStringLiteral("question"));

    offer->act("decline");
    // Declining removes the sheet, so the offer pointer must not be used from here on; the refusal
    // is kept in the settings.
    EXPECT_EQ(window.ollamaOffer(), nullptr);
    EXPECT_FALSE(services.settings.offersOllama());
}

TEST_F(OllamaOffer, ThePaneOpensAndClosesItsOffer)
{
    ModelsPanePresenter pane(settings(), nullptr, {}, {}, {.extracts = extracts.queue.get()}, &ollama);
    // The pane offers Ollama even though the fixture has a server saved, unlike the offer at
    // start-up.
    EXPECT_TRUE(pane.canOfferOllama());
    pane.act("useOllama");
    ASSERT_NE(pane.ollamaOffer(), nullptr);
    EXPECT_FALSE(pane.ollamaOffer()->canDecline());
    // The sheet is closed from within its own act call, so the pane lets go of it at once and its
    // deletion is deferred. The guarded pointer turns null when that deletion happens, which
    // sending the deferred events forces.
    QPointer<OllamaOfferSheet> offer = pane.ollamaOffer();
    offer->act("cancel");
    EXPECT_EQ(pane.ollamaOffer(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(offer.isNull());
}

} // namespace
} // namespace vesmar
