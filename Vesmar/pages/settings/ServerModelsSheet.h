#pragma once

#include "pages/settings/ServerListingSheet.h"

#include <memory>

namespace vesmar {

class AppSettings;
class ModelServerConnection;
class ServerKeyStore;

// Changes which models of a saved server are saved: asks the server again with its stored
// key, merges the names with the saved models (those it no longer lists stay, marked), and
// saving replaces the server's saved models. The server itself is not changed here.
class ServerModelsSheet : public ServerListingSheet {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)

public:
    ServerModelsSheet(AppSettings& settings, ModelServer server, std::shared_ptr<const ModelServerConnection> connection,
                      std::shared_ptr<const ServerKeyStore> keys, QObject* parent = nullptr);

    QString title() const;
    QString address() const { return server_.address.toString(); }
    bool canSave() const { return entries() != nullptr; }
    const ModelServer& server() const { return server_; }

    // The sheet is shown: asks the server unless a listing is there already.
    void appear();
    void retry() override;
    Q_INVOKABLE void save();

private:
    void list();

    AppSettings& settings_;
    ModelServer server_;
    std::shared_ptr<const ModelServerConnection> connection_;
    std::shared_ptr<const ServerKeyStore> keys_;
};

} // namespace vesmar
