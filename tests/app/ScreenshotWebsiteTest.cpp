// The website chapter from a stage left recording, as an earlier chapter might leave it:
// its recordings, the finished meetings it writes in their own folders, and what it must
// leave alone.
#include "ScreenshotPlay.h"

#include "Screenshots/DemoValues.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/SiteMeeting.h"
#include "Screenshots/WebsiteChapter.h"

#include "extracts/ExtractsStore.h"
#include "finalpass/FinalTranscript.h"
#include "importing/AudioImporter.h"
#include "meetings/MeetingRecord.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"
#include "speakers/MeetingSpeakers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

// Gives an empty string when the file can't be opened, so a missing file looks like an empty one.
// The callers compare with text that isn't empty, which makes a missing file fail them too.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Names and sizes of a folder's files.
QStringList listing(const QString& folder)
{
    QStringList entries;
    // The last modified time goes in as well, to the millisecond, so a file written again with the
    // same bytes still changes its entry. Sorting by name keeps two listings comparable;
    // subfolders are left out.
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        entries << info.fileName() + QLatin1Char(' ') + QString::number(info.size())
                       + QLatin1Char(' ') + info.lastModified().toString(Qt::ISODateWithMs);
    return entries;
}

// Checks the chapter as plain data, without playing it. Steps are compared with the table by
// position, so a changed order fails as surely as a changed field.
TEST(ScreenshotWebsite, StemsAndStepsFollowTheMeetings)
{
    // A stem is the start date, the start time and the title with hyphens for spaces. Polish
    // letters stay as they are: "Przegląd" keeps its "ą".
    EXPECT_EQ(siteStem(SiteMeeting::polish()), "2026-12-04_1430_Przegląd-oferty-magazyn-w-Gdyni");
    EXPECT_EQ(siteStem(SiteMeeting::english()), "2026-12-04_1430_Offer-review-Gdynia-warehouse");

    // The four flags say whether the step selects the meeting in the sidebar, and whether its
    // correction, its extracts preview and its after hook are set.
    struct Expected {
        const char* name;
        InterfaceLanguage language;
        Window window;
        double length;
        bool meeting, correction, extracts, after;
    };
    const InterfaceLanguage pl = InterfaceLanguage::pl, en = InterfaceLanguage::en;
    const Expected table[] = {
        {"site-recording.pl", pl, Window::main, 3130, false, false, false, true},
        {"site-transcript.pl", pl, Window::main, 2525, true, true, false, false},
        {"site-extracts.pl", pl, Window::main, 3130, true, false, true, false},
        {"site-recording.en", en, Window::main, 3130, false, false, false, true},
        {"site-transcript.en", en, Window::main, 2525, true, true, false, false},
        {"site-extracts.en", en, Window::main, 3130, true, false, true, false},
        {"site-privacy.pl", pl, Window::privacySettings, 3130, false, false, false, false},
        {"site-privacy.en", en, Window::privacySettings, 3130, false, false, false, false},
    };
    const std::vector<Step> chapter = websiteChapter();
    // This has to stop the test, because the loop below indexes the table by the chapter's size
    // and would read past its end if the chapter had grown.
    ASSERT_EQ(chapter.size(), std::size(table));
    for (size_t i = 0; i < chapter.size(); ++i) {
        const Step& step = chapter[i];
        const Expected& expected = table[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(step.name, expected.name);
        EXPECT_EQ(step.language, expected.language);
        EXPECT_EQ(step.window, expected.window);
        EXPECT_EQ(step.recordingLength, expected.length);
        EXPECT_FALSE(step.keepsView);
        // Only the presence of the hook is compared; what it does shows when the chapter is played
        // below.
        EXPECT_EQ(step.after != nullptr, expected.after);
        const SiteMeeting& meeting = expected.language == pl ? SiteMeeting::polish() : SiteMeeting::english();
        // A step without a meeting must carry a default SidebarItem, so a selection left in by
        // mistake is caught too.
        const SidebarItem selection =
            expected.meeting ? SidebarItem{SidebarItem::Kind::meeting, siteStem(meeting)} : SidebarItem{};
        EXPECT_EQ(step.selection, selection);
        EXPECT_EQ(step.correction.has_value(), expected.correction);
        ASSERT_EQ(step.extracts.has_value(), expected.extracts);
        if (step.extracts) {
            // The preview is compared whole, so the fields not named here must hold their
            // defaults.
            EXPECT_EQ(*step.extracts, ExtractsPreview{.extract = QStringLiteral("decisions")});
        }
    }
}

// The pictures go straight into the temporary folder and the stage works in "work" beneath it.
// Both disappear with the fixture.
class WebsiteRun : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString work() const { return dir.filePath("work"); }
    // For "pl" this ends in /list/site-pl. It must name the same folder that
    // leaveARecordingRunning reaches from the stage, or the checks on the neighbour would look
    // elsewhere.
    QString site(const char* code) const { return Screenshots::demoHome(work()) + "/list/site-" + code; }
};

// Starts the chapter with a recording running in the stage's own folder, an import held
// while it decodes and a meeting in the Polish folder whose stem only begins with the
// website meeting's.
MainTask<StepResult> leaveARecordingRunning(Stage& s)
{
    // The parent of the stage's meetings folder, so site-pl becomes a sibling of the folder in
    // which the recording runs.
    const QString folder = QFileInfo(s.listMeetings.url).absolutePath() + "/site-pl";
    QDir().mkpath(folder);
    // The name starts with the full stem, so code that cleared or matched files by that prefix
    // alone would hit this file as well.
    QFile neighbour(folder + "/" + siteStem(SiteMeeting::polish()) + "_renamed.json");
    if (!neighbour.open(QIODevice::WriteOnly) || neighbour.write("{}") != 2)
        co_return unexpected("the neighbour was not written");
    // Closing flushes the two bytes to disk before the later steps look at the folder.
    neighbour.close();
    // Offline mode on, as the knowledge-base chapter leaves it.
    s.settings->setOfflineMode(true);
    // This direction and the template below are there to be undone: checkRecording wants
    // newestAtBottom and an empty template list.
    s.settings->setLiveTextDirection(LiveTextDirection::newestAtTop);
    s.settings->addExtractTemplate("Ryzyka", "Wypisz ryzyka.");
    QDir().mkpath(s.listMeetings.url);
    // The gate is set before the import starts. Set afterwards, it could come too late to hold the
    // decoding.
    s.decodeGate.setState({0, 0});
    s.importer->start(AudioImportRequest::proposed(s.importSource, TranscriptLanguage::pl, s.afternoon.toUTC(),
                                                   QTimeZone::systemTimeZone(), s.importDates));
    if (!s.importer->isRunning())
        co_return unexpected("the import did not start");
    s.model->setSelectedDeviceID(QStringLiteral("stub-usb"));
    // Waits for the start to end, then reads the phase, since that is what tells whether a
    // recording really runs.
    co_await finished(s.model->start(), qApp);
    if (s.model->phase() != RecorderModel::Phase::recording)
        co_return unexpected("the recording did not start");
    co_return StepResult{};
}

TEST_F(WebsiteRun, TheChapterRecordsAndWritesBothMeetings)
{
    // Filled by a step while the list plays and read after it, so it is declared outside the step
    // that captures it by reference.
    QStringList polishFolder;
    std::vector<Step> list{step("00-busy", Window::main, &leaveARecordingRunning)};
    std::vector<Step> chapter = websiteChapter();
    // The name is read before the step is moved into the list; after the move it could no longer
    // be relied on.
    for (size_t i = 0; i < chapter.size(); ++i) {
        // The English run begins: the Polish folder as it was left.
        if (chapter[i].name == "site-recording.en")
            list.push_back(step("00-polish-done", Window::main, [&](Stage&) -> MainTask<StepResult> {
                // By now the three Polish meeting steps have played and no English one has, so a
                // later difference comes from the English run or the privacy pictures.
                polishFolder = listing(site("pl"));
                co_return StepResult{};
            }));
        list.push_back(std::move(chapter[i]));
    }
    // The state the recording step drew, checked where its image was taken.
    const auto checkRecording = [&](const SiteMeeting& meeting) {
        // The captured reference points at the meeting itself, not at the parameter, so it stays
        // valid after checkRecording returns.
        return [&meeting](Stage& s) -> MainTask<StepResult> {
            const RecordingSession* session = s.session();
            // The missing session is tested first, which keeps the calls after it from reaching a
            // null pointer. Both ends of the range count: 464 and 465 pass.
            if (!session || session->elapsed() < 464 || session->elapsed() > 465)
                co_return unexpected("the recording is not 464 s long");
            QStringList texts;
            for (const Segment& segment : session->segments())
                texts << segment.text;
            // Indices 2 to 5 are the third to sixth passages. Their order and number count too, so
            // an extra segment fails, and the unfinished text must equal the preview.
            if (texts != QStringList{meeting.passages[2].segment.text, meeting.passages[3].segment.text,
                                     meeting.passages[4].segment.text, meeting.passages[5].segment.text}
                || session->volatileText() != meeting.preview)
                co_return unexpected("the live text is not passages 3 to 6 and the preview");
            // The import held at the gate by the first step must be gone by now.
            if (s.importer->isRunning())
                co_return unexpected("an import still runs");
            // Offline mode must still be on as the first step left it, while the device list, the
            // templates and the text direction must have been changed.
            if (s.devices.value != std::vector{meeting.device} || s.settings->offlineMode() != true
                || !s.settings->extractTemplates().isEmpty()
                || s.settings->liveTextDirection() != LiveTextDirection::newestAtBottom)
                co_return unexpected("the stage is not set for the website");
            co_return StepResult{};
        };
    };
    for (Step& s : list) {
        if (s.name == "site-recording.pl" || s.name == "site-recording.en") {
            const SiteMeeting& meeting = s.name.endsWith(".pl") ? SiteMeeting::polish() : SiteMeeting::english();
            // The old advance is copied into the closure before the assignment replaces it; a call
            // through s.advance would run this closure again. The closure stays in the list while
            // the steps play, which the coroutine needs because its captures live there and not in
            // its own frame.
            s.advance = [advance = s.advance, check = checkRecording(meeting)](Stage& stage) -> MainTask<StepResult> {
                // An error of the step itself is passed on as it is, so the state check can't hide
                // it.
                if (auto reached = co_await advance(stage); !reached)
                    co_return reached;
                co_return co_await check(stage);
            };
        }
    }
    const StepResult result = playSteps(list, dir.path(), work());
    // Stops here on failure, with the step's own error, since all that follows reads files the
    // played steps leave behind.
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
    // Builds the chapter anew because its steps were moved out above. The two added "00-" steps
    // are not among these pictures.
    for (const Step& step : websiteChapter()) {
        const QImage image(dir.filePath(step.name + ".png"));
        EXPECT_FALSE(image.isNull()) << step.name.toStdString();
    }

    EXPECT_EQ(listing(site("pl")), polishFolder);
    const QString neighbour = site("pl") + "/" + siteStem(SiteMeeting::polish()) + "_renamed.json";
    // The listing was taken after the Polish steps, so it can't show what they did to this file.
    // Its content does.
    EXPECT_EQ(readText(neighbour), "{}");

    for (const SiteMeeting* meeting : {&SiteMeeting::polish(), &SiteMeeting::english()}) {
        // Comparing addresses works because both functions return a reference to one lasting
        // object.
        const bool polish = meeting == &SiteMeeting::polish();
        SCOPED_TRACE(polish ? "pl" : "en");
        const QString folder = site(polish ? "pl" : "en");
        const MeetingFiles files(folder, siteStem(*meeting));
        // 2525 × 32'000 + 44 = 80'800'044, where 2525 is the length the transcript steps ask for.
        // The earlier meeting below has 1080 × 32'000 + 44 = 34'560'044.
        EXPECT_EQ(QFileInfo(files.audio()).size(), 80'800'044);
        EXPECT_FALSE(QFileInfo::exists(files.liveDraft()));
        EXPECT_EQ(QFileInfo(folder + "/2026-12-04_0930_" + (polish ? QString("Odprawa-zespołu-wdrożeniowego")
                                                                   : QString("Rollout-team-stand-up"))
                            + ".wav")
                      .size(),
                  34'560'044);
        // The Polish folder has one more because the neighbour's .json counts too.
        EXPECT_EQ(QDir(folder).entryList({"*.json"}).size(), polish ? 7 : 6);

        const auto record = MeetingRecord::read(files.json());
        ASSERT_TRUE(record.has_value());
        const auto final = FinalTranscript::fromJson(*record->final);
        ASSERT_TRUE(final.has_value());
        EXPECT_EQ(final->segments.size(), 13);
        // The stem says 14:30; 2525 s later is 15:12:05, and 600 s more gives 15:22:05. The time
        // is converted to the system zone before it is compared with the wall clock.
        EXPECT_EQ(final->createdAt.toTimeZone(QTimeZone::systemTimeZone()).time(), QTime(15, 22, 5));
        EXPECT_EQ(record->title, meeting->title);

        const auto earlier = MeetingRecord::read(folder + "/2026-11-27_1300_"
                                                 + (polish ? QString("Warsztat-przyjęcie-towaru")
                                                           : QString("Workshop-receiving-goods"))
                                                 + ".json");
        ASSERT_TRUE(earlier.has_value());
        const auto earlierFinal = FinalTranscript::fromJson(*earlier->final);
        ASSERT_TRUE(earlierFinal.has_value());
        // The same rule for an earlier meeting of 71 minutes: from 13:00, as in its file name, to
        // 14:11, and 600 s more to 14:21.
        EXPECT_EQ(earlierFinal->createdAt, earlier->startedAt.addSecs(71 * 60 + 600));

        const auto speakers = MeetingSpeakers::Stored::load(files);
        ASSERT_TRUE(speakers.has_value());
        // The stored value can hold something other than speakers; get_if then gives null and the
        // test stops before using it.
        const auto* stored = std::get_if<MeetingSpeakers>(&speakers->value);
        ASSERT_NE(stored, nullptr);
        QStringList names;
        // A voice without a name shows as "?" in the compared list, so the failure tells which one
        // it was.
        for (const MeetingSpeakers::Voice& voice : stored->voices)
            names << voice.name.value_or("?");
        EXPECT_EQ(names, (QStringList{"Agata", "Marek", "Beata"}));
        EXPECT_TRUE(readText(files.transcript()).contains("Beata")) << readText(files.transcript()).toStdString();

        const auto extracts = ExtractsStore().read(files);
        ASSERT_TRUE(extracts.has_value());
        EXPECT_EQ(extracts->plan.goal, meeting->goal);
        ASSERT_EQ(extracts->extracts.size(), 3);
        const auto decisions = extracts->extract("decisions");
        ASSERT_TRUE(decisions.has_value());
        const QList<ExtractLine> lines = decisions->standingVersion()->lines;
        ASSERT_EQ(lines.size(), 4);
        // Index 6 is the seventh passage, the one right after the four finished passages of the
        // live picture. The quote must be its full text.
        EXPECT_EQ(lines[0].source->quote, meeting->passages[6].segment.text);
        EXPECT_EQ(lines[0].source->start, 461);
        // The last line has no source, so the extract shows lines both with and without a quote.
        EXPECT_FALSE(lines[3].source.has_value());
        EXPECT_TRUE(QFileInfo::exists(files.extractFile("decisions")));
    }
}

// Offline mode left off before the chapter: its recording keeps the mode, and the privacy
// picture's check fails.
TEST_F(WebsiteRun, ThePrivacyCheckFailsWhenOfflineModeWasLeftOff)
{
    // Runs before the chapter, so the recording step finds the mode off.
    std::vector<Step> list{step("00-online", Window::main, [](Stage& s) -> MainTask<StepResult> {
        s.settings->setOfflineMode(false);
        co_return StepResult{};
    })};
    // Two steps are enough here: the recording, which must leave the mode alone, and the privacy
    // picture that checks it. They keep the chapter's order.
    for (Step& step : websiteChapter())
        if (step.name == "site-recording.pl" || step.name == "site-privacy.pl")
            list.push_back(std::move(step));
    const StepResult result = playSteps(list, dir.path(), work());
    ASSERT_FALSE(result.has_value());
    // The error names the privacy step, which shows that the recording before it passed. The x in
    // the raw string's delimiter is needed because the text itself contains a bracket followed by
    // a quote.
    EXPECT_EQ(result.error().textForm(),
              R"x(stateNotReached(step: "site-privacy.pl", reason: "unexpected(\"offline mode is off\")"))x");
}

} // namespace
} // namespace vesmar::Screenshots
