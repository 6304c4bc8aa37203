#pragma once

#include "settings/ModelServer.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace vesmar {

// The choices of one role: a default and per transcript language (by two-letter code).
struct RoleAssignment {
    std::optional<QString> defaultModel;
    QMap<QString, QString> languages;

    static RoleAssignment fromJSON(const QJsonValue& value); // never fails
    QJsonObject toJSON() const;
    friend bool operator==(const RoleAssignment&, const RoleAssignment&) = default;
};

struct ModelChoicesReadResult;

// The saved model servers, their saved models and the chosen models of the final pass and
// the extracts. A plain value: every edit changes the caller's copy.
struct ModelChoices {
    QList<ModelServer> servers;
    QList<ServerModel> models;
    RoleAssignment final;
    RoleAssignment extracts;

    using ReadResult = ModelChoicesReadResult;
    // No text gives the empty choices. Entries that do not read are skipped and counted.
    static ReadResult read(const std::optional<QString>& text);
    // Compact JSON with sorted keys; none when it cannot be written (logged).
    std::optional<QString> jsonText() const;
    QJsonObject toJSON() const;

    const ModelServer* server(const QString& id) const;
    QList<ServerModel> modelsOf(const QString& serverID) const;
    std::optional<ServerTarget> serverTarget(const QString& modelID) const;
    RoleAssignment assignment(ModelRole role) const;
    RoleAssignment* mutableAssignment(ModelRole role);
    bool usesBuiltInExtracts() const;

    void addServer(const ModelServer& server, const QList<ServerModel>& models);
    void removeServer(const QString& id);
    void relabelServer(const QString& id, const QString& label);
    // False when no saved server has the id or the count is the one kept.
    bool setListedCount(const QString& id, int listedCount);
    bool replaceServerModels(const QList<ServerModel>& models, const QString& serverID, int listedCount);
    std::optional<ServerModel> saveOllamaModel(const QString& modelName, const QStringList& listedNames,
                                               const QString& newServerID);
    void dropUnsavedChoices();

    // The model that does the role now: the language's choice, then the role's default,
    // then the built-in model. Never fails.
    ChosenModel chosenModel(ModelRole role, const std::optional<QString>& languageCode, bool offlineMode,
                            FinalModel finalModel) const;
    bool isUsable(const QString& choiceID, ModelRole role, bool offlineMode) const;

    friend bool operator==(const ModelChoices&, const ModelChoices&) = default;

private:
    std::optional<ChosenModel> usable(const QString& choiceID, ModelRole role, bool offlineMode) const;
};

struct ModelChoicesReadResult {
    std::optional<ModelChoices> choices; // none when the text does not read at all
    int skipped = 0;
};

// The notice that the stored choices did not all read and were copied aside.
struct ModelChoicesSetAside {
    QString key;
    bool nothingRead = false;

    // "none" or "some", a colon, the key.
    QString storedText() const;
    static std::optional<ModelChoicesSetAside> read(const std::optional<QString>& text);

    friend bool operator==(const ModelChoicesSetAside&, const ModelChoicesSetAside&) = default;
};

} // namespace vesmar
