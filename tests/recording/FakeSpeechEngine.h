#pragma once

#include "recording/SpeechEngine.h"
#include "support/TestSupport.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesmar::test {

// A gate a test opens to let a blocked engine call go on.
class Latch {
public:
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Bounded, so that a test that fails before opening it still ends.
    void wait() { (void)waitFor(kHoldLimit); }
    bool waitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        reached_ = true;
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }
    // Whether a call has reached the gate (it may have gone on since, once opened).
    bool reached()
    {
        std::lock_guard lock(mutex_);
        return reached_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool reached_ = false;
};

// A streaming recogniser driven by the test: it records what it is fed, and sends the
// updates the test pushes; finish() sends the scripted last update.
class FakeRecognizer final : public StreamingRecognizer {
public:
    struct Script {
        std::optional<SpeechEngineError> startError;
        std::optional<SpeechEngineError> finishError;
        TokenUpdate finalUpdate{0, {}, 0, true};
        std::shared_ptr<Latch> finishGate; // finish blocks until opened
        // Called for every appended chunk, with the total fed so far; may push updates.
        std::function<void(FakeRecognizer&, std::int64_t)> onAppend;
    };

    explicit FakeRecognizer(Script script) : script_(std::move(script)) {}

    std::expected<void, SpeechEngineError> start(OnUpdate onUpdate, OnEnd onEnd) override
    {
        if (script_.startError)
            return std::unexpected(*script_.startError);
        std::lock_guard lock(mutex_);
        onUpdate_ = std::move(onUpdate);
        onEnd_ = std::move(onEnd);
        return {};
    }
    void append(std::span<const float> samples) override
    {
        std::int64_t total;
        {
            std::lock_guard lock(mutex_);
            fed_ += std::int64_t(samples.size());
            total = fed_;
        }
        if (script_.onAppend)
            script_.onAppend(*this, total);
    }
    std::expected<void, SpeechEngineError> finish() override
    {
        if (script_.finishGate)
            script_.finishGate->wait();
        if (script_.finishError)
            return std::unexpected(*script_.finishError);
        push(script_.finalUpdate);
        end(std::nullopt);
        return {};
    }
    void cancel() override { end(std::nullopt); }

    void push(const TokenUpdate& update)
    {
        OnUpdate f;
        {
            std::lock_guard lock(mutex_);
            if (ended_)
                return;
            f = onUpdate_;
        }
        if (f)
            f(update);
    }
    void end(std::optional<SpeechEngineError> error)
    {
        OnEnd f;
        {
            std::lock_guard lock(mutex_);
            if (ended_)
                return;
            ended_ = true;
            f = onEnd_;
        }
        if (f)
            f(std::move(error));
    }
    std::int64_t fed() const
    {
        std::lock_guard lock(mutex_);
        return fed_;
    }

private:
    Script script_;
    mutable std::mutex mutex_;
    OnUpdate onUpdate_;
    OnEnd onEnd_;
    std::int64_t fed_ = 0;
    bool ended_ = false;
};

class FakePreviewEngine final : public PreviewEngine {
public:
    std::function<std::expected<std::vector<TimedToken>, SpeechEngineError>(std::span<const float>,
                                                                             const CancellationToken&)> answer;
    std::expected<std::vector<TimedToken>, SpeechEngineError> transcribe(std::span<const float> samples,
                                                                         const CancellationToken& cancel) override
    {
        return answer ? answer(samples, cancel) : std::vector<TimedToken>{};
    }
};

class FakeModel final : public LoadedSpeechModel {};

// The engine: model presence, load and download as the test sets them; each job gets a
// FakeRecognizer made from the current script, kept for the test to drive.
class FakeSpeechEngine final : public SpeechEngine {
public:
    bool present = true;
    std::optional<SpeechEngineError> loadError;
    std::optional<SpeechEngineError> downloadError;
    std::optional<SpeechEngineError> previewMakeError;
    FakeRecognizer::Script script;
    std::function<std::expected<std::vector<TimedToken>, SpeechEngineError>(std::span<const float>,
                                                                             const CancellationToken&)> previewAnswer;
    int loads = 0;
    int downloads = 0;

    QString modelFolder() const override { return folder; }
    bool isModelPresent() const override { return present; }
    std::expected<void, SpeechEngineError> download(bool force, Progress progress, const CancellationToken&) override
    {
        ++downloads;
        if (downloadError)
            return std::unexpected(*downloadError);
        if (progress)
            progress(1.0);
        lastForce = force;
        present = true;
        return {};
    }
    std::expected<std::shared_ptr<LoadedSpeechModel>, SpeechEngineError> load(Progress progress) override
    {
        ++loads;
        if (loadError)
            return std::unexpected(*loadError);
        if (progress)
            progress(1.0);
        return std::make_shared<FakeModel>();
    }
    std::expected<std::unique_ptr<StreamingRecognizer>, SpeechEngineError>
    makeStreamingRecognizer(const std::shared_ptr<LoadedSpeechModel>&, const StreamingWindow& window,
                            TranscriptLanguage language) override
    {
        std::lock_guard lock(mutex);
        lastWindow = window;
        lastLanguage = language;
        auto recognizer = std::make_unique<FakeRecognizer>(script);
        recognizers.push_back(recognizer.get());
        return recognizer;
    }
    std::expected<std::unique_ptr<PreviewEngine>, SpeechEngineError>
    makePreviewEngine(const std::shared_ptr<LoadedSpeechModel>&, TranscriptLanguage) override
    {
        if (previewMakeError)
            return std::unexpected(*previewMakeError);
        auto engine = std::make_unique<FakePreviewEngine>();
        engine->answer = previewAnswer;
        return engine;
    }
    FakeRecognizer* recognizer(std::size_t i)
    {
        std::lock_guard lock(mutex);
        return i < recognizers.size() ? recognizers[i] : nullptr;
    }

    QString folder = QStringLiteral("/nonexistent/models/parakeet");
    std::mutex mutex;
    std::vector<FakeRecognizer*> recognizers; // owned by the transcriber's jobs
    StreamingWindow lastWindow;
    TranscriptLanguage lastLanguage = TranscriptLanguage::en;
    bool lastForce = false;
};

inline TimedToken tok(const char* text, double start, double end)
{
    return {QString::fromUtf8(text), start, end};
}

} // namespace vesmar::test
