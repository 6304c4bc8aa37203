#pragma once

// The real main window offscreen with real presenters around it, for tests that go through
// the window as a person does: the sidebar, the recorder and import pages, a meeting whose
// final transcript has two voices and an extracts tab, the settings window, and quitting.
#include "ExtractsFixture.h"
#include "PresenterFixture.h"
#include "RenderSupport.h"

#include "app/IconProvider.h"
#include "app/MainWindowPresenter.h"
#include "app/OfflineNetworkAccess.h"
#include "app/QuitFlow.h"
#include "app/ViewEnvironment.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "importing/AudioImporter.h"
#include "knowledgebase/MeetingFixtures.h"
#include "meetings/MeetingTestFiles.h"
#include "meetings/MeetingTitleEditor.h"
#include "pages/import/ImportPagePresenter.h"
#include "pages/meeting/MeetingPages.h"
#include "pages/recorder/RecorderPagePresenter.h"
#include "pages/settings/GeneralPanePresenter.h"
#include "pages/settings/PrivacyPanePresenter.h"
#include "pages/settings/SettingsWindowPresenter.h"
#include "pages/shared/MeetingsFolderChooser.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "speakers/RememberedVoices.h"
#include "speakers/ScriptedSpeakerEngine.h"
#include "speakers/SpeakersModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace vesmar::test {

// Five lines of two voices: Anna, an unnamed voice twice, Anna, the unnamed voice.
inline const QList<Segment> kWindowLines{{1, 5, QStringLiteral("Good morning, everyone.")},
                                         {6, 10, QStringLiteral("The build for Friday is ready.")},
                                         {11, 15, QStringLiteral("Two bugs are still open.")},
                                         {16, 20, QStringLiteral("I take the first one.")},
                                         {21, 25, QStringLiteral("Then we ship on Friday.")}};

inline QJsonObject twoVoices(const QDateTime& createdAt)
{
    MeetingSpeakers speakers;
    speakers.model = SpeakersModel::defaultModelRecord();
    speakers.createdAt = createdAt;
    speakers.voices = {{.id = 1, .name = QStringLiteral("Anna Nowak")}, {.id = 2}};
    speakers.turns = {{1, 5, 1}, {6, 15, 2}, {16, 20, 1}, {21, 25, 2}};
    return speakers.toJson();
}

// The first visible item of a class (C++ or QML) whose property has a value, depth first;
// an invalid value matches any.
inline QQuickItem* findVisible(QQuickItem* item, const char* className, const char* property = nullptr,
                               const QVariant& value = {})
{
    if (!item->isVisible())
        return nullptr;
    const bool ofClass = item->inherits(className)
                         || QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(className));
    if (ofClass && (!property || !value.isValid() || item->property(property) == value))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findVisible(child, className, property, value))
            return found;
    return nullptr;
}

// The objects of a class (C++ or QML) in a window: in its object tree, or under items that a
// loader or a repeater made, whose objects hang from the items alone.
inline QList<QObject*> objectsOf(QQuickWindow* window, const char* className)
{
    QSet<QObject*> found;
    const auto take = [&](QObject* root) {
        for (QObject* child : root->findChildren<QObject*>())
            if (child->inherits(className)
                || QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String(className)))
                found.insert(child);
    };
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        take(item);
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    take(window);
    walk(window->contentItem());
    return found.values();
}

// The centre of an item in the window's coordinates.
inline QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A player that stands where it is put.
class StandingPlayback final : public AudioPlayback {
public:
    double position = 0;
    bool playing = false;
    double duration() const override { return 26; }
    double currentTime() const override { return position; }
    void setCurrentTime(double seconds) override { position = seconds; }
    bool isPlaying() const override { return playing; }
    float rate() const override { return 1; }
    void setRate(float) override {}
    bool play() override { return playing = true; }
    void pause() override { playing = false; }
};

struct WholeWindow {
    static inline const QDateTime kStart{QDate(2026, 1, 14), QTime(14, 0), Qt::UTC};

    Extracts extracts; // its settings and library are the window's
    AppSettings& settings = extracts.services.settings;
    MeetingLibrary& library = extracts.services.library;
    QString folder = settings.currentMeetingsFolder().url;
    MeetingFiles meeting = prepareFolder(folder);
    StubRecorder recorder;
    bool idle = (recorder.state = idleState(), true);
    MainWindowPresenter mainWindow{recorder, settings, library, extracts.services.clock, QTimeZone::utc(), {}};
    SidebarPresenter sidebar{mainWindow, recorder, settings, library, QTimeZone::utc(), {}};
    RecorderPagePresenter recorderPage{recorder, settings, {}};
    FFmpegAudioCoding coding;
    AudioImporter importer{[this] {
        AudioImporter::Services s;
        s.meetingsFolder = [this] { return settings.currentMeetingsFolder(); };
        s.decoder.coding = &coding;
        s.zone = QTimeZone::utc();
        return s;
    }()};
    ImportPagePresenter importPage{importer, recorder, settings, Clock::system(), QTimeZone::utc(), {}};
    int quits = 0;
    QuitFlow quit{recorder, [this] { ++quits; }};
    MeetingsFolderChooser folderChooser{settings, recorder, [] { return false; }};
    SettingsPaneSelection selection;
    GeneralPanePresenter general{settings, recorder, nullptr, nullptr, InterfaceLanguage::en,
                                 GeneralPanePresenter::Services{.changeFolder = [this] { folderChooser.open(); },
                                                                .folderChooser = &folderChooser}};
    PrivacyPanePresenter privacy{settings, recorder, nullptr};
    SettingsWindowPresenter settingsWindow{selection, general, privacy};
    QTemporaryDir state;
    ScriptedSpeakerEngine speakerEngine;
    RememberedVoices remembered{state.path() + QStringLiteral("/voices.json")};
    SpeakersModel speakers{speakerEngine, remembered, nullptr, extracts.services.clock};
    std::shared_ptr<StandingPlayback> playback = std::make_shared<StandingPlayback>();
    TitleRecorder titleRecorder;
    TitleFinals titleFinals;
    MeetingTitleEditor titles{titleRecorder, titleFinals, nullptr};
    MeetingPages pages{mainWindow, library, [this] {
        MeetingPagePresenter::Services page{.recorder = recorder, .settings = settings, .titles = &titles,
                                            .zone = QTimeZone::utc()};
        page.environment.speakers = &speakers;
        page.environment.openAudioPlayback = [this](const QString&)
            -> std::expected<std::shared_ptr<AudioPlayback>, AudioPlaybackError> { return playback; };
        page.extractsPanel = [this](std::function<void(double)> playFrom) {
            ExtractsStore store;
            store.zone = QTimeZone::utc();
            return ExtractsPanel::Services{*extracts.queue, settings, store, {}, std::move(playFrom), {}};
        };
        return page;
    }};
    ViewEnvironment environment;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;

    // prepare: changes the engine before the window loads (import paths).
    explicit WholeWindow(const std::function<void(QQmlEngine&)>& prepare = {})
    {
        environment.mainWindow = &mainWindow;
        environment.sidebar = &sidebar;
        environment.recorderPage = &recorderPage;
        environment.importPage = &importPage;
        environment.quitFlow = &quit;
        environment.meetingPages = &pages;
        environment.settingsPane = &selection;
        environment.settings = &settingsWindow;
        mainWindow.shown();
        EXPECT_TRUE(waitUntil([&] { return library.hasLoaded(); }));
        installOfflineNetworkAccess(engine);
        if (prepare)
            prepare(engine);
        engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
        engine.setInitialProperties({{QStringLiteral("env"), QVariant::fromValue(&environment)}});
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/Main.qml")));
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        EXPECT_TRUE(window) << "the main window did not load";
        if (window) {
            window->requestActivate();
            settle();
        }
    }
    ~WholeWindow()
    {
        if (auto* opened = window ? window->property("settingsWindow").value<QQuickWindow*>() : nullptr)
            delete opened;
        if (window)
            window->close();
    }

    static MeetingFiles prepareFolder(const QString& folder)
    {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const MeetingFiles files = MeetingFiles::makeNew(folder, kStart, QStringLiteral("Release planning"), QTimeZone::utc());
        writeFile(files.audio(), appWav(16000 * 26));
        QJsonObject object = meetingWithFinal(kWindowLines, QStringLiteral("Release planning"), kStart.toString(Qt::ISODate));
        object.insert("audioFile", QString(files.stem() + ".wav"));
        object.insert("speakers", twoVoices(kStart.addSecs(3600)));
        writeMeeting(files, object);
        return files;
    }

    // Lets the window lay itself out and draw once.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        (void)window->grabWindow();
        QCoreApplication::processEvents();
    }

    // Selects the meeting and waits for its page to read the transcripts.
    MeetingPagePresenter* openMeeting(const MeetingFiles& files)
    {
        mainWindow.selectKey(QStringLiteral("meeting:") + files.stem());
        MeetingPagePresenter* page = pages.page();
        EXPECT_TRUE(page) << "no page for the meeting";
        if (!page || !waitUntil([&] { return page->correctable() != nullptr; }))
            return nullptr;
        settle();
        return page;
    }

    // Selects the meeting and shows its final transcript, which a person may correct.
    CorrectableTranscript* openFinal(const MeetingFiles& files)
    {
        MeetingPagePresenter* page = openMeeting(files);
        if (!page)
            return nullptr;
        page->setTabName(QStringLiteral("final"));
        settle();
        return page->correctable();
    }

    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(window, button, {}, centreOf(item));
        settle();
    }

    void press(const QKeySequence& keys)
    {
        for (int i = 0; i < keys.count(); ++i)
            QTest::keyClick(window, keys[i].key(), keys[i].keyboardModifiers());
        settle();
    }

    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        settle();
    }
};

} // namespace vesmar::test
