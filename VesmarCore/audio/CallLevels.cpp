#include "audio/CallLevels.h"

#include "audio/EchoCanceller.h"
#include "audio/WAVWriter.h"
#include "meetings/MeetingJSON.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

namespace vesmar::CallLevels {

namespace {

double decibels(float gain)
{
    return std::round(20.0 * std::log10(double(gain)) * 100.0) / 100.0;
}

std::vector<float> loudLevels(std::span<const float> levels, float threshold, std::span<const float> exclude = {},
                              float excludeThreshold = 0)
{
    std::vector<float> out;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        if (!(levels[k] > threshold))
            continue;
        if (k < exclude.size() && exclude[k] > excludeThreshold)
            continue;
        out.push_back(levels[k]);
    }
    return out;
}

std::expected<void, PosixError> syncFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(PosixError{errno});
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        return std::unexpected(PosixError{error});
    return {};
}

void syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: the rename itself has already happened
        ::close(fd);
    }
}

} // namespace

double Gains::micDecibels() const
{
    return decibels(mic);
}

double Gains::callDecibels() const
{
    return decibels(call);
}

std::array<float, Limiter::length> Limiter::filledOnes()
{
    std::array<float, length> a;
    a.fill(1.0f);
    return a;
}

Limiter Limiter::primed()
{
    Limiter limiter;
    for (int i = 0; i < length - 1; ++i)
        limiter.push(0.0f);
    return limiter;
}

std::optional<float> Limiter::push(float x)
{
    const std::int64_t a = entered_;
    entered_ = a + 1;
    inputs_[std::size_t(a % length)] = x;
    const float magnitude = std::fabs(x);
    const float need = magnitude > ceiling ? ceiling / magnitude : 1.0f;

    const std::int64_t c = a - length + 1;
    while (queueCount_ > 0 && queueIndex_[std::size_t(queueStart_)] < c) {
        queueStart_ = (queueStart_ + 1) % length;
        --queueCount_;
    }
    while (queueCount_ > 0 && queueNeed_[std::size_t((queueStart_ + queueCount_ - 1) % length)] >= need)
        --queueCount_;
    const auto slot = std::size_t((queueStart_ + queueCount_) % length);
    queueIndex_[slot] = a;
    queueNeed_[slot] = need;
    ++queueCount_;

    if (c < 0)
        return std::nullopt;
    held_ = held_ + (1.0f - held_) * 0.000625f;
    held_ = std::min(held_, queueNeed_[std::size_t(queueStart_)]);
    const auto at = std::size_t(c % length);
    heldSum_ += double(held_) - double(helds_[at]);
    helds_[at] = held_;
    return inputs_[at] * float(heldSum_ / length);
}

void Limiter::run(std::span<const float> samples, std::vector<float>& out)
{
    for (const float x : samples) {
        const auto y = push(x);
        if (y && entered_ > keepAfter)
            out.push_back(*y);
    }
}

void Limiter::finish(std::vector<float>& out)
{
    const float zeros[length - 1] = {};
    run(zeros, out);
}

float speechGain(std::span<const float> levels)
{
    if (levels.size() < fewestSpeechBlocks)
        return 1.0f;
    double squares = 0;
    for (const float l : levels)
        squares += double(l) * l;
    const double mean = squares / double(levels.size());
    if (!(mean > 0))
        return 1.0f;
    return std::clamp(float(speechTarget / std::sqrt(mean)), lowestGain, highestGain);
}

Gains trackGains(std::span<const float> micLevels, std::span<const float> callLevels)
{
    const float micLoud = CallSides::levelStatistics(micLevels).loud;
    const float callLoud = CallSides::levelStatistics(callLevels).loud;
    const auto callSpeech = loudLevels(callLevels, callLoud);
    const auto micSpeech = loudLevels(micLevels, micLoud, callLevels, callLoud);
    return {speechGain(micSpeech), speechGain(callSpeech)};
}

Gains mixGains(std::span<const float> mic, std::span<const float> call)
{
    return trackGains(CallSides::blockLevels(mic), CallSides::blockLevels(call));
}

std::vector<float> scaledSum(std::span<const float> mic, std::span<const float> call, float micGain, float callGain)
{
    std::vector<float> sum(std::max(mic.size(), call.size()), 0.0f);
    for (std::size_t i = 0; i < mic.size(); ++i)
        sum[i] = mic[i] * micGain;
    for (std::size_t i = 0; i < call.size(); ++i)
        sum[i] += call[i] * callGain;
    return sum;
}

Mixed mixed(std::span<const float> mic, std::span<const float> call)
{
    const Gains gains = mixGains(mic, call);
    const std::vector<float> sum = scaledSum(mic, call, gains.mic, gains.call);
    Mixed result{{}, gains};
    result.mix.reserve(sum.size());
    Limiter limiter = Limiter::primed();
    limiter.run(sum, result.mix);
    limiter.finish(result.mix);
    return result;
}

std::expected<std::vector<float>, AudioFileError> trackLevels(const QString& path, std::int64_t sampleCount)
{
    auto reader = TrackReader::open(path, sampleCount);
    if (!reader)
        return std::unexpected(reader.error());
    std::vector<float> levels;
    for (;;) {
        auto chunk = reader->read(chunkSamples);
        if (!chunk)
            return std::unexpected(chunk.error());
        if (!*chunk)
            return levels;
        const auto part = CallSides::blockLevels(**chunk);
        levels.insert(levels.end(), part.begin(), part.end());
    }
}

std::expected<void, AudioFileError> writeMix(const CallRecordingFiles& files, std::int64_t sampleCount,
                                             const QString& output, Gains gains)
{
    auto mic = TrackReader::open(files.mic, sampleCount);
    if (!mic)
        return std::unexpected(mic.error());
    auto call = TrackReader::open(files.call, sampleCount);
    if (!call)
        return std::unexpected(call.error());
    auto writer = WAVWriter::create(output);
    if (!writer)
        return std::unexpected(writer.error());
    Limiter limiter = Limiter::primed();
    std::vector<float> out;
    out.reserve(std::size_t(chunkSamples));
    for (;;) {
        auto micChunk = mic->read(chunkSamples);
        if (!micChunk)
            return std::unexpected(micChunk.error());
        if (!*micChunk)
            break;
        auto callChunk = call->read(chunkSamples);
        if (!callChunk)
            return std::unexpected(callChunk.error());
        if (!*callChunk || (*callChunk)->size() != (*micChunk)->size())
            return std::unexpected(FileError{FileError::Code::fileReadCorruptFile, files.call});
        out.clear();
        limiter.run(scaledSum(**micChunk, **callChunk, gains.mic, gains.call), out);
        if (auto written = writer->append(out); !written)
            return written;
    }
    out.clear();
    limiter.finish(out);
    if (auto written = writer->append(out); !written)
        return written;
    if (auto finished = writer->finish(); !finished)
        return finished;
    if (auto synced = syncFile(output); !synced)
        return std::unexpected(synced.error());
    return {};
}

void setMixLevels(QJsonObject& object, Gains gains)
{
    object.insert(QStringLiteral("mixLevels"),
                  QJsonObject{{QStringLiteral("mic"), gains.micDecibels()}, {QStringLiteral("call"), gains.callDecibels()}});
}

StepResult writeMixLevels(const QString& jsonPath, Gains gains)
{
    const auto edited = MeetingJSON::edit(jsonPath, [gains](QJsonObject& object) {
        setMixLevels(object, gains);
        return true;
    });
    if (!edited)
        return std::unexpected(errorLogText(edited.error()));
    return {};
}

StepResult replaceRecording(const QString& recording, const QString& mix)
{
    if (::rename(QFile::encodeName(mix).constData(), QFile::encodeName(recording).constData()) != 0)
        return std::unexpected(errorLogText(PosixError{errno}));
    syncFolder(recording);
    return {};
}

namespace {

Outcome keptAsRecorded(const QString& reason)
{
    qCInfo(coreLog, "The call's mix is kept as recorded: %s", qUtf8Printable(reason));
    return {Outcome::Kept{reason}};
}

Outcome notLevelled(const QString& reason)
{
    qCWarning(coreLog, "The call's mix was not levelled: %s", qUtf8Printable(reason));
    return {Outcome::Kept{reason}};
}

// Keeps the live sum beside the mix until the JSON names the levels: a second name for
// the same file where the file system allows it, else a copy.
StepResult keepAside(const QString& recording, const QString& kept)
{
    if (::link(QFile::encodeName(recording).constData(), QFile::encodeName(kept).constData()) == 0)
        return {};
    if (QFile::copy(recording, kept))
        return {};
    return std::unexpected(errorLogText(PosixError{EIO}));
}

} // namespace

Outcome level(const CallRecordingFiles& files, const LevelsWriter& writeLevels, const Replacer& replace)
{
    std::int64_t counts[3];
    const QString* paths[3] = {&files.recording, &files.mic, &files.call};
    for (int i = 0; i < 3; ++i) {
        const AppWAVInfo info = readAppWAV(*paths[i]);
        if (info.kind != AppWAVInfo::Kind::samples)
            return keptAsRecorded(QStringLiteral("a file of the recording is missing or not the app's WAV"));
        counts[i] = info.sampleCount;
    }
    const std::int64_t length = counts[0];
    if (length < 1)
        return keptAsRecorded(QStringLiteral("no samples"));
    if (counts[1] != length || counts[2] != length)
        return keptAsRecorded(QStringLiteral("the tracks differ in length"));

    const auto object = MeetingJSON::read(files.json);
    if (!object)
        return notLevelled(QStringLiteral("the JSON does not read: ") + errorLogText(object.error()));
    if (object->contains(QStringLiteral("pendingStem")))
        return keptAsRecorded(QStringLiteral("a rename is pending"));

    auto micLevels = trackLevels(files.mic, length);
    if (!micLevels)
        return notLevelled(QStringLiteral("a track does not read: ") + errorLogText(micLevels.error()));
    auto callLevels = trackLevels(files.call, length);
    if (!callLevels)
        return notLevelled(QStringLiteral("a track does not read: ") + errorLogText(callLevels.error()));
    if (std::count_if(callLevels->begin(), callLevels->end(), [](float l) { return l > 0.001f; }) < 10)
        return keptAsRecorded(QStringLiteral("the call track holds no sound"));
    const Gains gains = trackGains(*micLevels, *callLevels);

    // In the recording's folder, so the mix takes its place in one rename.
    QTemporaryDir temporary(QFileInfo(files.recording).absolutePath() + QStringLiteral("/.vesmar-mix-XXXXXX"));
    if (!temporary.isValid())
        return notLevelled(QStringLiteral("no temporary folder: ") + errorLogText(PosixError{EIO}));
    temporary.setAutoRemove(false);
    const auto outcome = [&]() -> Outcome {
        const QString mix = temporary.filePath(QStringLiteral("mix.wav"));
        if (auto written = writeMix(files, length, mix, gains); !written)
            return notLevelled(QStringLiteral("the levelled mix was not written: ") + errorLogText(written.error()));
        const AppWAVInfo written = readAppWAV(mix);
        if (written.kind != AppWAVInfo::Kind::samples || written.sampleCount != length)
            return notLevelled(QStringLiteral("the levelled mix does not have the recording's length"));

        const QString liveSum = temporary.filePath(QStringLiteral("live.wav"));
        if (auto kept = keepAside(files.recording, liveSum); !kept)
            return notLevelled(QStringLiteral("the live sum could not be kept aside: ") + kept.error());
        if (auto replaced = replace(files.recording, mix); !replaced)
            return notLevelled(QStringLiteral("the levelled mix did not take the live sum's place: ") +
                               replaced.error());
        if (auto stored = writeLevels(files.json, gains); !stored) {
            if (auto restored = replaceRecording(files.recording, liveSum); !restored)
                qCWarning(coreLog, "The recording is a levelled mix the JSON does not name: %s",
                           qUtf8Printable(restored.error()));
            return notLevelled(QStringLiteral("the JSON did not take the levels: ") + stored.error());
        }
        qCInfo(coreLog, "The call's mix is levelled: microphone %f dB, call %f dB", gains.micDecibels(),
               gains.callDecibels());
        return {Outcome::Levelled{gains}};
    }();
    if (!temporary.remove())
        qCWarning(coreLog, "Cannot remove the temporary folder of a levelled mix: %s",
                   qUtf8Printable(errorLogText(PosixError{EIO})));
    return outcome;
}

} // namespace vesmar::CallLevels

namespace vesmar::CallSides {

Prepared prepare(std::span<const float> mic, std::span<const float> call)
{
    Prepared prepared;
    std::optional<std::vector<float>> cleaned;
    if (auto removed = EchoCanceller::remove(mic, call); removed && *removed)
        cleaned = std::move(**removed);
    const std::span<const float> used = cleaned ? std::span<const float>(*cleaned) : mic;
    CallLevels::Mixed levelled = CallLevels::mixed(used, call);
    prepared.mix = std::move(levelled.mix);
    prepared.gains = levelled.gains;
    prepared.activity = blockActivity(used, call);
    prepared.echoRemoved = cleaned.has_value();
    return prepared;
}

} // namespace vesmar::CallSides
