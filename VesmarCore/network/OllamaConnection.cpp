#include "OllamaConnection.h"

#include "base/Log.h"
#include "network/AnswerDecoding.h"
#include "network/ServerCall.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

namespace vesmar {

using namespace answers;

ErrorIdentity errorIdentity(const OllamaPullFailure& failure)
{
    return std::visit([](const auto& f) { return errorIdentity(f); }, failure);
}

QUrl ollamaAPIURL(const QUrl& base, const QString& name)
{
    const QString host = base.host(QUrl::FullyDecoded);
    if (!host.isEmpty()) {
        QUrl url;
        url.setScheme(base.scheme());
        url.setHost(host, QUrl::DecodedMode);
        url.setPort(base.port());
        url.setPath(QStringLiteral("/api/") + name, QUrl::DecodedMode);
        if (url.isValid())
            return url;
    }
    QUrl url = base;
    QString path = base.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("api/") + name, QUrl::DecodedMode);
    return url;
}

// --- the offer

const QUrl& OllamaOffer::address()
{
    static const QUrl url(QStringLiteral("http://localhost:11434"));
    return url;
}

bool OllamaOffer::isLocalOllama(const QUrl& address)
{
    return ThisMac::isTarget(address) && address.port() == port;
}

bool OllamaOffer::shouldOffer(bool answered, const QList<ModelServer>& servers)
{
    if (answered)
        return false;
    return std::none_of(servers.begin(), servers.end(),
                        [](const ModelServer& server) { return isLocalOllama(server.address); });
}

const OllamaPinnedModel OllamaPinnedModel::pinned{QStringLiteral("qwen3.5:9b"), 7640000000, QStringLiteral("Qwen3.5-9B")};

QList<OllamaModel> OllamaDetection::localLanguageModels() const
{
    const auto* running = std::get_if<Running>(&value);
    if (!running)
        return {};
    QList<OllamaModel> models;
    for (const OllamaModel& model : running->models) {
        if (!model.isCloud && modelKind::guess(model.name) == ModelKind::language)
            models << model;
    }
    return models;
}

std::optional<double> OllamaPullProgress::fraction() const
{
    if (total <= 0)
        return std::nullopt;
    return std::min(1.0, static_cast<double>(completed) / static_cast<double>(total));
}

// --- pull lines

std::expected<bool, OllamaPullFailure> OllamaPullReader::read(const QByteArray& rawLine)
{
    const QByteArray line = rawLine.trimmed();
    if (line.isEmpty())
        return false;
    const auto fail = [](const DecodingError& e) {
        return std::unexpected(OllamaPullFailure(badAnswer(QStringLiteral("ollama pull: "), e)));
    };
    const Decoded object = decodeObject(line);
    if (!object)
        return fail(object.error());
    const auto status = member(*object, "status", false, isString);
    const auto digest = member(*object, "digest", false, isString);
    const auto total = member(*object, "total", false, isInteger);
    const auto completed = member(*object, "completed", false, isInteger);
    const auto error = member(*object, "error", false, isString);
    for (const auto* field : {&status, &digest, &total, &completed, &error}) {
        if (!*field)
            return fail(field->error());
    }
    if (*error)
        return std::unexpected(OllamaPullFailure(OllamaPullError{OllamaPullError::Ollama{(*error)->toString()}}));
    if (*status && (*status)->toString() == QLatin1String("success"))
        finished = true;
    if (*digest && *total) {
        const std::int64_t layerTotal = *json::readInteger(**total);
        if (layerTotal >= 1) {
            const std::int64_t done = *completed ? std::clamp<std::int64_t>(*json::readInteger(**completed), 0, layerTotal) : 0;
            const QString name = (*digest)->toString();
            auto layer = layers_.find(name);
            if (layer == layers_.end()) {
                if (layers_.size() >= maximumLayers || name.size() > maximumDigestLength)
                    return false;
                layer = layers_.emplace(name, std::pair<std::int64_t, std::int64_t>{0, 0}).first;
            }
            completed_ += done - layer->second.first;
            total_ += layerTotal - layer->second.second;
            layer->second = {done, layerTotal};
            return true;
        }
    }
    return false;
}

OllamaPullProgress OllamaPullReader::progress() const
{
    // Sizes come from the peer: the sums stop at the largest value instead of overflowing.
    const auto clamped = [](__int128 sum) {
        return static_cast<std::int64_t>(std::min<__int128>(sum, std::numeric_limits<std::int64_t>::max()));
    };
    return {clamped(completed_), clamped(total_)};
}

// --- the detector

QStringList OllamaDetector::installPaths() const
{
    QString homePath = home;
    if (homePath.endsWith(QLatin1Char('/')))
        homePath.chop(1);
    return {QStringLiteral("/usr/bin/ollama"), QStringLiteral("/usr/local/bin/ollama"), QStringLiteral("/usr/share/ollama"),
            homePath + QStringLiteral("/.ollama")};
}

bool OllamaDetector::isInstalled() const
{
    const QStringList paths = installPaths();
    return std::any_of(paths.begin(), paths.end(), [this](const QString& path) { return fileExists(path); });
}

std::expected<QList<OllamaModel>, ModelServerError> OllamaDetector::readModels(const QByteArray& body)
{
    const auto fail = [](const DecodingError& e) { return std::unexpected(badAnswer(QStringLiteral("ollama tags: "), e)); };
    const Decoded object = decodeObject(body);
    if (!object)
        return fail(object.error());
    const auto models = member(*object, "models", true, isArray);
    if (!models)
        return fail(models.error());
    QList<OllamaModel> read;
    for (const QJsonValue& value : (*models)->toArray()) {
        if (!value.isObject())
            return fail(DecodingError{DecodingError::typeMismatch});
        const QJsonObject entry = value.toObject();
        const auto name = member(entry, "name", true, isString);
        const auto size = member(entry, "size", false, isInteger);
        const auto remoteHost = member(entry, "remote_host", false, isString);
        const auto remoteModel = member(entry, "remote_model", false, isString);
        for (const auto* field : {&name, &size, &remoteHost, &remoteModel}) {
            if (!*field)
                return fail(field->error());
        }
        const std::int64_t bytes = *size ? std::max<std::int64_t>(0, *json::readInteger(**size)) : 0;
        read << OllamaModel{(*name)->toString().trimmed(), bytes, (*remoteHost).has_value() || (*remoteModel).has_value()};
    }
    QList<OllamaModel> kept;
    QSet<QString> seen;
    for (const OllamaModel& model : read) {
        if (!model.name.isEmpty() && !seen.contains(model.name)) {
            seen.insert(model.name);
            kept << model;
        }
    }
    return kept;
}

OllamaDetection OllamaDetector::detect() const
{
    if (!isInstalled())
        return {OllamaDetection::NotFound{}};
    const auto models = serverCall::send(
        serverCall::make("GET", ollamaAPIURL(address, QStringLiteral("tags")), std::nullopt, tagsTimeout), transport, {},
        [](const QByteArray& body) -> ModelServerResult<QList<OllamaModel>> {
            auto read = readModels(body);
            if (!read)
                return std::unexpected(read.error());
            return std::move(*read);
        });
    if (!models) {
        qCInfo(coreLog, "Ollama is installed and its port gives no list of models: %s",
               qUtf8Printable(errorLogText(models.error())));
        return {OllamaDetection::NotRunning{}};
    }
    return {OllamaDetection::Running{std::move(*models)}};
}

std::expected<void, OllamaPullFailure> OllamaDetector::pull(const QString& name, const OllamaProgressCallback& progress,
                                                            const CancellationToken& token) const
{
    // Lines come for as long as the pull runs, gigabytes long: only a quiet connection ends it.
    ModelServerCall call = NetworkRequest::get(ollamaAPIURL(address, QStringLiteral("pull")));
    call.method = QByteArrayLiteral("POST");
    call.timeout = pullTimeout;
    // Ollama fetches the model from the internet, so offline mode forbids the pull although
    // the request itself only goes to this machine.
    call.reachesTheInternet = true;
    serverCall::setJson(call, QJsonObject{{QStringLiteral("model"), name}, {QStringLiteral("stream"), true}});
    qCInfo(coreLog, "Asking Ollama to install %s", qUtf8Printable(logEscaped(name)));

    OllamaPullReader reader;
    std::optional<OllamaPullFailure> lineFailure;
    // Lines come only from a 2xx answer: once one came, Ollama was reached.
    bool answered = false;
    const auto read = serverCall::performLines(
        call, transport,
        [&](const QByteArray& line) {
            answered = true;
            auto changed = reader.read(line);
            if (!changed) {
                lineFailure = changed.error();
                return false;
            }
            if (*changed && progress)
                progress(reader.progress());
            return true;
        },
        token);
    if (lineFailure)
        return std::unexpected(*lineFailure);
    if (!read) {
        const auto* error = std::get_if<ModelServerError>(&read.error());
        if (answered && error && std::holds_alternative<ModelServerError::Unreachable>(error->value)) {
            qCInfo(coreLog, "Ollama's answer broke off before the install finished: %s",
                   qUtf8Printable(std::get<ModelServerError::Unreachable>(error->value).text));
            return std::unexpected(OllamaPullError{OllamaPullError::Cut{}});
        }
        return std::unexpected(std::visit(
            [](const auto& f) -> OllamaPullFailure {
                using F = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<F, ModelServerError> || std::is_same_v<F, NetworkRefusal> ||
                              std::is_same_v<F, CancellationError>)
                    return f;
                else
                    return ModelServerError::unreachable(errorLogText(f));
            },
            read.error()));
    }
    if (!reader.finished)
        return std::unexpected(OllamaPullError{OllamaPullError::NotFinished{}});
    qCInfo(coreLog, "Ollama installed %s", qUtf8Printable(logEscaped(name)));
    return {};
}

// --- the connection

OllamaConnection::OllamaConnection(std::shared_ptr<NetworkGate> gate, QString home)
    : detector_{GatedTransport::make(std::move(gate), NetworkPurpose::modelRequest), std::move(home),
                [](const QString& path) { return QFileInfo::exists(path); }}
{
}

QFuture<OllamaDetection> OllamaConnection::detect() const
{
    return QtConcurrent::run(networkPool(), [detector = detector_] { return detector.detect(); });
}

QFuture<std::expected<void, OllamaPullFailure>> OllamaConnection::pull(const QString& name,
                                                                       OllamaProgressCallback progress,
                                                                       CancellationToken token) const
{
    return QtConcurrent::run(networkPool(), [detector = detector_, name, progress = std::move(progress), token] {
        return detector.pull(name, progress, token);
    });
}

} // namespace vesmar
