#pragma once

#include "audio/AudioPlayback.h"
#include "meetings/MeetingTexts.h"
#include "meetings/TranscriptTypes.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace vesmar {

// Plays one recording file of a meeting and keeps the shown position in step with it, ten
// times a second while sound plays. Main thread.
class TranscriptPlayer final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double time READ time NOTIFY timeChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool playFailed READ playFailed NOTIFY playFailedChanged)
    Q_PROPERTY(bool partUnreadable READ partUnreadable NOTIFY partUnreadableChanged)
    Q_PROPERTY(float rate READ rate WRITE setRate NOTIFY rateChanged)
    // 0 without a playback.
    Q_PROPERTY(double duration READ durationOrZero CONSTANT)
    // -1 while a playback is open, else the Unavailable case.
    Q_PROPERTY(int unavailableReason READ unavailableReason CONSTANT)

public:
    enum class Unavailable { noAudio, missing, unfinished, unreadable };
    Q_ENUM(Unavailable)

    using Exists = std::function<bool(const QString& path)>;

    // The speeds offered, in menu order.
    static constexpr std::array<float, 4> rates{1.0f, 1.25f, 1.5f, 2.0f};
    // The speed every new player of this run starts with; each assignment of a rate sets it.
    static float chosenRate();
    static void setChosenRate(float rate);

    TranscriptPlayer(std::optional<QString> audio, bool interrupted, Exists exists, const AudioPlaybackOpener& open,
                     QObject* parent = nullptr);
    ~TranscriptPlayer() override;

    double time() const { return time_; }
    bool isPlaying() const { return isPlaying_; }
    std::optional<Unavailable> unavailable() const { return unavailable_; }
    int unavailableReason() const { return unavailable_ ? int(*unavailable_) : -1; }
    bool playFailed() const { return playFailed_; }
    bool partUnreadable() const { return partUnreadable_; }
    float rate() const { return rate_; }
    void setRate(float rate);
    std::optional<double> duration() const;
    double durationOrZero() const { return duration().value_or(0); }

    // Plays from the start of a passage; nothing plays when it starts at or past the end.
    Q_INVOKABLE void play(double from);
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seek(double to);

    // The segment or line being played: the last one that starts at or before the position,
    // while the position is before its end. None while paused at the start.
    std::optional<qsizetype> playedIndex(const QList<Segment>& segments) const;
    std::optional<qsizetype> playedIndex(const QList<TranscriptLine>& lines) const;

Q_SIGNALS:
    void timeChanged();
    void playingChanged();
    void playFailedChanged();
    void partUnreadableChanged();
    void rateChanged();

private:
    void startPlaying();
    void follow();
    void ended(PlaybackEnd end);
    void stoppedEarly();
    void stopTicker();
    void moveTo(double t);
    void setTime(double time);
    void setPlaying(bool playing);
    void setPlayFailed(bool failed);
    void setPartUnreadable(bool unreadable);

    double time_ = 0;
    bool isPlaying_ = false;
    std::optional<Unavailable> unavailable_;
    bool playFailed_ = false;
    bool partUnreadable_ = false;
    float rate_ = 1;
    std::shared_ptr<AudioPlayback> playback_;
    QTimer ticker_;
    QString ext_;
};

// The meeting page's player for one meeting: rebuilds its transcript player when the
// recording file changes, comes back or goes away, and refuses to play while a recording
// runs. Main thread.
class MeetingPlayer final : public QObject {
    Q_OBJECT
    Q_PROPERTY(TranscriptPlayer* player READ player NOTIFY playerChanged)
    Q_PROPERTY(bool interrupted READ interrupted NOTIFY interruptedChanged)
    Q_PROPERTY(bool recordingRuns READ recordingRuns WRITE setRecordingRuns NOTIFY recordingRunsChanged)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY canPlayChanged)

public:
    // Why the player bar cannot play.
    struct Reason {
        enum class Kind { removed, noRecording, missing, unfinished, unreadable, recordingRuns };
        Kind kind = Kind::noRecording;
        QDateTime removedAt; // for removed only
        friend bool operator==(const Reason& a, const Reason& b)
        {
            return a.kind == b.kind && (a.kind != Kind::removed || a.removedAt == b.removedAt);
        }
    };
    enum class Outcome { started, paused, refused, fileMissing };
    Q_ENUM(Outcome)

    MeetingPlayer(std::optional<QString> audio, bool interrupted, AudioPlaybackOpener open,
                  TranscriptPlayer::Exists exists, QObject* parent = nullptr);

    TranscriptPlayer* player() const { return player_; }
    const std::optional<QString>& audio() const { return audio_; }
    bool interrupted() const { return interrupted_; }
    bool recordingRuns() const { return recordingRuns_; }
    // A running recording pauses the player, on every assignment of true.
    void setRecordingRuns(bool runs);

    // True when the player was rebuilt: the file or the flag changed, or the file went away
    // or came back.
    bool load(std::optional<QString> audio, bool interrupted);
    Outcome toggle();
    Outcome play(double from);
    Q_INVOKABLE void seek(double to);
    Q_INVOKABLE void pause();

    bool canPlay() const;
    bool isAvailable() const;
    bool isMissing() const;
    std::optional<Reason> reason(const std::optional<QDateTime>& removedAt) const;

Q_SIGNALS:
    void playerChanged();
    void audioChanged();
    void interruptedChanged();
    void recordingRunsChanged();
    void canPlayChanged();

private:
    bool needsReopen() const;
    std::optional<Outcome> checkBeforePlaying();
    void reopen();
    TranscriptPlayer* makePlayer();

    std::optional<QString> audio_;
    bool interrupted_ = false;
    TranscriptPlayer* player_ = nullptr;
    double position_ = 0;
    bool recordingRuns_ = false;
    AudioPlaybackOpener open_;
    TranscriptPlayer::Exists exists_;
};

} // namespace vesmar
