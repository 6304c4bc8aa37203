// Draws the main window with a meeting's page offscreen, in both languages, to PNG files
// under the temporary folder for a person to look at. Only the drawing is checked.
#include "FinalPassStaging.h"
#include "PresenterFixture.h"
#include "Staging.h"

#include "app/IconProvider.h"
#include "app/MainWindowPresenter.h"
#include "app/QuitFlow.h"
#include "app/ViewEnvironment.h"
#include "knowledgebase/MeetingFixtures.h"
#include "meetings/MeetingTestFiles.h"
#include "pages/meeting/MeetingPages.h"
#include "pages/shared/CorrectionPreview.h"
#include "speakers/RememberedVoices.h"
#include "speakers/ScriptedSpeakerEngine.h"
#include "speakers/SpeakersModel.h"
#include "texts/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// The one fixed instant of every render: the meeting's file name, its record and the staged times
// all derive from it, in UTC, so the pictures don't change with the day or the machine's time
// zone.
const QDateTime kStart(QDate(2026, 1, 14), QTime(14, 0), Qt::UTC);

// Stands still where the page puts it.
class StillPlayback final : public AudioPlayback {
public:
    // Changes only through setCurrentTime; no clock moves it, so the line marked as played is the
    // same in every render.
    double position = 0;
    // The page is told 2712 seconds, that is 45 min 12 s, whatever the length of the WAV written
    // to the folder.
    double duration() const override { return 2712; }
    double currentTime() const override { return position; }
    void setCurrentTime(double seconds) override { position = seconds; }
    // Stays false even after play() has reported success, so code that waits for this player to
    // start would wait forever.
    bool isPlaying() const override { return false; }
    float rate() const override { return 1.25f; }
    void setRate(float) override {}
    bool play() override { return true; }
    void pause() override {}
};

QList<Segment> finalSegments()
{
    return {{1.2, 6.8, QStringLiteral("Good morning, everyone. Let's start with the release plan.")},
            {7.0, 14.5, QStringLiteral("The build for Friday is ready; two bugs are still open.")},
            {15.0, 22.0, QStringLiteral("Anna takes the first one, I'll look at the second.")},
            {24.0, 31.0, QStringLiteral("Then we ship on Friday afternoon, after the review.")}};
}

// One picture to draw. The test table fills the first flags by position, so a new flag belongs
// after the existing ones: put in earlier, it would silently shift the values of those rows.
struct Render {
    const char* name;
    bool interrupted = false;
    bool correcting = false; // people on the lines, one line open in the editor
    bool voices = false;     // three voices of the analysis
    // Needs voices as well: the form is opened for voice 3, which exists only in the analysis.
    bool naming = false;     // one of them being named
    bool picking = false;    // the person picker of a line open
    bool finalPass = false;  // a final pass under way
    bool removing = false;   // the sheet that removes the recording
    // Needs removing as well, since the switch starts from the sheet that removing opens.
    bool switching = false;  // ... switched to compression while shown
    bool compressing = false; // its recording being compressed, another one waiting
    bool filesMenu = false;   // the files menu shown
    bool noSpeech = false;    // the final pass found no speech: a final transcript without lines
    QString title = QStringLiteral("Release planning");
    // The window's size; the one it opens with without.
    std::optional<QSize> size = std::nullopt;
    // Looks at the drawn window before it is grabbed.
    std::function<void(QQuickWindow&)> inspect;
};

// The analysis of three voices: Anna named, a voice the remembered voices may know, one more.
QJsonObject threeVoices(const RememberedVoice& guess)
{
    // Voice 1 has a name, voice 2 only the id of a remembered voice as a suggestion, voice 3
    // neither, which gives the page one voice of each kind to draw.
    MeetingSpeakers speakers;
    speakers.model = SpeakersModel::defaultModelRecord();
    speakers.createdAt = kStart.addSecs(3600);
    speakers.voices = {{.id = 1, .name = QStringLiteral("Anna Nowak")},
                       {.id = 2, .suggestions = QStringList{guess.id}},
                       {.id = 3}};
    // Start, end and voice id. Each turn has exactly the bounds of one segment, so no line is
    // shared by two voices: 7.0 to 14.5 belongs to voice 2, and the first and last lines both to
    // voice 1.
    speakers.turns = {{1.2, 6.8, 1}, {7.0, 14.5, 2}, {15.0, 22.0, 3}, {24.0, 31.0, 1}};
    return speakers.toJson();
}

// Builds a meeting on disk, the presenters over it and the window, stages what the flags ask for
// and returns the grabbed picture. A null image means that a stage did not come about; callers
// must check for it. Objects are declared in order of dependence: the QML engine comes last, so it
// is destroyed first, while everything its items refer to still lives.
QImage renderMeetingPage(const Render& render)
{
    PresenterServices services;
    const QString folder = services.settings.currentMeetingsFolder().url;
    // Empties the settings' meetings folder and makes it again, so the listing holds this render's
    // meeting alone. Whatever was in there is deleted.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const MeetingFiles meeting = MeetingFiles::makeNew(folder, kStart, render.title, QTimeZone::utc());
    writeFile(meeting.audio(), appWav(16000 * 4));
    QTemporaryDir state;
    ScriptedSpeakerEngine speakerEngine;
    RememberedVoices remembered(state.path() + QStringLiteral("/voices.json"));
    SpeakersModel speakers(speakerEngine, remembered, nullptr, services.clock);
    if (!render.interrupted) {
        // An empty segment list still writes a final transcript, which is a different case from
        // the interrupted meeting, where no record is written at all.
        QJsonObject object = meetingWithFinal(render.noSpeech ? QList<Segment>() : finalSegments(), render.title,
                                              kStart.toString(Qt::ISODate));
        object.insert("audioFile", QString(meeting.stem() + ".wav"));
        object.insert("stopReason", "sleep");
        // The voice is remembered in the same store that the speakers model below reads, so the id
        // suggested for voice 2 can be resolved to a name there.
        if (render.voices)
            object.insert("speakers", threeVoices(*remembered.remember(QStringLiteral("Piotr Zieliński"), {1, 0},
                                                                        services.clock.now())));
        writeMeeting(meeting, object);
    }
    // The interrupted recording has its WAV only; the listing says what the journal would.
    MeetingLibrary library([&] { return services.settings.currentMeetingsFolder(); }, std::nullopt, QTimeZone::utc(),
                           [&](const MeetingsFolder& f, const std::optional<RecordingJournal>&, const QTimeZone& zone) {
                               MeetingFolderContents contents = MeetingScan::scan(f, {}, zone);
                               if (auto* found = std::get_if<MeetingFolderContents::Meetings>(&contents.value))
                                   for (MeetingSummary& summary : found->list)
                                       if (render.interrupted) {
                                           // Overwrites every summary of the listing, which is
                                           // right only because the folder holds a single meeting.
                                           summary.state = MeetingSummary::State::interrupted;
                                           summary.startedAt = kStart;
                                       }
                               // The future is already finished when returned, so the scan is done
                               // in the call itself and no thread is left reading the folder.
                               return readyFuture(std::move(contents));
                           });
    StubRecorder recorder;
    recorder.state = idleState();
    MainWindowPresenter mainWindow(recorder, services.settings, library, services.clock, QTimeZone::utc(), {});
    RecorderPagePresenter recorderPage(recorder, services.settings, {});
    QuitFlow quit(recorder, [] {});
    TitleRecorder titleRecorder;
    TitleFinals titleFinals;
    MeetingTitleEditor titles(titleRecorder, titleFinals, nullptr);
    std::shared_ptr<StillPlayback> playback = std::make_shared<StillPlayback>();
    // The queue is given 15:00 and the pass staged below has been transcribing since 14:55, so the
    // two always lie five minutes apart.
    StagedQueue finals(kStart.addSecs(3600), std::make_shared<HeldModels>());
    // Keeps the promises alive: a QPromise destroyed unfinished cancels its future, which would
    // end the staged compression. Declared before the recordings model because the model's
    // callback appends to it.
    QList<std::shared_ptr<QPromise<MeetingAudio::CompressionResult>>> compressions;
    RecordingsModel recordings{RecordingsModel::Services{
        .recorder = std::make_shared<QuietRecorder>(),
        .finals = std::make_shared<QuietFinals>(),
        .compress = [&](const MeetingFiles&, MeetingAudio::BusyTest, files::Trash,
                        std::function<void(double)> progress, CancellationToken) {
            // Reported before the future is handed back, so the model has a progress above 0 to
            // show; the wait further down relies on that.
            progress(0.64);
            auto promise = std::make_shared<QPromise<MeetingAudio::CompressionResult>>();
            // Started and never finished, so the first recording stays at 64 % and the second
            // stays waiting behind it.
            promise->start();
            compressions.append(promise);
            return promise->future();
        }}};
    MeetingPages pages(mainWindow, library, [&] {
        MeetingPagePresenter::Services page{.recorder = recorder, .settings = services.settings, .titles = &titles, .zone = QTimeZone::utc()};
        // The other renders show the page without the final pass's notices.
        if (render.finalPass || render.removing || render.compressing) {
            // Set before the page is made, because the staging below works through these same two
            // objects: a pass set on the queue or a recording given to the model reaches the page
            // only if it holds them.
            page.finals = &finals;
            page.recordings = &recordings;
        }
        if (render.correcting) {
            auto preview = std::make_shared<CorrectionPreview>();
            preview->editing = 1;
            preview->hovered = 3;
            page.environment.correctionPreview = preview;
        }
        if (render.voices)
            page.environment.speakers = &speakers;
        page.environment.filesMenuShown = render.filesMenu;
        // Captures the shared pointer by value and ignores the path, so each opening yields the
        // same still player with the position it was left at.
        page.environment.openAudioPlayback = [playback](const QString&)
            -> std::expected<std::shared_ptr<AudioPlayback>, AudioPlaybackError> { return playback; };
        return page;
    });
    ViewEnvironment environment;
    environment.mainWindow = &mainWindow;
    environment.recorderPage = &recorderPage;
    environment.quitFlow = &quit;
    environment.meetingPages = &pages;

    mainWindow.shown();
    // The key selected next names a meeting by its file stem, so the listing has to be loaded
    // before there is anything to select.
    if (!waitUntil([&] { return library.hasLoaded(); }))
        return {};
    mainWindow.selectKey(QStringLiteral("meeting:") + meeting.stem());
    MeetingPagePresenter* page = pages.page();
    // The page reads its texts after it is made. Staging starts only once they are there, since
    // the steps below act on lines that must exist.
    if (!page || !waitUntil([&] { return page->liveText().has_value(); }))
        return {};
    // The second line is being played.
    page->playFrom(9);
    // Pausing leaves the position at 9 seconds, which lies between 7.0 and 14.5 and so in the
    // second line.
    page->player()->pause();
    if (render.finalPass) {
        FinalTranscriptQueue::Pass pass{
            FinalPassJob(meeting, kStart, TranscriptLanguage::en, FinalModel::turbo, std::nullopt, false),
            FinalPassState::running(FinalPassStage::transcribing(0.42))};
        pass.transcribingSince = kStart.addSecs(3600 - 300);
        finals.setPasses({pass});
    }
    // Goes through the menu's own action, so the sheet comes up in the same way as for a user.
    if (render.removing)
        page->menu(QStringLiteral("removeAudio"));
    if (render.compressing) {
        // Two recordings are asked for at once to show one running and one waiting. The second
        // exists as a name only: nothing is written for it, and its turn never comes.
        recordings.compress({meeting, MeetingFiles(folder, QStringLiteral("2026-01-15_0900_Standup"))});
        if (!waitUntil([&] { return recordings.compressing() && recordings.progress() > 0; }))
            return {};
    }
    // Where the page offers no transcript to correct, this step is skipped and the render goes on.
    if (render.correcting && page->correctable()) {
        CorrectableTranscript& transcript = *page->correctable();
        transcript.chooseNew(0, QStringLiteral("Anna Nowak"));
        transcript.chooseNew(2, QStringLiteral("Piotr Zieliński"));
        transcript.chooseNew(3, QStringLiteral("Anna Nowak"));
    }
    if (render.naming && page->correctable()) {
        // The third voice's name is being typed.
        page->correctable()->openNaming(3);
        // The 3 above is a voice id, not a line number. The form exists only after openNaming.
        if (NameVoiceForm* form = page->correctable()->nameForm()) {
            form->setName(QStringLiteral("Piotr"));
            form->setRemember(true);
        }
    }
    // Here the 3 is a line, the last one. It is first set to nobody, so the picker opens over a
    // line without a person.
    if (render.picking && page->correctable()) {
        page->correctable()->chooseNobody(3);
        page->correctable()->openChooser(3, false);
    }

    // Created after all staging, so the QML binds at once to the finished state. The image
    // provider and the initial properties must be in place before load(), which already creates
    // the items that use them. The engine takes ownership of the provider.
    QQmlApplicationEngine engine;
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    engine.setInitialProperties({{QStringLiteral("env"), QVariant::fromValue(&environment)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return {};
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return {};
    // The grab is thrown away: it forces a layout and a frame at the new size, so that inspect and
    // the final grab see the resized window settled.
    if (render.size) {
        window->resize(*render.size);
        (void)window->grabWindow();
    }
    QCoreApplication::processEvents();
    if (render.switching) {
        // The shown sheet hands over to the next one; closing the first must not answer the second.
        page->audioSheet()->compressInstead();
        QCoreApplication::processEvents();
        // Guards against the closing of the first sheet taking the second with it: the sheet must
        // still be there after the events have run, and be the compression one.
        if (!page->audioSheet() || page->audioSheet()->kind() != QLatin1String("compress"))
            return {};
    }
    // Runs after pending events and while the window is still open, so items can be measured as
    // they will be grabbed.
    if (render.inspect)
        render.inspect(*window);
    QImage image = window->grabWindow();
    window->close();
    return image;
}

class MeetingPageRender : public ::testing::Test {
protected:
    // The interface texts are shared by the whole process; removing them keeps one test's language
    // out of the next.
    void TearDown() override { removeInterfaceTexts(); }
};

TEST_F(MeetingPageRender, AMeetingWithTranscriptsAndAnInterruptedOneInEachLanguage)
{
    // The rows without field names fill Render in order: "meeting-picking" sets interrupted false,
    // correcting false, voices true, naming false, picking true.
    const Render renders[] = {{"meeting"}, {"meeting-interrupted", true}, {"meeting-correcting", false, true},
                              {"meeting-voices", false, false, true},
                              {"meeting-naming", false, false, true, true},
                              {"meeting-picking", false, false, true, false, true},
                              {.name = "meeting-final-pass", .finalPass = true},
                              {.name = "meeting-removing", .removing = true},
                              {.name = "meeting-compress-instead", .removing = true, .switching = true},
                              {.name = "meeting-compressing", .compressing = true},
                              {.name = "meeting-files-menu", .filesMenu = true},
                              {.name = "meeting-no-speech", .noSpeech = true}};
    const QString folder = QDir::tempPath() + QStringLiteral("/vesmar-renders");
    QDir().mkpath(folder);
    // Twelve pictures for each language, named by render and language, such as
    // meeting-voices-en.png; a later run writes over them.
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        for (const Render& render : renders) {
            const QImage image = renderMeetingPage(render);
            ASSERT_FALSE(image.isNull()) << render.name;
            image.save(folder + QStringLiteral("/%1-%2.png").arg(render.name, rawValue(language)));
        }
    }
}

// Every entry of the files menu shows its text, inside the window; the dividers show none.
TEST_F(MeetingPageRender, TheFilesMenuShowsEachEntryInsideTheWindow)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    QStringList shown;
    // Kept apart from the list of texts, so that a menu that never opened is told from one whose
    // entries have no text.
    bool opened = false;
    Render render{.name = "meeting-files-menu", .filesMenu = true};
    render.inspect = [&](QQuickWindow& window) {
        QList<QQuickItem*> items;
        // Walks the visual tree parent first, in child order, so the texts are gathered in the
        // order of the entries and can be compared as a list. Children of a hidden item are still
        // visited.
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->inherits("QQuickMenuItem") && item->isVisible())
                items.append(item);
            for (QQuickItem* child : item->childItems())
                collect(child);
        };
        // A closed menu's entries are not in the window at all.
        collect(window.contentItem());
        opened = !items.isEmpty();
        const QRectF inside(0, 0, window.width(), window.height());
        for (QQuickItem* item : items) {
            const QString text = item->property("text").toString();
            // Entries sit at different depths, so each is mapped from its own coordinates to the
            // scene's, which are the window's. This comes before the test for an empty text, so
            // dividers must lie inside too.
            const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_TRUE(inside.contains(place)) << text.toStdString();
            auto* content = item->property("contentItem").value<QQuickItem*>();
            if (text.isEmpty())
                continue;
            // The entry's own text, drawn: its content is as wide as the text needs.
            EXPECT_TRUE(content && content->implicitWidth() > 0) << text.toStdString();
            shown.append(text);
        }
    };
    // The inspection runs inside this call; the checks after it mean something only once a picture
    // has come back.
    ASSERT_FALSE(renderMeetingPage(render).isNull());
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown, QStringList({localizedText("files.showInFinder"), localizedText("page.deleteRecording"),
                                  localizedText("page.compressAAC"), localizedText("page.deleteMeeting")}));
}

// A title longer than a line of its page shows its start at rest, in the smallest window and a
// large one: a title set from outside left a one-line field scrolled to its end.
TEST_F(MeetingPageRender, ALongTitleShowsItsStartAtRest)
{
    const QString title = QStringLiteral("Quarterly planning with the design, research and platform teams about the spring release");
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        switchInterfaceLanguage(language);
        for (const QSize size : {QSize(760, 460), QSize(1600, 1000)}) {
            SCOPED_TRACE(rawValue(language).toStdString() + " " + std::to_string(size.width()));
            // Empty means that no field with this title was found, which is not the same as a
            // field whose text starts at 0.
            std::optional<double> start;
            double padding = 0;
            bool longer = false;
            Render render{.name = "meeting-long-title", .title = title, .size = size};
            render.inspect = [&](QQuickWindow& window) {
                QQuickItem* field = nullptr;
                // Accepts the one-line and the multi-line kind of field, so the test holds
                // whichever the page uses. Matching the whole text as well keeps other fields out.
                std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
                    if (item->isVisible() && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
                        && item->property("text") == title)
                        field = item;
                    for (QQuickItem* child : item->childItems())
                        find(child);
                };
                find(window.contentItem());
                if (!field)
                    return;
                QRectF place;
                // The rectangle before the first character. In a field scrolled to its end it lies
                // left of the field, with a negative x.
                QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, place), Q_ARG(int, 0));
                start = place.x();
                // A field's rectangles stand in its padding, or not, by its kind.
                padding = field->property("leftPadding").toDouble();
                // A one-line field overflows by its content width, a wrapping one by its number of
                // lines. A field without a lineCount property reads as 0 there, so the second test
                // doesn't count for it.
                longer = field->property("contentWidth").toDouble() > field->width()
                         || field->property("lineCount").toInt() > 1;
            };
            const QImage image = renderMeetingPage(render);
            ASSERT_FALSE(image.isNull());
            // Saved before the title is checked, so there is a picture to look at when a check
            // fails.
            image.save(QDir::tempPath() + QStringLiteral("/vesmar-renders/meeting-long-title-%1-%2.png").arg(rawValue(language)).arg(size.width()));
            ASSERT_TRUE(start.has_value()) << "no title field";
            // With a padding of 6, a start of 0 or 6 passes and one of -120 fails. Half a pixel on
            // both sides allows for rounding.
            EXPECT_GE(*start, -0.5) << "the title's first letter is scrolled out of the field";
            EXPECT_LE(*start, padding + 0.5) << "the title does not start at the field's start";
            // Shows that the title really is too long in the small window; if it fitted, the
            // checks above would pass without proving anything. In the large window it may fit.
            if (size.width() == 760) {
                EXPECT_TRUE(longer) << "the title fits a line here";
            }
        }
    }
}

} // namespace
} // namespace vesmar
