/*
 * Exercises json::selectMembers, which takes the text of a JSON object and yields the named
 * members still as JSON text, to be parsed or selected from again.
 */
#include "base/Json.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vesmar;

TEST(JsonSelectMembersTest, KeepsTheNamedMembersAsText)
{
    const QByteArray text = R"( {"a": 1, "big": {"model": {"name": "m"}, "segments": [1, 2.5e3, "x\"y", null, true]},
        "b\u0041": "escaped key", "a": [2] } )";
    const auto selected = json::selectMembers(text, {"a", "bA", "missing"});
    ASSERT_TRUE(selected);
    // "a" occurs twice but counts once, "missing" adds no entry, and the key written with an
    // escape matches "bA" once decoded.
    EXPECT_EQ(selected->size(), 2);
    EXPECT_EQ(selected->value("a"), QByteArrayView("[2]")); // the last one wins
    EXPECT_EQ(json::parseValue(selected->value("bA")), QJsonValue("escaped key"));

    const auto inner = json::selectMembers(json::selectMembers(text, {"big"})->value("big"), {"model"});
    ASSERT_TRUE(inner);
    EXPECT_EQ(json::parseValue(inner->value("model"))->toObject().value("name"), "m");
}

TEST(JsonSelectMembersTest, RefusesWhatIsNotAJSONObject)
{
    const QByteArray broken[] = {
        "", "{", R"({"a": 1,})", R"({"a": [1 2]})", R"({"a": 01})", R"({"a": "tab	"})", R"({"a": tru})",
        R"({"a": 1} x)", R"({"a": "\q"})", R"({"a": -})", R"({"a": 1.})",
    };
    // The whole text must be valid: {"a": 1} x fails although "a" itself is complete.
    for (const QByteArray& text : broken)
        EXPECT_FALSE(json::selectMembers(text, {"a"})) << text.constData();

    const auto array = json::selectMembers("[1, 2]", {"a"});
    ASSERT_FALSE(array);
    EXPECT_EQ(array.error().code, json::ParseError::notAnObject);

    // The brackets balance, so depth alone is what gets this refused.
    const QByteArray deep = QByteArray("{\"a\": ") + QByteArray(2000, '[') + QByteArray(2000, ']') + "}";
    EXPECT_FALSE(json::selectMembers(deep, {"a"}));
    EXPECT_TRUE(json::selectMembers("{}", {"a"}));
}
