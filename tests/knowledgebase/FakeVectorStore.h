#pragma once

#include "support/TestSupport.h"

#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesmar::test {

// A vector-store server on 127.0.0.1 that records every raw request and answers like a
// small OpenAI-compatible store unless a test scripts the next answer of a kind.
class FakeVectorStore {
public:
    enum class Kind { listStores, createStore, getStore, upload, attach, status, update, remove, deleteFile, other };

    struct Request {
        Kind kind = Kind::other;
        std::string method;
        std::string target; // as sent, percent-encoding included
        std::map<std::string, std::string> headers;
        std::string body;
        std::string header(const std::string& name) const;
    };
    struct Answer {
        int status = 200;
        std::string body;
        std::chrono::milliseconds delay{0};
    };

    FakeVectorStore();
    ~FakeVectorStore();

    QUrl address() const; // "http://127.0.0.1:<port>"
    // The next answer to a request of this kind, in the order given.
    void script(Kind kind, Answer answer);
    // Status texts the next status requests answer, in order ("completed" when none).
    void scriptStatuses(std::vector<std::string> statuses);
    // Holds the next request of this kind on the server's thread, before it is recorded or
    // answered, until release(): the client waits in that request while its test sets the
    // answer. One at a time; the hold ends by itself after kHoldLimit.
    void holdNext(Kind kind);
    bool waitUntilHeld(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    void release();

    std::vector<Request> requests() const;
    std::vector<Request> requests(Kind kind) const;
    size_t count(Kind kind) const { return requests(kind).size(); }
    void clearRequests();
    // Files uploaded and not deleted, and the files attached to a store and not removed.
    std::set<std::string> files() const;
    std::set<std::string> attached() const;

private:
    Answer answer(Request& request);

    mutable std::mutex mutex_;
    std::condition_variable holdChanged_;
    std::optional<Kind> holdNext_;
    bool held_ = false;
    std::vector<Request> requests_;
    std::map<Kind, std::deque<Answer>> scripted_;
    std::deque<std::string> statuses_;
    std::set<std::string> files_;
    std::set<std::string> attached_;
    int nextFile_ = 1;
    LoopbackServer server_;
};

} // namespace vesmar::test
