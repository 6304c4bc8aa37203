/*
 * Runs the extracts store against real files in a temporary folder, where an extract lives twice:
 * as an entry with versions in the meeting's JSON and as a Markdown file showing the standing
 * version. Tests change extracts through the store or write to the files directly, then compare
 * returned values, file bytes, stored JSON and log counts. Adding a first version, or changing
 * what stands, writes the Markdown file before the JSON, and many tests break or kill the process
 * between those two steps. They do so with a hook on atomic writes that is shared by the process,
 * so it is armed just before the call under test and cleared afterwards. Hand-edited lines are
 * also parsed without files at the end.
 */
#include "extracts/ExtractsStore.h"

#include "base/Files.h"
#include "corrections/CorrectionDocument.h"
#include "finalpass/FinalTranscript.h"
#include "meetings/MeetingJSON.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vesmar;

namespace {

const MeetingRecord::Model model(QStringLiteral("Qwen"), QStringLiteral("Apache-2.0"), QStringLiteral("Qwen team"));
// Half an hour after the meeting's start of 09:30, so a start wrongly taken from this time would
// show up in the comparisons.
const QDateTime made(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);

// The failure type is a variant that can also hold an ExtractsError. Wrapping the store's own code
// this way lets a whole result be compared in one EXPECT_EQ.
std::unexpected<ExtractsStoreFailure> refused(ExtractsStoreError e)
{
    return std::unexpected(ExtractsStoreFailure(e));
}

// A file that cannot be read gives the text "(missing)", so a test can check for absence with the
// same comparison it uses for content.
QByteArray readBytes(const QString& path)
{
    return files::readAll(path).value_or(QByteArray("(missing)"));
}

// Goes through the same atomic write as the store, so it counts for an armed sabotage; prepare
// files first and arm the hook afterwards. A failed ASSERT_TRUE here leaves this helper but not
// the calling test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(files::writeAtomically(path, bytes));
}

// A meeting in a real meetings folder, with a final transcript.
struct ExtractsStoreTest : ::testing::Test {
    void SetUp() override
    {
        // The headings show local time, so the zone is fixed; otherwise the expected "09:30" would
        // depend on the machine.
        store.zone = QTimeZone::utc();
        FinalTranscript final{model, segments, std::nullopt, made, std::nullopt, std::nullopt};
        // The title has stray spaces on purpose: it has to come back as "Budget review", in the
        // document and in the headings.
        meeting = QJsonObject{{"schemaVersion", 3},
                              {"startedAt", "2026-03-05T09:30:00Z"},
                              {"language", "pl"},
                              {"audioFile", "m.wav"},
                              {"title", "  Budget   review "},
                              {"final", final.toJson()}};
        writeMeeting();
    }
    // The hook set by sabotage holds a pointer to this fixture and would outlive it, so it must be
    // cleared before the next test writes a file.
    void TearDown() override { files::setBeforeRenameHookForTesting({}); }

    // Writes the object held in memory, not what is on disk, so extracts the store has recorded
    // since are dropped from the JSON.
    void writeMeeting() { writeBytes(files.json(), QJsonDocument(meeting).toJson()); }
    QJsonObject storedMeeting() const { return *MeetingJSON::read(files.json()); }
    // QDir leaves out dot files unless Hidden is asked for. Here they are the pending notes and
    // the temporary files of interrupted writes.
    QStringList hiddenNames() const { return QDir(folder.path()).entryList({".*"}, QDir::Files | QDir::Hidden); }
    // The folder emptied and the meeting written anew with a summary of two versions, the
    // first standing; gives the second.
    std::expected<MeetingExtract, ExtractsStoreFailure> startWithTwoSummaries()
    {
        // Hidden files go too, so a note left by one case of a loop cannot be settled in the next.
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(name));
        writeMeeting();
        // A failure of the first addition is handed back as the result, so the caller's single
        // check covers both steps.
        if (auto first = add(ExtractDefinition::summary(), {{"one", std::nullopt}}); !first)
            return first;
        return add(ExtractDefinition::summary(), {{"two", std::nullopt}});
    }
    QString extractPath(const char* id) const { return files.extractFile(QString::fromLatin1(id)); }

    // Model, instruction, goal, date and hash are the same in each call, so versions of one
    // extract differ just in their lines and numbers.
    std::expected<MeetingExtract, ExtractsStoreFailure> add(const ExtractDefinition& definition,
                                                            QList<ExtractLine> lines = {})
    {
        return store.addVersion(definition, model, QStringLiteral("instruction"), QStringLiteral("goal"), made,
                                QStringLiteral("hash"), lines, files);
    }

    // The nth atomic write from now (the Markdown file and the JSON each count one) runs the
    // sabotage before its rename.
    void sabotage(int nth, std::function<void()> act)
    {
        // The counter lives in the lambda, so arming again starts from one. For a new extract, 1
        // stops before the Markdown file is in place and 2 after it but before the JSON.
        files::setBeforeRenameHookForTesting([this, nth, act, calls = 0]() mutable {
            // Equality, not "at least": the act runs once and later writes pass, which leaves the
            // store free to put things back.
            if (++calls == nth)
                act();
        });
    }
    // Puts a folder where a file is, so that replacing or removing that file fails.
    static void blockWith(const QString& path)
    {
        // The old file is lost here. A test that needs its bytes later must read them or move the
        // file away first.
        QFile::remove(path);
        // The inner folder keeps the outer one from being empty, so neither a rename over it nor a
        // plain removal can succeed. Clearing it takes removeRecursively.
        ASSERT_TRUE(QDir().mkpath(path + "/held"));
    }

    // Must stay declared before files, whose initialiser takes this folder's path; members are
    // built in the order of declaration.
    QTemporaryDir folder;
    MeetingFiles files{folder.path(), QStringLiteral("2026-03-05_0930_Budget-review")};
    // Times are in seconds, and sources count segments from 1. Second 65.4 falls in segment 4,
    // while 20 to 64 is a gap that no segment covers.
    QList<Segment> segments{{0, 4, "Hello all"}, {4, 10, "We hire one designer"}, {10, 20, "Keep the supplier"},
                            {64, 70, "Point four"}};
    QJsonObject meeting;
    ExtractsStore store;
    test::LogCapture logs;
};

// Covers the fields of a read document one by one, then the fallbacks for absent or odd values,
// then a JSON that is no object.
TEST_F(ExtractsStoreTest, ReadsAMeetingWithoutExtracts)
{
    const auto document = store.read(files);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->extracts.isEmpty());
    EXPECT_FALSE(document->unreadable);
    EXPECT_EQ(document->plan, MeetingExtractsPlan());
    EXPECT_EQ(document->title, QStringLiteral("Budget review"));
    EXPECT_EQ(document->language, TranscriptLanguage::pl);
    EXPECT_EQ(document->startedAt, QDateTime(QDate(2026, 3, 5), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(document->transcript, segments);
    EXPECT_EQ(document->transcriptHash, transcriptHash(segments));
    EXPECT_TRUE(document->speakers.isEmpty());

    // Without a final transcript the start comes from "startedAt"; a date alone does not read.
    for (const auto& [started, expected] :
         {std::pair{"2026-03-05T08:30:00Z", QDateTime(QDate(2026, 3, 5), QTime(8, 30), Qt::UTC)},
          std::pair{"2026-03-05", QDateTime::fromSecsSinceEpoch(0, Qt::UTC)}}) {
        meeting.remove("final");
        meeting["startedAt"] = started;
        // An unknown language code reads as no language rather than failing the whole read.
        meeting["language"] = "xx";
        meeting["goal"] = " \n Budget \n";
        meeting["extractPlan"] = QJsonArray{"zadania", 3, "template:a"};
        writeMeeting();
        const auto read = store.read(files);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->startedAt, expected) << started;
        EXPECT_EQ(read->language, std::nullopt);
        EXPECT_TRUE(read->transcript.isEmpty());
        EXPECT_EQ(read->transcriptHash, std::nullopt);
        // The goal loses its outer white space. In the plan "zadania" becomes "tasks", the number
        // 3 is dropped and "template:a" stays as written.
        EXPECT_EQ(read->plan, MeetingExtractsPlan("Budget", QStringList{"tasks", "template:a"}));
    }

    // Valid JSON, but an array at the top, so the read fails with the reason in its text. Asking
    // whether the meeting has extracts then simply gives false.
    writeBytes(files.json(), "[1]");
    EXPECT_EQ(store.read(files), std::unexpected(ExtractsError::notReadable(
                                     "json: " + errorLogText(MeetingJSON::Failure(MeetingJSON::Failure::Kind::notAnObject)))));
    EXPECT_EQ(logs.count("A meeting's JSON does not read for its extracts: "), 1);
    EXPECT_FALSE(ExtractsStore::hasExtracts(files));
}

TEST_F(ExtractsStoreTest, KeepsTheUserOwnSegmentsOfACall)
{
    // Qt's JSON accessors give copies, so the changed object has to be assigned back into the
    // meeting before it is written.
    QJsonObject final = meeting["final"].toObject();
    // One side for each of the four segments, in order. The second and fourth are the user's, so
    // the own name is expected at exactly those places.
    final["sides"] = QJsonArray{"them", "me", "them", "me"};
    meeting["final"] = final;
    writeMeeting();
    EXPECT_TRUE(store.read(files)->ownNames.isEmpty()); // no reader: nothing marked

    store.ownNames = CorrectionDocument::ownNameReader([] { return std::optional<QString>("Kim"); });
    EXPECT_EQ(store.read(files)->ownNames,
              (QList<std::optional<QString>>{std::nullopt, "Kim", std::nullopt, "Kim"}));
    store.ownNames = CorrectionDocument::ownNameReader([] { return std::nullopt; });
    EXPECT_TRUE(store.read(files)->ownNames.isEmpty()); // no own name: no segment carries one
}

TEST_F(ExtractsStoreTest, AddsVersionsAndWritesTheFileOnce)
{
    // The stamp comes from the source's own time, not from its segment: 761.5 s is 12 minutes and
    // 41.5 seconds, cut to [0:12:41], although segment 2 spans 4 to 10 s.
    const QList<ExtractLine> lines{{"Hire one designer", ExtractSource{2, "hire one", 761.5}},
                                   {"Keep the current supplier", std::nullopt}};
    const auto first = add(ExtractDefinition::decisions(), lines);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->standing, 1);
    ASSERT_EQ(first->versions.size(), 1);
    EXPECT_EQ(first->versions[0].number, 1);
    const QByteArray text = readBytes(extractPath("decisions"));
    EXPECT_EQ(QString::fromUtf8(text), QStringLiteral("# Decisions \u2014 Budget review \u2014 2026-03-05 09:30\n\n"
                                                      "- Hire one designer [0:12:41]\n"
                                                      "- Keep the current supplier [no source]\n"));
    // The recorded hash is the digest of the file's text. Later calls compare it with the file to
    // notice changes made outside the store.
    EXPECT_EQ(first->fileHash, ExtractsStore::digest(QString::fromUtf8(text)));
    EXPECT_TRUE(ExtractsStore::hasExtracts(files));

    const auto second = add(ExtractDefinition::decisions(), {{"Other", std::nullopt}});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->versions.size(), 2);
    EXPECT_EQ(second->versions[1].number, 2);
    // A further version does not become the standing one by being added, so the file and its hash
    // stay as they were.
    EXPECT_EQ(second->standing, 1);
    EXPECT_EQ(second->fileHash, first->fileHash);
    EXPECT_EQ(readBytes(extractPath("decisions")), text);
    EXPECT_EQ(store.read(files)->extracts, QList<MeetingExtract>{*second});
    // Other keys of the meeting JSON stay.
    EXPECT_EQ(storedMeeting()["audioFile"].toString(), QStringLiteral("m.wav"));

    // Versions 1, 2 and 5: the next is 6. An extract without lines is a heading only.
    QJsonObject stored = storedMeeting();
    QJsonArray extracts = stored["extracts"].toArray();
    // Each level taken out of the JSON is a copy, so the changes are assigned back from the inside
    // out: versions, extract, list, meeting.
    QJsonObject decisions = extracts[0].toObject();
    QJsonArray versions = decisions["versions"].toArray();
    QJsonObject fifth = versions[1].toObject();
    fifth["number"] = 5;
    versions.append(fifth);
    decisions["versions"] = versions;
    extracts[0] = decisions;
    stored["extracts"] = extracts;
    writeBytes(files.json(), QJsonDocument(stored).toJson());
    // The number follows the last one, 5, and not the count: three stored versions would otherwise
    // give 4, and a number missing from the sequence could be given out again.
    EXPECT_EQ(add(ExtractDefinition::decisions())->versions.last().number, 6);
    ASSERT_TRUE(add(ExtractDefinition::summary()));
    EXPECT_EQ(QString::fromUtf8(readBytes(extractPath("summary"))),
              QStringLiteral("# Summary \u2014 Budget review \u2014 2026-03-05 09:30\n\n"));
}

TEST_F(ExtractsStoreTest, RefusesNamesAndFilesItDidNotWrite)
{
    const auto risks = *ExtractDefinition::custom("Risks", "List risks");
    ASSERT_TRUE(add(risks));
    const QByteArray json = readBytes(files.json());
    auto renamed = risks;
    // Differs from the stored name just in case, which is enough to clash. The refusal comes
    // before anything is written, so the JSON keeps its bytes.
    renamed.name = QStringLiteral("RISKS");
    EXPECT_EQ(add(renamed), refused(ExtractsStoreError::nameTaken));
    EXPECT_EQ(readBytes(files.json()), json);

    // The store has no record of this file, so it must not replace it: the addition fails and both
    // the notes and the JSON stay untouched.
    writeBytes(extractPath("tasks"), "my own notes\n");
    EXPECT_EQ(add(ExtractDefinition::tasks()), refused(ExtractsStoreError::fileExists));
    EXPECT_EQ(readBytes(extractPath("tasks")), "my own notes\n");
    EXPECT_EQ(readBytes(files.json()), json);
    EXPECT_EQ(logs.count("A file with an extract's name exists that Vesmar did not write; not written over"), 1);
}

TEST_F(ExtractsStoreTest, TakesInHandEdits)
{
    const QList<ExtractLine> lines{{"Point", ExtractSource{4, "point four", 65.4}}, {"Other", std::nullopt}};
    const auto added = add(ExtractDefinition::tasks(), lines);
    ASSERT_TRUE(added);
    const QString path = extractPath("tasks");
    const QByteArray text = readBytes(path);

    // A blank line at the end changes nothing.
    writeBytes(path, text + "\n\n");
    EXPECT_TRUE(store.read(files)->readFromFile.isEmpty());

    // The first stamp equals that of a known line, 65.4 s cut to 0:01:05, so its quote and exact
    // time survive the new wording. No known line has 0:00:05; second 5 lies in segment 2, so that
    // source gets an empty quote and the segment's start, 4.
    writeBytes(path, "# Tasks\n\n* Point moved [0:01:05]\n+ New [no source]\n- Stamped [0:00:05]\n");
    const auto edited = store.read(files);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->readFromFile, QStringList{"tasks"});
    const QList<ExtractLine> expected{{"Point moved", ExtractSource{4, "point four", 65.4}},
                                      {"New", std::nullopt},
                                      {"Stamped", ExtractSource{2, "", 4}}};
    EXPECT_EQ(edited->extracts[0].versions[0].edited, expected);
    // The hash is renewed from the edited file as it is on disk. Without that, the next read would
    // report the same edit again.
    EXPECT_EQ(edited->extracts[0].fileHash, ExtractsStore::digest(QString::fromUtf8(readBytes(path))));
    EXPECT_EQ(logs.count("An extract's file was changed outside Vesmar; read as an edit by hand"), 1);
    // Recorded: the next read finds nothing new.
    const auto again = store.read(files);
    EXPECT_TRUE(again->readFromFile.isEmpty());
    EXPECT_EQ(again->extracts, edited->extracts);

    // An emptied file is still an edit and leaves the version with no lines.
    writeBytes(path, "");
    EXPECT_EQ(store.read(files)->extracts[0].versions[0].edited, QList<ExtractLine>{});
    // These bytes are not valid UTF-8, so the extract is listed as unreadable instead of being
    // read as an edit.
    writeBytes(path, "\xff\xfe bad");
    EXPECT_EQ(store.read(files)->unreadableFiles, QStringList{"tasks"});
    // A deleted file counts neither as unreadable nor as an edit.
    QFile::remove(path);
    const auto missing = store.read(files);
    EXPECT_TRUE(missing->unreadableFiles.isEmpty());
    EXPECT_TRUE(missing->readFromFile.isEmpty());
}

TEST_F(ExtractsStoreTest, AHandEditThatCannotBeRecordedStaysInTheDocument)
{
    ASSERT_TRUE(add(ExtractDefinition::tasks(), {{"a", std::nullopt}}));
    writeBytes(extractPath("tasks"), "- b [no source]\n");
    // Taking in a hand edit leaves the Markdown file alone, so the first atomic write of this read
    // is the JSON. The read still succeeds and names the extract in notRecorded.
    sabotage(1, [&] { blockWith(files.json()); });
    const auto read = store.read(files);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->readFromFile, QStringList{"tasks"});
    EXPECT_EQ(read->notRecorded, QStringList{"tasks"});
    EXPECT_EQ(read->extracts[0].versions[0].edited, (QList<ExtractLine>{{"b", std::nullopt}}));
    EXPECT_EQ(logs.count("Extract edited outside Vesmar not recorded in the JSON: "), 1);
}

TEST_F(ExtractsStoreTest, ChoosesVersionsAndRecordsEdits)
{
    ASSERT_TRUE(add(ExtractDefinition::summary(), {{"one", std::nullopt}}));
    const auto two = add(ExtractDefinition::summary(), {{"two", std::nullopt}});
    ASSERT_TRUE(two);
    const QString path = extractPath("summary");

    // An edit of a version that does not stand changes only the JSON.
    const QByteArray before = readBytes(path);
    // The caller passes the file hash it last saw. It is needed even here, where version 2 does
    // not stand and the file is not written.
    const auto edited = store.recordEdit("summary", 2, {{"two edited", std::nullopt}}, two->fileHash, files);
    ASSERT_TRUE(edited);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(edited->versions[1].edited, (QList<ExtractLine>{{"two edited", std::nullopt}}));

    const auto chosen = store.chooseVersion("summary", 2, edited->fileHash, files);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->standing, 2);
    // The file gets the edited lines of the chosen version, not the ones it was added with.
    EXPECT_TRUE(readBytes(path).endsWith("- two edited [no source]\n"));
    // The standing version chosen again rewrites the file all the same.
    QFile::remove(path);
    // The deleted file is not taken for a change from outside, so the hash from the last choice
    // still passes and the file is written again.
    const auto again = store.chooseVersion("summary", 2, chosen->fileHash, files);
    ASSERT_TRUE(again);
    EXPECT_TRUE(readBytes(path).endsWith("- two edited [no source]\n"));

    // Both calls must refuse alike. The first two cases name a version and an extract that do not
    // exist; the last two name an existing version but bring no hash or a wrong one.
    const struct {
        const char* id;
        std::int64_t number;
        std::optional<QString> fileHash;
        ExtractsStoreError expected;
    } refusals[] = {
        {"summary", 3, chosen->fileHash, ExtractsStoreError::notFound},
        {"tasks", 1, chosen->fileHash, ExtractsStoreError::notFound},
        {"summary", 1, std::nullopt, ExtractsStoreError::changedOutside},
        {"summary", 1, QStringLiteral("other"), ExtractsStoreError::changedOutside},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(store.chooseVersion(r.id, r.number, r.fileHash, files), refused(r.expected));
        EXPECT_EQ(store.recordEdit(r.id, r.number, {}, r.fileHash, files), refused(r.expected));
    }
    // Two, because two of the four cases end in changedOutside and the refusals of recordEdit are
    // not logged under this text.
    EXPECT_EQ(logs.count("An extract's choice of the standing version refused: changedOutside"), 2);

    // A hand edit since the caller's read: refused, and the hand edit is recorded.
    writeBytes(path, "- by hand [no source]\n");
    // The hash matches what the JSON recorded but no longer the file. The hand edit goes to
    // version 2, which stood when it was made, and the asked change to version 1 is not carried
    // out.
    EXPECT_EQ(store.chooseVersion("summary", 1, chosen->fileHash, files),
              refused(ExtractsStoreError::changedOutside));
    const auto stored = MeetingExtract::fromJson(storedMeeting()["extracts"].toArray()[0]);
    EXPECT_EQ(stored->standing, 2);
    EXPECT_EQ(stored->versions[1].edited, (QList<ExtractLine>{{"by hand", std::nullopt}}));
}

TEST_F(ExtractsStoreTest, AFailedJSONWritePutsTheFilesBack)
{
    // A new extract's file is removed again.
    const QByteArray json = readBytes(files.json());
    // The first write puts the new Markdown file in place and the second, the JSON, fails. The
    // store then has to remove the file it has just made.
    sabotage(2, [&] { blockWith(files.json()); });
    const auto failed = add(ExtractDefinition::summary(), {{"one", std::nullopt}});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(std::holds_alternative<ExtractsError>(failed.error()));
    EXPECT_EQ(std::get<ExtractsError>(failed.error()).kind, ExtractsError::Kind::notWritable);
    EXPECT_TRUE(std::get<ExtractsError>(failed.error()).text.startsWith("json: "));
    EXPECT_FALSE(QFile::exists(extractPath("summary")));

    // When the removal fails too, the failure says so.
    QDir(files.json()).removeRecursively();
    writeBytes(files.json(), json);
    sabotage(2, [&] {
        blockWith(files.json());
        blockWith(extractPath("summary"));
    });
    // This error takes the place of the write failure seen above, because the caller must learn
    // that a file without an entry in the JSON has stayed behind.
    EXPECT_EQ(add(ExtractDefinition::summary(), {{"one", std::nullopt}}),
              refused(ExtractsStoreError::fileNotPutBack));
    EXPECT_EQ(logs.count("An extract's file not put back after its JSON failed: "), 1);

    // A rewritten file gets its earlier text back, byte for byte.
    QDir(files.json()).removeRecursively();
    // The folder put in the way has to go as well, or the next addition could not write its file.
    QDir(extractPath("summary")).removeRecursively();
    writeBytes(files.json(), json);
    files::setBeforeRenameHookForTesting({});
    ASSERT_TRUE(add(ExtractDefinition::summary(), {{"one", std::nullopt}}));
    const auto two = add(ExtractDefinition::summary(), {{"two", std::nullopt}});
    const QByteArray text = readBytes(extractPath("summary"));
    const QByteArray stored = readBytes(files.json());
    // The JSON is moved aside before the path is blocked, so its bytes can be compared afterwards.
    // A plain block would delete it.
    sabotage(2, [&] {
        QFile::rename(files.json(), files.json() + ".keep");
        blockWith(files.json());
    });
    EXPECT_FALSE(store.chooseVersion("summary", 2, two->fileHash, files));
    EXPECT_EQ(readBytes(extractPath("summary")), text);
    EXPECT_EQ(readBytes(files.json() + ".keep"), stored);
}

// A process killed after an extract's file is in place but before the JSON took it in leaves
// a file the store knows as its own: the next write replaces it, and a read does not take it
// for an edit by hand.
TEST_F(ExtractsStoreTest, AFileAKilledWriteLeftIsTheStoresOwn)
{
    // In its default style gtest runs the statement in a forked child: changes on disk reach this
    // process, the armed hook does not. Leaving through _exit runs no destructors, so the child
    // does not delete the temporary folder.
    EXPECT_EXIT(
        {
            sabotage(2, [] { ::_exit(3); });
            (void)add(ExtractDefinition::tasks(), {{"one", std::nullopt}});
        },
        ::testing::ExitedWithCode(3), "");
    ASSERT_TRUE(readBytes(extractPath("tasks")).endsWith("- one [no source]\n"));
    EXPECT_FALSE(ExtractsStore::hasExtracts(files));
    // The same call is refused with fileExists when a stranger's file has the name. Here the
    // leftover is recognised, so it is replaced and the fact is logged.
    const auto added = add(ExtractDefinition::tasks(), {{"two", std::nullopt}});
    ASSERT_TRUE(added);
    EXPECT_TRUE(readBytes(extractPath("tasks")).endsWith("- two [no source]\n"));
    EXPECT_EQ(logs.count("An extract's file that an unfinished write left is replaced"), 1);

    const auto second = add(ExtractDefinition::tasks(), {{"three", std::nullopt}});
    ASSERT_TRUE(second);
    EXPECT_EXIT(
        {
            sabotage(2, [] { ::_exit(3); });
            (void)store.chooseVersion("tasks", 2, second->fileHash, files);
        },
        ::testing::ExitedWithCode(3), "");
    // File and JSON now disagree: the file shows version 2, "three", while the JSON still has
    // version 1 standing.
    ASSERT_TRUE(readBytes(extractPath("tasks")).endsWith("- three [no source]\n"));
    const auto document = store.read(files);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->readFromFile.isEmpty());
    EXPECT_EQ(document->extract("tasks")->standing, 1);
    // The hash given by that read is accepted, so an interrupted choice can simply be made again.
    // Success also clears the pending note.
    const auto chosen = store.chooseVersion("tasks", 2, document->extract("tasks")->fileHash, files);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->fileHash, ExtractsStore::digest(QString::fromUtf8(readBytes(extractPath("tasks")))));
    EXPECT_EQ(QDir(folder.path()).entryList({"*.pending"}, QDir::Files | QDir::Hidden), QStringList());
}

// A process killed at either write of an extract's change leaves a note beside the file.
// The next start settles every note: the file and the JSON agree again as they did before
// the change, and no hidden file stays.
TEST_F(ExtractsStoreTest, StartUpSettlesTheWritesAKillCutShort)
{
    using Change = std::function<void(const std::optional<QString>& fileHash)>;
    struct Case {
        const char* what;
        int killedAt; // the atomic write that never gets renamed: 1 the Markdown file, 2 the JSON
        Change change;
    };
    // Runs in the child process, so its result is dropped; the hash parameter goes unused and is
    // there to fit the shared Change type.
    const Change addition = [this](const std::optional<QString>&) {
        (void)add(ExtractDefinition::decisions(), {{"Hire", std::nullopt}});
    };
    const Change choice = [this](const std::optional<QString>& hash) {
        (void)store.chooseVersion("summary", 2, hash, files);
    };
    // Version 1 stands, so this edit rewrites the Markdown file as well, which makes the JSON the
    // second write.
    const Change edit = [this](const std::optional<QString>& hash) {
        (void)store.recordEdit("summary", 1, {{"edited", std::nullopt}}, hash, files);
    };
    const Case cases[] = {{"a new extract, before its file", 1, addition},
                          {"a new extract, before the JSON", 2, addition},
                          {"a choice of version, before the file", 1, choice},
                          {"a choice of version, before the JSON", 2, choice},
                          {"an edit, before the JSON", 2, edit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto second = startWithTwoSummaries();
        ASSERT_TRUE(second);
        const QByteArray text = readBytes(extractPath("summary"));
        // Decoded straight from the JSON, without a store read that could itself take in or record
        // something before the kill.
        const QList<MeetingExtract> before = ExtractsStore::decodeExtracts(storedMeeting()).first;

        EXPECT_EXIT(
            {
                sabotage(c.killedAt, [] { ::_exit(3); });
                c.change(second->fileHash);
            },
            ::testing::ExitedWithCode(3), "");
        // Makes sure the kill left something behind; otherwise the checks after settling would
        // pass without testing it.
        ASSERT_FALSE(hiddenNames().isEmpty());

        // The time given lies a second ahead of now, so files the child wrote a moment ago fall
        // before it.
        MeetingFiles::sweepWriteLeftovers(folder.path(), QDateTime::currentDateTimeUtc().addSecs(1));
        store.settleUnfinished(folder.path());
        EXPECT_EQ(hiddenNames(), QStringList());
        // For a choice killed before the JSON, the file already showed "two". The JSON still has
        // version 1 standing, so settling has to bring back the text with "one".
        EXPECT_EQ(readBytes(extractPath("summary")), text);
        EXPECT_EQ(readBytes(extractPath("decisions")), "(missing)");
        const auto document = store.read(files);
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->readFromFile.isEmpty());
        EXPECT_EQ(document->extracts, before);
    }
}

// The same kills, with another stored extract damaged before the next start: the extracts
// that read are settled all the same, and the one that does not read stays as it was. A new
// extract's file stays unsettled while a damaged entry, its name unreadable, may be its own.
TEST_F(ExtractsStoreTest, StartUpSettlesBesideAStoredExtractThatDoesNotRead)
{
    using Change = std::function<void(const std::optional<QString>& fileHash)>;
    struct Case {
        const char* what;
        Change change;
        // Decides the outcome for a new extract's file: with a readable id the file is known to
        // have no entry and goes; without one it must stay.
        bool damagedID; // the damaged entry's id does not read either
    };
    const Change addition = [this](const std::optional<QString>&) {
        (void)add(ExtractDefinition::decisions(), {{"Hire", std::nullopt}});
    };
    const Case cases[] = {
        {"a new extract", addition, false},
        {"a choice of version",
         [this](const std::optional<QString>& hash) { (void)store.chooseVersion("summary", 2, hash, files); }, false},
        {"an edit",
         [this](const std::optional<QString>& hash) {
             (void)store.recordEdit("summary", 1, {{"edited", std::nullopt}}, hash, files);
         },
         false},
        {"a new extract, beside an entry that may be its own", addition, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto second = startWithTwoSummaries();
        ASSERT_TRUE(second);
        ASSERT_TRUE(add(ExtractDefinition::tasks(), {{"call", std::nullopt}}));
        const QByteArray text = readBytes(extractPath("summary"));

        EXPECT_EXIT(
            {
                sabotage(2, [] { ::_exit(3); });
                c.change(second->fileHash);
            },
            ::testing::ExitedWithCode(3), "");
        MeetingFiles::sweepWriteLeftovers(folder.path(), QDateTime::currentDateTimeUtc().addSecs(1));
        // The sweep must leave the pending notes alone, since settling depends on them.
        ASSERT_FALSE(hiddenNames().isEmpty());

        // The damage comes after the kill, because with an unreadable entry in the JSON the store
        // refuses such changes as readOnly and nothing would be left to settle.
        QJsonObject damaged = storedMeeting();
        QJsonArray extracts = damaged["extracts"].toArray();
        // The summary and the tasks extract. The interrupted change never reached the JSON, so a
        // new decisions extract is not among them.
        ASSERT_EQ(extracts.size(), 2);
        QJsonObject tasks = extracts[1].toObject();
        tasks.remove("versions");
        // Replaces the whole definition with a lone kind, which is too little to tell whose entry
        // it is.
        if (c.damagedID)
            tasks["definition"] = QJsonObject{{"kind", "tasks"}};
        extracts[1] = tasks;
        damaged["extracts"] = extracts;
        writeBytes(files.json(), QJsonDocument(damaged).toJson());

        store.settleUnfinished(folder.path());
        EXPECT_EQ(readBytes(extractPath("summary")), text);
        if (c.damagedID) {
            // Deleting the file here could destroy the text of an extract that is stored but
            // damaged, so both the file and its note are kept.
            EXPECT_EQ(hiddenNames(), QStringList{".2026-03-05_0930_Budget-review.decisions.md.pending"});
            EXPECT_TRUE(readBytes(extractPath("decisions")).endsWith("- Hire [no source]\n"));
        } else {
            EXPECT_EQ(hiddenNames(), QStringList());
            EXPECT_EQ(readBytes(extractPath("decisions")), "(missing)");
        }
        const QJsonArray stored = storedMeeting()["extracts"].toArray();
        // Compares the whole list, so the damaged entry has to survive settling unchanged and not
        // be dropped or repaired.
        EXPECT_EQ(stored, extracts);
        const auto summary = MeetingExtract::fromJson(stored[0]);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->standing, 1);
        EXPECT_EQ(summary->fileHash, ExtractsStore::digest(QString::fromUtf8(text)));
    }
}

TEST_F(ExtractsStoreTest, ReadOnlyExtractsAndPlans)
{
    ASSERT_TRUE(add(ExtractDefinition::summary(), {{"one", std::nullopt}}));
    ASSERT_TRUE(add(ExtractDefinition::tasks(), {{"two", std::nullopt}}));
    QJsonObject stored = storedMeeting();
    QJsonArray extracts = stored["extracts"].toArray();
    QJsonObject broken = extracts[0].toObject();
    broken.remove("versions");
    // A broken copy goes between two good entries, so the read must skip it and still reach the
    // one after it: three stored, two given.
    extracts.insert(1, broken);
    stored["extracts"] = extracts;
    writeBytes(files.json(), QJsonDocument(stored).toJson());
    writeBytes(extractPath("tasks"), "- changed [no source]\n");
    const QByteArray json = readBytes(files.json());

    const auto document = store.read(files);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->unreadable);
    EXPECT_EQ(document->extracts.size(), 2);
    EXPECT_EQ(document->readFromFile, QStringList{"tasks"});
    // Nothing was written, but that is not reported as a failed recording: with a damaged entry
    // present, the read does not try to store the edit.
    EXPECT_TRUE(document->notRecorded.isEmpty());
    EXPECT_EQ(readBytes(files.json()), json);

    EXPECT_EQ(add(ExtractDefinition::decisions()), refused(ExtractsStoreError::readOnly));
    // Without a hash this would normally be changedOutside; readOnly is found first.
    EXPECT_EQ(store.chooseVersion("summary", 1, std::nullopt, files), refused(ExtractsStoreError::readOnly));
    EXPECT_EQ(store.recordEdit("summary", 1, {}, std::nullopt, files), refused(ExtractsStoreError::readOnly));
    EXPECT_EQ(readBytes(files.json()), json);

    // The plan can still be stored; none removes its key.
    EXPECT_TRUE(ExtractsStore::updateJSON(QStringLiteral("Budget"), QStringList{"summary"}, files));
    EXPECT_EQ(storedMeeting()["goal"].toString(), QStringLiteral("Budget"));
    EXPECT_EQ(storedMeeting()["extractPlan"].toArray(), QJsonArray{"summary"});
    const QByteArray withPlan = readBytes(files.json());
    // With neither a goal nor a plan, savePlan leaves the file as it is, while updateJSON with the
    // same arguments removes both keys.
    EXPECT_TRUE(ExtractsStore::savePlan(std::nullopt, std::nullopt, files));
    EXPECT_EQ(readBytes(files.json()), withPlan);
    EXPECT_TRUE(ExtractsStore::updateJSON(std::nullopt, std::nullopt, files));
    EXPECT_FALSE(storedMeeting().contains("goal"));
    EXPECT_FALSE(storedMeeting().contains("extractPlan"));

    // A value that is no list counts as unreadable too, not as a meeting without extracts.
    stored["extracts"] = "text";
    writeBytes(files.json(), QJsonDocument(stored).toJson());
    EXPECT_TRUE(store.read(files)->unreadable);
    EXPECT_TRUE(store.read(files)->extracts.isEmpty());
    QFile::remove(files.json());
    EXPECT_FALSE(ExtractsStore::savePlan(QStringLiteral("g"), std::nullopt, files));
    EXPECT_EQ(logs.count("The goal and the chosen extracts not stored: "), 1);
}

// Parsing needs neither a store nor files, so this test does without the fixture and gives its own
// transcript, here without a gap.
TEST(ExtractsStoreLinesTest, HandEditedLines)
{
    const QList<Segment> transcript{{0, 4, "a"}, {4, 10, "b"}, {10, 64, "c"}, {64, 70, "d"}};
    // Segment 9 does not exist in this transcript. A result with 9 therefore proves that the
    // source came from the known line and not from a lookup by time.
    const QList<ExtractLine> base{{"x", ExtractSource{9, "q", 65.4}}};
    const struct {
        const char* text;
        // The lines known before the edit. A stamp is looked up here first: 0:01:05 matches 65.4 s
        // and brings the whole source along. With an empty base the same stamp falls in segment 4
        // and gives its start, 64.
        QList<ExtractLine> base;
        // A stamp that cannot be placed stays in the text, and the line has no source: 0:59:00 is
        // past the end at 70 s, and 61 minutes or 60 seconds are not valid. Headings are dropped
        // just before the first line of content; a bullet with nothing but a source mark gives no
        // line.
        QList<ExtractLine> expected;
    } cases[] = {
        {"- Point [0:01:05]", base, {{"Point", ExtractSource{9, "q", 65.4}}}},
        {"- Point [0:01:05]", {}, {{"Point", ExtractSource{4, "", 64}}}},
        {"- Point [0:01:06]", {}, {{"Point", ExtractSource{4, "", 64}}}},
        {"- Point [0:59:00]", {}, {{"Point [0:59:00]", std::nullopt}}},
        {"- Point [0:61:00]", base, {{"Point [0:61:00]", std::nullopt}}},
        {"- Point [0:01:60]", base, {{"Point [0:01:60]", std::nullopt}}},
        {"# Heading\r\n\r\n  * Star [no source]  \r+ Plus [bez \u017Ar\u00F3d\u0142a]\u2028- * Both",
         base,
         {{"Star", std::nullopt}, {"Plus", std::nullopt}, {"Both", std::nullopt}}},
        {"first line\n# later heading-like", {}, {{"first line", std::nullopt}, {"# later heading-like", std::nullopt}}},
        {"  \t\n- [no source]", {}, {}},
    };
    // The table holds UTF-8, needed for the Polish source mark and for U+2028, which separates
    // lines just as a lone carriage return does.
    for (const auto& c : cases)
        EXPECT_EQ(ExtractsStore::parseLines(QString::fromUtf8(c.text), c.base, transcript), c.expected) << c.text;
}

} // namespace
