#include "pages/shared/MeetingsFolderChooser.h"

#include "pages/shared/Recorder.h"
#include "meetings/MeetingsFolder.h"
#include "pages/shared/DialogCheck.h"
#include "settings/AppSettings.h"

namespace vesmar {

MeetingsFolderChooser::MeetingsFolderChooser(AppSettings& settings, Recorder& recorder,
                                             std::function<bool()> importRunning, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , recorder_(recorder)
    , importRunning_(std::move(importRunning))
{
}

bool MeetingsFolderChooser::refused() const
{
    return isBusy(recorder_.phase()) || (importRunning_ && importRunning_());
}

void MeetingsFolderChooser::open()
{
    if (refused())
        return;
    const QString start = MeetingsFolder::nearestExisting(settings_.currentMeetingsFolder().url);
    Q_EMIT dialogRequested(QUrl::fromLocalFile(start));
}

QString MeetingsFolderChooser::dialogProblem(QObject* dialog) const
{
    return fallbackDialogProblem(dialog, QStringLiteral("FolderDialog"));
}

void MeetingsFolderChooser::choose(const QUrl& folder)
{
    // A recording or an import may have started while the dialog was open.
    if (refused() || !folder.isLocalFile())
        return;
    const QString path = folder.toLocalFile();
    if (path.isEmpty())
        return;
    settings_.chooseMeetingsFolder(path);
    recorder_.clearFolderFailure();
}

} // namespace vesmar
