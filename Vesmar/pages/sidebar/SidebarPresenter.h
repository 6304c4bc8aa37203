#pragma once

#include "pages/shared/Recorder.h"
#include "finalpass/FinalPassState.h"
#include "importing/AudioImporter.h"
#include "meetings/MeetingLibrary.h"
#include "pages/shared/KeyedListModel.h"
#include "pages/shared/PageEnvironment.h"

#include <QObject>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace vesmar {

class AppSettings;
class ExtractsQueue;
class FinalTranscriptQueue;
class WindowSelection;
class MeetingNotifier;
class RecordingsModel;

// The meetings sidebar: the ready notices at its top; one selectable list of the recorder row,
// the import row and the listed meetings under day and month headings; the recordings-space
// and offline feet. The selection is the main window's.
class SidebarPresenter : public QObject {
    Q_OBJECT
    // The list, top to bottom; each row a map with "kind" ("heading", "recorder", "importer",
    // "meeting", "note", "unreachable"), "key" (the selection it stands for, "" when none)
    // and the texts of its kind. Keyed by the selection a row stands for (headings and notes
    // by their text), so a change never moves the list or closes a row's menu.
    Q_PROPERTY(vesmar::KeyedListModel* rows READ rowModel CONSTANT)
    // The main window's selection key; writing it selects unless the rows draw the selection.
    Q_PROPERTY(QString selection READ selection WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(bool drawsOwnSelection READ drawsOwnSelection CONSTANT)
    // The ready notices, newest first, each a notice row.
    Q_PROPERTY(QVariantList readyNotices READ readyNotices NOTIFY readyNoticesChanged)
    // The recordings-space foot.
    Q_PROPERTY(QString spaceHeadline READ spaceHeadline NOTIFY spaceChanged)
    // The offline foot.
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(QString offlineSymbol READ offlineSymbol NOTIFY offlineChanged)
    Q_PROPERTY(QString offlineTitle READ offlineTitle NOTIFY offlineChanged)
    Q_PROPERTY(QString offlineDetail READ offlineDetail NOTIFY offlineChanged)

public:
    struct Services {
        // Each optional: without it the sidebar shows nothing of it.
        FinalTranscriptQueue* finals = nullptr;
        ExtractsQueue* extracts = nullptr;
        AudioImporter* importer = nullptr;
        RecordingsModel* recordings = nullptr;
        MeetingNotifier* notifier = nullptr;
    };

    SidebarPresenter(WindowSelection& window, Recorder& recorder, AppSettings& settings, MeetingLibrary& library,
                     QTimeZone zone, Services services, PageEnvironment environment = {}, QObject* parent = nullptr);

    QVariantList rows() const;
    KeyedListModel* rowModel() const { return rowModel_; }
    QString selection() const;
    void select(const QString& key);
    bool drawsOwnSelection() const { return environment_.drawsOwnSelection; }
    QVariantList readyNotices() const;
    QString spaceHeadline() const;
    bool offline() const;
    QString offlineSymbol() const;
    QString offlineTitle() const;
    QString offlineDetail() const;

    // A meeting row's context menu: the main window asks before deleting.
    Q_INVOKABLE bool canDelete(const QString& stem) const;
    Q_INVOKABLE void askToDelete(const QString& stem);
    // The feet.
    Q_INVOKABLE void openSpace();
    Q_INVOKABLE void openPrivacy();
    // A ready notice's buttons: "open" or "dismiss" with the notice's id.
    Q_INVOKABLE void actOnNotice(const QString& action, const QString& id);

    // The rows as the list shows them, for a given moment: each meeting row is built with
    // its final pass (absent when the queue lists none) and whether extracts an earlier run
    // was writing are left to write.
    static QVariantMap meetingRow(const MeetingSummary& meeting, const std::optional<FinalPassState>& pass, bool showsTime,
                                  const QTimeZone& zone, bool extractsLeft = false);
    static QVariantMap importRow(const AudioImportState& state, const std::optional<AudioImportRequest>& request);
    // The name of a language code in the interface language; the code without one.
    static QString languageName(const QString& code);

Q_SIGNALS:
    void rowsChanged();
    void selectionChanged();
    void readyNoticesChanged();
    void spaceChanged();
    void offlineChanged();
    // Asks the window to open the settings window when the environment has no opener.
    void openSettingsRequested();

private:
    QVariantMap recorderRow() const;
    void appendMeetings(QVariantList& rows) const;

    WindowSelection& window_;
    Recorder& recorder_;
    AppSettings& settings_;
    MeetingLibrary& library_;
    QTimeZone zone_;
    Services services_;
    PageEnvironment environment_;
    KeyedListModel* rowModel_;
};

} // namespace vesmar
