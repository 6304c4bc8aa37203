#pragma once

#include "audio/PcmBuffer.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace vesmar {

// FFmpeg's name for a PCM layout; AV_SAMPLE_FMT_NONE for none it has.
inline AVSampleFormat avSampleFormat(const PcmFormat& f)
{
    using T = PcmFormat::SampleType;
    switch (f.sampleType) {
    case T::int16:
        return f.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
    case T::int32:
        return f.interleaved ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S32P;
    case T::float32:
        return f.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
    case T::float64:
        return f.interleaved ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_DBLP;
    }
    return AV_SAMPLE_FMT_NONE;
}

} // namespace vesmar
