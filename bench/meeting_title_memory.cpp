// Resident memory of a scan of a meetings folder of 200 meetings, one of which carries a title
// of the given size in MB (0: none), as a synced folder could bring. peak_MB is how far the
// process's high-water mark rose above what it held before the scan; a title should cost no
// more than the part of it that can be kept, and a file above the largest meeting record is
// not read at all: a 100 MB title stays within a few MB of the folder without it.
#include "audio/WAVWriter.h"
#include "base/Json.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingLibrary.h"
#include "resident_memory.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

using namespace vesmar;
using bench::resetPeak;
using bench::statusBytes;

constexpr int kMeetings = 200;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray record(const QString& stem, const QDateTime& startedAt)
{
    return json::serialize(QJsonObject{{"schemaVersion", 3},
                                       {"startedAt", json::formatDate(startedAt)},
                                       {"language", "en"},
                                       {"audioFile", QString(stem + ".wav")},
                                       {"title", "Weekly planning"},
                                       {"titleSource", "user"}},
                           json::Style::pretty);
}

// The folder, written in pieces so that writing it costs the process nothing to speak of.
std::unique_ptr<QTemporaryDir> folderWithTitle(std::int64_t titleMB)
{
    auto dir = std::make_unique<QTemporaryDir>();
    const QDateTime first(QDate(2025, 1, 6), QTime(9, 0), QTimeZone::utc());
    for (int i = 0; i < kMeetings; ++i) {
        const QDateTime startedAt = first.addDays(i);
        const QString stem = startedAt.toString(QStringLiteral("yyyy-MM-dd_HHmm"));
        const QString base = dir->path() + QLatin1Char('/') + stem;
        const WAVWriter::Header header = WAVWriter::header(32000);
        QFile wav(base + ".wav");
        if (!wav.open(QIODevice::WriteOnly))
            qFatal("cannot write a recording");
        wav.write(reinterpret_cast<const char*>(header.data()), WAVWriter::headerSize);
        wav.resize(WAVWriter::headerSize + 32000);
        if (i != 0 || titleMB == 0) {
            writeFile(base + ".json", record(stem, startedAt));
            continue;
        }
        QFile json(base + ".json");
        if (!json.open(QIODevice::WriteOnly))
            qFatal("cannot write the meeting with the long title");
        json.write(R"({"audioFile": ")" + stem.toUtf8() + R"(.wav", "language": "en", "schemaVersion": 3, "startedAt": ")"
                   + json::formatDate(startedAt).toUtf8() + R"(", "title": ")");
        const QByteArray words = QByteArray("Weekly planning of the team ").repeated(1 << 15);
        for (std::int64_t left = titleMB << 20; left > 0; left -= words.size())
            json.write(words.constData(), std::min<std::int64_t>(left, words.size()));
        json.write("\"}\n");
    }
    return dir;
}

void scanWithALongTitle(benchmark::State& state)
{
    const std::int64_t titleMB = state.range(0);
    const auto dir = folderWithTitle(titleMB);
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    double peakMB = 0;
    std::int64_t listed = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::int64_t before = statusBytes("VmRSS");
        resetPeak();
        const MeetingFolderContents contents = MeetingScan::scan({dir->path(), false}, {}, QTimeZone::utc());
        listed = contents.meetings().size();
        peakMB = double(statusBytes("VmHWM") - before) / (1 << 20);
        benchmark::DoNotOptimize(listed);
    }
    qInstallMessageHandler(previous);
    if (listed != kMeetings)
        state.SkipWithError("not every meeting was listed");
    state.counters["title_MB"] = double(titleMB);
    state.counters["file_cap_MB"] = double(MeetingJSON::maxFileBytes >> 20);
    state.counters["peak_MB"] = peakMB;
}

} // namespace

BENCHMARK(scanWithALongTitle)->Arg(0)->Arg(8)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
