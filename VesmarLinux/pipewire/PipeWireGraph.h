#pragma once

#include "pipewire/PipeWireObjects.h"

#include <QString>

#include <pipewire/pipewire.h>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>

namespace vesmar {

// Why no connection to the PipeWire daemon could be made: errno of the attempt.
struct PipeWireConnectFailure {
    int code = 0;
    // The daemon is there but turned us away: the nearest thing to a refused permission.
    bool refused() const;
};

// One connection to the PipeWire daemon with its own loop thread and a live copy of the
// registry (nodes, ports, clients and the default input). Calls are made with the loop's
// lock held (Locker) or from the loop thread itself; listeners run on the loop thread.
class PipeWireGraph {
public:
    enum class ObjectType { node, port, client, other };
    struct Change {
        enum class Kind { added, changed, removed };
        Kind kind = Kind::added;
        ObjectType type = ObjectType::other;
        std::uint32_t id = 0;
    };
    using Listener = std::function<void(const Change&)>;
    // The connection broke (the daemon went away).
    using ErrorHandler = std::function<void(int result, const QString& message)>;

    static std::expected<std::unique_ptr<PipeWireGraph>, PipeWireConnectFailure> connect(const QString& threadName);
    ~PipeWireGraph();
    PipeWireGraph(const PipeWireGraph&) = delete;
    PipeWireGraph& operator=(const PipeWireGraph&) = delete;

    class Locker {
    public:
        explicit Locker(PipeWireGraph& graph) : loop_(graph.loop_) { pw_thread_loop_lock(loop_); }
        ~Locker() { pw_thread_loop_unlock(loop_); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        pw_thread_loop* loop_;
    };

    pw_core* core() const { return core_; }
    pw_thread_loop* loop() const { return loop_; }
    bool hasFailed() const { return failed_; }

    // Waits (lock held) until the daemon has answered all that was asked before; false when
    // the connection failed or the limit passed.
    bool roundtrip(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Waits (lock held) until the condition holds, re-checking whenever the loop signals.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    // Wakes waitFor; from the loop thread.
    void signal();

    PipeWireSnapshot snapshot() const;
    void setListener(Listener listener) { listener_ = std::move(listener); }
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }

private:
    struct Global;
    PipeWireGraph() = default;

    static void onGlobal(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                         std::uint32_t version, const spa_dict* props);
    static void onGlobalRemove(void* data, std::uint32_t id);
    static void onCoreDone(void* data, std::uint32_t id, int seq);
    static void onCoreError(void* data, std::uint32_t id, int seq, int res, const char* message);
    static void onNodeInfo(void* data, const pw_node_info* info);
    static void onClientInfo(void* data, const pw_client_info* info);
    static int onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char* type,
                                  const char* value);
    void notify(Change::Kind kind, ObjectType type, std::uint32_t id);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    spa_hook coreListener_{};
    spa_hook registryListener_{};
    std::map<std::uint32_t, std::unique_ptr<Global>> globals_;
    QString defaultSourceName_;
    int pendingSeq_ = 0;
    int doneSeq_ = -1;
    bool failed_ = false;
    Listener listener_;
    ErrorHandler errorHandler_;
};

} // namespace vesmar
