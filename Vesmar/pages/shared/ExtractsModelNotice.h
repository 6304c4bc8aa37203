#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace vesmar {

class ExtractsQueue;

// The built-in extracts model's download, as the extracts panel and the models pane show it.
namespace ExtractsModelNotice {

// Its progress or outcome with the button that starts, cancels or repeats it; nothing for a
// present, sound file.
QVariantList downloadControl(const ExtractsQueue& queue);
// "Download again" for a broken file, enabled only when the queue would start it.
QVariantMap redownloadButton(const ExtractsQueue& queue);
// The download actions ("extractsDownload", "extractsCancelDownload", "extractsRedownload");
// false for any other action.
bool actOnDownload(ExtractsQueue& queue, const QString& action);

} // namespace ExtractsModelNotice

} // namespace vesmar
