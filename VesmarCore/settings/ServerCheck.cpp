#include "ServerCheck.h"

#include "base/Log.h"
#include "base/Tasks.h"

#include <QtConcurrent>

namespace vesmar::ServerCheck {

std::expected<std::optional<QString>, ModelServerError> storedKey(const ModelServer& server, const ServerKeyStore& keys)
{
    if (!server.hasKey)
        return std::optional<QString>();
    const auto key = keys.key(server.id);
    if (!key) {
        qCWarning(coreLog, "A server's key does not read from the Keychain: %s",
                  qUtf8Printable(logPrivate(describe(key.error()))));
        return std::unexpected(ModelServerError::keyUnreadable());
    }
    if (!*key || (*key)->trimmed().isEmpty())
        return std::unexpected(ModelServerError::keyMissing());
    // Untrimmed: the connection trims it when it builds its header.
    return *key;
}

QFuture<ModelServerResult<QStringList>> listNames(const ModelServer& server,
                                                  std::shared_ptr<const ModelServerConnection> connection,
                                                  std::shared_ptr<const ServerKeyStore> keys)
{
    using Result = ModelServerResult<QStringList>;
    // The key is read on the pool; the request it gives only starts the transfer.
    return continueWith(QtConcurrent::run([server, keys] { return storedKey(server, *keys); }),
                        [address = server.address, connection](std::expected<std::optional<QString>, ModelServerError> key) {
                            if (!key)
                                return readyFuture(Result(std::unexpect, std::in_place_index<0>, key.error()));
                            return connection->listModels(address, *key);
                        });
}

QFuture<std::expected<Answer, ModelServerFailure>> check(const ModelServer& server, const QList<ServerModel>& saved,
                                                         std::shared_ptr<const ModelServerConnection> connection,
                                                         std::shared_ptr<const ServerKeyStore> keys)
{
    return continueWith(
        listNames(server, std::move(connection), std::move(keys)),
        [saved](ModelServerResult<QStringList> names) -> std::expected<Answer, ModelServerFailure> {
            if (!names)
                return std::unexpected(names.error());
            Answer answer;
            for (const ListedModel& row : ListedModel::list(*names, saved)) {
                if (row.listed)
                    ++answer.listed;
                else
                    answer.missing.append(row.name);
            }
            return answer;
        });
}

} // namespace vesmar::ServerCheck
