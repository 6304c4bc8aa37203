// Reading a server's list of models and Ollama's tags with 100,000 names, every name twice:
// the lists come from peers, so their length is not ours to choose.
#include "network/ModelServerConnection.h"
#include "network/OllamaConnection.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

using namespace vesmar;

constexpr int kNames = 100000;

QByteArray listOf(const char* head, const char* key, const char* tail)
{
    QByteArray body = head;
    for (int i = 0; i < 2 * kNames; ++i) {
        if (i)
            body += ',';
        body += "{\"";
        body += key;
        body += "\":\"model-" + QByteArray::number(i % kNames) + "\"" + tail + "}";
    }
    return body + "]}";
}

void BM_ServerModelList(benchmark::State& state)
{
    const QByteArray body = listOf("{\"data\":[", "id", "");
    for (auto _ : state) {
        const auto ids = OpenAICompatibleConnection::readModels(body);
        if (!ids || ids->size() != kNames)
            state.SkipWithError("wrong list");
        benchmark::DoNotOptimize(ids);
    }
}
BENCHMARK(BM_ServerModelList)->Unit(benchmark::kMillisecond);

void BM_OllamaTags(benchmark::State& state)
{
    const QByteArray body = listOf("{\"models\":[", "name", ",\"size\":1");
    for (auto _ : state) {
        const auto models = OllamaDetector::readModels(body);
        if (!models || models->size() != kNames)
            state.SkipWithError("wrong list");
        benchmark::DoNotOptimize(models);
    }
}
BENCHMARK(BM_OllamaTags)->Unit(benchmark::kMillisecond);

} // namespace
