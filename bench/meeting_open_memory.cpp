// Resident memory of opening a meeting page whose final transcript (".md") and live draft
// ("_live.md") are each of the given size in MB, as a synced folder could bring them. The
// page reads what the meeting page's presenter reads (both texts, the corrections, the
// extracts' presence); peak_MB is how far the process's high-water mark rose above what it
// held before. A transcript above the page's bound is not read at all, so 200 MB files cost
// about what 1 MB files do.
#include "meetings/MeetingTexts.h"
#include "pages/meeting/MeetingPagePresenter.h"
#include "resident_memory.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

using namespace vesmar;
using bench::resetPeak;
using bench::statusBytes;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Passages of a minute each, written in pieces so that writing costs the process nothing.
void writeTranscript(const QString& path, std::int64_t megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write a transcript");
    file.write("# Weekly — 2025-03-14 09:30\n\n");
    QByteArray block;
    for (int minute = 0; block.size() < (1 << 20); ++minute)
        block += QStringLiteral("**[%1:%2:00]** We went through the release plan and the open questions again.\n\n")
                     .arg(minute / 60)
                     .arg(minute % 60, 2, 10, QLatin1Char('0'))
                     .toUtf8();
    for (std::int64_t left = megabytes << 20; left > 0; left -= block.size())
        file.write(block.constData(), std::min<std::int64_t>(left, block.size()));
}

void openAMeetingWithLargeTranscripts(benchmark::State& state)
{
    const std::int64_t megabytes = state.range(0);
    QTemporaryDir dir;
    const MeetingFiles files(dir.path(), QStringLiteral("2025-03-14_0930_Weekly"));
    writeTranscript(files.transcript(), megabytes);
    writeTranscript(files.liveDraft(), megabytes);
    const MeetingSummary meeting{.files = files,
                                 .state = MeetingSummary::State::incomplete,
                                 .duration = 3600,
                                 .transcript = files.transcript()};
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    double peakMB = 0;
    qsizetype lines = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::int64_t before = statusBytes("VmRSS");
        resetPeak();
        const MeetingPageTexts texts = MeetingPagePresenter::readTexts(meeting, std::nullopt);
        lines = texts.live.lines.size() + (texts.final ? texts.final->lines.size() : 0);
        peakMB = double(statusBytes("VmHWM") - before) / (1 << 20);
        benchmark::DoNotOptimize(lines);
    }
    qInstallMessageHandler(previous);
    state.counters["transcript_MB"] = double(megabytes);
    state.counters["read_cap_MB"] = double(maxShownTranscriptBytes >> 20);
    state.counters["lines"] = double(lines);
    state.counters["peak_MB"] = peakMB;
}

} // namespace

BENCHMARK(openAMeetingWithLargeTranscripts)->Arg(1)->Arg(15)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);
