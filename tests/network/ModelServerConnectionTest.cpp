/*
 * Runs the client for speech and chat model servers against a local HTTP server, and checks its
 * pure helpers for addresses, keys and answers on their own. The pure tests feed literal tables to
 * the functions that build URLs, clean keys, decode JSON and map transport errors. The others
 * share a fixture whose routes record what arrived and give prepared answers; a test sets the
 * answer first, waits for the call, then reads the recorded fields. Failures are compared as whole
 * values, so a test pins down which kind of error the caller gets as well as the fact that one
 * came.
 */
#include "NetworkTestSupport.h"

#include "network/ModelServerConnection.h"
#include "network/OllamaConnection.h"
#include "network/ServerCall.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;

namespace {

// Returns the wider ModelServerFailure, not ModelServerError, so that
// std::unexpected(badAnswer(...)) has the error type the decoders' results are compared with.
ModelServerFailure badAnswer(const char* text)
{
    return ModelServerError::badAnswer(QString::fromLatin1(text));
}

// Handlers run on the server's threads while the test body runs on its own. The counters and flags
// polled across them are atomic; the plain strings and the form hold only because a test writes
// them before a call and reads them after await has returned. A test that overlaps calls would
// need more than that.
struct ModelServerConnectionTest : ::testing::Test {
    void SetUp() override
    {
        auto& s = server.server();
        // One request per connection: the server closes it after the answer, so no idle connection
        // is carried from one call to the next.
        s.set_keep_alive_max_count(1);
        // The list holds a padded name, its duplicate, a blank and a second name. A client that
        // trims, drops blanks and removes repeats ends with a and b.
        s.Get("/v1/models", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            // The marker tells a header that was not sent from one sent with an empty value, which
            // get_header_value alone would not.
            authorization = req.has_header("Authorization") ? req.get_header_value("Authorization") : "(none)";
            res.set_content(R"({"object":"list","data":[{"id":" a "},{"id":"a"},{"id":""},{"id":"b"}]})",
                            "application/json");
        });
        // The wanted status is part of the server address: a base of /status/404 becomes
        // /status/404/v1/models once the client adds its path. The body is a valid empty list, so
        // an error can come from the status alone.
        s.Get(R"(/status/(\d+)/v1/models)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("{\"data\":[]}", "application/json");
        });
        s.Post("/v1/audio/transcriptions", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            authorization = req.has_header("Authorization") ? req.get_header_value("Authorization") : "(none)";
            contentType = req.get_header_value("Content-Type");
            // Copies just the parts that came. An absent part leaves its old entry in place, so a
            // test that sends twice has to clear the form in between.
            for (const char* name : {"model", "language", "response_format", "timestamp_granularities[]", "file"}) {
                if (req.has_file(name))
                    form[name] = req.get_file_value(name);
            }
            // The segments come out of time order, one padded and one blank, so the caller's
            // result shows sorting, trimming and dropping at once.
            res.set_content(R"({"text":"b a","segments":[{"start":2,"end":3,"text":" b "},{"start":0,"end":1,"text":"a"},)"
                            R"({"start":4,"end":4,"text":"  "}]})",
                            "application/json");
        });
        s.Post("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            requestBody = req.body;
            res.status = chatStatus;
            res.set_content(chatAnswer, "application/json");
        });
        // The prepared chatAnswer has the other API's shape, so a 200 here gets a fixed body of
        // its own. With any other status chatAnswer goes out as it stands, which lets one table
        // drive the error bodies of both routes.
        s.Post("/api/chat", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            requestBody = req.body;
            res.status = chatStatus;
            res.set_content(chatStatus == 200 ? R"({"message":{"role":"assistant","content":"{}"},"done_reason":"stop"})"
                                              : chatAnswer,
                            "application/json");
        });
        // 64 << 20 is 67,108,864 spaces, which gzip packs into a small body. The static keeps the
        // packed bytes, so the work is done once per process.
        s.Get("/bomb/v1/models", [](const httplib::Request&, httplib::Response& res) {
            static const QByteArray bomb = gzipped(QByteArray(64 << 20, ' '));
            res.set_header("Content-Encoding", "gzip");
            res.set_content(bomb.constData(), static_cast<size_t>(bomb.size()), "application/octet-stream");
        });
        s.Get("/slow/v1/models", [this](const httplib::Request&, httplib::Response& res) {
            // Waits at most 500 times 10 ms, about 5 s, and looks at the flag on each turn, so a
            // forgotten release delays the run but cannot hang it.
            for (int i = 0; i < 500 && !release; ++i)
                std::this_thread::sleep_for(10ms);
            res.set_content("{\"data\":[]}", "application/json");
        });
        // Started last, when every route is in place, so no request can meet a half-filled table.
        server.start();
    }
    // Lets a /slow handler that outlived its client leave within about one 10 ms turn instead of
    // sleeping out its 5 s.
    void TearDown() override { release = true; }

    // The model-list limit is short only where a test waits for it; elsewhere a loaded
    // machine must not turn a quick local answer into a time-out.
    OpenAICompatibleConnection connection(std::shared_ptr<ServerKeyStore> keys = std::make_shared<MemoryKeyStore>(),
                                          std::chrono::milliseconds modelsLimit = 10s)
    {
        // Only the model-list limit is replaced; the other limits keep their defaults.
        OpenAICompatibleConnection::Timeouts timeouts;
        timeouts.models = modelsLimit;
        // The transport is built over the fixture's own gate, so a test that switches the gate
        // changes what its connections may reach.
        return OpenAICompatibleConnection(GatedTransport::make(gate, NetworkPurpose::modelRequest), std::move(keys),
                                          OpenAICompatibleConnection::readWholeFile(), timeouts);
    }

    // hasKey only says that a key is kept for this server; the key itself comes from the key store
    // given to connection(). isOllama picks the chat route, /api/chat instead of
    // /v1/chat/completions.
    ServerTarget target(bool hasKey = false, bool isOllama = false)
    {
        ServerTarget t;
        // The key stores in these tests are filled under this same id. If it changes here, the
        // lookups miss and the tests that expect a key get keyMissing.
        t.server.id = QStringLiteral("s1");
        t.server.address = QUrl(server.baseUrl());
        t.server.label = QStringLiteral("Box");
        t.server.hasKey = hasKey;
        t.server.isOllama = isOllama;
        t.model.serverID = t.server.id;
        t.model.name = QStringLiteral("whisper-1");
        return t;
    }

    // The bytes are no real audio; the tests need them only to arrive unchanged. The QFile closes
    // as the function returns, so the content is on disk before the path is used.
    QString recording(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("RIFF-audio-bytes");
        return path;
    }

    // Starts offline. The loopback server is still reachable in that state, while a call to
    // another host ends as a NetworkRefusal.
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
    std::atomic_int hits{0};
    std::atomic_bool release{false};
    std::string authorization;
    std::string contentType;
    std::string requestBody;
    // The content is itself JSON inside a JSON string, hence the escaped quotes; decoded once it
    // reads {"a":1}, and the client is expected to hand it on as text.
    std::string chatAnswer = R"({"choices":[{"message":{"content":"{\"a\":1}"},"finish_reason":"stop"}]})";
    int chatStatus = 200;
    std::map<std::string, httplib::MultipartFormData> form;
    QTemporaryDir folder;
    // Declared last, so it is destroyed first, while the fields its handlers write to still exist.
    // Keep new fields above it.
    LoopbackServer server;
};

} // namespace

TEST(ModelServerAddress, ApiBase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://h:8080", "http://h:8080/v1/models"},       {"http://h:8080/v1", "http://h:8080/v1/models"},
        {"http://h:8080/v1/", "http://h:8080/v1/models"},   {"http://h/api/V1/", "http://h/api/V1/models"},
        {"https://h/v1beta", "https://h/v1beta/v1/models"},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(ModelServerAddress::apiBase(QUrl(address), QStringLiteral("models")).toString(),
                  QString::fromLatin1(expected));
    EXPECT_EQ(ModelServerAddress::apiBase(QUrl("http://h"), QStringLiteral("audio/transcriptions")).path(),
              QStringLiteral("/v1/audio/transcriptions"));
    // Unlike apiBase, this keeps only scheme, host and port: /base and ?q=1 are dropped before
    // /api/chat is set.
    EXPECT_EQ(ollamaAPIURL(QUrl("http://10.0.0.2:11434/base?q=1"), QStringLiteral("chat")),
              QUrl("http://10.0.0.2:11434/api/chat"));
    EXPECT_EQ(ollamaAPIURL(QUrl("http://localhost:11434"), QStringLiteral("tags")), QUrl("http://localhost:11434/api/tags"));
}

TEST(ModelServerAddress, SameEndpointAsTheRequestsAreAddressed)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"http://127.0.0.1:18480", "http://127.0.0.1:18480/v1/", true},
        {"http://127.0.0.1:18480/", "http://127.0.0.1:18480//v1//", true},
        {"HTTP://Models.Local:8080/v1", "http://models.local:8080/v1", true},
        {"https://api.example.com/v1", "https://api.example.com:443", true},
        {"http://gpu-box/v1", "http://gpu-box:80", true},
        {"http://[::1]:8080", "http://[0:0:0:0:0:0:0:1]:8080/v1", true},
        {"http://h/api", "http://h/api/v1", true},
        {"http://h/a%20b", "http://h/a b/v1", true},
        {"http://127.0.0.1:18480", "http://127.0.0.1:18481", false},
        {"http://127.0.0.1:18480", "https://127.0.0.1:18480", false},
        {"http://127.0.0.1:18480", "http://localhost:18480", false},
        {"http://h/api/v1", "http://h/v1", false},
        // The path goes as written, and a server's paths have case: "/V1/models" is not "/v1/models".
        {"http://h/V1", "http://h/v1", false},
        {"http://h/Api/v1", "http://h/api/v1", false},
        {"https://h/v1beta", "https://h/v1", false},
        {"http://h:8080", "not an address", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelServerAddress::sameEndpoint(QUrl(c.a), QUrl(c.b)), c.same) << c.a << " and " << c.b;
        // Asked the other way round as well, since the answer must not depend on which address
        // comes first.
        EXPECT_EQ(ModelServerAddress::sameEndpoint(QUrl(c.b), QUrl(c.a)), c.same) << c.b << " and " << c.a;
    }
}

TEST(ModelServerAddress, AuthorizationHeaders)
{
    // No key and a blank key both give an empty header list, not a header with an empty value.
    EXPECT_TRUE(serverCall::authorizationHeaders(std::nullopt).empty());
    EXPECT_TRUE(serverCall::authorizationHeaders(QStringLiteral(" \n\t ")).empty());
    const auto headers = serverCall::authorizationHeaders(QStringLiteral("  sk-1\n"));
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].second, "Bearer sk-1");

    // A pasted key's line end goes; a control character inside it cannot go into a header, but
    // a tab can.
    using Sendable = std::expected<std::optional<QString>, ModelServerError>;
    // Three outcomes are kept apart: nullopt for no key at all, the trimmed key, or an error for
    // one that cannot be sent. Blank counts as no key, not as an error.
    EXPECT_EQ(serverCall::sendableKey(std::nullopt), Sendable(std::nullopt));
    EXPECT_EQ(serverCall::sendableKey(QStringLiteral(" \r\n")), Sendable(std::nullopt));
    EXPECT_EQ(serverCall::sendableKey(QStringLiteral(" sk-1\r\n")), Sendable(QStringLiteral("sk-1")));
    const QString nul = QStringLiteral("sk-1") + QChar(0) + QStringLiteral("X");
    // The character after each hex escape is not a hex digit, which matters: an A there would be
    // read as part of the escape. A failing key is printed percent-encoded, so its control
    // characters stay visible and do not disturb the terminal.
    for (const QString& split :
         {QStringLiteral("sk-1\r\nX-Injected: yes"), QStringLiteral("sk-1\nX"), QStringLiteral("sk-1\rX"), nul,
          QStringLiteral("sk-1\x01X"), QStringLiteral("sk-1\bX"), QStringLiteral("sk-1\vX"), QStringLiteral("sk-1\x1b[2J"),
          QStringLiteral("sk-1\x1fX"), QStringLiteral("sk-1\x7fX")})
        EXPECT_EQ(serverCall::sendableKey(split), Sendable(std::unexpected(ModelServerError::keyUnusable())))
            << QUrl::toPercentEncoding(split).constData();
    EXPECT_EQ(serverCall::sendableKey(QStringLiteral("sk-1\tX")), Sendable(QStringLiteral("sk-1\tX")));
    // A key no request's head can hold says so, as the settings' form shows it: one whose header
    // passes the head's bound with nothing else in the head, though the key alone would not.
    for (const qsizetype size : {qsizetype(NetworkRequest::headSendLimit), qsizetype(NetworkRequest::headSendLimit) - 20})
        EXPECT_EQ(serverCall::sendableKey(QString(size, QLatin1Char('k'))),
                  Sendable(std::unexpected(ModelServerError::keyTooLong())))
            << size;
    // One the form takes goes into a request whose head holds little else.
    const QString longest(NetworkRequest::headSendLimit - 64, QLatin1Char('k'));
    ASSERT_EQ(serverCall::sendableKey(longest), Sendable(longest));
    EXPECT_EQ(headerRefusal(serverCall::make("GET", QUrl(QStringLiteral("http://h/v1/models")), longest, 1s)),
              std::nullopt);
}

TEST(ModelServerAnswers, Transcriptions)
{
    using C = OpenAICompatibleConnection;
    const auto segments = [](const char* json) { return C::readTranscription(QByteArray(json)); };
    // Text alone is not enough: without the segments field there are no times to place it by.
    EXPECT_EQ(segments(R"({"text":"x"})"), std::unexpected(badAnswer("transcription without segments")));
    // An empty list with blank text is a recording without speech, so a success with nothing in
    // it. The same list with words in the text is an error, as returning no segments would lose
    // them.
    EXPECT_EQ(segments(R"({"segments":[],"text":"  "})"), QList<Segment>{});
    EXPECT_EQ(segments(R"({"segments":[],"text":"words"})"),
              std::unexpected(badAnswer("transcription with text and no segments")));
    EXPECT_EQ(segments(R"({"segments":[{"start":0,"end":1,"text":" "}]})"), QList<Segment>{});
    // One bad segment fails the whole transcription, and the good one before it is not returned. A
    // start after its end, 5 to 4, and a negative start give the same error.
    EXPECT_EQ(segments(R"({"segments":[{"start":0,"end":1,"text":"ok"},{"start":5,"end":4,"text":"x"}]})"),
              std::unexpected(badAnswer("a segment with times out of order")));
    EXPECT_EQ(segments(R"({"segments":[{"start":-1,"end":1,"text":"x"}]})"),
              std::unexpected(badAnswer("a segment with times out of order")));
    // Equal start and end are allowed, as in 5 to 5, and the result is sorted by start whatever
    // order the server used.
    EXPECT_EQ(segments(R"({"segments":[{"start":5,"end":5,"text":"x"},{"start":1,"end":2,"text":"y"}]})"),
              (QList<Segment>{{1, 2, QStringLiteral("y")}, {5, 5, QStringLiteral("x")}}));
    // A number sent as a string is not converted. The assertion has to stop the test here if
    // decoding succeeds, since error() may not be called on a result that holds a value.
    const auto unreadable = segments(R"({"segments":[{"start":"0","end":1,"text":"x"}]})");
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(std::get<ModelServerError::BadAnswer>(std::get<ModelServerError>(unreadable.error()).value)
                    .text.startsWith(QStringLiteral("transcription: DecodingError")));
}

// A chat's answer as the server gave it: one cut off at the model's output limit says so and
// is no failure of the call; what that means is its client's to say.
TEST(ModelServerAnswers, Chats)
{
    using C = OpenAICompatibleConnection;
    // Builds the expected success. cutOff is true where the server gave "length" as its reason for
    // stopping.
    const auto said = [](const char* text, bool cutOff = false) {
        return ModelServerResult<ChatAnswer>(ChatAnswer{QString::fromUtf8(text), cutOff});
    };
    // A message without content reads as an empty answer, but an empty list of choices is an
    // error. With several choices the first one counts.
    EXPECT_EQ(C::readChat(R"({"choices":[{"message":{}}]})"), said(""));
    EXPECT_EQ(C::readChat(R"({"choices":[{"message":{"content":"x"},"finish_reason":"length"}]})"), said("x", true));
    EXPECT_EQ(C::readChat(R"({"choices":[]})"), std::unexpected(badAnswer("chat without choices")));
    EXPECT_EQ(C::readChat(R"({"choices":[{"message":{"content":"a"}},{"message":{"content":"b"}}]})"), said("a"));
    EXPECT_FALSE(C::readChat(""));
    EXPECT_EQ(C::readOllamaChat(R"({"message":{"content":""}})"), said(""));
    EXPECT_EQ(C::readOllamaChat(R"({"message":{"content":"x"},"done_reason":"length"})"), said("x", true));
    // A missing message is accepted only when the reason is "length": the limit was reached before
    // any text, so the answer is empty and cut off. With "stop" the same gap is a bad answer.
    EXPECT_EQ(C::readOllamaChat(R"({"done_reason":"length"})"), said("", true));
    EXPECT_EQ(C::readOllamaChat(R"({"done_reason":"stop"})"), std::unexpected(badAnswer("ollama chat without content")));
}

// A cancellation stays a cancellation whether it comes as a URLError or as its own type, so
// callers test for one thing. Certificate trouble and time-outs carry the numeric code in their
// text. A refused Authorization header becomes a key error, chosen by the reason for the refusal.
TEST(ModelServerAnswers, TransportFailures)
{
    const std::pair<TransportFailure, ModelServerFailure> cases[] = {
        {URLError{URLError::cancelled}, CancellationError{}},
        {URLError{URLError::secureConnectionFailed}, ModelServerError::untrusted(QStringLiteral("URLError -1200"))},
        {URLError{URLError::clientCertificateRequired}, ModelServerError::untrusted(QStringLiteral("URLError -1206"))},
        {URLError{URLError::appTransportSecurityRequiresSecureConnection}, ModelServerError::plainHTTPRefused()},
        {URLError{URLError::badServerResponse}, ModelServerError::badResponse()},
        {URLError{URLError::cannotDecodeContentData}, ModelServerError::undecodable()},
        {URLError{URLError::dataLengthExceedsMaximum}, ModelServerError::answerTooLarge()},
        {URLError{URLError::timedOut}, ModelServerError::unreachable(QStringLiteral("URLError -1001"))},
        {CancellationError{}, CancellationError{}},
        {NetworkRefusal{}, NetworkRefusal{}},
        {HeaderRefused{"Authorization"}, ModelServerError::keyUnusable()},
        {HeaderRefused{"Authorization", HeaderRefused::Reason::tooLong}, ModelServerError::keyTooLong()},
    };
    for (const auto& [failure, expected] : cases)
        EXPECT_EQ(serverCall::mapFailure(failure), expected) << qPrintable(errorLogText(failure));
}

TEST_F(ModelServerConnectionTest, ListsModelsWithTheKeyGiven)
{
    // The key is passed in directly here, not looked up in the store, and its padding must be gone
    // from the header.
    const auto models = await(connection().listModels(QUrl(server.baseUrl()), QStringLiteral(" sk-1 ")));
    EXPECT_EQ(models, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(authorization, "Bearer sk-1");

    // An address that already ends in /v1 must reach the same route, and a blank key must send no
    // header. The recorded value changes from "Bearer sk-1" to the marker, which also shows that
    // this second request arrived.
    EXPECT_TRUE(await(connection().listModels(QUrl(server.baseUrl() + "/v1"), QStringLiteral("  "))));
    EXPECT_EQ(authorization, "(none)");
}

TEST_F(ModelServerConnectionTest, MapsStatusesAndTransportFailures)
{
    // A refusal tells a key refused from a key wanted: a blank key is none.
    const struct {
        int status;
        std::optional<QString> key;
        ModelServerFailure expected;
    } cases[] = {
        {401, QStringLiteral("sk-1"), ModelServerError::unauthorized()},
        {403, QStringLiteral("sk-1"), ModelServerError::unauthorized()},
        {401, std::nullopt, ModelServerError::keyRequired()},
        {403, QStringLiteral(" "), ModelServerError::keyRequired()},
        {413, std::nullopt, ModelServerError::tooLarge()},
        {404, std::nullopt, ModelServerError::status(404)},
        {500, QStringLiteral("sk-1"), ModelServerError::status(500)},
    };
    for (const auto& c : cases) {
        const auto result = await(connection().listModels(QUrl(server.baseUrl() + QStringLiteral("/status/%1").arg(c.status)), c.key));
        EXPECT_EQ(result, std::unexpected(c.expected)) << c.status << " " << c.key.value_or("(none)").toStdString();
    }
    // 204 is a success status, but by HTTP it has no body, so there is no list to decode and the
    // call ends as a BadAnswer, not as a status error. Only the kind is checked, not its text.
    const auto empty = await(connection().listModels(QUrl(server.baseUrl() + "/status/204"), std::nullopt));
    ASSERT_FALSE(empty);
    EXPECT_TRUE(std::holds_alternative<ModelServerError::BadAnswer>(std::get<ModelServerError>(empty.error()).value));

    // A compressed answer that does not unpack says so.
    EXPECT_EQ(await(connection().listModels(QUrl(server.baseUrl() + "/bomb"), std::nullopt)),
              std::unexpected(ModelServerFailure(ModelServerError::undecodable())));
    // An answer whose head never ends is one that does not read, told at once while the server
    // holds the connection open.
    FloodPeer endlessHead("HTTP/1.1 200 OK\r\nX-Filler: ", QByteArray(65536, 'a'), 16384, FloodPeer::Ending::holdOpen,
                          FloodPeer::Framing::raw);
    EXPECT_EQ(await(connection().listModels(QUrl(endlessHead.url()), std::nullopt)),
              std::unexpected(ModelServerFailure(ModelServerError::badResponse())));
    // 200 ms is far below the handler's 5 s, so the client's limit ends the call. It is reported
    // as unreachable with the time-out code, the same mapping TransportFailures checks.
    EXPECT_EQ(await(connection(std::make_shared<MemoryKeyStore>(), 200ms).listModels(QUrl(server.baseUrl() + "/slow"), std::nullopt)),
              std::unexpected(ModelServerFailure(ModelServerError::unreachable(QStringLiteral("URLError -1001")))));
    // Offline: a server elsewhere is refused before anything is sent.
    const auto refused = await(connection().listModels(QUrl("https://api.example.com"), QStringLiteral("sk")));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<NetworkRefusal>(refused.error()));
    // Plain http to a public address is never sent.
    gate->setOffline(false);
    // The gate has to be opened first: offline, the call would end as a NetworkRefusal and the
    // rule on plain http would not be seen.
    EXPECT_EQ(await(connection().listModels(QUrl("http://models.example.com:8080"), std::nullopt)),
              std::unexpected(ModelServerFailure(ModelServerError::plainHTTPRefused())));
}

TEST_F(ModelServerConnectionTest, TranscribesARecording)
{
    auto keys = std::make_shared<MemoryKeyStore>(QHash<QString, QString>{{QStringLiteral("s1"), QStringLiteral("sk-2")}});
    // The capital M4A is deliberate. The extension is lowered and sets the content type,
    // audio/mp4, while the file's own name is replaced by recording.
    const auto segments = await(connection(keys).transcribe(recording(QStringLiteral("a.M4A")), TranscriptLanguage::pl,
                                                            target(true)));
    EXPECT_EQ(segments, (QList<Segment>{{0, 1, QStringLiteral("a")}, {2, 3, QStringLiteral("b")}}));
    EXPECT_EQ(authorization, "Bearer sk-2");
    EXPECT_TRUE(contentType.starts_with("multipart/form-data; boundary=vesmar-"));
    // Exactly 36 characters follow the prefix, so the boundary varies in content but not in
    // length.
    EXPECT_EQ(contentType.size(), std::string("multipart/form-data; boundary=vesmar-").size() + 36);
    EXPECT_EQ(form["model"].content, "whisper-1");
    EXPECT_EQ(form["language"].content, "pl");
    EXPECT_EQ(form["response_format"].content, "verbose_json");
    EXPECT_EQ(form["timestamp_granularities[]"].content, "segment");
    EXPECT_EQ(form["file"].filename, "recording.m4a");
    EXPECT_EQ(form["file"].content_type, "audio/mp4");
    EXPECT_EQ(form["file"].content, "RIFF-audio-bytes");

    // Without this the checks below could pass on parts left from the first request.
    form.clear();
    // A file without an extension is sent as wav. The target has hasKey false, so no header goes
    // out either.
    EXPECT_TRUE(await(connection().transcribe(recording(QStringLiteral("noext")), TranscriptLanguage::en, target())));
    EXPECT_EQ(form["file"].filename, "recording.wav");
    EXPECT_EQ(form["file"].content_type, "audio/wav");
    EXPECT_EQ(authorization, "(none)");
}

TEST_F(ModelServerConnectionTest, KeyAndFileFailuresEndBeforeSending)
{
    const QString file = recording(QStringLiteral("a.wav"));
    auto blank = std::make_shared<MemoryKeyStore>(QHash<QString, QString>{{QStringLiteral("s1"), QStringLiteral(" ")}});
    // A stored key of one space counts as missing. transcribe wraps the error in a
    // TranscriptionFailure, which can also hold a file error; chat uses the narrower
    // ModelServerFailure.
    EXPECT_EQ(await(connection(blank).transcribe(file, TranscriptLanguage::en, target(true))),
              std::unexpected(TranscriptionFailure(ModelServerError::keyMissing())));
    EXPECT_EQ(await(connection().chat(QStringLiteral("s"), QStringLiteral("u"), target(true))),
              std::unexpected(ModelServerFailure(ModelServerError::keyMissing())));
    // A store that fails to read is kept apart from one that holds no key, so the caller can tell
    // the two cases.
    auto broken = std::make_shared<BrokenKeyStore>();
    EXPECT_EQ(await(connection(broken).chat(QStringLiteral("s"), QStringLiteral("u"), target(true))),
              std::unexpected(ModelServerFailure(ModelServerError::keyUnreadable())));
    // The missing file comes back as the system's own error code, not as a server error.
    EXPECT_EQ(await(connection().transcribe(folder.filePath(QStringLiteral("missing.wav")), TranscriptLanguage::en,
                                            target())),
              std::unexpected(TranscriptionFailure(PosixError{ENOENT})));

    // A key or a model name that would start lines of its own in the request says so.
    const QString split = QStringLiteral("sk-1\r\nX-Injected: yes");
    auto splitKey = std::make_shared<MemoryKeyStore>(QHash<QString, QString>{{QStringLiteral("s1"), split}});
    EXPECT_EQ(await(connection(splitKey).transcribe(file, TranscriptLanguage::en, target(true))),
              std::unexpected(TranscriptionFailure(ModelServerError::keyUnusable())));
    EXPECT_EQ(await(connection(splitKey).chat(QStringLiteral("s"), QStringLiteral("u"), target(true))),
              std::unexpected(ModelServerFailure(ModelServerError::keyUnusable())));
    EXPECT_EQ(await(connection().listModels(QUrl(server.baseUrl()), split)),
              std::unexpected(ModelServerFailure(ModelServerError::keyUnusable())));
    // A key of 1 MiB or more is never sent (curl would fail the request as it builds its head), and
    // says so: not as the server's answer.
    for (const qsizetype size : {qsizetype(NetworkRequest::headSendLimit) - 16, qsizetype(1) << 20}) {
        SCOPED_TRACE(size);
        const QString long_(size, QLatin1Char('k'));
        auto longKey = std::make_shared<MemoryKeyStore>(QHash<QString, QString>{{QStringLiteral("s1"), long_}});
        EXPECT_EQ(await(connection(longKey).transcribe(file, TranscriptLanguage::en, target(true))),
                  std::unexpected(TranscriptionFailure(ModelServerError::keyTooLong())));
        EXPECT_EQ(await(connection(longKey).chat(QStringLiteral("s"), QStringLiteral("u"), target(true))),
                  std::unexpected(ModelServerFailure(ModelServerError::keyTooLong())));
        EXPECT_EQ(await(connection().listModels(QUrl(server.baseUrl()), long_)),
                  std::unexpected(ModelServerFailure(ModelServerError::keyTooLong())));
    }
    // Only the copy's model name is changed. The target has no key, so the error can come from the
    // name alone.
    ServerTarget splitModel = target();
    splitModel.model.name = QStringLiteral("whisper-1\r\nX-Injected: yes");
    EXPECT_EQ(await(connection().transcribe(file, TranscriptLanguage::en, splitModel)),
              std::unexpected(TranscriptionFailure(ModelServerError::modelNameUnusable())));
    // Each route used above counts its requests, so zero proves that none of these calls got as
    // far as the server. A successful call added to this test would break the check.
    EXPECT_EQ(hits.load(), 0);
}

TEST_F(ModelServerConnectionTest, Chats)
{
    const auto answer = await(connection().chat(QStringLiteral("sys"), QStringLiteral("user"), target()));
    EXPECT_EQ(answer, (ChatAnswer{QStringLiteral("{\"a\":1}"), false}));
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(requestBody)).object();
    EXPECT_EQ(sent.value("model").toString(), QStringLiteral("whisper-1"));
    EXPECT_EQ(sent.value("temperature").toDouble(), 0.2);
    // The default is true on purpose: a missing stream field would read as true and fail, so the
    // field must be sent as false. The check on think below works the same way.
    EXPECT_EQ(sent.value("stream").toBool(true), false);
    EXPECT_EQ(sent.value("response_format").toObject().value("type").toString(), QStringLiteral("json_object"));
    EXPECT_EQ(sent.value("messages").toArray().at(1).toObject().value("content").toString(), QStringLiteral("user"));

    // The handler reads this for each request, so the change applies from the next call on.
    chatAnswer = R"({"choices":[{"message":{"content":"x"},"finish_reason":"length"}]})";
    EXPECT_EQ(await(connection().chat(QStringLiteral("sys"), QStringLiteral("user"), target())),
              (ChatAnswer{QStringLiteral("x"), true}));

    const auto ollama = await(connection().chat(QStringLiteral("sys"), QStringLiteral("user"), target(false, true)));
    EXPECT_EQ(ollama, (ChatAnswer{QStringLiteral("{}"), false}));
    // requestBody now holds the second API's request, which asks for JSON through format and puts
    // the context size under options.
    const QJsonObject ollamaSent = QJsonDocument::fromJson(QByteArray::fromStdString(requestBody)).object();
    EXPECT_EQ(ollamaSent.value("format").toString(), QStringLiteral("json"));
    EXPECT_EQ(ollamaSent.value("think").toBool(true), false);
    EXPECT_EQ(ollamaSent.value("options").toObject().value("num_ctx").toInt(), 8192);
}

// What the server says of its error reaches the failure, as one bounded line of plain text.
TEST_F(ModelServerConnectionTest, AnErrorAnswerKeepsTheServersExplanation)
{
    // Must stay longer than messageLength, or the long case would no longer be cut. Its expected
    // text is messageLength - 1 letters and an ellipsis, so the mark counts towards the bound.
    const QString tooLong = QString(400, QLatin1Char('x'));
    const struct {
        const char* what;
        int status;
        bool ollama;
        // The explanation is either error.message or, for Ollama, error itself as a string. Runs
        // of white space become one space and control or direction marks vanish, so
        // "first\n\tsecond", two such marks and " third  " give "first second third". The first
        // body contains a bracket followed by a quote, which would end a plain raw string, hence
        // the json delimiter.
        std::string body;
        // Empty where the body is not JSON, the message is not a string or the text is blank; the
        // status is reported all the same.
        QString message;
    } cases[] = {
        {"OpenAI-compatible", 400, false,
         R"json({"error":{"code":400,"message":"request (12850 tokens) exceeds the available context size (4096 tokens)","type":"exceed_context_size_error"}})json",
         QStringLiteral("request (12850 tokens) exceeds the available context size (4096 tokens)")},
        {"Ollama", 500, true, R"json({"error":"model requires more system memory (9.1 GiB) than is available"})json",
         QStringLiteral("model requires more system memory (9.1 GiB) than is available")},
        {"lines and controls", 500, false, "{\"error\":{\"message\":\"first\\n\\tsecond\\u202e\\u0007 third  \"}}",
         QStringLiteral("first second third")},
        {"long", 500, false, R"({"error":{"message":")" + tooLong.toStdString() + R"("}})",
         QString(serverCall::messageLength - 1, QLatin1Char('x')) + QChar(0x2026)},
        {"not JSON", 502, false, "<html><body>Bad Gateway</body></html>", QString()},
        {"no text", 500, false, R"({"error":{"message":42}})", QString()},
        {"empty", 500, true, R"({"error":"  "})", QString()},
    };
    for (const auto& c : cases) {
        chatStatus = c.status;
        chatAnswer = c.body;
        const auto answer = await(connection().chat(QStringLiteral("sys"), QStringLiteral("user"), target(false, c.ollama)));
        EXPECT_EQ(answer, std::unexpected(ModelServerFailure(ModelServerError::status(c.status, c.message)))) << c.what;
    }
}

TEST_F(ModelServerConnectionTest, CancelsAWaitingCall)
{
    CancellationToken token;
    // The connection is a temporary that is gone at the end of this statement, so the running call
    // must not depend on it. The request may or may not have reached the server when the token is
    // cancelled; the result has to be the same either way.
    auto future = connection().listModels(QUrl(server.baseUrl() + "/slow"), std::nullopt, token);
    token.cancel();
    EXPECT_EQ(await(future), std::unexpected(ModelServerFailure(CancellationError{})));
}
