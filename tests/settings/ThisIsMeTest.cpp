#include "settings/ThisIsMe.h"

#include <gtest/gtest.h>

using namespace vesmar;

TEST(ThisIsMe, NamesAreCleanedToSingleSpaces)
{
    EXPECT_EQ(ThisIsMe::make("  Ada\tLis\n")->name, "Ada Lis");
    EXPECT_EQ(ThisIsMe::make(QString::fromUtf8("Ada\u00a0\u2003Lis"))->name, "Ada Lis");
    EXPECT_EQ(ThisIsMe::make(" \t\n"), std::nullopt);
    EXPECT_NE(ThisIsMe::make("Ada", "v1"), ThisIsMe::make("Ada"));
    EXPECT_EQ(ThisIsMe::make("Ada  Lis", "v1"), ThisIsMe::make("Ada Lis", "v1"));
}

TEST(ThisIsMe, StoredTextReadsOrIsNobody)
{
    const struct {
        std::optional<QString> text;
        std::optional<ThisIsMe> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {R"({"name":"Ada"})", ThisIsMe{"Ada", std::nullopt}},
        {R"({"name":"Ada","remembered":null})", ThisIsMe{"Ada", std::nullopt}},
        {R"({"name":" Ada   Lis ","remembered":"v1"})", ThisIsMe{"Ada Lis", "v1"}},
        {R"({"remembered":"v1"})", std::nullopt},
        {R"({"name":5})", std::nullopt},
        {R"({"name":"   "})", std::nullopt},
        {R"({"name":"Ada","remembered":3})", std::nullopt},
        {"not json", std::nullopt},
        {R"(["Ada"])", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThisIsMe::read(c.text), c.expected) << c.text.value_or("<none>").toStdString();
}

TEST(ThisIsMe, JsonTextLeavesOutAnAbsentVoiceAndRoundTrips)
{
    EXPECT_EQ(ThisIsMe::make("Ada")->jsonText(), R"({"name":"Ada"})");
    const auto me = ThisIsMe::make("Zoë \"Z\" / Lis", "v/1");
    EXPECT_EQ(ThisIsMe::read(me->jsonText()), me);
}
