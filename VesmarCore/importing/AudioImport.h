#pragma once

#include "base/ErrorLog.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace vesmar {

// Where an import is: decoding and transcribing with their fraction done (0 to 1), saving.
struct AudioImportStage {
    struct Decoding {
        double fraction = 0;
        friend bool operator==(const Decoding&, const Decoding&) = default;
    };
    struct Transcribing {
        double fraction = 0;
        friend bool operator==(const Transcribing&, const Transcribing&) = default;
    };
    struct Saving {
        friend bool operator==(const Saving&, const Saving&) = default;
    };
    std::variant<Decoding, Transcribing, Saving> value;
    friend bool operator==(const AudioImportStage&, const AudioImportStage&) = default;

    // Whether this stage comes before another: by case, then by fraction.
    bool isEarlierThan(const AudioImportStage& other) const;
};

enum class AudioImportError {
    folderUnreachable,
    unreadable,
    unsupported,
    damaged,
    noAudio,
    tooLong,
    diskFull,
    destinationExists,
    notWritable,
    verificationFailed,
    sampleRateRefused, // the source states a rate outside AudioImportDecoder's lowest to highest
};
QString caseName(AudioImportError e);
inline ErrorIdentity errorIdentity(AudioImportError e)
{
    return coreErrorIdentity("AudioImportError", static_cast<int>(e));
}

// What an import's work can end with besides its result.
using AudioImportFailure = std::variant<AudioImportError, CancellationError>;

// The creation and modification times of a file, each when known.
struct FileDates {
    std::optional<QDateTime> created;
    std::optional<QDateTime> modified;

    // What the file system gives: the birth time where it keeps one, the modification time.
    static FileDates of(const QString& file);
};
// Answers the dates of a file; the file system's unless a caller (the screenshot tour) gives
// its own, since a file's birth time cannot be set on Linux.
using FileDatesLookup = std::function<FileDates(const QString& file)>;

// The date of an imported meeting and where it came from.
struct ImportDate {
    enum class Source { fileName, created, modified, importTime, user };
    QDateTime date;
    Source source = Source::importTime;
    friend bool operator==(const ImportDate&, const ImportDate&) = default;

    static QString rawValue(Source source);
    static std::optional<Source> sourceNamed(QStringView raw);

    // A usable date is present and not later than the import time. A name date wins, then
    // the earlier of the two file dates (the creation date on a tie), then the import time.
    static ImportDate pick(const std::optional<QDateTime>& nameDate, const std::optional<QDateTime>& created,
                           const std::optional<QDateTime>& modified, const QDateTime& importTime);
    // With the file's creation and modification times, when the lookup gives them.
    static ImportDate choose(const QString& file, const std::optional<QDateTime>& nameDate,
                             const QDateTime& importTime, const FileDatesLookup& dates = &FileDates::of);
};

} // namespace vesmar
