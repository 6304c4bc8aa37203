/*
 * Plays Ollama on a loopback server and checks how it is detected, how a model is pulled and how
 * each failure is told apart. A test sets the fixture's fields, the server's handlers answer from
 * them on threads of their own, and detector() builds a fresh detector aimed at that server. The
 * detectors share one network gate, so switching it offline affects those built before and after.
 * The tests of OllamaPullReader and OllamaOffer use no server. Plain fields must be set before the
 * request that reads them; those that change while an answer may be running are atomic.
 */
#include "NetworkTestSupport.h"

#include "network/OllamaConnection.h"
#include "support/LogCapture.h"

#include <QDir>

#include <gtest/gtest.h>

#include <limits>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;

namespace {

struct OllamaTest : ::testing::Test {
    void SetUp() override
    {
        auto& s = server.server();
        // Each connection serves one request and closes, so no server thread sits waiting for a
        // second request on an idle connection.
        s.set_keep_alive_max_count(1);
        s.Get("/api/tags", [this](const httplib::Request&, httplib::Response& res) {
            // Counts requests for the model list, which lets a test prove that none was made.
            ++hits;
            res.status = tagsStatus;
            res.set_content(tags, "application/json");
        });
        s.Post("/api/pull", [this](const httplib::Request& req, httplib::Response& res) {
            // Stored before the answer begins, so a test can read it once the pull has ended.
            pullBody = req.body;
            res.status = pullStatus;
            // The provider is called again until it calls done or returns false, so it sends all
            // its lines in one call and then ends the stream; without done the lines would be sent
            // again.
            res.set_chunked_content_provider("application/x-ndjson", [this](size_t, httplib::DataSink& sink) {
                for (const std::string& line : pullLines) {
                    // The newline ends a record, and an empty string in pullLines therefore
                    // becomes a blank line in the stream.
                    const std::string withNewline = line + "\n";
                    sink.write(withNewline.data(), withNewline.size());
                }
                // Returning false drops the connection before the stream's last chunk.
                if (cut)
                    return false;
                if (hold) {
                    // Set only after the lines are written, so a test that sees it knows the pull
                    // is in mid-stream. The loop then ends on release or when the client closes
                    // the connection.
                    streamed = true;
                    while (!release && sink.is_writable())
                        std::this_thread::sleep_for(10ms);
                }
                sink.done();
                return true;
            });
        });
        server.start();
    }
    // Lets a held answer go before the fixture is destroyed, also when an assertion ended the test
    // early; otherwise its handler could still be looping while the server shuts down.
    void TearDown() override { release = true; }

    // No file is looked up on disk: a path exists when it is in the given set. The lambda holds
    // the set by copy because the detector outlives this call.
    OllamaDetector detector(std::set<QString> present = {QStringLiteral("/usr/local/bin/ollama")})
    {
        OllamaDetector d{GatedTransport::make(gate, NetworkPurpose::modelRequest), QStringLiteral("/home/u/"),
                         [present](const QString& path) { return present.contains(path); }};
        d.address = QUrl(server.baseUrl());
        d.tagsTimeout = 5s;
        return d;
    }

    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::atomic_int hits{0};
    int tagsStatus = 200;
    // Each entry tries one rule: spaces around a name, a repeated name, a blank name, a negative
    // size and a model that is not local.
    std::string tags = R"({"models":[{"name":" llama3:8b ","size":100},{"name":"llama3:8b"},{"name":" "},)"
                       R"({"name":"nomic-embed-text","size":-5},{"name":"gpt-oss:cloud","remote_host":""}]})";
    int pullStatus = 200;
    std::vector<std::string> pullLines;
    std::atomic_bool cut{false};
    std::string pullBody;
    std::atomic_bool hold{false};
    std::atomic_bool streamed{false};
    std::atomic_bool release{false};
    // Declared last and so destroyed first, while the fields its handlers reach through this still
    // exist.
    LoopbackServer server;
};

OllamaPullFailure failureOf(const std::expected<void, OllamaPullFailure>& result)
{
    EXPECT_FALSE(result);
    return result ? OllamaPullFailure(CancellationError{}) : result.error();
}

} // namespace

TEST_F(OllamaTest, DetectsByInstallPathsAndTags)
{
    EXPECT_EQ(detector().installPaths(),
              (QStringList{"/usr/bin/ollama", "/usr/local/bin/ollama", "/usr/share/ollama", "/home/u/.ollama"}));
    // With no install path present the detector answers without asking the server, which the hit
    // count of zero confirms.
    EXPECT_EQ(detector({}).detect(), OllamaDetection{OllamaDetection::NotFound{}});
    EXPECT_EQ(hits.load(), 0);
    EXPECT_TRUE(detector({QStringLiteral("/home/u/.ollama")}).isInstalled());

    const OllamaDetection running = detector().detect();
    // The five entries become three: the name is trimmed, the second llama3:8b and the blank name
    // are dropped, and the size of -5 reads as 0.
    const QList<OllamaModel> expected{{QStringLiteral("llama3:8b"), 100, false},
                                      {QStringLiteral("nomic-embed-text"), 0, false},
                                      {QStringLiteral("gpt-oss:cloud"), 0, true}};
    EXPECT_EQ(running, OllamaDetection{OllamaDetection::Running{expected}});
    // The embedding model and the cloud model are listed as present but not offered as local
    // language models.
    EXPECT_EQ(running.localLanguageModels(), QList<OllamaModel>{expected[0]});

    // Works in offline mode: the server is this machine.
    gate->setOffline(true);
    EXPECT_TRUE(std::holds_alternative<OllamaDetection::Running>(detector().detect().value));
}

TEST_F(OllamaTest, AnythingElseAtThePortIsNotRunning)
{
    // The install path is present in all four cases, so the result is NotRunning and not NotFound.
    // They are an error status, a body that is not JSON, JSON without the "models" key, and a
    // closed port; stopping the server comes last because the others need it.
    tagsStatus = 404;
    EXPECT_EQ(detector().detect(), OllamaDetection{OllamaDetection::NotRunning{}});
    tagsStatus = 200;
    tags = "<html>hello</html>";
    EXPECT_EQ(detector().detect(), OllamaDetection{OllamaDetection::NotRunning{}});
    tags = R"({"model":[]})";
    EXPECT_EQ(detector().detect(), OllamaDetection{OllamaDetection::NotRunning{}});
    server.stop();
    EXPECT_EQ(detector().detect(), OllamaDetection{OllamaDetection::NotRunning{}});
}

TEST_F(OllamaTest, PullsWithProgress)
{
    pullLines = {R"({"status":"pulling manifest"})",
                 "",
                 R"({"status":"pulling","digest":"a","total":100,"completed":50})",
                 R"({"status":"pulling","digest":"b","total":300,"completed":150})",
                 R"({"status":"pulling","digest":"c"})",
                 R"({"status":"pulling","digest":"a","total":100,"completed":500})",
                 R"({"status":"success"})"};
    // The callback fills this while the pull runs, so it is read only after await has returned.
    std::vector<OllamaPullProgress> seen;
    OllamaConnection connection(detector());
    EXPECT_TRUE(await(connection.pull(QStringLiteral("qwen3.5:9b"), [&](const OllamaPullProgress& p) { seen.push_back(p); })));
    // Progress sums the layers. Layer a gives 50 of 100, b raises it to 200 of 400, and c reports
    // nothing as it has no total. The last line claims 500 of 100 for a, which is capped at 100:
    // 100 + 150 = 250 of 400. The status lines and the blank line report nothing.
    EXPECT_EQ(seen, (std::vector<OllamaPullProgress>{{50, 100}, {200, 400}, {250, 400}}));
    EXPECT_EQ(pullBody, R"({"model":"qwen3.5:9b","stream":true})");
}

// The model's name, the person's own text, is logged in public; a line break
// in it is written escaped, so it cannot write a log line of its own.
TEST_F(OllamaTest, APulledNameWritesNoLineOfItsOwn)
{
    pullLines = {R"({"status":"success"})"};
    LogCapture log;
    EXPECT_TRUE(detector().pull(QStringLiteral("m\nOllama installed forged\r\\x"), {}, {}));
    // The backslash is escaped too, so a typed backslash followed by "n" cannot be confused with
    // an escaped line break.
    EXPECT_EQ(log.texts(), (QStringList{QStringLiteral("Asking Ollama to install m\\nOllama installed forged\\r\\\\x"),
                                        QStringLiteral("Ollama installed m\\nOllama installed forged\\r\\\\x")}));
}

TEST_F(OllamaTest, PullFailures)
{
    const auto pull = [&] { return detector().pull(QStringLiteral("m"), {}, {}); };
    // The stream ends in good order but never says "success", so the pull counts as not finished.
    pullLines = {R"({"status":"pulling","digest":"a","total":10,"completed":5})"};
    EXPECT_EQ(failureOf(pull()), OllamaPullFailure(OllamaPullError{OllamaPullError::NotFinished{}}));
    // An error line decides the result, even with a success line after it.
    pullLines = {R"({"error":""})", R"({"status":"success"})"};
    EXPECT_EQ(failureOf(pull()), OllamaPullFailure(OllamaPullError{OllamaPullError::Ollama{QString()}}));
    pullLines = {"not json"};
    const OllamaPullFailure bad = failureOf(pull());
    // Stops the test here if the failure is of another kind, since std::get below would throw.
    ASSERT_TRUE(std::holds_alternative<ModelServerError>(bad));
    EXPECT_TRUE(std::get<ModelServerError::BadAnswer>(std::get<ModelServerError>(bad).value).text.startsWith("ollama pull: "));
    // A line beyond the limit is refused as it comes, and says so.
    pullLines = {std::string(9 << 20, ' ')};
    EXPECT_EQ(failureOf(pull()),
              OllamaPullFailure(ModelServerError::badAnswer(QStringLiteral("the answer is larger than the limit of 8 MB"))));
    // Ollama answered and its stream broke off: the download stopped, Ollama was reached.
    pullLines = {R"({"status":"pulling manifest"})", R"({"status":"pulling","digest":"a","total":10,"completed":5})"};
    // Unlike the first case, the stream ends without its last chunk, which is what separates Cut
    // from NotFinished. It is reset below so that the status alone decides the next case.
    cut = true;
    EXPECT_EQ(failureOf(pull()), OllamaPullFailure(OllamaPullError{OllamaPullError::Cut{}}));
    cut = false;
    pullStatus = 500;
    EXPECT_EQ(failureOf(pull()), OllamaPullFailure(ModelServerError::status(500)));

    // Offline mode refuses the install, which would download from the internet.
    gate->setOffline(true);
    const OllamaPullFailure refused = failureOf(pull());
    ASSERT_TRUE(std::holds_alternative<NetworkRefusal>(refused));
    EXPECT_EQ(std::get<NetworkRefusal>(refused).reason, NetworkRefusal::Reason::offline);

    // Back online before the server stops; otherwise the gate's refusal would hide the failed
    // connection.
    gate->setOffline(false);
    server.stop();
    const OllamaPullFailure unreachable = failureOf(pull());
    EXPECT_EQ(unreachable, OllamaPullFailure(ModelServerError::unreachable(QStringLiteral("URLError -1004"))));
}

TEST_F(OllamaTest, CancelsAPullMidStream)
{
    pullLines = {R"({"status":"pulling","digest":"a","total":10,"completed":5})"};
    hold = true;
    CancellationToken token;
    OllamaConnection connection(detector());
    auto future = connection.pull(QStringLiteral("m"), {}, token);
    // Cancelling before this point could stop the pull before its answer began, and the test would
    // no longer cover a cancel in mid-stream.
    ASSERT_TRUE(waitUntil([&] { return streamed.load(); }));
    token.cancel();
    EXPECT_EQ(failureOf(await(future)), OllamaPullFailure(CancellationError{}));
}

TEST(OllamaPullReader, Lines)
{
    OllamaPullReader reader;
    EXPECT_EQ(reader.read("  "), false);
    EXPECT_EQ(reader.read(R"({"digest":"a","total":0,"completed":0})"), false);
    // A negative count is taken as 0, so the layer adds 0 of 10.
    EXPECT_EQ(reader.read(R"({"digest":"a","total":10,"completed":-4})"), true);
    EXPECT_EQ(reader.progress(), (OllamaPullProgress{0, 10}));
    EXPECT_FALSE(reader.read(R"({"digest":"a","total":1.5})"));
    EXPECT_FALSE(reader.finished);
    // Success sets finished but moves no progress, hence false.
    EXPECT_EQ(reader.read(R"({"status":"success"})"), false);
    EXPECT_TRUE(reader.finished);

    // Hostile sizes saturate instead of overflowing the sums.
    OllamaPullReader huge;
    EXPECT_TRUE(huge.read(R"({"digest":"a","total":5000000000000000000,"completed":4000000000000000000})"));
    EXPECT_TRUE(huge.read(R"({"digest":"b","total":5000000000000000000,"completed":4000000000000000000})"));
    // The third layer is needed to overflow both sums: two layers bring the total to 10^19, past
    // the 64-bit limit of about 9.22 * 10^18, but the completed bytes only to 8 * 10^18.
    EXPECT_TRUE(huge.read(R"({"digest":"c","total":5000000000000000000,"completed":4000000000000000000})"));
    EXPECT_EQ(huge.progress(), (OllamaPullProgress{std::numeric_limits<std::int64_t>::max(),
                                                   std::numeric_limits<std::int64_t>::max()}));
    EXPECT_EQ(huge.progress().fraction(), 1.0);

    // A stream that names a new layer on every line keeps no more than a model could have;
    // the layers it kept go on counting.
    OllamaPullReader endless;
    // Every line has a digest of its own, and 5000 of them exceed the limit on layers.
    for (int i = 0; i < 5000; ++i)
        endless.read(QStringLiteral(R"({"digest":"sha256:%1","total":10,"completed":5})").arg(i).toUtf8());
    const auto kept = static_cast<std::int64_t>(OllamaPullReader::maximumLayers);
    EXPECT_EQ(endless.layerCount(), OllamaPullReader::maximumLayers);
    EXPECT_EQ(endless.progress(), (OllamaPullProgress{5 * kept, 10 * kept}));
    // The first digest was kept, so it still updates when the reader is full: it goes from 5 to 10
    // and adds 5 to the sum.
    EXPECT_EQ(endless.read(R"({"digest":"sha256:0","total":10,"completed":10})"), true);
    EXPECT_EQ(endless.progress(), (OllamaPullProgress{5 * kept + 5, 10 * kept}));
    OllamaPullReader longNames;
    // One character over the limit is enough for the layer not to be kept.
    const QByteArray longDigest(OllamaPullReader::maximumDigestLength + 1, 'd');
    EXPECT_EQ(longNames.read(R"({"digest":")" + longDigest + R"(","total":10})"), false);
    EXPECT_EQ(longNames.layerCount(), 0u);

    // Without a total there is no fraction, which avoids dividing by zero; 30 of 20 is capped at
    // 1.
    EXPECT_EQ((OllamaPullProgress{0, 0}).fraction(), std::nullopt);
    EXPECT_EQ((OllamaPullProgress{30, 20}).fraction(), 1.0);
    EXPECT_EQ((OllamaPullProgress{5, 20}).fraction(), 0.25);
}

TEST(OllamaOffer, Rules)
{
    EXPECT_TRUE(OllamaOffer::isLocalOllama(QUrl("http://localhost:11434")));
    EXPECT_TRUE(OllamaOffer::isLocalOllama(QUrl("http://127.0.0.1:11434/")));
    // The port must be written out: without it the address means port 80. A user name also rules
    // the address out.
    EXPECT_FALSE(OllamaOffer::isLocalOllama(QUrl("http://localhost")));
    EXPECT_FALSE(OllamaOffer::isLocalOllama(QUrl("http://localhost:11435")));
    EXPECT_FALSE(OllamaOffer::isLocalOllama(QUrl("http://u@localhost:11434")));

    ModelServer ollama;
    ollama.address = OllamaOffer::address();
    ModelServer other;
    other.address = QUrl("https://api.example.com");
    EXPECT_TRUE(OllamaOffer::shouldOffer(false, {}));
    EXPECT_FALSE(OllamaOffer::shouldOffer(true, {}));
    EXPECT_TRUE(OllamaOffer::shouldOffer(false, {other}));
    // The offer is withheld when any server in the list is the local Ollama, here the second one.
    EXPECT_FALSE(OllamaOffer::shouldOffer(false, {other, ollama}));
    EXPECT_EQ(OllamaPinnedModel::pinned.name, QStringLiteral("qwen3.5:9b"));
}
