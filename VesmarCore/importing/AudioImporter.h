#pragma once

#include "base/Tasks.h"
#include "base/Files.h"
#include "importing/AudioImportDecoder.h"
#include "importing/ImportLivePass.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingsFolder.h"
#include "recorder/RecorderTypes.h"
#include "recording/Transcriber.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vesmar {

// Where the importer stands.
struct AudioImportState {
    struct Running {
        AudioImportStage stage;
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Failed {
        AudioImportError error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Done {
        MeetingFiles files;
        std::optional<QString> liveIncomplete;
        friend bool operator==(const Done&, const Done&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    std::variant<Running, Failed, Done, Idle> value = Idle{};
    friend bool operator==(const AudioImportState&, const AudioImportState&) = default;
};

// Turns one chosen audio file into a meeting of the meetings folder, as if recorded: the
// decoded WAV, a live transcript by the live engine, the live Markdown and the meeting JSON,
// then hands it on as a saved meeting. One import at a time; main thread.
class AudioImporter : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::function<MeetingsFolder()> meetingsFolder;
        // A new live engine for each import.
        std::function<std::shared_ptr<Transcriber>()> makeTranscriber;
        // Its cancellation check is asked before the import's own at every check.
        AudioImportDecoder decoder;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::function<void(const SavedMeeting&)> onSaved;
        QTimeZone zone = QTimeZone::systemTimeZone();
        std::chrono::milliseconds finishLimit = std::chrono::seconds(120);
        // Moves one file to the Trash for the sweep; the user's Trash when empty.
        files::Trash trash;
    };

    explicit AudioImporter(Services services, QObject* parent = nullptr);
    ~AudioImporter() override;

    const AudioImportState& state() const { return state_; }
    const std::optional<AudioImportRequest>& request() const { return request_; }
    bool isRunning() const { return std::holds_alternative<AudioImportState::Running>(state_.value); }
    // Whether the import is in its saving step (the recordings model counts every meeting busy then).
    bool isSaving() const;
    int generation() const { return generation_; }

    void start(const AudioImportRequest& request);
    void cancel();
    void reset();
    void fileChoiceFailed(const QString& errorText);
    void followMove(const MeetingFiles& from, const MeetingFiles& to);
    void forget(const MeetingFiles& files);
    // Finishes the placements an earlier run was stopped in, then removes the hidden files it
    // left at the top of the meetings folder.
    void sweepLeftovers();
    // Finishes when the last started import's task has ended.
    QFuture<void> waitUntilFinished() const { return task_; }

    // Test hooks: called with each final file's path just before it is placed, and when the
    // saving step begins.
    std::function<void(const QString&)> beforePlacing;
    std::function<void()> beforeSaving;

    // Finishes the placements whose notes (".<stem>.import.pending") are in a folder, removes
    // the hidden ".vesmar-import" files and folders at its top, and settles the compressions
    // and removals of recordings left half done (MeetingAudio::settleUnfinished).
    static void sweep(const QString& folder,
                      const files::Trash& trash = {});

Q_SIGNALS:
    void stateChanged();
    void requestChanged();

private:
    struct Decoded {
        QString wav;
        ImportLivePass::Result live;
        MeetingRecord::Model model;
    };
    void setState(AudioImportState state);
    void setRequest(std::optional<AudioImportRequest> request);
    void report(int generation, AudioImportStage stage);
    void save(int generation, const AudioImportRequest& request, const Decoded& decoded, const QString& folder,
              const CancellationToken& cancel);
    void end(const AudioImportFailure& failure);
    std::expected<void, AudioImportError> place(const QString& hiddenWAV, const QByteArray& markdown,
                                                const MeetingRecord& record, const MeetingFiles& files);

    Services services_;
    AudioImportState state_;
    std::optional<AudioImportRequest> request_;
    QFuture<void> task_;
    CancellationToken cancel_;
    // The import's thread reports through it.
    std::shared_ptr<PostLink<AudioImporter>> link_ = std::make_shared<PostLink<AudioImporter>>(this);
    int generation_ = 0;
};

} // namespace vesmar
