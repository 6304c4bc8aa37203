#pragma once

#include "base/ErrorLog.h"
#include "extracts/ExtractsError.h"
#include "meetings/TranscriptTypes.h"
#include "network/GatedTransport.h"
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

struct ModelServerError {
    struct Unreachable {
        QString text; // "URLError <code>"
        friend bool operator==(const Unreachable&, const Unreachable&) = default;
    };
    struct Untrusted {
        QString text;
        friend bool operator==(const Untrusted&, const Untrusted&) = default;
    };
    struct Status {
        int code = 0;
        friend bool operator==(const Status&, const Status&) = default;
    };
    struct BadAnswer {
        QString text;
        friend bool operator==(const BadAnswer&, const BadAnswer&) = default;
    };
    struct PlainHTTPRefused {
        friend bool operator==(const PlainHTTPRefused&, const PlainHTTPRefused&) = default;
    };
    struct Unauthorized {
        friend bool operator==(const Unauthorized&, const Unauthorized&) = default;
    };
    struct TooLarge {
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct KeyUnreadable {
        friend bool operator==(const KeyUnreadable&, const KeyUnreadable&) = default;
    };
    struct KeyMissing {
        friend bool operator==(const KeyMissing&, const KeyMissing&) = default;
    };
    using Value = std::variant<Unreachable, Untrusted, Status, BadAnswer, PlainHTTPRefused, Unauthorized, TooLarge,
                               KeyUnreadable, KeyMissing>;
    Value value;

    static ModelServerError unreachable(QString text) { return {Unreachable{std::move(text)}}; }
    static ModelServerError untrusted(QString text) { return {Untrusted{std::move(text)}}; }
    static ModelServerError status(int code) { return {Status{code}}; }
    static ModelServerError badAnswer(QString text) { return {BadAnswer{std::move(text)}}; }
    static ModelServerError plainHTTPRefused() { return {PlainHTTPRefused{}}; }
    static ModelServerError unauthorized() { return {Unauthorized{}}; }
    static ModelServerError tooLarge() { return {TooLarge{}}; }
    static ModelServerError keyUnreadable() { return {KeyUnreadable{}}; }
    static ModelServerError keyMissing() { return {KeyMissing{}}; }
    // An answer, or a line of one, beyond the most a request reads.
    static ModelServerError answerTooLarge();

    friend bool operator==(const ModelServerError&, const ModelServerError&) = default;
};
inline ErrorIdentity errorIdentity(const ModelServerError& e)
{
    return coreErrorIdentity("Network.ModelServerError", variantErrorCode(e.value));
}

// What a call to a model server can end with: the server's error, the gate's refusal, a
// cancellation, a recording that does not read, or an extract cut off at its length limit.
using ModelServerFailure = std::variant<ModelServerError, NetworkRefusal, CancellationError, PosixError, ExtractsError>;
ErrorIdentity errorIdentity(const ModelServerFailure& failure);

template <class T>
using ModelServerResult = std::expected<T, ModelServerFailure>;

namespace ModelServerAddress {
// The server's API base ("v1" appended unless the path already ends in it) with the
// relative path's pieces appended.
QUrl apiBase(const QUrl& address, const QString& relativePath);
} // namespace ModelServerAddress

// "/api/<name>" on the base's scheme, host and port.
QUrl ollamaAPIURL(const QUrl& base, const QString& name);
// Appends the text's UTF-8 bytes and CR LF.
void multipartField(const QString& text, QByteArray& body);

class ModelServerConnection {
public:
    virtual ~ModelServerConnection() = default;
    // The key is passed in so a server can be listed before it is saved.
    virtual QFuture<ModelServerResult<QStringList>> listModels(const QUrl& address, const std::optional<QString>& key,
                                                               CancellationToken token = {}) const = 0;
    virtual QFuture<ModelServerResult<QList<Segment>>> transcribe(const QString& recording,
                                                                  TranscriptLanguage language,
                                                                  const ServerTarget& target,
                                                                  CancellationToken token = {}) const = 0;
};

class ModelServerChat {
public:
    virtual ~ModelServerChat() = default;
    virtual QFuture<ModelServerResult<QString>> chat(const QString& system, const QString& user,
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
    QFuture<ModelServerResult<QList<Segment>>> transcribe(const QString& recording, TranscriptLanguage language,
                                                          const ServerTarget& target,
                                                          CancellationToken token = {}) const override;
    QFuture<ModelServerResult<QString>> chat(const QString& system, const QString& user, const ServerTarget& target,
                                             CancellationToken token = {}) const override;

    // The "Authorization" header of a key, or none for no key or a blank one.
    static std::vector<std::pair<QByteArray, QByteArray>> authorizationHeaders(const std::optional<QString>& key);
    // The key of a target's server, when it is saved with one.
    std::expected<std::optional<QString>, ModelServerError> serverKey(const ServerTarget& target) const;
    // Sends the call and maps statuses and transport failures; blocks until the answer.
    static ModelServerResult<QByteArray> perform(const ModelServerCall& call, const GatedTransport& transport,
                                                 const CancellationToken& token = {});
    // How a transport failure reads for the model-server user.
    static ModelServerFailure mapFailure(const TransportFailure& failure);

    // Answer readers, also for tests.
    static ModelServerResult<QStringList> readModels(const QByteArray& body);
    static ModelServerResult<QList<Segment>> readTranscription(const QByteArray& body);
    static ModelServerResult<QString> readChat(const QByteArray& body);
    static ModelServerResult<QString> readOllamaChat(const QByteArray& body);

    static ReadFile readWholeFile();

private:
    ModelServerResult<QString> ollamaChat(const QString& system, const QString& user, const ServerTarget& target,
                                          const CancellationToken& token) const;

    GatedTransport transport_;
    std::shared_ptr<ServerKeyStore> keys_;
    ReadFile readFile_;
    Timeouts timeouts_;
};

// Network operations that block while they wait for an answer run on this pool, so long
// transfers hold none of the global pool's threads.
QThreadPool* networkPool();

} // namespace vesmar
