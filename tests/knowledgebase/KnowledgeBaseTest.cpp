#include "knowledgebase/KnowledgeBase.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

std::optional<KnowledgeBase> make(const char* address, OffMacPlace::Value place, const char* label = "KB",
                                  const char* store = "vs_1", const char* name = "")
{
    return KnowledgeBase::make(QUrl(address), OffMacPlace(place), label, false, store, name, false);
}

} // namespace

TEST(KnowledgeBase, MakeChecksLabelStoreAndAddress)
{
    using P = OffMacPlace;
    const struct {
        const char* address;
        OffMacPlace::Value place;
        bool accepted;
    } cases[] = {
        {"https://kb.example.org", P::cloud, true},
        {"https://kb.example.org/v1", P::ownServer, true},
        {"http://localhost:8086", P::cloud, true},
        {"http://127.0.0.1:8086", P::cloud, true},
        {"http://192.168.1.20:8086", P::ownServer, true},
        {"http://192.168.1.20:8086", P::cloud, false},
        {"http://nas.local", P::ownServer, true},
        {"http://nas", P::ownServer, true},
        {"http://kb.example.org", P::ownServer, false},
        {"http://kb.example.org", P::cloud, false},
        {"https://ann:secret@kb.example.org", P::cloud, false},
        {"https://kb.example.org/?a=1", P::cloud, false},
        {"https://kb.example.org/#top", P::cloud, false},
        {"ftp://kb.example.org", P::ownServer, false},
        {"https://", P::cloud, false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(make(entry.address, entry.place).has_value(), entry.accepted) << entry.address;

    EXPECT_EQ(make("http://localhost:8086", P::cloud)->place, OffMacPlace(P::cloud));
    EXPECT_FALSE(make("https://kb.example.org", P::cloud, " \n ", "vs"));
    EXPECT_FALSE(make("https://kb.example.org", P::cloud, "KB", "\t"));
    const auto trimmed = make("https://kb.example.org", P::cloud, "  Team \n", "\n vs_1 ", "   ");
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->label, "Team");
    EXPECT_EQ(trimmed->storeID, "vs_1");
    EXPECT_EQ(trimmed->storeName, "");
    EXPECT_EQ(trimmed->storeTitle(), "vs_1");
}

TEST(KnowledgeBase, StoredTextRoundTripsAndReadsLeniently)
{
    const auto base = *KnowledgeBase::make(QUrl("https://kb.example.org/v1"), OffMacPlace::cloud, "KB", true, "vs_1",
                                           "Meetings", false);
    const auto text = base.encoded();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"address":"https:\/\/kb.example.org\/v1","hasKey":true,"label":"KB","place":"cloud",)"
                     R"("removingCopies":false,"storeID":"vs_1","storeName":"Meetings"})");
    EXPECT_EQ(KnowledgeBase::read(text).base, base);
    EXPECT_EQ(base.markedRemovingCopies().markedRemovingCopies(), base.markedRemovingCopies());
    EXPECT_TRUE(base.markedRemovingCopies().removingCopies);

    const auto lenient = KnowledgeBase::read(QStringLiteral(
        R"({"address":"https://kb.example.org","place":"ownServer","label":"KB","storeID":"vs","removingCopies":"yes","x":1})"));
    ASSERT_TRUE(lenient.base);
    EXPECT_FALSE(lenient.unreadable);
    EXPECT_EQ(lenient.base->storeName, "");
    EXPECT_FALSE(lenient.base->removingCopies);
    EXPECT_FALSE(lenient.base->hasKey);

    LogCapture quiet;
    const auto none = KnowledgeBase::read(std::nullopt);
    EXPECT_FALSE(none.base || none.unreadable);
    EXPECT_EQ(quiet.count(""), 0);
}

TEST(KnowledgeBase, UnreadableTextsAreFlaggedAndLogged)
{
    for (const char* text : {
             R"({"address":"https://kb.example.org","place":"cloud","label":"KB","storeID":"vs","hasKey":"true"})",
             R"({"address":"https://kb.example.org","place":"cloud","label":"","storeID":"vs"})",
             R"({"address":"http://kb.example.org","place":"cloud","label":"KB","storeID":"vs"})",
             R"({"address":"https://kb.example.org","place":"moon","label":"KB","storeID":"vs"})",
             R"({"place":"cloud","label":"KB","storeID":"vs"})",
             R"(["not an object"])",
             "not json",
         }) {
        LogCapture log;
        const auto read = KnowledgeBase::read(QString::fromUtf8(text));
        EXPECT_FALSE(read.base) << text;
        EXPECT_TRUE(read.unreadable) << text;
        EXPECT_EQ(log.count("The knowledge base does not read: "), 1) << text;
    }
}

TEST(KnowledgeBase, MatchesAndThisMac)
{
    const auto base = *make("https://kb.example.org/", OffMacPlace::cloud);
    EXPECT_TRUE(base.matches(QStringLiteral("https://kb.example.org/"), QStringLiteral("vs_1")));
    EXPECT_FALSE(base.matches(std::nullopt, QStringLiteral("vs_1")));
    EXPECT_FALSE(base.matches(QStringLiteral("https://kb.example.org/"), std::nullopt));
    EXPECT_FALSE(base.matches(QStringLiteral("https://kb.example.org"), QStringLiteral("vs_1")));
    EXPECT_FALSE(base.isOnThisMac());
    EXPECT_TRUE(make("http://localhost:1", OffMacPlace::ownServer)->isOnThisMac());
}
