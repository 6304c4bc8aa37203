#include "whisper/WhisperEngine.h"

#include "whisper/WhisperMel.h"
#include "common/ReleasedMemory.h"
#include "common/ThreadPool.h"
#include "whisper/WhisperTransformer.h"

#include <cblas.h>

#include <new>

namespace vesmar::whisper {

using namespace engines;

WhisperEngine::WhisperEngine(Vocabulary vocabulary, int threads, int fixedTokensPerWindow)
    : vocabulary_(std::move(vocabulary)), threads_(threads), fixedTokensPerWindow_(fixedTokensPerWindow)
{
}

WhisperEngine::~WhisperEngine() = default;

std::expected<std::unique_ptr<WhisperEngine>, LoadFailure> WhisperEngine::load(const std::string& path,
                                                                              EngineOptions options,
                                                                              const CancelCheck& cancelled)
{
    auto model = readModelFile(path, cancelled);
    if (!model)
        return std::unexpected(model.error());
    if (cancelled && cancelled())
        return std::unexpected(LoadFailure{LoadFailure::Kind::cancelled, {}});
    return fromModel(std::move(*model), options);
}

std::expected<std::unique_ptr<WhisperEngine>, LoadFailure> WhisperEngine::fromModel(ModelFile model,
                                                                                   EngineOptions options)
{
    if (model.filterBins != frequencyBins ||
        model.melFilters.size() != static_cast<std::size_t>(model.hyperParameters.melBins) * frequencyBins)
        return std::unexpected(LoadFailure{LoadFailure::Kind::badMelFilters, {}});
    auto vocabulary = Vocabulary::create(model.hyperParameters.vocabularySize, model.words);
    if (!vocabulary)
        return std::unexpected(vocabulary.error());
    const int threads = threadsFor(options.threads);
    try {
        std::unique_ptr<WhisperEngine> engine(new WhisperEngine(std::move(*vocabulary), threads, options.fixedTokensPerWindow));
        engine->pool_ = std::make_unique<ThreadPool>(threads);
        engine->mel_ = std::make_unique<LogMelSpectrogram>(model.melFilters, model.hyperParameters.melBins);
        auto shared = makeSharedModel<const ModelFile>(std::move(model));
        auto network = WhisperTransformer::create(std::move(shared), *engine->pool_,
                                                   options.gemmLevel.value_or(bestCpuLevel()));
        if (!network)
            return std::unexpected(network.error());
        engine->network_ = std::move(*network);
        return engine;
    } catch (const std::bad_alloc&) {
        return std::unexpected(LoadFailure{LoadFailure::Kind::outOfMemory, {}});
    }
}

int WhisperEngine::threadCount() const
{
    return threads_;
}

WhisperNetwork* WhisperEngine::network()
{
    if (network_)
        openblas_set_num_threads(1);
    return network_.get();
}

std::expected<std::vector<Segment>, TranscribeFailure> WhisperEngine::transcribe(std::span<const float> samples,
                                                                                const DecodingOptions& options,
                                                                                const SegmentCallback& found,
                                                                                const CancelCheck& cancelled)
{
    const std::lock_guard lock(running_);
    if (!network_)
        return std::unexpected(TranscribeFailure{TranscribeFailure::Kind::notLoaded});
    const CancelCheck stop = [&] { return unloading_.load() || (cancelled && cancelled()); };
    // Our own threads split every product; OpenBLAS runs single-threaded inside each share, so
    // its idle workers do not spin against ours. The setting is process-wide.
    openblas_set_num_threads(1);
    if (fixedTokensPerWindow_ > 0) {
        DecodingOptions planned = options;
        planned.fixedTokensPerWindow = fixedTokensPerWindow_;
        return transcribeSamples(*network_, vocabulary_, *mel_, samples, planned, found, stop, pool_.get());
    }
    return transcribeSamples(*network_, vocabulary_, *mel_, samples, options, found, stop, pool_.get());
}

void WhisperEngine::unload()
{
    unloading_ = true;
    const std::lock_guard lock(running_);
    network_.reset();
    mel_.reset();
    pool_.reset();
    vocabulary_ = Vocabulary{};
    unloading_ = false;
}

} // namespace vesmar::whisper
