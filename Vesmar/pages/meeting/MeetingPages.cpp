#include "pages/meeting/MeetingPages.h"

#include "pages/shared/WindowSelection.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingTitleEditor.h"

namespace vesmar {

MeetingPages::MeetingPages(WindowSelection& window, MeetingLibrary& library,
                           std::function<MeetingPagePresenter::Services()> services, QObject* parent)
    : QObject(parent)
    , window_(window)
    , library_(library)
    , services_(std::move(services))
{
    for (const auto signal : {&WindowSelection::selectionChanged, &WindowSelection::pageChanged,
                              &WindowSelection::meetingsChanged, &WindowSelection::pageRequestChanged})
        connect(&window_, signal, this, &MeetingPages::follow);
    connect(&library_, &MeetingLibrary::contentsChanged, this, &MeetingPages::follow);
    follow();
}

MeetingPages::~MeetingPages()
{
    if (page_)
        page_->close();
}

void MeetingPages::follow()
{
    const auto selection = window_.selection();
    std::optional<MeetingSummary> listed;
    if (selection && selection->kind == SidebarItem::Kind::meeting)
        for (const MeetingSummary& meeting : library_.meetings())
            if (meeting.files.stem() == selection->stem) {
                listed = meeting;
                break;
            }
    // The same stem in another meetings folder is another meeting: it gets a page of its own,
    // so nothing typed for the old one is written into it.
    if (page_ && (!listed || !listed->files.sameMeeting(page_->meeting().files))) {
        MeetingPagePresenter* gone = page_;
        page_ = nullptr;
        left_.reset();
        if (const auto tab = gone->chosenTab())
            left_ = Left{gone->meeting().files, *tab};
        gone->close();
        Q_EMIT pageChanged();
        gone->deleteLater();
    }
    if (!listed)
        return;
    if (!page_) {
        MeetingPagePresenter::Services services = services_();
        const QString stem = listed->files.stem();
        services.onFilesChanged = [this] { library_.reload(); };
        services.onDelete = [this, stem] { window_.askToDelete(stem); };
        const MeetingTitleEditor* titles = services.titles;
        page_ = new MeetingPagePresenter(std::move(services), *listed, this);
        if (left_ && titles && titles->lastMove() && titles->lastMove()->from.sameMeeting(left_->files)
            && titles->lastMove()->to.sameMeeting(listed->files))
            page_->continueOnTab(left_->tab);
        left_.reset();
        Q_EMIT pageChanged();
    } else {
        page_->setMeeting(*listed);
    }
    const auto& request = window_.pageRequest();
    page_->setRequest(request && request->files.stem() == page_->stem() ? request : std::nullopt);
}

} // namespace vesmar
