#include "knowledgebase/KnowledgeBaseCopy.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vesmar;

TEST(KnowledgeBaseCopy, DecodingFailsOnlyForAValueThatIsNotAnObject)
{
    for (const QJsonValue& value : {QJsonValue(QJsonValue::Null), QJsonValue("x"), QJsonValue(3), QJsonValue(QJsonArray{})})
        EXPECT_FALSE(KnowledgeBaseCopy::fromJson(value));
    EXPECT_EQ(KnowledgeBaseCopy::fromJson(QJsonObject{}), KnowledgeBaseCopy{});
}

TEST(KnowledgeBaseCopy, FieldsThatDoNotReadAreAbsent)
{
    const QJsonObject object{
        {"wanted", "yes"},
        {"address", ""},
        {"storeID", "vs_1"},
        {"fileID", 4},
        {"hash", "abc"},
        {"uploadedAt", "2025-03-04"},
        {"duration", 61.5},
        {"pending", QJsonObject{{"fileID", "f"}, {"hash", "h"}}},
        {"failed", QJsonObject{{"hash", "h2"}}},
        {"leftOn", QJsonObject{{"address", "https://old.example.org"}, {"since", "2025-03-04T09:15:00Z"},
                               {"storeID", ""}, {"fileIDs", QJsonArray{"a", "", "b"}}}},
        {"other", true},
    };
    const auto copy = KnowledgeBaseCopy::fromJson(object);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->wanted);
    EXPECT_FALSE(copy->address);
    EXPECT_EQ(copy->storeID, "vs_1");
    EXPECT_FALSE(copy->fileID);
    EXPECT_EQ(copy->hash, "abc");
    EXPECT_FALSE(copy->uploadedAt);
    EXPECT_FALSE(copy->duration);
    EXPECT_FALSE(copy->pending);
    EXPECT_EQ(copy->failed, (KnowledgeBaseCopy::Failed{"h2", std::nullopt}));
    ASSERT_TRUE(copy->leftOn);
    EXPECT_FALSE(copy->leftOn->storeID);
    EXPECT_EQ(copy->leftOn->fileIDs, (QStringList{"a", "b"}));
}

TEST(KnowledgeBaseCopy, NestedRecordsReadWhole)
{
    using Pending = KnowledgeBaseCopy::Pending;
    EXPECT_EQ(Pending::fromJson(QJsonObject{{"fileID", "f"}, {"hash", ""}, {"attributesHash", ""}, {"duration", 60}}),
              (Pending{"f", "", "", 60}));
    EXPECT_FALSE(Pending::fromJson(QJsonObject{{"fileID", "f"}, {"hash", "h"}, {"attributesHash", "a"}, {"duration", 61.5}}));
    const auto emptyFile = KnowledgeBaseCopy::fromJson(
        QJsonObject{{"pending", QJsonObject{{"fileID", ""}, {"hash", "h"}, {"attributesHash", "a"}}}});
    EXPECT_FALSE(emptyFile->pending);

    using LeftOn = KnowledgeBaseCopy::LeftOn;
    EXPECT_FALSE(LeftOn::fromJson(QJsonObject{{"address", "a"}, {"since", 5}}));
    EXPECT_FALSE(LeftOn::fromJson(QJsonObject{{"since", "2025-03-04T09:15:00Z"}}));
    const auto mixed = LeftOn::fromJson(
        QJsonObject{{"address", ""}, {"since", "2025-03-04T09:15:00Z"}, {"fileIDs", QJsonArray{"a", 1}}});
    ASSERT_TRUE(mixed);
    EXPECT_TRUE(mixed->fileIDs.isEmpty());
    EXPECT_TRUE(LeftOn::fromJson(QJsonObject{{"address", "x"}, {"since", "2025-03-04T09:15:00Z"}, {"fileIDs", "a"}})
                    ->fileIDs.isEmpty());
}
