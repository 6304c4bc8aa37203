// Importing a one-hour MP3 (44.1 kHz stereo) into the recording WAV, and compressing a
// one-hour call recording (its three 16 kHz tracks) to verified AAC: the encoding and the
// decoding that verifies it. Both run on one thread. VESMAR_BENCH_MINUTES shortens the
// recordings for a quick look (the figures then scale by 60 / minutes).
#include "audio/WAVWriter.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "ffmpeg/M4AEncoder.h"
#include "importing/AudioImportDecoder.h"
#include "importing/MeetingAudio.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace vesmar;

// Unset, non-numeric, zero and negative values all give the full 60 minutes; strtol reads leading
// digits, so "5x" counts as 5.
std::int64_t minutes()
{
    const char* text = std::getenv("VESMAR_BENCH_MINUTES");
    const long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? value : 60;
}

// Speech-like: a few partials gliding slowly, with pauses.
float voice(std::int64_t i, int rate, double seed)
{
    const double t = double(i) / rate;
    // A 0.3 Hz sine lasts about 3.3 s and stays above -0.3 for about 60% of it: roughly 2 s of
    // sound, then 1.3 s of digital silence. The seed shifts where the pauses fall.
    const double gate = std::sin(2 * M_PI * 0.3 * t + seed) > -0.3 ? 1.0 : 0.0;
    const double f = 140 + 40 * std::sin(2 * M_PI * 0.7 * t + seed);
    // The amplitudes add up to at most 0.31, well inside full scale, so the signal itself never
    // clips.
    return float(gate * (0.2 * std::sin(2 * M_PI * f * t) + 0.08 * std::sin(2 * M_PI * 3 * f * t) +
                         0.03 * std::sin(2 * M_PI * 7.3 * f * t)));
}

// The MP3 is synthesised and encoded before the loop, so its cost stays out of the measured time.
void importMP3(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString mp3 = dir.filePath(QStringLiteral("hour.mp3"));
    // A whole number of seconds, so the one-second blocks below end exactly on it: 60 minutes are
    // 158,760,000 frames, or 3600 blocks.
    const std::int64_t frames = minutes() * 60 * 44100;
    {
        // The enclosing scope destroys the encoder before the decoder opens the same path.
        auto encoder = AudioFileEncoder::create(mp3, {"mp3", "libmp3lame", 44100, 2, 128000});
        std::vector<float> block(2 * 44100);
        for (std::int64_t done = 0; done < frames; done += 44100) {
            for (std::int64_t i = 0; i < 44100; ++i) {
                // Samples are interleaved: frame i sits at 2i and 2i + 1. Different seeds keep the
                // two channels from being identical.
                block[std::size_t(2 * i)] = voice(done + i, 44100, 0);
                block[std::size_t(2 * i + 1)] = voice(done + i, 44100, 1);
            }
            (void)(*encoder)->write(block);
        }
        (void)(*encoder)->finish();
    }
    FFmpegAudioCoding coding;
    AudioImportDecoder decoder{&coding, [](const QString&) { return std::optional<std::int64_t>(); },
                               [] { return false; }};
    for (auto _ : state) {
        const QString wav = dir.filePath(QStringLiteral("meeting.wav"));
        // Each pass starts without the previous pass's WAV; on the first there is nothing to
        // remove, which does no harm.
        QFile::remove(wav);
        auto decoded = decoder.decode(mp3, wav, {});
        if (!decoded)
            state.SkipWithError("the import failed");
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["audio_minutes"] = double(minutes());
}

void compressCall(benchmark::State& state)
{
    QTemporaryDir dir;
    const MeetingFiles files(dir.path(), QStringLiteral("2026-05-04_0930"));
    const std::int64_t frames = minutes() * 60 * 16000;
    // Seeds 0, 1 and 2 give the three tracks different pauses and waveforms. They are written once
    // and serve every pass as input.
    for (const auto& [path, seed] : {std::pair{files.audio(), 0.0}, {files.callAudio(), 1.0}, {files.micAudio(), 2.0}}) {
        auto writer = WAVWriter::create(path);
        std::vector<float> block(16000);
        for (std::int64_t done = 0; done < frames; done += 16000) {
            for (std::int64_t i = 0; i < 16000; ++i)
                block[std::size_t(i)] = voice(done + i, 16000, seed);
            (void)writer->append(block);
        }
        (void)writer->finish();
    }
    const QList<MeetingAudio::Track> tracks{
        {files.audio(), MeetingAudio::mainTarget(files), QStringLiteral("audioFile"), false},
        {files.callAudio(), MeetingAudio::callTarget(files), QStringLiteral("callAudioFile"), false},
        {files.micAudio(), MeetingAudio::micTarget(files), QStringLiteral("micAudioFile"), false},
    };
    FFmpegAudioCoding coding;
    for (auto _ : state) {
        auto prepared = MeetingAudio::prepare(coding, tracks, files.audio(), {}, {});
        if (!prepared) {
            state.SkipWithError("the compression failed");
            break;
        }
        // Deleting the encoded copies is housekeeping between passes, so the timer stands still
        // meanwhile.
        state.PauseTiming();
        for (const MeetingAudio::Prepared& p : *prepared)
            p.encoded->removeFolder();
        state.ResumeTiming();
    }
    state.counters["audio_minutes"] = double(minutes());
}

} // namespace

// A fixed count of one matters: left to choose, the library may call the whole function again with
// more iterations, repeating the slow synthesis each time.
BENCHMARK(importMP3)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(compressCall)->Unit(benchmark::kSecond)->Iterations(1);
