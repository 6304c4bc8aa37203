#pragma once

#include "extracts/ExtractsPassState.h"
#include "meetings/MeetingFiles.h"
#include "pages/shared/PageEnvironment.h"
#include "pages/shared/SendWarningSheet.h"

#include <QObject>
#include <QVariantList>

#include <functional>
#include <optional>

namespace vesmar {

class AppSettings;
class ExtractsQueue;

// Notice rows of the extracts side, built afresh from the queue each time.
namespace ExtractsNotices {

// The row of one extract a pass did not write: its name and the reason.
QVariantMap notWrittenNotice(const ExtractNotWritten& entry);
// The extract's lines or version choice the store refused, with the lost lines to copy.
QVariantMap refusedChangeNotice(const RefusedChange& change, const QString& extractName);

} // namespace ExtractsNotices

// The notice of a meeting's extracts pass: its state with the actions it allows, the
// templates the job skipped, and once it ended the extracts left out or not written.
class ExtractsPassNotice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList notices READ notices NOTIFY noticesChanged)
    Q_PROPERTY(vesmar::SendWarningSheet* sendWarning READ sendWarning CONSTANT)

public:
    // onProblem: a text for the panel's problem notice.
    ExtractsPassNotice(ExtractsQueue& queue, AppSettings& settings, PageEnvironment environment,
                       std::function<void(const QString&)> onProblem, QObject* parent = nullptr);

    // The meeting whose pass is shown; none shows nothing.
    void show(std::optional<MeetingFiles> files);

    const QVariantList& notices() const { return notices_; }
    SendWarningSheet* sendWarning() { return &sendWarning_; }

    // A notice button or menu entry; false for an action that is not the notice's.
    bool handle(const QString& action, const QString& argument);
    Q_INVOKABLE void act(const QString& action, const QString& argument = {}) { handle(action, argument); }

Q_SIGNALS:
    void noticesChanged();

private:
    void refresh();
    QVariantList build() const;
    void send(const SendWarningSheet::Pending& pending, bool dontAskAgain);

    ExtractsQueue& queue_;
    AppSettings& settings_;
    PageEnvironment environment_;
    std::function<void(const QString&)> onProblem_;
    SendWarningSheet sendWarning_;
    std::optional<MeetingFiles> files_;
    QVariantList notices_;
};

} // namespace vesmar
