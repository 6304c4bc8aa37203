#include "pipewire/PipeWireGraph.h"

#include "base/Json.h"
#include "base/Log.h"

#include <QJsonArray>
#include <QJsonObject>

#include <pipewire/extensions/metadata.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

namespace vesmar {

namespace {

void initialisePipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

void mergeProperties(std::map<QString, QString>& into, const spa_dict* dict)
{
    if (!dict)
        return;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict) into[text(item->key)] = text(item->value);
}

QString property(const std::map<QString, QString>& props, const char* key)
{
    auto it = props.find(QString::fromLatin1(key));
    return it == props.end() ? QString() : it->second;
}

// The default node's name from the metadata value {"name": "..."}.
QString nameInDefaultValue(const char* value)
{
    if (!value)
        return {};
    return json::parseObject(QByteArray(value)).value_or(QJsonObject()).value(QStringLiteral("name")).toString();
}

timespec deadlineAfter(pw_thread_loop* loop, std::chrono::milliseconds limit)
{
    timespec at{};
    pw_thread_loop_get_time(loop, &at, std::chrono::nanoseconds(limit).count());
    return at;
}

} // namespace

bool PipeWireConnectFailure::refused() const
{
    return code == EACCES || code == EPERM;
}

QString channelOfPortName(const QString& portName)
{
    const qsizetype underscore = portName.lastIndexOf(QLatin1Char('_'));
    return underscore < 0 ? QString() : portName.mid(underscore + 1);
}

const PipeWireNode* PipeWireSnapshot::node(std::uint32_t id) const
{
    for (const PipeWireNode& n : nodes) {
        if (n.id == id)
            return &n;
    }
    return nullptr;
}

struct PipeWireGraph::Global {
    PipeWireGraph* graph = nullptr;
    std::uint32_t id = 0;
    ObjectType type = ObjectType::other;
    std::map<QString, QString> props;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
    bool isDefaultMetadata = false;

    ~Global()
    {
        if (proxy) {
            spa_hook_remove(&listener);
            pw_proxy_destroy(proxy);
        }
    }
};

std::expected<std::unique_ptr<PipeWireGraph>, PipeWireConnectFailure> PipeWireGraph::connect(const QString& threadName)
{
    initialisePipeWire();
    std::unique_ptr<PipeWireGraph> graph(new PipeWireGraph);
    graph->loop_ = pw_thread_loop_new(threadName.toUtf8().constData(), nullptr);
    if (!graph->loop_)
        return std::unexpected(PipeWireConnectFailure{errno ? errno : ENOMEM});
    // The realtime client configuration: the data thread, which takes every captured buffer,
    // runs at realtime priority where the system grants it, so a busy machine does not make
    // it miss the graph's cycles.
    graph->context_ = pw_context_new(pw_thread_loop_get_loop(graph->loop_),
                                     pw_properties_new(PW_KEY_APP_NAME, "Vesmar", PW_KEY_CONFIG_NAME,
                                                       "client-rt.conf", nullptr),
                                     0);
    if (!graph->context_)
        return std::unexpected(PipeWireConnectFailure{errno ? errno : ENOMEM});
    if (pw_thread_loop_start(graph->loop_) < 0)
        return std::unexpected(PipeWireConnectFailure{errno ? errno : EIO});

    Locker lock(*graph);
    graph->core_ = pw_context_connect(graph->context_, nullptr, 0);
    if (!graph->core_) {
        const int code = errno ? errno : ECONNREFUSED;
        return std::unexpected(PipeWireConnectFailure{code});
    }
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = &PipeWireGraph::onCoreDone;
        e.error = &PipeWireGraph::onCoreError;
        return e;
    }();
    pw_core_add_listener(graph->core_, &graph->coreListener_, &coreEvents, graph.get());
    graph->registry_ = pw_core_get_registry(graph->core_, PW_VERSION_REGISTRY, 0);
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &PipeWireGraph::onGlobal;
        e.global_remove = &PipeWireGraph::onGlobalRemove;
        return e;
    }();
    pw_registry_add_listener(graph->registry_, &graph->registryListener_, &registryEvents, graph.get());
    // The first answer lists the globals; the second carries what binding them told.
    if (!graph->roundtrip() || !graph->roundtrip())
        return std::unexpected(PipeWireConnectFailure{graph->failed_ ? ECONNRESET : ETIMEDOUT});
    return graph;
}

PipeWireGraph::~PipeWireGraph()
{
    if (loop_) {
        pw_thread_loop_lock(loop_);
        listener_ = nullptr;
        errorHandler_ = nullptr;
        globals_.clear();
        if (registry_) {
            spa_hook_remove(&registryListener_);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        }
        if (core_) {
            spa_hook_remove(&coreListener_);
            pw_core_disconnect(core_);
        }
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
    }
    if (context_)
        pw_context_destroy(context_);
    if (loop_)
        pw_thread_loop_destroy(loop_);
}

bool PipeWireGraph::roundtrip(std::chrono::milliseconds limit)
{
    if (failed_)
        return false;
    const int seq = pw_core_sync(core_, PW_ID_CORE, pendingSeq_);
    pendingSeq_ = seq;
    return waitFor([this, seq] { return failed_ || doneSeq_ == seq; }, limit) && !failed_;
}

bool PipeWireGraph::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    timespec deadline = deadlineAfter(loop_, limit);
    while (!condition()) {
        if (pw_thread_loop_timed_wait_full(loop_, &deadline) == -ETIMEDOUT)
            return condition();
    }
    return true;
}

void PipeWireGraph::signal()
{
    pw_thread_loop_signal(loop_, false);
}

void PipeWireGraph::notify(Change::Kind kind, ObjectType type, std::uint32_t id)
{
    if (listener_)
        listener_(Change{kind, type, id});
}

void PipeWireGraph::onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                             const spa_dict* props)
{
    auto* self = static_cast<PipeWireGraph*>(data);
    auto global = std::make_unique<Global>();
    global->graph = self;
    global->id = id;
    mergeProperties(global->props, props);

    // Bound objects tell their full properties; the registry gives only a part of them.
    const auto bind = [&](std::uint32_t version, const void* events) {
        global->proxy = static_cast<pw_proxy*>(pw_registry_bind(self->registry_, id, type, version, 0));
        if (global->proxy)
            pw_proxy_add_object_listener(global->proxy, &global->listener, events, global.get());
    };
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        global->type = ObjectType::node;
        static const pw_node_events events{.version = PW_VERSION_NODE_EVENTS, .info = &PipeWireGraph::onNodeInfo,
                                           .param = nullptr};
        bind(PW_VERSION_NODE, &events);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        global->type = ObjectType::port;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        global->type = ObjectType::client;
        static const pw_client_events events{.version = PW_VERSION_CLIENT_EVENTS, .info = &PipeWireGraph::onClientInfo,
                                               .permissions = nullptr};
        bind(PW_VERSION_CLIENT, &events);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0
               && property(global->props, PW_KEY_METADATA_NAME) == QLatin1String("default")) {
        global->isDefaultMetadata = true;
        static const pw_metadata_events events{.version = PW_VERSION_METADATA_EVENTS,
                                               .property = &PipeWireGraph::onMetadataProperty};
        bind(PW_VERSION_METADATA, &events);
    } else {
        return;
    }
    const ObjectType objectType = global->type;
    self->globals_[id] = std::move(global);
    self->notify(Change::Kind::added, objectType, id);
}

void PipeWireGraph::onGlobalRemove(void* data, std::uint32_t id)
{
    auto* self = static_cast<PipeWireGraph*>(data);
    auto it = self->globals_.find(id);
    if (it == self->globals_.end())
        return;
    const ObjectType type = it->second->type;
    if (it->second->isDefaultMetadata)
        self->defaultSourceName_.clear();
    self->globals_.erase(it);
    self->notify(Change::Kind::removed, type, id);
}

void PipeWireGraph::onCoreDone(void* data, std::uint32_t id, int seq)
{
    auto* self = static_cast<PipeWireGraph*>(data);
    if (id == PW_ID_CORE) {
        self->doneSeq_ = seq;
        self->signal();
    }
}

void PipeWireGraph::onCoreError(void* data, std::uint32_t id, int, int res, const char* message)
{
    auto* self = static_cast<PipeWireGraph*>(data);
    // Only a broken connection is fatal; the daemon also reports here on requests about
    // objects that went away meanwhile.
    if (id != PW_ID_CORE || res != -EPIPE) {
        qCDebug(coreLog, "PipeWire reported an error on object %u: %d %s", id, res,
                  qUtf8Printable(logPrivate(text(message))));
        return;
    }
    self->failed_ = true;
    self->signal();
    if (self->errorHandler_)
        self->errorHandler_(res, text(message));
}

void PipeWireGraph::onNodeInfo(void* data, const pw_node_info* info)
{
    auto* global = static_cast<Global*>(data);
    if (info && (info->change_mask & PW_NODE_CHANGE_MASK_PROPS)) {
        mergeProperties(global->props, info->props);
        global->graph->notify(Change::Kind::changed, ObjectType::node, global->id);
    }
}

void PipeWireGraph::onClientInfo(void* data, const pw_client_info* info)
{
    auto* global = static_cast<Global*>(data);
    if (info && (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS)) {
        mergeProperties(global->props, info->props);
        global->graph->notify(Change::Kind::changed, ObjectType::client, global->id);
    }
}

int PipeWireGraph::onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char*,
                                      const char* value)
{
    auto* global = static_cast<Global*>(data);
    PipeWireGraph* self = global->graph;
    if (subject == PW_ID_CORE && (!key || std::strcmp(key, "default.audio.source") == 0))
        self->defaultSourceName_ = nameInDefaultValue(value);
    return 0;
}

PipeWireSnapshot PipeWireGraph::snapshot() const
{
    PipeWireSnapshot snap;
    snap.defaultSourceName = defaultSourceName_;
    auto clientProps = [this](const QString& clientId) -> const std::map<QString, QString>* {
        bool ok = false;
        const std::uint32_t id = clientId.toUInt(&ok);
        auto it = ok ? globals_.find(id) : globals_.end();
        return it != globals_.end() && it->second->type == ObjectType::client ? &it->second->props : nullptr;
    };
    for (const auto& [id, global] : globals_) {
        const auto& props = global->props;
        if (global->type == ObjectType::node) {
            PipeWireNode node;
            node.id = id;
            node.name = property(props, PW_KEY_NODE_NAME);
            node.description = property(props, PW_KEY_NODE_DESCRIPTION);
            if (node.description.isEmpty())
                node.description = property(props, PW_KEY_NODE_NICK);
            node.mediaClass = property(props, PW_KEY_MEDIA_CLASS);
            node.appName = property(props, PW_KEY_APP_NAME);
            node.appBinary = property(props, PW_KEY_APP_PROCESS_BINARY);
            node.processId = property(props, PW_KEY_APP_PROCESS_ID).toLongLong();
            if (const auto* client = clientProps(property(props, PW_KEY_CLIENT_ID))) {
                if (node.appName.isEmpty())
                    node.appName = property(*client, PW_KEY_APP_NAME);
                if (node.appBinary.isEmpty())
                    node.appBinary = property(*client, PW_KEY_APP_PROCESS_BINARY);
                if (node.processId == 0)
                    node.processId = property(*client, PW_KEY_APP_PROCESS_ID).toLongLong();
                if (node.processId == 0)
                    node.processId = property(*client, PW_KEY_SEC_PID).toLongLong();
            }
            snap.nodes.push_back(std::move(node));
        } else if (global->type == ObjectType::port) {
            PipeWirePort port;
            port.id = id;
            port.nodeId = property(props, PW_KEY_NODE_ID).toUInt();
            port.output = property(props, PW_KEY_PORT_DIRECTION) == QLatin1String("out");
            port.monitor = property(props, PW_KEY_PORT_MONITOR) == QLatin1String("true");
            port.channel = property(props, PW_KEY_AUDIO_CHANNEL);
            if (port.channel.isEmpty())
                port.channel = channelOfPortName(property(props, PW_KEY_PORT_NAME));
            snap.ports.push_back(std::move(port));
        } else if (global->type == ObjectType::client) {
            PipeWireClient client;
            client.id = id;
            client.appName = property(props, PW_KEY_APP_NAME);
            client.appBinary = property(props, PW_KEY_APP_PROCESS_BINARY);
            client.processId = property(props, PW_KEY_APP_PROCESS_ID).toLongLong();
            if (client.processId == 0)
                client.processId = property(props, PW_KEY_SEC_PID).toLongLong();
            snap.clients.push_back(std::move(client));
        }
    }
    return snap;
}

} // namespace vesmar
