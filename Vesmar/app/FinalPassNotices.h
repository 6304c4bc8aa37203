#pragma once

#include "finalpass/FinalPassJob.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace vesmar {

class AppSettings;
class FinalTranscriptQueue;

// The notices of the final passes as notice rows, and their actions: one meeting's pass with
// what the user can do about it, and the passes an earlier run left. Everything is read from
// the queue afresh; every action is one call of the queue.
namespace FinalPassNotices {

// The passes left from an earlier run: the lost-list notice and the offer; none, one or two.
QVariantList offer(const FinalTranscriptQueue& queue);

// The meeting's pass; nothing when it has none and there is no start job, or when it is done
// and a finished pass is not reported.
QVariantList pass(const FinalTranscriptQueue& queue, const AppSettings& settings, const MeetingFiles& files,
                  const std::optional<FinalPassJob>& startJob, bool showsDone);

// Carries out a notice's action ("finalCancel", "finalRetry", ...) with its argument (a
// pass's recording path); false for an action that is not a final-pass action.
bool act(FinalTranscriptQueue& queue, AppSettings& settings, const QString& action, const QString& argument,
         const std::optional<FinalPassJob>& startJob = std::nullopt);

} // namespace FinalPassNotices
} // namespace vesmar
