#pragma once

#include "meetings/TranscriptTypes.h"
#include "network/GatedTransport.h"
#include "network/ModelServerError.h"
#include "settings/ModelServer.h"
#include "settings/ServerKeyStore.h"

#include <QList>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <variant>

namespace vesmar {

// What sending a recording for its transcript can end with: the call's failure, or a recording
// that does not read.
using TranscriptionFailure = std::variant<ModelServerError, NetworkRefusal, CancellationError, PosixError>;
ErrorIdentity errorIdentity(const TranscriptionFailure& failure);
template <class T>
using TranscriptionResult = std::expected<T, TranscriptionFailure>;

class ModelServerConnection {
public:
    virtual ~ModelServerConnection() = default;
    // The key is passed in so a server can be listed before it is saved.
    virtual QFuture<ModelServerResult<QStringList>> listModels(const QUrl& address, const std::optional<QString>& key,
                                                               CancellationToken token = {}) const = 0;
    virtual QFuture<TranscriptionResult<QList<Segment>>> transcribe(const QString& recording,
                                                                    TranscriptLanguage language,
                                                                    const ServerTarget& target,
                                                                    CancellationToken token = {}) const = 0;
};

// A chat's answer as the server gave it; its client decides what an answer cut off means.
struct ChatAnswer {
    QString text;
    bool cutOff = false; // the model stopped at its output limit
    friend bool operator==(const ChatAnswer&, const ChatAnswer&) = default;
};

class ModelServerChat {
public:
    virtual ~ModelServerChat() = default;
    virtual QFuture<ModelServerResult<ChatAnswer>> chat(const QString& system, const QString& user,
                                                     const ServerTarget& target, CancellationToken token = {}) const = 0;
};

// The client of OpenAI-compatible model servers and of Ollama's chat.
class OpenAICompatibleConnection final : public ModelServerConnection, public ModelServerChat {
public:
    using ReadFile = std::function<std::expected<QByteArray, PosixError>(const QString& path)>;

    // Time limits of the three requests, each for the quiet and for the whole request; tests
    // shorten them.
    struct Timeouts {
        static Timeouts standard() { return {}; }
        std::chrono::milliseconds models = std::chrono::seconds(60);
        std::chrono::milliseconds chat = std::chrono::seconds(900);
        std::chrono::milliseconds transcription = std::chrono::seconds(3600);
    };

    OpenAICompatibleConnection(std::shared_ptr<NetworkGate> gate, std::shared_ptr<ServerKeyStore> keys);
    OpenAICompatibleConnection(GatedTransport transport, std::shared_ptr<ServerKeyStore> keys, ReadFile readFile,
                               Timeouts timeouts = Timeouts::standard());

    QFuture<ModelServerResult<QStringList>> listModels(const QUrl& address, const std::optional<QString>& key,
                                                       CancellationToken token = {}) const override;
    QFuture<TranscriptionResult<QList<Segment>>> transcribe(const QString& recording, TranscriptLanguage language,
                                                            const ServerTarget& target,
                                                            CancellationToken token = {}) const override;
    QFuture<ModelServerResult<ChatAnswer>> chat(const QString& system, const QString& user, const ServerTarget& target,
                                                CancellationToken token = {}) const override;

    // The key of a target's server, when it is saved with one.
    std::expected<std::optional<QString>, ModelServerError> serverKey(const ServerTarget& target) const;

    // Answer readers, also for tests.
    static ModelServerResult<QStringList> readModels(const QByteArray& body);
    static ModelServerResult<QList<Segment>> readTranscription(const QByteArray& body);
    static ModelServerResult<ChatAnswer> readChat(const QByteArray& body);
    static ModelServerResult<ChatAnswer> readOllamaChat(const QByteArray& body);

    static ReadFile readWholeFile();

private:
    ModelServerResult<ChatAnswer> ollamaChat(const QString& system, const QString& user, const ServerTarget& target,
                                             const CancellationToken& token) const;

    GatedTransport transport_;
    std::shared_ptr<ServerKeyStore> keys_;
    ReadFile readFile_;
    Timeouts timeouts_;
};

} // namespace vesmar
