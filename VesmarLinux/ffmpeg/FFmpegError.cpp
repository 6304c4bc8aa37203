#include "ffmpeg/FFmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace vesmar {

FFmpegError ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return {code, QString::fromUtf8(text)};
}

} // namespace vesmar
