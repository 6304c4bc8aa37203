#include "extracts/ExtractsJob.h"

#include "extracts/MeetingExtractsPlan.h"

#include <cmath>

namespace vesmar {

ExtractsJob::ExtractsJob(MeetingFiles files, TranscriptLanguage language, const std::optional<QString>& goal,
                         QList<ExtractDefinition> definitions, ChosenModel model, double duration,
                         QStringList skippedTemplates)
    : files_(std::move(files))
    , language_(language)
    , goal_(goal ? MeetingExtractsPlan::cleanGoal(*goal) : std::nullopt)
    , definitions_(std::move(definitions))
    , model_(std::move(model))
    , duration_(duration)
    , skippedTemplates_(std::move(skippedTemplates))
{
}

bool ExtractsJob::runsOnThisMac() const
{
    const ServerTarget* target = server();
    return !target || isOnThisMac(target->server.address);
}

std::optional<SendRequest> ExtractsJob::sendRequest(const SendRequest::Payload& payload) const
{
    const ServerTarget* target = server();
    if (!target)
        return std::nullopt;
    const auto model = target->offMacModel();
    if (!model || !std::isfinite(duration_) || duration_ < 0)
        return std::nullopt;
    return SendRequest::make(*model, payload, duration_);
}

ExtractsJob ExtractsJob::withFiles(MeetingFiles files) const
{
    ExtractsJob job = *this;
    job.files_ = std::move(files);
    return job;
}

ExtractsJob ExtractsJob::withModel(ChosenModel model) const
{
    ExtractsJob job = *this;
    job.model_ = std::move(model);
    return job;
}

} // namespace vesmar
