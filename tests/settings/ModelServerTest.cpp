#include "settings/ModelServer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

std::optional<ModelServer> server(const QString& address, OffMacPlace place = OffMacPlace::ownServer,
                                  const QString& label = "Lab", bool isOllama = false, const QString& id = "s1")
{
    return ModelServer::make(id, QUrl(address), place, label, false, 0, isOllama);
}

TEST(ModelRoles, BuiltInIdentifiersMatchExactly)
{
    EXPECT_EQ(builtInModel::fromID("builtin:parakeet-v3"), BuiltInModel::parakeetV3);
    EXPECT_EQ(builtInModel::fromID("builtin:extracts-default"), BuiltInModel::extractsDefault);
    for (const char* id : {"builtin:parakeet-v3 ", "BUILTIN:PARAKEET-V3", "builtin:", "s1/whisper"})
        EXPECT_EQ(builtInModel::fromID(id), std::nullopt) << id;
    EXPECT_EQ(builtInModel::forFinalModel(FinalModel::turbo), BuiltInModel::whisperTurbo);
    EXPECT_EQ(builtInModel::finalModel(BuiltInModel::whisperLargeV3), FinalModel::largeV3);
    EXPECT_EQ(builtInModel::finalModel(BuiltInModel::extractsDefault), std::nullopt);
}

TEST(ModelRoles, SavedServerChecks)
{
    const struct {
        const char* name;
        std::optional<ModelServer> server;
        bool accepted;
    } cases[] = {
        {"https anywhere", server("https://api.example.com/v1", OffMacPlace::cloud), true},
        {"plain http on the local network", server("http://192.168.1.5:8080"), true},
        {"plain http on the local network as cloud", server("http://192.168.1.5:8080", OffMacPlace::cloud), false},
        {"plain http to a public name", server("http://api.example.com"), false},
        // Kept when saved or read back; the transport refuses to send where it may not.
        {"plain http on a VPN's shared range", server("http://100.90.1.2:8080"), true},
        {"plain http to a public IP literal", server("http://203.0.113.5:8080"), true},
        {"cloud on this machine stays cloud", server("http://127.0.0.1:9000", OffMacPlace::cloud), true},
        {"user in the address", server("https://ann@api.example.com"), false},
        {"password in the address", server("https://ann:pw@api.example.com"), false},
        {"query", server("https://api.example.com/?a=1"), false},
        {"fragment", server("https://api.example.com/#x"), false},
        {"blank label", server("https://api.example.com", OffMacPlace::cloud, "  \n"), false},
        {"slash in the id", server("https://api.example.com", OffMacPlace::cloud, "Lab", false, "a/b"), false},
        {"empty id", server("https://api.example.com", OffMacPlace::cloud, "Lab", false, ""), false},
        {"Ollama on this machine", server("http://localhost:11434", OffMacPlace::ownServer, "O", true), true},
        {"Ollama elsewhere", server("http://192.168.1.5:11434", OffMacPlace::ownServer, "O", true), false},
        {"Ollama without a port", server("http://localhost", OffMacPlace::ownServer, "O", true), false},
        {"Ollama on another port", server("http://localhost:8080", OffMacPlace::ownServer, "O", true), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.server.has_value(), c.accepted) << c.name;

    const auto cloudHere = server("http://127.0.0.1:9000", OffMacPlace::cloud);
    EXPECT_EQ(cloudHere->place, OffMacPlace::cloud);
    const auto trimmed = ModelServer::make("s1", QUrl("https://x.example"), OffMacPlace::cloud, "  Lab \n", true, -3, false);
    EXPECT_EQ(trimmed->label, "Lab");
    EXPECT_EQ(trimmed->listed, 0);
    EXPECT_EQ(trimmed->changed({.label = " "}), std::nullopt);
}

TEST(ModelRoles, ServersAndModelsReadFromJSON)
{
    const auto read = [](const char* text) { return ModelServer::fromJSON(QJsonDocument::fromJson(text).object()); };
    const auto minimal = read(R"({"id":"s1","address":"https://x.example","place":"cloud","label":"X"})");
    ASSERT_TRUE(minimal.has_value());
    EXPECT_FALSE(minimal->hasKey);
    EXPECT_EQ(minimal->listed, 0);
    EXPECT_FALSE(minimal->isOllama);
    EXPECT_TRUE(read(R"({"id":"s1","address":"https://x.example","place":"cloud","label":"X","hasKey":null,"listed":-4})"));
    EXPECT_EQ(read(R"({"id":"s1","address":"https://x.example","place":"cloud","label":"X","hasKey":"yes"})").error(),
              ModelServer::DecodeError::missingOrMistyped);
    EXPECT_EQ(read(R"({"id":"s1","address":"https://x.example","place":"moon","label":"X"})").error(),
              ModelServer::DecodeError::missingOrMistyped);
    EXPECT_EQ(read(R"({"id":"s1","address":"http://x.example","place":"cloud","label":"X"})").error(),
              ModelServer::DecodeError::notAServer);
    EXPECT_EQ(ModelServer::fromJSON(minimal->toJSON()), minimal);

    const auto model = ServerModel::fromJSON(QJsonDocument::fromJson(R"({"serverID":"s1","name":" m ","kind":"speech"})").object());
    EXPECT_EQ(model, (ServerModel{"s1", "m", ModelKind::speech}));
    EXPECT_EQ(ServerModel::fromJSON(QJsonDocument::fromJson(R"({"serverID":"s1","name":"  ","kind":"speech"})").object()).error(),
              ServerModel::DecodeError::notAModel);
    EXPECT_EQ(ServerModel::make("", "m", ModelKind::speech), std::nullopt);
    EXPECT_EQ(ServerModel::make("s1", " m ", ModelKind::speech)->id(), "s1/m");
}

TEST(ModelRoles, ListedRowsComeInTheServersOrderThenTheUnlisted)
{
    const ServerModel b{"s1", "b", ModelKind::language};
    const ServerModel c{"s1", "c", ModelKind::language};
    const auto rows = ListedModel::list({" a", "a", "", "b"}, {b, c});
    const QList<ListedModel> expected{{"a", std::nullopt, true}, {"b", b, true}, {"c", c, false}};
    EXPECT_EQ(rows, expected);
}

TEST(ModelRoles, KindIsGuessedFromTheName)
{
    const struct {
        const char* name;
        std::optional<ModelKind> kind;
    } cases[] = {
        {"gpt-4o-mini-TTS", std::nullopt}, {"whisper-embed", std::nullopt}, {"text-embedding-3", std::nullopt},
        {"nvidia-asr-large", ModelKind::speech}, {"whisper-1", ModelKind::speech}, {"gpt-4o-transcribe", ModelKind::speech},
        {"llama3.1:8b", ModelKind::language}, {"dall-e-3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modelKind::guess(c.name), c.kind) << c.name;
}

TEST(ModelRoles, TargetsAndChoices)
{
    const ServerModel m{"s1", "m", ModelKind::language};
    const auto local = server("http://localhost:11434", OffMacPlace::ownServer, "Ollama", true);
    const auto cloud = server("https://api.example.com", OffMacPlace::cloud);
    EXPECT_EQ((ServerTarget{m, *local}.offMacModel()), std::nullopt);
    const auto offMac = ServerTarget{m, *cloud}.offMacModel();
    ASSERT_TRUE(offMac);
    EXPECT_EQ(offMac->place, OffMacPlace::cloud);
    EXPECT_EQ(offMac->address, QUrl("https://api.example.com"));

    const auto here = (ServerTarget{m, *local}.recordModel());
    EXPECT_EQ(here.name, "m");
    EXPECT_EQ(here.place(), std::nullopt);
    EXPECT_EQ(here.address(), std::nullopt);
    const auto there = (ServerTarget{m, *cloud}.recordModel());
    EXPECT_EQ(there.place(), "cloud");
    EXPECT_EQ(there.address(), "https://api.example.com");
    EXPECT_TRUE(there.licence.isEmpty());

    auto other = *cloud;
    other.listed = 3;
    EXPECT_NE((ServerTarget{m, *cloud}), (ServerTarget{m, other}));
    EXPECT_EQ(ChosenModel{BuiltInModel::whisperTurbo}.id(), "builtin:whisper-turbo");
    EXPECT_EQ((ChosenModel{ServerTarget{m, *cloud}}.id()), "s1/m");
}

} // namespace
