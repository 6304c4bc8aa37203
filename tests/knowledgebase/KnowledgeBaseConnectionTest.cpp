/*
 * Calls the vector store client against a fake server and checks both directions: the bytes a
 * request carries, and the value or failure an answer turns into. A test scripts an answer for one
 * kind of request, makes the call, waits on its future, then reads back what the fake recorded.
 * The script has to be in place before the call, and recorded requests pile up until they are
 * cleared. The reading functions are also called directly, with no network. One gate is shared by
 * the fixture and the client's transport, so a test can switch it to offline.
 */
#include "FakeVectorStore.h"

#include "knowledgebase/KnowledgeBaseConnection.h"
#include "support/LogCapture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <regex>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;
using Kind = FakeVectorStore::Kind;

namespace {

// Turns an asynchronous call into its result so that tests read top to bottom. The expectation is
// not fatal: after 20 s it records a failure, and result() then does its own waiting for the
// future.
template <class T>
T await(QFuture<T> future)
{
    EXPECT_TRUE(waitForFuture(future, 20s));
    return future.result();
}

// Wraps the text in the same variant that error() holds, so the two compare directly. The
// conversion is Latin-1, so the expected texts should stay plain ASCII.
ModelServerFailure bad(const char* text)
{
    return ModelServerError::badAnswer(QString::fromLatin1(text));
}

struct KnowledgeBaseConnectionTest : ::testing::Test {
    // A test that needs quick time-outs passes its own; the others get the defaults.
    OpenAICompatibleKnowledgeBase client(OpenAICompatibleKnowledgeBase::Timeouts timeouts = {})
    {
        return OpenAICompatibleKnowledgeBase(GatedTransport::make(gate, NetworkPurpose::knowledgeBase), timeouts);
    }
    // Expects exactly one recorded request of this kind and returns it. The count check does not
    // stop the test, so an empty result yields a blank request and the later comparisons fail,
    // where front() on an empty vector would be undefined behaviour.
    FakeVectorStore::Request only(Kind kind)
    {
        const auto found = store.requests(kind);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? FakeVectorStore::Request{} : found.front();
    }

    // Shared ownership lets a test change the gate that the transport also uses.
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    FakeVectorStore store;
    // The blanks and the line break are deliberate: the header is expected as "Bearer sk-1", so
    // the key has to be trimmed before it is sent.
    const std::optional<QString> key = QStringLiteral(" sk-1 \n");
};

} // namespace

// Sends four calls first and then inspects each by its kind, which works because each kind is used
// once here.
TEST_F(KnowledgeBaseConnectionTest, RequestsCarryTheirMethodPathHeadersAndBody)
{
    const auto c = client();
    const QUrl address = store.address();
    // One text and one whole number, to show that the JSON keeps the type: "duration":61 goes out
    // without quotes.
    const KnowledgeBaseAttributes attributes{{"title", QString("A/B")}, {"duration", std::int64_t(61)}};
    ASSERT_TRUE(await(c.createStore("Team notes", address, key)));
    // The store id holds a blank and a slash. Both must be percent-encoded, or the slash would
    // split the id into two path segments.
    ASSERT_TRUE(await(c.attachFile("file-9", attributes, "vs 1/x", address, key)));
    // The characters ~ . _ and - are unreserved in URLs, so this file id must come through
    // unchanged. No key is given here.
    ASSERT_TRUE(await(c.updateAttributes(attributes, "f~1.a_b-c", "vs_1", address, std::nullopt)));
    // A key of blanks only must act like no key at all, with no Authorization header, and not as
    // an empty bearer token.
    ASSERT_TRUE(await(c.store("é", address, QStringLiteral("  "))));

    const auto create = only(Kind::createStore);
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(create.target, "/v1/vector_stores");
    // The body is compared as text, so key order and the absence of blanks count too; the keys
    // come out sorted.
    EXPECT_EQ(create.body, R"({"bm25":true,"name":"Team notes"})");
    EXPECT_EQ(create.header("Content-Type"), "application/json");
    EXPECT_EQ(create.header("Authorization"), "Bearer sk-1");

    const auto attach = only(Kind::attach);
    EXPECT_EQ(attach.target, "/v1/vector_stores/vs%201%2Fx/files");
    // The slash in the title is written as \/ in JSON, which reads back as a plain slash. The
    // chunking strategy goes with the attach, but not with the update below.
    EXPECT_EQ(attach.body, R"({"attributes":{"duration":61,"title":"A\/B"},)"
                           R"("chunking_strategy":{"static":{"chunk_overlap_tokens":50,"max_chunk_size_tokens":400},)"
                           R"("type":"static"},"file_id":"file-9"})");

    const auto update = only(Kind::update);
    EXPECT_EQ(update.target, "/v1/vector_stores/vs_1/files/f~1.a_b-c");
    EXPECT_EQ(update.body, R"({"attributes":{"duration":61,"title":"A\/B"}})");
    EXPECT_EQ(update.header("Authorization"), "(none)");

    const auto get = only(Kind::getStore);
    EXPECT_EQ(get.method, "GET");
    // The id is encoded from its UTF-8 bytes: é is C3 A9, hence %C3%A9.
    EXPECT_EQ(get.target, "/v1/vector_stores/%C3%A9");
    EXPECT_EQ(get.body, "");
    EXPECT_EQ(get.header("Authorization"), "(none)");
    // With no body there is no content type to declare.
    EXPECT_EQ(get.header("Content-Type"), "(none)");
}

// The API base is the path the user gave, with /v1 added unless it already ends in that segment.
// The check ignores case but keeps the spelling, so "/V1" stays "/V1", while "/proxy" becomes
// "/proxy/v1". A slash at the end is not doubled.
TEST_F(KnowledgeBaseConnectionTest, PathsGoUnderTheApiBase)
{
    const auto c = client();
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", "/v1/vector_stores"},
        {"/", "/v1/vector_stores"},
        {"/V1", "/V1/vector_stores"},
        {"/proxy/v1/", "/proxy/v1/vector_stores"},
        {"/proxy", "/proxy/v1/vector_stores"},
    };
    for (const auto& entry : cases) {
        // Without this the count below would include the requests of earlier rows.
        store.clearRequests();
        QUrl address = store.address();
        address.setPath(QString::fromLatin1(entry.path));
        (void)await(c.listStores(address, std::nullopt));
        const auto sent = store.requests();
        // Fatal on purpose, since front() on the next line needs an element.
        ASSERT_EQ(sent.size(), 1u) << entry.path;
        EXPECT_EQ(sent.front().target, entry.expected) << entry.path;
    }
    // Cleared so that positions 0 and 1 below are these two deletes. Each is awaited before the
    // next starts, which fixes their order.
    store.clearRequests();
    ASSERT_TRUE(await(c.deleteFile("a b", store.address(), key)));
    ASSERT_TRUE(await(c.removeFile("f", "s", store.address(), key)));
    EXPECT_EQ(store.requests().at(0).target, "/v1/files/a%20b");
    EXPECT_EQ(store.requests().at(0).method, "DELETE");
    EXPECT_EQ(store.requests().at(1).target, "/v1/vector_stores/s/files/f");
}

TEST_F(KnowledgeBaseConnectionTest, UploadSendsOneMultipartMarkdownFile)
{
    const auto c = client();
    // The name holds double quotes, which would end the quoted filename parameter early; the body
    // below shows them dropped. The text is sent as UTF-8.
    const auto id = await(c.uploadFile("2025 \"Q1\" review.md", "# Title\n\nżółw\n", store.address(), key));
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "file-1");
    const auto upload = only(Kind::upload);
    EXPECT_EQ(upload.target, "/v1/files");
    const std::string type = upload.header("Content-Type");
    std::smatch m;
    // The boundary differs between uploads, so its shape is checked and the captured value is used
    // to build the expected body: a prefix and 36 characters of upper-case hex digits and dashes.
    ASSERT_TRUE(std::regex_match(type, m, std::regex(R"(multipart/form-data; boundary=(vesmar-[0-9A-F-]{36}))")))
        << type;
    const std::string b = m[1].str();
    // The line break before a boundary belongs to the delimiter, not to the file. The text ends in
    // its own \n, so \n\r\n-- follows it, and the content reaches the server unaltered.
    EXPECT_EQ(upload.body, "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"purpose\"\r\n\r\nassistants\r\n--"
                               + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"2025 Q1 review.md\"\r\n"
                               + "Content-Type: text/markdown\r\n\r\n# Title\n\nżółw\n\r\n--" + b + "--\r\n");
    // Given a fixed boundary, the body can be compared byte for byte. An empty file still has the
    // blank line that ends its head, followed by the delimiter's own line break.
    EXPECT_EQ(OpenAICompatibleKnowledgeBase::uploadBody("B", "x.md", ""),
              "--B\r\nContent-Disposition: form-data; name=\"purpose\"\r\n\r\nassistants\r\n--B\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"x.md\"\r\nContent-Type: text/markdown\r\n\r\n"
              "\r\n--B--\r\n");
    // A line break in the file name would end the part's head there, and what follows would read
    // as fields of its own: it is written as browsers write it, as are the other controls.
    EXPECT_EQ(OpenAICompatibleKnowledgeBase::uploadBody("B", "a\r\nContent-Type: text/html\r\n\r\n<b>\"\x1b\x7f\t.md", ""),
              "--B\r\nContent-Disposition: form-data; name=\"purpose\"\r\n\r\nassistants\r\n--B\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"a%0D%0AContent-Type: text/html%0D%0A%0D%0A<b>%1B%7F\t.md\"\r\n"
              "Content-Type: text/markdown\r\n\r\n\r\n--B--\r\n");

    // An id of blanks is present but useless, so it gets its own message; the answer below has no
    // id field and fails in decoding.
    store.script(Kind::upload, {200, R"({"id":"  "})"});
    EXPECT_EQ(await(c.uploadFile("x.md", "", store.address(), key)).error(), bad("file without an id"));
    store.script(Kind::upload, {200, R"({"object":"file"})"});
    EXPECT_EQ(await(c.uploadFile("x.md", "", store.address(), key)).error(),
              bad("file: DecodingError VesmarCore.Network.DecodingError 2"));
}

TEST_F(KnowledgeBaseConnectionTest, StoreRepliesRead)
{
    using K = OpenAICompatibleKnowledgeBase;
    // Four entries give two stores. " a " is trimmed to "a" and the later "a" is dropped as a
    // duplicate, so the first name and count win. The empty id is dropped, and "b" gets an empty
    // name and no count.
    const auto list = K::readStoreList(R"({"data":[{"id":" a ","name":"First","file_counts":{"total":3}},)"
                                       R"({"id":"a","name":"Second"},{"id":""},{"id":"b"}],"has_more":true})");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (VectorStoreList{{VectorStore{"a", "First", 3}, VectorStore{"b", "", std::nullopt}}, true}));
    // An absent has_more reads as false, so a server that leaves it out is taken to have sent the
    // whole list.
    EXPECT_FALSE(K::readStoreList(R"({"data":[]})")->hasMore);
    EXPECT_EQ(K::readStoreList(R"({"object":"list"})").error(),
              bad("vector stores: DecodingError VesmarCore.Network.DecodingError 2"));
    // An entry with no id field fails the whole list, unlike an empty id, which only loses its own
    // entry.
    EXPECT_EQ(K::readStoreList(R"({"data":[{"id":"a"},{"name":"x"}]})").error(),
              bad("vector stores: DecodingError VesmarCore.Network.DecodingError 2"));
    // Only the id is trimmed; the name keeps its blanks.
    EXPECT_EQ(K::readStore(R"({"id":" vs ","name":" N "})").value(), (VectorStore{"vs", " N ", std::nullopt}));
    EXPECT_EQ(K::readStore(R"({"id":" "})").error(), bad("vector store without an id"));
    EXPECT_EQ(K::readStore("[]").error(), bad("vector store: DecodingError VesmarCore.Network.DecodingError 1"));
}

// A status outside the known set reads as indexing and is logged, so the file is asked about again
// and not given up. Matching is exact: "IN_PROGRESS" counts as unknown although it ends in the
// same value. An empty error message counts as none.
TEST_F(KnowledgeBaseConnectionTest, FileStatusesMapExactly)
{
    using S = KnowledgeBaseFileStatus;
    const struct {
        const char* body;
        S expected;
        bool logs;
    } cases[] = {
        {R"({"status":"completed"})", S::completed(), false},
        {R"({"status":"in_progress"})", S::indexing(), false},
        {R"({"status":"cancelled"})", S::cancelled(), false},
        {R"({"status":"failed","last_error":{"message":"too big"}})", S::failed("too big"), false},
        {R"({"status":"failed","last_error":{"message":""}})", S::failed(std::nullopt), false},
        {R"({"status":"failed"})", S::failed(std::nullopt), false},
        {R"({"status":"queued"})", S::indexing(), true},
        {R"({"status":"IN_PROGRESS"})", S::indexing(), true},
    };
    for (const auto& entry : cases) {
        // Created anew for each row, so a line logged by one status cannot satisfy the check of
        // another.
        LogCapture log;
        EXPECT_EQ(OpenAICompatibleKnowledgeBase::readFileStatus(entry.body).value(), entry.expected) << entry.body;
        EXPECT_EQ((log.count("A knowledge base file's status this version does not know; asked again later") > 0),
                  entry.logs)
            << entry.body;
    }
    // An absent status is a failure, not an unknown status, so it does not read as indexing.
    EXPECT_EQ(OpenAICompatibleKnowledgeBase::readFileStatus("{}").error(),
              bad("vector store file: DecodingError VesmarCore.Network.DecodingError 2"));
}

TEST_F(KnowledgeBaseConnectionTest, StatusesMapToServerErrors)
{
    const auto c = client();
    const QUrl address = store.address();
    using E = ModelServerError;
    const struct {
        int status;
        ModelServerFailure expected;
    } cases[] = {{401, E::unauthorized()}, {403, E::unauthorized()}, {413, E::tooLarge()},
                 {404, E::status(404)},    {409, E::status(409)},    {500, E::status(500)}};
    // Each status is tried on a read and on a write, to show that both calls map it alike. The
    // body "{}" explains nothing, so the expected failure carries the code alone.
    for (const auto& entry : cases) {
        store.script(Kind::getStore, {entry.status, "{}"});
        EXPECT_EQ(await(c.store("vs", address, key)).error(), entry.expected) << entry.status;
        store.script(Kind::attach, {entry.status, "{}"});
        EXPECT_EQ(await(c.attachFile("f", {}, "vs", address, key)).error(), entry.expected) << entry.status;
    }
    // An attach succeeds only on the vector store file it answers with; an update on any 2xx.
    const struct {
        int status;
        const char* body;
        bool succeeds;
    } attaches[] = {
        {200, R"({"id":"f","object":"vector_store.file","status":"in_progress"})", true},
        {202, R"({"id":"f"})", true},
        {200, "<html>\xff gateway</html>", false},
        {202, "not json", false},
        {200, "{}", false},
        {200, R"({"id":" "})", false},
        {204, "", false},
    };
    for (const auto& entry : attaches) {
        store.script(Kind::attach, {entry.status, entry.body});
        const auto attached = await(c.attachFile("f", {}, "vs", address, key));
        // A good status is not enough: a gateway page, an empty object, a blank id and an empty
        // 204 must all fail, because none of them names the attached file.
        EXPECT_EQ(attached.has_value(), entry.succeeds) << entry.body;
        if (!attached) {
            // Only the kind of failure is compared, since the texts differ by body. std::get
            // throws if the failure is not a server error, which also fails the test.
            EXPECT_TRUE(std::holds_alternative<E::BadAnswer>(std::get<E>(attached.error()).value)) << entry.body;
        }
    }
    store.script(Kind::update, {204, ""});
    EXPECT_TRUE(await(c.updateAttributes({}, "f", "vs", address, key)));
    // Looks at the last attach recorded. Empty attributes are still sent as an empty object, not
    // left out.
    EXPECT_EQ(store.requests(Kind::attach).back().body,
              R"({"attributes":{},"chunking_strategy":{"static":{"chunk_overlap_tokens":50,"max_chunk_size_tokens":400},"type":"static"},"file_id":"f"})");

    // For a status query, a 404 is an answer and not an error: the file is gone from the store,
    // which the caller gets as a value. Other failing codes, such as the 500 below, stay errors.
    store.script(Kind::status, {404, "{}"});
    EXPECT_EQ(await(c.fileStatus("f", "vs", address, key)).value(), KnowledgeBaseFileStatus::missing());
    store.script(Kind::status, {500, "{}"});
    EXPECT_EQ(await(c.fileStatus("f", "vs", address, key)).error(), ModelServerFailure(E::status(500)));
    // The server's own explanation stays with the status, for the store and for an upload.
    store.script(Kind::getStore, {500, R"({"error":{"message":"Vector store is being deleted","type":"server_error"}})"});
    EXPECT_EQ(await(c.store("vs", address, key)).error(),
              ModelServerFailure(E::status(500, QStringLiteral("Vector store is being deleted"))));
    store.script(Kind::upload, {400, R"({"error":{"message":"File type not supported"}})"});
    EXPECT_EQ(await(c.uploadFile("a.md", "t", address, key)).error(),
              ModelServerFailure(E::status(400, QStringLiteral("File type not supported"))));
}

TEST_F(KnowledgeBaseConnectionTest, DeletesCountA404AndRefuseDeletedFalse)
{
    const auto c = client();
    const QUrl address = store.address();
    // A removal from a store succeeds only on "deleted": true; a file's deletion on any body
    // but "deleted": false.
    const struct {
        int status;
        const char* body;
        // Expected success of removeFile, the stricter call: "{}" or the text "false" does not
        // prove the removal.
        bool removes;
        // Expected success of deleteFile, which only the boolean false turns into a failure; the
        // text "false" does not.
        bool deletes;
        // True only for the 404, where the file is already gone and the wanted state is reached.
        bool logsGone;
    } cases[] = {
        {404, "{}", true, true, true},
        {200, "", false, true, false},
        {200, "not json", false, true, false},
        {200, "<html>gateway</html>", false, true, false},
        {200, "[false]", false, true, false},
        {200, "{}", false, true, false},
        {200, R"({"deleted":true})", true, true, false},
        {200, R"({"id":"f","object":"vector_store.file.deleted","deleted":true})", true, true, false},
        {200, R"({"deleted":"false"})", false, true, false},
        {200, R"({"deleted":false})", false, false, false},
    };
    for (const auto& entry : cases) {
        // Runs each row through both calls, so the difference between the two rules shows on the
        // same body.
        for (bool remove : {true, false}) {
            LogCapture log;
            store.script(remove ? Kind::remove : Kind::deleteFile, {entry.status, entry.body});
            const auto result = remove ? await(c.removeFile("f", "vs", address, key))
                                       : await(c.deleteFile("f", address, key));
            const bool succeeds = remove ? entry.removes : entry.deletes;
            EXPECT_EQ(bool(result), succeeds) << entry.body << (remove ? " (remove)" : " (delete)");
            // An explicit refusal fails both calls with one shared message and a log line. It is
            // checked first because the removal's own message below covers only answers that say
            // nothing definite.
            if (!entry.deletes) {
                EXPECT_EQ(result.error(), bad("delete answered deleted: false"));
                EXPECT_TRUE((log.count("The knowledge base answered a delete with deleted: false") > 0));
            } else if (!succeeds) {
                EXPECT_EQ(result.error(), bad("remove answered without deleted: true"));
            }
            EXPECT_EQ((log.count("The knowledge base no longer had a file Vesmar removes; counted as removed") > 0),
                      entry.logsGone);
        }
    }
    store.script(Kind::deleteFile, {500, ""});
    EXPECT_EQ(await(c.deleteFile("f", address, key)).error(), ModelServerFailure(ModelServerError::status(500)));
}

// An answer beyond the limit is not read, and the failure says why.
TEST_F(KnowledgeBaseConnectionTest, AnswersBeyondTheLimitAreNotRead)
{
    // 9 << 20 is 9,437,184 bytes, which is above 8 MB whether a megabyte is counted as 1,000,000
    // or 1,048,576 bytes.
    store.script(Kind::listStores, {200, std::string(9 << 20, ' ')});
    EXPECT_EQ(await(client().listStores(store.address(), key)).error(),
              bad("the answer is larger than the limit of 8 MB"));
}

// The server answers well, but after 1500 ms, while the client waits 200 ms. Upload and status are
// both tried because they take their limits from different fields.
TEST_F(KnowledgeBaseConnectionTest, TimeOutsAndClosedPortsAreUnreachable)
{
    const auto c = client({.upload = 200ms, .other = 200ms});
    store.script(Kind::upload, {200, R"({"id":"late"})", 1500ms});
    EXPECT_EQ(await(c.uploadFile("x.md", "t", store.address(), key)).error(),
              ModelServerFailure(ModelServerError::unreachable("URLError -1001")));
    store.script(Kind::status, {200, R"({"status":"completed"})", 1500ms});
    EXPECT_EQ(await(c.fileStatus("f", "vs", store.address(), key)).error(),
              ModelServerFailure(ModelServerError::unreachable("URLError -1001")));

    // Relies on nothing listening on port 1 of this machine. Only the kind of failure is checked:
    // a refused connection must be a server error and not a refusal by the gate.
    QUrl closed("http://127.0.0.1:1/");
    const auto refused = await(c.listStores(closed, key));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<ModelServerError>(refused.error()));
}

TEST_F(KnowledgeBaseConnectionTest, TheGateRefusesOfflineAndRedirectsUnchanged)
{
    gate->setOffline(true);
    const auto c = client();
    const auto offline = await(c.deleteFile("f", QUrl("https://kb.example.org"), key));
    ASSERT_FALSE(offline);
    // Points into the result above, so it is valid only while that result lives; it is set again
    // for the redirect below.
    const auto* refusal = std::get_if<NetworkRefusal>(&offline.error());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason, NetworkRefusal::Reason::offline);
    EXPECT_EQ(refusal->purpose, NetworkPurpose::knowledgeBase);
    // This machine stays reachable in offline mode.
    EXPECT_TRUE(await(c.listStores(store.address(), key)));

    gate->setOffline(false);
    // A documentation address: the gate refuses the redirect before anything connects there.
    LoopbackServer redirecting;
    // Closes the connection after each answer, so that no idle connection keeps a server thread
    // waiting.
    redirecting.server().set_keep_alive_max_count(1);
    // Matches whatever path the client asks for, so this test does not depend on how paths are
    // built.
    redirecting.server().Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://192.0.2.10/v1/vector_stores", 307);
    });
    redirecting.start();
    const auto redirected = await(c.listStores(QUrl(redirecting.baseUrl()), key));
    ASSERT_FALSE(redirected);
    refusal = std::get_if<NetworkRefusal>(&redirected.error());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason, NetworkRefusal::Reason::redirect);
    // The refusal names the host the redirect leads to, not the server that sent it.
    EXPECT_EQ(refusal->host, "192.0.2.10");
}
