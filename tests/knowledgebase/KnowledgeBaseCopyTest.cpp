/*
 * Checks the record a meeting keeps of its copy in a knowledge base: how it reads from JSON,
 * writes back, compares with a base, and lists the files to remove. Reading is lenient at the top,
 * where a bad field is just absent, but a nested record with a bad required field is dropped
 * whole. The record lives under one key of the meeting's JSON, and reading and writing leave the
 * rest of the meeting alone. The later tests start from one filled record and a base that matches
 * it, and change a single part at a time.
 */
#include "knowledgebase/KnowledgeBaseCopy.h"

#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

TEST(KnowledgeBaseCopy, DecodingFailsOnlyForAValueThatIsNotAnObject)
{
    // Null counts as a wrong value here, not as an empty record; only an object can be read, and
    // an empty one gives the defaults.
    for (const QJsonValue& value : {QJsonValue(QJsonValue::Null), QJsonValue("x"), QJsonValue(3), QJsonValue(QJsonArray{})})
        EXPECT_FALSE(KnowledgeBaseCopy::fromJson(value));
    EXPECT_EQ(KnowledgeBaseCopy::fromJson(QJsonObject{}), KnowledgeBaseCopy{});
}

TEST(KnowledgeBaseCopy, FieldsThatDoNotReadAreAbsent)
{
    // Nearly every field is wrong in its own way: a text for a flag, a number for an id, a date
    // without a time, a fraction for whole seconds. "storeID" and "hash" are good and must survive
    // their neighbours.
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
    // The pending record lacks its attributesHash, so it is dropped whole; half a record could not
    // tell what was uploaded.
    EXPECT_FALSE(copy->pending);
    // A failure needs only its hash; the message may be absent.
    EXPECT_EQ(copy->failed, (KnowledgeBaseCopy::Failed{"h2", std::nullopt}));
    ASSERT_TRUE(copy->leftOn);
    // The empty store id reads as absent, and the empty entry is left out of the file ids, without
    // costing the rest of the record.
    EXPECT_FALSE(copy->leftOn->storeID);
    EXPECT_EQ(copy->leftOn->fileIDs, (QStringList{"a", "b"}));
}

TEST(KnowledgeBaseCopy, NestedRecordsReadWhole)
{
    using Pending = KnowledgeBaseCopy::Pending;
    // Read on its own, a pending record accepts empty hashes. What counts is that the fields are
    // there as text.
    EXPECT_EQ(Pending::fromJson(QJsonObject{{"fileID", "f"}, {"hash", ""}, {"attributesHash", ""}, {"duration", 60}}),
              (Pending{"f", "", "", 60}));
    // The fraction 61.5 fails the whole pending record, while at the top level it only leaves the
    // duration absent.
    EXPECT_FALSE(Pending::fromJson(QJsonObject{{"fileID", "f"}, {"hash", "h"}, {"attributesHash", "a"}, {"duration", 61.5}}));
    const auto emptyFile = KnowledgeBaseCopy::fromJson(
        QJsonObject{{"pending", QJsonObject{{"fileID", ""}, {"hash", "h"}, {"attributesHash", "a"}}}});
    // A pending upload without a file id is of no use, so the outer record drops it.
    EXPECT_FALSE(emptyFile->pending);

    using LeftOn = KnowledgeBaseCopy::LeftOn;
    // Both the address and a readable time are required, though the address may be empty, as the
    // next cases show.
    EXPECT_FALSE(LeftOn::fromJson(QJsonObject{{"address", "a"}, {"since", 5}}));
    EXPECT_FALSE(LeftOn::fromJson(QJsonObject{{"since", "2025-03-04T09:15:00Z"}}));
    const auto mixed = LeftOn::fromJson(
        QJsonObject{{"address", ""}, {"since", "2025-03-04T09:15:00Z"}, {"fileIDs", QJsonArray{"a", 1}}});
    ASSERT_TRUE(mixed);
    // One entry that is not text empties the whole list: "a" is lost with it. An empty text is
    // only skipped.
    EXPECT_TRUE(mixed->fileIDs.isEmpty());
    EXPECT_TRUE(LeftOn::fromJson(QJsonObject{{"address", "x"}, {"since", "2025-03-04T09:15:00Z"}, {"fileIDs", "a"}})
                    ->fileIDs.isEmpty());
}

namespace {

// A whole second in UTC, so it comes back equal after being written as text.
const QDateTime kSince(QDate(2025, 3, 4), QTime(9, 15), Qt::UTC);

// The defaults match the address and store of the filled record below. The result of make() is
// used unchecked, so the arguments must form a valid base.
KnowledgeBase base(const char* address = "https://kb.example.org/", const char* store = "vs_1")
{
    return *KnowledgeBase::make(QUrl(address), OffMacPlace::cloud, "KB", false, store, "", false);
}

// The ids, hashes and durations differ between the main, pending and failed parts, so a round trip
// that mixed them up would not compare equal.
KnowledgeBaseCopy full()
{
    KnowledgeBaseCopy copy;
    copy.wanted = true;
    copy.address = "https://kb.example.org/";
    copy.storeID = "vs_1";
    copy.fileID = "f1";
    copy.hash = "h";
    copy.attributesHash = "a";
    copy.uploadedAt = kSince;
    copy.duration = 61;
    copy.pending = KnowledgeBaseCopy::Pending{"f2", "h2", "a2", 62};
    copy.failed = KnowledgeBaseCopy::Failed{"h0", "too big"};
    copy.leftOn = KnowledgeBaseCopy::LeftOn{"https://old.example.org", "Old", kSince, "vs_0", {"o1", "o2"}};
    return copy;
}

} // namespace

TEST(KnowledgeBaseCopy, EncodingRoundTripsAndLeavesOutWhatIsAbsent)
{
    // The flag is written even when false; absent fields leave no key, not a null.
    EXPECT_EQ(KnowledgeBaseCopy{}.toJson(), (QJsonObject{{"wanted", false}}));
    const KnowledgeBaseCopy copy = full();
    EXPECT_EQ(KnowledgeBaseCopy::fromJson(copy.toJson()), copy);

    // Covers what does not come back: the half second is cut from the time, and a pending record
    // with an empty file id is dropped on reading.
    KnowledgeBaseCopy lossy = copy;
    lossy.uploadedAt = kSince.addMSecs(500);
    lossy.pending->fileID = "";
    lossy.leftOn->label.reset();
    lossy.leftOn->storeID.reset();
    const QJsonObject encoded = lossy.toJson();
    EXPECT_FALSE(encoded["leftOn"].toObject().contains("label"));
    EXPECT_EQ(encoded["leftOn"].toObject()["fileIDs"], (QJsonArray{"o1", "o2"}));
    const auto back = KnowledgeBaseCopy::fromJson(encoded);
    EXPECT_EQ(back->uploadedAt, kSince);
    EXPECT_FALSE(back->pending);
    EXPECT_EQ(back->leftOn->label, std::nullopt);
}

TEST(KnowledgeBaseCopy, ReadAndWriteTheMeetingKey)
{
    LogCapture log;
    // A meeting without the key is ordinary, so it reads as none and logs nothing. A key with a
    // wrong value reads as none too, but leaves one log line.
    EXPECT_FALSE(KnowledgeBaseCopy::read(QJsonObject{}));
    EXPECT_FALSE(KnowledgeBaseCopy::read(QJsonObject{{"title", "x"}}));
    EXPECT_EQ(log.count(""), 0);
    for (const QJsonValue& value : {QJsonValue(QJsonValue::Null), QJsonValue("x"), QJsonValue(3), QJsonValue(QJsonArray{})}) {
        LogCapture one;
        EXPECT_FALSE(KnowledgeBaseCopy::read(QJsonObject{{"knowledgeBase", value}}));
        EXPECT_EQ(one.count("A meeting's knowledge base record is not an object; read as none"), 1);
    }
    // An empty object is a record with default values, which differs from having no record.
    EXPECT_EQ(KnowledgeBaseCopy::read(QJsonObject{{"knowledgeBase", QJsonObject{}}}), KnowledgeBaseCopy{});

    QJsonObject meeting{{"title", "T"}, {"knowledgeBase", QJsonObject{{"wanted", true}, {"other", 1}}}};
    // Replaces the value under the key as a whole, so the unknown "other" does not survive, while
    // the title beside it does.
    KnowledgeBaseCopy::write(full(), meeting);
    EXPECT_EQ(meeting["title"], "T");
    EXPECT_EQ(KnowledgeBaseCopy::read(meeting), full());
    EXPECT_FALSE(meeting["knowledgeBase"].toObject().contains("other"));
    // Writing none removes the key, so the meeting looks as if it never had a record.
    KnowledgeBaseCopy::write(std::nullopt, meeting);
    EXPECT_EQ(meeting, (QJsonObject{{"title", "T"}}));
}

TEST(KnowledgeBaseCopy, IsOnComparesAddressAndStoreAsText)
{
    KnowledgeBaseCopy copy = full();
    EXPECT_TRUE(copy.isOn(base()));
    // Without its last slash the address is a different text, so the copy counts as being
    // elsewhere, even if both would reach the same server.
    EXPECT_FALSE(copy.isOn(base("https://kb.example.org")));
    EXPECT_FALSE(copy.isOn(base("https://kb.example.org/", "vs_2")));
    copy.storeID.reset();
    // An unknown store never matches.
    EXPECT_FALSE(copy.isOn(base()));
}

TEST(KnowledgeBaseCopy, FileIDsAndRemovals)
{
    KnowledgeBaseCopy copy = full();
    // The same id in both places is listed twice and gives two equal removals; duplicates are not
    // merged here.
    copy.pending->fileID = "f1";
    EXPECT_EQ(copy.fileIDs(), (QStringList{"f1", "f1"}));
    const auto twice = copy.removals("T", kSince, std::nullopt);
    ASSERT_TRUE(twice);
    ASSERT_EQ(twice->size(), 2);
    EXPECT_EQ(twice->at(0), twice->at(1));
    EXPECT_EQ(twice->at(0), (KnowledgeBaseRemovals::Entry{"https://kb.example.org/", "vs_1", "f1", "T", kSince}));

    // No files: the empty list, silently, whatever the base.
    LogCapture log;
    // An empty list means there is nothing to remove, while no value means there are files whose
    // place is unknown. Callers have to keep the two apart, because only the second needs the ids
    // kept.
    EXPECT_EQ(KnowledgeBaseCopy{}.removals("T", kSince, std::nullopt), QList<KnowledgeBaseRemovals::Entry>{});
    EXPECT_EQ(log.count(""), 0);

    const KnowledgeBase other = base("https://other.example.org/", "vs_9");
    const struct {
        std::optional<QString> address;
        std::optional<QString> store;
        std::optional<KnowledgeBase> base;
        std::optional<std::pair<QString, QString>> expected;
    } cases[] = {
        // Either half missing without a base: the ids are kept.
        {std::nullopt, "vs_1", std::nullopt, std::nullopt},
        {"https://kb.example.org/", std::nullopt, std::nullopt, std::nullopt},
        // The half the record holds is the base's own: the base fills in the other.
        {"https://kb.example.org/", std::nullopt, base(), std::pair<QString, QString>{"https://kb.example.org/", "vs_1"}},
        {std::nullopt, "vs_1", base(), std::pair<QString, QString>{"https://kb.example.org/", "vs_1"}},
        {std::nullopt, std::nullopt, base(), std::pair<QString, QString>{"https://kb.example.org/", "vs_1"}},
        // The half it holds belongs elsewhere: never sent to the connected server.
        {"https://kb.example.org/", std::nullopt, other, std::nullopt},
        {std::nullopt, "vs_1", other, std::nullopt},
    };
    // Each row names one file and varies which half of its place is known. A half that disagrees
    // with the base must block the removal, or the id would be sent to a server or store the file
    // was never on.
    for (const auto& entry : cases) {
        KnowledgeBaseCopy c;
        c.fileID = "f";
        c.address = entry.address;
        c.storeID = entry.store;
        LogCapture lines;
        const auto result = c.removals("T", kSince, entry.base);
        if (!entry.expected) {
            EXPECT_FALSE(result);
            EXPECT_EQ(lines.count("A meeting's knowledge base record names files without their base; its ids are kept"), 1);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, (QList<KnowledgeBaseRemovals::Entry>{
                                   {entry.expected->first, entry.expected->second, "f", "T", kSince}}));
        }
    }
}

TEST(KnowledgeBaseCopy, ClearedKeepsOnlyLeftOn)
{
    const KnowledgeBaseCopy copy = full();
    // With no new leftover given, the old one is kept, because its files may still be on the
    // earlier server.
    EXPECT_EQ(copy.cleared(std::nullopt).toJson(), (QJsonObject{{"wanted", false}, {"leftOn", copy.leftOn->toJson()}}));
    const KnowledgeBaseCopy::LeftOn left{"https://kb.example.org/", "KB", kSince, "vs_1", {"f1", "f2"}};
    // A leftover passed in takes the place of the one already recorded; the two are not merged.
    EXPECT_EQ(copy.cleared(left).leftOn, left);
    EXPECT_EQ(KnowledgeBaseCopy{}.cleared(std::nullopt).toJson(), (QJsonObject{{"wanted", false}}));
}
