#pragma once

#include <QStringList>

#include <functional>

namespace vesmar::Desktop {

// Shows the files selected in the file manager (org.freedesktop.FileManager1), or opens
// the first file's folder when no file manager answers. Returns at once; the answer comes
// later on the main thread, and failed is called then when neither could be done.
void revealFiles(const QStringList& paths, std::function<void()> failed);
// Opens a folder with the desktop's opener (xdg-open); failed, later on the main thread,
// when the opener cannot start or finds nothing to open it with.
void openFolder(const QString& folder, std::function<void()> failed);

// Opens the desktop's sound settings when a known tool is installed; false otherwise.
bool openSoundSettings();

} // namespace vesmar::Desktop
