#include "ffmpeg/FileReplaySource.h"

#include "audio/AudioFileDecoding.h"
#include "audio/WAVReader.h"
#include "base/Tasks.h"

#include <QFileInfo>
#include <QPromise>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#include <time.h>

namespace vesmar {

struct FileReplaySource::Playback {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    // Finished with the playback, for those who wait for its end without holding a thread.
    QPromise<void> ended;
    std::thread thread;

    Playback() { ended.start(); }
    ~Playback()
    {
        cancel();
        if (thread.joinable())
            thread.join();
    }
    void cancel()
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        changed.notify_all();
    }
    // Sleeps until a deadline on the continuous clock (it keeps counting while the
    // computer sleeps), in slices so a suspend does not stretch the wait; false when cancelled.
    bool sleepUntil(std::chrono::nanoseconds deadline)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (cancelled)
                return false;
            const auto left = deadline - continuousNow();
            if (left <= std::chrono::nanoseconds(0))
                return true;
            changed.wait_for(lock, std::min<std::chrono::nanoseconds>(left, std::chrono::milliseconds(100)),
                             [&] { return cancelled; });
        }
    }
    static std::chrono::nanoseconds continuousNow()
    {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
    bool isCancelled()
    {
        std::lock_guard lock(mutex);
        return cancelled;
    }
    void finish() { ended.finish(); }
};

namespace {

// Reads up to n samples of the first channel; an empty result at the end.
using FrameReader = std::function<std::expected<std::vector<float>, QString>(int n)>;

FrameReader appWAVFrames(std::shared_ptr<AppWAVReader> reader)
{
    return [reader](int n) -> std::expected<std::vector<float>, QString> {
        auto chunk = reader->read(n);
        if (!chunk)
            return std::unexpected(errorLogText(chunk.error()));
        return chunk->value_or(std::vector<float>{});
    };
}

FrameReader decodedFrames(std::shared_ptr<AudioFileDecoder> decoder)
{
    auto pending = std::make_shared<std::vector<float>>();
    return [decoder, pending](int n) -> std::expected<std::vector<float>, QString> {
        while (pending->size() < std::size_t(n)) {
            auto buffer = decoder->read();
            if (!buffer)
                return std::unexpected(buffer.error().text);
            if (!*buffer)
                break;
            const auto samples = (*buffer)->channelSamples(0);
            pending->insert(pending->end(), samples.begin(), samples.end());
        }
        const std::size_t k = std::min(pending->size(), std::size_t(n));
        std::vector<float> out(pending->begin(), pending->begin() + std::ptrdiff_t(k));
        pending->erase(pending->begin(), pending->begin() + std::ptrdiff_t(k));
        return out;
    };
}

} // namespace

std::expected<std::unique_ptr<FileReplaySource>, FileReplaySource::CreateError>
FileReplaySource::create(const QString& path, double speed)
{
    double rate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    const AppWAVInfo info = readAppWAV(path);
    const bool appWAV = info.kind == AppWAVInfo::Kind::samples;
    if (appWAV) {
        rate = 16000;
        channels = 1;
        frames = info.sampleCount;
    } else {
        auto decoder = AudioFileDecoder::open(path);
        if (!decoder)
            return std::unexpected(decoder.error());
        rate = (*decoder)->format().sampleRate;
        channels = (*decoder)->format().channels;
        frames = (*decoder)->frameCount();
    }
    if (rate != 16000 || channels != 1)
        return std::unexpected(AudioConversionError{AudioConversionError::Kind::unsupportedFormat,
                                                    QStringLiteral("expected 16 kHz mono, got ") +
                                                        rateAndChannelsText(rate, channels)});
    if (!(speed > 0))
        return std::unexpected(AudioConversionError{AudioConversionError::Kind::unsupportedFormat,
                                                    QStringLiteral("speed must be positive")});
    return std::unique_ptr<FileReplaySource>(new FileReplaySource(path, speed, double(frames) / 16000.0, appWAV));
}

FileReplaySource::FileReplaySource(QString path, double speed, double duration, bool appWAV)
    : path_(std::move(path)), speed_(speed), duration_(duration), appWAV_(appWAV)
{
}

FileReplaySource::~FileReplaySource()
{
    std::shared_ptr<Playback> task;
    {
        std::lock_guard lock(mutex_);
        task = std::move(task_);
    }
    // The playback's destructor cancels and joins it.
}

QFuture<AudioSource::Result> FileReplaySource::prepare()
{
    return readyFuture(Result{});
}

QFuture<AudioSource::Result> FileReplaySource::start(Deliver deliver, OnEvent onEvent)
{
    auto task = std::make_shared<Playback>();
    std::shared_ptr<Playback> earlier;
    {
        std::lock_guard lock(mutex_);
        earlier = std::exchange(task_, task);
    }
    earlier.reset(); // cancels and joins an earlier playback

    Playback* playback = task.get();
    task->thread = std::thread([playback, path = path_, appWAV = appWAV_, speed = speed_,
                                duration = duration_, deliver = std::move(deliver), onEvent = std::move(onEvent)] {
        const QString name = QFileInfo(path).fileName();
        FrameReader read;
        if (appWAV) {
            auto reader = AppWAVReader::open(path, std::int64_t(std::llround(duration * 16000.0)));
            if (reader)
                read = appWAVFrames(std::make_shared<AppWAVReader>(std::move(*reader)));
        } else if (auto decoder = AudioFileDecoder::open(path)) {
            read = decodedFrames(std::shared_ptr<AudioFileDecoder>(std::move(*decoder)));
        }
        if (!read) {
            onEvent(AudioSourceEvent::failed(QStringLiteral("cannot open ") + name));
            playback->finish();
            return;
        }
        const auto started = Playback::continuousNow();
        std::int64_t framesSoFar = 0;
        while (!playback->isCancelled()) {
            auto chunk = read(bufferFrames);
            if (!chunk) {
                onEvent(AudioSourceEvent::failed(chunk.error()));
                break;
            }
            if (chunk->empty())
                break;
            framesSoFar += std::int64_t(chunk->size());
            // Limited before the cast: a tiny speed must not overflow the clock's count.
            const double seconds = std::min(double(framesSoFar) / 16000.0 / speed, 1e9);
            const auto due = started + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::duration<double>(seconds));
            if (!playback->sleepUntil(due))
                break;
            deliver(*chunk);
        }
        playback->finish();
    });
    return readyFuture(Result{});
}

QFuture<void> FileReplaySource::stop()
{
    std::shared_ptr<Playback> task;
    {
        std::lock_guard lock(mutex_);
        task = std::move(task_);
    }
    if (!task)
        return readyFuture();
    task->cancel();
    // Held until it has ended; waited for where it ends, never on the pool.
    return continueWith(task->ended.future(), [task] {});
}

QFuture<void> FileReplaySource::finished()
{
    std::shared_ptr<Playback> task;
    {
        std::lock_guard lock(mutex_);
        task = task_;
    }
    if (!task)
        return readyFuture();
    return continueWith(task->ended.future(), [task] {});
}

} // namespace vesmar
