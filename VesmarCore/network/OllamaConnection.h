#pragma once

#include "network/GatedTransport.h"
#include "network/ModelServerError.h"
#include "settings/ModelServer.h"

#include <QFuture>
#include <QList>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace vesmar {

// "/api/<name>" on the base's scheme, host and port.
QUrl ollamaAPIURL(const QUrl& base, const QString& name);

namespace OllamaOffer {
const QUrl& address(); // http://localhost:11434
inline constexpr int port = 11434;
inline const QString label = QStringLiteral("Ollama");

// No user or password, a host on this machine and the explicit port 11434.
bool isLocalOllama(const QUrl& address);
bool shouldOffer(bool answered, const QList<ModelServer>& servers);
} // namespace OllamaOffer

struct OllamaModel {
    QString name;
    std::int64_t bytes = 0;
    bool isCloud = false; // a remote host or a remote model
    friend bool operator==(const OllamaModel&, const OllamaModel&) = default;
};

struct OllamaDetection {
    struct Running {
        QList<OllamaModel> models;
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct NotFound {
        friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    struct NotRunning {
        friend bool operator==(const NotRunning&, const NotRunning&) = default;
    };
    std::variant<Running, NotFound, NotRunning> value;

    // The models of this machine that can write extracts.
    QList<OllamaModel> localLanguageModels() const;
    friend bool operator==(const OllamaDetection&, const OllamaDetection&) = default;
};

struct OllamaPinnedModel {
    QString name;
    std::int64_t bytes = 0;
    QString displayName;
    static const OllamaPinnedModel pinned;
    friend bool operator==(const OllamaPinnedModel&, const OllamaPinnedModel&) = default;
};

struct OllamaPullProgress {
    std::int64_t completed = 0;
    std::int64_t total = 0;
    std::optional<double> fraction() const;
    friend bool operator==(const OllamaPullProgress&, const OllamaPullProgress&) = default;
};

struct OllamaPullError {
    struct Ollama {
        QString text; // Ollama's own
        friend bool operator==(const Ollama&, const Ollama&) = default;
    };
    struct NotFinished {
        friend bool operator==(const NotFinished&, const NotFinished&) = default;
    };
    // Ollama answered, then its stream broke off before it reported success.
    struct Cut {
        friend bool operator==(const Cut&, const Cut&) = default;
    };
    std::variant<Ollama, NotFinished, Cut> value;
    friend bool operator==(const OllamaPullError&, const OllamaPullError&) = default;
};
inline ErrorIdentity errorIdentity(const OllamaPullError& e)
{
    return coreErrorIdentity("Network.OllamaPullError", variantErrorCode(e.value));
}

using OllamaPullFailure = std::variant<OllamaPullError, ModelServerError, NetworkRefusal, CancellationError>;
ErrorIdentity errorIdentity(const OllamaPullFailure& failure);

// The progress of one pull over its layers. A model has a handful of layers, so what is kept
// is bounded: a stream that names more than maximumLayers of them, or a digest longer than
// maximumDigestLength, has the rest left out of the sums. The sums follow each line, so a line
// costs the same however many layers came before it.
class OllamaPullReader {
public:
    static constexpr std::size_t maximumLayers = 256;
    static constexpr qsizetype maximumDigestLength = 256;

    bool finished = false;

    // Whether the line changed the progress.
    std::expected<bool, OllamaPullFailure> read(const QByteArray& line);
    OllamaPullProgress progress() const;
    std::size_t layerCount() const { return layers_.size(); }

private:
    std::map<QString, std::pair<std::int64_t, std::int64_t>> layers_; // digest -> (completed, total)
    // Wide enough for every kept layer at the largest size a line can give.
    __int128 completed_ = 0;
    __int128 total_ = 0;
};

using OllamaProgressCallback = std::function<void(const OllamaPullProgress&)>;

class OllamaService {
public:
    virtual ~OllamaService() = default;
    virtual QFuture<OllamaDetection> detect() const = 0;
    // The callback runs on the thread that reads the answer, not on the main thread.
    virtual QFuture<std::expected<void, OllamaPullFailure>> pull(const QString& name, OllamaProgressCallback progress,
                                                                 CancellationToken token = {}) const = 0;
};

struct OllamaDetector {
    GatedTransport transport;
    QString home;
    std::function<bool(const QString& path)> fileExists;
    // Where the local server answers; tests point it at their own peer.
    QUrl address = OllamaOffer::address();
    std::chrono::milliseconds tagsTimeout = std::chrono::seconds(3);
    std::chrono::milliseconds pullTimeout = std::chrono::seconds(300);

    QStringList installPaths() const;
    bool isInstalled() const;
    // Blocks until the server answered or the time-out passed.
    OllamaDetection detect() const;
    std::expected<void, OllamaPullFailure> pull(const QString& name, const OllamaProgressCallback& progress,
                                                const CancellationToken& token) const;
    static std::expected<QList<OllamaModel>, ModelServerError> readModels(const QByteArray& body);
};

class OllamaConnection final : public OllamaService {
public:
    OllamaConnection(std::shared_ptr<NetworkGate> gate, QString home);
    explicit OllamaConnection(OllamaDetector detector) : detector_(std::move(detector)) {}

    QFuture<OllamaDetection> detect() const override;
    QFuture<std::expected<void, OllamaPullFailure>> pull(const QString& name, OllamaProgressCallback progress,
                                                         CancellationToken token = {}) const override;
    const OllamaDetector& detector() const { return detector_; }

private:
    OllamaDetector detector_;
};

} // namespace vesmar
