#pragma once

#include "finalpass/FinalPassJob.h"
#include "recorder/RecordingJournal.h"
#include "settings/UserDefaults.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace vesmar {

// The list of unfinished final passes, "final-transcripts-pending.json" beside the recording
// journal and of the same form, and the time it was last found damaged in the defaults
// ("finalPassesDamagedAt", seconds since 2001-01-01 UTC).
struct FinalPassJournal {
    RecordingJournal list;
    std::shared_ptr<UserDefaults> defaults; // none: the damage mark is neither read nor written

    static inline const QString damagedAtKey = QStringLiteral("finalPassesDamagedAt");

    // "Vesmar/final-transcripts-pending.json" in the application's data folder.
    static QString standardPath();

    // The entries in file order, and whether a damaged file was moved aside (the mark is
    // raised and written just before the move; EIO, the list left at its name, when the
    // defaults cannot be written). A missing file is an empty list.
    std::expected<RecordingJournal::Decoded, PosixError> readOrMoveAside() const;
    // Lists the job, replacing the meeting's entry; keepOnThisMac only for a kept job.
    std::expected<void, PosixError> add(const FinalPassJob& job) const;

    // Raises the damage mark to now and writes it to disk; a later mark (or one that does not
    // read) stays. Whether the mark is on disk (true without defaults, which keep none).
    bool markDamaged() const;
    // The mark; the far future when it does not read (logged).
    std::optional<QDateTime> damagedAt() const;

    // Changes for RecordingJournal::update.
    static RecordingJournal::Change removeMeeting(const MeetingFiles& files);
    static RecordingJournal::Change markRename(const MeetingFiles& from, const MeetingFiles& to);
    static RecordingJournal::Change unmarkRename(const MeetingFiles& files);
    static RecordingJournal::Change moveEntries(const MeetingFiles& from, const MeetingFiles& to);

    // Whether the entry's meeting JSON records a rename away from the entry's stem.
    static bool renameUnfinished(const RecordingJournal::Entry& entry);

    using Choice = std::function<FinalChoice(TranscriptLanguage)>;
    // The jobs of the listed passes that can still run, with the choice for their language,
    // and whether the list was moved aside. Drops entries whose pass is no longer needed
    // and follows renames that finished while they were listed.
    struct Reconciled {
        QList<FinalPassJob> jobs;
        bool movedAside = false;
    };
    std::expected<Reconciled, PosixError> reconcile(const Choice& choice) const;
    // The reconciled jobs, or none after a logged failure.
    QList<FinalPassJob> pendingJobs(const Choice& choice) const;
    QList<FinalPassJob> pendingJobs(FinalModel model) const;
};

} // namespace vesmar
