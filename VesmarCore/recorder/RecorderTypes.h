#pragma once

#include "extracts/MeetingExtractsPlan.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingRename.h"
#include "meetings/TranscriptTypes.h"
#include "recorder/RecordingJournal.h"
#include "recording/RecordingSession.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vesmar {

// Where the recorder is: `starting` while a start is under way, `idle` without a session,
// `finished` when the session has an outcome, `recording` while it records and no stop was
// asked, else `stopping`.
enum class RecorderPhase { idle, starting, recording, stopping, finished };

// The recorder counts as busy while it starts, records or stops.
constexpr bool isBusy(RecorderPhase phase)
{
    return phase == RecorderPhase::starting || phase == RecorderPhase::recording || phase == RecorderPhase::stopping;
}

// How the last download of the live speech model ended.
enum class DownloadProblem {
    failed,  // it failed or did not deliver the whole model
    refused, // the network gate refused it before it reached the network
};

// The state of the live speech model.
struct ModelState {
    enum class Kind { preparing, notDownloaded, downloading, failed, ready };
    Kind kind = Kind::preparing;
    std::optional<double> fraction;         // preparing and downloading: 0 to 1
    std::optional<DownloadProblem> problem; // notDownloaded and failed

    static ModelState preparing(std::optional<double> fraction = std::nullopt) { return {Kind::preparing, fraction, {}}; }
    static ModelState notDownloaded(std::optional<DownloadProblem> problem = std::nullopt)
    {
        return {Kind::notDownloaded, {}, problem};
    }
    static ModelState downloading(std::optional<double> fraction = std::nullopt)
    {
        return {Kind::downloading, fraction, {}};
    }
    static ModelState failed(std::optional<DownloadProblem> problem = std::nullopt) { return {Kind::failed, {}, problem}; }
    static ModelState ready() { return {Kind::ready, {}, {}}; }

    friend bool operator==(const ModelState&, const ModelState&) = default;
};

// Why an audio import cannot start now.
enum class ImportBlocker { recording, modelLoading, modelFailed, modelMissing, modelDownloading };
// What blocks an import for a recorder that is busy or not, with its live model's state.
std::optional<ImportBlocker> importBlockerFor(bool busy, const ModelState& model);

// Why a finish asked for from a meeting's page did not succeed.
enum class FinishProblem {
    failed,         // finishing was tried and failed
    notInterrupted, // the recording was no longer interrupted
};

// The folder's standardised path, "/" and the stem: "//stem" for the root folder.
QString finishProblemKey(const MeetingFiles& files);

// A recording handed on after it was saved, or finished after an interruption.
struct SavedMeeting {
    struct Stopped {
        double duration = 0;              // seconds of recorded audio
        std::optional<StopReason> reason; // absent when the user stopped it
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };

    MeetingFiles files; // after any rename after the title
    QDateTime startedAt;
    TranscriptLanguage language = TranscriptLanguage::pl;
    std::optional<MeetingRename::Failure> renameFailure;
    MeetingExtractsPlan plan;
    std::optional<QString> title;
    std::optional<Stopped> stopped; // absent for a recording finished after an interruption

    friend bool operator==(const SavedMeeting&, const SavedMeeting&) = default;
};

// A level bar from -60 dBFS (empty) to 0 dBFS (full), linear in decibels.
namespace InputLevelMeter {
double fraction(float level);
}

} // namespace vesmar
