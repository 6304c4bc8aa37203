// The tour's final pass on the office server, from a stage as the privacy chapter leaves it,
// and the settings whose saved models were set aside.
#include "PresenterFixture.h"
#include "ScreenshotPlay.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoServers.h"
#include "Screenshots/ModelServerChapter.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/ServerStubs.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "meetings/MeetingRecord.h"
#include "settings/AppSettings.h"
#include "settings/ServerKeyStore.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

// The same stem names the meeting that the chapter leaves behind and the one the job tests plant
// themselves.
const QString kStem = QStringLiteral("2026-12-04_1500");

// What the privacy chapter leaves: the demo meetings listed, the demo servers saved, Polish
// going to the office server, offline mode off.
MainTask<StepResult> privacyChapterEnd(Stage& s)
{
    // A failed seeding or saving ends the step at once with its own error, so the later checks
    // don't run on a half-made start.
    if (auto seeded = seedDemoMeetings(s); !seeded)
        co_return seeded;
    s.listFolder.value = s.listMeetings;
    if (auto saved = saveDemoServers(*s.settings, *s.serverKeys); !saved)
        co_return saved;
    s.settings->setOfflineMode(false);
    // The part before the slash is the id of a saved server, so the servers are saved before the
    // language is pointed at one.
    s.settings->setLanguageModel(ModelRole::final, TranscriptLanguage::pl, QStringLiteral("office/whisper-large-v3"));
    co_return StepResult{};
}

// The text is the failure to report, so it says what is wrong when the condition is false, not
// what was hoped for.
StepResult expect(bool holds, const char* what)
{
    if (!holds)
        return unexpected(QString::fromUtf8(what));
    return {};
}

// What the chapter leaves for the extracts chapter.
MainTask<StepResult> chapterEnd(Stage& s)
{
    const auto pass = s.finals->pass(listed(s, kStem));
    // The whole list is evaluated before the loop starts, and the first failure in list order is
    // reported. An earlier failed check therefore can't protect a later one: the check of the pass
    // has to test the pointer-like value itself before reading it. The recording's size is 52 x 60
    // s x 32,000 bytes = 99,840,000, plus a 44-byte WAV header.
    for (const StepResult& r : {
             expect(s.settings->offlineMode(), "offline mode is off"),
             expect(s.finals->hasModel(FinalModel::largeV3) && s.finals->hasModel(FinalModel::turbo), "a model is missing"),
             expect(!s.servers->state().failure, "a server failure is set"),
             expect(s.servers->state().calls == 4, "the server was not asked four times"),
             expect(QFileInfo(s.finalList).isDir(), "the list is no folder"),
             expect(pass && pass->state.is<FinalPassState::NeedsModel>() && pass->job.keptOnThisMac(),
                    "the pass does not wait for its model here"),
             expect(s.finals->offerLost(), "the offer is not lost"),
             expect(!s.paneSettings, "the pane's settings are kept"),
             expect(QFileInfo(listed(s, kStem).audio()).size() == 99'840'044, "the recording is not 52 minutes"),
         })
        if (!r)
            co_return r;
    co_return StepResult{};
}

TEST(ScreenshotModelServer, TheChapterRunsFromWhereThePrivacyChapterEnds)
{
    QTemporaryDir dir;
    std::vector<Step> list{step("01-start", Window::main, &privacyChapterEnd)};
    // The steps are moved out of a temporary list, so the checks below call the chapter function
    // again for the names and windows.
    for (Step& step : modelServerChapter())
        list.push_back(std::move(step));
    list.push_back(step("99-end", Window::main, &chapterEnd));
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
    for (const Step& step : modelServerChapter()) {
        const QImage image(dir.filePath(step.name + ".png"));
        // An image that is missing or can't be decoded loads as null. Stopping here keeps the
        // width check from reporting a second, misleading failure.
        ASSERT_FALSE(image.isNull()) << step.name.toStdString();
        EXPECT_EQ(image.width(), step.window == Window::main ? 1800 : 1040) << step.name.toStdString();
    }
    // No background work may outlive the tour, since it could still be using a stage or folder
    // that is going away.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

// Plants a short English meeting, then asks for the job. Writing the chapter's own 52-minute
// recording over it would show in the file size.
MainTask<StepResult> keepsAnExistingMeeting(Stage& s)
{
    s.listFolder.value = s.listMeetings;
    if (auto saved = saveDemoServers(*s.settings, *s.serverKeys); !saved)
        co_return saved;
    const MeetingFiles files = listed(s, kStem);
    // The demo meetings are not seeded here, so the folder is made before anything is written into
    // it.
    QDir().mkpath(files.folder());
    // 32,000 bytes of silence are one second at the rate of the long recording. With the 44-byte
    // header the file has 32,044 bytes, the size checked below.
    if (auto written = writeSilentWAV(files.audio(), 32000); !written)
        co_return written;
    MeetingRecord record;
    record.startedAt = QDateTime(QDate(2026, 12, 4), QTime(15, 0), Qt::UTC);
    record.language = QStringLiteral("en");
    record.audioFile = files.stem() + QStringLiteral(".wav");
    if (!record.write(files.json()))
        co_return unexpected("no meeting JSON");
    const auto job = officePassJob(s);
    if (!job)
        co_return std::unexpected(job.error());
    // Read back from disk after the job, because the record in memory would not show a rewrite.
    const auto kept = MeetingRecord::read(files.json());
    co_return expect(QFileInfo(files.audio()).size() == 32044 && kept && kept->language == "en"
                         && job->server() && job->server()->server.id == "office" && !job->keptOnThisMac(),
                     "the meeting was written again");
}

// The folder exists but no servers are saved. The error is read only once the job is known to be
// absent, as a result with a value has no error to read.
MainTask<StepResult> noOfficeModel(Stage& s)
{
    s.listFolder.value = s.listMeetings;
    QDir().mkpath(s.listMeetings.url);
    const auto job = officePassJob(s);
    co_return expect(!job && job.error().textForm() == "unexpected(\"no office model\")", "a job without the office model");
}

// The job writes a meeting only where none is, and needs the saved office model.
TEST(ScreenshotModelServer, TheOfficeJobLeavesAnExistingMeetingAndNeedsTheOfficeModel)
{
    // Each case plays in its own temporary folder, and a failure in the first still lets the
    // second run.
    for (auto action : {&keepsAnExistingMeeting, &noOfficeModel}) {
        QTemporaryDir dir;
        const StepResult result = playSteps({step("01-job", Window::main, action)}, dir.path(), dir.filePath("work"));
        EXPECT_TRUE(result.has_value()) << result.error().textForm().toStdString();
    }
}

// Whatever the stage holds, the settings read the readable servers, set the rest aside and
// go online; the choices they were made from stay as they were.
TEST(ScreenshotDemoServers, SetAsideSettingsKeepWhatReadsAndGoOnline)
{
    test::PresenterServices services;
    MemoryKeyStore keys;
    // Taken before the demo servers are saved, so it is the case with no servers to read.
    const ModelChoices none = services.settings.modelChoices();
    ASSERT_TRUE(saveDemoServers(services.settings, keys));
    // Switched on so that the online state of the new settings must come from setting aside, and
    // so that a change leaking back would be seen at the end.
    services.settings.setOfflineMode(true);
    const ModelChoices saved = services.settings.modelChoices();

    for (const auto& [choices, servers] : {std::pair{none, 0}, std::pair{saved, 3}}) {
        const auto aside = setAsideSavedModels(choices, services.clock, QStringLiteral("/nowhere"));
        ASSERT_TRUE(aside) << aside.error().textForm().toStdString();
        const AppSettings& settings = **aside;
        EXPECT_TRUE(settings.modelChoicesSetAside().has_value());
        // True for the empty choices, false for the three saved servers.
        EXPECT_EQ(settings.modelChoicesSetAside()->nothingRead, servers == 0);
        EXPECT_EQ(settings.modelChoices().servers.size(), servers);
        EXPECT_EQ(settings.modelChoices().models, choices.models);
        EXPECT_FALSE(settings.offlineMode());
    }
    EXPECT_EQ(services.settings.modelChoices(), saved);
    EXPECT_FALSE(services.settings.modelChoicesSetAside().has_value());
    EXPECT_TRUE(services.settings.offlineMode());
}

} // namespace
} // namespace vesmar::Screenshots
