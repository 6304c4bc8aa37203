#pragma once

#include "finalpass/FinalPassJob.h"
#include "pages/shared/SendWarningSheet.h"

#include <QObject>
#include <QVariantList>

#include <optional>

namespace vesmar {

class AppSettings;
class FinalTranscriptQueue;

// The one notice of a meeting's final pass, as the recorder, meeting and import pages show
// it: the pass's state with its actions, the start offer, and the warning before the
// recording leaves this machine. The host says which meeting; the rest follows the queue.
//
// In QML: FinalPassNoticeView { notice: presenter.finalNotice }.
class FinalPassNotice : public QObject {
    Q_OBJECT
    // Notice rows (NoticeItems); empty when there is nothing to show.
    Q_PROPERTY(QVariantList notices READ notices NOTIFY noticesChanged)
    Q_PROPERTY(vesmar::SendWarningSheet* sendWarning READ sendWarning CONSTANT)

public:
    // queue: none shows nothing.
    FinalPassNotice(FinalTranscriptQueue* queue, AppSettings& settings, QObject* parent = nullptr);

    // The meeting whose pass is shown (none: nothing), the job to offer when it has no pass
    // (none: no start is offered) and whether a finished pass is reported.
    void show(std::optional<MeetingFiles> files, std::optional<FinalPassJob> startJob = std::nullopt,
              bool showsDone = true);
    const std::optional<MeetingFiles>& files() const { return files_; }

    const QVariantList& notices() const { return notices_; }
    SendWarningSheet* sendWarning() { return &sendWarning_; }

    // The download of one final model as notice items: its progress or outcome and the
    // button that starts, cancels or repeats it. Unless needed, a model already on this
    // machine with no download on record shows nothing.
    static QVariantList downloadControl(const FinalTranscriptQueue& queue, FinalModel model, bool needed);
    // That control's buttons ("finalDownload", "finalCancelDownload" with the model's raw value):
    // true when the action was one of them.
    static bool actOnDownload(FinalTranscriptQueue& queue, const QString& action, const QString& argument);

    // A notice button: true when the action was a final-pass action.
    bool handle(const QString& action, const QString& argument);
    Q_INVOKABLE void act(const QString& action, const QString& argument = {}) { handle(action, argument); }

Q_SIGNALS:
    void noticesChanged();

private:
    void refresh();
    QVariantList build() const;

    FinalTranscriptQueue* queue_;
    AppSettings& settings_;
    SendWarningSheet sendWarning_;
    std::optional<MeetingFiles> files_;
    std::optional<FinalPassJob> startJob_;
    bool showsDone_ = true;
    QVariantList notices_;
};

} // namespace vesmar
