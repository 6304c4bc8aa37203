#pragma once

#include "notifications/MeetingNotification.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace vesmar {

// What the sidebar has selected.
struct SidebarItem {
    enum class Kind { recorder, importer, recordings, meeting };
    Kind kind = Kind::recorder;
    QString stem; // for a meeting
    friend bool operator==(const SidebarItem&, const SidebarItem&) = default;
};

// What the pages read and ask of the main window: its selection, the moment its meeting list
// was read, the open request it carries and the deletions it asks about. The main window's
// presenter is one; a page takes it through its constructor and knows nothing more of the window.
class WindowSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<SidebarItem> selection() const = 0;
    // "recorder", "importer", "recordings", "meeting:<stem>" or "" (nothing selected).
    virtual QString selectionKey() const = 0;
    virtual void selectKey(const QString& key) = 0;
    // The moment the sidebar judges today and yesterday by; meetingsChanged() follows it.
    virtual QDateTime listTime() const = 0;
    virtual const std::optional<MeetingOpenRequest>& pageRequest() const = 0;
    // Deleting a listed meeting: asked of the window, which shows its sheet.
    virtual bool canDelete(const QString& stem) const = 0;
    virtual void askToDelete(const QString& stem) = 0;

Q_SIGNALS:
    void selectionChanged();
    void pageChanged();
    void meetingsChanged();
    void pageRequestChanged();
};

} // namespace vesmar
