// Resident memory of a final pass with the Whisper engine at the sizes of published models,
// random weights read from a model file: before the pass, at its peak (the model loaded,
// one 30 s window transcribed) and after the unload. As in the application, the pass runs
// on a thread of its own and the unload on another. after_trim_MB is what the process holds
// once the C library is asked once more for what it keeps: equal to after_MB when the unload
// has given everything back.
#include "random_whisper_model.h"

#include "common/ReleasedMemory.h"
#include "whisper/WhisperEngine.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

using namespace vesmar::whisper;
using namespace vesmar::whisper::bench;
using vesmar::engines::residentMemoryBytes;
using vesmar::engines::returnFreedMemory;

namespace {

constexpr int tokensPerWindow = 100; // as steady speech decodes (random weights decode none)

// Starts a new peak of resident memory (the kernel's high-water mark).
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

std::int64_t peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

double megabytes(std::int64_t bytes)
{
    return static_cast<double>(bytes) / (1 << 20);
}

void passMemory(benchmark::State& state, const Size& size, vesmar::engines::TensorType type)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("vesmar-bench-whisper-" + std::to_string(::getpid()) + "-" + size.name + ".bin");
    if (!writeModelFile(randomModel(size, type), path.string())) {
        state.SkipWithError("the model file does not write");
        return;
    }
    std::vector<float> audio(30 * 16000);
    std::mt19937 random(3);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    for (float& x : audio)
        x = normal(random);
    DecodingOptions options;
    options.language = "en";

    std::int64_t before = 0, peak = 0, after = 0, trimmed = 0;
    bool ran = false;
    for (auto _ : state) {
        // The idle process before the pass, with nothing left over from writing the file.
        returnFreedMemory();
        before = residentMemoryBytes();
        if (!resetPeak()) {
            state.SkipWithError("the peak of resident memory does not reset");
            break;
        }
        std::unique_ptr<WhisperEngine> engine;
        std::thread([&] {
            auto loaded = WhisperEngine::load(path.string(), {0, {}, tokensPerWindow});
            if (!loaded)
                return;
            ran = (*loaded)->transcribe(audio, options).has_value();
            engine = std::move(*loaded);
        }).join();
        if (!ran) {
            state.SkipWithError("the pass failed");
            break;
        }
        std::thread([&] { engine->unload(); }).join();
        peak = peakResidentBytes();
        after = residentMemoryBytes();
        returnFreedMemory();
        trimmed = residentMemoryBytes();
    }
    std::error_code error;
    state.counters["file_MB"] = megabytes(static_cast<std::int64_t>(std::filesystem::file_size(path, error)));
    std::filesystem::remove(path, error);
    state.counters["before_MB"] = megabytes(before);
    state.counters["peak_MB"] = megabytes(peak);
    state.counters["after_MB"] = megabytes(after);
    state.counters["after_trim_MB"] = megabytes(trimmed);
}

int registered = [] {
    for (const Size& size : sizes)
        benchmark::RegisterBenchmark((std::string("whisper_pass_memory/") + size.name + "/f16").c_str(), passMemory,
                                     size, vesmar::engines::TensorType::f16)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    return 0;
}();

} // namespace
