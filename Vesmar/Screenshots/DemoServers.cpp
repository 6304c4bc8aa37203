/*
 * Supplies the model servers, models and check results that the screenshots show, as constants or
 * through the application's own factories, without contacting a server. The ids "ollama", "office"
 * and "cloud" tie the parts together: saveDemoServers stores servers and keys under them, the
 * relabelling functions find servers by them, and demoServerChecks keys its results with them. The
 * lab server stands apart: it is used for the add-server form and the offline gate and is not
 * saved. Factories that refuse a value turn into a step failure, so a bad demo value stops the run
 * with a text.
 */
#include "Screenshots/DemoServers.h"

#include "Screenshots/ScreenshotStage.h"

#include "Screenshots/DemoValues.h"
#include "base/Json.h"

#include "network/NetworkGate.h"
#include "network/NetworkRequest.h"
#include "settings/AppSettings.h"
#include "settings/ServerKeyStore.h"
#include "settings/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesmar::Screenshots {
namespace {

// Never a real key: the key store answers it, nothing sends it.
const QString kDemoKey = QStringLiteral("demo-k3");

// The failure text blames the address whatever made the factory refuse. Both callers here pass an
// address that is not on this machine.
std::expected<OffMacModel, ScreenshotFailure> offMacModel(const QString& name, OffMacPlace place, const QString& label,
                                                          const QUrl& address)
{
    if (auto model = OffMacModel::make(name, place, label, address))
        return *model;
    return unexpected(address.toString() + QStringLiteral(" is on this Mac"));
}

// One row of the table in saveDemoServers. The listed count is stored as given and may exceed the
// number of models: the cloud row lists 12 and saves one.
struct DemoServer {
    QString id;
    QUrl address;
    OffMacPlace place;
    QString label;
    bool hasKey;
    int listed;
    QList<std::pair<QString, ModelKind>> models;
};

} // namespace

// The .example domain is reserved, so this name belongs to no real host.
QUrl officeServerAddress()
{
    return QUrl(QStringLiteral("https://ai.biuro-nowak.example/v1"));
}

QUrl cloudServerAddress()
{
    return QUrl(QStringLiteral("https://api.chmura-modeli.example/v1"));
}

QUrl labServerAddress()
{
    return QUrl(QStringLiteral("http://192.168.10.24:8080/v1"));
}

QUrl localServerAddress()
{
    return QUrl(QStringLiteral("http://localhost:11434"));
}

// The model name also appears among the office server's saved models and in its check result, so
// rename it in all three. The label is a literal, not read from the settings, so relabelling the
// server does not change it.
std::expected<OffMacModel, ScreenshotFailure> officeModel()
{
    return offMacModel(QStringLiteral("gpt-oss:120b"), OffMacPlace::ownServer, QStringLiteral("serwer w biurze"),
                       officeServerAddress());
}

std::expected<OffMacModel, ScreenshotFailure> cloudModel(const QString& label)
{
    return offMacModel(QStringLiteral("model-large"), OffMacPlace::cloud, label, cloudServerAddress());
}

std::expected<SendRequest, ScreenshotFailure> demoSendRequest(const OffMacModel& model, const QString& extract)
{
    // A null and an empty extract both select the recording. Each branch is wrapped in Payload
    // because the two alternatives have different types and the conditional needs a common one.
    const SendRequest::Payload payload = extract.isEmpty() ? SendRequest::Payload(SendRequest::Recording{})
                                                           : SendRequest::Payload(SendRequest::TranscriptText{extract});
    // The length is in seconds: 3120 / 60 = 52 minutes.
    if (auto request = SendRequest::make(model, payload, 3120.0))
        return *request;
    return unexpected(QStringLiteral("the length does not read"));
}

// These are the labels saveDemoServers stores, so calling this after the English version brings
// back the saved state. The local server keeps its one label in both languages.
void namePlacesPolish(AppSettings& settings)
{
    settings.relabelServer(QStringLiteral("office"), QStringLiteral("serwer w biurze"));
    settings.relabelServer(QStringLiteral("cloud"), QStringLiteral("chmura dostawcy"));
}

void namePlacesEnglish(AppSettings& settings)
{
    settings.relabelServer(QStringLiteral("office"), QStringLiteral("office server"));
    settings.relabelServer(QStringLiteral("cloud"), QStringLiteral("provider’s cloud"));
}

// Nothing is awaited here; it is a coroutine because step actions return a MainTask. The stage's
// settings must exist by the time it runs.
MainTask<StepResult> placesInEnglish(Stage& stage)
{
    namePlacesEnglish(*stage.settings);
    co_return StepResult{};
}

MainTask<StepResult> placesInPolish(Stage& stage)
{
    namePlacesPolish(*stage.settings);
    co_return StepResult{};
}

StepResult saveDemoServers(AppSettings& settings, ServerKeyStore& keys)
{
    const DemoServer servers[] = {
        {QStringLiteral("ollama"), localServerAddress(), OffMacPlace::ownServer, QStringLiteral("Ollama"), false, 4,
         {{QStringLiteral("qwen3:14b"), ModelKind::language}}},
        {QStringLiteral("office"), officeServerAddress(), OffMacPlace::ownServer, QStringLiteral("serwer w biurze"), true, 2,
         {{QStringLiteral("whisper-large-v3"), ModelKind::speech}, {QStringLiteral("gpt-oss:120b"), ModelKind::language}}},
        {QStringLiteral("cloud"), cloudServerAddress(), OffMacPlace::cloud, QStringLiteral("chmura dostawcy"), true, 12,
         {{QStringLiteral("model-large"), ModelKind::language}}},
    };
    for (const DemoServer& demo : servers) {
        // The key is stored before the server that claims to have one, so a key store failure
        // cannot leave a newly saved server without its key.
        if (demo.hasKey)
            if (auto stored = keys.setKey(kDemoKey, demo.id); !stored)
                return std::unexpected(ScreenshotFailure::of(stored.error()));
        const auto server = ModelServer::make(demo.id, demo.address, demo.place, demo.label, demo.hasKey, demo.listed, false);
        if (!server)
            return unexpected(QStringLiteral("not a server: ") + demo.address.toString());
        // The models are all built before the save, so a refused model leaves this server unsaved,
        // while the servers before it stay saved.
        QList<ServerModel> models;
        for (const auto& [name, kind] : demo.models) {
            const auto model = ServerModel::make(demo.id, name, kind);
            if (!model)
                return unexpected(QStringLiteral("not a model"));
            models.append(*model);
        }
        settings.saveServer(*server, models);
    }
    return {};
}

QHash<QString, ServerCheckOutcome> demoServerChecks()
{
    // The local server answers with the same 4 it was saved with; the office answers with 1
    // against a saved 2.
    return {{QStringLiteral("ollama"), ServerCheck::Answer{4, {}}},
            {QStringLiteral("office"), ServerCheck::Answer{1, {QStringLiteral("gpt-oss:120b")}}},
            {QStringLiteral("cloud"), std::unexpected(ModelServerFailure(ModelServerError::unauthorized()))}};
}

AddServerState demoServerModels(const QString& label)
{
    // The key is left empty. The three model names also occur in longModelList.
    return {labServerAddress().toString(), label, OffMacPlace::ownServer, QString(),
            FoundModel::ofNewServer({QStringLiteral("mistral-small-3.2"), QStringLiteral("whisper-large-v3"),
                                     QStringLiteral("nomic-embed-text")})};
}

QStringList longModelList()
{
    return {QStringLiteral("mistral-small-3.2"), QStringLiteral("mistral-large-3"), QStringLiteral("qwen3.5-9b"),
            QStringLiteral("qwen3-coder-30b"), QStringLiteral("llama-4-scout"), QStringLiteral("gemma-4-27b"),
            QStringLiteral("phi-5-mini"), QStringLiteral("granite-4-tiny"), QStringLiteral("deepseek-v4-lite"),
            QStringLiteral("glm-5-air"), QStringLiteral("olmo-3-32b"), QStringLiteral("whisper-large-v3"),
            QStringLiteral("whisper-turbo"), QStringLiteral("parakeet-tdt-0.6b"), QStringLiteral("nomic-embed-text"),
            QStringLiteral("text-embedding-3-small"), QStringLiteral("bge-reranker-v2"), QStringLiteral("kokoro-tts")};
}

QList<OllamaModel> demoOllamaModels()
{
    // Four entries, matching the count of 4 that saveDemoServers and demoServerChecks give the
    // local server. The first is also the model saved for it.
    return {{QStringLiteral("qwen3:14b"), 9'276'198'565, false},
            {QStringLiteral("gemma3:12b"), 8'149'190'253, false},
            {QStringLiteral("nomic-embed-text:latest"), 274'302'450, false},
            {QStringLiteral("gpt-oss:120b-cloud"), 384, true}};
}

// Works by encoding the choices, adding one entry that cannot be read, and letting a new
// AppSettings load the result from memory. The caller's choices and the real stored defaults are
// not touched.
std::expected<std::shared_ptr<AppSettings>, ScreenshotFailure> setAsideSavedModels(const ModelChoices& choices,
                                                                                   const Clock& clock,
                                                                                   const QString& work)
{
    const std::optional<QString> encoded = choices.jsonText();
    // Choices that give no text are turned into a parse error, so both cases end in the same
    // failure below.
    auto decoded = encoded ? json::parseObject(encoded->toUtf8()) : std::unexpected(json::ParseError{});
    if (!decoded)
        return unexpected(QStringLiteral("the saved models do not encode"));
    QJsonObject stored = std::move(*decoded);
    // Its id is no text and everything else is missing: no reader makes a server of it.
    QJsonArray servers = stored.value(QStringLiteral("servers")).toArray();
    // toArray gave a copy, empty if the key was absent, so the extended array has to be put back
    // into the object.
    servers.append(QJsonObject{{QStringLiteral("id"), 7}});
    stored[QStringLiteral("servers")] = servers;

    auto defaults = std::make_shared<MemoryDefaults>();
    // Both values go in before AppSettings is constructed, so that it finds them as it would at
    // application start.
    defaults->setString(AppSettings::modelChoicesKey,
                        QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    defaults->setString(AppSettings::offlineModeKey, QStringLiteral("false"));
    auto settings = std::make_shared<AppSettings>(defaults, demoFolders(work), nullptr, clock);
    settings->setSystemLanguages({QStringLiteral("pl-PL"), QStringLiteral("en-GB")});
    // Confirms that the bad entry had its effect; without this a shot could be taken with no
    // notice in it.
    if (!settings->modelChoicesSetAside())
        return unexpected(QStringLiteral("the saved models were not set aside"));
    return settings;
}

std::expected<void, ModelServerFailure> checkOfflineGate()
{
    const NetworkGate gate(true, NetworkGate::LibraryLocks{});
    NetworkRequest request;
    request.url = labServerAddress();
    // The gate is asked but no request is sent. A refusal comes back as the error, and a plain
    // value means the request was let through, so a caller that wants the refusal reads error().
    if (auto allowed = gate.check(request, NetworkPurpose::modelRequest); !allowed)
        return std::unexpected(ModelServerFailure(allowed.error()));
    return {};
}

} // namespace vesmar::Screenshots
