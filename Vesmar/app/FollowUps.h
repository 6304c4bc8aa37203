#pragma once

#include "extracts/ExtractsJob.h"
#include "extracts/ExtractsStore.h"
#include "extracts/MeetingExtractsPlan.h"
#include "finalpass/FinalPassJob.h"
#include "notifications/MeetingNotifier.h"
#include "recorder/RecorderTypes.h"

#include <QList>

#include <expected>
#include <functional>
#include <utility>

namespace vesmar {

// What the notifier is told of a saved recording.
MeetingNotifier::SavedRecording savedRecording(const SavedMeeting& saved);

// The final pass a saved recording or import asks for, with the choice for its language.
FinalPassJob finalPassJob(const SavedMeeting& saved, const FinalChoice& choice);

// The extracts job for a meeting whose final pass ended: the plan's chosen extracts among
// the saved templates (those missing are logged and named as skipped), the chosen model, the
// transcript's length. None (logged) when none of the chosen extracts is left.
std::optional<ExtractsJob> extractsJobAfterFinalPass(const MeetingFiles& files, TranscriptLanguage language,
                                                     const MeetingExtractsPlan& plan,
                                                     const QList<ExtractTemplate>& templates, const ChosenModel& model,
                                                     const QList<Segment>& transcript);

// What follows when one core model finished something: a saved recording goes to the
// notifier and the final passes, a written transcript to the notifier and the extracts, a
// rename or deletion to everyone who keeps the meeting's files. The extracts plans a saved
// recording could not store wait here for the meeting's final pass. Main thread only.
class FollowUps {
public:
    struct Services {
        // The meeting notifier; none: nobody is told.
        MeetingNotifier* notifier = nullptr;
        // A recording was saved: the title editor records a failed rename of its files.
        std::function<void(const SavedMeeting&)> noteSavedMeeting;
        // Stores a plan in the meeting JSON; false when that failed (logged).
        std::function<bool(const MeetingFiles&, const MeetingExtractsPlan&)> savePlan;
        std::function<FinalChoice(TranscriptLanguage)> finalChoice;
        std::function<void(const FinalPassJob&)> enqueueFinalPass;
        std::function<std::expected<MeetingExtractsDocument, ExtractsError>(const MeetingFiles&)> readExtracts;
        // Queues the extracts of a meeting whose final pass ended, with the plan to apply
        // (the chosen model, the templates, the job); false when the queue refused. None:
        // no extracts start on their own.
        std::function<bool(const MeetingFiles&, TranscriptLanguage, const MeetingExtractsPlan&)> queueExtracts;
        // The knowledge base copies what changed; none: there is no knowledge base.
        std::function<void()> startSync;
        // A renamed meeting's knowledge-base state and copy follow it to its new files.
        std::function<void(const MeetingFiles& from, const MeetingFiles& to)> knowledgeBaseMoved;
    };

    explicit FollowUps(Services services);

    // RecorderModel::onMeetingSaved.
    void meetingSaved(const SavedMeeting& saved);
    // The importer's saved meeting: its final pass, no notification and no plan.
    void importSaved(const SavedMeeting& saved);
    // FinalTranscriptQueue::onTranscriptWritten.
    void transcriptWritten(const FinalPassJob& job);
    // The extracts queue wrote extracts.
    void extractsWritten(const MeetingFiles& files, const QList<ExtractDefinition>& definitions);
    // MeetingTitleEditor::onMoved.
    void meetingMoved(const MeetingFiles& from, const MeetingFiles& to);
    // A meeting was deleted.
    void meetingDeleted(const MeetingFiles& files);

    void startExtractsAfterFinalPass(const MeetingFiles& files, TranscriptLanguage language);
    void removePendingExtractsPlans(const MeetingFiles& files);
    const QList<std::pair<MeetingFiles, MeetingExtractsPlan>>& pendingExtractsPlans() const { return pending_; }

private:
    void queueFinalPass(const SavedMeeting& saved);

    Services services_;
    QList<std::pair<MeetingFiles, MeetingExtractsPlan>> pending_;
};

} // namespace vesmar
