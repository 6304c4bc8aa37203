/*
 * Builds the steps that show the Ollama offer in each of its states, then accepts it and shows the
 * models pane. Most steps only put an OllamaOfferState on the stage; the steps passed without an
 * action show what the step before them left there. The acceptance is different: it drives a real
 * OllamaOfferSheet against the stage's settings and checks what was saved. It relies on the demo
 * servers being saved already, so the steps must run in their listed order.
 */
#include "Screenshots/OllamaChapter.h"

#include "Screenshots/DemoServers.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/ServerStubs.h"
#include "Screenshots/StageHelpers.h"

#include "settings/AppSettings.h"

namespace vesmar::Screenshots {
namespace {

// The one source of the pinned model's name and size, so that the progress, the accepted choice
// and the clean-up step cannot disagree about them.
const OllamaPinnedModel& pinned()
{
    return OllamaPinnedModel::pinned;
}

OllamaDetection running(QList<OllamaModel> models)
{
    return {OllamaDetection::Running{std::move(models)}};
}

QList<OllamaModel> cloudModelsOnly()
{
    QList<OllamaModel> models = demoOllamaModels();
    // Drops the local models and keeps the cloud ones, so Ollama runs and lists models while the
    // offer still has none on this computer.
    models.removeIf([](const OllamaModel& model) { return !model.isCloud; });
    return models;
}

// Each offer step replaces the whole state the offer window starts at.
StepAction showOffer(OllamaOfferState state)
{
    return [state = std::move(state)](Stage& s) -> MainTask<StepResult> {
        // The state is copied out of the closure, not moved, so a second run of the action would
        // set the same state again.
        s.ollamaOffer = state;
        co_return StepResult{};
    };
}

OllamaOfferInstall installingPinned()
{
    // A pull caught midway: 2,620,000,000 bytes done out of the pinned model's full size. The last
    // field, left empty, carries nothing for a running install.
    return {OllamaOfferInstall::Kind::running, OllamaPullProgress{2'620'000'000, pinned().bytes}, {}};
}

// The user picks the pinned model, just installed, and accepts: through the offer's own
// presenter, which must save it without asking Ollama anything more. The demo servers hold
// a plain server at Ollama's port ("ollama"); the offer marks that one instead of adding
// a second.
MainTask<StepResult> acceptOffer(Stage& s)
{
    AppSettings& settings = *s.settings;
    namePlacesPolish(settings);
    QList<OllamaModel> listed = demoOllamaModels();
    // The demo list is extended by the pinned model as a local one (isCloud false), as if its
    // install had just ended.
    listed.append({pinned().name, pinned().bytes, false});
    // Declared outside the sheet's block because onDone writes to it by reference; it must outlive
    // the sheet.
    bool accepted = false;
    {
        OllamaOfferSheet sheet(settings, *s.ollama, nullptr,
                               OllamaOfferActions{.onCancel = {}, .onDone = [&accepted] { accepted = true; }},
                               OllamaOfferStart{.detection = running(listed), .picked = pinned().name},
                               runTrash(s.work));
        sheet.act(QStringLiteral("use"));
    }
    if (!accepted)
        co_return unexpected(QStringLiteral("the offer was not accepted"));
    const ModelChoices choices = settings.modelChoices();
    const ModelServer* ollama = choices.server(QStringLiteral("ollama"));
    if (!ollama)
        co_return unexpected(QStringLiteral("the Ollama server is gone"));
    if (!ollama->isOllama)
        co_return unexpected(QStringLiteral("the Ollama server is not marked"));
    // A model's ID is the server's ID, a slash and the model's name, so the default must point
    // into the marked "ollama" server.
    if (settings.defaultModelID(ModelRole::extracts) != QStringLiteral("ollama/") + pinned().name)
        co_return unexpected(QStringLiteral("the extracts' default is not set"));
    // Three servers were saved before the offer. A fourth would mean that the plain one was not
    // recognised as the same Ollama.
    if (choices.servers.size() != 3)
        co_return unexpected(QStringLiteral("a second Ollama server was added"));
    if (s.ollama->count() != 0)
        co_return unexpected(QStringLiteral("Ollama was asked"));
    co_return StepResult{};
}

} // namespace

std::vector<Step> ollamaChapter()
{
    using W = Window;
    // Shared by the steps that start from the full demo list; each showOffer call gets its own
    // copy.
    const OllamaDetection allModels = running(demoOllamaModels());
    return {
        step(QStringLiteral("338-ollama-offer-question"), W::ollamaOffer, showOffer({.detection = allModels, .asks = true})),
        step(QStringLiteral("339-ollama-offer-question-en"), W::ollamaOffer),
        step(QStringLiteral("340-ollama-offer-models"), W::ollamaOffer, showOffer({.detection = allModels})),
        step(QStringLiteral("341-ollama-offer-models-en"), W::ollamaOffer),
        step(QStringLiteral("342-ollama-offer-no-model"), W::ollamaOffer, showOffer({.detection = running(cloudModelsOnly())})),
        step(QStringLiteral("343-ollama-offer-no-model-en"), W::ollamaOffer),
        step(QStringLiteral("344-ollama-offer-installing"), W::ollamaOffer,
             showOffer({.detection = running({}), .install = installingPinned()})),
        step(QStringLiteral("345-ollama-offer-installing-en"), W::ollamaOffer),
        step(QStringLiteral("346-ollama-offer-not-running"), W::ollamaOffer,
             showOffer({.detection = {OllamaDetection::NotRunning{}}})),
        step(QStringLiteral("347-ollama-offer-not-running-en"), W::ollamaOffer),
        step(QStringLiteral("348-ollama-offer-not-found"), W::ollamaOffer, showOffer({.detection = {OllamaDetection::NotFound{}}})),
        step(QStringLiteral("349-ollama-offer-not-found-en"), W::ollamaOffer),
        step(QStringLiteral("350-settings-models-ollama"), W::modelsSettings, &acceptOffer),
        withAfter(step(QStringLiteral("351-settings-models-ollama-en"), W::modelsSettings, &placesInEnglish),
                  &placesInPolish),
        step(QStringLiteral("352-ollama-offer-cleanup"), W::ollamaOffer,
             showOffer({.detection = allModels,
                        .asks = true,
                        .step = OllamaOfferStep{OllamaOfferStep::Kind::cleanup, pinned().name}})),
        step(QStringLiteral("353-ollama-offer-cleanup-en"), W::ollamaOffer),
    };
}

} // namespace vesmar::Screenshots
