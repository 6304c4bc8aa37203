// Turns to transcript segments for a two-hour call: six voices with overlapping turns,
// one segment every 3.5 s, flattened and assigned per side as the corrections view does
// each time it draws the meeting.
#include "speakers/MeetingSpeakers.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace vesmar;

MeetingSpeakers twoHourCall()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> length(0.5, 25);
    std::uniform_int_distribution<int> voice(1, 6);
    MeetingSpeakers record;
    for (int id = 1; id <= 6; ++id)
        record.voices.append(MeetingSpeakers::Voice{id, {}, {}, {}, id == 6 ? CallSide::me : CallSide::them, {}});
    for (double t = 0; t < 7200;) {
        const double end = t + length(random);
        record.turns.append(MeetingSpeakers::Turn{t, end, voice(random), {}});
        t = end - 0.3 * length(random) / 5; // a little overlap
    }
    return record;
}

void assignSegments(benchmark::State& state)
{
    const MeetingSpeakers record = twoHourCall();
    QList<Segment> segments;
    std::vector<std::optional<CallSide>> sides;
    for (double t = 0; t < 7200; t += 3.5) {
        segments.append(Segment{t, t + 3.2, QStringLiteral("x")});
        sides.push_back(int(t) % 3 == 0 ? CallSide::me : CallSide::them);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(record.assignSegments(segments, sides));
    state.SetLabel(QStringLiteral("%1 turns, %2 segments").arg(record.turns.size()).arg(segments.size()).toStdString());
}
BENCHMARK(assignSegments)->Unit(benchmark::kMillisecond);

void flattenTurns(benchmark::State& state)
{
    const MeetingSpeakers record = twoHourCall();
    for (auto _ : state)
        benchmark::DoNotOptimize(SpeakerTurns::flattenTurns(record.turns));
}
BENCHMARK(flattenTurns)->Unit(benchmark::kMillisecond);

} // namespace
