#pragma once

#include "base/ErrorLog.h"

#include <QString>

namespace vesmar {

// A failure reported by FFmpeg, under its own code.
struct FFmpegError {
    int code = 0;
    QString text; // FFmpeg's description, private in logs
    friend bool operator==(const FFmpegError&, const FFmpegError&) = default;
};
inline ErrorIdentity errorIdentity(const FFmpegError& e)
{
    return {QStringLiteral("FFmpegError"), QStringLiteral("FFmpeg"), e.code};
}

// The error with FFmpeg's own description of the code.
FFmpegError ffmpegError(int code);

// Keeps FFmpeg's own notes (warnings about a file's timestamps, encoder statistics) off
// the console: failures reach our log as errors. Cheap to call again.
void quietFFmpegLog();

} // namespace vesmar
