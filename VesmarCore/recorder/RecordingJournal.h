#pragma once

#include "meetings/MeetingRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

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
    };

    QString path;

    // "Vesmar/recordings-in-progress.json" in the application's data folder.
    static RecordingJournal standard();

    // The entries in file order. A missing file is an empty list; any other failure is
    // logged and gives an empty list. Never changes the file.
    QList<Entry> read() const;

    friend bool operator==(const RecordingJournal&, const RecordingJournal&) = default;
};

} // namespace vesmar
