#pragma once

#include "extracts/ExtractRecords.h"
#include "meetings/MeetingFiles.h"
#include "meetings/TranscriptTypes.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vesmar {

// The extracts passes that were still open when a run ended (a quit, a crash): per meeting,
// the extracts still to write, in a JSON file of the application's data folder, so that the
// next run can offer to finish them. Every call reads or writes the whole file.
struct UnfinishedExtracts {
    struct Entry {
        MeetingFiles files{QString(), QString()};
        TranscriptLanguage language = TranscriptLanguage::pl;
        std::optional<QString> goal;
        QList<ExtractDefinition> definitions; // still to write, in order
        double duration = 0;

        QJsonObject toJson() const;
        static std::optional<Entry> fromJson(const QJsonValue& value);
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    QString path;

    // "Vesmar/extracts-unfinished.json" in the application's data folder.
    static UnfinishedExtracts standard();

    // A missing file is an empty list; a file that does not read is logged and gives an empty
    // list, an entry that does not read is logged and left out.
    QList<Entry> read() const;
    // Replaces the file atomically; a failure is logged.
    bool write(const QList<Entry>& entries) const;
};

} // namespace vesmar
