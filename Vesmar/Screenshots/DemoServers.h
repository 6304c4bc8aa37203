#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "network/ModelServerConnection.h"
#include "network/OffMacModel.h"
#include "pages/settings/ServerListingSheet.h"
#include "settings/ServerCheck.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <expected>

namespace vesmar {
class AppSettings;
class ServerKeyStore;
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

// What a fresh offline gate makes of a model request to the lab server: its refusal, or
// an error when it let the request through.
std::expected<void, ModelServerFailure> checkOfflineGate();

} // namespace vesmar::Screenshots
