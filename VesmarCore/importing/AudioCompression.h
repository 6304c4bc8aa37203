#pragma once

#include "base/ErrorLog.h"
#include "base/Tasks.h"
#include "importing/AudioCoding.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <variant>

namespace vesmar {

// Turning one 16 kHz mono recording into a verified AAC ".m4a" file (16000 Hz, one channel,
// 32000 bits per second) in a temporary folder, ready to be moved into place.
namespace AudioCompression {

inline constexpr std::int64_t bitRate = 32000;
inline constexpr std::int64_t chunkFrames = 64000;
inline constexpr std::int64_t frameTolerance = 160;

// seconds × 4000 bytes, the fraction dropped; 0 for a negative, NaN or infinite length.
std::int64_t estimatedBytes(double seconds);

struct Failure {
    enum class Kind { notCompressible, encodingFailed, verificationFailed };
    Kind kind = Kind::notCompressible;
    QString text;
    bool diskFull = false; // writing failed for want of space (ENOSPC)
    friend bool operator==(const Failure&, const Failure&) = default;
};
inline ErrorIdentity errorIdentity(const Failure& f)
{
    return coreErrorIdentity("AudioCompression.Failure", static_cast<int>(f.kind));
}

// The name an encoded file was to be moved to exists already.
struct TargetExists {
    friend bool operator==(const TargetExists&, const TargetExists&) = default;
};
inline ErrorIdentity errorIdentity(const TargetExists&)
{
    return coreErrorIdentity("AudioCompression.TargetExists", 1);
}

using Outcome = std::expected<void, std::variant<Failure, CancellationError>>;

// An encoded file, not yet in place, alone in its temporary folder.
struct Encoded {
    QString file;
    std::int64_t frames = 0;
    QString directory;
    // Removes the folder; a failure is only logged.
    void removeFolder() const;
};

// The recording opened for reading, known to be 16000 Hz with one channel.
std::expected<std::unique_ptr<ConvertedAudioReader>, Failure> fileInfo(const AudioCoding& coding, const QString& path);

// Encodes the rest of the recording in chunks of 64000 frames; progress is
// (start + position / length × weight) / total after each chunk.
Outcome encode(const AudioCoding& coding, ConvertedAudioReader& recording, const QString& target,
               const std::function<void(double)>& progress, std::int64_t weight, double start, double total,
               const CancellationToken& cancel);

// Decodes the whole encoded file: AAC, 16000 Hz mono, within 160 frames of the recording,
// and every frame of its stated length read back.
Outcome verify(const AudioCoding& coding, const QString& file, std::int64_t frames, const CancellationToken& cancel);

// A rename that never replaces a file: EEXIST when the target exists.
std::expected<void, PosixError> moveExclusively(const QString& from, const QString& to);

} // namespace AudioCompression

} // namespace vesmar
