/*
 * Turns each step into a fresh set of presenters on the stage's shared models and one QML window
 * that draws them, placed far off the screen. show either hands back the kept main window or has
 * makeShot build a new shot, hides the earlier windows and stores the new one as main_ or other_,
 * so a sheet shot leaves the last main shot alive. Views reach the presenters through plain
 * pointers, which is why a shot owns them all and drops its window first. The two functions at the
 * end find the live-text scroller in such a window and measure how far it is from its end.
 */
#include "Screenshots/ScreenshotWindows.h"

#include "Screenshots/ExtractsShots.h"
#include "Screenshots/PlaybackStub.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/SettingsShot.h"
#include "Screenshots/SheetShots.h"

#include "app/IconProvider.h"
#include "app/MainWindowPresenter.h"
#include "app/OfflineNetworkAccess.h"
#include "app/QuitFlow.h"
#include "app/RecorderModelAdapter.h"
#include "app/ViewEnvironment.h"
#include "extracts/ExtractsQueue.h"
#include "importing/AudioImporter.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "pages/recorder/RecorderPagePresenter.h"
#include "settings/AppSettings.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>

namespace vesmar::Screenshots {

// One shot's presenters and window; the window goes first, before what its views read.
struct ScreenshotWindows::Shot {
    // Members go in reverse order, so the sidebar and the meeting pages, both built on this
    // presenter, are gone before it is.
    std::unique_ptr<MainWindowPresenter> mainWindow;
    std::unique_ptr<MeetingPages> meetingPages;
    std::unique_ptr<ImportPagePresenter> importPage;
    std::unique_ptr<RecordingsPagePresenter> recordingsPage;
    std::unique_ptr<RecorderPagePresenter> recorderPage;
    std::unique_ptr<SidebarPresenter> sidebar;
    std::unique_ptr<QuitFlow> quitFlow;
    // Filled with plain pointers to the presenters above; it must not be used once they are gone.
    std::unique_ptr<ViewEnvironment> environment;
    std::unique_ptr<SettingsShot> settingsWindow;
    // The presenter of a sheet shot.
    std::unique_ptr<QObject> sheet;
    std::unique_ptr<QQuickWindow> window;

    // As the last member the window would go first anyway; the explicit reset keeps that order
    // even if a member is added after it.
    ~Shot() { window.reset(); }
};

namespace {

// What the sheet host draws for a window other than the main one.
QString sheetKind(Window window)
{
    switch (window) {
    case Window::consent:
        return QStringLiteral("consent");
    case Window::interrupted:
        return QStringLiteral("interrupted");
    case Window::importSheet:
        return QStringLiteral("importSheet");
    case Window::sendWarning:
        return QStringLiteral("sendWarning");
    case Window::addServer:
        return QStringLiteral("addServer");
    case Window::serverModels:
        return QStringLiteral("serverModels");
    case Window::languageModels:
        return QStringLiteral("languageModels");
    case Window::ollamaOffer:
        return QStringLiteral("ollamaOffer");
    case Window::removalQuestion:
        return QStringLiteral("removalQuestion");
    case Window::newExtract:
        return QStringLiteral("newExtract");
    case Window::deleteSheet:
        return QStringLiteral("deleteSheet");
    case Window::knowledgeBaseConnect:
        return QStringLiteral("knowledgeBaseConnect");
    case Window::audioSheet:
        return QStringLiteral("audioSheet");
    case Window::speakersSheet:
        return QStringLiteral("speakersSheet");
    case Window::nameVoice:
        return QStringLiteral("nameVoice");
    case Window::segmentPerson:
        return QStringLiteral("segmentPerson");
    case Window::settings:
    case Window::privacySettings:
    case Window::privacySettingsLimited:
    case Window::modelsSettings:
    case Window::knowledgeBaseSettings:
        return QStringLiteral("pane");
    // Reached by every window without a case above, the main one included.
    default:
        return QStringLiteral("sheet");
    }
}

// What the application gives its own engine, so the shots show what the application does.
void prepareEngine(QQmlEngine& engine)
{
    installOfflineNetworkAccess(engine);
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
}

} // namespace

ScreenshotWindows::ScreenshotWindows(Stage& stage)
    : stage_(stage)
{
    // Done once, before the first view is loaded, since all shots share this engine.
    prepareEngine(engine_);
}

ScreenshotWindows::~ScreenshotWindows()
{
    // Both shots hold windows made by engine_, so they have to go while the engine still lives.
    other_.reset();
    main_.reset();
}

QQuickWindow* ScreenshotWindows::mainWindow() const
{
    return main_ ? main_->window.get() : nullptr;
}

void ScreenshotWindows::closeAll()
{
    // Either shot may still be null. Only the windows are hidden; the shots and their presenters
    // stay, so the main view can be kept for a later step.
    for (Shot* shot : {main_.get(), other_.get()})
        if (shot && shot->window)
            shot->window->hide();
}

std::expected<QQuickWindow*, ScreenshotFailure> ScreenshotWindows::show(const Step& step)
{
    // A kept view comes back as it is: nothing is rebuilt, so the step's selection and previews
    // are not applied to it.
    if (step.window == Window::main && step.keepsView) {
        if (!main_)
            return unexpected(QStringLiteral("no view to keep"));
        return main_->window.get();
    }
    // Built before the old shots are touched: when it fails, main_, other_ and their windows stay
    // as they were.
    auto shot = makeShot(step);
    if (!shot)
        return std::unexpected(shot.error());
    // Taken before the shot is moved away. Moving the owning pointer does not move the window, so
    // this address stays good.
    QQuickWindow* window = (*shot)->window.get();
    // The new shot is in neither slot yet, so its window, already shown by makeShot, is not hidden
    // with the others.
    closeAll();
    // The assignment destroys the slot's previous shot, so a window pointer returned earlier for
    // the same slot is dead from here on.
    if (step.window == Window::main)
        main_ = std::move(*shot);
    else
        other_ = std::move(*shot);
    return window;
}

// Works in a fixed order: presenters first, then the environment that points to them, then the
// choice of view, and the window last. An early return drops the half-built shot with all it owns.
std::expected<std::unique_ptr<ScreenshotWindows::Shot>, ScreenshotFailure> ScreenshotWindows::makeShot(const Step& step)
{
    auto shot = std::make_unique<Shot>();
    Recorder& recorder = *stage_.recorder;
    AppSettings& settings = *stage_.settings;
    shot->mainWindow = std::make_unique<MainWindowPresenter>(recorder, settings, *stage_.library, stage_.afternoonClock,
                                                             QTimeZone::systemTimeZone(),
                                                             MainWindowPresenter::Services{.revealFiles = [](const QStringList&, std::function<void()>) {},
                                                                                           .finals = stage_.finals.get(),
                                                                                           .titles = stage_.titles.get(),
                                                                                           .recordings = stage_.recordings.get()});
    // Set before the sidebar and the meeting pages are built on this presenter.
    shot->mainWindow->select(step.selection);
    // The rows draw the selected look themselves: a still picture has no focus to show it.
    shot->sidebar = std::make_unique<SidebarPresenter>(*shot->mainWindow, recorder, settings, *stage_.library,
                                                       QTimeZone::systemTimeZone(),
                                                       SidebarPresenter::Services{.finals = stage_.finals.get(),
                                                                                  .importer = stage_.importer.get(),
                                                                                  .recordings = stage_.recordings.get(),
                                                                                  .notifier = stage_.notifier.get()},
                                                       PageEnvironment{.drawsOwnSelection = true});
    // The actions are inert: start and revealFiles do nothing, and openSoundSettings reports
    // success without opening anything. importRunning asks the importer at each call, through
    // this, so the shot must not outlive the ScreenshotWindows that owns it.
    shot->recorderPage = std::make_unique<RecorderPagePresenter>(
        recorder, settings, RecorderPagePresenter::Actions{.start = [] {}, .revealFiles = [](const QStringList&, std::function<void()>) {},
                                                           .openSoundSettings = [] { return true; }, .importRunning = [this] { return stage_.importer->isRunning(); }},
        stage_.finals.get());
    shot->importPage = std::make_unique<ImportPagePresenter>(*stage_.importer, recorder, settings, stage_.afternoonClock,
                                                             QTimeZone::systemTimeZone(), ImportPagePresenter::Actions{},
                                                             stage_.finals.get());
    shot->recordingsPage = std::make_unique<RecordingsPagePresenter>(
        *stage_.recordings, *stage_.library, settings, recorder, stage_.finals.get(), QTimeZone::systemTimeZone(),
        RecordingsPagePresenter::Actions{.revealFiles = [](const QStringList&, std::function<void()>) {}, .now = [this] { return stage_.afternoon; }},
        stage_.recordingsStart.value_or(RecordingsPagePresenter::Start{}));
    // The draft goes to the import page's presenter, which the view reaches through env. For any
    // other window a draft on the stage is left alone.
    if (step.window == Window::importSheet && stage_.importDraft)
        shot->importPage->showDraft(*stage_.importDraft);
    // False without a correction, so the stub player is then told that playing works.
    const bool playFails = step.correction && step.correction->playFails;
    PageEnvironment pages{.openAudioPlayback = StubPlayback::opener(*stage_.coding, step.recordingLength, !playFails),
                          .knowledgeBase = stage_.knowledgeBase.get(),
                          .filesMenuShown = step.filesMenu};
    // The previews get shared objects of their own, so the views do not need the step after show
    // has returned.
    if (step.correction)
        pages.correctionPreview = std::make_shared<const CorrectionPreview>(*step.correction);
    if (step.extracts)
        pages.extractsPreview = std::make_shared<const ExtractsPreview>(*step.extracts);
    // The last field to fill: the lambda below copies pages, so a field set after it would reach
    // the environment but not the meeting pages.
    pages.speakers = stage_.speakers.get();
    shot->meetingPages = std::make_unique<MeetingPages>(*shot->mainWindow, *stage_.library, [this, pages] {
        // Put together anew at each call: the stage's pointers are read then, while pages is the
        // copy made above. systemPlayback dereferences openAudioPlayback, which therefore has to
        // be set.
        return MeetingPagePresenter::Services{.recorder = *stage_.recorder, .settings = *stage_.settings,
                                              .titles = stage_.titles.get(), .finals = stage_.finals.get(),
                                              .extracts = stage_.extracts.get(),
                                              .recordings = stage_.recordings.get(),
                                              .environment = pages,
                                              .systemPlayback = *pages.openAudioPlayback,
                                              .extractsPanel = extractsPanelServices(stage_)};
    });
    // The callback is empty, so going through the quit flow does not end the run.
    shot->quitFlow = std::make_unique<QuitFlow>(recorder, [] {});
    shot->environment = std::make_unique<ViewEnvironment>();
    shot->environment->mainWindow = shot->mainWindow.get();
    shot->environment->recorderPage = shot->recorderPage.get();
    shot->environment->sidebar = shot->sidebar.get();
    shot->environment->quitFlow = shot->quitFlow.get();
    shot->environment->meetingPages = shot->meetingPages.get();
    shot->environment->importPage = shot->importPage.get();
    shot->environment->recordingsPage = shot->recordingsPage.get();
    shot->environment->pages = pages;

    QVariantMap properties{{QStringLiteral("env"), QVariant::fromValue(shot->environment.get())}};
    QUrl view(QStringLiteral("qrc:/qt/qml/Vesmar/qml/Main.qml"));
    // An assignment, not a comparison: make returns null for a window that is no settings pane,
    // and the next branch is tried. For a pane the properties are replaced whole, so that view
    // gets no env.
    if ((shot->settingsWindow = SettingsShot::make(stage_, step.window))) {
        view = QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/SettingsWindow.qml"));
        properties = shot->settingsWindow->viewProperties();
    } else if (step.window != Window::main) {
        view = QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/ScreenshotSheet.qml"));
        properties.insert(QStringLiteral("kind"), sheetKind(step.window));
        properties.insert(QStringLiteral("windowName"), windowName(step.window));
        // A new extract also depends on the step's language, so it has its own maker; the other
        // sheets need only the stage and the window.
        auto sheet = step.window == Window::newExtract ? makeNewExtractSheet(stage_, step.language)
                                                       : makeSheet(stage_, step.window);
        if (!sheet)
            return std::unexpected(sheet.error());
        // The shot takes the sheet before the view gets its plain pointer, so the sheet outlives
        // the window.
        shot->sheet = std::move(*sheet);
        properties.insert(QStringLiteral("sheet"), QVariant::fromValue(shot->sheet.get()));
    }
    // A qrc address is loaded within the constructor, so the component is either ready or failed
    // on the next line.
    QQmlComponent component(&engine_, view);
    // Initial properties are in place before the view's bindings first run, so they never see a
    // missing env or sheet.
    QObject* made = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto* window = qobject_cast<QQuickWindow*>(made);
    // Covers both a component that made nothing and a root object that is no window; deleting a
    // null pointer is harmless.
    if (!window) {
        delete made;
        return unexpected(QStringLiteral("the view of ") + windowName(step.window)
                          + QStringLiteral(" cannot be made: ") + component.errorString().trimmed());
    }
    shot->window.reset(window);
    // Off every screen a desktop could show, should the platform have one.
    window->setPosition(-10000, -10000);
    // Shown only after the move, so it does not first appear at a default position.
    window->show();
    return shot;
}

namespace {

// The first visible item under item, depth first, whose QML type is named so.
QQuickItem* firstOfType(QQuickItem* item, const QString& type)
{
    // An invisible item ends the search in its whole branch, so a box on a hidden page is not
    // found.
    if (!item->isVisible())
        return nullptr;
    // A type defined in QML has a class name like TranscriptBox_QMLTYPE_12. The underscore in the
    // prefix keeps out longer names such as TranscriptBoxHeader_QMLTYPE_7.
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(type + QLatin1Char('_')))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = firstOfType(child, type))
            return found;
    return nullptr;
}

} // namespace

QQuickItem* transcriptScrollView(QQuickWindow* window)
{
    if (!window || !window->contentItem())
        return nullptr;
    // The page around it scrolls too, where the window is short.
    QQuickItem* box = firstOfType(window->contentItem(), QStringLiteral("TranscriptBox"));
    if (!box)
        return nullptr;
    // Looks at direct children only and takes the first match. The check by class name also
    // accepts types derived from the flickable, such as a list view.
    for (QQuickItem* child : box->childItems())
        if (child->inherits("QQuickFlickable"))
            return child;
    return nullptr;
}

double scrollOffset(const QQuickItem* scroller)
{
    // With content 900 high, contentY 300 and a view 400 high the result is 900 - 700 = 200; at
    // contentY 500 it is 0. Content shorter than the view gives a negative number. The scroller
    // must not be null, though transcriptScrollView may return null.
    const double contentHeight = scroller->property("contentHeight").toDouble();
    const double contentY = scroller->property("contentY").toDouble();
    return contentHeight - (contentY + scroller->height());
}

} // namespace vesmar::Screenshots
