// The application's composition, built by the class the application runs on: one part's
// change makes the next act, as the running application does it.
#include "ComposedApp.h"

#include "ExtractsFixture.h"
#include "base/Tasks.h"
#include "knowledgebase/MeetingFixtures.h"
#include "meetings/MeetingTestFiles.h"

#include "extracts/BuiltInExtractsModelFiles.h"
#include "extracts/ExtractsQueue.h"
#include "extracts/ExtractsStore.h"
#include "app/FollowUps.h"
#include "app/MainWindowFrame.h"
#include "importing/RecordingsModel.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingLanguageMenu.h"
#include "meetings/MeetingTitleEditor.h"
#include "recorder/RecordingJournal.h"
#include "finalpass/FinalPassJournal.h"
#include "finalpass/FinalTranscriber.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "finalpass/WhisperModels.h"
#include "pages/meeting/extracts/ExtractsPanel.h"
#include "pages/meeting/extracts/ExtractsPassNotice.h"
#include "pages/meeting/CorrectableTranscript.h"
#include "pages/meeting/KnowledgeBaseRow.h"
#include "pages/meeting/MeetingPagePresenter.h"
#include "pages/recorder/RecorderPagePresenter.h"
#include "pages/recordings/RecordingsPagePresenter.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "speakers/RememberedVoices.h"

#include "importing/AudioImporter.h"
#include "meetings/MeetingLibrary.h"
#include "settings/AppSettings.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QSemaphore>
#include <QSignalSpy>

#include <QThreadPool>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// The texts the window shows now inside the views of a type (a file of the views), in tree order.
QStringList shownTexts(QQuickWindow& window, const QString& view)
{
    QStringList texts;
    std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool inside) {
        if (!item->isVisible())
            return;
        inside = inside || QString::fromLatin1(item->metaObject()->className()).startsWith(view + QStringLiteral("_QMLTYPE"));
        const QVariant text = item->property("text");
        if (inside && item->inherits("QQuickText") && text.isValid())
            texts.append(text.toString());
        for (QQuickItem* child : item->childItems())
            walk(child, inside);
    };
    walk(window.contentItem(), false);
    return texts;
}

TEST(Composition, AnImportedMeetingIsListedAndOpensFromTheImportPage)
{
    ComposedApp app;
    MainWindowShown shown(*app.composition);
    ASSERT_TRUE(shown.window());
    app.composition->start();
    AppComposition& composition = *app.composition;
    ASSERT_TRUE(waitUntil([&] { return app.services->library().hasLoaded(); }));

    QDir().mkpath(app.meetingsFolder());
    const QString source = app.home.path() + QStringLiteral("/Board call.wav");
    writeFile(source, appWav(16000 * 3));
    composition.mainWindow().selectKey(QStringLiteral("importer"));
    composition.importPage().fileChosen(QUrl::fromLocalFile(source));
    ASSERT_TRUE(waitUntil([&] { return composition.importPage().canStart(); }))
        << composition.importPage().blockedBecause().toStdString();
    composition.importPage().setFormTitle(QStringLiteral("Board call"));
    composition.importPage().startImport();
    ASSERT_TRUE(waitUntil([&] { return composition.importPage().state() == QStringLiteral("done"); },
                          std::chrono::seconds(30)))
        << composition.importPage().state().toStdString();

    // The sidebar lists it without the application going to the back and front again.
    ASSERT_TRUE(waitUntil([&] {
        shown.settle();
        return shownTexts(*shown.window(), QStringLiteral("Sidebar")).contains(QStringLiteral("Board call"));
    })) << shownTexts(*shown.window(), QStringLiteral("Sidebar")).join(QStringLiteral(" | ")).toStdString();

    composition.importPage().showMeeting();
    shown.settle();
    EXPECT_EQ(composition.mainWindow().page(), QStringLiteral("meeting"));
    EXPECT_NE(composition.mainWindow().page(), QStringLiteral("gone"));
}

// A meeting with a final transcript in the meetings folder, started the given days ago;
// untitled, so no page renames its files after a title.
MeetingFiles listedMeeting(ComposedApp& app, const QString& stem, int daysAgo = 1, QString folder = {})
{
    if (folder.isEmpty())
        folder = app.meetingsFolder();
    QDir().mkpath(folder);
    const MeetingFiles files(folder, stem);
    const QDateTime started = app.clock.now().addDays(-daysAgo);
    QJsonObject json = meetingWithFinal({{0, 1, "Hello"}, {2, 3, "there"}}, {}, started.toString(Qt::ISODate));
    json["audioFile"] = QString(stem + QStringLiteral(".wav"));
    writeMeeting(files, json);
    writeFile(files.audio(), appWav(16000));
    return files;
}

bool listed(ComposedApp& app, const QString& stem)
{
    for (const MeetingSummary& meeting : app.services->library().meetings())
        if (meeting.files.stem() == stem)
            return true;
    return false;
}

// Starts the run as the window's first showing does and waits for the list.
void started(ComposedApp& app)
{
    app.composition->start();
    app.composition->mainWindow().shown();
    ASSERT_TRUE(waitUntil([&] { return app.services->library().hasLoaded(); }));
    // The start and the first showing each read the folder; both are over.
    ASSERT_TRUE(waitForFuture(app.services->library().reload()));
}

ExtractsJob builtInJob(const MeetingFiles& files)
{
    return ExtractsJob(files, TranscriptLanguage::en, std::nullopt, {ExtractDefinition::summary()},
                       ChosenModel{BuiltInModel::extractsDefault}, 3);
}

// The texts of a language for the length of a test.
struct InterfaceTexts {
    explicit InterfaceTexts(InterfaceLanguage language) { switchInterfaceLanguage(language); }
    ~InterfaceTexts() { removeInterfaceTexts(); }
};

// Until the person chooses one, meetings are transcribed in the language they read the
// window in; a choice stands, and a stored code this version does not know gives Polish.
TEST(Composition, TheMeetingLanguageIsTheInterfacesUntilOneIsChosen)
{
    struct Case {
        InterfaceLanguage interface;
        std::optional<QString> stored;
        TranscriptLanguage expected;
    };
    const Case cases[] = {
        {InterfaceLanguage::en, std::nullopt, TranscriptLanguage::en},
        {InterfaceLanguage::pl, std::nullopt, TranscriptLanguage::pl},
        {InterfaceLanguage::en, QStringLiteral("de"), TranscriptLanguage::de},
        {InterfaceLanguage::pl, QStringLiteral("en"), TranscriptLanguage::en},
        {InterfaceLanguage::en, QStringLiteral("xx"), TranscriptLanguage::pl},
    };
    for (const Case& c : cases) {
        const QString name = rawValue(c.interface) + QLatin1Char('/') + c.stored.value_or(QStringLiteral("none"));
        const InterfaceTexts texts(c.interface);
        ComposedApp app;
        if (c.stored) {
            app.defaults->setString(RecorderModel::transcriptLanguageKey, *c.stored);
            app.restart();
        }
        started(app);
        EXPECT_EQ(app.recorder().language(), c.expected) << name.toStdString();

        // The import form proposes the same language.
        const QString source = app.home.path() + QStringLiteral("/Call.wav");
        writeFile(source, appWav(16000 * 2));
        app.composition->importPage().fileChosen(QUrl::fromLocalFile(source));
        EXPECT_EQ(app.composition->importPage().languagePicker()->selectedName(),
                  transcriptLanguage::localizedName(c.expected, c.interface))
            << name.toStdString();

        // The first recording is saved, and queued for its final pass, in that language.
        ASSERT_TRUE(app.startRecording()) << name.toStdString();
        app.sources.back()->push(std::vector<float>(16000, 0.1f));
        ASSERT_TRUE(app.stopRecording()) << name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return app.services->library().meetings().size() == 1; })) << name.toStdString();
        const MeetingFiles files = app.services->library().meetings().first().files;
        const auto json = MeetingJSON::read(files.json());
        ASSERT_TRUE(json) << name.toStdString();
        EXPECT_EQ(json->value("language").toString(), transcriptLanguage::code(c.expected)) << name.toStdString();
        const auto pass = app.services->finalPasses().pass(files);
        ASSERT_TRUE(pass) << name.toStdString();
        EXPECT_EQ(pass->job.language(), c.expected) << name.toStdString();
    }
}

// A final transcriber that answers every pass at once with one line.
class AnsweringTranscriber final : public FinalTranscriber {
public:
    std::atomic_int calls{0};
    QFuture<std::expected<QList<Segment>, FinalTranscriberFailure>>
    transcribe(std::vector<float>, TranscriptLanguage, FinalModel, std::optional<QList<AudioSpan>>, Progress,
               CancellationToken) override
    {
        ++calls;
        return readyFuture(
            std::expected<QList<Segment>, FinalTranscriberFailure>(QList<Segment>{{0, 1, QStringLiteral("Hello")}}));
    }
    QFuture<void> unload() override { return readyFuture(); }
};

// A recording made through the recorder, as the page starts and stops it; its files.
MeetingFiles recorded(ComposedApp& app)
{
    const qsizetype before = app.services->library().meetings().size();
    EXPECT_TRUE(app.startRecording());
    app.sources.back()->push(std::vector<float>(16000 * 2, 0.1f));
    EXPECT_TRUE(app.stopRecording());
    // Listed once saved: while it records, the list may hold it as interrupted.
    EXPECT_TRUE(waitUntil([&] {
        const QList<MeetingSummary> meetings = app.services->library().meetings();
        return meetings.size() == before + 1 && meetings.first().state == MeetingSummary::State::finished;
    }));
    const QList<MeetingSummary> meetings = app.services->library().meetings();
    return meetings.isEmpty() ? MeetingFiles(app.meetingsFolder(), QStringLiteral("none")) : meetings.first().files;
}

QVariantMap tableRow(ComposedApp& app, const MeetingFiles& files)
{
    for (const QVariant& row : app.composition->recordingsPage().rows())
        if (row.toMap().value("stem") == files.stem())
            return row.toMap();
    return {};
}

QString jsonText(const QVariant& value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

QString sidebarStatus(ComposedApp& app, const MeetingFiles& files)
{
    for (const QVariant& row : app.composition->sidebar().rows())
        if (row.toMap().value("stem") == files.stem())
            return row.toMap().value("status").toString();
    return QStringLiteral("not listed");
}

// A stopped recording's WAV is closed seconds before its JSON is written: the live transcript
// finishes in between. The list read in that moment, still shown when the recorder says the
// meeting is saved, lists it as being recorded: the sidebar and the recordings page never call
// it interrupted.
TEST(Composition, ARecordingBeingSavedIsNeverListedAsInterrupted)
{
    const InterfaceTexts english(InterfaceLanguage::en);
    std::shared_ptr<ScriptedTranscriber> live;
    ComposedApp app([&live](AppPlatform& platform) {
        platform.liveTranscriber = [&live](bool) {
            live = std::make_shared<ScriptedTranscriber>(ScriptedTranscriber::Script{.finishHangs = true});
            return live;
        };
    });
    started(app);
    ASSERT_TRUE(app.startRecording());
    app.sources.back()->push(std::vector<float>(16000 * 2, 0.1f));
    RecorderModel& recorder = app.recorder();
    const MeetingFiles files = recorder.recordingFiles().value_or(MeetingFiles(QString(), QString()));
    MeetingLibrary& library = app.services->library();
    const auto listedState = [&]() -> std::optional<MeetingSummary::State> {
        for (const MeetingSummary& meeting : library.meetings())
            if (meeting.files.sameMeeting(files))
                return meeting.state;
        return std::nullopt;
    };
    // Held where the WAV is closed and the JSON is not written yet.
    (void)recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return live && live->finishCalled; }));
    ASSERT_EQ(recorder.phase(), RecorderPhase::stopping);
    ASSERT_FALSE(QFileInfo::exists(files.json()));
    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_EQ(listedState(), MeetingSummary::State::recording);

    // The moment the recorder says the meeting is saved, before the list is read again.
    std::optional<MeetingSummary::State> stateAtSave;
    QString sidebarAtSave;
    QVariantMap tableAtSave;
    QObject context;
    QObject::connect(&recorder, &RecorderModel::phaseChanged, &context, [&] {
        if (recorder.phase() != RecorderPhase::finished || stateAtSave)
            return;
        stateAtSave = listedState();
        sidebarAtSave = sidebarStatus(app, files);
        tableAtSave = tableRow(app, files);
    });
    live->release();
    ASSERT_TRUE(waitUntil([&] { return recorder.phase() == RecorderPhase::finished; }));
    EXPECT_EQ(stateAtSave, MeetingSummary::State::recording);
    // Listed, with nothing to say of it yet.
    EXPECT_EQ(sidebarAtSave, QString());
    EXPECT_EQ(tableAtSave.value("stem"), files.stem());
    EXPECT_EQ(tableAtSave.value("state"), QString());
    EXPECT_TRUE(waitUntil([&] { return listedState() == MeetingSummary::State::finished; }));
}

// Recorded with no transcription model on this machine, the final pass waits for one. It does
// not read the recording meanwhile, so the recording can be compressed or removed; it waits on
// after a restart, as the list of pending passes says, and runs once its model is there.
TEST(Composition, AFinalPassWaitingForItsModelLeavesTheRecordingFreeAndWaitsOnAfterARestart)
{
    const InterfaceTexts english(InterfaceLanguage::en);
    auto transcriber = std::make_shared<AnsweringTranscriber>();
    ComposedApp app([&](AppPlatform& platform) { platform.finalTranscriber = transcriber; });
    started(app);
    const MeetingFiles files = recorded(app);
    const auto waitsForModel = [&] {
        const auto pass = app.services->finalPasses().pass(files);
        return pass && pass->state.is<FinalPassState::NeedsModel>();
    };
    ASSERT_TRUE(waitUntil(waitsForModel));

    RecordingsModel& recordings = app.services->recordings();
    ASSERT_TRUE(waitForFuture(recordings.refresh(app.services->library().meetings())));
    EXPECT_FALSE(recordings.isBusy(files));
    EXPECT_EQ(tableRow(app, files).value("state"), localizedText(QStringLiteral("row.finalNeedsModel")));
    RecordingsPagePresenter& page = app.composition->recordingsPage();
    page.setSelected(files.stem(), true);
    EXPECT_TRUE(page.canCompressSelection());
    EXPECT_TRUE(page.canRemoveSelection());
    EXPECT_FALSE(page.selectionText().contains(QStringLiteral("Zero"))) << page.selectionText().toStdString();
    // A compression holds the pass back and leaves it waiting.
    recordings.compress({files});
    ASSERT_TRUE(waitUntil([&] { return !recordings.isCompressionRunning(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(recordings.compressionOutcome());
    EXPECT_EQ(recordings.compressionOutcome()->done, 1);
    EXPECT_TRUE(waitsForModel());

    app.restart();
    started(app);
    ASSERT_TRUE(waitsForModel()) << "the pass of the earlier run waits on";
    EXPECT_TRUE(app.services->finalPasses().offered().isEmpty());
    EXPECT_TRUE(sidebarStatus(app, files).endsWith(localizedText(QStringLiteral("row.finalNeedsModel"))))
        << sidebarStatus(app, files).toStdString();

    // The model arrives, as a download ends: the pass runs on the compressed recording.
    placeFinalModel(app.services->finalPasses().pass(files)->job.model());
    app.services->finalPasses().resumeModelWaits();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(files.transcript()); }));
    EXPECT_EQ(transcriber->calls.load(), 1);
    EXPECT_EQ(app.services->finalPasses().pass(files)->state, FinalPassState::done());
}

// A pass waiting for its model follows the final role as the models pane sets it: its page
// and the sidebar ask for the new model at once, and the pass runs once that model is there.
TEST(Composition, AFinalPassWaitingForItsModelFollowsTheFinalRoleAtOnce)
{
    const InterfaceTexts english(InterfaceLanguage::en);
    auto transcriber = std::make_shared<AnsweringTranscriber>();
    ComposedApp app([&](AppPlatform& platform) { platform.finalTranscriber = transcriber; });
    app.settings().setDefaultModel(ModelRole::final, builtInModel::id(BuiltInModel::whisperLargeV3));
    started(app);
    const MeetingFiles files = recorded(app);
    FinalTranscriptQueue& finals = app.services->finalPasses();
    const auto waitsFor = [&](FinalModel model) {
        const auto pass = finals.pass(files);
        return pass && pass->state.is<FinalPassState::NeedsModel>() && pass->job.model() == model;
    };
    ASSERT_TRUE(waitUntil([&] { return waitsFor(FinalModel::largeV3); }));
    app.composition->mainWindow().select(SidebarItem{SidebarItem::Kind::meeting, files.stem()});
    MeetingPages& pages = app.composition->meetingPages();
    ASSERT_TRUE(waitUntil([&] { return pages.page() && !pages.page()->finalNotice()->notices().isEmpty(); }));
    const auto asksFor = [&](FinalModel model) {
        return jsonText(pages.page()->finalNotice()->notices())
            .contains(localizedFormat("final.needsModel", {finalModel::displayName(model)}));
    };
    EXPECT_TRUE(asksFor(FinalModel::largeV3));

    // Another model that is not there either: asked for instead.
    app.settings().setDefaultModel(ModelRole::final, builtInModel::id(BuiltInModel::whisperTurbo));
    EXPECT_TRUE(waitsFor(FinalModel::turbo));
    EXPECT_TRUE(asksFor(FinalModel::turbo));
    EXPECT_FALSE(asksFor(FinalModel::largeV3));
    EXPECT_TRUE(sidebarStatus(app, files).endsWith(localizedText(QStringLiteral("row.finalNeedsModel"))));

    // A model that is there: the pass runs on it, with no restart.
    placeFinalModel(FinalModel::largeV3);
    app.settings().setDefaultModel(ModelRole::final, builtInModel::id(BuiltInModel::whisperLargeV3));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(files.transcript()); }));
    EXPECT_EQ(transcriber->calls.load(), 1);
    EXPECT_EQ(finals.pass(files)->job.model(), FinalModel::largeV3);
    EXPECT_EQ(finals.pass(files)->state, FinalPassState::done());
    EXPECT_FALSE(sidebarStatus(app, files).endsWith(localizedText(QStringLiteral("row.finalNeedsModel"))));
}

// The start page offers final transcripts only for the meetings the window lists: the passes
// an earlier run left in another meetings folder wait in the list for that folder.
TEST(Composition, TheFinalTranscriptOfferIsForTheMeetingsFolderShown)
{
    const InterfaceTexts english(InterfaceLanguage::en);
    ComposedApp app;
    placeFinalModel(FinalModel::largeV3);
    placeFinalModel(FinalModel::turbo);
    const QString earlier = app.meetingsFolder();
    QList<MeetingFiles> left;
    for (const QString& stem : {QStringLiteral("2026-01-14_1400"), QStringLiteral("2026-01-14_1500")}) {
        const MeetingFiles files(earlier, stem);
        QDir().mkpath(earlier);
        writeMeeting(files, QJsonObject{{"schemaVersion", 3},
                                        {"startedAt", app.clock.now().addDays(-1).toString(Qt::ISODate)},
                                        {"language", "en"},
                                        {"audioFile", QString(stem + QStringLiteral(".wav"))}});
        writeFile(files.audio(), appWav(16000));
        left.append(files);
    }
    const FinalPassJournal journal{RecordingJournal{FinalPassJournal::standardPath()}, app.defaults};
    for (const MeetingFiles& files : left)
        ASSERT_TRUE(journal.add(FinalPassJob(files, app.clock.now(), TranscriptLanguage::en, FinalModel::largeV3,
                                             std::nullopt, false)));
    const QString chosen = app.home.path() + QStringLiteral("/Other meetings");
    QDir().mkpath(chosen);
    app.settings().chooseMeetingsFolder(chosen);
    app.restart();
    started(app);
    RecorderPagePresenter& start = *app.composition->environment().recorderPage;
    const QString offer = finalOfferText(2);
    EXPECT_TRUE(app.services->library().meetings().isEmpty());
    EXPECT_FALSE(jsonText(start.notices()).contains(offer)) << jsonText(start.notices()).toStdString();

    // Changed back in the settings: the folder's meetings and their offer are there again.
    app.settings().chooseMeetingsFolder(earlier);
    ASSERT_TRUE(waitUntil([&] { return app.services->library().meetings().size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return jsonText(start.notices()).contains(offer); }))
        << jsonText(start.notices()).toStdString();
    app.settings().chooseMeetingsFolder(chosen);
    EXPECT_TRUE(waitUntil([&] { return !jsonText(start.notices()).contains(offer); }));
    EXPECT_EQ(journal.list.read().size(), 2);
}

// A deletion that leaves the meeting (the Trash refused one of its files) leaves its final
// pass too: it goes on, and the outcome does not say it was stopped.
TEST(Composition, AFinalPassGoesOnWhenItsMeetingsDeletionFailsInPart)
{
    bool refuses = true;
    ComposedApp app([&](AppPlatform& platform) {
        platform.trash = [&](const QString& path) -> std::expected<void, PosixError> {
            if (refuses && (path.endsWith(QStringLiteral(".json")) || path.endsWith(QStringLiteral(".wav"))))
                return std::unexpected(PosixError{EACCES});
            return QFile::moveToTrash(path) ? std::expected<void, PosixError>() : std::unexpected(PosixError{EIO});
        };
    });
    started(app);
    const MeetingFiles files = recorded(app);
    FinalTranscriptQueue& finals = app.services->finalPasses();
    ASSERT_TRUE(waitUntil([&] { return finals.pass(files) && finals.pass(files)->state.is<FinalPassState::NeedsModel>(); }));

    // The Trash refuses the meeting's record and its recording.
    auto deleted = app.services->recordings().deleteMeetings({files}, RecordingsModel::DeletionOutcome::Place::window);
    ASSERT_TRUE(waitForFuture(deleted));
    const auto outcome = deleted.result();
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_FALSE(outcome.failures[0].stopped.contains(RecordingsModel::Work::finalPass));
    ASSERT_TRUE(QFileInfo::exists(files.audio()));
    ASSERT_TRUE(finals.pass(files));
    EXPECT_TRUE(finals.pass(files)->state.is<FinalPassState::NeedsModel>()) << textForm(finals.pass(files)->state).toStdString();
    QStringList pending;
    for (const RecordingJournal::Entry& entry : RecordingJournal{FinalPassJournal::standardPath()}.read())
        pending.append(entry.stem);
    EXPECT_EQ(pending, QStringList{files.stem()}) << "the pass is listed again for the next run";
    refuses = false;
}

TEST(Composition, ARecordingFinishedAfterACrashKeepsTheGoalAndTheExtractsTypedForIt)
{
    ComposedApp app;
    // What a recording killed during its run leaves: its audio and its journal entry.
    const QString folder = app.meetingsFolder();
    QDir().mkpath(folder);
    const MeetingFiles files(folder, QStringLiteral("2026-01-14_1400_Kill-call"));
    writeFile(files.audio(), appWav(16000 * 2));
    ASSERT_TRUE(RecordingJournal::standard().add(RecordingJournal::Entry::of(
        files, app.clock.now(), QStringLiteral("pl"), std::nullopt, QStringLiteral("Kill call"),
        MeetingExtractsPlan(QStringLiteral("Cel rozmowy"), QStringList{"summary", "tasks"}))));

    started(app);
    ASSERT_TRUE(app.composition->mainWindow().showingInterrupted());
    app.composition->mainWindow().finishInterrupted();
    const auto json = MeetingJSON::read(files.json());
    ASSERT_TRUE(json);
    EXPECT_EQ(json->value("title").toString(), "Kill call");
    EXPECT_EQ(json->value("goal").toString(), "Cel rozmowy");
    EXPECT_EQ(json->value("extractPlan").toArray(), QJsonArray({"summary", "tasks"}));
    const auto document = app.services->extractsStore().read(files);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->plan, MeetingExtractsPlan(QStringLiteral("Cel rozmowy"), QStringList{"summary", "tasks"}));
}

// A recording killed before it stopped has files not yet named after its title. Until it is
// finished, the offer to finish it and the sidebar name it by the title typed for it, and the
// finished meeting keeps it. With the journal gone, the file name is all that says its title
// and start, and all three read them from it as the sidebar does.
TEST(Composition, AnInterruptedRecordingIsNamedByTheTitleTypedForIt)
{
    const InterfaceTexts english(InterfaceLanguage::en);
    struct Case {
        const char* name;
        const char* stem;
        std::optional<QString> journalTitle; // no journal without one
        QString title;
        QDateTime startedAt; // none: the clock's
    };
    const Case cases[] = {
        {"typed, in the journal", "2026-01-14_1400", QStringLiteral("Kill call"), QStringLiteral("Kill call"), {}},
        {"journal gone", "2026-12-29_0646_Weekly-sync", std::nullopt, QStringLiteral("Weekly sync"),
         QDateTime(QDate(2026, 12, 29), QTime(6, 46), QTimeZone::systemTimeZone())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposedApp app;
        const QString folder = app.meetingsFolder();
        QDir().mkpath(folder);
        const MeetingFiles files(folder, QString::fromLatin1(c.stem));
        writeFile(files.audio(), appWav(16000 * 2));
        if (c.journalTitle) {
            ASSERT_TRUE(RecordingJournal::standard().add(RecordingJournal::Entry::of(
                files, app.clock.now(), QStringLiteral("en"), std::nullopt, c.journalTitle, MeetingExtractsPlan())));
        }

        started(app);
        ASSERT_TRUE(app.composition->mainWindow().showingInterrupted());
        const QStringList lines = app.composition->mainWindow().interruptedLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(c.title)) << lines[0].toStdString();
        QVariantMap row;
        for (const QVariant& listed : app.composition->sidebar().rows())
            if (listed.toMap().value("stem") == files.stem())
                row = listed.toMap();
        EXPECT_EQ(row.value("title"), c.title);
        EXPECT_FALSE(row.value("facts").toString().contains(localizedText(QStringLiteral("row.untitled"))))
            << row.value("facts").toString().toStdString();

        app.composition->mainWindow().finishInterrupted();
        const auto json = MeetingJSON::read(files.json());
        ASSERT_TRUE(json);
        EXPECT_EQ(json->value("title").toString(), c.title);
        const QDateTime startedAt = c.startedAt.isValid() ? c.startedAt : app.clock.now();
        EXPECT_EQ(json->value("startedAt").toString(), startedAt.toUTC().toString(Qt::ISODate));
    }
}

TEST(Composition, AMeetingsFolderMovedAwayAndBackIsListedAgain)
{
    ComposedApp app;
    const MeetingFiles earlier = listedMeeting(app, QStringLiteral("2026-01-14_1400"));
    started(app);
    ASSERT_TRUE(listed(app, earlier.stem()));

    const QString folder = app.meetingsFolder();
    const QString away = app.home.path() + QStringLiteral("/Vesmar moved");
    ASSERT_TRUE(QDir().rename(folder, away));
    EXPECT_TRUE(waitUntil([&] {
        return std::holds_alternative<MeetingFolderContents::NotCreated>(app.services->library().contents().value);
    }));

    // A recording makes the folder anew.
    ASSERT_TRUE(app.startRecording());
    app.sources.back()->push(std::vector<float>(16000, 0.1f));
    ASSERT_TRUE(app.stopRecording());
    ASSERT_TRUE(waitUntil([&] { return app.services->library().meetings().size() == 1; }));
    ASSERT_FALSE(listed(app, earlier.stem()));

    ASSERT_TRUE(QDir().rename(folder, app.home.path() + QStringLiteral("/Vesmar new")));
    ASSERT_TRUE(QDir().rename(away, folder));
    EXPECT_TRUE(waitUntil([&] { return listed(app, earlier.stem()); }));
    EXPECT_EQ(app.services->library().meetings().size(), 1);

    // The folder put back is watched as the first was.
    const MeetingFiles later = listedMeeting(app, QStringLiteral("2026-01-15_0900"));
    EXPECT_TRUE(waitUntil([&] { return listed(app, later.stem()); }));
}

TEST(Composition, AnExtractsPassCutShortByAQuitIsOfferedForTheRestAtTheNextStart)
{
    auto model = std::make_shared<ScriptedModel>();
    std::atomic_int answering{0};
    // The second extract is under way when the application quits.
    model->beforeAnswer = [&](const CancellationToken& token) {
        if (++answering == 2)
            holdUntil([&] { return token.isCancelled(); }, kHoldLimit);
    };
    ComposedApp app([&](AppPlatform& platform) { platform.builtInExtractsModel = model; });
    const auto builtIn = BuiltInExtractsModelFiles::standard(WhisperModels::standard().root(), nullptr);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(builtIn.modelPath()).path()));
    QFile present(builtIn.modelPath());
    ASSERT_TRUE(present.open(QIODevice::WriteOnly) && present.resize(builtIn.model().bytes));
    present.close();
    started(app);
    const MeetingFiles files = listedMeeting(app, QStringLiteral("2026-01-14_1400"));
    const auto& asked = ExtractDefinition::builtIn();
    model->reply(QStringLiteral(R"({"lines": [{"text": "Hello", "segment": 1, "quote": "Hello"}]})"));
    ASSERT_TRUE(app.services->extractsQueue().enqueue(ExtractsJob(files, TranscriptLanguage::en, QStringLiteral("Plan"),
                                                                  asked, ChosenModel{BuiltInModel::extractsDefault}, 3)));
    ASSERT_TRUE(waitUntil([&] { return answering.load() == 2; }));
    ASSERT_EQ(app.services->extractsStore().read(files)->extracts.size(), 1);

    app.restart();
    started(app);
    ExtractsQueue& queue = app.services->extractsQueue();
    const auto offered = queue.pass(files);
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->state.is<ExtractsPassState::Cancelled>());
    EXPECT_EQ(offered->job.definitions(), (QList<ExtractDefinition>{asked[1], asked[2]}));
    EXPECT_EQ(offered->job.goal(), "Plan");

    // The meeting's extracts notice says the writing was interrupted, not cancelled, and offers
    // to write the rest; the sidebar's row says extracts are left to write.
    ExtractsPassNotice notice(queue, app.settings(), {}, {});
    notice.show(files);
    const QString shown = QString::fromUtf8(QJsonDocument::fromVariant(notice.notices()).toJson());
    EXPECT_TRUE(shown.contains(QStringLiteral("extractsRetry"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("extracts.interrupted"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("extracts.cancelled"))) << shown.toStdString();
    const auto rowStatus = [&] {
        for (const QVariant& row : app.composition->sidebar().rows())
            if (row.toMap().value("stem") == files.stem())
                return row.toMap().value("status").toString();
        return QStringLiteral("not listed");
    };
    EXPECT_TRUE(rowStatus().endsWith(QStringLiteral("row.extractsLeft"))) << rowStatus().toStdString();
    model->beforeAnswer = nullptr;
    model->reply(QStringLiteral(R"({"lines": [{"text": "We decide", "segment": 2, "quote": "there"}]})"));
    model->reply(QStringLiteral(R"({"lines": [{"text": "Write it", "segment": 2, "quote": "there"}]})"));
    notice.act(QStringLiteral("extractsRetry"), files.json());
    ASSERT_TRUE(waitUntil([&] { return queue.pass(files)->state.is<ExtractsPassState::Done>(); }));
    EXPECT_EQ(app.services->extractsStore().read(files)->extracts.size(), 3);
    EXPECT_EQ(rowStatus(), QString());

    // Finished, it is offered no more.
    app.restart();
    started(app);
    EXPECT_FALSE(app.services->extractsQueue().pass(files));
}

TEST(Composition, ExtractsPassesHeldByARecordingGoOnOnceItEnds)
{
    ComposedApp app;
    started(app);
    const MeetingFiles files = listedMeeting(app, QStringLiteral("2026-01-14_1400"));
    ExtractsQueue& queue = app.services->extractsQueue();
    ASSERT_TRUE(app.startRecording());
    ASSERT_TRUE(queue.enqueue(builtInJob(files)));
    ASSERT_TRUE(queue.pass(files)->state.is<ExtractsPassState::WaitsForRecording>());

    ASSERT_TRUE(app.stopRecording());
    // Without the built-in model the pass now asks for it, as the meeting page shows.
    EXPECT_TRUE(waitUntil([&] { return !queue.pass(files)->state.is<ExtractsPassState::WaitsForRecording>(); }));
    EXPECT_TRUE(queue.pass(files)->state.is<ExtractsPassState::NeedsModel>());
}

TEST(Composition, TheSleepIsAskedOnceARecordingAndNotAgainWhileRefused)
{
    ComposedApp app;
    app.sleep->refuses = true;
    started(app);
    ASSERT_TRUE(app.startRecording());
    // Level ticks change the recorder many times a second.
    for (int i = 0; i < 20; ++i)
        app.sources.back()->push(std::vector<float>(1600, 0.1f));
    QCoreApplication::processEvents();
    EXPECT_EQ(app.sleep->asked, 1);
    ASSERT_TRUE(app.stopRecording());
}

TEST(Composition, PassesWaitingForAModelTakeTheNewlyChosenOne)
{
    ComposedApp app;
    started(app);
    const MeetingFiles files = listedMeeting(app, QStringLiteral("2026-01-14_1400"));
    ExtractsQueue& queue = app.services->extractsQueue();
    ASSERT_TRUE(queue.enqueue(builtInJob(files)));
    ASSERT_TRUE(queue.pass(files)->state.is<ExtractsPassState::NeedsModel>());

    // Choosing a server's model for the extracts, as the models pane or the Ollama offer saves it.
    ModelChoices choices;
    choices.addServer(server(QStringLiteral("local"), QStringLiteral("http://127.0.0.1:11434"), OffMacPlace::ownServer,
                             QStringLiteral("Here")),
                      {*ServerModel::make(QStringLiteral("local"), QStringLiteral("llama"), ModelKind::language)});
    choices.extracts.defaultModel = QStringLiteral("local/llama");
    app.settings().setModelChoices(choices);

    ASSERT_TRUE(waitUntil([&] { return !queue.pass(files)->job.isBuiltIn(); }));
    EXPECT_EQ(queue.pass(files)->job.model().id(), QStringLiteral("local/llama"));
    EXPECT_FALSE(queue.pass(files)->state.is<ExtractsPassState::NeedsModel>());
}

TEST(Composition, WhatTheExtractsQueueCompletedOrTitledIsListedAgain)
{
    for (const auto signal : {&ExtractsQueue::completedChanged, &ExtractsQueue::titlesGivenChanged}) {
        ComposedApp app;
        started(app);
        const MeetingFiles files = listedMeeting(app, QStringLiteral("2026-01-14_1400"));
        ASSERT_FALSE(listed(app, files.stem()));
        Q_EMIT (app.services->extractsQueue().*signal)();
        EXPECT_TRUE(waitUntil([&] { return listed(app, files.stem()); }));
    }
}

// A knowledge base on a server that never answers, with one meeting wanted in it.
struct KnowledgeBaseRun {
    ComposedApp app;
    MeetingFiles files{QString(), QString()};

    explicit KnowledgeBaseRun(OffMacPlace place = OffMacPlace::ownServer)
    {
        const QUrl address(place == OffMacPlace::cloud ? QStringLiteral("https://kb.example.com")
                                                       : QStringLiteral("http://127.0.0.1:9"));
        const auto base = *KnowledgeBase::make(address, place, QStringLiteral("Office"), false, QStringLiteral("vs_1"),
                                               {}, false);
        EXPECT_TRUE(app.settings().connectKnowledgeBase(base, std::nullopt, *app.services->keyStore()));
        files = listedMeeting(app, QStringLiteral("2026-01-14_1400"));
    }
    KnowledgeBaseSync& sync() { return app.services->knowledgeBase(); }
    bool idle() { return waitForFuture(sync().waitForSync()); }
};

TEST(Composition, TheKnowledgeBaseSyncsWhenOfflineModeEndsAndInANewMeetingsFolder)
{
    KnowledgeBaseRun run;
    run.app.settings().setOfflineMode(true);
    started(run.app);
    ASSERT_TRUE(run.sync().setWanted(true, run.files));
    ASSERT_TRUE(run.idle());
    const int asked = run.app.network->asked;

    run.app.settings().setOfflineMode(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(run.app.network->asked, asked) << "turning it on starts nothing";
    run.app.settings().setOfflineMode(false);
    EXPECT_TRUE(waitUntil([&] { return run.app.network->asked > asked; }));
    ASSERT_TRUE(run.idle());

    // Another folder: its meetings are listed first, then the sync copies its wanted one.
    const QString other = QDir::homePath() + QStringLiteral("/Other meetings");
    const MeetingFiles moved = listedMeeting(run.app, QStringLiteral("2026-01-10_0900"), 5, other);
    ASSERT_TRUE(run.sync().setWanted(true, moved));
    ASSERT_TRUE(run.idle());
    const int before = run.app.network->asked;
    run.app.settings().setMeetingsFolder(other);
    EXPECT_TRUE(waitUntil([&] { return listed(run.app, moved.stem()) && run.app.network->asked > before; }));
}

TEST(Composition, TheMeetingListIsReadAgainAfterASyncAndAChangeOfBase)
{
    KnowledgeBaseRun run;
    started(run.app);
    ASSERT_TRUE(run.sync().setWanted(true, run.files));
    // A meeting written meanwhile shows once the sync ended.
    const MeetingFiles later = listedMeeting(run.app, QStringLiteral("2026-01-15_0800"));
    ASSERT_TRUE(run.idle());
    EXPECT_TRUE(waitUntil([&] { return listed(run.app, later.stem()); }));

    const MeetingFiles last = listedMeeting(run.app, QStringLiteral("2026-01-15_0900"));
    auto base = *run.app.settings().knowledgeBase();
    base.label = QStringLiteral("Office box");
    run.app.settings().setKnowledgeBase(base);
    EXPECT_TRUE(waitUntil([&] { return listed(run.app, last.stem()); }));
}

TEST(Composition, ARenamedMeetingKeepsItsKnowledgeBaseState)
{
    KnowledgeBaseRun run;
    started(run.app);
    ASSERT_TRUE(waitUntil([&] { return listed(run.app, run.files.stem()); }));
    ASSERT_TRUE(run.sync().setWanted(true, run.files));
    ASSERT_TRUE(run.idle());
    ASSERT_TRUE(run.sync().states().contains(KnowledgeBaseSync::stateKey(run.files)));
    const KnowledgeBaseSync::State state = run.sync().states().value(KnowledgeBaseSync::stateKey(run.files));

    MeetingTitleEditor& titles = run.app.services->titleEditor();
    const MeetingSummary meeting = run.app.services->library().meetings().first();
    ASSERT_TRUE(titles.saveTitle(QStringLiteral("Budget review"), meeting));
    ASSERT_TRUE(waitUntil([&] { return titles.lastMove().has_value(); }));
    const MeetingFiles renamed = titles.lastMove()->to;
    ASSERT_NE(renamed.stem(), run.files.stem());
    ASSERT_TRUE(run.idle());
    EXPECT_TRUE(waitUntil([&] { return run.sync().states().contains(KnowledgeBaseSync::stateKey(renamed)); }));
    ASSERT_TRUE(run.idle());
    EXPECT_EQ(run.sync().states().value(KnowledgeBaseSync::stateKey(renamed)), state);
    EXPECT_FALSE(run.sync().states().contains(KnowledgeBaseSync::stateKey(run.files)));
}

TEST(Composition, TheLiveModelIsInUseWhileAnImportRunsOnIt)
{
    ComposedApp app;
    app.heard.finishHangs = true;
    started(app);
    const QString source = app.home.path() + QStringLiteral("/Long call.wav");
    writeFile(source, appWav(16000 * 3));
    ImportPagePresenter& page = app.composition->importPage();
    page.fileChosen(QUrl::fromLocalFile(source));
    ASSERT_TRUE(waitUntil([&] { return page.canStart(); }));
    EXPECT_EQ(app.recorder().speechModelRemovalBlock(), std::nullopt);
    page.startImport();
    ASSERT_TRUE(waitUntil([&] { return app.services->importer().isRunning(); }));
    EXPECT_EQ(app.recorder().speechModelRemovalBlock(), ModelRemovalBlock::inUse);
    page.cancelImport();
    ASSERT_TRUE(waitForFuture(app.services->importer().waitUntilFinished(), std::chrono::seconds(30)));
}

TEST(Composition, TheRecordingsPageJudgesAgesByTheListsMoment)
{
    ComposedApp app;
    // Six days old when the list was made, eight once two days passed unseen.
    listedMeeting(app, QStringLiteral("2026-01-14_1400"), 6);
    started(app);
    ASSERT_TRUE(waitUntil([&] { return listed(app, QStringLiteral("2026-01-14_1400")); }));
    // Its recording counts once the space is measured, which ends after the list.
    ASSERT_TRUE(waitUntil([&] {
        const auto& space = app.services->recordings().space();
        return space && !space->items.isEmpty();
    }));
    RecordingsPagePresenter& page = app.composition->recordingsPage();
    page.setAgeIndex(0);
    app.clock.advance(std::chrono::hours(48));
    page.removeOld();
    EXPECT_TRUE(page.noneOld()) << "judged by the list made six days after the meeting";

    app.composition->becameActive();
    page.removeOld();
    EXPECT_FALSE(page.noneOld());
}

// The meeting's page once its texts are read.
MeetingPagePresenter* openPage(ComposedApp& app, const MeetingFiles& files)
{
    if (!waitUntil([&] { return listed(app, files.stem()); }))
        return nullptr;
    app.composition->mainWindow().select(SidebarItem{SidebarItem::Kind::meeting, files.stem()});
    MeetingPages& pages = app.composition->meetingPages();
    if (!waitUntil([&] { return pages.page() && pages.page()->correctable(); }))
        return nullptr;
    return pages.page();
}

TEST(Composition, TheCorrectableTranscriptReadsItsDocumentAgainWhenShownAgain)
{
    ComposedApp app;
    const MeetingFiles files = listedMeeting(app, QStringLiteral("2026-01-14_1400"));
    started(app);
    MeetingPagePresenter* page = openPage(app, files);
    ASSERT_TRUE(page);
    page->setTabName(QStringLiteral("final"));
    CorrectableTranscript& transcript = *page->correctable();
    ASSERT_TRUE(transcript.canEdit());

    // A line being edited is recorded when the view goes.
    transcript.beginEdit(0);
    transcript.setDraft(QStringLiteral("Hello again"));
    page->setTabName(QStringLiteral("live"));
    EXPECT_EQ(transcript.editingIndex(), -1);
    EXPECT_TRUE(jsonText(transcript.rowModel()->rows()).contains(QStringLiteral("Hello again")));
    writeFile(files.json(), "{ damaged");
    page->setTabName(QStringLiteral("final"));
    EXPECT_FALSE(transcript.canEdit());
    EXPECT_TRUE(jsonText(transcript.notices()).contains(QStringLiteral("correction.filesUnreadable")))
        << jsonText(transcript.notices()).toStdString();
}

// A listed meeting with one written extract, its summary of one line.
MeetingFiles meetingWithSummary(ComposedApp& app, const QString& stem)
{
    const MeetingFiles files = listedMeeting(app, stem);
    ExtractsStore store;
    EXPECT_TRUE(store.addVersion(ExtractDefinition::summary(), MeetingRecord::Model(QStringLiteral("Model"), {}, {}),
                                 QStringLiteral("instruction"), std::nullopt, app.clock.now(), QString(),
                                 {ExtractLine{QStringLiteral("Ship on Friday"), std::nullopt}}, files));
    return files;
}

// The meeting's page on its extracts tab, once the summary's lines show.
MeetingPagePresenter* openExtracts(ComposedApp& app, const MeetingFiles& files)
{
    MeetingPagePresenter* page = openPage(app, files);
    if (!page || !page->extractsPanel())
        return nullptr;
    page->setTabName(QStringLiteral("extracts"));
    ExtractsPanel& panel = *page->extractsPanel();
    return waitUntil([&] { return panel.editor() != nullptr; }) ? page : nullptr;
}

TEST(Composition, TheExtractsTabReadsTheExtractsAgainWhenShownAgain)
{
    ComposedApp app;
    const MeetingFiles files = meetingWithSummary(app, QStringLiteral("2026-01-14_1400"));
    started(app);
    MeetingPagePresenter* page = openExtracts(app, files);
    ASSERT_TRUE(page);
    ExtractsPanel& panel = *page->extractsPanel();
    const auto shownLines = [&] { return panel.editor() ? jsonText(panel.editor()->rows()) : QString(); };
    ASSERT_TRUE(shownLines().contains(QStringLiteral("Ship on Friday")));

    // The person edits the extract's file while reading the transcript.
    page->setTabName(QStringLiteral("final"));
    const QString path = files.extractFile(QStringLiteral("summary"));
    const QString edited =
        QString::fromUtf8(readFile(path)).replace(QStringLiteral("Friday"), QStringLiteral("Thursday"));
    writeFile(path, edited.toUtf8());
    page->setTabName(QStringLiteral("extracts"));
    EXPECT_TRUE(waitUntil([&] { return shownLines().contains(QStringLiteral("Ship on Thursday")); }))
        << shownLines().toStdString();
}

TEST(Composition, ExtractLinesTurnReadOnlyWhenTheStoredExtractsNoLongerReadInFull)
{
    ComposedApp app;
    const MeetingFiles files = meetingWithSummary(app, QStringLiteral("2026-01-14_1400"));
    started(app);
    MeetingPagePresenter* page = openExtracts(app, files);
    ASSERT_TRUE(page);
    ExtractsPanel& panel = *page->extractsPanel();
    ASSERT_TRUE(panel.editor()->editable());

    // Another program adds an extract this one cannot read.
    page->setTabName(QStringLiteral("final"));
    QJsonObject json = readMeetingObject(files);
    QJsonArray extracts = json.value(QStringLiteral("extracts")).toArray();
    extracts.append(5);
    json.insert(QStringLiteral("extracts"), extracts);
    writeMeeting(files, json);
    page->setTabName(QStringLiteral("extracts"));
    ASSERT_TRUE(waitUntil([&] { return panel.document() && panel.document()->unreadable; }));
    ASSERT_TRUE(panel.editor());
    EXPECT_FALSE(panel.editor()->editable());
}

TEST(Composition, TheCompressionNoticeCountsTheMeetingsQueuedAfterIt)
{
    ComposedApp app;
    const MeetingFiles first = listedMeeting(app, QStringLiteral("2026-01-14_1400"));
    // A long recording, so its compression still runs while more are queued.
    writeFile(first.audio(), appWav(16000 * 600));
    const MeetingFiles second = listedMeeting(app, QStringLiteral("2026-01-13_1400"), 2);
    const MeetingFiles third = listedMeeting(app, QStringLiteral("2026-01-12_1400"), 3);
    started(app);
    MeetingPagePresenter* page = openPage(app, first);
    ASSERT_TRUE(page);
    RecordingsModel& recordings = app.services->recordings();
    recordings.compress({first});
    ASSERT_TRUE(waitUntil([&] { return jsonText(page->notices()).contains(QStringLiteral("compress")); }))
        << jsonText(page->notices()).toStdString();

    // What the page shows each time the queue grows.
    QStringList shown;
    QObject::connect(&recordings, &RecordingsModel::queuedChanged, &recordings,
                     [&] { shown.append(jsonText(page->notices())); });
    ASSERT_FALSE(jsonText(page->notices()).contains(QStringLiteral("space.queuedCount")));
    recordings.compress({second, third});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("space.queuedCount"))) << shown[0].toStdString();
    recordings.cancelCompression();
}

// Quitting while a recording is compressed: the compression ends with the run, and the
// recording is left as it was, with nothing half-written beside it.
TEST(Composition, QuittingDuringACompressionLeavesTheRecordingAsItWas)
{
    QTemporaryDir kept;
    const QString folder = kept.path() + QStringLiteral("/Meetings");
    QByteArray audio;
    {
        ComposedApp app;
        app.settings().setMeetingsFolder(folder);
        const MeetingFiles files = listedMeeting(app, QStringLiteral("2026-01-14_1400"), 1, folder);
        writeFile(files.audio(), appWav(16000 * 600));
        audio = readFile(files.audio());
        started(app);
        ASSERT_TRUE(waitUntil([&] { return listed(app, files.stem()); }));
        app.services->recordings().compress({files});
        ASSERT_TRUE(waitUntil([&] { return app.services->recordings().compressing().has_value(); }));
    }
    // Whatever of the run is still queued gets its chance to act.
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::processEvents();
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({QStringLiteral("2026-01-14_1400.json"), QStringLiteral("2026-01-14_1400.wav")}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/2026-01-14_1400.wav")), audio);
}

TEST(Composition, DeletionFollowsTheImportsSavingAsItHappens)
{
    ComposedApp app;
    const MeetingFiles files = listedMeeting(app, QStringLiteral("2026-01-14_1400"));
    started(app);
    ASSERT_TRUE(waitUntil([&] { return listed(app, files.stem()); }));
    // What the page's view shows: the rows the page last handed it.
    KeyedListModel& shown = *app.composition->recordingsPage().rowModel();
    const auto selectable = [&] {
        for (const QVariant& row : shown.rows())
            if (row.toMap()["stem"] == files.stem())
                return std::optional(row.toMap()["selectable"].toBool());
        return std::optional<bool>();
    };
    ASSERT_EQ(selectable(), true);

    // At the moment the importer says it saves, and once it finished.
    std::optional<bool> whileSaving;
    AudioImporter& importer = app.services->importer();
    QObject::connect(&importer, &AudioImporter::stateChanged, &importer, [&] {
        if (importer.isSaving())
            whileSaving = selectable();
    });
    const QString source = app.home.path() + QStringLiteral("/Board call.wav");
    writeFile(source, appWav(16000 * 3));
    ImportPagePresenter& importPage = app.composition->importPage();
    importPage.fileChosen(QUrl::fromLocalFile(source));
    ASSERT_TRUE(waitUntil([&] { return importPage.canStart(); }));
    importPage.startImport();
    ASSERT_TRUE(waitUntil([&] { return importPage.state() == QStringLiteral("done"); }, std::chrono::seconds(30)));
    EXPECT_EQ(whileSaving, false);
    EXPECT_EQ(selectable(), true);
}

TEST(Composition, AKnowledgeBaseRowStopsWaitingForOfflineModeWhenItEnds)
{
    KnowledgeBaseRun run(OffMacPlace::cloud);
    run.app.settings().setOfflineMode(true);
    started(run.app);
    MeetingPagePresenter* page = openPage(run.app, run.files);
    ASSERT_TRUE(page && page->knowledgeBaseRow());
    KnowledgeBaseRow& row = *page->knowledgeBaseRow();
    row.setSwitch(true);
    ASSERT_EQ(row.symbol(), QStringLiteral("lock")) << row.text().toStdString();

    QSignalSpy changed(&row, &KnowledgeBaseRow::changed);
    run.app.settings().setOfflineMode(false);
    EXPECT_FALSE(changed.isEmpty()) << "the row reads the state again at once";
    EXPECT_TRUE(waitUntil([&] { return row.symbol() != QStringLiteral("lock"); })) << row.text().toStdString();
}

TEST(Composition, TheRememberedVoicesSectionOpensFreshAfterTheSettingsWindowClosed)
{
    ComposedApp app;
    started(app);
    RememberedVoices& voices = app.services->rememberedVoices();
    const auto anna = voices.remember(QStringLiteral("Anna"), std::vector<float>(256, 0.5f), app.clock.now());
    ASSERT_TRUE(anna);
    // The voices' folder goes and a file takes its name: the removal cannot be written.
    const QString folder = QFileInfo(voices.path()).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder, "not a folder");

    PrivacyPanePresenter& privacy = app.composition->privacyPane();
    privacy.askToRemoveVoice(anna->id);
    privacy.confirmRemoval();
    ASSERT_TRUE(privacy.removeFailed());
    app.composition->settingsWindow().closed();
    EXPECT_FALSE(privacy.removeFailed());
}

// A notification's click and a second start bring the window forward as it is; a window quit
// maximised opens maximised, and keeps the frame it had before for when it is no longer.
TEST(Composition, TheMainWindowKeepsItsMaximisedStateWhenBroughtForwardAndAfterAQuit)
{
    QHash<QString, QString> stored;
    {
        ComposedApp app;
        app.composition->start();
        MainWindowShown shown(*app.composition);
        QQuickWindow* window = shown.window();
        ASSERT_TRUE(window);
        window->setGeometry(QRect(10, 30, 770, 470));
        // Moves and resizes are kept a moment after the last.
        ASSERT_TRUE(waitUntil([&] {
            return app.defaults->stringForKey(MainWindowFrame::key) == QStringLiteral("10 30 770 470");
        }));
        window->showMaximized();
        shown.settle();
        ASSERT_TRUE(window->windowStates() & Qt::WindowMaximized);
        MainWindowFrame::bringForward(*window);
        shown.settle();
        EXPECT_TRUE(window->windowStates() & Qt::WindowMaximized) << "bringing it forward un-maximised it";
        // Minimised as a window manager reports it: maximised still, and hidden.
        window->setWindowStates(Qt::WindowMaximized | Qt::WindowMinimized);
        shown.settle();
        MainWindowFrame::bringForward(*window);
        shown.settle();
        EXPECT_EQ(window->windowStates(), Qt::WindowMaximized) << "a minimised window came back otherwise";

        app.composition->quitFlow().requestQuit();
        ASSERT_EQ(app.exits, 1);
        stored = app.defaults->values();
        // The frame to come back to from maximised, not the maximised one.
        EXPECT_EQ(stored.value(MainWindowFrame::key), QStringLiteral("10 30 770 470"));
    }
    struct Case {
        const char* name;
        QHash<QString, QString> values;
        bool maximized;
    };
    QHash<QString, QString> older = stored;
    older.remove(MainWindowFrame::maximizedKey);
    const Case cases[] = {
        {"quit maximised", stored, true},
        {"a frame stored before the state was kept", older, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposedApp app;
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            app.defaults->setString(it.key(), it.value());
        app.composition->start();
        MainWindowShown shown(*app.composition);
        QQuickWindow* window = shown.window();
        ASSERT_TRUE(window);
        EXPECT_EQ(bool(window->windowStates() & Qt::WindowMaximized), c.maximized);
    }
}

// The visible text items of the window whose text holds the given piece, in tree order.
QList<QQuickItem*> shownItems(QQuickWindow& window, const QString& piece)
{
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible() || item->opacity() <= 0)
            return;
        if (item->inherits("QQuickText") && item->property("text").toString().contains(piece))
            found.append(item);
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(window.contentItem());
    return found;
}

// A final pass that heard nothing leaves a transcript without words. Nothing on the meeting's
// page offers work on it that cannot be done: no extracts are queued after it, the Extracts tab
// says there is nothing to write them from, the Final tab has no correction hint and no speaker
// search, and its gap lines stand below the sentence that says it is empty, not over it.
TEST(Composition, AnEmptyFinalTranscriptOffersNothingThatCannotWork)
{
    const InterfaceTexts english(InterfaceLanguage::en);
    ComposedApp app;
    MainWindowShown shown(*app.composition);
    ASSERT_TRUE(shown.window());
    const QString folder = app.meetingsFolder();
    QDir().mkpath(folder);
    const MeetingFiles files(folder, QStringLiteral("2026-01-14_1400"));
    QJsonObject json = meetingWithFinal({}, {}, app.clock.now().addDays(-1).toString(Qt::ISODate));
    json["audioFile"] = QString(files.stem() + QStringLiteral(".wav"));
    json["gaps"] = QJsonArray{QJsonObject{{"start", 6}, {"end", 53}, {"reason", "noData"}}};
    writeMeeting(files, json);
    writeFile(files.transcript(), "# 2026-01-14\n");
    writeFile(files.audio(), appWav(16000 * 60));
    started(app);

    // Nothing is queued for extracts after such a pass.
    const MeetingExtractsPlan plan(std::nullopt, std::nullopt);
    const auto document = app.services->extractsStore().read(files);
    ASSERT_TRUE(document);
    EXPECT_FALSE(extractsJobAfterFinalPass(files, TranscriptLanguage::en, plan, {}, ChosenModel{BuiltInModel::extractsDefault},
                                           document->transcript));

    MeetingPagePresenter* page = openPage(app, files);
    ASSERT_TRUE(page);
    page->setTabName(QStringLiteral("extracts"));
    ASSERT_TRUE(page->extractsPanel());
    ASSERT_TRUE(waitUntil([&] { return page->extractsPanel()->needsFinal(); }));
    EXPECT_EQ(page->extractsPanel()->needsFinalText(), localizedText(QStringLiteral("extracts.finalEmpty")));
    // A pass that found no words says there is nothing to write from, with no button to try again.
    ExtractsQueue& queue = app.services->extractsQueue();
    ASSERT_TRUE(queue.enqueue(builtInJob(files)));
    queue.setState(queue.pass(files)->id(), ExtractsPassState::failed({ExtractsFailure::Kind::noTranscript}));
    ExtractsPassNotice notice(queue, app.settings(), {}, {});
    notice.show(files);
    const QString said = jsonText(notice.notices());
    EXPECT_TRUE(said.contains(localizedText(QStringLiteral("extracts.failed.noTranscript")))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("\"buttons\""))) << said.toStdString();

    page->setTabName(QStringLiteral("final"));
    shown.settle();
    EXPECT_FALSE(page->showsSpeakersButton());
    EXPECT_EQ(page->correctable()->hint(), QString());
    const QList<QQuickItem*> empty = shownItems(*shown.window(), localizedText(QStringLiteral("meeting.noFinalText")));
    const QList<QQuickItem*> gap = shownItems(*shown.window(), QStringLiteral("0:00:06"));
    ASSERT_EQ(empty.size(), 1);
    ASSERT_FALSE(gap.isEmpty());
    const QRectF sentence = empty[0]->mapRectToScene(QRectF(0, 0, empty[0]->width(), empty[0]->height()));
    const QRectF line = gap[0]->mapRectToScene(QRectF(0, 0, gap[0]->width(), gap[0]->height()));
    EXPECT_FALSE(sentence.intersects(line)) << "the gap line at " << line.y() << " overlaps the text at " << sentence.y();
    EXPECT_TRUE(shownItems(*shown.window(), localizedText(QStringLiteral("correction.hint"))).isEmpty());
}

} // namespace
} // namespace vesmar

namespace vesmar {
namespace {

using namespace test;

void writeOld(const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
}

// The start takes away what its own atomic writes left half written when a run was killed,
// in the meetings folder and the support folder, and nothing else: the meetings folder may be
// any folder, which other programs write temporary files into too.
TEST(Composition, TheStartRemovesOnlyTheLeftoversOfItsOwnWrites)
{
    ComposedApp app;
    const QString meetings = app.meetingsFolder();
    const QString support = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vesmar");
    QDir().mkpath(meetings);
    QDir().mkpath(support);
    struct Leftover {
        QString folder;
        const char* name;
        bool ours;
    };
    const Leftover leftovers[] = {
        {meetings, ".2026-05-04_0930.json.tmp-abc123", true},         // a meeting's JSON
        {meetings, ".2026-05-04_0930-2_Board-call.md.tmp-1", true},   // a corrected transcript
        {meetings, ".2026-05-04_0930_live.md.tmp-zz", true},          // an imported live draft
        {meetings, ".2026-05-04_0930.summary.md.tmp-3", true},        // an extract
        {meetings, ".2026-05-04_0930_Plan.weekly-notes.md.tmp-3a", true}, // a custom extract
        {meetings, "..2026-05-04_0930.import.pending.tmp-4", true},   // an import's note
        {meetings, "..2026-05-04_0930.compressing.tmp-5", true},      // a compression's note
        {meetings, "..2026-05-04_0930.removing.tmp-5a", true},        // a removal's note
        {meetings, ".2026-05-04_0930-3.md.tmp-8", true},              // a final transcript
        // What earlier versions left: a finished recording's JSON and a final transcript went
        // through names of their own, each written whole there first.
        {meetings, ".2026-05-04_0930.json.finishing.tmp-6", true},
        {meetings, "..2026-05-04_0930.json.finishing.tmp-6.tmp-7", true},
        {meetings, ".2026-05-04_0930.md.new-8", true},
        {meetings, ".2026-05-04_0930_Plan.md.new-1a2b3c4d5e6f7", true},
        {meetings, "..2026-05-04_0930.md.new-8.tmp-9", true},
        {meetings, ".notes.txt.tmp-1", false},
        {meetings, ".draft.tmp-2026", false},
        {meetings, ".2026-05-04.json.tmp-1", false},                  // no meeting's name
        {meetings, ".2026-05-04_0930.json.tmp-ABC", false},           // no name a write of ours takes
        {meetings, ".2026-05-04_0930.json.tmp-12345678", false},
        // Other programs' files named after a meeting, in forms no write of ours takes.
        {meetings, ".2026-03-05_1430_holiday.jpg.tmp-1", false},
        {meetings, ".2026-03-05_1430.xcf.tmp-abc", false},
        {meetings, ".2026-05-04_0930.wav.tmp-1", false},
        {meetings, ".2026-05-04_0930.summary.txt.tmp-1", false},
        {meetings, "..2026-05-04_0930.json.tmp-1", false},
        {meetings, ".2026-05-04_0930.import.pending.tmp-1", false},
        {meetings, ".2026-05-04_0930.md.new", false},
        {meetings, ".2026-05-04_0930.md.new-1A", false},
        {meetings, ".2026-05-04_0930.txt.new-8", false},
        {meetings, ".2026-05-04_0930.json.finishing.tmp-6.bak", false},
        {support, ".voices.json.tmp-a", true},
        {support, ".extracts-unfinished.json.tmp-b", true},
        {support, ".knowledge-base-removals.json.tmp-c", true},
        {support, ".final-transcripts-pending.json.tmp-d", true},
        {support, ".recordings-in-progress.json.tmp-e", true},
        {support, ".notes.txt.tmp-1", false},
        {support, ".2026-05-04_0930.json.tmp-1", false},              // a meeting's, but not here
    };
    for (const Leftover& leftover : leftovers)
        writeOld(leftover.folder + QLatin1Char('/') + QLatin1String(leftover.name), "half");
    app.composition->start();
    MainWindowShown shown(*app.composition);
    ASSERT_TRUE(waitUntil([&] { return app.services->library().hasLoaded(); }));
    for (const Leftover& leftover : leftovers) {
        EXPECT_EQ(QFile::exists(leftover.folder + QLatin1Char('/') + QLatin1String(leftover.name)), !leftover.ours)
            << leftover.name << (leftover.folder == support ? " in the support folder" : " in the meetings folder");
    }
}

namespace {

// The home Trash's info folder, made with its files folder.
QString homeTrashInfo()
{
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    QDir().mkpath(trash + QStringLiteral("/files"));
    QDir().mkpath(trash + QStringLiteral("/info"));
    return trash + QStringLiteral("/info");
}

// The info file a move to the Trash of the meetings folder's a.wav wrote before it was killed.
void writeUnmovedInfo(const QString& info, const QString& meetings)
{
    writeOld(info, "[Trash Info]\nPath=" + QFile::encodeName(meetings).toPercentEncoding("/")
                       + "/a.wav\nDeletionDate=2026-05-04T09:30:00\nX-Vesmar-Trashed=true\n");
}

} // namespace

// The leftover info files of moves to the Trash that a killed run stopped short of are swept
// after the window's first frame, at a low priority: the sweep reads every entry of the Trash,
// however many other programs keep there, and one beside the start held the first frame back
// on a busy machine. Neither the start nor the window's showing sweeps.
TEST(Composition, TheTrashLeftoversAreSweptAfterTheFirstFrame)
{
    ComposedApp app;
    const QString meetings = app.meetingsFolder();
    QDir().mkpath(meetings);
    const QString info = homeTrashInfo();
    const QString ours = info + QStringLiteral("/a.wav.trashinfo");
    const QString temporary = info + QStringLiteral("/.vesmar-info.tmp-1x2y3z");
    const auto plant = [&] {
        writeUnmovedInfo(ours, meetings);
        writeOld(temporary, "[Trash Info]\nPa");
    };
    plant();
    app.composition->start();
    app.composition->mainWindow().shown();
    // Whatever either of them set going has ended by now.
    QThreadPool::globalInstance()->waitForDone();
    app.composition->backgroundWork().waitForDone();
    EXPECT_TRUE(QFile::exists(ours)) << "swept before the first frame";
    EXPECT_TRUE(QFile::exists(temporary)) << "swept before the first frame";

    app.composition->mainWindow().firstFrameShown();
    app.composition->backgroundWork().waitForDone();
    EXPECT_FALSE(QFile::exists(ours));
    EXPECT_FALSE(QFile::exists(temporary));

    // Once a run: the frames after the first sweep nothing.
    plant();
    app.composition->mainWindow().firstFrameShown();
    app.composition->backgroundWork().waitForDone();
    EXPECT_TRUE(QFile::exists(ours));
}

// A quit does not wait for a sweep the busy machine has not let run: told to end, it stops at its
// next entry, and the next start sweeps.
TEST(Composition, AnEndedTrashSweepLeavesTheRestForTheNextStart)
{
    ComposedApp app;
    const QString meetings = app.meetingsFolder();
    QDir().mkpath(meetings);
    const QString temporary = homeTrashInfo() + QStringLiteral("/.vesmar-info.tmp-1x2y3z");
    writeOld(temporary, "[Trash Info]\nPa");
    app.composition->start();
    // The sweep is queued behind work that holds the one thread until the end is asked.
    QSemaphore held;
    (void)QtConcurrent::run(&app.composition->backgroundWork(), [&held] { held.acquire(); });
    app.composition->mainWindow().firstFrameShown();
    app.composition->endBackgroundWork();
    held.release();
    app.composition->backgroundWork().waitForDone();
    EXPECT_TRUE(QFile::exists(temporary));
}

// The real window's first frame is the one the sweep waits for.
TEST(Composition, TheTrashIsSweptOnceTheRealWindowIsDrawn)
{
    ComposedApp app;
    const QString meetings = app.meetingsFolder();
    QDir().mkpath(meetings);
    const QString ours = homeTrashInfo() + QStringLiteral("/a.wav.trashinfo");
    writeUnmovedInfo(ours, meetings);
    app.composition->start();
    MainWindowShown shown(*app.composition);
    ASSERT_TRUE(shown.window());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(ours); }));
}

} // namespace
} // namespace vesmar
