#include "corrections/TranscriptPlayer.h"

#include "base/Log.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace vesmar {

namespace {

float sharedRate = 1.0f;

double startOf(const TranscriptLine& line)
{
    return std::visit([](const auto& v) { return v.start; }, line.value);
}

} // namespace

float TranscriptPlayer::chosenRate()
{
    return sharedRate;
}

void TranscriptPlayer::setChosenRate(float rate)
{
    sharedRate = rate;
}

TranscriptPlayer::TranscriptPlayer(std::optional<QString> audio, bool interrupted, Exists exists,
                                   const AudioPlaybackOpener& open, QObject* parent)
    : QObject(parent), rate_(chosenRate())
{
    ticker_.setInterval(100);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &TranscriptPlayer::follow);

    if (!audio) {
        unavailable_ = Unavailable::noAudio;
        return;
    }
    ext_ = QFileInfo(*audio).suffix();
    if (!exists(*audio)) {
        qCInfo(coreLog, "A meeting's recording is gone from the folder (.%s); it does not open", qUtf8Printable(ext_));
        unavailable_ = Unavailable::missing;
        return;
    }
    auto opened = open(*audio);
    if (!opened) {
        qCWarning(coreLog, "Cannot open a meeting's recording to play (.%s): %s", qUtf8Printable(ext_),
                  qUtf8Printable(errorLogText(opened.error())));
        unavailable_ = Unavailable::unreadable;
        return;
    }
    std::shared_ptr<AudioPlayback> playback = std::move(*opened);
    if (playback && playback->duration() > 0) {
        playback->setRate(rate_);
        playback->setOnEnd([self = QPointer<TranscriptPlayer>(this)](PlaybackEnd end) {
            if (self)
                self->ended(end);
        });
        playback_ = std::move(playback);
        return;
    }
    if (interrupted) {
        qCInfo(coreLog, "An interrupted recording has no length until it is finished (.%s)", qUtf8Printable(ext_));
        unavailable_ = Unavailable::unfinished;
    } else {
        qCWarning(coreLog, "A meeting's recording opened with no length to play (.%s)", qUtf8Printable(ext_));
        unavailable_ = Unavailable::unreadable;
    }
}

TranscriptPlayer::~TranscriptPlayer()
{
    if (playback_)
        playback_->setOnEnd({});
}

std::optional<double> TranscriptPlayer::duration() const
{
    return playback_ ? std::optional<double>(playback_->duration()) : std::nullopt;
}

void TranscriptPlayer::setRate(float rate)
{
    if (rate != rate_) {
        rate_ = rate;
        Q_EMIT rateChanged();
    }
    if (playback_)
        playback_->setRate(rate);
    setChosenRate(rate);
}

void TranscriptPlayer::moveTo(double t)
{
    playback_->setCurrentTime(std::max(std::min(t, playback_->duration()), 0.0));
    setTime(playback_->currentTime());
}

void TranscriptPlayer::play(double from)
{
    if (!playback_ || !std::isfinite(from))
        return;
    moveTo(from);
    if (from < playback_->duration()) {
        startPlaying();
        return;
    }
    qCInfo(coreLog, "A passage starts at or past the end of a meeting's recording (.%s)", qUtf8Printable(ext_));
    setPlayFailed(false);
    setPartUnreadable(false);
    if (isPlaying_)
        pause();
}

void TranscriptPlayer::startPlaying()
{
    if (!playback_)
        return;
    playback_->setRate(rate_);
    const bool started = playback_->play();
    setPlaying(started);
    setPlayFailed(!started);
    setPartUnreadable(false);
    if (started) {
        if (!ticker_.isActive())
            ticker_.start();
        return;
    }
    qCWarning(coreLog, "The system player did not start playing a meeting's recording (.%s, rate %f)",
              qUtf8Printable(ext_), double(rate_));
    stopTicker();
}

void TranscriptPlayer::toggle()
{
    if (isPlaying_) {
        pause();
        return;
    }
    if (playback_ && !(playback_->duration() > playback_->currentTime()))
        playback_->setCurrentTime(0);
    startPlaying();
}

void TranscriptPlayer::pause()
{
    if (playback_)
        playback_->pause();
    stopTicker();
    setPlaying(false);
    setPlayFailed(false);
    setPartUnreadable(false);
    follow();
}

void TranscriptPlayer::seek(double to)
{
    if (playback_ && std::isfinite(to))
        moveTo(to);
}

void TranscriptPlayer::follow()
{
    if (!playback_)
        return;
    setTime(playback_->currentTime());
    if (isPlaying_ && !playback_->isPlaying()) {
        setPlaying(false);
        stopTicker();
        if (playback_->stoppedBeforeEnd())
            stoppedEarly();
    }
}

void TranscriptPlayer::ended(PlaybackEnd end)
{
    // An end that arrives after a new start belongs to the playing before it.
    if (!playback_ || playback_->isPlaying())
        return;
    setTime(playback_->currentTime());
    setPlaying(false);
    stopTicker();
    if (end == PlaybackEnd::finished)
        return;
    if (end == PlaybackEnd::undecodable)
        setPartUnreadable(true);
    if (!playFailed_)
        stoppedEarly();
}

void TranscriptPlayer::stoppedEarly()
{
    qCWarning(coreLog, "The system player stopped before the end of a meeting's recording (.%s, rate %f)",
              qUtf8Printable(ext_), double(rate_));
    setPlayFailed(true);
}

void TranscriptPlayer::stopTicker()
{
    ticker_.stop();
}

std::optional<qsizetype> TranscriptPlayer::playedIndex(const QList<Segment>& segments) const
{
    if (!isPlaying_ && !(time_ > 0))
        return std::nullopt;
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        if (segments[i].start <= time_)
            return time_ < segments[i].end ? std::optional<qsizetype>(i) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<qsizetype> TranscriptPlayer::playedIndex(const QList<TranscriptLine>& lines) const
{
    if (!isPlaying_ && !(time_ > 0))
        return std::nullopt;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (startOf(lines[i]) > time_)
            continue;
        const auto* segment = std::get_if<Segment>(&lines[i].value);
        return segment && time_ < segment->end ? std::optional<qsizetype>(i) : std::nullopt;
    }
    return std::nullopt;
}

void TranscriptPlayer::setTime(double time)
{
    // A position that is not a number would otherwise count as a change on every tick.
    if (time == time_ || (std::isnan(time) && std::isnan(time_)))
        return;
    time_ = time;
    Q_EMIT timeChanged();
}

void TranscriptPlayer::setPlaying(bool playing)
{
    if (playing != isPlaying_) {
        isPlaying_ = playing;
        Q_EMIT playingChanged();
    }
}

void TranscriptPlayer::setPlayFailed(bool failed)
{
    if (failed != playFailed_) {
        playFailed_ = failed;
        Q_EMIT playFailedChanged();
    }
}

void TranscriptPlayer::setPartUnreadable(bool unreadable)
{
    if (unreadable != partUnreadable_) {
        partUnreadable_ = unreadable;
        Q_EMIT partUnreadableChanged();
    }
}

MeetingPlayer::MeetingPlayer(std::optional<QString> audio, bool interrupted, AudioPlaybackOpener open,
                             TranscriptPlayer::Exists exists, QObject* parent)
    : QObject(parent), audio_(std::move(audio)), interrupted_(interrupted), open_(std::move(open)),
      exists_(std::move(exists))
{
    player_ = makePlayer();
}

TranscriptPlayer* MeetingPlayer::makePlayer()
{
    return new TranscriptPlayer(audio_, interrupted_, exists_, open_, this);
}

void MeetingPlayer::setRecordingRuns(bool runs)
{
    const bool could = canPlay();
    if (runs != recordingRuns_) {
        recordingRuns_ = runs;
        Q_EMIT recordingRunsChanged();
    }
    if (runs)
        player_->pause();
    if (canPlay() != could)
        Q_EMIT canPlayChanged();
}

void MeetingPlayer::pause()
{
    player_->pause();
}

void MeetingPlayer::seek(double to)
{
    player_->seek(to);
}

bool MeetingPlayer::isAvailable() const
{
    return !player_->unavailable();
}

bool MeetingPlayer::isMissing() const
{
    return player_->unavailable() == TranscriptPlayer::Unavailable::missing;
}

bool MeetingPlayer::needsReopen() const
{
    const auto u = player_->unavailable();
    return u == TranscriptPlayer::Unavailable::missing || u == TranscriptPlayer::Unavailable::unreadable;
}

bool MeetingPlayer::canPlay() const
{
    return !recordingRuns_ && (isAvailable() || needsReopen());
}

std::optional<MeetingPlayer::Reason> MeetingPlayer::reason(const std::optional<QDateTime>& removedAt) const
{
    using U = TranscriptPlayer::Unavailable;
    using K = Reason::Kind;
    if (const auto u = player_->unavailable()) {
        switch (*u) {
        case U::noAudio:
            return removedAt ? Reason{K::removed, *removedAt} : Reason{K::noRecording, {}};
        case U::missing:
            return Reason{K::missing, {}};
        case U::unfinished:
            return Reason{K::unfinished, {}};
        case U::unreadable:
            return Reason{K::unreadable, {}};
        }
    }
    if (recordingRuns_)
        return Reason{K::recordingRuns, {}};
    return std::nullopt;
}

std::optional<MeetingPlayer::Outcome> MeetingPlayer::checkBeforePlaying()
{
    if (recordingRuns_ || !audio_)
        return Outcome::refused;
    if (needsReopen() || !exists_(*audio_))
        reopen();
    const auto u = player_->unavailable();
    if (!u)
        return std::nullopt;
    return *u == TranscriptPlayer::Unavailable::missing ? Outcome::fileMissing : Outcome::refused;
}

MeetingPlayer::Outcome MeetingPlayer::toggle()
{
    if (player_->isPlaying()) {
        player_->pause();
        return Outcome::paused;
    }
    if (const auto outcome = checkBeforePlaying())
        return *outcome;
    player_->toggle();
    return player_->isPlaying() ? Outcome::started : Outcome::refused;
}

MeetingPlayer::Outcome MeetingPlayer::play(double from)
{
    if (const auto outcome = checkBeforePlaying())
        return *outcome;
    player_->play(from);
    return player_->isPlaying() ? Outcome::started : Outcome::refused;
}

bool MeetingPlayer::load(std::optional<QString> audio, bool interrupted)
{
    const bool change = audio != audio_ || interrupted != interrupted_;
    if (!change) {
        if (!audio_)
            return false;
        const bool there = exists_(*audio_);
        // A missing file matters when it comes back; any other when it goes away.
        if (isMissing() ? !there : there)
            return false;
    }
    if (player_->isPlaying()) {
        if (change)
            qCDebug(coreLog, "The meeting's recording changed while it played; playback pauses");
        else
            qCInfo(coreLog, "A meeting's recording is gone from the folder; playback pauses");
    }
    if (audio != audio_) {
        audio_ = std::move(audio);
        Q_EMIT audioChanged();
    }
    if (interrupted != interrupted_) {
        interrupted_ = interrupted;
        Q_EMIT interruptedChanged();
    }
    reopen();
    return true;
}

void MeetingPlayer::reopen()
{
    const bool could = canPlay();
    if (isAvailable())
        position_ = player_->time();
    const float kept = player_->rate();
    player_->pause();
    TranscriptPlayer* old = player_;
    player_ = makePlayer();
    player_->setRate(kept);
    player_->seek(position_);
    old->disconnect(this);
    Q_EMIT playerChanged();
    old->deleteLater();
    if (canPlay() != could)
        Q_EMIT canPlayChanged();
}

} // namespace vesmar
