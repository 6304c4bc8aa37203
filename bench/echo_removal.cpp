// Echo removal of a one-hour two-track call on one core: delay search and both NLMS passes,
// with the best kernels of this machine and with the portable ones (SSE2 on x86-64).
#include "audio/EchoCanceller.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Call {
    std::vector<float> mic;
    std::vector<float> call;
};

// Far-side speech as noise bursts with pauses; the microphone hears it 30 ms late through
// a short room response, plus the user's own bursts and a little noise.
Call makeCall(std::size_t seconds)
{
    {
        const std::size_t n = 16000u * seconds;
        Call c{std::vector<float>(n), std::vector<float>(n)};
        std::mt19937 random(7);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        for (std::size_t t = 0; t < n; ++t) {
            const bool farTalks = (t / 24000) % 3 != 2;
            c.call[t] = farTalks ? 0.1f * normal(random) : 0.0f;
        }
        for (std::size_t t = 0; t < n; ++t) {
            float echo = 0;
            if (t >= 480)
                echo += 0.3f * c.call[t - 480];
            if (t >= 560)
                echo += 0.1f * c.call[t - 560];
            const bool userTalks = (t / 40000) % 5 == 4;
            c.mic[t] = echo + (userTalks ? 0.05f * normal(random) : 0.0005f * normal(random));
        }
        return c;
    }
}

void echoRemoval(benchmark::State& state)
{
    const Call c = makeCall(std::size_t(state.range(0)));
    for (auto _ : state) {
        auto out = vesmar::EchoCanceller::remove(c.mic, c.call);
        benchmark::DoNotOptimize(out);
    }
}

void echoRemovalPortable(benchmark::State& state)
{
    vesmar::EchoCanceller::usePortableKernels(true);
    echoRemoval(state);
    vesmar::EchoCanceller::usePortableKernels(false);
}

} // namespace

// Seconds of call audio; the hour is the target, the five minutes a quick comparison.
BENCHMARK(echoRemoval)->Arg(3600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(echoRemoval)->Arg(300)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(echoRemovalPortable)->Arg(3600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(echoRemovalPortable)->Arg(300)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
