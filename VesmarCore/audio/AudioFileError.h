#pragma once

#include "base/ErrorLog.h"

#include <QString>

#include <variant>

namespace vesmar {

// File failures that the recording formats name by their own codes.
struct FileError {
    enum class Code { fileReadCorruptFile = 259, fileWriteUnknown = 512 };
    Code code = Code::fileWriteUnknown;
    QString path; // empty when the failure concerns no particular file
    friend bool operator==(const FileError&, const FileError&) = default;
};
inline ErrorIdentity errorIdentity(const FileError& e)
{
    return coreErrorIdentity("FileError", static_cast<int>(e.code));
}

// A WAV file that would grow past what its 32-bit header sizes can describe.
struct WAVFullError {
    friend bool operator==(const WAVFullError&, const WAVFullError&) = default;
};
inline ErrorIdentity errorIdentity(const WAVFullError&)
{
    return coreErrorIdentity("WAVWriter.WAVFullError", 1);
}

// What reading or writing one of the system's audio files can fail with.
using AudioFileError = std::variant<FileError, PosixError, WAVFullError>;
inline ErrorIdentity errorIdentity(const AudioFileError& e)
{
    return std::visit([](const auto& c) { return errorIdentity(c); }, e);
}

} // namespace vesmar
