#pragma once

#include "speakers/SpeakerClustering.h"
#include "speakers/EmbeddingNetwork.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vesmar::engines {
class ThreadPool;
}

namespace vesmar::speakers {

struct SpeakerTurn {
    double start = 0; // seconds from the first sample
    double end = 0;
    std::string speaker;
};

struct SpeakerAnalysis {
    std::vector<SpeakerTurn> turns;                        // in time order
    std::map<std::string, std::vector<float>> prints;      // unit-length mean embedding per speaker
};

struct AnalysisFailure {
    enum class Kind { cancelled, failed };
    Kind kind = Kind::failed;
    std::string text;
};

struct AnalysisSettings {
    double windowSeconds = 1.5;
    double stepSeconds = 0.75;
    double shortestWindow = 0.5;  // shorter speech gets no window of its own
    double longestSpan = 10.0;    // longer spans of a voice print are embedded in pieces
    double shortestSpan = 0.25;   // shorter spans give no embedding (a zero print)
    int windowsPerThreadAndBatch = 8;
    SpeechActivitySettings speech;
    ClusteringSettings clustering;
};

// Who speaks when, on the device: speech found by energy, embeddings of overlapping windows
// inside it by the WeSpeaker ResNet, agglomerative clustering of the windows, turns from the
// labelled windows. One analysis at a time; calls from several threads wait for each other.
class SpeakerAnalyser {
public:
    using Progress = std::function<void(double)>;
    using Cancelled = std::function<bool()>;

    // threads <= 0: one per core this process may run on.
    SpeakerAnalyser(std::shared_ptr<const SpeakerModel> model, int threads, AnalysisSettings settings = {});
    ~SpeakerAnalyser();
    SpeakerAnalyser(const SpeakerAnalyser&) = delete;
    SpeakerAnalyser& operator=(const SpeakerAnalyser&) = delete;

    int threadCount() const;
    const SpeakerModel& model() const { return *model_; }

    // 16 kHz mono samples; `people` asks for exactly that many speakers. Progress runs from 0
    // to 1 over the windows; cancellation is checked between batches of windows.
    std::expected<SpeakerAnalysis, AnalysisFailure> analyse(std::span<const float> samples, std::optional<int> people,
                                                                 const Progress& progress, const Cancelled& cancelled);

    // One unit-length embedding per span (start, end in seconds), in the spans' order; a span
    // too short to embed gives zeros.
    std::expected<std::vector<std::vector<float>>, AnalysisFailure>
    spanEmbeddings(std::span<const float> samples, const std::vector<std::pair<double, double>>& spans,
                   const Cancelled& cancelled);

    // The analysis windows inside the speech of a recording, in time order.
    std::vector<SampleRange> windowsOf(std::span<const float> samples) const;

private:
    // Unit-length embeddings (rows of the model's dimension) of the given stretches.
    std::expected<std::vector<float>, AnalysisFailure> embed(std::span<const float> samples,
                                                                  const std::vector<SampleRange>& ranges,
                                                                  const Progress& progress, const Cancelled& cancelled);

    std::shared_ptr<const SpeakerModel> model_;
    AnalysisSettings settings_;
    std::unique_ptr<engines::ThreadPool> pool_;
    std::vector<std::unique_ptr<SpeakerNetwork>> networks_; // one per thread
    std::mutex running_;
};

} // namespace vesmar::speakers
