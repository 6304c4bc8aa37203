#include "settings/ServerCheck.h"

#include "SettingsFakes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

ModelServer server(bool hasKey)
{
    return *ModelServer::make("s1", QUrl("https://api.example.com"), OffMacPlace::cloud, "Lab", hasKey, 0, false);
}

std::expected<ServerCheck::Answer, ModelServerFailure> run(const ModelServer& s, const QList<ServerModel>& saved,
                                                          std::shared_ptr<FakeConnection> connection,
                                                          std::shared_ptr<ScriptedKeyStore> keys)
{
    auto future = ServerCheck::check(s, saved, connection, keys);
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
}

TEST(ServerCheck, ComparesTheListWithTheSavedModels)
{
    auto connection = std::make_shared<FakeConnection>();
    auto keys = std::make_shared<ScriptedKeyStore>();
    connection->answer = QStringList{"a", " ", "a", "b"};
    const QList<ServerModel> saved{{"s1", "b", ModelKind::language}, {"s1", "c", ModelKind::language}};
    const auto answer = run(server(false), saved, connection, keys);
    EXPECT_EQ(answer, (ServerCheck::Answer{2, {"c"}}));
    EXPECT_EQ(keys->reads, 0);
    EXPECT_EQ(connection->lastKey, std::nullopt);

    connection->answer = QStringList{};
    EXPECT_EQ(run(server(false), {}, connection, keys), (ServerCheck::Answer{0, {}}));
    EXPECT_NE((ServerCheck::Answer{1, {"a", "b"}}), (ServerCheck::Answer{1, {"b", "a"}}));
}

TEST(ServerCheck, KeyFailuresEndTheCheckBeforeAnyRequest)
{
    const struct {
        const char* name;
        std::optional<QString> stored;
        bool storeFails;
        ModelServerError expected;
    } cases[] = {
        {"no key stored", std::nullopt, false, ModelServerError::keyMissing()},
        {"a blank key", QString("  \n"), false, ModelServerError::keyMissing()},
        {"the store fails", QString("sk-1"), true, ModelServerError::keyUnreadable()},
    };
    for (const auto& c : cases) {
        auto connection = std::make_shared<FakeConnection>();
        auto keys = std::make_shared<ScriptedKeyStore>();
        if (c.stored) {
            ASSERT_TRUE(keys->keys.setKey(*c.stored, "s1"));
        }
        if (c.storeFails)
            keys->failReads = KeychainError{KeychainError::noBackendAvailable};
        const auto result = run(server(true), {}, connection, keys);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), ModelServerFailure(c.expected)) << c.name;
        EXPECT_EQ(connection->calls, 0) << c.name;
    }
}

TEST(ServerCheck, TheKeyGoesOutAsStoredAndListingFailuresPassOn)
{
    auto connection = std::make_shared<FakeConnection>();
    auto keys = std::make_shared<ScriptedKeyStore>();
    ASSERT_TRUE(keys->keys.setKey("sk-1\n", "s1"));
    connection->answer = QStringList{"m"};
    EXPECT_TRUE(run(server(true), {}, connection, keys).has_value());
    EXPECT_EQ(connection->lastKey, std::optional<QString>("sk-1\n"));

    connection->answer = std::unexpected(ModelServerFailure(ModelServerError::unauthorized()));
    EXPECT_EQ(run(server(true), {}, connection, keys).error(), ModelServerFailure(ModelServerError::unauthorized()));
}

} // namespace
