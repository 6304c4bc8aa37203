#pragma once

#include <QDateTime>
#include <QString>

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
};

// The date of an imported meeting and where it came from.
struct ImportDate {
    enum class Source { fileName, created, modified, importTime, user };
    QDateTime date;
    Source source = Source::importTime;
    friend bool operator==(const ImportDate&, const ImportDate&) = default;
};

} // namespace vesmar
