#pragma once

// The real main window offscreen over the application's own composition, for tests that go
// through the window as a person does: the sidebar, the recorder and import pages, a meeting whose
// final transcript has two voices and an extracts tab, the settings window, and quitting.
#include "ComposedApp.h"
#include "RenderSupport.h"
#include "WindowCheck.h"

#include "audio/AudioPlayback.h"
#include "knowledgebase/MeetingFixtures.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingTestFiles.h"
#include "pages/meeting/MeetingPages.h"
#include "pages/settings/GeneralPanePresenter.h"
#include "settings/AppSettings.h"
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
#include <optional>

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

// The first visible field or editor under root that holds the text.
inline QQuickItem* findField(QQuickItem* root, const QString& text)
{
    QQuickItem* field = findVisible(root, "QQuickTextInput", "text", text);
    return field ? field : findVisible(root, "QQuickTextEdit", "text", text);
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

// What a test changes of the application before its window shows.
struct WholeWindowSetUp {
    // The engine before the window loads (import paths, interceptors).
    std::function<void(QQmlEngine&)> engine;
    // More of the platform, before the services are made.
    std::function<void(AppPlatform&)> platform;
    // The application's files, before it starts.
    std::function<void(ComposedApp&)> start;
};

struct WholeWindow {
    static inline const QDateTime kStart{QDate(2026, 1, 14), QTime(14, 0), Qt::UTC};

    WholeWindowSetUp setUp;
    // The voices' engine answers as scripted and the player stands where it is put.
    std::shared_ptr<ScriptedSpeakerEngine> speakerEngine = std::make_shared<ScriptedSpeakerEngine>();
    std::shared_ptr<StandingPlayback> playback = std::make_shared<StandingPlayback>();
    ComposedApp app{[this](AppPlatform& platform) {
        platform.speakerEngine = speakerEngine;
        platform.playback = [this](const QString&) -> std::expected<std::shared_ptr<AudioPlayback>, AudioPlaybackError> {
            return playback;
        };
        if (setUp.platform)
            setUp.platform(platform);
    }};
    AppComposition& composition = *app.composition;
    AppSettings& settings = app.settings();
    MeetingLibrary& library = app.services->library();
    MainWindowPresenter& mainWindow = composition.mainWindow();
    SidebarPresenter& sidebar = composition.sidebar();
    RecorderPagePresenter& recorderPage = *composition.environment().recorderPage;
    ImportPagePresenter& importPage = composition.importPage();
    MeetingPages& pages = composition.meetingPages();
    SettingsWindowPresenter& settingsWindow = composition.settingsWindow();
    // The settings window's chooser, as its view reads it.
    MeetingsFolderChooser& folderChooser = *qobject_cast<MeetingsFolderChooser*>(
        settingsWindow.general()->property("folderChooser").value<QObject*>());
    QuitFlow& quit = composition.quitFlow();
    // The times the application asked to end.
    int& quits = app.exits;
    QString folder = app.meetingsFolder();
    // Written before the meeting list first loads.
    MeetingFiles meeting = prepareFolder(folder);
    std::optional<MainWindowShown> shown;
    QQuickWindow* window = nullptr;

    // prepare: changes the engine before the window loads (import paths).
    explicit WholeWindow(const std::function<void(QQmlEngine&)>& prepare = {})
        : WholeWindow(WholeWindowSetUp{.engine = prepare})
    {
    }
    explicit WholeWindow(WholeWindowSetUp changes)
        : setUp(std::move(changes))
    {
        EXPECT_FALSE(library.hasLoaded()) << "the meeting list loaded before its meeting was written";
        if (setUp.start)
            setUp.start(app);
        // As the application starts: the composition's start-up work, then the window.
        composition.start();
        shown.emplace(composition, setUp.engine);
        window = shown->window();
        EXPECT_TRUE(window) << "the main window did not load";
        EXPECT_TRUE(waitUntil([&] { return library.hasLoaded(); }));
        if (window) {
            // The frame fits the window to the small offscreen screen; a person widens it to
            // see the transcript's lines below the meeting's notices.
            window->resize(900, 640);
            window->requestActivate();
            settle();
        }
    }
    ~WholeWindow()
    {
        if (auto* opened = window ? window->property("settingsWindow").value<QQuickWindow*>() : nullptr)
            delete opened;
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
    void settle() { shown->settle(); }

    // The settings window as the application opens it, on a pane.
    QQuickWindow* openSettings(SettingsPaneSelection::Pane pane)
    {
        settingsWindow.pane()->select(pane);
        QMetaObject::invokeMethod(window, "openSettings");
        auto* opened = window->property("settingsWindow").value<QQuickWindow*>();
        EXPECT_TRUE(opened) << "the settings window did not open";
        if (!opened)
            return nullptr;
        // A person works in the window they opened.
        opened->requestActivate();
        EXPECT_TRUE(waitUntil([&] { return opened->isActive(); }));
        settleForCheck(*opened);
        return opened;
    }

    // The window at a size a person gives it.
    void resize(QSize size)
    {
        window->resize(size);
        settle();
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

    // The pointer comes to rest over an item.
    void hover(QQuickItem* item)
    {
        QTest::mouseMove(window, centreOf(item));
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
