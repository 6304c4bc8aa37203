#pragma once

#include "app/MainWindowFrame.h"
#include "app/MainWindowPresenter.h"
#include "app/QuitFlow.h"
#include "pages/import/ImportPagePresenter.h"
#include "pages/meeting/MeetingPages.h"
#include "pages/recorder/RecorderPagePresenter.h"
#include "pages/shared/PageEnvironment.h"
#include "pages/recordings/RecordingsPagePresenter.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "pages/settings/SettingsWindowPresenter.h"

#include <QObject>

namespace vesmar {

// What a window's views find around them: the presenters of the window and whether the
// screenshot tour draws it (no animations, no blinking cursors, no endless motion). The
// page environment is what the window hands to the presenters of its pages.
class ViewEnvironment : public QObject {
    Q_OBJECT
    Q_PROPERTY(vesmar::MainWindowPresenter* mainWindow MEMBER mainWindow CONSTANT)
    Q_PROPERTY(vesmar::RecorderPagePresenter* recorderPage MEMBER recorderPage CONSTANT)
    Q_PROPERTY(vesmar::SidebarPresenter* sidebar MEMBER sidebar CONSTANT)
    Q_PROPERTY(vesmar::ImportPagePresenter* importPage MEMBER importPage CONSTANT)
    Q_PROPERTY(vesmar::RecordingsPagePresenter* recordingsPage MEMBER recordingsPage CONSTANT)
    // The settings window's pane, which views outside it select before opening it.
    Q_PROPERTY(vesmar::SettingsPaneSelection* settingsPane MEMBER settingsPane CONSTANT)
    Q_PROPERTY(vesmar::QuitFlow* quitFlow MEMBER quitFlow CONSTANT)
    Q_PROPERTY(vesmar::MeetingPages* meetingPages MEMBER meetingPages CONSTANT)
    Q_PROPERTY(vesmar::MainWindowFrame* frame MEMBER frame CONSTANT)
    Q_PROPERTY(vesmar::SettingsWindowPresenter* settings MEMBER settings CONSTANT)
public:
    using QObject::QObject;

    MainWindowPresenter* mainWindow = nullptr;
    RecorderPagePresenter* recorderPage = nullptr;
    SidebarPresenter* sidebar = nullptr;
    ImportPagePresenter* importPage = nullptr;
    RecordingsPagePresenter* recordingsPage = nullptr;
    SettingsPaneSelection* settingsPane = nullptr;
    QuitFlow* quitFlow = nullptr;
    MeetingPages* meetingPages = nullptr;
    MainWindowFrame* frame = nullptr;
    SettingsWindowPresenter* settings = nullptr;
    PageEnvironment pages;
};

} // namespace vesmar
