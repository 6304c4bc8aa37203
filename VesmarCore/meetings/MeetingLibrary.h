#pragma once

#include "MeetingFiles.h"
#include "MeetingHeader.h"
#include "MeetingsFolder.h"
#include "knowledgebase/KnowledgeBaseCopy.h"
#include "recorder/RecordingJournal.h"
#include "recording/RecordingSession.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vesmar {

// One listed meeting, as a value: a change in the folder is seen only at the next scan.
struct MeetingSummary {
    enum class State {
        finished,    // the JSON was read into a header
        interrupted, // no JSON, a journal entry and a WAV with samples: cut short, or running unbeknown to the library
        incomplete,  // any other meeting without a readable JSON
        recording,   // no JSON yet: the recording this run is making or saving
    };

    MeetingFiles files;
    State state = State::incomplete;
    QDateTime startedAt;
    std::optional<double> duration;
    std::optional<QString> language;
    std::optional<QString> title;
    std::optional<StopReason> stopReason;
    std::optional<QString> audio;
    std::optional<QString> transcript;
    bool renamePending = false;
    std::optional<QDateTime> audioRemovedAt;
    bool madeOffMac = false;
    std::optional<QString> missingAudio;
    std::optional<KnowledgeBaseCopy> knowledgeBase;

    const QString& id() const { return files.stem(); }

    friend bool operator==(const MeetingSummary&, const MeetingSummary&) = default;

    // The order of every meeting list: later start first, equal starts by the greater stem.
    static bool newestFirst(const MeetingSummary& a, const MeetingSummary& b);
};

// What a scan of the meetings folder found.
struct MeetingFolderContents {
    struct Meetings {
        QList<MeetingSummary> list; // newest first; may be empty
        friend bool operator==(const Meetings&, const Meetings&) = default;
    };
    // The default folder, not created yet.
    struct NotCreated {
        friend bool operator==(const NotCreated&, const NotCreated&) = default;
    };
    // A chosen folder that does not exist, a file in its place, or a folder that cannot be listed.
    struct Unreachable {
        friend bool operator==(const Unreachable&, const Unreachable&) = default;
    };
    std::variant<Meetings, NotCreated, Unreachable> value;

    friend bool operator==(const MeetingFolderContents&, const MeetingFolderContents&) = default;

    // The list for meetings, empty otherwise.
    QList<MeetingSummary> meetings() const;
};

namespace MeetingScan {

// Lists the folder once and summarises each meeting found in it. Reads only; any thread.
MeetingFolderContents scan(const MeetingsFolder& folder, const QList<RecordingJournal::Entry>& journal,
                           const QTimeZone& zone);

// One meeting from the folder listing (file names) and its journal entry, if any.
MeetingSummary summary(const MeetingFiles& files, const StemName& stem, const QSet<QString>& listing,
                       const std::optional<RecordingJournal::Entry>& entry);

// The sample count of one of the system's WAV files; nothing when it is missing or not
// one; a failure text, already logged, when it cannot be read.
std::expected<std::optional<std::int64_t>, QString> wavSamples(const QString& path);

} // namespace MeetingScan

// Which meetings exist: the outcome of the last scan of the meetings folder, on the main
// thread. The scan runs on the thread pool; of overlapping reloads the last one started
// publishes. The library does not watch the folder. The recording this run makes is listed
// as recording, never as interrupted, by the scans made while it runs or is saved: its WAV
// is closed seconds before its JSON is written, and a list that still shows such a scan
// after the save must not call it cut short.
class MeetingLibrary : public QObject {
    Q_OBJECT
    Q_PROPERTY(vesmar::MeetingFolderContents contents READ contents NOTIFY contentsChanged)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)

public:
    using FolderFunction = std::function<MeetingsFolder()>;
    // The files of the recording this run is starting, recording or saving; none otherwise.
    using RecordingFunction = std::function<std::optional<MeetingFiles>()>;
    // Starts the scan, the journal's read included, off the main thread and answers through the
    // future; tests replace it to order overlapping reloads.
    using ScanFunction = std::function<QFuture<MeetingFolderContents>(
        const MeetingsFolder&, const std::optional<RecordingJournal>&, const QTimeZone&)>;

    MeetingLibrary(FolderFunction folder, std::optional<RecordingJournal> journal, QTimeZone zone,
                   QObject* parent = nullptr);
    MeetingLibrary(FolderFunction folder, std::optional<RecordingJournal> journal, QTimeZone zone, ScanFunction scan,
                   QObject* parent = nullptr);

    const MeetingFolderContents& contents() const { return contents_; }
    bool hasLoaded() const { return hasLoaded_; }
    // Follows contentsChanged.
    QList<MeetingSummary> meetings() const { return contents_.meetings(); }
    std::uint64_t generation() const { return generation_; }
    const QSet<QString>& draftsRenamed() const { return draftsRenamed_; }
    const QTimeZone& timeZone() const { return zone_; }
    // Asked at each reload; without it every journal entry is taken for another run's.
    void setRecording(RecordingFunction recording) { recording_ = std::move(recording); }

    ~MeetingLibrary() override;

    // Scans the folder again; finishes once the list shows this scan or a later one, so a
    // caller that waits for it never reads a list older than the files it changed.
    QFuture<void> reload();

Q_SIGNALS:
    void contentsChanged();
    void hasLoadedChanged();

private:
    void publish(std::uint64_t generation, MeetingFolderContents contents);

    FolderFunction folder_;
    std::optional<RecordingJournal> journal_;
    QTimeZone zone_;
    ScanFunction scan_;
    RecordingFunction recording_;
    MeetingFolderContents contents_;
    bool hasLoaded_ = false;
    std::uint64_t generation_ = 0;
    // Reloads whose scan the list does not show yet.
    QList<std::shared_ptr<QPromise<void>>> waiters_;
    QSet<QString> draftsRenamed_;
};

} // namespace vesmar

Q_DECLARE_METATYPE(vesmar::MeetingFolderContents)
