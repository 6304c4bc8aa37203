#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <utility>

namespace vesmar {

// Tells when the meetings folder may list otherwise than before: an entry made, removed or
// renamed in it, or the folder itself gone, made anew or put back. The file system's watch
// of a folder goes with the folder when it is moved or removed, so the folder's parent (or
// the nearest folder above it that exists) is watched too, and the folder's own watch is
// set again whenever another folder stands at its path. A folder that is a symbolic link is
// followed: the folder above its target is watched too, and the link's own folder tells when
// it is pointed elsewhere. Changes close together are told once. Main thread.
class MeetingsFolderWatch : public QObject {
    Q_OBJECT

public:
    explicit MeetingsFolderWatch(std::chrono::milliseconds settle = std::chrono::milliseconds(500),
                                 QObject* parent = nullptr);

    // An empty path watches nothing.
    void setFolder(const QString& path);
    const QString& folder() const { return folder_; }
    // The directories watched now.
    QStringList watched() const { return watcher_.directories(); }

Q_SIGNALS:
    void changed();

private:
    void arm();
    void somethingChanged();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString folder_;
    // The device and inode of the folder whose watch is set.
    std::optional<std::pair<quint64, quint64>> armed_;
};

} // namespace vesmar
