/*
 * Runs a loopback HTTP server that turns each GET, POST or DELETE into a Request, sorts it into a
 * Kind by path and method, and answers it from the scripted queue of that kind or else from a
 * small in-memory store. Handlers run on the server's side while a test calls the public methods,
 * so the state they share is guarded by mutex_. A request passes through record, then answer(),
 * then the delay and the sending in respond.
 */
#include "FakeVectorStore.h"

#include <httplib.h>

#include <regex>
#include <thread>

namespace vesmar::test {

std::string FakeVectorStore::Request::header(const std::string& name) const
{
    // This map compares names by case, so "content-type" does not find a header sent as
    // "Content-Type".
    const auto found = headers.find(name);
    return found == headers.end() ? std::string("(none)") : found->second;
}

FakeVectorStore::FakeVectorStore()
{
    auto& s = server_.server();
    const auto record = [this](const httplib::Request& req, std::string body) {
        Request request;
        request.method = req.method;
        request.target = req.target;
        // A header sent more than once keeps its last value here.
        for (const auto& [name, value] : req.headers)
            request.headers[name] = value;
        // Undoes the swap made by the pre-routing handler below, so a test sees the content type
        // the client sent, boundary included.
        if (const auto original = request.headers.find("X-Recorded-Content-Type"); original != request.headers.end()) {
            request.headers["Content-Type"] = original->second;
            request.headers.erase(original);
        }
        request.body = std::move(body);
        return request;
    };
    const auto respond = [this](Request request, httplib::Response& res) {
        const Answer a = answer(request);
        // Sleeps after answer() has let go of mutex_, so the request is already recorded and other
        // calls are not blocked.
        if (a.delay.count() > 0)
            std::this_thread::sleep_for(a.delay);
        res.status = a.status;
        res.set_content(a.body, "application/json");
    };
    s.set_keep_alive_max_count(1);
    // The server would parse a multipart body away; the fake keeps its raw bytes instead.
    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // The type has to change before the body is read, because it decides how the body is
        // parsed.
        auto& request = const_cast<httplib::Request&>(req);
        const auto type = request.headers.find("Content-Type");
        // A prefix test, since the value goes on with the boundary, as in "multipart/form-data;
        // boundary=x".
        if (type != request.headers.end() && type->second.rfind("multipart/form-data", 0) == 0) {
            const std::string original = type->second;
            type->second = "application/octet-stream";
            request.headers.emplace("X-Recorded-Content-Type", original);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Captures by copy because record and respond are locals that end with the constructor, while
    // the handlers live on.
    s.Get(".*", [=](const httplib::Request& req, httplib::Response& res) { respond(record(req, req.body), res); });
    s.Delete(".*", [=](const httplib::Request& req, httplib::Response& res) { respond(record(req, req.body), res); });
    s.Post(".*", [=](const httplib::Request& req, httplib::Response& res) { respond(record(req, req.body), res); });
    server_.start();
}

FakeVectorStore::~FakeVectorStore()
{
    // Frees a handler that is still held, which would otherwise sit in its wait until kHoldLimit
    // while the server stops.
    release();
    server_.stop();
}

QUrl FakeVectorStore::address() const
{
    return QUrl(server_.baseUrl());
}

void FakeVectorStore::script(Kind kind, Answer answer)
{
    std::lock_guard lock(mutex_);
    scripted_[kind].push_back(std::move(answer));
}

void FakeVectorStore::scriptStatuses(std::vector<std::string> statuses)
{
    std::lock_guard lock(mutex_);
    // Used up only by the built-in status answer; a scripted answer for Kind::status takes none of
    // these.
    statuses_.insert(statuses_.end(), statuses.begin(), statuses.end());
}

void FakeVectorStore::holdNext(Kind kind)
{
    std::lock_guard lock(mutex_);
    holdNext_ = kind;
}

bool FakeVectorStore::waitUntilHeld(std::chrono::milliseconds limit) const
{
    return waitUntil(
        [this] {
            std::lock_guard lock(mutex_);
            return held_;
        },
        limit);
}

void FakeVectorStore::release()
{
    {
        std::lock_guard lock(mutex_);
        // Also cancels a hold that no request has reached yet.
        holdNext_.reset();
        held_ = false;
    }
    holdChanged_.notify_all();
}

std::vector<FakeVectorStore::Request> FakeVectorStore::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<FakeVectorStore::Request> FakeVectorStore::requests(Kind kind) const
{
    std::lock_guard lock(mutex_);
    std::vector<Request> result;
    for (const Request& r : requests_) {
        if (r.kind == kind)
            result.push_back(r);
    }
    return result;
}

void FakeVectorStore::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::set<std::string> FakeVectorStore::files() const
{
    std::lock_guard lock(mutex_);
    return files_;
}

std::set<std::string> FakeVectorStore::attached() const
{
    std::lock_guard lock(mutex_);
    return attached_;
}

FakeVectorStore::Answer FakeVectorStore::answer(Request& request)
{
    static const std::regex storeFiles(R"(^/v1/vector_stores/([^/]+)/files$)");
    static const std::regex storeFile(R"(^/v1/vector_stores/([^/]+)/files/([^/]+)$)");
    static const std::regex store(R"(^/v1/vector_stores/([^/]+)$)");
    static const std::regex file(R"(^/v1/files/([^/]+)$)");
    static const std::regex fileID(R"re("file_id":"([^"]*)")re");
    std::smatch m;
    // Without a '?' find gives npos and the whole target is kept; "/v1/vector_stores?limit=5"
    // becomes "/v1/vector_stores".
    const std::string path = request.target.substr(0, request.target.find('?'));
    const std::string& method = request.method;
    if (path == "/v1/vector_stores")
        request.kind = method == "GET" ? Kind::listStores : Kind::createStore;
    else if (path == "/v1/files" && method == "POST")
        request.kind = Kind::upload;
    else if (std::regex_match(path, m, storeFiles) && method == "POST")
        request.kind = Kind::attach;
    else if (std::regex_match(path, m, storeFile))
        request.kind = method == "GET" ? Kind::status : method == "POST" ? Kind::update : Kind::remove;
    else if (std::regex_match(path, m, store) && method == "GET")
        request.kind = Kind::getStore;
    else if (std::regex_match(path, m, file) && method == "DELETE")
        request.kind = Kind::deleteFile;
    // m holds the groups of the last pattern tried and is empty if that failed or none was tried.
    // For "/v1/vector_stores/vs_1/files/file-2" first is "vs_1" and second "file-2"; for
    // "/v1/files/file-2" first is the file.
    const std::string second = m.size() > 2 ? m[2].str() : std::string();
    const std::string first = m.size() > 1 ? m[1].str() : std::string();

    std::unique_lock lock(mutex_);
    if (holdNext_ == request.kind) {
        // Cleared before waiting, so a further request of this kind passes while this one is held.
        holdNext_.reset();
        held_ = true;
        // The wait gives up mutex_, so the test can script answers and other requests can be
        // served meanwhile.
        holdChanged_.wait_for(lock, kHoldLimit, [this] { return !held_; });
        // After a timeout nobody has cleared the flag, and waitUntilHeld() would go on reporting a
        // hold.
        held_ = false;
    }
    requests_.push_back(request);
    // Looked up after the hold, so an answer scripted during it applies to the held request. A
    // scripted answer leaves the store untouched: a scripted upload adds no file.
    if (auto found = scripted_.find(request.kind); found != scripted_.end() && !found->second.empty()) {
        Answer a = found->second.front();
        found->second.pop_front();
        return a;
    }
    switch (request.kind) {
    case Kind::listStores:
        return {200, R"({"data":[{"id":"vs_1","name":"Meetings","file_counts":{"total":2}}],"has_more":false})"};
    case Kind::createStore:
    case Kind::getStore:
        return {200, R"({"id":"vs_1","name":"Meetings"})"};
    case Kind::upload: {
        // Counts up from file-1 and does not reuse the number of a deleted file.
        const std::string id = "file-" + std::to_string(nextFile_++);
        files_.insert(id);
        return {200, R"({"id":")" + id + R"("})"};
    }
    case Kind::attach: {
        std::smatch f;
        std::string id;
        // A body without a file_id attaches nothing and is answered with an empty id. The store
        // named in the path plays no part.
        if (std::regex_search(request.body, f, fileID))
            attached_.insert(id = f[1].str());
        return {200, R"({"id":")" + id + R"(","object":"vector_store.file","status":"in_progress"})"};
    }
    case Kind::status: {
        if (!attached_.contains(second))
            return {404, R"({"error":{"message":"not found"}})"};
        std::string status = "completed";
        // With "in_progress" and "failed" queued, the third request gets "completed".
        if (!statuses_.empty()) {
            status = statuses_.front();
            statuses_.pop_front();
        }
        return {200, R"({"status":")" + status + R"("})"};
    }
    case Kind::update:
        return {200, "{}"};
    case Kind::remove:
        // erase gives the number removed, so a second removal gets 404. The file itself stays in
        // files_.
        if (!attached_.erase(second))
            return {404, "{}"};
        return {200, R"({"deleted":true})"};
    case Kind::deleteFile:
        // Deleting a file does not detach it: attached_ keeps its id.
        if (!files_.erase(first))
            return {404, "{}"};
        return {200, R"({"deleted":true})"};
    case Kind::other:
        break;
    }
    return {404, "{}"};
}

} // namespace vesmar::test
