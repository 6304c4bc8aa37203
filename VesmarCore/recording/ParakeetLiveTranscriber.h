#pragma once

#include "recording/LiveDraft.h"
#include "recording/SpeechEngine.h"
#include "recording/Transcriber.h"

#include "base/Tasks.h"

#include <QThreadPool>

#include <memory>
#include <mutex>
#include <optional>

namespace vesmar {

// The live transcriber: the engine's streaming recogniser turned into transcript events by
// a LiveDraft per job, with optional preview passes. It also owns the model's files.
// Its downloads, loads and starts run on a pool of its own that the destructor waits for,
// after cancelling a download under way; a live pass left running ends with it.
class ParakeetLiveTranscriber final : public Transcriber {
public:
    static constexpr qint64 kDownloadBytes = 2509332480; // the published .nemo file
    static constexpr double defaultChunkSeconds = 2.0;
    static constexpr double defaultPreviewPeriod = 0.5;
    static constexpr double minPreviewPeriod = 0.05;
    static constexpr double maxPreviewPeriod = 60.0;

    struct Options {
        double chunkSeconds = defaultChunkSeconds;
        std::optional<double> leftContextSeconds;
        std::optional<double> rightContextSeconds;
        std::optional<double> previewPeriod; // within minPreviewPeriod…maxPreviewPeriod; the caller checks
        LiveDraft::OnTokens onTokens;
        LiveDraft::OnPreview onPreview;
        std::shared_ptr<NetworkGate> gate; // the shared gate when absent
    };

    ParakeetLiveTranscriber(std::shared_ptr<SpeechEngine> engine, Options options);
    ~ParakeetLiveTranscriber() override;

    MeetingRecord::Model modelInfo() const override;
    bool modelPresent() const override;
    qint64 downloadBytes() const override { return kDownloadBytes; }
    QFuture<Result<void>> download(bool again, Progress progress) override;
    QFuture<Result<void>> moveToTrash(files::Trash trash) override;
    QFuture<Result<void>> prepare(Progress progress) override;
    QFuture<Result<std::shared_ptr<TranscriptEventStream>>> start(TranscriptLanguage language) override;
    QFuture<Result<void>> feed(std::vector<float> samples) override;
    QFuture<Result<void>> finish() override;

    const StreamingWindow& window() const { return window_; }
    std::shared_ptr<LiveDraft> lastDraft() const;

private:
    struct Job;
    static Result<void> runFinish(const std::shared_ptr<Job>& job);

    std::shared_ptr<SpeechEngine> engine_;
    StreamingWindow window_;
    Options options_;
    mutable std::mutex mutex_;
    std::shared_ptr<LoadedSpeechModel> model_;
    std::shared_ptr<Job> job_;
    std::shared_ptr<LiveDraft> lastDraft_;
    CancellationToken going_;
    QThreadPool work_;
};

} // namespace vesmar
