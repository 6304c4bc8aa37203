#pragma once

#include "pages/settings/AddServerSheet.h"
#include "pages/settings/LanguageAssignmentSheet.h"
#include "pages/settings/ServerModelsSheet.h"

#include <QObject>

#include <memory>

namespace vesmar {

// The sheets of the Models pane that add a server, change a saved server's models and
// assign models to languages: at most one of each, made when asked for and dropped when it
// closes (answers still under way go with it).
class ModelsPaneSheets : public QObject {
    Q_OBJECT
    // Without a connection and a key store no server can be asked or saved.
    Q_PROPERTY(bool canAddServers READ canAddServers CONSTANT)
    Q_PROPERTY(vesmar::AddServerSheet* addServer READ addServer NOTIFY addServerChanged)
    Q_PROPERTY(vesmar::ServerModelsSheet* serverModels READ serverModels NOTIFY serverModelsChanged)
    Q_PROPERTY(vesmar::LanguageAssignmentSheet* languages READ languages NOTIFY languagesChanged)

public:
    ModelsPaneSheets(AppSettings& settings, std::shared_ptr<const ModelServerConnection> connection,
                     std::shared_ptr<ServerKeyStore> keys, QObject* parent = nullptr);

    bool canAddServers() const { return connection_ && keys_; }
    AddServerSheet* addServer() const { return addServer_; }
    ServerModelsSheet* serverModels() const { return serverModels_; }
    LanguageAssignmentSheet* languages() const { return languages_; }

    // Each replaces a sheet of its kind that is still open.
    AddServerSheet* openAddServer();
    // A server that is not saved opens nothing.
    ServerModelsSheet* openServerModels(const QString& serverID);
    // Only the final and extracts roles have languages of their own.
    LanguageAssignmentSheet* openLanguages(ModelRole role);
    // Drops every open sheet.
    void closeAll();

Q_SIGNALS:
    void addServerChanged();
    void serverModelsChanged();
    void languagesChanged();

private:
    template <class Sheet>
    void hold(Sheet*& slot, Sheet* sheet, void (ModelsPaneSheets::*notify)());
    template <class Sheet>
    void close(Sheet*& slot, void (ModelsPaneSheets::*notify)());

    AppSettings& settings_;
    std::shared_ptr<const ModelServerConnection> connection_;
    std::shared_ptr<ServerKeyStore> keys_;
    AddServerSheet* addServer_ = nullptr;
    ServerModelsSheet* serverModels_ = nullptr;
    LanguageAssignmentSheet* languages_ = nullptr;
};

} // namespace vesmar
