#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "network/ModelServerConnection.h"
#include "network/OffMacModel.h"
#include "network/OllamaConnection.h"
#include "pages/settings/ServerListingSheet.h"
#include "pages/shared/OllamaOfferSheet.h"
#include "settings/ServerCheck.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <expected>
#include <memory>

namespace vesmar {
class AppSettings;
class Clock;
class ServerKeyStore;
struct ModelChoices;
}

namespace vesmar::Screenshots {

// The outcome of a saved server's check, as the models pane shows it.
using ServerCheckOutcome = std::expected<ServerCheck::Answer, ModelServerFailure>;

// The demo model servers: one in the office, one at a cloud provider, one in a lab on the
// local network (the one being added), and the local server on this machine.
QUrl officeServerAddress();
QUrl cloudServerAddress();
QUrl labServerAddress();
QUrl localServerAddress();

// The office model "gpt-oss:120b" with its Polish label, and the cloud provider's
// "model-large" with the label given; a model that cannot be made fails the step.
std::expected<OffMacModel, ScreenshotFailure> officeModel();
std::expected<OffMacModel, ScreenshotFailure> cloudModel(const QString& label);
// A request of 52 minutes for the model: the extract's transcript text, or without an
// extract the recording.
std::expected<SendRequest, ScreenshotFailure> demoSendRequest(const OffMacModel& model, const QString& extract = {});

// The office and cloud servers' labels in the shot's language.
void namePlacesPolish(AppSettings& settings);
void namePlacesEnglish(AppSettings& settings);
// Step actions for a models pane shot in English: its advance names the servers in
// English, its after in Polish again, so the steps around it see what they saw before.
MainTask<StepResult> placesInEnglish(Stage& stage);
MainTask<StepResult> placesInPolish(Stage& stage);

// Saves the local, office and cloud servers with their models, and the keys of the office
// and cloud servers. A failure stops the saves after it.
StepResult saveDemoServers(AppSettings& settings, ServerKeyStore& keys);
// The results of checking the three saved servers: two answers, one refusal of the key.
QHash<QString, ServerCheckOutcome> demoServerChecks();
// The add-server form as a shot shows it.
struct AddServerState {
    QString address;
    QString label;
    OffMacPlace place = OffMacPlace::ownServer;
    QString key;
    ServerListingSheet::Listing listing;
};
// The lab server being added, with the label given, listing three models, none ticked.
AddServerState demoServerModels(const QString& label);
// The eighteen names of a server with a long list, in its order.
QStringList longModelList();

// The offer window as a shot shows it: the detection, install, pick and step the sheet
// starts at; asks: the question comes first and the user may decline.
struct OllamaOfferState {
    OllamaDetection detection;
    OllamaOfferInstall install;
    std::optional<QString> picked;
    bool asks = false;
    std::optional<OllamaOfferStep> step;
};
// What the demo Ollama lists, in its order: three models on this computer, one in Ollama's cloud.
QList<OllamaModel> demoOllamaModels();

// Settings as the application reads them at start when one saved server no longer reads:
// fresh in-memory defaults holding these choices plus an entry that is not a server, and
// offline mode off. The reader keeps the rest and sets the stored value aside; settings
// without that notice fail with unexpected("the saved models were not set aside").
std::expected<std::shared_ptr<AppSettings>, ScreenshotFailure> setAsideSavedModels(const ModelChoices& choices,
                                                                                   const Clock& clock,
                                                                                   const QString& work);

// What a fresh offline gate makes of a model request to the lab server: its refusal, or
// an error when it let the request through.
std::expected<void, ModelServerFailure> checkOfflineGate();

} // namespace vesmar::Screenshots
