#pragma once

#include "finalpass/FinalModel.h"
#include "meetings/MeetingFiles.h"
#include "meetings/TranscriptTypes.h"
#include "network/OffMacModel.h"
#include "settings/ModelServer.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace vesmar {

struct MeetingSummary;

// One meeting's request for a final pass. A job kept on this machine never has a server.
class FinalPassJob {
public:
    FinalPassJob(MeetingFiles files, QDateTime startedAt, TranscriptLanguage language, FinalModel model,
                 std::optional<ServerTarget> server, bool keptOnThisMac);
    FinalPassJob(MeetingFiles files, QDateTime startedAt, TranscriptLanguage language, const FinalChoice& choice,
                 bool keptOnThisMac);

    const MeetingFiles& files() const { return files_; }
    const QDateTime& startedAt() const { return startedAt_; }
    TranscriptLanguage language() const { return language_; }
    FinalModel model() const { return model_; }
    const std::optional<ServerTarget>& server() const { return server_; }
    bool keptOnThisMac() const { return keptOnThisMac_; }

    // The plain path of the stem's ".wav" in the meeting's folder, whether or not it exists.
    QString id() const;
    // The recording to read: the ".wav" or ".m4a" as it lies now, else the ".wav" path.
    QString audio() const;
    // The same job with another server target (or none), not kept.
    FinalPassJob withServer(std::optional<ServerTarget> server) const;
    // The same job on this machine, kept there.
    FinalPassJob keptHere() const;

    // The request to warn about before the recording leaves this machine; none for a job on
    // this machine, a server on this machine, or a length that is negative or not finite.
    std::optional<SendRequest> sendRequest(double duration) const;

    // The job of the action that starts a final pass on a listed meeting, or none.
    static std::optional<FinalPassJob> forMeeting(const MeetingSummary& meeting,
                                                  const std::function<FinalChoice(TranscriptLanguage)>& choice);
    static std::optional<FinalPassJob> forMeeting(const MeetingSummary& meeting, FinalModel model);

    friend bool operator==(const FinalPassJob&, const FinalPassJob&) = default;

private:
    MeetingFiles files_;
    QDateTime startedAt_;
    TranscriptLanguage language_;
    FinalModel model_;
    std::optional<ServerTarget> server_;
    bool keptOnThisMac_ = false;
};

} // namespace vesmar
