#include "PresenterFixture.h"

#include "app/MainWindowPresenter.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "importing/ImportTestFiles.h"
#include "importing/ScriptedTranscriber.h"
#include "pages/import/ImportPagePresenter.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The import page over a real importer: the FFmpeg decoder, a scripted live engine and a
// meetings folder of its own.
class ImportPage : public ::testing::Test {
protected:
    TemporaryHome home;
    PresenterServices services;
    StubRecorder recorder;
    FFmpegAudioCoding coding;
    ScriptedTranscriber::Script script{.afterChunk = {{0, {settled(0.5, "Hello there")}}}};
    std::shared_ptr<ScriptedTranscriber> transcriber;
    std::unique_ptr<AudioImporter> importer;
    QList<MeetingFiles> shown;
    std::unique_ptr<ImportPagePresenter> page;
    const QDateTime now{QDate(2026, 5, 4), QTime(12, 0), Qt::UTC};

    void SetUp() override
    {
        switchInterfaceLanguage(InterfaceLanguage::en);
        services.clock.setNow(now);
        recorder.state = idleState();
        recorder.state.language = TranscriptLanguage::de;
        AudioImporter::Services importing;
        importing.meetingsFolder = [this] { return services.settings.currentMeetingsFolder(); };
        importing.makeTranscriber = [this] { return transcriber = std::make_shared<ScriptedTranscriber>(script); };
        importing.decoder.coding = &coding;
        importing.now = [this] { return now; };
        importing.zone = QTimeZone::utc();
        importer = std::make_unique<AudioImporter>(std::move(importing));
        page = std::make_unique<ImportPagePresenter>(
            *importer, recorder, services.settings, services.clock, QTimeZone::utc(),
            ImportPagePresenter::Actions{.showMeeting = [this](const MeetingFiles& files) { shown.append(files); }});
    }

    void TearDown() override
    {
        if (transcriber)
            transcriber->release();
        importer->cancel();
        waitForFuture(importer->waitUntilFinished(), 30s);
        removeInterfaceTexts();
    }

    QUrl source(const QString& name, double seconds = 2.5)
    {
        const QString path = home.path() + QLatin1Char('/') + name;
        writeEncoded(path, "mp3", "libmp3lame", std::int64_t(44100 * seconds), 44100, 2);
        return QUrl::fromLocalFile(path);
    }

    void setPhase(RecorderPhase phase, ModelState model = ModelState::ready())
    {
        auto state = recorder.state;
        state.phase = phase;
        state.modelState = model;
        recorder.setState(state);
    }
};

TEST_F(ImportPage, TheFormProposesTitleDateAndLanguage)
{
    page->fileChosen(source(QStringLiteral("2024-05-01_1030_Weekly  sync.mp3")));
    ASSERT_TRUE(page->showingForm());
    EXPECT_EQ(page->formFile(), QStringLiteral("2024-05-01_1030_Weekly  sync.mp3"));
    EXPECT_EQ(page->formTitle(), QStringLiteral("Weekly sync"));
    EXPECT_EQ(page->formDate(), (QVariantMap{{"year", 2024}, {"month", 5}, {"day", 1}, {"hour", 10}, {"minute", 30}}));
    EXPECT_EQ(page->formDateSource(), importDateSourceText(ImportDate::Source::fileName));
    EXPECT_EQ(page->languagePicker()->selectedName(), QStringLiteral("German"));
    EXPECT_TRUE(page->canStart());

    // A name that is a bare stem proposes no title; the prompt shows.
    page->cancelForm();
    EXPECT_FALSE(page->showingForm());
    page->fileChosen(source(QStringLiteral("2024-05-01_1030.mp3")));
    EXPECT_EQ(page->formTitle(), QString());

    // A date picked by the user hides the source; a date after now cannot start.
    page->setFormDate(2026, 5, 4, 12, 1);
    EXPECT_EQ(page->formDateSource(), QString());
    EXPECT_TRUE(page->formDateInFuture());
    EXPECT_FALSE(page->canStart());
    page->startImport();
    EXPECT_TRUE(page->showingForm());
    EXPECT_EQ(importer->state(), AudioImportState{});

    page->setFormDate(2026, 5, 4, 12, 0);
    EXPECT_FALSE(page->formDateInFuture());
    page->languagePicker()->choose(QStringLiteral("pl"));
    page->startImport();
    EXPECT_FALSE(page->showingForm());
    ASSERT_TRUE(importer->request());
    EXPECT_EQ(importer->request()->date, (ImportDate{QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC), ImportDate::Source::user}));
    EXPECT_EQ(importer->request()->language, TranscriptLanguage::pl);
    EXPECT_EQ(services.settings.recentMeetingLanguages().value(0), TranscriptLanguage::pl);
    // The summary names the file when the title is blank.
    EXPECT_EQ(page->summaryName(), QStringLiteral("2024-05-01_1030.mp3"));
}

// A chooser that hands back a file not on this computer (a network location) fails with the
// chooser's error; nothing is dropped without a word.
TEST_F(ImportPage, AFileNotOnThisComputerShowsTheChoosersError)
{
    page->chooseFile();
    page->fileChosen(QUrl(QStringLiteral("sftp://fileserver/meetings/Board call.mp3")));
    EXPECT_EQ(page->state(), QStringLiteral("failed"));
    EXPECT_EQ(page->failureText(), localizedText("import.error.unreadable"));
    EXPECT_FALSE(page->showingForm());
    EXPECT_FALSE(importer->request());
}

TEST_F(ImportPage, NothingStartsWhileBlockedWhateverAsks)
{
    struct Case {
        RecorderPhase phase;
        ModelState model;
        const char* key;
    };
    const Case cases[] = {
        {RecorderPhase::starting, ModelState::ready(), "import.blockedByRecording"},
        {RecorderPhase::recording, ModelState::ready(), "import.blockedByRecording"},
        {RecorderPhase::stopping, ModelState::ready(), "import.blockedByRecording"},
        {RecorderPhase::idle, ModelState::preparing(), "import.waitsForModel"},
        {RecorderPhase::idle, ModelState::downloading(0.3), "import.modelDownloading"},
        {RecorderPhase::idle, ModelState::notDownloaded(), "import.needsModel"},
        {RecorderPhase::idle, ModelState::failed(), "import.modelFailed"},
    };
    page->fileChosen(source(QStringLiteral("Interview.mp3")));
    for (const Case& c : cases) {
        QSignalSpy blocker(page.get(), &ImportPagePresenter::blockerChanged);
        setPhase(c.phase, c.model);
        EXPECT_FALSE(blocker.isEmpty()) << c.key;
        EXPECT_EQ(page->blockedBecause(), localizedText(QString::fromLatin1(c.key))) << c.key;
        EXPECT_FALSE(page->canStart()) << c.key;
        // Return, or a button drawn before the recording began, still reaches here.
        page->startImport();
        EXPECT_EQ(importer->state(), AudioImportState{}) << c.key;
        EXPECT_TRUE(page->showingForm()) << c.key;
    }
    setPhase(RecorderPhase::finished);
    EXPECT_EQ(page->blockedBecause(), QString());
    EXPECT_TRUE(page->canStart());
}

TEST_F(ImportPage, StepsReadByTheRunningStage)
{
    using Stage = AudioImportStage;
    const QString done = localizedText("import.stepDone"), waiting = localizedText("import.stepWaiting");
    struct Case {
        const char* name;
        std::optional<Stage> current;
        QStringList statuses;
        QList<double> progress;
        int currentStep;
    };
    const Case cases[] = {
        {"decoding", Stage{Stage::Decoding{0.2}}, {"20%", waiting, waiting}, {0.2, -1, -1}, 0},
        {"transcribing", Stage{Stage::Transcribing{0.456}}, {done, "45%", waiting}, {-1, 0.456, -1}, 1},
        {"saving", Stage{Stage::Saving{}}, {done, done, localizedText("import.stepRunning")}, {-1, -1, -2}, 2},
        {"finished", std::nullopt, {done, done, done}, {-1, -1, -1}, -1},
    };
    for (const Case& c : cases) {
        const QVariantList steps = ImportPagePresenter::stepsFor(c.current);
        ASSERT_EQ(steps.size(), 3) << c.name;
        for (int i = 0; i < 3; ++i) {
            const QVariantMap step = steps[i].toMap();
            EXPECT_TRUE(step["status"].toString().startsWith(c.statuses[i])) << c.name << " " << i;
            EXPECT_EQ(step["progress"].toDouble(), c.progress[i]) << c.name << " " << i;
            EXPECT_EQ(step["current"].toBool(), i == c.currentStep) << c.name << " " << i;
            EXPECT_EQ(step["before"].toBool(), c.currentStep < 0 || i < c.currentStep) << c.name << " " << i;
        }
    }
    EXPECT_EQ(ImportPagePresenter::stepsFor(std::nullopt)[1].toMap()["name"], localizedText("import.stageTranscribing"));
}

TEST_F(ImportPage, AnImportRunsToItsMeetingAndTheSidebarFollows)
{
    MainWindowPresenter window(recorder, services.settings, services.library, services.clock, QTimeZone::utc(), {});
    SidebarPresenter sidebar(window, recorder, services.settings, services.library, QTimeZone::utc(),
                             {.importer = importer.get()});
    auto importRow = [&] { return sidebar.rows()[1].toMap(); };

    script.finishHangs = true;
    page->fileChosen(source(QStringLiteral("Board call.mp3")));
    page->startImport();
    ASSERT_TRUE(waitUntil([&] { return transcriber && transcriber->finishCalled; }, 30s));
    EXPECT_EQ(page->state(), QStringLiteral("running"));
    EXPECT_EQ(page->summaryName(), QStringLiteral("Board call"));
    EXPECT_EQ(page->summaryFile(), QStringLiteral("Board call.mp3"));
    EXPECT_TRUE(page->canCancel());
    EXPECT_EQ(importRow()["title"], QStringLiteral("Board call"));
    EXPECT_TRUE(importRow()["running"].toBool());

    transcriber->release();
    ASSERT_TRUE(waitUntil([&] { return page->state() == QLatin1String("done"); }, 30s));
    EXPECT_FALSE(page->liveIncomplete());
    for (const QVariant& step : page->steps())
        EXPECT_EQ(step.toMap()["status"], localizedText("import.stepDone"));
    EXPECT_EQ(importRow()["title"], localizedText("sidebar.import"));
    EXPECT_FALSE(importRow()["running"].toBool());
    page->showMeeting();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].stem().endsWith(QStringLiteral("_Board-call")));

    // Another file leaves the finished import at once, even when no file is then chosen.
    QSignalSpy chooser(page.get(), &ImportPagePresenter::chooseFileRequested);
    page->chooseFile();
    EXPECT_EQ(chooser.size(), 1);
    EXPECT_EQ(page->state(), QStringLiteral("idle"));
    EXPECT_EQ(page->summaryFile(), QString());
}

TEST_F(ImportPage, CancelFailureAndTheFailedRow)
{
    MainWindowPresenter window(recorder, services.settings, services.library, services.clock, QTimeZone::utc(), {});
    SidebarPresenter sidebar(window, recorder, services.settings, services.library, QTimeZone::utc(),
                             {.importer = importer.get()});

    script.finishHangs = true;
    page->fileChosen(source(QStringLiteral("Interview.mp3")));
    page->startImport();
    ASSERT_TRUE(waitUntil([&] { return transcriber && transcriber->finishCalled; }, 30s));
    page->cancelImport();
    transcriber->release();
    ASSERT_TRUE(waitUntil([&] { return page->state() == QLatin1String("idle"); }, 30s));
    EXPECT_EQ(page->summaryFile(), QString());

    // A file that is not audio fails with its reason; the sidebar row says so.
    const QString text = home.path() + QStringLiteral("/notes.mp3");
    writeFile(text, "not audio at all");
    script.finishHangs = false;
    page->fileChosen(QUrl::fromLocalFile(text));
    page->startImport();
    ASSERT_TRUE(waitUntil([&] { return page->state() == QLatin1String("failed"); }, 30s));
    EXPECT_EQ(page->failureText(), importFailureText(std::get<AudioImportState::Failed>(importer->state().value).error));
    EXPECT_FALSE(page->failureText().isEmpty());
    EXPECT_EQ(page->summaryFile(), QStringLiteral("notes.mp3"));
    EXPECT_TRUE(sidebar.rows()[1].toMap()["failed"].toBool());

    // The chooser's own error.
    page->chooseFile();
    page->fileChoiceFailed(QStringLiteral("Permission denied"));
    EXPECT_EQ(page->failureText(), localizedText("import.error.unreadable"));
    EXPECT_EQ(page->summaryFile(), QString());

    // A drop is taken as a choice, never over a running import.
    page->fileDropped(source(QStringLiteral("Dropped.mp3")));
    EXPECT_EQ(page->formTitle(), QStringLiteral("Dropped"));
    EXPECT_EQ(page->state(), QStringLiteral("idle"));
}

// A queue whose passes the test sets.
class SetQueue final : public FinalTranscriptQueue {
public:
    explicit SetQueue(QDateTime now) : FinalTranscriptQueue(Services{.now = [now] { return now; }}) {}
    using FinalTranscriptQueue::setPasses;
};

TEST_F(ImportPage, TheFinishedMeetingShowsItsFinalPass)
{
    SetQueue queue(now);
    ImportPagePresenter withPasses(*importer, recorder, services.settings, services.clock, QTimeZone::utc(), {}, &queue);
    FinalPassNotice& notice = *withPasses.finalNotice();
    page->fileChosen(source(QStringLiteral("Board call.mp3")));
    page->startImport();
    ASSERT_TRUE(waitUntil([&] { return page->state() == QLatin1String("done"); }, 30s));
    EXPECT_TRUE(notice.notices().isEmpty()) << "no start is offered here";
    const MeetingFiles files = std::get<AudioImportState::Done>(importer->state().value).files;
    EXPECT_EQ(notice.files(), files);
    QSignalSpy notices(&notice, &FinalPassNotice::noticesChanged);
    const FinalPassJob job(files, now, TranscriptLanguage::en, FinalModel::turbo, std::nullopt, false);
    queue.setPasses({{job, FinalPassState::running(FinalPassStage::transcribing(0.3))}});
    EXPECT_FALSE(notices.isEmpty());
    ASSERT_EQ(notice.notices().size(), 1);
    const QVariantMap header = notice.notices()[0].toMap()["items"].toList().value(0).toMap();
    // The running pass: its percent in the header.
    EXPECT_EQ(header["detail"].toString(), QStringLiteral("30%"));
    // This page reports a finished pass, and its actions reach the queue.
    queue.setPasses({{job, FinalPassState::done()}});
    EXPECT_EQ(symbols(notice.notices()), QStringList{"checkmark.circle"});
    queue.setPasses({{job, FinalPassState::needsConsent()}});
    notice.act(QStringLiteral("finalCancel"), files.audio());
    EXPECT_EQ(queue.pass(files)->state, FinalPassState::cancelled());
    // A page without a queue shows no pass.
    EXPECT_TRUE(page->finalNotice()->notices().isEmpty());
    // Choosing another file leaves the finished import: its pass goes from the page.
    withPasses.chooseFile();
    EXPECT_TRUE(notice.notices().isEmpty());
}

} // namespace
} // namespace vesmar
