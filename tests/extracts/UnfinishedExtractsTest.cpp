// The file of the extracts passes a run left open: what it keeps reads back, and what does
// not read is left out without losing the rest.
#include "extracts/UnfinishedExtracts.h"

#include "meetings/MeetingTestFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

TEST(UnfinishedExtracts, KeepsWhatIsLeftAndLeavesOutWhatDoesNotRead)
{
    QTemporaryDir dir;
    // The Vesmar folder does not exist yet, so the first read meets a missing file and gives an
    // empty list, and the write below has to succeed all the same.
    const UnfinishedExtracts list{dir.filePath(QStringLiteral("Vesmar/extracts-unfinished.json"))};
    EXPECT_TRUE(list.read().isEmpty());

    const auto custom = *ExtractDefinition::custom(QStringLiteral("Risks"), QStringLiteral("List the risks."));
    // The entries differ where a round trip could lose something: a missing text against a set
    // one, a custom definition beside a built-in one, a fractional duration and a duration of
    // zero.
    const QList<UnfinishedExtracts::Entry> entries{
        {MeetingFiles(dir.path() + QStringLiteral("/m"), QStringLiteral("2026-01-14_1400")), TranscriptLanguage::pl,
         QStringLiteral("Cel"), {ExtractDefinition::decisions(), custom}, 61.5},
        {MeetingFiles(dir.path(), QStringLiteral("2026-01-15_0900")), TranscriptLanguage::en, std::nullopt,
         {ExtractDefinition::tasks()}, 0},
    };
    ASSERT_TRUE(list.write(entries));
    EXPECT_EQ(list.read(), entries);

    struct Case {
        const char* what;
        QByteArray bytes;
        qsizetype read;
    };
    // Both entries of the last case are alike but for their definitions: the first is dropped for
    // its incomplete one, the second has an empty list, which is valid, so one entry is read.
    const Case cases[] = {
        {"not a list", "{}", 0},
        {"not JSON", "[{", 0},
        {"an unknown language", R"([{"folder": "/m", "stem": "s", "language": "xx", "definitions": [], "duration": 1}])", 0},
        {"a definition that does not read",
         R"([{"folder": "/m", "stem": "s", "language": "pl", "definitions": [{"id": "summary"}], "duration": 1},
             {"folder": "/m", "stem": "t", "language": "pl", "definitions": [], "duration": 1}])",
         1},
    };
    for (const Case& c : cases) {
        test::writeFile(list.path, c.bytes);
        test::LogCapture log;
        EXPECT_EQ(list.read().size(), c.read) << c.what;
        // One line is logged per case, whether the whole list or a single entry is left out.
        EXPECT_EQ(log.lines().size(), 1) << c.what;
    }
}

} // namespace
} // namespace vesmar
