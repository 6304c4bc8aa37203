#pragma once

#include "audio/AudioSource.h"
#include "ffmpeg/AudioFileDecoder.h"

#include <QFuture>
#include <QString>

#include <expected>
#include <memory>
#include <mutex>
#include <variant>

namespace vesmar {

// Plays a 16 kHz mono audio file (the system's WAV files or anything FFmpeg reads) as
// chunks of 1600 samples, each delivered when its last sample would have been heard at
// the chosen speed, measured from one start instant.
class FileReplaySource : public AudioSource {
public:
    static constexpr int bufferFrames = 1600;

    // Why a file cannot be replayed: it does not open, or is not 16 kHz mono, or the speed
    // is not positive.
    using CreateError = std::variant<AudioConversionError, FFmpegError>;
    static std::expected<std::unique_ptr<FileReplaySource>, CreateError> create(const QString& path, double speed);
    ~FileReplaySource() override;

    QString url() const { return path_; }
    double speed() const { return speed_; }
    double duration() const { return duration_; }

    QFuture<Result> prepare() override;
    // Starts the playback task and returns at once; an earlier playback is stopped first,
    // so two never deliver at the same time.
    QFuture<Result> start(Deliver deliver, OnEvent onEvent) override;
    QFuture<void> stop() override;
    // Finishes when the playback ended by itself (or was stopped); at once when never started.
    QFuture<void> finished();

    struct Playback;

private:
    FileReplaySource(QString path, double speed, double duration, bool appWAV);

    QString path_;
    double speed_;
    double duration_;
    bool appWAV_;
    std::mutex mutex_;
    std::shared_ptr<Playback> task_;
};

inline ErrorIdentity errorIdentity(const FileReplaySource::CreateError& e)
{
    return std::visit([](const auto& c) { return errorIdentity(c); }, e);
}

} // namespace vesmar
