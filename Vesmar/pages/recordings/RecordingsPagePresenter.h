#pragma once

#include "pages/shared/Recorder.h"
#include "base/Clock.h"
#include "importing/RecordingSpace.h"
#include "importing/RecordingsModel.h"
#include "pages/shared/AudioActionSheet.h"
#include "pages/shared/DeleteMeetingsSheet.h"
#include "pages/shared/KeyedListModel.h"
#include "pages/shared/PageEnvironment.h"

#include <QObject>
#include <QSet>
#include <QTimeZone>
#include <QVariantList>

#include <functional>

namespace vesmar {

class AppSettings;
class FinalTranscriptQueue;
class MeetingLibrary;

// The recordings page's first ticks, age and no-old-recordings notice; the application
// starts empty.
struct RecordingsPageStart {
    QSet<QString> selected;
    RecordingSpace::Age age = RecordingSpace::Age::week;
    bool noneOld = false;
    friend bool operator==(const RecordingsPageStart&, const RecordingsPageStart&) = default;
};

// The recordings space page: every listed meeting with its recording's format, size and
// state; compressing, removing and deleting for the ticked meetings, for every compressible
// recording or for those older than an age. All work goes through the confirmation sheets
// and the recordings model.
class RecordingsPagePresenter : public QObject {
    Q_OBJECT
    // The summary lines, each {text, style ("", "secondary", "orange")}.
    Q_PROPERTY(QVariantList summary READ summary NOTIFY changed)
    // The table, each {stem, name, detail, format, formatSecondary, size, state, selectable, selected};
    // keyed by stem, so a tick or a compression's progress leaves the table where it is.
    Q_PROPERTY(vesmar::KeyedListModel* rows READ rowModel CONSTANT)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    // The row of the first selected meeting, or -1: the table opens with it in view.
    Q_PROPERTY(int firstSelectedRow READ firstSelectedRow NOTIFY changed)
    Q_PROPERTY(bool canSelectAll READ canSelectAll NOTIFY changed)
    Q_PROPERTY(QStringList ages READ ages CONSTANT)
    Q_PROPERTY(int ageIndex READ ageIndex WRITE setAgeIndex NOTIFY changed)
    Q_PROPERTY(bool canCompressAll READ canCompressAll NOTIFY changed)
    // The outcome and compression notices, as notice rows.
    Q_PROPERTY(QVariantList notices READ notices NOTIFY changed)
    // The selection bar; hidden when nothing is chosen.
    Q_PROPERTY(bool showsSelection READ showsSelection NOTIFY changed)
    Q_PROPERTY(QString selectionText READ selectionText NOTIFY changed)
    Q_PROPERTY(bool canCompressSelection READ canCompressSelection NOTIFY changed)
    Q_PROPERTY(bool canRemoveSelection READ canRemoveSelection NOTIFY changed)
    // The open sheets; null while none.
    Q_PROPERTY(QObject* audioSheet READ audioSheet NOTIFY sheetsChanged)
    Q_PROPERTY(QObject* deleteSheet READ deleteSheet NOTIFY sheetsChanged)

public:
    struct Actions {
        RevealFiles revealFiles;
        std::function<QDateTime()> now; // the age cutoff's moment
    };
    using Start = RecordingsPageStart;

    RecordingsPagePresenter(RecordingsModel& recordings, MeetingLibrary& library, AppSettings& settings,
                            Recorder& recorder, FinalTranscriptQueue* finals, QTimeZone zone, Actions actions,
                            Start start = {}, QObject* parent = nullptr);

    struct Row {
        MeetingSummary meeting;
        std::optional<RecordingSpace::Item> item;
        bool selectable = false;
        bool recordingChanges = false;
        QString state;
    };
    QList<Row> tableRows() const;

    QVariantList summary() const;
    QVariantList rows() const;
    KeyedListModel* rowModel() const { return rowModel_; }
    bool allSelected() const;
    int firstSelectedRow() const;
    bool canSelectAll() const;
    QStringList ages() const;
    int ageIndex() const { return int(age_); }
    void setAgeIndex(int index);
    bool canCompressAll() const;
    QVariantList notices() const;
    bool showsSelection() const { return !chosen().isEmpty(); }
    QString selectionText() const;
    bool canCompressSelection() const;
    bool canRemoveSelection() const;
    QObject* audioSheet() const { return audioSheet_; }
    QObject* deleteSheet() const { return deleteSheet_; }
    AudioActionSheet* currentAudioSheet() const { return audioSheet_; }
    DeleteMeetingsSheet* currentDeleteSheet() const { return deleteSheet_; }
    const QSet<QString>& selected() const { return selected_; }
    bool noneOld() const { return noneOld_; }

    Q_INVOKABLE void setSelected(const QString& stem, bool on);
    Q_INVOKABLE void toggleAll();
    Q_INVOKABLE void compressAll();
    Q_INVOKABLE void removeOld();
    Q_INVOKABLE void compressSelection();
    Q_INVOKABLE void removeSelection();
    Q_INVOKABLE void deleteSelection();
    // A notice's action: the compression's stop or "reveal" (paths, one a line).
    Q_INVOKABLE void act(const QString& action, const QString& argument = {});
    // The window shows another page: this one shows next time as new, from its start, and
    // its open sheet goes (the work a sheet started goes on).
    void left();

    // The name the notices give a meeting: its title or untitled name, else its stem.
    QString meetingName(const MeetingFiles& files) const;

Q_SIGNALS:
    void changed();
    void sheetsChanged();

private:
    QList<Row> chosen() const;
    QList<AudioTarget> targets(const QList<Row>& rows) const;
    QString stateText(const MeetingSummary& meeting) const;
    QString detailText(const Row& row) const;
    QVariantMap outcomeNotice(const RecordingsModel::Outcome& outcome) const;
    void openAudioSheet(AudioAction action);
    void closeAudioSheet(bool clearSelection);
    void pruneSelection();

    RecordingsModel& recordings_;
    MeetingLibrary& library_;
    AppSettings& settings_;
    Recorder& recorder_;
    FinalTranscriptQueue* finals_;
    QTimeZone zone_;
    Actions actions_;
    Start start_;
    QSet<QString> selected_;
    RecordingSpace::Age age_ = RecordingSpace::Age::week;
    bool noneOld_ = false;
    AudioActionSheet* audioSheet_ = nullptr;
    DeleteMeetingsSheet* deleteSheet_ = nullptr;
    KeyedListModel* rowModel_ = nullptr;
    bool revealFailed_ = false; // until files are asked to be shown again
};

} // namespace vesmar
