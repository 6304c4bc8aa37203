#pragma once

#include "audio/AudioFileError.h"
#include "extracts/MeetingExtractsPlan.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace vesmar {

struct InterruptedRecording;

// The journal of recordings in progress: a JSON array of entries in a file. It keeps
// nothing in memory; every operation reads the file again and writes it whole, atomically.
// The final-pass queue keeps its list of pending passes in a journal of the same form.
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
        // What the recorder page holds for the meeting's extracts, kept through a crash;
        // absent in entries of earlier versions and of the final-pass journal.
        std::optional<QString> goal;
        std::optional<QStringList> extractPlan;
        // Keys a newer version wrote; written back as read. Not part of equality.
        QJsonObject otherKeys;

        Entry() = default;
        Entry(QString folder, QString stem, QDateTime startedAt, QString language,
              std::optional<MeetingRecord::Model> liveModel = std::nullopt, std::optional<QString> title = std::nullopt,
              std::optional<QString> renamingTo = std::nullopt, std::optional<bool> keepOnThisMac = std::nullopt);
        // An entry of a meeting: the folder standardised, no rename, no keep flag.
        static Entry of(const MeetingFiles& files, const QDateTime& startedAt, const QString& language,
                        const std::optional<MeetingRecord::Model>& liveModel, const std::optional<QString>& title,
                        const MeetingExtractsPlan& plan = {});

        MeetingExtractsPlan plan() const { return MeetingExtractsPlan(goal, extractPlan); }

        MeetingFiles files() const;
        // The stem or renamingTo is the meeting's stem, and the folder is its folder.
        bool belongsTo(const MeetingFiles& meeting) const;

        QJsonObject toJson() const;
        static std::optional<Entry> fromJson(const QJsonValue& value);

        friend bool operator==(const Entry& a, const Entry& b);
    };

    // The file held something other than a list of entries; the decoder's log text.
    struct JournalError {
        QString text;
        friend bool operator==(const JournalError&, const JournalError&) = default;
    };

    using Change = std::function<void(QList<Entry>&)>;

    QString path;

    // "Vesmar/recordings-in-progress.json" in the application's data folder.
    static RecordingJournal standard();
    // The meetings folder as entries store it: standardised, no trailing "/" but the root's.
    static QString folderText(const QString& folder);

    // The entries in file order. A missing file is an empty list; any other failure is
    // logged and gives an empty list. Never changes the file.
    QList<Entry> read() const;
    // Appends the entry, replacing those of the same meeting. A damaged file is kept aside
    // first and the new list holds the entries it still holds whole. Given the time zone of a
    // recording of the recorder's, it also holds the recordings of the entry's meetings folder
    // cut short, found from their files as recoverDamagedOrMissing finds them (liveModel as
    // there): the entries after the break are lost, and once the list decodes no start looks
    // in the folder.
    std::expected<void, PosixError> add(const Entry& entry, const std::optional<QTimeZone>& zone = std::nullopt,
                                        const std::optional<MeetingRecord::Model>& liveModel = std::nullopt) const;
    // Applies the change and writes the list when it changed. A damaged file is logged
    // and left as it is, without failing.
    std::expected<void, PosixError> update(const Change& change) const;
    // Removes the entries that belong to the meeting; writes only when one went.
    std::expected<void, PosixError> remove(const MeetingFiles& meeting) const;
    std::expected<void, PosixError> setLiveModel(const MeetingRecord::Model& model, const MeetingFiles& meeting) const;

    struct Decoded {
        QList<Entry> entries;
        bool movedAside = false;
    };
    // What must hold before a damaged list leaves its name; its failure keeps the list there.
    using BeforeMovingAside = std::function<std::expected<void, PosixError>()>;
    // For callers that must know whether the list was damaged: a damaged file is moved
    // aside (beforeMovingAside runs just before, and a failure of it is the read's) and gives
    // no entries.
    std::expected<Decoded, PosixError> decodeOrMoveAside(const BeforeMovingAside& beforeMovingAside) const;
    // Sets the file aside as files::setAside does: kept under a ".damaged-" name of its own beside
    // it, then gone from its name.
    std::expected<QString, PosixError> moveAside() const;
    std::expected<void, PosixError> write(const QList<Entry>& entries) const;

    // At start, before the recordings cut short are looked for: when the list does not decode
    // or is missing, a new one holds the entries a damaged list still holds whole and, for each
    // WAV of the system's own with audio in the meetings folder and no meeting JSON, an entry of
    // its stem's time and title (as StemName reads them) and the given language; one with a live
    // draft beside it names liveModel, the model of the recorder's live transcripts (the list
    // that named it is gone, and without a model finishing drops the draft). A damaged list
    // is kept aside first and stays at its name until the new one replaces it. Gives how many
    // entries the new list holds; nothing happens to a list that decodes, and no list is made
    // when there is nothing to list.
    int recoverDamagedOrMissing(const QString& meetingsFolder, const QTimeZone& zone, const QString& language,
                                const std::optional<MeetingRecord::Model>& liveModel) const;
    // A copy of the damaged list's bytes kept aside as files::keepAside does (a second name of
    // the same file), or the one an earlier start kept.
    std::expected<QString, PosixError> keepAside(const QByteArray& bytes) const;
    // Removes what writes of the list killed before their rename left beside it, last changed
    // before `before`; gives how many.
    int sweepWriteLeftovers(const QDateTime& before) const;
    // Recordings cut short: the entries whose WAV holds audio and has no meeting JSON.
    // Entries that can never be finished are dropped from the list, with a log line.
    QList<InterruptedRecording> interruptedRecordings() const;
    // The check of one entry, as interruptedRecordings makes it (dropping what it drops).
    std::optional<InterruptedRecording> checkEntry(const Entry& entry) const;

    // Why a finish failed.
    using FinishFailure = std::variant<AudioFileError, PosixError, MeetingJSON::Failure>;
    enum class FinishResult {
        finished,
        alreadySaved, // a meeting JSON was written meanwhile; the entry was dropped
    };
    // Repairs the WAV files, rebuilds the live transcript from the draft and creates the
    // meeting JSON (never over one that exists), then removes the entry.
    std::expected<FinishResult, FinishFailure> finish(const InterruptedRecording& recording) const;
    // Logs why the entry goes and removes the meeting's entries.
    void drop(const MeetingFiles& meeting, const QString& reason) const;
    void removeOrLog(const MeetingFiles& meeting) const;

    friend bool operator==(const RecordingJournal&, const RecordingJournal&) = default;
};

inline ErrorIdentity errorIdentity(const RecordingJournal::JournalError&)
{
    return coreErrorIdentity("RecordingJournal.JournalError", 0);
}
ErrorIdentity errorIdentity(const RecordingJournal::FinishFailure& failure);
QString describe(const RecordingJournal::FinishFailure& failure);

// A recording of an earlier run offered for finishing.
struct InterruptedRecording {
    RecordingJournal::Entry entry;
    double duration = 0; // samples of the main WAV / 16000

    MeetingFiles files() const { return entry.files(); }
    // The path of the main WAV file.
    QString id() const { return files().audio(); }
    friend bool operator==(const InterruptedRecording&, const InterruptedRecording&) = default;
};

// Rewrites the header of one of the system's WAV files for the whole samples on disk
// (a trailing odd byte is cut) and gives the sample count.
std::expected<std::int64_t, AudioFileError> repairAppWAV(const QString& path);

} // namespace vesmar
