#pragma once

#include "base/ErrorLog.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingRecord.h"

#include <QDateTime>
#include <QList>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace vesmar {

// The journal of recordings in progress: a JSON array of entries in a file. It keeps
// nothing in memory; every read reads the file again.
struct RecordingJournal {
    struct Entry {
        QString folder; // the meetings folder's standardised path, no trailing "/"
        QString stem;
        QDateTime startedAt;
        QString language;
        std::optional<MeetingRecord::Model> liveModel;
        std::optional<QString> title;
        std::optional<QString> renamingTo;
        std::optional<bool> keepOnThisMac;

        friend bool operator==(const Entry&, const Entry&) = default;

        // An entry of a meeting's files: the folder as stored, renamingTo and keepOnThisMac absent.
        static Entry of(const MeetingFiles& files, const QDateTime& startedAt, const QString& language,
                        const std::optional<MeetingRecord::Model>& liveModel = std::nullopt,
                        const std::optional<QString>& title = std::nullopt);
        MeetingFiles files() const;
        // Its stem, or its renamingTo, is the meeting's stem, in the meeting's folder.
        bool belongsTo(const MeetingFiles& meeting) const;

        QJsonObject toJson() const;
    };

    // A damaged list's file was moved aside.
    struct Read {
        QList<Entry> entries;
        bool movedAside = false;
    };
    using Change = std::function<void(QList<Entry>& entries)>;

    QString path;

    // "Vesmar/recordings-in-progress.json" in the application's data folder.
    static RecordingJournal standard();

    // The entries in file order. A missing file is an empty list; any other failure is
    // logged and gives an empty list. Never changes the file.
    QList<Entry> read() const;

    // The operations that write fail with the file system's error; the old file then stays.
    // Adds the entry at the end, replacing the entries of its meeting. A list that does not
    // decode is moved aside first and a new one starts.
    std::expected<void, PosixError> add(const Entry& entry) const;
    // Applies the change and writes only when the list changed. A list that does not decode
    // is logged and left in place; the change is then not applied.
    std::expected<void, PosixError> update(const Change& change) const;
    // Removes the meeting's entries; writes only when it removed one.
    std::expected<void, PosixError> remove(const MeetingFiles& meeting) const;
    std::expected<void, PosixError> setLiveModel(const MeetingRecord::Model& model, const MeetingFiles& meeting) const;
    // For a caller that must know about damage: a list that does not decode is moved aside
    // after beforeMovingAside runs, and reads as empty.
    std::expected<Read, PosixError> decodeOrMoveAside(const std::function<void()>& beforeMovingAside) const;

    // "<name>.damaged-<UTC time>.json" beside the file; never replaces a file.
    std::expected<QString, PosixError> moveAside() const;
    // Creates the folder when needed and replaces the file atomically.
    std::expected<void, PosixError> write(const QList<Entry>& entries) const;

    // The folder text an entry stores for a meetings folder.
    static QString folderText(const QString& folder);

    friend bool operator==(const RecordingJournal&, const RecordingJournal&) = default;
};

} // namespace vesmar
