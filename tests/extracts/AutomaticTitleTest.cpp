#include "extracts/AutomaticTitle.h"

#include "base/Files.h"
#include "meetings/MeetingJSON.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

TEST(AutomaticTitleTest, StoredOnlyWhereTheTitleEditorAcceptsOne)
{
    QTemporaryDir dir;
    const MeetingFiles files(dir.path(), QStringLiteral("2026-03-05_0930"));
    const MeetingFiles titled(dir.path(), QStringLiteral("2026-03-05_0930_Budget"));
    test::LogCapture logs;
    const auto write = [](const MeetingFiles& f, const QByteArray& json) {
        ASSERT_TRUE(files::writeAtomically(f.json(), json));
    };

    write(files, R"({"schemaVersion": 3})");
    write(titled, R"({"schemaVersion": 3})");
    EXPECT_TRUE(AutomaticTitle::asks(files, false));
    EXPECT_FALSE(AutomaticTitle::asks(files, true));
    EXPECT_FALSE(AutomaticTitle::asks(titled, false));

    EXPECT_EQ(AutomaticTitle::store(QStringLiteral("  Budget\nreview "), files), AutomaticTitle::Outcome::stored);
    const auto stored = MeetingJSON::read(files.json());
    EXPECT_EQ((*stored)["title"].toString(), QStringLiteral("Budget review"));
    EXPECT_EQ((*stored)["titleSource"].toString(), QStringLiteral("auto"));
    // An automatic title is asked for again on the next pass.
    EXPECT_TRUE(AutomaticTitle::asks(files, true));

    // The user typed a title meanwhile: it stays.
    write(files, R"({"schemaVersion": 3, "title": "Mine", "titleSource": "user"})");
    EXPECT_EQ(AutomaticTitle::store(QStringLiteral("Budget"), files), AutomaticTitle::Outcome::declined);
    EXPECT_EQ((*MeetingJSON::read(files.json()))["title"].toString(), QStringLiteral("Mine"));
    write(files, R"({"schemaVersion": 3})");
    EXPECT_EQ(AutomaticTitle::store(QStringLiteral(" \n "), files), AutomaticTitle::Outcome::declined);
    EXPECT_EQ(logs.count("An automatic title not stored: the JSON holds a title or a source not automatic by now"), 2);

    QFile::remove(files.json());
    EXPECT_EQ(AutomaticTitle::store(QStringLiteral("Budget"), files), AutomaticTitle::Outcome::failed);
    EXPECT_EQ(logs.count("A meeting took an automatic title"), 1);
}

} // namespace
