#pragma once

#include "finalpass/FinalModel.h"
#include "meetings/MeetingRecord.h"
#include "network/OffMacModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <expected>
#include <optional>
#include <variant>

namespace vesmar {

// The three jobs that need a model.
enum class ModelRole { live, final, extracts };
inline constexpr std::array<ModelRole, 3> kAllModelRoles{ModelRole::live, ModelRole::final, ModelRole::extracts};
QString rawValue(ModelRole role);
std::optional<ModelRole> modelRoleFromRaw(const QString& raw);

enum class ModelKind { speech, language };
inline constexpr std::array<ModelKind, 2> kAllModelKinds{ModelKind::speech, ModelKind::language};
QString rawValue(ModelKind kind);
std::optional<ModelKind> modelKindFromRaw(const QString& raw);
// The kind a server model needs for the role.
ModelKind kindFor(ModelRole role);
namespace modelKind {
// The kind guessed from a model's name; none for a model that serves no role.
std::optional<ModelKind> guess(const QString& name);
} // namespace modelKind

// Models the application runs on this machine, one role each.
enum class BuiltInModel { parakeetV3, whisperLargeV3, whisperTurbo, extractsDefault };
inline constexpr std::array<BuiltInModel, 4> kAllBuiltInModels{
    BuiltInModel::parakeetV3, BuiltInModel::whisperLargeV3, BuiltInModel::whisperTurbo, BuiltInModel::extractsDefault};
namespace builtInModel {
QString rawValue(BuiltInModel model);
std::optional<BuiltInModel> fromRaw(const QString& raw);
// "builtin:" and the raw value.
QString id(BuiltInModel model);
// Exact match of a choice identifier.
std::optional<BuiltInModel> fromID(const QString& id);
ModelRole role(BuiltInModel model);
std::optional<FinalModel> finalModel(BuiltInModel model);
BuiltInModel forFinalModel(FinalModel model);
} // namespace builtInModel

// A saved model server. Made only through make or changed, which apply the checks.
struct ModelServer {
    QString id;
    QUrl address;
    OffMacPlace place = OffMacPlace::ownServer;
    QString label;
    bool hasKey = false;
    int listed = 0;
    bool isOllama = false;

    static std::optional<ModelServer> make(const QString& id, const QUrl& address, OffMacPlace place,
                                           const QString& label, bool hasKey, int listed, bool isOllama);
    struct Changes {
        std::optional<QString> label;
        std::optional<int> listed;
        std::optional<bool> isOllama;
    };
    std::optional<ModelServer> changed(const Changes& changes) const;
    // No user, no password, and the host is this machine.
    bool isOnThisMac() const;

    enum class DecodeError { missingOrMistyped = 1, notAServer };
    static std::expected<ModelServer, DecodeError> fromJSON(const QJsonValue& value);
    QJsonObject toJSON() const;

    friend bool operator==(const ModelServer&, const ModelServer&) = default;
};

// A saved model of a saved server.
struct ServerModel {
    QString serverID;
    QString name;
    ModelKind kind = ModelKind::language;

    static std::optional<ServerModel> make(const QString& serverID, const QString& name, ModelKind kind);
    // serverID "/" name: also its choice identifier.
    QString id() const { return serverID + QLatin1Char('/') + name; }

    enum class DecodeError { missingOrMistyped = 1, notAModel };
    static std::expected<ServerModel, DecodeError> fromJSON(const QJsonValue& value);
    QJsonObject toJSON() const;

    friend bool operator==(const ServerModel&, const ServerModel&) = default;
};

// One row of a server's model list in the settings.
struct ListedModel {
    QString name;
    std::optional<ServerModel> saved;
    bool listed = false;

    // The names the server listed (trimmed, blanks dropped, first of equal names), then
    // the saved models it did not list.
    static QList<ListedModel> list(const QStringList& names, const QList<ServerModel>& saved);

    friend bool operator==(const ListedModel&, const ListedModel&) = default;
};

struct ServerTarget {
    ServerModel model;
    ModelServer server;

    // None for a model on this machine or one whose address or texts do not pass.
    std::optional<OffMacModel> offMacModel() const;
    // The model description written into a meeting's record; place and address only for
    // a model off this machine.
    MeetingRecord::Model recordModel() const;

    friend bool operator==(const ServerTarget&, const ServerTarget&) = default;
};

// The model that will do a role.
struct ChosenModel {
    std::variant<BuiltInModel, ServerTarget> value;

    QString id() const;
    friend bool operator==(const ChosenModel&, const ChosenModel&) = default;
};

// What the final pass of a meeting will use.
struct FinalChoice {
    FinalModel model = FinalModel::largeV3;
    std::optional<ServerTarget> server;

    friend bool operator==(const FinalChoice&, const FinalChoice&) = default;
};

} // namespace vesmar
