#pragma once

#include "meetings/MeetingFiles.h"
#include "meetings/MeetingLibrary.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace vesmar {

// What the meetings of the meetings folder keep on disk, one item per meeting: a plain
// value measured anew on each refresh.
struct RecordingSpace {
    enum class Audio { wav, m4a, removed, missing };
    enum class Age { week, threeWeeks, threeMonths };

    struct Item {
        MeetingFiles files;
        QDateTime startedAt;
        Audio audio = Audio::missing;
        std::optional<double> duration;
        std::int64_t audioBytes = 0; // every ".wav" and ".m4a" of the meeting
        std::int64_t wavBytes = 0;
        std::int64_t callWAVBytes = 0;
        std::int64_t micWAVBytes = 0;
        std::int64_t textBytes = 0;
        bool isSelectable = false;
        bool isCompressible = false;
        bool hasFinal = false;
        friend bool operator==(const Item&, const Item&) = default;

        const QString& id() const { return files.stem(); }
        // What its WAV tracks would take compressed: 4000 bytes per second of the length for
        // each track, no more than the track itself; 0 unless compressible with a length.
        std::int64_t estimatedCompressedBytes() const;
        // What compressing its WAV tracks would free: each track's size less that estimate,
        // never below 0; saturating.
        std::int64_t estimatedSavedBytes() const;
    };

    QList<Item> items;
    friend bool operator==(const RecordingSpace&, const RecordingSpace&) = default;

    // Lists each folder once; none when a folder does not list. busy: stems being worked on.
    static std::optional<RecordingSpace> measure(const QList<MeetingSummary>& meetings, const QSet<QString>& busy);

    std::int64_t totalAudioBytes() const;
    std::int64_t totalTextBytes() const;
    std::int64_t estimatedSavedBytes() const;
    // The selectable items that started before the date.
    QList<Item> olderItems(const QDateTime& before) const;

    // Calendar arithmetic in the date's own time zone: 7 days, 21 days, 3 months back
    // (31 May gives the end of February).
    static QDateTime cutoff(Age age, const QDateTime& now);
};

} // namespace vesmar
