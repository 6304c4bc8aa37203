#include "speakers/SpeakerAnalyser.h"

#include "common/ThreadPool.h"
#include "speakers/KaldiFilterbank.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>

namespace vesmar::speakers {

namespace {

void normalise(float* v, std::int64_t n)
{
    double squares = 0;
    for (std::int64_t i = 0; i < n; ++i)
        squares += static_cast<double>(v[i]) * v[i];
    if (squares <= 0)
        return;
    const float scale = static_cast<float>(1.0 / std::sqrt(squares));
    for (std::int64_t i = 0; i < n; ++i)
        v[i] *= scale;
}

std::string speakerLabel(int index)
{
    char text[24];
    std::snprintf(text, sizeof text, "SPEAKER_%02d", index);
    return text;
}

AnalysisFailure cancellation()
{
    return {AnalysisFailure::Kind::cancelled, "cancelled"};
}

} // namespace

SpeakerAnalyser::SpeakerAnalyser(std::shared_ptr<const SpeakerModel> model, int threads, AnalysisSettings settings)
    : model_(std::move(model)), settings_(std::move(settings))
{
    pool_ = std::make_unique<engines::ThreadPool>(engines::threadsFor(threads));
    for (int i = 0; i < pool_->threadCount(); ++i)
        networks_.push_back(std::make_unique<SpeakerNetwork>(model_));
}

SpeakerAnalyser::~SpeakerAnalyser() = default;

int SpeakerAnalyser::threadCount() const
{
    return pool_->threadCount();
}

std::vector<SampleRange> SpeakerAnalyser::windowsOf(std::span<const float> samples) const
{
    const std::int64_t window = std::llround(settings_.windowSeconds * sampleRate);
    const std::int64_t step = std::max<std::int64_t>(1, std::llround(settings_.stepSeconds * sampleRate));
    const std::int64_t shortest = std::llround(settings_.shortestWindow * sampleRate);
    std::vector<SampleRange> windows;
    for (const SampleRange& speech : detectSpeech(samples, sampleRate, settings_.speech)) {
        const std::int64_t length = speech.end - speech.first;
        if (length < shortest)
            continue;
        if (length <= window) {
            windows.push_back(speech);
            continue;
        }
        std::int64_t first = speech.first;
        for (; first + window <= speech.end; first += step)
            windows.push_back({first, first + window});
        if (windows.back().end < speech.end)
            windows.push_back({speech.end - window, speech.end});
    }
    return windows;
}

std::expected<std::vector<float>, AnalysisFailure> SpeakerAnalyser::embed(std::span<const float> samples,
                                                                            const std::vector<SampleRange>& ranges,
                                                                            const Progress& progress,
                                                                            const Cancelled& cancelled)
{
    const std::int64_t dimension = model_->embedding;
    const std::int64_t total = static_cast<std::int64_t>(ranges.size());
    std::vector<float> out(static_cast<std::size_t>(total * dimension), 0.0f);
    const std::int64_t batch = static_cast<std::int64_t>(pool_->threadCount()) * settings_.windowsPerThreadAndBatch;
    std::atomic<bool> failed = false;
    for (std::int64_t b0 = 0; b0 < total; b0 += batch) {
        if (cancelled && cancelled())
            return std::unexpected(cancellation());
        const std::int64_t count = std::min(batch, total - b0);
        pool_->parallelFor(count, 1, [&](std::int64_t begin, std::int64_t end, int thread) {
            try {
                for (std::int64_t i = b0 + begin; i < b0 + end; ++i) {
                    const SampleRange r = ranges[static_cast<std::size_t>(i)];
                    const auto features = filterbank(samples.subspan(static_cast<std::size_t>(r.first),
                                                                     static_cast<std::size_t>(r.end - r.first)));
                    const std::int64_t frames = static_cast<std::int64_t>(features.size()) / melBins;
                    if (frames == 0)
                        continue;
                    const auto e = networks_[static_cast<std::size_t>(thread)]->embed(features, frames);
                    float* row = out.data() + i * dimension;
                    std::copy(e.begin(), e.end(), row);
                    normalise(row, dimension);
                    // Not finite (a NaN sample in the audio): no direction, as a stretch too short.
                    if (!std::all_of(row, row + dimension, [](float v) { return std::isfinite(v); }))
                        std::fill(row, row + dimension, 0.0f);
                }
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        });
        if (failed)
            return std::unexpected(AnalysisFailure{AnalysisFailure::Kind::failed, "out of memory"});
        if (progress)
            progress(static_cast<double>(b0 + count) / static_cast<double>(total));
    }
    return out;
}

std::expected<SpeakerAnalysis, AnalysisFailure> SpeakerAnalyser::analyse(std::span<const float> samples,
                                                                            std::optional<int> people,
                                                                            const Progress& progress,
                                                                            const Cancelled& cancelled)
{
    std::lock_guard lock(running_);
    if (people && *people < 1)
        people.reset();
    const auto windows = windowsOf(samples);
    SpeakerAnalysis analysis;
    if (windows.empty()) {
        if (progress)
            progress(1.0);
        return analysis;
    }
    auto embeddings = embed(samples, windows, progress, cancelled);
    if (!embeddings)
        return std::unexpected(embeddings.error());
    if (cancelled && cancelled())
        return std::unexpected(cancellation());
    const std::int64_t dimension = model_->embedding;
    const auto labels = clusterEmbeddings(*embeddings, dimension, people, settings_.clustering, windowSeconds(windows, sampleRate));
    for (const LabelledTurn& t : turnsFromWindows(windows, labels, sampleRate))
        analysis.turns.push_back({t.start, t.end, speakerLabel(t.label)});
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto& print = analysis.prints[speakerLabel(labels[i])];
        print.resize(static_cast<std::size_t>(dimension), 0.0f);
        for (std::int64_t k = 0; k < dimension; ++k)
            print[static_cast<std::size_t>(k)] += (*embeddings)[i * static_cast<std::size_t>(dimension) + static_cast<std::size_t>(k)];
    }
    for (auto& [label, print] : analysis.prints)
        normalise(print.data(), dimension);
    return analysis;
}

std::expected<std::vector<std::vector<float>>, AnalysisFailure>
SpeakerAnalyser::spanEmbeddings(std::span<const float> samples, const std::vector<std::pair<double, double>>& spans,
                              const Cancelled& cancelled)
{
    std::lock_guard lock(running_);
    const std::int64_t n = static_cast<std::int64_t>(samples.size());
    const std::int64_t longest = std::llround(settings_.longestSpan * sampleRate);
    const std::int64_t shortest = std::llround(settings_.shortestSpan * sampleRate);
    std::vector<SampleRange> pieces;
    std::vector<std::size_t> owner;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        const auto [from, to] = spans[s];
        if (!std::isfinite(from) || !std::isfinite(to))
            continue;
        const std::int64_t first = std::clamp<std::int64_t>(std::llround(from * sampleRate), 0, n);
        const std::int64_t end = std::clamp<std::int64_t>(std::llround(to * sampleRate), 0, n);
        if (end - first < shortest)
            continue;
        const std::int64_t count = (end - first + longest - 1) / longest;
        for (std::int64_t p = 0; p < count; ++p) {
            pieces.push_back({first + (end - first) * p / count, first + (end - first) * (p + 1) / count});
            owner.push_back(s);
        }
    }
    auto embeddings = embed(samples, pieces, {}, cancelled);
    if (!embeddings)
        return std::unexpected(embeddings.error());
    const std::int64_t dimension = model_->embedding;
    std::vector<std::vector<float>> out(spans.size(), std::vector<float>(static_cast<std::size_t>(dimension), 0.0f));
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const float weight = static_cast<float>(pieces[p].end - pieces[p].first);
        auto& v = out[owner[p]];
        for (std::int64_t k = 0; k < dimension; ++k)
            v[static_cast<std::size_t>(k)] += weight * (*embeddings)[p * static_cast<std::size_t>(dimension) + static_cast<std::size_t>(k)];
    }
    for (auto& v : out)
        normalise(v.data(), dimension);
    return out;
}

} // namespace vesmar::speakers
