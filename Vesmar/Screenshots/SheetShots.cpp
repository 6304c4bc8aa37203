/*
 * Builds the presenter behind a sheet or dialog from what the stage holds, and leaves the caller
 * to own it and show it. Where a case needs something the stage lacks, it returns a failure with
 * the reason, so no half-filled sheet is drawn. The sheets work on the stage's own models, are
 * brought to the wanted state by the calls a user's actions would lead to or by preset listings,
 * and mostly get callbacks that do nothing.
 */
#include "Screenshots/SheetShots.h"

#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/KnowledgeBaseStubs.h"
#include "Screenshots/ServerStubs.h"
#include "Screenshots/SpeakerSheets.h"
#include "Screenshots/StageHelpers.h"

#include "knowledgebase/KnowledgeBaseSync.h"
#include "pages/settings/AddServerSheet.h"
#include "pages/settings/KnowledgeBaseConnectSheet.h"
#include "pages/settings/LanguageAssignmentSheet.h"
#include "pages/settings/SavedModelsSection.h"
#include "pages/settings/ServerModelsSheet.h"
#include "pages/shared/AudioActionSheet.h"
#include "pages/shared/DeleteMeetingsSheet.h"
#include "pages/shared/OllamaOfferSheet.h"
#include "pages/shared/SendWarningSheet.h"
#include "app/RecorderModelAdapter.h"
#include "settings/AppSettings.h"
#include "settings/ServerKeyStore.h"

namespace vesmar::Screenshots {

// The sheets are handed the stage's settings and services, so the stage has to outlive what this
// returns.
std::expected<std::unique_ptr<QObject>, ScreenshotFailure> makeSheet(Stage& stage, Window window)
{
    AppSettings& settings = *stage.settings;
    switch (window) {
    case Window::sendWarning: {
        if (!stage.sendRequest)
            return unexpected(QStringLiteral("no request for the warning"));
        // The empty callback takes the answer, so nothing is sent whatever the sheet reports.
        auto sheet = std::make_unique<SendWarningSheet>([](const SendWarningSheet::Pending&, bool) {});
        sheet->open(QStringLiteral("shot"), *stage.sendRequest);
        return sheet;
    }
    case Window::addServer: {
        if (!stage.addServer)
            return unexpected(QStringLiteral("no add-server form"));
        // Filled through the sheet's own setters, with the listing given ready-made instead of
        // being fetched from the address.
        auto sheet = std::make_unique<AddServerSheet>(settings, stage.servers, stage.serverKeys);
        sheet->setAddress(stage.addServer->address);
        sheet->setLabel(stage.addServer->label);
        sheet->setPlace(stage.addServer->place.rawValue());
        sheet->setKey(stage.addServer->key);
        // After the fields, which forget a listing.
        sheet->presetListing(stage.addServer->listing);
        return sheet;
    }
    case Window::serverModels: {
        // Kept in a local because office comes from it and is used until the end of the case.
        const ModelChoices choices = settings.modelChoices();
        const ModelServer* office = choices.server(QStringLiteral("office"));
        // The demo settings must hold a server with the id office; without it there is nothing to
        // list.
        if (!office)
            return unexpected(QStringLiteral("no office server"));
        auto sheet = std::make_unique<ServerModelsSheet>(settings, *office, stage.servers, stage.serverKeys);
        // The three names play the part of the server's answer and are combined with the models
        // already saved for office.
        sheet->presetListing(FoundModel::ofSavedServer(
            {QStringLiteral("gpt-oss:120b"), QStringLiteral("whisper-turbo"), QStringLiteral("nomic-embed-text")},
            choices.modelsOf(office->id)));
        return sheet;
    }
    case Window::languageModels:
        if (!stage.languageRole)
            return unexpected(QStringLiteral("no role"));
        return std::make_unique<LanguageAssignmentSheet>(settings, *stage.languageRole);
    case Window::ollamaOffer: {
        if (!stage.ollamaOffer)
            return unexpected(QStringLiteral("no Ollama offer"));
        // Detection, install, pick and step all come from the stage, so one sheet can be drawn at
        // different points of the offer.
        const OllamaOfferState& offer = *stage.ollamaOffer;
        // Only an offer the user may still decline starts with the question.
        OllamaOfferActions actions{.onCancel = [] {}, .onDone = [] {}};
        if (offer.asks)
            actions.onDecline = [] {};
        return std::make_unique<OllamaOfferSheet>(
            settings, *stage.ollama, nullptr, std::move(actions),
            OllamaOfferStart{.detection = offer.detection, .install = offer.install, .picked = offer.picked, .step = offer.step},
            runTrash(stage.work));
    }
    case Window::removalQuestion: {
        if (!stage.removalQuestion)
            return unexpected(QStringLiteral("no model to remove"));
        // The models pane's own section asks, as after a press on the model's remove button.
        auto section = std::make_unique<SavedModelsSection>(
            settings, SavedModelsSection::Owners{.finals = stage.finals.get(),
                                                 .extracts = stage.extracts.get(),
                                                 .recorder = stage.recorder.get(),
                                                 .trash = runTrash(stage.work)});
        // The model is named by the section's own key, the same form its rows would use.
        section->act(QStringLiteral("removeModel"), SavedModelsSection::key(*stage.removalQuestion));
        // act gives no result here, so the section is asked which model it is asking about. The
        // stage's value is known to be set, so a section that asks nothing cannot match, and the
        // step fails instead of showing an empty question.
        if (section->askingModel() != stage.removalQuestion)
            return unexpected(QStringLiteral("the removal question is not asked"));
        return section;
    }
    case Window::deleteSheet: {
        if (!stage.deletion)
            return unexpected(QStringLiteral("no deletion to ask about"));
        // Nothing on a still picture confirms or cancels; the sheet starts nothing.
        return std::make_unique<DeleteMeetingsSheet>(stage.deletion->request, *stage.recordings,
                                                     [](const std::optional<RecordingsModel::DeletionOutcome>&) {},
                                                     stage.deletion->stopping);
    }
    // The only case here with a live callback: it would start a sync on the stage's knowledge
    // base, whose pointer is captured as it is now.
    case Window::knowledgeBaseConnect: {
        // The demo form, its stores listed and the team's store picked, at the notice.
        auto sheet = std::make_unique<KnowledgeBaseConnectSheet>(
            settings, stage.knowledgeBaseConnection, *stage.serverKeys,
            [sync = stage.knowledgeBase.get()] { sync->startSync(); });
        sheet->setAddress(officeKnowledgeBaseAddress().toString());
        sheet->setLabel(QStringLiteral("Quorrel w biurze"));
        sheet->setPlace(OffMacPlace(OffMacPlace::ownServer).rawValue());
        sheet->setKey(demoKnowledgeBaseKey());
        // Comes before the pick, so that the store picked by name is already in the list.
        sheet->presetListing(demoKnowledgeBaseStores());
        sheet->pick(QStringLiteral("vs_meetings"));
        sheet->continueToNotice();
        // Confirms that the form, the listing and the pick were accepted; otherwise the picture
        // would show the form in place of the notice.
        if (!sheet->showsNotice())
            return unexpected(QStringLiteral("the connect sheet shows no notice"));
        return sheet;
    }
    case Window::audioSheet: {
        if (!stage.audioAction)
            return unexpected(QStringLiteral("no dialog to show"));
        // Nothing on a still picture answers it.
        return std::make_unique<AudioActionSheet>(*stage.audioAction, *stage.recordings, [](const AudioAction&) {}, [] {});
    }
    // Windows without a case above, the import sheet among them, get their presenter or their
    // failure from makeSpeakerSheet.
    default:
        return makeSpeakerSheet(stage, window);
    }
}

} // namespace vesmar::Screenshots
