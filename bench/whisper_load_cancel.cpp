// How long a cancel takes to end a Whisper model load when the file keeps one tensor of
// several hundred MB (published models keep up to gigabytes in one), the file written to a
// temporary folder first and so read from the page cache. The time is from the cancel to the
// load's end, the cancel coming a fixed delay after the load began the tensor; read_ms is the
// whole load of the same file uncancelled (a cancel cannot take longer than that).
//
// Target: a cancel ends the load within 0.1 s whatever the tensor's size.
#include "random_whisper_model.h"
#include "common/ThreadPool.h"
#include "whisper/WhisperModelFile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace vesmar::whisper;
using namespace vesmar::engines;

namespace {

using Clock = std::chrono::steady_clock;

// A file of base's hyper-parameters with no words and one f32 tensor of `mib` MiB.
std::string oneTensorFile(int mib)
{
    static QTemporaryDir dir; // removed when the process ends
    const std::string path = dir.filePath(QStringLiteral("one-tensor-%1.bin").arg(mib)).toStdString();
    if (std::ifstream(path).good())
        return path;
    const bench::Size& base = bench::sizes[0];
    ModelFile header;
    header.hyperParameters = {base.vocabulary, 1500, base.state, base.heads, base.audioLayers, 448,
                              base.state,      base.heads, base.textLayers, base.melBins, 0};
    header.filterBins = frequencyBins;
    header.melFilters.assign(std::size_t(base.melBins) * frequencyBins, 0.01f);
    if (!bench::writeModelFile(header, path))
        std::abort();
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const std::string name = "encoder.blocks.0.mlp.0.weight";
    const std::int32_t rowLength = 4096, rows = mib * 64; // 16 KiB a row
    for (std::int32_t v : {2, std::int32_t(name.size()), std::int32_t(TensorType::f32), rowLength, rows})
        out.write(reinterpret_cast<const char*>(&v), 4);
    out.write(name.data(), std::streamsize(name.size()));
    std::vector<float> block(std::size_t(rowLength) * 1024);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = float(i % 977) * 1e-3f;
    for (std::int32_t r = 0; r < rows; r += 1024)
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * sizeof(float)));
    if (!out.flush())
        std::abort();
    return path;
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void cancelALoadInsideOneTensor(benchmark::State& state)
{
    const std::string path = oneTensorFile(int(state.range(0)));
    const auto begun = Clock::now();
    if (!readModelFile(path))
        state.SkipWithError("the file does not read");
    const double readSeconds = since(begun);
    constexpr auto delay = std::chrono::milliseconds(20);
    int finishedFirst = 0;
    for (auto _ : state) {
        std::atomic<bool> asked = false, cancel = false;
        Clock::time_point ended;
        bool cancelled = false;
        std::thread load([&] {
            const auto model = readModelFile(path, [&] {
                asked = true;
                return cancel.load();
            });
            cancelled = !model && model.error().kind == LoadFailure::Kind::cancelled;
            ended = Clock::now();
        });
        while (!asked)
            std::this_thread::yield();
        std::this_thread::sleep_for(delay);
        const auto cancelledAt = Clock::now();
        cancel = true;
        load.join();
        if (!cancelled)
            ++finishedFirst; // read whole before the cancel: the figure says nothing
        state.SetIterationTime(std::chrono::duration<double>(ended - cancelledAt).count());
    }
    state.counters["tensor_mib"] = double(state.range(0));
    state.counters["read_ms"] = readSeconds * 1e3;
    state.counters["finished_before_the_cancel"] = finishedFirst;
}

int registered = [] {
    char text[64];
    std::snprintf(text, sizeof text, "%d", usableCores());
    benchmark::AddCustomContext("cores", text);
    benchmark::AddCustomContext("cpu_level", cpuLevelName(bestCpuLevel()));
    return 0;
}();

} // namespace

BENCHMARK(cancelALoadInsideOneTensor)->Arg(256)->Arg(768)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Figures on a 15-core AVX2 machine under load (load average 33), page cache warm: a cancel
// ended the load 12 ms after it with 256 MiB in the tensor and 15 ms with 768 MiB (its whole
// read 0.4 and 1.0 s); when the cancel was asked only between tensors, each load read its
// tensor to the end: 421 and 1377 ms after the cancel.
