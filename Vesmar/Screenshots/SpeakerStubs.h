#pragma once

#include "notifications/MeetingNotification.h"
#include "speakers/SpeakerEngine.h"

#include <atomic>

namespace vesmar::Screenshots {

// The speaker engine of the tour: the model is present unless a step says otherwise; an
// analysis and a model download report 0.4 and then wait until they are cancelled; a voice
// print is the print 1, 0, 0 at once. Nothing touches the disk.
class StubSpeakerEngine final : public SpeakerEngine {
public:
    void setPresent(bool present) { present_.store(present); }

    QFuture<std::expected<Diarization, SpeakerEngineFailure>>
    diarize(std::vector<float> samples, std::optional<int> people, Progress progress, CancellationToken cancel) override;
    QFuture<std::expected<std::vector<float>, SpeakerEngineFailure>>
    voicePrints(std::vector<float> samples, QList<AudioSpan> spans, CancellationToken cancel) override;

    bool modelPresent() const override { return present_.load(); }
    QFuture<std::expected<void, SpeakerModelStoreFailure>> download(SpeakerModelStore::Progress progress,
                                                                    CancellationToken cancel) override;
    QFuture<std::expected<void, SpeakerModelStoreFailure>> remove(files::Trash trash) override;

private:
    std::atomic_bool present_{true};
};

// The system's notification centre as the tour's notifier sees it: a permission a step
// sets, no question ever asked of anybody, every notification accepted and dropped.
// Main thread only.
class StubNotificationCenter final : public NotificationCenterClient {
public:
    NotificationPermission current = NotificationPermission::allowed(true);

    QFuture<NotificationPermission> authorizationStatus() override;
    QFuture<bool> requestAuthorization() override;
    QFuture<std::expected<void, NotificationPostError>> post(const MeetingNotification& notification) override;
};

} // namespace vesmar::Screenshots
