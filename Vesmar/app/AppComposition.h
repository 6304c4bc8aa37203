#pragma once

#include "app/MainWindowFrame.h"
#include "app/MainWindowPresenter.h"
#include "app/QuitFlow.h"
#include "app/SystemEvents.h"
#include "app/ViewEnvironment.h"
#include "base/Clock.h"
#include "meetings/MeetingsFolderWatch.h"
#include "pages/import/ImportPagePresenter.h"
#include "pages/meeting/MeetingPages.h"
#include "pages/recorder/RecorderPagePresenter.h"
#include "pages/recordings/RecordingsPagePresenter.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "pages/settings/SettingsWindowPresenter.h"
#include "pages/shared/MeetingsFolderChooser.h"
#include "pages/shared/PageEnvironment.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "recording/SessionTimer.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <memory>

namespace vesmar {

class AppServices;
class AudioDeviceWatch;

// The windows' presenters of a run over its services, with the reactions that keep them
// in step: everything between the core models and the views. The application makes one;
// tests make one over replaced services and load the real main window on it.
class AppComposition {
public:
    struct Options {
        // After the quit flow saved what it had to: the process ends.
        std::function<void()> exit;
        const Clock* clock = &Clock::system();
        QTimeZone zone = QTimeZone::systemTimeZone();
        // Files an earlier run left half written before this moment are swept at start.
        QDateTime runStart = QDateTime::currentDateTimeUtc();
        // The folder of the run's own files (lock, journals).
        QString supportFolder;
    };

    AppComposition(AppServices& services, Options options);
    ~AppComposition();
    AppComposition(const AppComposition&) = delete;
    AppComposition& operator=(const AppComposition&) = delete;

    // The start-up work of the main window's first showing: leftovers of an earlier run,
    // the live model, offers of passes; the meeting list loads, then the knowledge base syncs.
    // The Trash's leftovers are swept after the window's first frame, in backgroundWork().
    void start();
    // The application came to the front again.
    void becameActive();

    ViewEnvironment& environment() { return environment_; }
    MainWindowPresenter& mainWindow() { return *mainWindow_; }
    SidebarPresenter& sidebar() { return *sidebar_; }
    ImportPagePresenter& importPage() { return *importPage_; }
    RecordingsPagePresenter& recordingsPage() { return *recordingsPage_; }
    MeetingPages& meetingPages() { return *meetingPages_; }
    SettingsWindowPresenter& settingsWindow() { return *settingsWindow_; }
    PrivacyPanePresenter& privacyPane() { return *privacyPane_; }
    QuitFlow& quitFlow() { return *quitFlow_; }
    // Start-up work no one waits for (the Trash's sweep), on one thread at idle priority.
    QThreadPool& backgroundWork() { return backgroundWork_; }
    // Tells that work to end at its next step: at idle priority on a busy machine it may not run
    // for seconds, and the quit waits for it. The destructor calls it.
    void endBackgroundWork() { *endingBackgroundWork_ = true; }
    SleepWatch& sleepWatch() { return *sleepWatch_; }

private:
    void connectReactions();

    AppServices& services_;
    Options options_;
    // Stays alive until the composition goes: a reaction's task checks it before it acts.
    QObject context_;
    MainWindowFrame frame_;
    std::unique_ptr<QuitFlow> quitFlow_;
    std::unique_ptr<MainWindowPresenter> mainWindow_;
    std::unique_ptr<RecorderPagePresenter> recorderPage_;
    // One pane selection for the run: the settings window and every view that opens it.
    SettingsPaneSelection settingsPane_;
    PageEnvironment pageEnvironment_;
    std::unique_ptr<SidebarPresenter> sidebar_;
    std::unique_ptr<ImportPagePresenter> importPage_;
    std::unique_ptr<RecordingsPagePresenter> recordingsPage_;
    std::unique_ptr<MeetingPages> meetingPages_;
    std::unique_ptr<AudioDeviceWatch> devices_;
    QtSessionTimer sleepTimer_;
    std::unique_ptr<SleepWatch> sleepWatch_;
    std::unique_ptr<EndOfSessionWatch> endOfSession_;
    std::unique_ptr<MeetingsFolderChooser> folderChooser_;
    std::unique_ptr<GeneralPanePresenter> generalPane_;
    std::unique_ptr<PrivacyPanePresenter> privacyPane_;
    std::unique_ptr<KnowledgeBasePanePresenter> knowledgeBasePane_;
    std::unique_ptr<ModelsPanePresenter> modelsPane_;
    std::unique_ptr<SettingsWindowPresenter> settingsWindow_;
    ViewEnvironment environment_;
    bool offline_ = false;
    MeetingsFolderWatch folderWatch_;
    std::shared_ptr<std::atomic<bool>> endingBackgroundWork_ = std::make_shared<std::atomic<bool>>(false);
    QThreadPool backgroundWork_;
};

} // namespace vesmar
