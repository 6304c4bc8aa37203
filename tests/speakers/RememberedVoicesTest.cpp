/*
 * Checks the file of remembered voices: its exact bytes, what happens when it is damaged, missing
 * or cannot be written, and the search for voices like a given print. An instance reads the file
 * when it is constructed, so the tests build a second one on the same path to see what was really
 * saved. After a refused change they compare both the list in memory and the bytes on disk with
 * the state before.
 */
#include "speakers/RememberedVoices.h"

#include "SpeakerTestFiles.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

const QDateTime savedAt(QDate(2026, 3, 5), QTime(14, 30, 0), Qt::UTC);

// GoogleTest makes a new fixture object for each test, so each starts with an empty folder. The
// Vesmar folder inside does not exist at first; remember() has to create it before it can save.
class RememberedVoicesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/Vesmar/voices.json"; }
};

TEST_F(RememberedVoicesTest, WritesTheFileInItsExactForm)
{
    RememberedVoices voices(path());
    EXPECT_FALSE(voices.unreadable());
    // The floats test the shortest text that reads back to the same float: 0.1 and not
    // 0.100000001, -2 without a fraction, and the largest finite float. The 700 ms must disappear
    // from savedAt.
    const auto ann = voices.remember("Ann/Lee", {0.1f, -2.0f, 1e-8f, 3.4028235e38f}, savedAt.addMSecs(700));
    ASSERT_TRUE(ann.has_value());
    EXPECT_EQ(ann->id.size(), 36);
    EXPECT_EQ(ann->id, ann->id.toUpper());
    const auto bo = voices.remember("Ann/Lee", {1}, savedAt);
    ASSERT_TRUE(bo.has_value());
    EXPECT_NE(ann->id, bo->id); // the same name twice is two voices

    // The ids come from the returned voices, since the test cannot know them beforehand. The slash
    // is escaped, the keys are in alphabetical order, and no line break follows the last bracket.
    const QByteArray expected = "[\n"
                                "  {\n"
                                "    \"id\" : \"" + ann->id.toUtf8() + "\",\n"
                                "    \"name\" : \"Ann\\/Lee\",\n"
                                "    \"print\" : [\n"
                                "      0.1,\n"
                                "      -2,\n"
                                "      1e-08,\n"
                                "      3.4028235e+38\n"
                                "    ],\n"
                                "    \"savedAt\" : \"2026-03-05T14:30:00Z\"\n"
                                "  },\n"
                                "  {\n"
                                "    \"id\" : \"" + bo->id.toUtf8() + "\",\n"
                                "    \"name\" : \"Ann\\/Lee\",\n"
                                "    \"print\" : [\n"
                                "      1\n"
                                "    ],\n"
                                "    \"savedAt\" : \"2026-03-05T14:30:00Z\"\n"
                                "  }\n"
                                "]";
    EXPECT_EQ(fileBytes(path()), expected);

    // A new instance must get back equal floats, which shows that the short texts lose nothing.
    RememberedVoices again(path());
    ASSERT_EQ(again.voices().size(), 2);
    EXPECT_EQ(again.voices()[0].print, (std::vector<float>{0.1f, -2.0f, 1e-8f, 3.4028235e38f}));
    EXPECT_EQ(again.voices()[0].savedAt, savedAt);
}

TEST_F(RememberedVoicesTest, ADamagedFileIsNeverWritten)
{
    // The key "x" is unknown and ignored. In the cases below, a missing or mistyped field makes
    // the whole file unreadable, not just its entry.
    const QByteArray valid = R"([{"id":"A","name":"Ann","print":[1,0],"savedAt":"2026-03-05T14:30:00Z","x":1}])";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool unreadable;
        int count;
    };
    const std::vector<Case> cases = {
        {"empty array", "[]", false, 0},
        {"extra key ignored", valid, false, 1},
        {"empty file", "", true, 0},
        {"not JSON", "[{", true, 0},
        {"an object", "{}", true, 0},
        {"no savedAt", R"([{"id":"A","name":"Ann","print":[1]}])", true, 0},
        {"fractional savedAt", R"([{"id":"A","name":"Ann","print":[1],"savedAt":"2026-03-05T14:30:00.5Z"}])", true, 0},
        {"print of texts", R"([{"id":"A","name":"Ann","print":["1"],"savedAt":"2026-03-05T14:30:00Z"}])", true, 0},
    };
    QDir().mkpath(QFileInfo(path()).absolutePath());
    for (const Case& c : cases) {
        putBytes(path(), c.bytes);
        LogCapture log;
        RememberedVoices voices(path());
        EXPECT_EQ(voices.unreadable(), c.unreadable) << c.name;
        EXPECT_EQ(voices.voices().size(), c.count) << c.name;
        EXPECT_EQ(log.count("The remembered voices do not read; nothing is written to them: "), c.unreadable ? 1 : 0)
            << c.name;
        if (c.unreadable) {
            // Both kinds of change are refused, since saving the empty list in memory would wipe
            // out whatever is still in the damaged file.
            const auto refused = voices.remember("Bo", {1}, savedAt);
            ASSERT_FALSE(refused) << c.name;
            EXPECT_TRUE(std::holds_alternative<RememberedVoices::Unreadable>(refused.error()));
            EXPECT_FALSE(voices.remove("A")) << c.name;
            EXPECT_EQ(fileBytes(path()), c.bytes) << c.name;
            // No second visible file may be left beside it either, such as a temporary one.
            EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files).size(), 1) << c.name;
        }
    }
}

TEST_F(RememberedVoicesTest, MissingFileFailedWritesAndRemoval)
{
    {
        LogCapture log;
        RememberedVoices voices(path());
        EXPECT_FALSE(voices.unreadable());
        EXPECT_TRUE(log.texts().isEmpty());
    }

    RememberedVoices voices(path());
    ASSERT_TRUE(voices.remember("Ann", {1, 0}, savedAt));
    const QByteArray before = fileBytes(path());

    // Not a number: nothing written, the list unchanged.
    const auto notEncodable = voices.remember("Bo", {std::nanf("")}, savedAt);
    ASSERT_FALSE(notEncodable);
    EXPECT_TRUE(std::holds_alternative<RememberedVoices::NotEncodable>(notEncodable.error()));
    EXPECT_EQ(voices.voices().size(), 1);

    // A folder that refuses the write keeps the old file whole (root writes anyway).
    if (::geteuid() != 0) {
        const QByteArray folder = QFileInfo(path()).absolutePath().toLocal8Bit();
        // Mode 0500 allows reading and entering the folder but no new files in it. Overwriting the
        // existing file in place would still work, so the refusal shows that saving needs a new
        // file there. The checks that follow do not end the test, so the mode is set back even
        // when one fails.
        ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
        EXPECT_FALSE(voices.remember("Bo", {1}, savedAt));
        EXPECT_EQ(voices.voices().size(), 1);
        ::chmod(folder.constData(), 0700);
    }
    EXPECT_EQ(fileBytes(path()), before);

    LogCapture log;
    QSignalSpy changed(&voices, &RememberedVoices::voicesChanged);
    // Removing an unknown id succeeds and is logged, but the list stays as it was and no signal is
    // sent.
    ASSERT_TRUE(voices.remove("nobody"));
    EXPECT_EQ(log.count("A remembered voice was removed"), 1);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(voices.remove(voices.voices()[0].id));
    EXPECT_TRUE(voices.voices().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    // Removing the last voice leaves an empty array on disk; the file itself stays.
    EXPECT_EQ(fileBytes(path()), "[]");
}

TEST_F(RememberedVoicesTest, TwoWritersAlwaysLeaveAWholeFile)
{
    // Both instances are built before the file exists and then save to it in turn, on one thread.
    RememberedVoices first(path());
    RememberedVoices second(path());
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(first.remember(QString("A%1").arg(i), {1, float(i)}, savedAt));
        ASSERT_TRUE(second.remember(QString("B%1").arg(i), {float(i), 1}, savedAt));
        // Built after both saves, because it reads the file only once. second saved last, so its
        // list is the one expected.
        RememberedVoices reader(path());
        EXPECT_FALSE(reader.unreadable());
        EXPECT_EQ(reader.voices(), second.voices()); // the last writer wins, whole
    }
}

TEST_F(RememberedVoicesTest, MatchesBestFirst)
{
    RememberedVoices voices(path());
    // Against {1, 0}, "one" and "again" both have cosine 1, since length does not count, and keep
    // the order they were saved in. "two" has 0.8 and "three" 0, which is too low. "long" and
    // "edge" have other dimensions and are passed over.
    ASSERT_TRUE(voices.remember("one", {1, 0}, savedAt));
    ASSERT_TRUE(voices.remember("two", {0.8f, 0.6f}, savedAt));
    ASSERT_TRUE(voices.remember("three", {0, 1}, savedAt));
    ASSERT_TRUE(voices.remember("long", {1, 0, 0}, savedAt));
    ASSERT_TRUE(voices.remember("again", {2, 0}, savedAt));
    // The length is sqrt(36 + 16 + 4 + 4 + 4) = 8, so the cosine with the first axis is 6 / 8 =
    // 0.75, a value floats hold exactly.
    ASSERT_TRUE(voices.remember("edge", {6, 4, 2, 2, 2}, savedAt));
    QStringList names;
    for (const auto& v : voices.matches({1, 0}))
        names << v.name;
    EXPECT_EQ(names, (QStringList{"one", "again", "two"}));
    EXPECT_EQ(voices.matches({1, 0, 0, 0, 0}).size(), 1); // a cosine of exactly 0.75 matches
    EXPECT_TRUE(voices.matches({}).isEmpty());
}

} // namespace
