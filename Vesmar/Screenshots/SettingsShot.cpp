#include "Screenshots/SettingsShot.h"

#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/KnowledgeBaseStubs.h"
#include "Screenshots/ServerStubs.h"
#include "Screenshots/StageHelpers.h"

#include "app/RecorderModelAdapter.h"
#include "importing/AudioImporter.h"
#include "pages/settings/SettingsWindowPresenter.h"
#include "pages/shared/MeetingsFolderChooser.h"
#include "settings/ServerKeyStore.h"
#include "texts/Texts.h"

#include <QUrl>

namespace vesmar::Screenshots {

// In the order the application makes them; they go in reverse, the window's presenter first.
struct SettingsShot::Parts {
    // The settings the models pane shows in place of the stage's, kept while it lives.
    std::shared_ptr<AppSettings> paneSettings;
    SettingsPaneSelection pane;
    std::unique_ptr<MeetingsFolderChooser> folderChooser;
    std::unique_ptr<GeneralPanePresenter> general;
    std::unique_ptr<PrivacyPanePresenter> privacy;
    std::unique_ptr<ModelsPanePresenter> models;
    std::unique_ptr<KnowledgeBasePanePresenter> knowledgeBase;
    std::unique_ptr<SettingsWindowPresenter> window;
    // 0: the pane at its full height.
    int maxPaneHeight = 0;
};

namespace {

std::optional<SettingsPaneSelection::Pane> paneOf(Window window)
{
    switch (window) {
    case Window::settings:
        return SettingsPaneSelection::Pane::general;
    case Window::privacySettings:
    case Window::privacySettingsLimited:
        return SettingsPaneSelection::Pane::privacy;
    case Window::modelsSettings:
        return SettingsPaneSelection::Pane::models;
    case Window::knowledgeBaseSettings:
        return SettingsPaneSelection::Pane::knowledgeBase;
    default:
        return std::nullopt;
    }
}

} // namespace

SettingsShot::SettingsShot(std::unique_ptr<Parts> parts)
    : parts_(std::move(parts))
{
}

SettingsShot::~SettingsShot() = default;

std::unique_ptr<SettingsShot> SettingsShot::make(Stage& stage, Window window)
{
    const auto pane = paneOf(window);
    if (!pane)
        return nullptr;
    AppSettings& settings = *stage.settings;
    Recorder& recorder = *stage.recorder;
    // The folder cannot change while the stage's import runs, as in the application.
    const auto importRunning = [&stage] { return stage.importer && stage.importer->isRunning(); };

    auto parts = std::make_unique<Parts>();
    parts->folderChooser = std::make_unique<MeetingsFolderChooser>(settings, recorder, importRunning);
    MeetingsFolderChooser& chooser = *parts->folderChooser;
    // Nobody presses a button in a picture: revealing files does nothing, and the pane says
    // where the notification settings are instead of opening them.
    parts->general = std::make_unique<GeneralPanePresenter>(
        settings, recorder, stage.notifier.get(), stage.voices.get(), runSystemLanguage(),
        GeneralPanePresenter::Services{
            .importRunning = importRunning,
            .changeFolder = [&chooser] { chooser.open(); },
            .useFolder = [&chooser](const QString& folder) { chooser.choose(QUrl::fromLocalFile(folder)); },
            .folderChooser = &chooser,
            .revealFiles = [](const QStringList&, std::function<void()>) {},
            .openNotificationSettings = {}});
    parts->privacy = std::make_unique<PrivacyPanePresenter>(settings, recorder, stage.voices.get());
    // Models removed in a picture go to the run's own trash, never the user's.
    const files::Trash trash = runTrash(stage.work);
    parts->paneSettings = stage.paneSettings;
    parts->models = std::make_unique<ModelsPanePresenter>(
        parts->paneSettings ? *parts->paneSettings : settings, &parts->pane, stage.servers, stage.serverKeys,
        SavedModelsSection::Owners{.finals = stage.finals.get(),
                                   .extracts = stage.extracts.get(),
                                   .recorder = &recorder,
                                   .speakers = stage.speakers.get(),
                                   .trash = trash,
                                   .removalFailed = stage.removalFailed});
    // The checks a step gives, as if the servers had answered.
    if (stage.serverChecks)
        for (const auto& [id, outcome] : stage.serverChecks->asKeyValueRange())
            parts->models->showCheck(id, outcome);
    parts->knowledgeBase = std::make_unique<KnowledgeBasePanePresenter>(
        settings, *stage.knowledgeBase, stage.knowledgeBaseConnection, *stage.serverKeys, &parts->pane);
    parts->window = std::make_unique<SettingsWindowPresenter>(parts->pane, *parts->general, *parts->privacy,
                                                              parts->knowledgeBase.get(), parts->models.get());
    parts->pane.select(*pane);
    parts->maxPaneHeight = window == Window::privacySettingsLimited ? 600 : 0;
    return std::unique_ptr<SettingsShot>(new SettingsShot(std::move(parts)));
}

QVariantMap SettingsShot::viewProperties() const
{
    return {{QStringLiteral("settings"), QVariant::fromValue(parts_->window.get())},
            {QStringLiteral("maxPaneHeight"), parts_->maxPaneHeight}};
}

} // namespace vesmar::Screenshots
