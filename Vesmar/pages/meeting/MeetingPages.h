#pragma once

#include "pages/meeting/MeetingPagePresenter.h"

#include <QObject>

#include <functional>

namespace vesmar {

class WindowSelection;
class MeetingLibrary;

// The meeting page of the main window's selection: a new presenter for each selected meeting
// (stem and folder) that is listed, kept up to date with the listing and the window's open request, and
// closed before the next one (or none) takes its place.
class MeetingPages : public QObject {
    Q_OBJECT
    Q_PROPERTY(vesmar::MeetingPagePresenter* page READ page NOTIFY pageChanged)

public:
    // services: what a new page gets; its meeting-specific actions are filled in here.
    MeetingPages(WindowSelection& window, MeetingLibrary& library,
                 std::function<MeetingPagePresenter::Services()> services, QObject* parent = nullptr);
    ~MeetingPages() override;

    MeetingPagePresenter* page() const { return page_; }

Q_SIGNALS:
    void pageChanged();

private:
    void follow();

    WindowSelection& window_;
    MeetingLibrary& library_;
    std::function<MeetingPagePresenter::Services()> services_;
    MeetingPagePresenter* page_ = nullptr;
    // The meeting of the page that went last and the tab it showed: a rename stands the page
    // anew, and the new one goes on on that tab.
    struct Left {
        MeetingFiles files;
        MeetingPagePresenter::Tab tab;
    };
    std::optional<Left> left_;
};

} // namespace vesmar
