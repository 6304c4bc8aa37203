#pragma once

#include "audio/AudioFileError.h"
#include "importing/AudioCoding.h"
#include "importing/AudioImport.h"
#include "meetings/MeetingJSON.h"
#include "meetings/TranscriptTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace vesmar {

// The file kinds an import takes, by file-name extension.
namespace AudioImportFormat {
const QStringList& extensions(); // "wav", "m4a", "mp3", "aac", "caf", "aif", "aiff"
// The MIME types of those extensions, each once, for a file chooser's filter.
QStringList contentTypes();
} // namespace AudioImportFormat

// One requested import.
struct AudioImportRequest {
    QString source;
    QString title;
    ImportDate date;
    TranscriptLanguage language = TranscriptLanguage::en;
    friend bool operator==(const AudioImportRequest&, const AudioImportRequest&) = default;

    // The request first shown for a chosen file: the title and date its name gives when it
    // is a meeting stem, else the whole name as the title and a date from the file.
    static AudioImportRequest proposed(const QString& source, TranscriptLanguage language, const QDateTime& now,
                                       const QTimeZone& zone, const FileDatesLookup& dates = &FileDates::of);
};

// Decodes a chosen audio file into a meeting's recording: a 16 kHz mono 16-bit WAV,
// written under a hidden name beside the destination, verified, then moved to the
// destination without ever replacing a file.
class AudioImportDecoder {
public:
    static constexpr std::int64_t largestWAVBytes = 4294967295;
    static constexpr std::int64_t tolerance = 800;
    // The sample rates recordings have, telephone to studio; a header that states another
    // lies, and would be resampled into many times its size.
    static constexpr double lowestSampleRate = 8000;
    static constexpr double highestSampleRate = 384000;

    struct Decoded {
        QString url;
        std::int64_t samples = 0;
        double duration() const { return double(samples) / 16000.0; }
        friend bool operator==(const Decoded&, const Decoded&) = default;
    };

    const AudioCoding* coding = nullptr;
    // Free bytes of the volume holding a folder; none when unknown. Any thread.
    std::function<std::optional<std::int64_t>(const QString& folder)> availableBytes = volumeAvailableBytes;
    // Whether the import was cancelled. Any thread.
    std::function<bool()> isCancelled = [] { return false; };

    // Runs on the calling thread; progress is called there too, ending with 1.0.
    std::expected<Decoded, AudioImportFailure> decode(const QString& source, const QString& destination,
                                                      const std::function<void(double)>& progress) const;

    // An exclusive rename: destinationExists (EEXIST), diskFull (ENOSPC), else notWritable.
    static std::expected<void, AudioImportError> moveIntoPlace(const QString& from, const QString& to);
    // Removes a temporary file of an import; a missing file is no failure, others only log.
    static void removeTemporary(const QString& path);
    // Logs a failed write and classifies it.
    template <LoggableError E>
    static AudioImportError writeFailure(const E& error)
    {
        logWriteFailure(errorLogText(error));
        return isDiskFull(error) ? AudioImportError::diskFull : AudioImportError::notWritable;
    }
    static bool isDiskFull(const PosixError& e) { return e.code == ENOSPC; }
    static bool isDiskFull(const AudioFileError& e);
    static bool isDiskFull(const AudioDecodingError& e);
    static bool isDiskFull(const MeetingJSON::Failure& e) { return MeetingJSON::isDiskFull(e); }

    static QString temporarySuffix() { return QStringLiteral(".vesmar-import"); }
    // "." + a new upper-case UUID + temporarySuffix(), in the folder.
    static QString hiddenTemporaryPath(const QString& folder);
    static std::optional<std::int64_t> volumeAvailableBytes(const QString& folder);

private:
    static void logWriteFailure(const QString& text);
};

} // namespace vesmar
