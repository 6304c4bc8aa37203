#include "pages/meeting/PlayerBar.h"

#include "base/Text.h"
#include "texts/Formats.h"
#include "texts/Texts.h"

#include <algorithm>
#include <cmath>

namespace vesmar {

PlayerBar::PlayerBar(MeetingPlayer& player, std::optional<QDateTime> removedAt, QTimeZone zone,
                     std::function<void()> onToggle, QObject* parent)
    : QObject(parent)
    , player_(&player)
    , removedAt_(std::move(removedAt))
    , zone_(std::move(zone))
    , onToggle_(std::move(onToggle))
{
    for (const auto signal : {&MeetingPlayer::canPlayChanged, &MeetingPlayer::recordingRunsChanged,
                              &MeetingPlayer::interruptedChanged})
        connect(&player, signal, this, &PlayerBar::stateChanged);
    connect(&player, &MeetingPlayer::playerChanged, this, &PlayerBar::follow);
    follow();
}

void PlayerBar::follow()
{
    for (const auto& connection : std::as_const(followed_))
        disconnect(connection);
    followed_.clear();
    if (TranscriptPlayer* transcript = player_ ? player_->player() : nullptr) {
        followed_ << connect(transcript, &TranscriptPlayer::timeChanged, this, &PlayerBar::timeChanged);
        for (const auto signal : {&TranscriptPlayer::playingChanged, &TranscriptPlayer::rateChanged})
            followed_ << connect(transcript, signal, this, &PlayerBar::stateChanged);
    }
    Q_EMIT stateChanged();
    Q_EMIT timeChanged();
}

bool PlayerBar::playing() const
{
    return player_ && player_->player() && player_->player()->isPlaying();
}

QString PlayerBar::unavailableText() const
{
    if (!player_)
        return {};
    const auto reason = player_->reason(removedAt_);
    if (!reason)
        return {};
    using Kind = MeetingPlayer::Reason::Kind;
    switch (reason->kind) {
    case Kind::removed: return localizedFormat(QStringLiteral("page.recordingRemoved"), {longDateText(reason->removedAt, zone_)});
    case Kind::noRecording: return localizedText("player.noAudio");
    case Kind::missing: return localizedText("player.missing");
    case Kind::unfinished: return localizedText("player.unfinished");
    case Kind::unreadable: return localizedText("player.unreadable");
    case Kind::recordingRuns: return localizedText("player.recordingRuns");
    }
    return {};
}

double PlayerBar::time() const
{
    return player_ && player_->player() ? player_->player()->time() : 0;
}

QString PlayerBar::positionText() const
{
    const double duration = player_ && player_->player() ? player_->player()->durationOrZero() : 0;
    return text::timestampText(time()).value_or(QStringLiteral("0:00:00")) + QStringLiteral(" / ")
        + text::timestampText(clockLength(duration)).value_or(QStringLiteral("0:00:00"));
}

double PlayerBar::sliderMaximum() const
{
    const double duration = player_ && player_->player() ? player_->player()->durationOrZero() : 0;
    return std::isfinite(duration) ? std::max(duration, 1.0) : 1.0;
}

QStringList PlayerBar::rates() const
{
    QStringList texts;
    for (float rate : TranscriptPlayer::rates)
        texts.append(speedText(rate));
    return texts;
}

int PlayerBar::rateIndex() const
{
    const float rate = player_ && player_->player() ? player_->player()->rate() : TranscriptPlayer::chosenRate();
    const auto& rates = TranscriptPlayer::rates;
    const auto found = std::find(rates.begin(), rates.end(), rate);
    return found == rates.end() ? -1 : int(found - rates.begin());
}

void PlayerBar::setRateIndex(int index)
{
    if (index < 0 || index >= int(TranscriptPlayer::rates.size()) || !player_ || !player_->player())
        return;
    player_->player()->setRate(TranscriptPlayer::rates[std::size_t(index)]);
}

void PlayerBar::setRemovedAt(std::optional<QDateTime> removedAt)
{
    if (removedAt == removedAt_)
        return;
    removedAt_ = std::move(removedAt);
    Q_EMIT stateChanged();
}

void PlayerBar::toggle()
{
    if (canPlay() && onToggle_)
        onToggle_();
}

void PlayerBar::seek(double to)
{
    if (player_ && std::isfinite(to))
        player_->seek(to);
}

} // namespace vesmar
