#include "ffmpeg/FFmpegError.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace vesmar {

FFmpegError ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return {code, QString::fromUtf8(text)};
}

void quietFFmpegLog()
{
    static const bool done = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)done;
}

} // namespace vesmar
