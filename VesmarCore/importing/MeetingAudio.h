#pragma once

#include "audio/MeetingAudio.h"
#include "base/Files.h"
#include "base/ErrorLog.h"
#include "base/Tasks.h"
#include "importing/AudioCompression.h"
#include "importing/Saturating.h"
#include "meetings/MeetingFiles.h"

#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace vesmar {

// A meeting's audio: compressing its WAV tracks to ".m4a" and removing its recording. The
// track files themselves (mainTrack, callTrack, micTrack, duration) are in audio/.
namespace MeetingAudio {

struct Failure {
    enum class Kind {
        notCompressible,
        encodingFailed,
        verificationFailed,
        jsonNotWritten,
        trashFailed,
        busy,
        noRecord,
        renamePending,
        noAudio,
        alreadyCompressed,
        targetExists,
        meetingChanged,
    };
    Kind kind = Kind::busy;
    QString text; // the first five cases only
    // encodingFailed, jsonNotWritten: writing a file failed for want of space on the disk
    bool diskFull = false;
    friend bool operator==(const Failure&, const Failure&) = default;
};
inline ErrorIdentity errorIdentity(const Failure& f)
{
    return coreErrorIdentity("MeetingAudio.Failure", static_cast<int>(f.kind));
}
QString caseName(Failure::Kind kind);
// The case name, and ": " and the text for the cases that carry one; for log lines.
QString failureText(const Failure& failure);

// "wav" and "m4a", compared in lower case.
bool isRecordingExtension(QStringView extension);

QString mainTarget(const MeetingFiles& files);
QString callTarget(const MeetingFiles& files);
QString micTarget(const MeetingFiles& files);

// The size of a file in bytes; 0 (logged) when it cannot be read.
std::int64_t fileSize(const QString& path);

using BusyTest = std::function<bool(const MeetingFiles&)>;

// The meeting JSON object, unless the meeting is busy, the JSON does not read as an object
// or it records an unfinished rename.
std::expected<QJsonObject, Failure> readMeetingJSON(const MeetingFiles& files, const BusyTest& busy);

// One WAV track chosen for compression.
struct Track {
    QString wav;
    QString target;
    QString key; // "audioFile", "callAudioFile" or "micAudioFile"
    bool namesTarget = false;
};

// One track after its encoding: the verified file in its folder, or none when an ".m4a"
// already at the target matched the WAV.
struct Prepared {
    Track track;
    std::optional<AudioCompression::Encoded> encoded;
    std::int64_t frames = 0;
};

struct Compressed {
    QString m4a;
    std::optional<QString> callM4A;
    std::optional<QString> micM4A;
    std::int64_t wavBytes = 0;
    std::int64_t m4aBytes = 0;
    friend bool operator==(const Compressed&, const Compressed&) = default;
};

using CompressionFailure = std::variant<Failure, CancellationError>;
using CompressionResult = std::expected<Compressed, CompressionFailure>;

// Sets each track's key to its target's file name, and "audioDuration" to frames / 16000
// unless a number is there.
void writeTrackNames(QJsonObject& object, const QList<Track>& tracks, std::int64_t frames);

// Encodes and verifies the tracks off the main thread; the progress sink is called on that
// thread. Every temporary folder is removed on a failure.
std::expected<QList<Prepared>, CompressionFailure> prepare(const AudioCoding& coding, const QList<Track>& tracks,
                                                           const QString& temporaryBase,
                                                           const std::function<void(double)>& progress,
                                                           const CancellationToken& cancel);

// Compresses a meeting's WAV tracks: choosing them and finishing (moves, JSON, Trash) on
// the calling (main) thread, encoding in a pool task. The future ends on the context's
// thread; cancel reaches the encoding.
QFuture<CompressionResult> compress(const AudioCoding& coding, const MeetingFiles& files, BusyTest busy,
                                    files::Trash trash, std::function<void(double)> progress, QObject* context,
                                    CancellationToken cancel = {});

struct Removed {
    QStringList files;
    std::int64_t bytes = 0;
    std::optional<Failure> failure;
    QStringList stayed; // the files the Trash refused
    friend bool operator==(const Removed&, const Removed&) = default;
};

// Which of a meeting's tracks a recording file holds, by its name.
enum class TrackRole { main, call, microphone };
TrackRole trackRole(const QString& path);

// The file a JSON "audioFile" text names when it is a recording of this meeting.
std::optional<QString> namedRecording(const QString& name, const MeetingFiles& files);
// The meeting's recording files that exist now, each once.
QStringList recordingFiles(const MeetingFiles& files, const QJsonObject& object);
// Moves the meeting's recording files to the Trash, marking the JSON first.
std::expected<Removed, Failure> removeRecording(const AudioCoding& coding, const MeetingFiles& files,
                                                const BusyTest& busy, const files::Trash& trash,
                                                const QDateTime& now);

// At start: what compressions and removals an earlier run was stopped in left half done. A
// compression's new files the JSON does not name yet go, and once the JSON names them the WAVs
// they replace go to the Trash (the user's Trash when none is given); a removal's mark beside
// every file it was to move goes. Gives how many were settled.
int settleUnfinished(const QString& folder, const files::Trash& trash = {});

} // namespace MeetingAudio

} // namespace vesmar
