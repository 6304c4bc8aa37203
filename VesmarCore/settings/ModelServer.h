#pragma once

#include "network/OffMacModel.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vesmar {

// What a server model is for.
enum class ModelKind { speech, language };

namespace modelKind {
// The kind guessed from a model's name; nothing for a model of no use here.
std::optional<ModelKind> guess(const QString& name);
} // namespace modelKind

// A saved model server. Its key, when it has one, is in the key store under its id.
struct ModelServer {
    QString id;
    QUrl address;
    OffMacPlace place = OffMacPlace::ownServer;
    QString label;
    bool hasKey = false;
    int listed = 0;
    bool isOllama = false;
    friend bool operator==(const ModelServer&, const ModelServer&) = default;
};

// A saved model of a saved server.
struct ServerModel {
    QString serverID;
    QString name;
    ModelKind kind = ModelKind::language;
    friend bool operator==(const ServerModel&, const ServerModel&) = default;
};

struct ServerTarget {
    ServerModel model;
    ModelServer server;
    friend bool operator==(const ServerTarget&, const ServerTarget&) = default;
};

} // namespace vesmar
