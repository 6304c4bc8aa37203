#pragma once

#include "pages/settings/GeneralPanePresenter.h"
#include "pages/settings/KnowledgeBasePanePresenter.h"
#include "pages/settings/ModelsPanePresenter.h"
#include "pages/settings/PrivacyPanePresenter.h"
#include "pages/shared/SettingsPaneSelection.h"

#include <QObject>

namespace vesmar {

// What the settings window shows: the shared pane selection and the panes' presenters. Views
// elsewhere select a pane, then ask for the window; closing it goes back to General.
class SettingsWindowPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(vesmar::SettingsPaneSelection* pane READ pane CONSTANT)
    Q_PROPERTY(vesmar::GeneralPanePresenter* general READ general CONSTANT)
    Q_PROPERTY(vesmar::PrivacyPanePresenter* privacy READ privacy CONSTANT)
    // Null without a knowledge base service.
    Q_PROPERTY(vesmar::KnowledgeBasePanePresenter* knowledgeBase READ knowledgeBase CONSTANT)
    // Null until given.
    Q_PROPERTY(vesmar::ModelsPanePresenter* models READ models CONSTANT)
public:
    SettingsWindowPresenter(SettingsPaneSelection& pane, GeneralPanePresenter& general, PrivacyPanePresenter& privacy,
                            KnowledgeBasePanePresenter* knowledgeBase = nullptr, ModelsPanePresenter* models = nullptr,
                            QObject* parent = nullptr)
        : QObject(parent)
        , pane_(pane)
        , general_(general)
        , privacy_(privacy)
        , knowledgeBase_(knowledgeBase)
        , models_(models)
    {
    }

    SettingsPaneSelection* pane() const { return &pane_; }
    GeneralPanePresenter* general() const { return &general_; }
    PrivacyPanePresenter* privacy() const { return &privacy_; }
    KnowledgeBasePanePresenter* knowledgeBase() const { return knowledgeBase_; }
    ModelsPanePresenter* models() const { return models_; }

    // Opens the window on the selected pane, or brings it to the front.
    void open() { Q_EMIT openRequested(); }
    // The window closed: its sheets go with the work they started, so it opens on fresh panes.
    Q_INVOKABLE void closed()
    {
        pane_.select(SettingsPaneSelection::Pane::general);
        privacy_.closeSheets();
        if (models_)
            models_->closeSheets();
        if (knowledgeBase_)
            knowledgeBase_->closeSheets();
    }

Q_SIGNALS:
    void openRequested();

private:
    SettingsPaneSelection& pane_;
    GeneralPanePresenter& general_;
    PrivacyPanePresenter& privacy_;
    KnowledgeBasePanePresenter* knowledgeBase_;
    ModelsPanePresenter* models_;
};

} // namespace vesmar
