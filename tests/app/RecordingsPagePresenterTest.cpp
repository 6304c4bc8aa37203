/*
 * Drives a recordings page presenter, its remove, compress and delete sheets, its notices and its
 * QML view over meeting files written to a temporary home. The fixture wires one model and one
 * presenter to switches that tests flip to make the Trash or the file manager fail. A test adds
 * meetings, calls load() to carry them from disk through the library into the model, then ticks
 * rows, opens a sheet and answers it. Outcomes come back through the model and are read as
 * notices. The compression notice is tested without the fixture, on a model whose compressions the
 * test finishes by hand.
 */
#include "PresenterFixture.h"
#include "RenderSupport.h"

#include "ffmpeg/FFmpegAudioCoding.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingTestFiles.h"
#include "pages/recordings/RecordingsPagePresenter.h"
#include "pages/shared/CompressionNotice.h"
#include "texts/Formats.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"

#include <QJsonObject>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// The page over a real meetings folder, the real recordings model and English texts.
class RecordingsPage : public ::testing::Test {
protected:
    TemporaryHome home;
    PresenterServices services;
    StubRecorder recorder;
    FFmpegAudioCoding coding;
    // Shared with the model, so a test can put files into its recording list after SetUp and the
    // model sees them as being recorded.
    std::shared_ptr<QuietRecorder> busy = std::make_shared<QuietRecorder>();
    // Read by the trash callback at each call, so a test can switch between refusal and success
    // without building a new model.
    bool trashRefuses = false;
    QStringList refusedEndings; // the Trash refuses the files whose names end so
    // Declared before the page, which holds a reference to the model: members are destroyed in
    // reverse order, so the page goes first.
    std::unique_ptr<RecordingsModel> recordings;
    std::unique_ptr<RecordingsPagePresenter> page;
    // A fixed noon in UTC. Dates in rows and age cutoffs are counted from it, so results do not
    // depend on the day or the time zone of the run.
    const QDateTime now{QDate(2026, 5, 20), QTime(12, 0), Qt::UTC};

    void SetUp() override
    {
        // Set before the model and the page exist, because the expected names, sizes and sentences
        // are the English ones.
        switchInterfaceLanguage(InterfaceLanguage::en);
        recorder.state = idleState();
        RecordingsModel::Services model{.recorder = busy,
                                        .finals = std::make_shared<QuietFinals>(),
                                        .trash = [this](const QString& path) -> std::expected<void, PosixError> {
                                            // Refuses either everything or just the paths with a
                                            // listed ending, which lets a removal fail for some
                                            // tracks of one meeting and work for others. A refused
                                            // file stays where it is.
                                            if (trashRefuses || std::ranges::any_of(refusedEndings, [&](const QString& e) { return path.endsWith(e); }))
                                                return std::unexpected(PosixError{EACCES});
                                            // Stands in for the Trash by deleting the file, so
                                            // nothing leaves the temporary home.
                                            QFile::remove(path);
                                            return {};
                                        }};
        // Must come before the move below, since it works on the services that the model then
        // takes over. The coding is a fixture member declared earlier than the model, so it
        // outlives it.
        RecordingsModel::useCoding(model, coding);
        recordings = std::make_unique<RecordingsModel>(std::move(model));
        page = std::make_unique<RecordingsPagePresenter>(*recordings, services.library, services.settings, recorder,
                                                         nullptr, QTimeZone::utc(),
                                                         RecordingsPagePresenter::Actions{
                                                             .revealFiles = [this](const QStringList&, std::function<void()> failed) {
                                                                 // Reports the failure before returning, so a test
                                                                 // can read the notice straight after act() without
                                                                 // waiting.
                                                                 if (revealFails)
                                                                     failed();
                                                             },
                                                             .now = [this] { return now; }});
    }
    // The texts are global to the process. Without them a text shows as its bare key, which the
    // CompressionNotice test below relies on.
    void TearDown() override { removeInterfaceTexts(); }
    bool revealFails = false; // nothing shows the files: the failure is reported

    QString folder() const { return services.settings.currentMeetingsFolder().url; }

    // A meeting with a WAV of the given length (none: no recording) and a final transcript.
    MeetingFiles add(const QString& stem, const QDateTime& startedAt, std::optional<double> seconds, bool final = true)
    {
        // The temporary home starts without the meetings folder, and writing a file does not
        // create its parent.
        QDir().mkpath(folder());
        const MeetingFiles files(folder(), stem);
        // The title is what follows the second underscore of the stem: 2026-05-19_0900_Standup
        // gives Standup. The start comes from the argument and not from the stem, so the two may
        // differ.
        QJsonObject json{{"startedAt", startedAt.toString(Qt::ISODate)}, {"language", "en"}, {"title", stem.section('_', 2)}};
        if (seconds) {
            // 16000 samples a second at 2 bytes each after a 44-byte header: 90.5 s makes 1448000
            // samples and a file of 2896044 bytes.
            writeFile(files.audio(), appWav(qint64(*seconds * 16000)));
            // Left out when there is no recording, so the JSON names an audio file just where one
            // was written.
            json["audioFile"] = QString(stem + ".wav");
        }
        if (final)
            writeFile(files.transcript(), "# Final\n");
        // Written last, when the files it describes are already there.
        EXPECT_TRUE(MeetingJSON::write(json, files.json()));
        return files;
    }

    void load()
    {
        // The library has to read the folder before the model is refreshed, because the refresh
        // takes its meetings from the library. A failed assertion here leaves load() but not the
        // calling test.
        ASSERT_TRUE(waitForFuture(services.library.reload()));
        ASSERT_TRUE(waitForFuture(recordings->refresh(services.library.meetings())));
    }

    // The index is not checked, so a test compares the number of rows first where it may be in
    // doubt.
    QVariantMap row(int index) const { return page->rows()[index].toMap(); }
};

TEST_F(RecordingsPage, ListsEachMeetingsRecordingAndSumsTheSpace)
{
    // The stem says 09:00 but startedAt is noon of the day before, which shows further down that
    // the row takes its time from the JSON.
    add("2026-05-19_0900_Standup", now.addDays(-1), 90.5);
    add("2026-05-01_0900_Planning", QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC), std::nullopt);
    const MeetingFiles recording = add("2026-05-20_1100_Live", now.addSecs(-3600), 10);
    // The meeting being recorded is still listed, yet its row cannot be selected.
    busy->recording = {recording};
    load();

    ASSERT_EQ(page->rows().size(), 3);
    EXPECT_EQ(row(0)["name"], QStringLiteral("Live"));
    EXPECT_FALSE(row(0)["selectable"].toBool());
    EXPECT_EQ(row(1)["name"], QStringLiteral("Standup"));
    EXPECT_EQ(row(1)["format"], QStringLiteral("WAV"));
    // The size is that of the whole file, header included: 44 + 2 * 16000 * 90.5 = 2896044 bytes.
    EXPECT_EQ(row(1)["size"], byteCountText(44 + 2 * 16000 * 90.5));
    // The length is cut to whole minutes, so 90.5 s reads as 1 min and not 2. The character before
    // PM is a narrow no-break space, which an ordinary space in the expected text would not match.
    EXPECT_EQ(row(1)["detail"].toString(), QStringLiteral("May 19, 12:00\u202FPM \u00B7 1 min \u00B7 English"));
    EXPECT_EQ(row(1)["state"], QString());
    // A meeting without a recording keeps its row and shows a dash for the size.
    EXPECT_EQ(row(2)["size"], QStringLiteral("\u2014"));
    EXPECT_TRUE(row(2)["formatSecondary"].toBool());
    const QString summary = page->summary()[0].toMap()["text"].toString();
    EXPECT_TRUE(summary.contains(QStringLiteral(" 3 "))) << summary.toStdString();
    // The meetings folder lies inside the temporary home, so its path is shown shortened.
    EXPECT_TRUE(summary.startsWith(QStringLiteral("~/"))) << summary.toStdString();
    // The WAV would shrink: the saving line follows.
    ASSERT_EQ(page->summary().size(), 2);
    EXPECT_EQ(page->summary()[1].toMap()["style"], QStringLiteral("secondary"));
}

TEST_F(RecordingsPage, SelectionsOfTicksAllAndAge)
{
    // Nothing listed: nothing old, the notice says so; a new age takes it away.
    load();
    EXPECT_FALSE(page->canCompressAll());
    page->removeOld();
    EXPECT_TRUE(page->noneOld());
    ASSERT_EQ(page->notices().size(), 1);
    page->setAgeIndex(1);
    EXPECT_FALSE(page->noneOld());

    add("2026-05-19_0900_Standup", now.addDays(-1), 3);
    // Exactly at the cutoff of a week is not old; a second before is.
    add("2026-05-13_1200_Edge", now.addDays(-7), 3);
    // Index 0 is the age of one week. With now at May 20, 12:00 the cutoff is May 13, 12:00: Edge
    // lies on it and stays, Older at 11:59:59 is taken.
    add("2026-05-13_1159_Older", now.addDays(-7).addSecs(-1), 3);
    const MeetingFiles live = add("2026-05-20_1100_Live", now.addSecs(-60), 3);
    busy->recording = {live};
    load();
    // The index was moved to 1 above, so it has to go back to the week before the old recordings
    // are looked for.
    page->setAgeIndex(0);
    page->removeOld();
    // Finding something old removes nothing by itself: it opens the sheet with the targets, and
    // the removal waits for its confirmation.
    ASSERT_TRUE(page->currentAudioSheet());
    EXPECT_EQ(page->currentAudioSheet()->action().kind, AudioAction::Kind::remove);
    ASSERT_EQ(page->currentAudioSheet()->action().targets.size(), 1);
    EXPECT_EQ(page->currentAudioSheet()->action().targets[0].name, QStringLiteral("Older"));
    page->currentAudioSheet()->cancel();
    EXPECT_FALSE(page->currentAudioSheet());

    // Select all takes every selectable row, the recording one left out; again clears.
    EXPECT_FALSE(page->showsSelection());
    page->toggleAll();
    EXPECT_TRUE(page->allSelected());
    // Three of the four rows: Live is left out because it is being recorded, and allSelected()
    // still holds without it.
    EXPECT_EQ(page->selected(), (QSet<QString>{"2026-05-19_0900_Standup", "2026-05-13_1200_Edge", "2026-05-13_1159_Older"}));
    EXPECT_TRUE(page->selectionText().startsWith(QStringLiteral("Selected: 3"))) << page->selectionText().toStdString();
    page->toggleAll();
    EXPECT_TRUE(page->selected().isEmpty());

    // A tick on a row that cannot be chosen counts for nothing.
    page->setSelected(live.stem(), true);
    EXPECT_FALSE(page->showsSelection());
    page->setSelected(QStringLiteral("2026-05-19_0900_Standup"), true);
    EXPECT_TRUE(page->showsSelection());
    EXPECT_TRUE(page->canCompressSelection());
    page->compressSelection();
    ASSERT_TRUE(page->currentAudioSheet());
    EXPECT_EQ(page->currentAudioSheet()->action().targets.size(), 1);
}

// A page made with a start shows its ticks, its age and its notice until the user changes them.
TEST_F(RecordingsPage, StartsFromTheGivenTicksAgeAndNotice)
{
    add("2026-05-19_0900_Standup", now.addDays(-1), 3);
    add("2026-05-18_0900_Review", now.addDays(-2), 3);
    load();
    // A second presenter over the same model. The start values go in through the constructor, so
    // nothing is ticked by a call and the fixture's own page stays as it was.
    RecordingsPagePresenter started(*recordings, services.library, services.settings, recorder, nullptr,
                                    QTimeZone::utc(), RecordingsPagePresenter::Actions{.now = [this] { return now; }},
                                    {.selected = {"2026-05-19_0900_Standup"}, .age = RecordingSpace::Age::threeMonths,
                                     .noneOld = true});
    EXPECT_TRUE(started.showsSelection());
    // Rows run from the newest meeting to the oldest, so Standup of May 19 is row 0 and Review of
    // May 18 is row 1.
    EXPECT_TRUE(started.rows()[0].toMap()["selected"].toBool());
    EXPECT_FALSE(started.rows()[1].toMap()["selected"].toBool());
    EXPECT_EQ(started.ageIndex(), 2);
    ASSERT_EQ(started.notices().size(), 1);
    // Choosing an age drops the notice, since it spoke of the age chosen before.
    started.setAgeIndex(0);
    EXPECT_FALSE(started.noneOld());
}

// The table opens on the first ticked row, however far down the list it lies.
TEST_F(RecordingsPage, NamesTheFirstTickedRowToShow)
{
    add("2026-05-19_0900_Standup", now.addDays(-1), 3);
    add("2026-05-18_0900_Review", now.addDays(-2), 3);
    add("2026-05-17_0900_Retro", now.addDays(-3), 3);
    load();
    // Newest first, Standup is row 0, Review 1 and Retro 2. With Review and Retro ticked the
    // answer is 1, the smaller row, whatever order the set gives them in. No tick gives -1.
    const std::pair<QSet<QString>, int> cases[] = {
        {{}, -1},
        {{"2026-05-17_0900_Retro"}, 2},
        {{"2026-05-18_0900_Review", "2026-05-17_0900_Retro"}, 1},
    };
    for (const auto& [ticked, row] : cases) {
        // Hides the fixture's page inside the loop, so each case starts from its own ticks.
        RecordingsPagePresenter page(*recordings, services.library, services.settings, recorder, nullptr, QTimeZone::utc(),
                                     RecordingsPagePresenter::Actions{.now = [this] { return now; }},
                                     {.selected = ticked, .age = RecordingSpace::Age::threeMonths, .noneOld = false});
        EXPECT_EQ(page.firstSelectedRow(), row);
    }
}

TEST_F(RecordingsPage, CompressSheetGivesTheSizeNowThenTheSizeAfter)
{
    const MeetingFiles a("/m", "a"), b("/m", "b"), c("/m", "c");
    // 90.5 s as a WAV takes 2896044 bytes. The last value is the estimate after compression, 4000
    // bytes a second: 90.5 * 4000 = 362000.
    const AudioTarget wav{a, "A", 2896044, 90.5, true, true, 362000};
    // Neither a length nor an estimate is known here, so this target adds its present size to a
    // sum but nothing to the size after.
    const AudioTarget noFinal{b, "B", 1000000, std::nullopt, false, true};
    const AudioTarget m4a{c, "C", 50000, 12.0, true, false, 48000};
    // Only wav counts: noFinal has no estimate, and m4a is not compressible, so its 48000 bytes
    // stay out.
    EXPECT_EQ(AudioActionSheet::estimatedBytes({wav, noFinal, m4a}), 362000);

    // A measured call is estimated over its three tracks, as the space's saving is; unmeasured,
    // only the main track is known. A recording of 90.5 s takes 362000 bytes a track.
    MeetingSummary call{a};
    call.startedAt = now;
    call.duration = 90.5;
    call.audio = a.audio();
    RecordingSpace::Item measured{a, now, RecordingSpace::Audio::wav, 90.5};
    measured.wavBytes = measured.callWAVBytes = measured.micWAVBytes = 2896044;
    // Three tracks of the same length: 3 * 2896044 = 8688132 bytes now and 3 * 362000 = 1086000
    // after compression.
    measured.audioBytes = 3 * 2896044;
    measured.isSelectable = measured.isCompressible = true;
    struct Measured {
        const char* name;
        const RecordingSpace::Item* item;
        std::int64_t present, compressed;
    };
    // Without a measured item the present size is 0, and the estimate comes from the meeting's
    // duration alone, which covers one track.
    const Measured estimates[] = {{"three tracks", &measured, 3 * 2896044, 3 * 362000},
                                  {"not measured", nullptr, 0, 362000}};
    for (const Measured& e : estimates) {
        const AudioTarget target = AudioTarget::make(call, e.item, QTimeZone::utc());
        AudioActionSheet sheet({AudioAction::Kind::compress, {target}}, *recordings, [](const AudioAction&) {}, [] {});
        QStringList texts;
        for (const QVariant& line : sheet.lines())
            texts.append(line.toMap()["text"].toString());
        EXPECT_TRUE(texts.contains(compressSizeText(1, e.present, e.compressed))) << e.name << ": " << texts.join(" | ").toStdString();
    }
    // The space summary and the sheet must agree: 8688132 - 1086000 = 7602132 bytes saved.
    EXPECT_EQ(measured.estimatedSavedBytes(), 3 * 2896044 - 3 * 362000);

    struct Case {
        const char* name;
        QList<AudioTarget> targets;
        QString title;
        QString sizes;
        bool canConfirm;
        bool mentionsNoFinal, mentionsSkipped;
    };
    // Titles and sizes count compressible targets only. In the first case m4a is skipped, so two
    // targets still read as one. In the second the present size is 2896044 + 1000000 = 3896044,
    // while the size after stays 362000. In the third nothing is left to compress, so the sheet
    // cannot be confirmed.
    const Case cases[] = {
        {"one", {wav, m4a}, localizedText("compress.titleOne"), compressSizeText(1, 2896044, 362000), true, false, true},
        {"two", {wav, noFinal}, localizedText("compress.titleMany"), compressSizeText(2, 3896044, 362000), true, true, false},
        {"none", {m4a}, localizedText("compress.titleMany"), compressSizeText(0, 0, 0), false, false, true},
    };
    for (const Case& c : cases) {
        AudioActionSheet sheet({AudioAction::Kind::compress, c.targets}, *recordings, [](const AudioAction&) {}, [] {});
        EXPECT_EQ(sheet.title(), c.title) << c.name;
        QStringList texts;
        for (const QVariant& line : sheet.lines())
            texts.append(line.toMap()["text"].toString());
        EXPECT_TRUE(texts.contains(c.sizes)) << c.name << ": " << texts.join(" | ").toStdString();
        EXPECT_EQ(sheet.canConfirm(), c.canConfirm) << c.name;
        // The comparison works both ways: the sentence has to be there when a compressible target
        // lacks a final transcript, and absent otherwise.
        EXPECT_EQ(texts.join(" ").contains(localizedFormat("compress.noFinal", "B")), c.mentionsNoFinal) << c.name;
        EXPECT_EQ(texts.join(" ").contains(QStringLiteral("Skipped")), c.mentionsSkipped) << c.name;
    }
    // The number of meetings without a final transcript picks the sentence's wording.
    const AudioTarget noFinalToo{MeetingFiles("/m", "d"), "D", 1000000, std::nullopt, false, true};
    const std::pair<QList<AudioTarget>, QString> wordings[] = {
        {{noFinal}, QStringLiteral("This meeting has no final transcript yet: B.")},
        {{noFinal, noFinalToo}, QStringLiteral("These meetings have no final transcript yet: B · D.")},
    };
    for (const auto& [targets, sentence] : wordings) {
        AudioActionSheet sheet({AudioAction::Kind::compress, targets}, *recordings, [](const AudioAction&) {}, [] {});
        QStringList texts;
        for (const QVariant& line : sheet.lines())
            texts.append(line.toMap()["text"].toString());
        EXPECT_TRUE(texts.contains(sentence)) << texts.join(" | ").toStdString();
    }
    // The sentence reads the present size first.
    const QString one = compressSizeText(1, 2896044, 362000);
    EXPECT_LT(one.indexOf(byteCountText(2896044)), one.indexOf(byteCountText(362000))) << one.toStdString();

    // A removal with something compressible offers compression of all the targets instead.
    std::optional<AudioAction> switched;
    // The sheet does not change its own kind. It hands the next action to the callback, and the
    // owner decides what to open.
    AudioActionSheet remove({AudioAction::Kind::remove, {wav, m4a}}, *recordings,
                            [&](const AudioAction& next) { switched = next; }, [] {});
    EXPECT_TRUE(remove.canCompressInstead());
    // A removal counts both targets, the M4A too, where a compression of the same two would read
    // as one.
    EXPECT_EQ(remove.title(), localizedText("remove.titleMany"));
    remove.compressInstead();
    ASSERT_TRUE(switched);
    // The M4A is passed on as well; leaving it out is up to the compress sheet, which then reports
    // it as skipped.
    EXPECT_EQ(*switched, (AudioAction{AudioAction::Kind::compress, {wav, m4a}}));
    AudioActionSheet removeM4A({AudioAction::Kind::remove, {m4a}}, *recordings, [](const AudioAction&) {}, [] {});
    // With an M4A alone there is nothing to compress, so the other way out is not offered.
    EXPECT_FALSE(removeM4A.canCompressInstead());
    EXPECT_EQ(removeM4A.title(), localizedFormat("remove.titleOne", "C"));
}

// Files a notice asked to be shown and nothing showed: the page says so until asked again.
TEST_F(RecordingsPage, FilesNothingShowedAreSaid)
{
    // Gives an empty list when there is no notice, so the last check below holds both when the
    // notice is gone and when another one is shown.
    const auto last = [&] { return page->notices().isEmpty() ? QStringList() : noticeTexts(page->notices().last()); };
    const QString failed = QStringLiteral("The files could not be shown: no file manager answered.");
    revealFails = true;
    page->act(QStringLiteral("reveal"), QStringLiteral("/m/a.wav"));
    EXPECT_EQ(last(), QStringList{failed});
    revealFails = false;
    // Asking again takes the old failure away first. This time no failure is reported, so the
    // sentence does not come back.
    page->act(QStringLiteral("reveal"), QStringLiteral("/m/a.wav"));
    EXPECT_NE(last(), QStringList{failed});
}

// What a removal takes away speaks of one recording or of several, in both languages.
TEST_F(RecordingsPage, RemoveSheetSaysWhatIsLostForOneAndForMany)
{
    struct Case {
        InterfaceLanguage language;
        int count;
        QString play;
        QString transcribe;
    };
    // Polish has different plural forms for 2 and for 5, so both counts are checked even though
    // the words expected here are the same.
    const Case cases[] = {
        {InterfaceLanguage::en, 1, "play the recording", "transcribe it again"},
        {InterfaceLanguage::en, 2, "play the recordings", "transcribe them again"},
        {InterfaceLanguage::en, 5, "play the recordings", "transcribe them again"},
        {InterfaceLanguage::pl, 1, "odtworzyć nagrania", "ponownie go transkrybować"},
        {InterfaceLanguage::pl, 2, "odtworzyć nagrań", "ponownie ich transkrybować"},
        {InterfaceLanguage::pl, 5, "odtworzyć nagrań", "ponownie ich transkrybować"},
    };
    for (const Case& c : cases) {
        // Switched before the sheet is made, so its lines are built in the language of the case.
        switchInterfaceLanguage(c.language);
        QList<AudioTarget> targets;
        for (int i = 0; i < c.count; ++i)
            targets.append({MeetingFiles("/m", QString::number(i)), QString::number(i), 1000, 60.0, true, true});
        AudioActionSheet sheet({AudioAction::Kind::remove, targets}, *recordings, [](const AudioAction&) {}, [] {});
        QStringList texts;
        for (const QVariant& line : sheet.lines())
            texts.append(line.toMap()["text"].toString());
        // The list is searched for an equal string and not for a part of one, so the phrase has to
        // be a line of its own.
        EXPECT_TRUE(texts.contains(c.play)) << c.count << ": " << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(c.transcribe)) << c.count << ": " << texts.join(" | ").toStdString();
    }
    // Of two recordings one has no final transcript yet: the sentence speaks of that one.
    const std::pair<InterfaceLanguage, QString> noFinal[] = {
        {InterfaceLanguage::en, "This meeting has no final transcript yet: B."},
        {InterfaceLanguage::pl, "To spotkanie nie ma jeszcze końcowej transkrypcji: B."},
    };
    for (const auto& [language, sentence] : noFinal) {
        switchInterfaceLanguage(language);
        const AudioTarget a{MeetingFiles("/m", "a"), "A", 1000, 60.0, true, true};
        const AudioTarget b{MeetingFiles("/m", "b"), "B", 1000, 60.0, false, true};
        AudioActionSheet sheet({AudioAction::Kind::remove, {a, b}}, *recordings, [](const AudioAction&) {}, [] {});
        QStringList texts;
        for (const QVariant& line : sheet.lines())
            texts.append(line.toMap()["text"].toString());
        EXPECT_TRUE(texts.contains(sentence)) << texts.join(" | ").toStdString();
    }
}

TEST_F(RecordingsPage, RemovalAndDeletionOutcomesAndTheirNotices)
{
    add("2026-05-19_0900_Standup", now.addDays(-1), 3);
    add("2026-05-18_0900_Review", now.addDays(-2), 3);
    load();

    // A removal the Trash refuses: a warning with the meeting's name.
    trashRefuses = true;
    page->setSelected(QStringLiteral("2026-05-19_0900_Standup"), true);
    page->removeSelection();
    ASSERT_TRUE(page->currentAudioSheet());
    page->currentAudioSheet()->confirm();
    EXPECT_FALSE(page->currentAudioSheet());
    EXPECT_TRUE(page->selected().isEmpty()); // the sheet answered: nothing stays ticked
    // The model may deliver the outcome after confirm() has returned, hence the wait before the
    // notice is read.
    ASSERT_TRUE(waitUntil([&] { return recordings->removalOutcome().has_value(); }));
    ASSERT_EQ(page->notices().size(), 1);
    EXPECT_EQ(page->notices()[0].toMap()["tint"], QStringLiteral("orange"));
    EXPECT_EQ(noticeTexts(page->notices()[0]).value(0), spaceFailureText(QStringLiteral("Standup"), 0));

    // A removal that works.
    trashRefuses = false;
    page->setSelected(QStringLiteral("2026-05-19_0900_Standup"), true);
    page->removeSelection();
    page->currentAudioSheet()->confirm();
    // Waits for a count of 1 and not just for an outcome, because the outcome of the refused
    // removal may still be there and would end the wait too early.
    ASSERT_TRUE(waitUntil([&] { return recordings->removalOutcome() && recordings->removalOutcome()->done == 1; }));
    EXPECT_EQ(page->notices()[0].toMap()["tint"], QStringLiteral("green"));

    // Deleting the ticked meetings: cancel keeps the ticks, an outcome clears them.
    page->setSelected(QStringLiteral("2026-05-18_0900_Review"), true);
    page->deleteSelection();
    ASSERT_TRUE(page->currentDeleteSheet());
    page->currentDeleteSheet()->cancel();
    EXPECT_FALSE(page->currentDeleteSheet());
    EXPECT_EQ(page->selected().size(), 1);
    // The ticks survived the cancel, so the second sheet opens for the same meeting without
    // ticking it again.
    page->deleteSelection();
    page->currentDeleteSheet()->confirm();
    // Confirming does not close this sheet at once: it stays until the deletion has its outcome,
    // which also clears the ticks.
    ASSERT_TRUE(waitUntil([&] { return !page->currentDeleteSheet(); }));
    EXPECT_TRUE(page->selected().isEmpty());
    ASSERT_TRUE(recordings->deletionOutcome());
    EXPECT_EQ(recordings->deletionOutcome()->place, RecordingsModel::DeletionOutcome::Place::recordings);
    const QVariantList notices = page->notices();
    // The notice of the earlier removal is still shown, and the deletion's comes after it.
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(noticeTexts(notices[1]).value(0), localizedFormat("delete.deleted", {"1", byteCountText(recordings->deletionOutcome()->bytes)}));
    // Shown here without a dismiss button.
    EXPECT_FALSE(noticeActions(notices[1]).contains(QStringLiteral("dismiss")));
}

// A removal the Trash takes only in part says what went and which tracks stayed, never that
// the old files could not be moved.
TEST_F(RecordingsPage, APartialRemovalSaysWhichTracksStayed)
{
    const MeetingFiles call = add("2026-05-19_0900_Call", now.addDays(-1), 3);
    writeFile(call.micAudio(), appWav(3 * 16000));
    writeFile(call.callAudio(), appWav(3 * 16000));
    load();
    // One track of 3 s is 44 + 96000 = 96044 bytes. With one track refused two go, 192088 bytes;
    // with two refused just one goes.
    const qint64 track = 44 + 3 * 16000 * 2;
    struct Case {
        QStringList refused;
        qint64 went;
        QString stayed;
    };
    // The sentence has its own order, call track before microphone track, although the refused
    // endings are given the other way round.
    const Case cases[] = {
        {{".mic.wav"}, 2 * track,
         QStringLiteral("The Trash did not take this file, so it is still in the meeting's folder: the microphone track.")},
        {{".mic.wav", ".system.wav"}, track,
         QStringLiteral("The Trash did not take these files, so they are still in the meeting's folder: "
                        "the call track and the microphone track.")},
    };
    for (const Case& c : cases) {
        const std::string name = c.refused.join(" ").toStdString();
        // The case before took the main track away, so it is written again to give each case three
        // tracks.
        writeFile(call.audio(), appWav(3 * 16000));
        refusedEndings = c.refused;
        // Goes to the model directly, without ticks or a sheet. The outcome is read on the next
        // line without a wait, so it has to be there when the call returns.
        recordings->removeAudio({call});
        ASSERT_TRUE(recordings->removalOutcome());
        ASSERT_EQ(page->notices().size(), 1) << name;
        const QStringList texts = noticeTexts(page->notices()[0]);
        ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
        EXPECT_EQ(texts[0], partlyRemovedText(1, c.went)) << name;
        EXPECT_EQ(texts[1], c.stayed) << name;
        // Puts back the state from before the removal: fresh side tracks, whether they were
        // refused or taken, and a JSON without the mark of a removed recording.
        QFile::remove(call.micAudio());
        QFile::remove(call.callAudio());
        writeFile(call.micAudio(), appWav(3 * 16000));
        writeFile(call.callAudio(), appWav(3 * 16000));
        ASSERT_TRUE(MeetingJSON::edit(call.json(), [](QJsonObject& o) {
            o.remove(QStringLiteral("audioRemovedAt"));
            return true;
        }));
    }
}

TEST(CompressionNotice, NamesTheMeetingWithItsProgressTheQueueAndTheStop)
{
    // Both lists are filled by the compress callback through references, so they are declared
    // before the model and outlive it.
    std::vector<std::shared_ptr<QPromise<MeetingAudio::CompressionResult>>> running;
    std::vector<CancellationToken> tokens;
    RecordingsModel recordings{RecordingsModel::Services{
        .recorder = std::make_shared<QuietRecorder>(),
        .finals = std::make_shared<QuietFinals>(),
        .compress = [&](const MeetingFiles&, MeetingAudio::BusyTest, files::Trash, std::function<void(double)>,
                        CancellationToken cancel) {
            // The copy shares its state with the token the model keeps, so the test sees a
            // cancellation made through the model.
            tokens.push_back(cancel);
            auto promise = std::make_shared<QPromise<MeetingAudio::CompressionResult>>();
            // The future counts as running from here until the test adds a result and finishes the
            // promise. Keeping the promise in the list matters: destroying an unfinished QPromise
            // cancels its future.
            promise->start();
            running.push_back(promise);
            return promise->future();
        }}};
    const MeetingFiles first(QDir::tempPath(), QStringLiteral("2026-05-01_0900_First"));
    const MeetingFiles second(QDir::tempPath(), QStringLiteral("2026-05-02_0900_Second"));
    QList<MeetingFiles> named;
    const auto name = [&](const MeetingFiles& files) {
        named.append(files);
        return files.stem();
    };
    // With no compression running the notice is an empty map, and the name function is not called,
    // which the later check of the named list depends on.
    EXPECT_TRUE(CompressionNotice::notice(recordings, name).isEmpty()) << "nothing is compressed";

    // One meeting waits behind the one compressed: the count shows; without a queue it does not.
    recordings.compress({first, second});
    ASSERT_TRUE(waitUntil([&] { return recordings.compressing().has_value(); }));
    QVariantMap notice = CompressionNotice::notice(recordings, name);
    EXPECT_EQ(notice.value("symbol"), "arrow.down.right.and.arrow.up.left");
    // No language is switched on in this test, so the texts are their keys and the checks do not
    // depend on any wording.
    EXPECT_EQ(noticeTexts(notice), QStringList{"space.compressing"});
    const QVariantMap stop = notice.value("items").toList().last().toMap();
    EXPECT_EQ(stop.value("note"), "space.queuedCount");
    EXPECT_EQ(noticeActions(notice), QStringList{CompressionNotice::stopAction});
    // Only the meeting being compressed is looked up by name; the one in the queue shows up just
    // in the count.
    EXPECT_EQ(named, QList<MeetingFiles>{first});
    // The first compression ends as cancelled by itself, without the stop action, and the queue
    // still goes on to the second meeting.
    running.front()->addResult(std::unexpected(MeetingAudio::CompressionFailure(CancellationError{})));
    running.front()->finish();
    ASSERT_TRUE(waitUntil([&] { return recordings.compressing() == second; }));
    EXPECT_EQ(CompressionNotice::notice(recordings, name).value("items").toList().last().toMap().value("note"), "");

    // Its stop cancels the batch; another action is not the notice's.
    EXPECT_FALSE(CompressionNotice::act(recordings, QStringLiteral("stop")));
    EXPECT_FALSE(tokens.back().isCancelled());
    EXPECT_TRUE(CompressionNotice::act(recordings, CompressionNotice::stopAction));
    EXPECT_TRUE(tokens.back().isCancelled());
    // Cancelling only sets the token. The meeting counts as being compressed until its future
    // finishes, which here the test has to do.
    running.back()->addResult(std::unexpected(MeetingAudio::CompressionFailure(CancellationError{})));
    running.back()->finish();
    ASSERT_TRUE(waitUntil([&] { return !recordings.compressing(); }));
    EXPECT_TRUE(CompressionNotice::notice(recordings, name).isEmpty());
}

// The view: ticking meetings far down the table, by hand or all at once, leaves the table
// where the person scrolled, and every tick shows the presenter's choice.
TEST_F(RecordingsPage, TheTableKeepsItsPlaceWhileMeetingsAreTicked)
{
    // One meeting an hour going back from 11:00, so Sync0 is the newest and lies in row 0, and 60
    // rows are far more than the window shows.
    for (int i = 0; i < 60; ++i) {
        const QDateTime start = now.addSecs(-qint64(i + 1) * 3600);
        add(start.toString(QStringLiteral("yyyy-MM-dd_hhmm_")) + QStringLiteral("Sync%1").arg(i), start, 1);
    }
    load();
    ShownView view(QStringLiteral("RecordingsPage.qml"), {{"page", QVariant::fromValue(page.get())}}, QSize(800, 560));
    // Found by class name; value(0) gives null rather than failing when there is none, and the
    // assertion below catches that.
    QQuickItem* table = view.find(QStringLiteral("QQuickListView")).value(0);
    ASSERT_TRUE(table);
    // Mode 0 is ListView.Beginning, which puts row 40 at the top edge.
    ASSERT_TRUE(QMetaObject::invokeMethod(table, "positionViewAtIndex", Q_ARG(int, 40), Q_ARG(int, 0)));
    view.settle();
    const double place = table->property("contentY").toDouble();
    // At 0 the table would already be at its start, and a jump back to the top could not be
    // noticed.
    ASSERT_GT(place, 0);

    // The check boxes in sight, top to bottom.
    const auto boxes = [&] {
        QList<QQuickItem*> shown;
        for (QQuickItem* box : view.find(QStringLiteral("QQuickCheckBox"))) {
            // A list view may keep delegates outside its visible part, and boxes can lie outside
            // the table. Measured in the table's coordinates, only those whose middle is in sight
            // count. They are looked up anew at each call, since delegates can be replaced.
            const double middle = box->mapToItem(table, QPointF(0, box->height() / 2)).y();
            if (middle > 0 && middle < table->height())
                shown.append(box);
        }
        return shown;
    };
    ASSERT_GE(boxes().size(), 2);
    QQuickItem* first = boxes().first();
    // A real click at the middle of the box, in window coordinates, so the tick travels from the
    // view to the presenter.
    QTest::mouseClick(&view.window(), Qt::LeftButton, Qt::NoModifier,
                      first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint());
    view.settle();
    EXPECT_EQ(page->selected().size(), 1);
    EXPECT_EQ(table->property("contentY").toDouble(), place);

    // One tick is not the whole list, so this selects the rest as well; the second call then finds
    // everything selected and clears it.
    page->toggleAll();
    view.settle();
    EXPECT_EQ(table->property("contentY").toDouble(), place);
    // The boxes have to follow a change made in the presenter, also the one that was clicked by
    // hand before.
    for (QQuickItem* box : boxes())
        EXPECT_TRUE(box->property("checked").toBool());
    page->toggleAll();
    view.settle();
    EXPECT_EQ(table->property("contentY").toDouble(), place);
    for (QQuickItem* box : boxes())
        EXPECT_FALSE(box->property("checked").toBool());
}

} // namespace
} // namespace vesmar
