#include "finalpass/FinalPassJob.h"

#include "audio/MeetingAudio.h"
#include "meetings/MeetingLibrary.h"

#include <QDir>

#include <cmath>

namespace vesmar {

FinalPassJob::FinalPassJob(MeetingFiles files, QDateTime startedAt, TranscriptLanguage language, FinalModel model,
                           std::optional<ServerTarget> server, bool keptOnThisMac)
    : files_(std::move(files))
    , startedAt_(std::move(startedAt))
    , language_(language)
    , model_(model)
    , server_(keptOnThisMac ? std::nullopt : std::move(server))
    , keptOnThisMac_(keptOnThisMac)
{
}

FinalPassJob::FinalPassJob(MeetingFiles files, QDateTime startedAt, TranscriptLanguage language,
                           const FinalChoice& choice, bool keptOnThisMac)
    : FinalPassJob(std::move(files), std::move(startedAt), language, choice.model, choice.server, keptOnThisMac)
{
}

QString FinalPassJob::id() const
{
    return files_.audio();
}

QString FinalPassJob::audio() const
{
    return MeetingAudio::mainTrack(files_).value_or(files_.audio());
}

FinalPassJob FinalPassJob::withServer(std::optional<ServerTarget> server) const
{
    return FinalPassJob(files_, startedAt_, language_, model_, std::move(server), false);
}

FinalPassJob FinalPassJob::keptHere() const
{
    return FinalPassJob(files_, startedAt_, language_, model_, std::nullopt, true);
}

std::optional<SendRequest> FinalPassJob::sendRequest(double duration) const
{
    if (!server_)
        return std::nullopt;
    const auto model = server_->offMacModel();
    if (!model || !std::isfinite(duration) || duration < 0)
        return std::nullopt;
    return SendRequest::make(*model, SendRequest::Recording{}, duration);
}

namespace {

std::optional<FinalPassJob> jobFor(const MeetingSummary& meeting,
                                   const std::function<std::pair<FinalModel, std::optional<ServerTarget>>(
                                       TranscriptLanguage)>& pick)
{
    if (meeting.state != MeetingSummary::State::finished || !meeting.audio)
        return std::nullopt;
    const auto same = [](const QString& a, const QString& b) { return QDir::cleanPath(a) == QDir::cleanPath(b); };
    if (!same(*meeting.audio, meeting.files.audio()) && !same(*meeting.audio, meeting.files.url(u".m4a")))
        return std::nullopt;
    if (meeting.transcript && same(*meeting.transcript, meeting.files.transcript()))
        return std::nullopt;
    if (!meeting.language)
        return std::nullopt;
    const auto language = transcriptLanguage::fromCode(*meeting.language);
    if (!language)
        return std::nullopt;
    auto [model, server] = pick(*language);
    return FinalPassJob(meeting.files, meeting.startedAt, *language, model, std::move(server), false);
}

} // namespace

std::optional<FinalPassJob> FinalPassJob::forMeeting(const MeetingSummary& meeting,
                                                     const std::function<FinalChoice(TranscriptLanguage)>& choice)
{
    return jobFor(meeting, [&](TranscriptLanguage language) {
        const FinalChoice c = choice(language);
        return std::pair{c.model, c.server};
    });
}

std::optional<FinalPassJob> FinalPassJob::forMeeting(const MeetingSummary& meeting, FinalModel model)
{
    return jobFor(meeting, [&](TranscriptLanguage) { return std::pair{model, std::optional<ServerTarget>{}}; });
}

} // namespace vesmar
