/*
 * Runs the server-backed model over real HTTP against a loopback server. A test sets the status
 * and the answer text, builds a model aimed at the server, and waits for its future. The route
 * handlers record the path and JSON body of each request before replying, so the test can then
 * check what was sent as well as what came back. Two routes feed the same records, which shows
 * which of the two chat protocols the model chose.
 */
#include "extracts/ExtractWriter.h"
#include "extracts/ServerExtractsModel.h"
#include "network/NetworkGate.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

using namespace vesmar;

namespace {

template <class T>
T await(QFuture<T> future)
{
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be used in
    // a function that returns T.
    EXPECT_TRUE(test::waitForFuture(future));
    return future.result();
}

// A fake OpenAI-compatible server and a fake Ollama, answering with what the test sets.
struct ServerExtractsModelTest : ::testing::Test {
    void SetUp() override
    {
        // Builds one handler per route. The handlers read the status and answer when a request
        // arrives, not when they are registered, so a test can change them between calls.
        auto answer = [this](const char* route) {
            return [this, route](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex);
                paths.push_back(route);
                bodies.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object());
                res.status = status;
                // Making one side a std::string compares the text; two const char pointers would
                // compare addresses.
                res.set_content(route == std::string("chat") ? chatAnswer : ollamaAnswer, "application/json");
            };
        };
        server.server().set_keep_alive_max_count(1); // no idle connection holds the server open at the end
        server.server().Post("/v1/chat/completions", answer("chat"));
        server.server().Post("/api/chat", answer("ollama"));
        server.start();
    }

    ServerTarget target(bool ollama = false)
    {
        ServerTarget t;
        t.server.id = QStringLiteral("s1");
        t.server.address = QUrl(server.baseUrl());
        t.server.label = QStringLiteral("Box");
        t.server.isOllama = ollama;
        t.model.serverID = t.server.id;
        t.model.name = QStringLiteral("qwen");
        return t;
    }

    // Every model gets its own connection and an empty in-memory key store, while the gate is
    // shared across the fixture.
    ServerExtractsModel model(bool ollama = false)
    {
        auto connection = std::make_shared<OpenAICompatibleConnection>(
            GatedTransport::make(gate, NetworkPurpose::modelRequest), std::make_shared<MemoryKeyStore>(),
            OpenAICompatibleConnection::readWholeFile());
        return ServerExtractsModel(target(ollama), connection);
    }

    // Wraps content in a chat completion with a single choice. A finish of "length" marks an
    // answer the server stopped early, whatever the content looks like.
    static std::string chatWith(const QString& content, const char* finish = "stop")
    {
        const QJsonObject choice{{"message", QJsonObject{{"content", content}}}, {"finish_reason", finish}};
        return QJsonDocument(QJsonObject{{"choices", QJsonArray{choice}}}).toJson().toStdString();
    }

    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
    std::mutex mutex;
    int status = 200;
    std::string chatAnswer;
    std::string ollamaAnswer;
    std::vector<std::string> paths;
    std::vector<QJsonObject> bodies;
    // Declared last so that it is destroyed first, while the mutex, answers and records its
    // handlers use still exist.
    test::LoopbackServer server;
};

TEST_F(ServerExtractsModelTest, WritesAnExtractThroughTheServer)
{
    // The reasoning block ahead of the JSON must not reach the parser, or the title and line below
    // would not be found.
    chatAnswer = chatWith(QStringLiteral("<think>hm</think>{\"title\": \"Budget\", \"lines\": [{\"text\": \"Hire\", "
                                         "\"segment\": 1, \"quote\": \"hire a designer\"}]}"));
    auto m = model();
    EXPECT_EQ(await(m.contextTokens()), 8192);
    ExtractWriter::Request request;
    request.definition = ExtractDefinition::decisions();
    request.segments = {{3, 8, "We hire a designer."}};
    request.titleAsked = true;
    const auto prepared = ExtractWriter::prepare(request, m);
    ASSERT_TRUE(prepared);
    // The segment number counts from 1, so 1 means the only segment in the request, and the final
    // 3 in the source matches that segment's first value.
    EXPECT_EQ(*prepared, (ExtractWriter::Prepared{{{"Hire", ExtractSource{1, "hire a designer", 3}}}, "Budget"}));

    // Exactly one chat request: asking for the context size posted nothing to either route. ASSERT
    // stops here, before bodies[0] could be read from an empty vector.
    ASSERT_EQ(bodies.size(), 1u);
    const QJsonArray messages = bodies[0]["messages"].toArray();
    EXPECT_EQ(bodies[0]["model"].toString(), QStringLiteral("qwen"));
    EXPECT_EQ(messages[0].toObject()["content"].toString(),
              ExtractWriter::systemPrompt(ExtractDefinition::decisions(), std::nullopt, TranscriptLanguage::en, true, false));
    EXPECT_EQ(messages[1].toObject()["content"].toString(), QStringLiteral("The transcript.\n[1] We hire a designer.\n"));
    EXPECT_TRUE(test::waitForFuture(m.unload()));
}

TEST_F(ServerExtractsModelTest, FailuresComeBackUnchanged)
{
    auto m = model();
    chatAnswer = chatWith(QStringLiteral("{\"lines\": [{\"text\": \"cut"), "length");
    EXPECT_EQ(await(m.answer("s", "u")), std::unexpected(ExtractsModelFailure(ExtractsError::answerCutOff())));
    // The body is still the cut-off answer, so getting the status error shows that the HTTP status
    // is judged before the content.
    status = 500;
    EXPECT_EQ(await(m.answer("s", "u")), std::unexpected(ExtractsModelFailure(ModelServerError::status(500))));
}

TEST_F(ServerExtractsModelTest, OllamaServersUseOllamasChat)
{
    ollamaAnswer = R"({"message": {"content": "{\"lines\": []}"}, "done_reason": "stop"})";
    auto m = model(true);
    EXPECT_EQ(await(m.answer("s", "u")), QStringLiteral("{\"lines\": []}"));
    ASSERT_EQ(paths, std::vector<std::string>{"ollama"});
    // The context size goes out with the request here, and equals the 8192 that contextTokens()
    // reports in the first test.
    EXPECT_EQ(bodies[0]["options"].toObject()["num_ctx"].toInt(), 8192);
    ollamaAnswer = R"({"message": {"content": "{"}, "done_reason": "length"})";
    EXPECT_EQ(await(m.answer("s", "u")), std::unexpected(ExtractsModelFailure(ExtractsError::answerCutOff())));
}

} // namespace
