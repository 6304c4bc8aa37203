#include "app/FollowUps.h"

#include "app/AppLog.h"

namespace vesmar {

MeetingNotifier::SavedRecording savedRecording(const SavedMeeting& saved)
{
    MeetingNotifier::SavedRecording recording{saved.files, saved.title, saved.startedAt, std::nullopt};
    if (saved.stopped)
        recording.stop = MeetingNotifier::SavedRecording::Stop{saved.stopped->duration, saved.stopped->reason};
    return recording;
}

FinalPassJob finalPassJob(const SavedMeeting& saved, const FinalChoice& choice)
{
    return FinalPassJob(saved.files, saved.startedAt, saved.language, choice, false);
}

std::optional<ExtractsJob> extractsJobAfterFinalPass(const MeetingFiles& files, TranscriptLanguage language,
                                                     const MeetingExtractsPlan& plan,
                                                     const QList<ExtractTemplate>& templates, const ChosenModel& model,
                                                     const QList<Segment>& transcript)
{
    if (transcript.isEmpty()) {
        qCInfo(followExtractsLog, "Extracts not started on their own: the final transcript is empty");
        return std::nullopt;
    }
    const QStringList missing = plan.missingTemplates(templates);
    if (!missing.isEmpty())
        qCInfo(followExtractsLog, "Extracts chosen for a meeting are no longer among the templates: %lld",
               static_cast<long long>(missing.size()));
    QList<ExtractDefinition> definitions = plan.resolve(templates);
    if (definitions.isEmpty()) {
        qCInfo(followExtractsLog, "Extracts not started on their own: none of those chosen is left");
        return std::nullopt;
    }
    const double duration = transcript.isEmpty() ? 0 : transcript.last().end;
    return ExtractsJob(files, language, plan.goal, std::move(definitions), model, duration, missing);
}

FollowUps::FollowUps(Services services)
    : services_(std::move(services))
{
}

void FollowUps::meetingSaved(const SavedMeeting& saved)
{
    if (services_.notifier)
        services_.notifier->recordingEnded(savedRecording(saved));
    if (services_.noteSavedMeeting)
        services_.noteSavedMeeting(saved);
    if (services_.savePlan && !services_.savePlan(saved.files, saved.plan))
        pending_.append({saved.files, saved.plan});
    queueFinalPass(saved);
}

void FollowUps::importSaved(const SavedMeeting& saved)
{
    queueFinalPass(saved);
}

void FollowUps::queueFinalPass(const SavedMeeting& saved)
{
    if (services_.enqueueFinalPass && services_.finalChoice)
        services_.enqueueFinalPass(finalPassJob(saved, services_.finalChoice(saved.language)));
}

void FollowUps::transcriptWritten(const FinalPassJob& job)
{
    if (services_.notifier)
        services_.notifier->transcriptReady(job.files());
    startExtractsAfterFinalPass(job.files(), job.language());
    if (services_.startSync)
        services_.startSync();
}

void FollowUps::extractsWritten(const MeetingFiles& files, const QList<ExtractDefinition>& definitions)
{
    if (services_.notifier)
        services_.notifier->extractsReady(files, definitions);
}

void FollowUps::meetingMoved(const MeetingFiles& from, const MeetingFiles& to)
{
    if (services_.notifier)
        services_.notifier->meetingMoved(from, to);
    for (auto& [files, plan] : pending_)
        if (files.sameMeeting(from))
            files = to;
    if (services_.knowledgeBaseMoved)
        services_.knowledgeBaseMoved(from, to);
}

void FollowUps::meetingDeleted(const MeetingFiles& files)
{
    if (services_.notifier)
        services_.notifier->meetingDeleted(files);
    removePendingExtractsPlans(files);
}

void FollowUps::startExtractsAfterFinalPass(const MeetingFiles& files, TranscriptLanguage language)
{
    std::optional<MeetingExtractsPlan> pendingPlan;
    for (const auto& [pendingFiles, plan] : std::as_const(pending_))
        if (pendingFiles.sameMeeting(files)) {
            pendingPlan = plan;
            break;
        }
    if (!services_.readExtracts)
        return;
    const auto document = services_.readExtracts(files);
    if (!document) {
        qCWarning(followExtractsLog, "Extracts not started on their own: the meeting does not read");
        return;
    }
    // Extracts start on their own only for a meeting that has none; a plan still waiting
    // for this meeting would never apply, so it goes.
    if (!document->extracts.isEmpty()) {
        removePendingExtractsPlans(files);
        return;
    }
    if (pendingPlan && services_.savePlan && services_.savePlan(files, *pendingPlan))
        removePendingExtractsPlans(files);
    if (!services_.queueExtracts)
        return;
    if (services_.queueExtracts(files, language, pendingPlan.value_or(document->plan)))
        removePendingExtractsPlans(files);
}

void FollowUps::removePendingExtractsPlans(const MeetingFiles& files)
{
    pending_.removeIf([&](const auto& entry) { return entry.first.sameMeeting(files); });
}

} // namespace vesmar
