#include "audio/MeetingAudio.h"

#include "audio/WAVReader.h"
#include "base/Files.h"

#include <cmath>

namespace vesmar::MeetingAudio {

namespace {

std::optional<QString> firstExisting(const MeetingFiles& files, QStringView wav, QStringView m4a)
{
    for (const QStringView suffix : {wav, m4a}) {
        const QString path = files.url(suffix);
        if (files::exists(path))
            return path;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> mainTrack(const MeetingFiles& files)
{
    return firstExisting(files, u".wav", u".m4a");
}

std::optional<QString> callTrack(const MeetingFiles& files)
{
    return firstExisting(files, u".system.wav", u".system.m4a");
}

std::optional<QString> micTrack(const MeetingFiles& files)
{
    return firstExisting(files, u".mic.wav", u".mic.m4a");
}

std::optional<double> duration(const QString& path, const AudioFileDecoding* decoder)
{
    const AppWAVInfo wav = readAppWAV(path);
    if (wav.kind == AppWAVInfo::Kind::samples)
        return double(wav.sampleCount) / 16000.0;
    if (wav.kind == AppWAVInfo::Kind::unreadable || !decoder)
        return std::nullopt;
    const auto info = decoder->info(path);
    if (!info || info->sampleRate <= 0 || info->frames < 0)
        return std::nullopt;
    const double seconds = double(info->frames) / info->sampleRate;
    return std::isfinite(seconds) ? std::optional(seconds) : std::nullopt;
}

} // namespace vesmar::MeetingAudio
