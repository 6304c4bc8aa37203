#pragma once

#include "importing/RecordingsModel.h"
#include "meetings/MeetingFiles.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

namespace vesmar {

class AppSettings;

// One meeting to delete, as the sheet shows it.
struct DeletionTarget {
    MeetingFiles files;
    QString name;
    std::optional<qint64> fileCount; // none when the meetings folder was not readable
    std::int64_t bytes = 0;
    QList<RecordingsModel::Work> work; // running now; the deletion stops it first
    friend bool operator==(const DeletionTarget&, const DeletionTarget&) = default;

    // The files and size of the meeting's deletion plan, and its running work.
    static DeletionTarget make(const MeetingFiles& files, const QString& name, const RecordingsModel& recordings);
};

struct MeetingDeletionRequest {
    QList<DeletionTarget> targets;
    RecordingsModel::DeletionOutcome::Place place = RecordingsModel::DeletionOutcome::Place::window;
    friend bool operator==(const MeetingDeletionRequest&, const MeetingDeletionRequest&) = default;

    QString id() const;
};

// The first five names joined by " · ", then "remove.more" with the number left out.
QString nameListText(const QStringList& names);

// The confirmation of a deletion and its progress while the recordings model deletes.
// onDone is called exactly once: without an outcome when cancelled, else with it.
class DeleteMeetingsSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString names READ names CONSTANT)
    Q_PROPERTY(QString filesText READ filesText CONSTANT)
    // Each {name, symbol}, in the order of the work kinds.
    Q_PROPERTY(QVariantList work READ work CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY runningChanged)
    Q_PROPERTY(QString busyText READ busyText NOTIFY runningChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY runningChanged)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)

public:
    using Done = std::function<void(const std::optional<RecordingsModel::DeletionOutcome>&)>;

    DeleteMeetingsSheet(MeetingDeletionRequest request, RecordingsModel& recordings, Done onDone,
                        bool stopping = false, QObject* parent = nullptr);

    const MeetingDeletionRequest& request() const { return request_; }
    bool running() const { return running_; }

    QString title() const;
    QString names() const;
    QString filesText() const;
    QList<RecordingsModel::Work> workToStop() const;
    QVariantList work() const;
    bool busy() const { return running_ || stopping_; }
    QString busyText() const;
    bool unreadable() const;
    bool canConfirm() const { return !busy() && !unreadable(); }
    QString confirmText() const;

    Q_INVOKABLE void cancel();
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void runningChanged();

private:
    MeetingDeletionRequest request_;
    RecordingsModel& recordings_;
    Done onDone_;
    bool stopping_ = false;
    bool running_ = false;
    bool done_ = false;
};

// One part of a deletion's outcome notice.
struct DeletionNoticeLine {
    QString text;
    bool secondary = false;
    QStringList reveal; // a Show-in-folder button selecting these files, when not empty
    friend bool operator==(const DeletionNoticeLine&, const DeletionNoticeLine&) = default;
};

// What a deletion's notice says, group by group; name gives the text for a meeting, and a
// folder is written as the settings show it.
QList<DeletionNoticeLine> deletionNoticeLines(const RecordingsModel::DeletionOutcome& outcome,
                                              const std::function<QString(const MeetingFiles&)>& name,
                                              const AppSettings& settings);

// The outcome's notice as a notice row, for every view that deletes meetings: its actions
// "reveal" (the argument: paths, one a line) and, when dismissible, "dismiss".
QVariantMap deletionNotice(const RecordingsModel::DeletionOutcome& outcome,
                           const std::function<QString(const MeetingFiles&)>& name, const AppSettings& settings,
                           bool dismissible);

} // namespace vesmar
