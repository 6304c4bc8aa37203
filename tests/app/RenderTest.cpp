// Draws the main window offscreen with staged recorder states, in both languages, to PNG
// files under the temporary folder for a person to look at. Only the drawing is checked.
#include "RenderSupport.h"
#include "WindowCheck.h"
#include "PresenterFixture.h"
#include "Staging.h"

#include "app/IconProvider.h"
#include "app/MainWindowPresenter.h"
#include "app/OfflineNetworkAccess.h"
#include "app/QuitFlow.h"
#include "pages/recorder/RecorderPagePresenter.h"
#include "pages/import/ImportPagePresenter.h"
#include "pages/recordings/RecordingsPagePresenter.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "importing/ImportTestFiles.h"
#include "importing/ScriptedTranscriber.h"
#include "texts/Texts.h"
#include "app/ViewEnvironment.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "notifications/MeetingNotifier.h"
#include "support/TestSupport.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingTestFiles.h"
#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

struct Render {
    const char* name;
    StubRecorder::State (*state)();
    bool consent = false;
    // A final pass under way for the stopped recording, and a ready notice in the sidebar.
    bool finalPass = false;
    // A final pass at a model server waiting for consent, its send warning open.
    bool sendWarning = false;
    // The delete sheet for a listed meeting, over the notice of a deletion that left one out.
    bool deletion = false;
    // A meeting listed in the sidebar under this title.
    QString listedTitle = {};
    // The engine refuses network requests, as the application's does.
    bool offline = true;
    // Runs while the window is drawn, before it closes.
    std::function<void()> whileShown = {};
    // This many meetings in the meetings folder, spread over the days before now; none without.
    int meetings = -1;
    // The import page shown: "form", "running", "done", "passing" (done, its final pass
    // waiting for consent) or "failed"; none without.
    const char* import = nullptr;
    // The recordings page shown with "page", "compress", "remove" or "delete" open; none without.
    const char* recordingsPage = nullptr;
    // The offer's files were asked to be shown and nothing showed them.
    bool revealFailed = false;
    // The window's size; the one it opens with without.
    std::optional<QSize> size = std::nullopt;
    // Looks at the drawn window before it is grabbed.
    std::function<void(QQuickWindow&)> inspect = {};
};

// A queue showing one transcribing pass; nothing runs.
class ShownQueue final : public FinalTranscriptQueue {
public:
    explicit ShownQueue(const QDateTime& now)
        : FinalTranscriptQueue(Services{.now = [now] { return now; },
                                        .recordingLength = [](const QString&) { return std::optional(2712.0); }})
    {
    }
    using FinalTranscriptQueue::setPasses;
};

// The recorder page's rows whose right edge passes the window's, or whose foot passes its
// foot once the page is scrolled to them, by class: a row wider than the page pushes the whole
// page out of the window, and a page that does not scroll cuts off what comes last. None while
// the page is hidden.
QStringList rowsPastTheWindow(QQuickWindow& window)
{
    std::function<QQuickItem*(QQuickItem*)> findPage = [&](QQuickItem* item) -> QQuickItem* {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QStringLiteral("RecorderPage_QMLTYPE")))
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findPage(child))
                return found;
        return nullptr;
    };
    QStringList past;
    QQuickItem* page = findPage(window.contentItem());
    if (!page || !page->isVisible())
        return past;
    // The page's column, in the page's scroll.
    QQuickItem* column = nullptr;
    for (QQuickItem* scroll : page->childItems())
        if (scroll->inherits("QQuickFlickable"))
            for (QQuickItem* child : scroll->property("contentItem").value<QQuickItem*>()->childItems())
                if (child->inherits("QQuickColumnLayout"))
                    column = child;
    if (!column)
        return {QStringLiteral("no column in the page's scroll")};
    for (QQuickItem* row : column->childItems()) {
        if (!row->isVisible())
            continue;
        test::bringIntoView(row);
        const QPointF corner = row->mapToItem(window.contentItem(), QPointF(row->width(), row->height()));
        if (corner.x() > window.width() + 0.5 || corner.y() > window.height() + 0.5)
            past << QString::fromLatin1(row->metaObject()->className());
    }
    return past;
}

QImage renderMainWindow(StubRecorder& recorder, const Render& render)
{
    auto defaults = std::make_shared<MemoryDefaults>();
    AppSettings settings(defaults, QDir::homePath(), nullptr);
    MeetingLibrary library([&settings] { return settings.currentMeetingsFolder(); }, std::nullopt,
                           QTimeZone::utc());
    FixedClock clock;
    const QDateTime now(QDate(2026, 1, 15), QTime(10, 45), Qt::UTC);
    ShownQueue queue(now);
    test::NoAlerts alerts;
    MeetingNotifier notifier(alerts, [] { return MeetingNotifier::Switches{}; }, [](const MeetingFiles& files) {
        return NotifiedMeeting{files, QStringLiteral("Weekly sync"), QDateTime(QDate(2026, 1, 14), QTime(14, 0), Qt::UTC)};
    });
    if (render.finalPass && recorder.state.session && recorder.state.session->outcome) {
        FinalTranscriptQueue::Pass pass{FinalPassJob(*recorder.state.session->outcome->files, now.addSecs(-900),
                                                     TranscriptLanguage::en, FinalModel::turbo, std::nullopt, false),
                                        FinalPassState::running(FinalPassStage::transcribing(0.42))};
        pass.transcribingSince = now.addSecs(-180);
        queue.setPasses({pass});
        notifier.transcriptReady(MeetingFiles(QStringLiteral("/home/anna/Documents/Vesmar"), QStringLiteral("2026-01-14 14.00")));
        test::waitUntil([&] { return !notifier.notices().isEmpty(); });
    }
    auto stillRecorder = std::make_shared<test::QuietRecorder>();
    // A removal shown part way takes the main track and leaves the call track.
    const bool partial = render.recordingsPage && std::string(render.recordingsPage) == "partial";
    FFmpegAudioCoding removalCoding;
    RecordingsModel::Services recordingServices{.recorder = stillRecorder,
                                                .finals = std::make_shared<test::QuietFinals>(),
                                                .trash = [partial](const QString& path) -> std::expected<void, PosixError> {
                                                    if (partial && !path.endsWith(QStringLiteral(".system.wav")) && QFile::remove(path))
                                                        return {};
                                                    return std::unexpected(PosixError{EACCES});
                                                }};
    RecordingsModel::useCoding(recordingServices, removalCoding);
    RecordingsModel recordings(std::move(recordingServices));
    MainWindowPresenter mainWindow(recorder, settings, library, clock, QTimeZone::utc(),
                                   {.revealFiles = [](const QStringList&, std::function<void()> failed) { failed(); },
                                    .notifier = &notifier,
                                    .finals = &queue,
                                    .recordings = &recordings});
    if (render.revealFailed)
        mainWindow.showInterrupted();
    if (render.meetings >= 0) {
        const QString folder = settings.currentMeetingsFolder().url;
        QDir().mkpath(folder);
        const QStringList titles{"Weekly sync", "Release planning", "1:1 Anna", "", "Customer call: Kowalski & Sons",
                                 "Budget review for the second half of the year"};
        for (int i = 0; i < render.meetings; ++i) {
            const QDateTime start = now.addSecs(-3600 - qint64(i) * 19 * 3600);
            const QString stem = start.toString(QStringLiteral("yyyy-MM-dd_hhmm"));
            const MeetingFiles files(folder, stem);
            QJsonObject json{{"startedAt", start.toString(Qt::ISODate)}, {"language", i % 3 ? "en" : "pl"},
                             {"duration", 300.0 + i * 97}};
            json["audioFile"] = QString(stem + QStringLiteral(".wav"));
            if (i % 7 == 5) // its recording was removed
                json["audioRemovedAt"] = start.addDays(1).toString(Qt::ISODate);
            if (!titles[i % titles.size()].isEmpty())
                json["title"] = titles[i % titles.size()];
            if (i % 7 != 5)
                test::writeFile(files.audio(), test::appWav(16000 * (60 + (i * 37) % 900)));
            (void)MeetingJSON::write(json, files.json());
        }
        if (render.meetings > 0) {
            // The newest waits for its final pass, the next one transcribes.
            const QList<MeetingSummary> none;
            test::waitForFuture(library.reload());
            const QList<MeetingSummary> listed = library.meetings();
            QList<FinalTranscriptQueue::Pass> passes;
            for (int i = 0; i < std::min<qsizetype>(2, listed.size()); ++i)
                passes.append({FinalPassJob(listed[i].files, now, TranscriptLanguage::en, FinalModel::turbo, std::nullopt, false),
                               i == 0 ? FinalPassState::waiting() : FinalPassState::running(FinalPassStage::transcribing(0.37))});
            queue.setPasses(passes);
        }
        test::waitForFuture(library.reload());
    }
    if (render.deletion) {
        const QString folder = settings.currentMeetingsFolder().url;
        QDir().mkpath(folder);
        const MeetingFiles weekly(folder, QStringLiteral("2026-01-14_1400")), call(folder, QStringLiteral("2026-01-13_0900"));
        test::writeFile(weekly.audio(), QByteArray(96044, 'x'));
        test::writeFile(call.audio());
        (void)MeetingJSON::write({{"startedAt", "2026-01-14T14:00:00Z"}, {"language", "en"}, {"audioFile", "2026-01-14_1400.wav"},
                            {"title", "Weekly sync"}},
                           weekly.json());
        test::waitForFuture(library.reload());
        stillRecorder->recording = {call};
        test::waitForFuture(recordings.deleteMeetings({call}, RecordingsModel::DeletionOutcome::Place::window));
        mainWindow.askToDelete(weekly.stem());
    }
    if (!render.listedTitle.isEmpty()) {
        const QString folder = settings.currentMeetingsFolder().url;
        QDir().mkpath(folder);
        const MeetingFiles listed(folder, QStringLiteral("2026-01-12_1000"));
        test::writeFile(listed.audio(), QByteArray(96044, 'x'));
        (void)MeetingJSON::write({{"startedAt", "2026-01-12T10:00:00Z"}, {"language", "en"},
                                  {"audioFile", "2026-01-12_1000.wav"}, {"title", render.listedTitle}},
                                 listed.json());
        test::waitForFuture(library.reload());
    }
    const auto unlist = qScopeGuard([&] {
        if (!render.listedTitle.isEmpty()) {
            const MeetingFiles listed(settings.currentMeetingsFolder().url, QStringLiteral("2026-01-12_1000"));
            QFile::remove(listed.json());
            QFile::remove(listed.audio());
        }
    });
    // The import page over a real importer with a scripted live engine.
    FFmpegAudioCoding coding;
    std::shared_ptr<test::ScriptedTranscriber> transcriber;
    const std::string import = render.import ? render.import : "";
    AudioImporter::Services importing;
    importing.meetingsFolder = [&settings] { return settings.currentMeetingsFolder(); };
    importing.makeTranscriber = [&] {
        return transcriber = std::make_shared<test::ScriptedTranscriber>(test::ScriptedTranscriber::Script{
                   .finishHangs = import == "running", .afterChunk = {{0, {test::settled(0.5, "Hello there")}}}});
    };
    importing.decoder.coding = &coding;
    importing.now = [now] { return now; };
    importing.zone = QTimeZone::utc();
    AudioImporter importer(std::move(importing));
    ImportPagePresenter importPage(importer, recorder, settings, clock, QTimeZone::utc(),
                                   {.showMeeting = [](const MeetingFiles&) {}}, &queue);
    SidebarPresenter sidebar(mainWindow, recorder, settings, library, QTimeZone::utc(),
                             {.finals = &queue, .importer = &importer, .recordings = &recordings, .notifier = &notifier});
    if (!import.empty()) {
        mainWindow.selectKey(QStringLiteral("importer"));
        const QString source = QDir::tempPath() + QStringLiteral("/2026-01-14_1400_Board call.mp3");
        test::writeEncoded(source, "mp3", "libmp3lame", 44100 * 3, 44100, 2);
        if (import == "failed") {
            importPage.chooseFile();
            importPage.fileChoiceFailed(QStringLiteral("Permission denied"));
        } else {
            importPage.fileChosen(QUrl::fromLocalFile(source));
        }
        if (import == "running" || import == "done" || import == "passing") {
            importPage.startImport();
            test::waitUntil([&] {
                return import != "running" ? !importer.isRunning() : transcriber && transcriber->finishCalled.load();
            }, std::chrono::seconds(30));
        }
        if (const auto* done = std::get_if<AudioImportState::Done>(&importer.state().value); done && import == "passing")
            queue.setPasses({{FinalPassJob(done->files, now, TranscriptLanguage::en, FinalModel::turbo, std::nullopt, false),
                              FinalPassState::needsConsent()}});
    }
    RecordingsPagePresenter recordingsPage(recordings, library, settings, recorder, &queue, QTimeZone::utc(),
                                           {.now = [now] { return now; }});
    if (render.recordingsPage) {
        const std::string shown = render.recordingsPage;
        mainWindow.selectKey(QStringLiteral("recordings"));
        test::waitForFuture(library.reload());
        test::waitForFuture(recordings.refresh(library.meetings()));
        const QList<MeetingSummary> listed = library.meetings();
        for (int i = 0; i < std::min<qsizetype>(3, listed.size()) && shown != "unticked"; ++i)
            recordingsPage.setSelected(listed[i + 2].files.stem(), true);
        if (shown == "compress")
            recordingsPage.compressSelection();
        else if (shown == "remove")
            recordingsPage.removeSelection();
        else if (shown == "delete")
            recordingsPage.deleteSelection();
        else if (shown == "partial") {
            const MeetingFiles removed = listed[2].files;
            test::writeFile(removed.callAudio(), test::appWav(16000 * 30));
            recordings.removeAudio({removed});
            test::waitForFuture(library.reload());
            test::waitForFuture(recordings.refresh(library.meetings()));
        }
    }
    RecorderPagePresenter page(recorder, settings, {.start = [&] { mainWindow.startRecording(); }}, &queue);
    QuitFlow quit(recorder, [] {});
    ViewEnvironment environment;
    environment.mainWindow = &mainWindow;
    environment.sidebar = &sidebar;
    environment.importPage = &importPage;
    environment.recordingsPage = &recordingsPage;
    environment.recorderPage = &page;
    environment.quitFlow = &quit;
    if (render.consent)
        mainWindow.startRecording();
    if (render.sendWarning && recorder.state.session && recorder.state.session->outcome) {
        ServerTarget target;
        target.server.id = QStringLiteral("office");
        target.server.address = QUrl(QStringLiteral("https://speech.office.example.com/v1"));
        target.server.label = QStringLiteral("Office box");
        target.model.serverID = target.server.id;
        target.model.name = QStringLiteral("whisper-large-v3");
        target.model.kind = ModelKind::speech;
        const FinalPassJob job(*recorder.state.session->outcome->files, now.addSecs(-60), TranscriptLanguage::en,
                               FinalModel::turbo, target, false);
        queue.setPasses({{job, FinalPassState::needsConsent()}});
        page.act(QStringLiteral("finalReviewSend"), job.id());
    }

    QQmlApplicationEngine engine;
    if (render.offline)
        installOfflineNetworkAccess(engine);
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    engine.setInitialProperties({{QStringLiteral("env"), QVariant::fromValue(&environment)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return {};
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return {};
    if (render.size) {
        window->resize(*render.size);
        (void)window->grabWindow();
    }
    QCoreApplication::processEvents();
    QImage image = window->grabWindow();
    // At the size the window opens with.
    if (!render.size) {
        EXPECT_EQ(rowsPastTheWindow(*window), QStringList{}) << render.name;
    }
    if (render.inspect)
        render.inspect(*window);
    if (render.whileShown)
        render.whileShown();
    window->close();
    if (transcriber)
        transcriber->release();
    importer.cancel();
    test::waitForFuture(importer.waitUntilFinished(), std::chrono::seconds(30));
    return image;
}

// The other tests read bare keys: the texts installed here go again, whatever happens.
class AppRender : public ::testing::Test {
protected:
    void TearDown() override { removeInterfaceTexts(); }
};

// Consent not yet confirmed.
StubRecorder::State consentState()
{
    auto state = test::idleState();
    state.consentConfirmedAt.reset();
    return state;
}

// One recording an earlier run left unfinished.
StubRecorder::State interruptedState()
{
    auto state = test::idleState();
    RecordingJournal::Entry entry;
    entry.folder = QStringLiteral("/home/anna/Documents/Vesmar");
    entry.stem = QStringLiteral("2026-01-14 16.05");
    entry.startedAt = QDateTime(QDate(2026, 1, 14), QTime(16, 5), Qt::UTC);
    state.interrupted = {InterruptedRecording{entry, 1834}};
    return state;
}

TEST_F(AppRender, MainWindowInEachStateAndLanguage)
{
    const Render renders[] = {
        {"idle", &test::idleState},
        {"recording", &test::recordingState},
        {"call-whole-computer", [] {
             auto state = test::recordingState();
             state.callScope = CallScope::wholeComputer();
             return state;
         }},
        {"stopped", &test::stoppedState},
        // A call recorded without a live transcript: the longest recording line.
        {"call-no-live-text", [] {
             auto state = test::recordingState();
             state.callScope = CallScope::wholeComputer();
             state.hasLiveTranscript = false;
             state.isListening = false;
             return state;
         }},
        // Stopped by sleep with every notice of a stop: the transcript still fits below them.
        {"stopped-by-sleep", [] {
             auto state = test::stoppedState();
             state.session->stopReason = StopReason::sleep;
             state.session->transcriptFailure = TranscriptFailure::finishTimedOut();
             return state;
         }},
        // Stopped with nothing transcribed: no empty box under the notices.
        {"stopped-no-text", [] {
             auto state = test::stoppedState();
             state.session->stopReason = StopReason::sleep;
             state.session->segments.clear();
             state.session->outcome->segments.clear();
             return state;
         }},
        {"consent", &consentState, true},
        {"interrupted", &interruptedState},
        // Several at once, and nothing showed their files: the texts speak of them all.
        {.name = "interrupted-many",
         .state = [] {
             auto state = test::idleState();
             RecordingJournal::Entry entry;
             entry.folder = QStringLiteral("/home/anna/Documents/Vesmar");
             entry.startedAt = QDateTime(QDate(2026, 1, 14), QTime(16, 5), Qt::UTC);
             for (int i = 0; i < 5; ++i) {
                 entry.stem = QStringLiteral("2026-01-1%1 16.05").arg(i);
                 state.interrupted.append(InterruptedRecording{entry, 600.0 + i * 61});
             }
             return state;
         },
         .revealFailed = true},
        {"final-pass", &test::stoppedState, false, true},
        {"send-warning", &test::stoppedState, false, false, true},
        {"deletion", &test::idleState, false, false, false, true},
    };
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        for (const Render& render : renders) {
            StubRecorder recorder;
            recorder.state = render.state();
            const QImage image = renderMainWindow(recorder, render);
            ASSERT_FALSE(image.isNull()) << render.name;
            EXPECT_EQ(image.size(), QSize(1800, 1040)) << render.name;
            image.save(test::renderFolder() + QStringLiteral("/main-%1-%2.png").arg(render.name, rawValue(language)));
        }
    }
}

// A text that shows markup as rich text, in a window of its own that stays open.
std::unique_ptr<QObject> renderRichText(QQmlEngine& engine, const QString& url)
{
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nWindow { width: 300; height: 60; visible: true\n"
                                      "Text { text: '<img src=\"%1\"/> rich' } }")
                          .arg(url)
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    EXPECT_TRUE(root) << qPrintable(component.errorString());
    if (auto* window = qobject_cast<QQuickWindow*>(root.get())) {
        QCoreApplication::processEvents();
        (void)window->grabWindow();
    }
    return root;
}

// Markup in a meeting title stays text, and no engine loads what a view names; a text left
// to rich-text detection in a bare engine shows that such a request would arrive.
TEST_F(AppRender, ViewsLoadNothingFromTheNetwork)
{
    std::mutex mutex;
    QStringList asked;
    test::LoopbackServer peer;
    peer.server().Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard lock(mutex);
        asked.append(QString::fromStdString(request.path));
        response.status = 404;
    });
    peer.start();
    const auto requests = [&] {
        const std::lock_guard lock(mutex);
        return asked;
    };

    StubRecorder recorder;
    recorder.state = test::idleState();
    Render listed{"listed", &test::idleState};
    listed.listedTitle = QStringLiteral("Q3 review <img src=\"%1/sidebar.png\"/>").arg(peer.baseUrl());
    listed.offline = false;
    bool controlAsked = false;
    listed.whileShown = [&] {
        QQmlEngine offline;
        installOfflineNetworkAccess(offline);
        const auto refused = renderRichText(offline, peer.baseUrl() + QStringLiteral("/offline.png"));
        QQmlEngine bare;
        const auto control = renderRichText(bare, peer.baseUrl() + QStringLiteral("/control.png"));
        controlAsked = test::waitUntil([&] { return requests().contains(QStringLiteral("/control.png")); });
    };
    ASSERT_FALSE(renderMainWindow(recorder, listed).isNull());
    ASSERT_TRUE(controlAsked);
    EXPECT_EQ(requests(), QStringList{QStringLiteral("/control.png")});
}

TEST_F(AppRender, ImportPageInEachStateAndLanguage)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        for (const char* state : {"idle", "form", "running", "done", "passing", "failed"}) {
            test::TemporaryHome home; // a meetings folder of its own
            StubRecorder recorder;
            recorder.state = test::idleState();
            Render render{"import", &test::idleState};
            render.import = state;
            const QImage image = renderMainWindow(recorder, render);
            ASSERT_FALSE(image.isNull()) << state;
            image.save(test::renderFolder() + QStringLiteral("/import-%1-%2.png").arg(state, rawValue(language)));
        }
    }
}

TEST_F(AppRender, RecordingsPageAndItsSheets)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        for (const char* shown : {"page", "compress", "remove", "delete", "partial"}) {
            test::TemporaryHome home; // a meetings folder of its own
            StubRecorder recorder;
            recorder.state = test::idleState();
            Render render{"recordings", &test::idleState};
            render.meetings = 30;
            render.recordingsPage = shown;
            const QImage image = renderMainWindow(recorder, render);
            ASSERT_FALSE(image.isNull()) << shown;
            image.save(test::renderFolder() + QStringLiteral("/recordings-%1-%2.png").arg(shown, rawValue(language)));
        }
    }
}

// The texts of the items under a view (a file of the views) that are cut short or pass the
// window's edges where the view scrolls them into view, in tree order; the meetings' own rows,
// whose names and details are cut at their ends by design, left out.
QStringList cutTexts(QQuickWindow& window, const QString& view)
{
    QStringList cut;
    const QRectF inside(0, 0, window.width(), window.height());
    std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool under) {
        if (!item->isVisible() || item->inherits("QQuickListView"))
            return;
        under = under || QString::fromLatin1(item->metaObject()->className()).startsWith(view + QStringLiteral("_QMLTYPE"));
        const QString text = item->property("text").toString();
        if (under && item->inherits("QQuickText") && !text.isEmpty()) {
            // A page that scrolls shows it where the person scrolls it to.
            test::bringIntoView(item);
            const QRectF drawn = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (item->property("truncated").toBool() || !inside.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn)
                || item->property("contentWidth").toDouble() > item->width() + 0.5)
                cut.append(text);
        }
        for (QQuickItem* child : item->childItems())
            walk(child, under);
    };
    walk(window.contentItem(), false);
    return cut;
}

// The recordings space shows its buttons, their texts and the note at its foot whole in the
// smallest window, scrolled to where it does not fit, in each language, with meetings ticked
// and without.
TEST_F(AppRender, TheRecordingsPageFitsTheSmallestWindow)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        for (const QSize size : {QSize(760, 460), QSize(1600, 1000)}) {
            for (const bool ticked : {false, true}) {
                SCOPED_TRACE(rawValue(language).toStdString() + " " + std::to_string(size.width()) + (ticked ? " ticked" : ""));
                test::TemporaryHome home; // a meetings folder of its own
                StubRecorder recorder;
                recorder.state = test::idleState();
                Render render{"recordings", &test::idleState};
                render.meetings = 30;
                render.recordingsPage = ticked ? "page" : "unticked";
                render.size = size;
                QStringList cut;
                render.inspect = [&](QQuickWindow& window) { cut = cutTexts(window, QStringLiteral("RecordingsPage")); };
                const QImage image = renderMainWindow(recorder, render);
                ASSERT_FALSE(image.isNull());
                image.save(test::renderFolder() + QStringLiteral("/recordings-%1-%2%3.png")
                                                      .arg(rawValue(language))
                                                      .arg(size.width())
                                                      .arg(ticked ? "-ticked" : ""));
                EXPECT_EQ(cut, QStringList());
            }
        }
    }
}

// Every button shows its text whole in the smallest window, in each language, whatever the
// page shows.
TEST_F(AppRender, ButtonsShowTheirTextsWholeInTheSmallestWindow)
{
    const Render renders[] = {
        {"idle", &test::idleState},
        {"recording", &test::recordingState},
        {"stopped", &test::stoppedState},
        {"stopped-by-sleep", [] {
             auto state = test::stoppedState();
             state.session->stopReason = StopReason::sleep;
             state.session->transcriptFailure = TranscriptFailure::finishTimedOut();
             return state;
         }},
        {"consent", &consentState, true},
        {"interrupted", &interruptedState},
        {"final-pass", &test::stoppedState, false, true},
        {"send-warning", &test::stoppedState, false, false, true},
        {"deletion", &test::idleState, false, false, false, true},
        {.name = "import-form", .state = &test::idleState, .import = "form"},
        {.name = "import-done", .state = &test::idleState, .import = "done"},
        {.name = "import-failed", .state = &test::idleState, .import = "failed"},
        {.name = "recordings-remove", .state = &test::idleState, .meetings = 30, .recordingsPage = "remove"},
        {.name = "recordings-delete", .state = &test::idleState, .meetings = 30, .recordingsPage = "delete"},
    };
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        for (Render render : renders) {
            SCOPED_TRACE(rawValue(language).toStdString() + " " + render.name);
            test::TemporaryHome home; // a meetings folder of its own
            StubRecorder recorder;
            recorder.state = render.state();
            QStringList cut;
            render.size = QSize(760, 460);
            render.inspect = [&](QQuickWindow& window) { cut = test::cutButtonTexts(window); };
            const QImage image = renderMainWindow(recorder, render);
            ASSERT_FALSE(image.isNull());
            image.save(test::renderFolder() + QStringLiteral("/smallest-%1-%2.png").arg(QString::fromLatin1(render.name), rawValue(language)));
            EXPECT_EQ(cut, QStringList());
        }
    }
}

TEST_F(AppRender, SidebarWithNoneOneAndManyMeetings)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        for (const int count : {0, 1, 200}) {
            test::TemporaryHome home; // a meetings folder of its own
            StubRecorder recorder;
            recorder.state = test::idleState();
            Render render{"sidebar", &test::idleState};
            render.meetings = count;
            const QImage image = renderMainWindow(recorder, render);
            ASSERT_FALSE(image.isNull()) << count;
            image.save(test::renderFolder() + QStringLiteral("/sidebar-%1-%2.png").arg(count).arg(rawValue(language)));
        }
    }
}

// The recording's status line as the page's width changes under it, with the call's badge
// and with the quiet note: where status and meters fit side by side they share one row, else
// the meters stand under the status, and the line never runs past the width it has. A width
// that comes back gives the same line as before.
TEST(RecordingStatusLine, TakesOneRowOrTwoAsTheWidthAllows)
{
    QQmlEngine engine;
    installOfflineNetworkAccess(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
ApplicationWindow {
    id: window
    property bool call: false
    property real available: 600
    property bool shown: true
    property alias line: line
    width: 700; height: 200; visible: true
    RowLayout {
        width: window.available
        RecordingIndicator {
            id: line
            visible: window.shown
            available: window.available
            Layout.fillWidth: true
            page: QtObject {
                readonly property bool showsCallMeters: window.call
                readonly property string callBadge: window.call ? "Zoom Meeting call · whole computer" : ""
                readonly property string elapsedText: "1:59"
                readonly property real inputMeter: 0.4
                readonly property real callMeter: 0.2
                readonly property string quietText: window.call ? "" : "Very quiet for 45 s"
                readonly property bool noLiveTranscript: false
            }
        }
    }
})",
                      QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/StatusLineHost.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* line = root->property("line").value<QQuickItem*>();
    ASSERT_TRUE(line);
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            window->grabWindow();
        }
    };
    const auto rowsOf = [&] {
        // The status and the meters are the two items the line places.
        QList<QQuickItem*> parts = line->childItems().first()->childItems();
        return parts.size() >= 2 && parts[1]->y() >= parts[0]->y() + parts[0]->height() ? 2 : 1;
    };
    for (const bool call : {false, true}) {
        SCOPED_TRACE(call ? "a call" : "a quiet microphone");
        root->setProperty("call", call);
        std::map<int, int> rows;
        for (const int available : {600, 150, 420, 250, 40, 600, 300, 150, 40, 600}) {
            SCOPED_TRACE(available);
            root->setProperty("available", available);
            settle();
            EXPECT_LE(line->width(), available + 0.5);
            const int now = rowsOf();
            if (available == 600 || available == 150) {
                EXPECT_EQ(now, available == 600 ? 1 : 2);
            }
            if (rows.contains(available)) {
                EXPECT_EQ(rows[available], now) << "the width came back";
            }
            rows[available] = now;
        }
        // The recording stops: the line hides as the call's meters go.
        root->setProperty("shown", false);
        root->setProperty("call", !call);
        settle();
        root->setProperty("call", call);
        root->setProperty("shown", true);
        settle();
    }
}

} // namespace
} // namespace vesmar
