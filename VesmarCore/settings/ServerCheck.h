#pragma once

#include "network/ModelServerConnection.h"
#include "settings/ModelServer.h"
#include "settings/ServerKeyStore.h"

#include <QFuture>
#include <QList>
#include <QStringList>

#include <expected>
#include <optional>

namespace vesmar {

// Asks a saved server for its model list with its stored key and compares the answer with
// the models saved from it. Keeps no state.
namespace ServerCheck {

struct Answer {
    int listed = 0;          // distinct trimmed non-blank names the server listed
    QStringList missing;     // saved models it no longer lists, in saved order
    friend bool operator==(const Answer&, const Answer&) = default;
};

// The key as stored, or none for a server without one. keyUnreadable when the store
// fails, keyMissing when the key is absent or blank.
std::expected<std::optional<QString>, ModelServerError> storedKey(const ModelServer& server, const ServerKeyStore& keys);

// The names the server lists now, asked with its stored key. The key is read on the thread
// pool with the request; a key that does not read fails as storedKey says.
QFuture<ModelServerResult<QStringList>> listNames(const ModelServer& server,
                                                  std::shared_ptr<const ModelServerConnection> connection,
                                                  std::shared_ptr<const ServerKeyStore> keys);

// Runs on the thread pool; the caller takes the answer on the main thread.
QFuture<std::expected<Answer, ModelServerFailure>> check(const ModelServer& server, const QList<ServerModel>& saved,
                                                         std::shared_ptr<const ModelServerConnection> connection,
                                                         std::shared_ptr<const ServerKeyStore> keys);

} // namespace ServerCheck

} // namespace vesmar
