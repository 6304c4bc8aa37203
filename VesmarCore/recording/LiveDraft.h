#pragma once

#include "recording/SpeechEngine.h"
#include "recording/TokenAssembler.h"
#include "recording/Transcriber.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace vesmar {

// The newest samples fed to a job, in a fixed ring.
class TailBuffer {
public:
    explicit TailBuffer(int capacity) : ring_(std::size_t(capacity), 0.0f) {}
    void append(std::span<const float> samples);
    // From max(from, end - capacity, end - maxCount, 0) (at most end) up to end.
    std::pair<std::int64_t, std::vector<float>> samples(std::int64_t from, std::int64_t maxCount) const;
    std::int64_t end() const { return end_; }
    int capacity() const { return int(ring_.size()); }

private:
    std::vector<float> ring_;
    std::int64_t end_ = 0;
};

// The last preview pass's tokens, on the job's time line.
struct PreviewJoin {
    std::vector<TimedToken> tokens;

    void place(std::vector<TimedToken> passTokens, double offset);
    std::vector<TimedToken> tokensFrom(double time) const;
    // The base text with the preview words after time h appended.
    QString text(const QString& base, double h) const;
};

// Turns one job's token updates into its transcript events and runs preview passes over
// the newest audio, whose words are shown after the streaming text until it catches up.
class LiveDraft : public std::enable_shared_from_this<LiveDraft> {
public:
    enum class PreviewStop { engineNotLoaded, passFailed, passDidNotEnd };
    static QString rawValue(PreviewStop stop);

    // Audio seconds fed, retained token count, start times of the update's tokens.
    using OnTokens = std::function<void(double, int, const std::vector<double>&)>;
    // Audio seconds fed, start times of the preview tokens shown beyond the streaming text.
    using OnPreview = std::function<void(double, const std::vector<double>&)>;
    using MakeEngine = std::function<std::expected<std::unique_ptr<PreviewEngine>, SpeechEngineError>()>;

    static constexpr int tailCapacity = 320000;

    LiveDraft(std::shared_ptr<TranscriptEventStream> events, OnTokens onTokens, OnPreview onPreview, bool previewOpen);
    ~LiveDraft();

    void apply(int retained, const std::vector<TimedToken>& tokens, int stable, bool terminal);
    void appendTail(std::span<const float> samples);
    // Seconds of fed audio the stream needs before its next chunk runs; while more is fed,
    // the stream is behind and preview passes wait for it. Unset, previews never wait.
    void setNextChunkAt(double seconds);
    // The update stream failed: previews closed without an event, then `failed`.
    void failStream(const QString& text);
    void closePreview();
    void stopPreview(PreviewStop reason);
    // Makes the preview engine (blocking) and starts the runner.
    void startPreview(std::chrono::nanoseconds period, const MakeEngine& makeEngine);
    // Closes the previews and stops the runner without waiting; true when there was one.
    class Runner;
    std::shared_ptr<Runner> takeRunner();
    // takeRunner, then waits for its end at most the limit (blocking).
    void stopPreviews(std::chrono::milliseconds limit);

    std::optional<PreviewStop> previewStopped() const;
    bool previewOpen() const;
    // Whether the last pass was skipped for the stream, and how many times previews paused.
    bool previewPaused() const;
    int previewPauses() const;
    std::int64_t previewedUpTo() const;

    // One pass over the newest audio, none while the stream is behind; false when the
    // runner should end.
    bool runPreviewPass(PreviewEngine& engine, const CancellationToken& cancel);

private:
    struct Tail {
        bool open = false;
        std::int64_t start = 0;
        std::vector<float> samples;
    };
    Tail nextPreviewTail();
    void applyPreview(std::vector<TimedToken> tokens, double offset);
    double lastTokenEnd() const;
    void emit(TranscriptEvent event);
    void dropJoinLocked();

    mutable std::mutex mutex_;
    std::shared_ptr<TranscriptEventStream> events_;
    OnTokens onTokens_;
    OnPreview onPreview_;
    TokenAssembler assembler_;
    TailBuffer tail_{tailCapacity};
    PreviewJoin join_;
    QString accurateVolatile_;
    std::int64_t previewedUpTo_ = 0;
    std::int64_t nextChunkAt_ = std::numeric_limits<std::int64_t>::max(); // in samples
    bool previewPaused_ = false;
    int previewPauses_ = 0;
    bool previewOpen_ = false;
    std::optional<PreviewStop> previewStopped_;
    std::shared_ptr<Runner> runner_;
};

// The preview runner: a thread that ticks on the period's grid until it is cancelled.
class LiveDraft::Runner {
public:
    void cancel();
    bool isCancelled() const { return token.isCancelled(); }
    // Sleeps until the deadline; false when cancelled first.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);
    void markDone();
    bool waitDone(std::chrono::milliseconds limit);

    CancellationToken token;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
};

} // namespace vesmar
