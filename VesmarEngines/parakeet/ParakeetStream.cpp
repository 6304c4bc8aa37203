/*
 * Turns audio that arrives in pieces into timed text, running an encoder over overlapping windows
 * and a stateful decoder over the middle of each. append and finish decide which chunks are ready;
 * process encodes a chunk with its context, settles its tokens and trims the buffer. Decoder
 * state, stable count and sample positions carry over between windows, so chunks must run in
 * order. Streams sharing a runtime take turns through its mutex.
 */
#include "parakeet/ParakeetStream.h"

#include "common/ThreadPool.h"
#include "parakeet/ParakeetFeatures.h"

#include <algorithm>
#include <cmath>

namespace vesmar::parakeet {

// The encoder is given the pool by reference, so the class declares pool_ before encoder_: it is
// built first and destroyed last.
ParakeetRuntime::ParakeetRuntime(std::shared_ptr<const ParakeetModel> model, int threads)
    : model_(std::move(model)),
      pool_(std::make_unique<engines::ThreadPool>(engines::threadsFor(threads))),
      encoder_(std::make_unique<ParakeetEncoder>(model_, *pool_))
{
}

// Defined here because the header only forward-declares ThreadPool, and unique_ptr needs the full
// type to delete it.
ParakeetRuntime::~ParakeetRuntime() = default;

int ParakeetRuntime::threadCount() const
{
    return pool_->threadCount();
}

std::vector<float> ParakeetRuntime::encode(std::span<const float> samples, std::int64_t& frames)
{
    // decode takes the same lock, so another stream may run between one window's encode and its
    // decode.
    std::lock_guard lock(mutex_);
    const std::int64_t featureCount = featureFrames(static_cast<std::int64_t>(samples.size()), model_->features);
    const auto features = computeFeatures(*model_, samples);
    frames = encodedFrames(featureCount);
    return encoder_->encode(features, featureCount);
}

std::vector<DecodedToken> ParakeetRuntime::decode(ParakeetDecoder& decoder, const float* encoded, std::int64_t frames,
                                                  DecoderState& state, std::int64_t firstFrame)
{
    std::lock_guard lock(mutex_);
    return decoder.decode(encoded, frames, state, firstFrame, pool_.get());
}

double frameSeconds(const ParakeetModel& model)
{
    // With a hop of 160 at 16000 Hz, for example, a frame lasts 8 * 160 / 16000 = 0.08 s.
    return 8.0 * model.features.hop / model.features.sampleRate;
}

std::vector<TimedPiece> timedPieces(const ParakeetModel& model, const std::vector<DecodedToken>& tokens)
{
    const double frame = frameSeconds(model);
    std::vector<TimedPiece> out;
    out.reserve(tokens.size());
    for (const DecodedToken& t : tokens) {
        const double start = static_cast<double>(t.frame) * frame;
        // A token of duration 0 still spans one frame: at 0.08 s per frame, frame 10 gives 0.80 to
        // 0.88.
        out.push_back({model.pieces[static_cast<std::size_t>(t.id)], start, start + std::max(1, t.duration) * frame});
    }
    return out;
}

std::vector<TimedPiece> transcribeWhole(ParakeetRuntime& runtime, std::span<const float> samples)
{
    if (samples.empty())
        return {};
    std::int64_t frames = 0;
    const auto encoded = runtime.encode(samples, frames);
    ParakeetDecoder decoder(runtime.sharedModel());
    DecoderState state = decoder.initialState();
    return timedPieces(runtime.model(), runtime.decode(decoder, encoded.data(), frames, state, 0));
}

ParakeetStream::ParakeetStream(std::shared_ptr<ParakeetRuntime> runtime, StreamWindow window)
    : runtime_(std::move(runtime)), decoder_(runtime_->sharedModel()), state_(decoder_.initialState())
{
    const FeatureSettings& f = runtime_->model().features;
    frameSamples_ = 8 * f.hop;
    const auto whole = [&](double seconds, std::int64_t least) {
        // Rounding to whole frames lets process divide sample positions without remainder: with
        // 1280-sample frames at 16000 Hz, 2.0 s becomes 25 frames, or 32000 samples. The chunk
        // gets at least one frame, since next_ would otherwise never advance and the loops below
        // would not end.
        const auto frames = static_cast<std::int64_t>(std::llround(seconds * f.sampleRate / static_cast<double>(frameSamples_)));
        return std::max(least, frames) * frameSamples_;
    };
    chunk_ = whole(window.chunkSeconds, 1);
    left_ = whole(window.leftSeconds, 0);
    right_ = whole(window.rightSeconds, 0);
    guessAhead_ = window.guessAhead;
}

std::vector<StreamUpdate> ParakeetStream::append(std::span<const float> samples)
{
    std::vector<StreamUpdate> updates;
    if (finished_)
        return updates;
    audio_.insert(audio_.end(), samples.begin(), samples.end());
    const std::int64_t total = audioStart_ + static_cast<std::int64_t>(audio_.size());
    // A chunk waits for its full right context. With 2 s each for chunk and right context, 7 s of
    // audio runs the chunks at 0 and 2 s; the one at 4 s waits for 8 s. Trimming inside process
    // leaves total valid, because audioStart_ grows by what is removed.
    while (!cancelled_ && next_ + chunk_ + right_ <= total)
        updates.push_back(process(next_, false));
    return updates;
}

std::vector<StreamUpdate> ParakeetStream::finish()
{
    std::vector<StreamUpdate> updates;
    if (finished_)
        return updates;
    const std::int64_t total = audioStart_ + static_cast<std::int64_t>(audio_.size());
    while (!cancelled_ && next_ < total)
        updates.push_back(process(next_, true));
    finished_ = true;
    // A cancelled stream ends without a terminal update.
    if (cancelled_)
        return updates;
    // With nothing left to decode, the caller still gets a terminal update that keeps the settled
    // tokens.
    if (updates.empty())
        updates.push_back({stable_, {}, stable_, false});
    updates.back().terminal = true;
    return updates;
}

StreamUpdate ParakeetStream::process(std::int64_t chunkStart, bool finishing)
{
    const std::int64_t total = audioStart_ + static_cast<std::int64_t>(audio_.size());
    const std::int64_t windowStart = std::max<std::int64_t>(0, chunkStart - left_);
    const std::int64_t windowEnd = std::min(total, chunkStart + chunk_ + right_);
    const bool last = finishing && chunkStart + chunk_ >= total;

    std::int64_t frames = 0;
    const auto encoded = runtime_->encode(
        std::span<const float>(audio_).subspan(static_cast<std::size_t>(windowStart - audioStart_),
                                               static_cast<std::size_t>(windowEnd - windowStart)),
        frames);
    const std::int64_t width = runtime_->model().dims.width;
    // firstFrame counts from the window's start, base from the stream's start.
    const std::int64_t firstFrame = (chunkStart - windowStart) / frameSamples_;
    // The last chunk takes all remaining frames, as no later window will settle them.
    const std::int64_t endFrame = last ? frames : std::min(frames, firstFrame + chunk_ / frameSamples_);
    const std::int64_t base = windowStart / frameSamples_;

    StreamUpdate update;
    update.retained = stable_;
    const auto settled = runtime_->decode(decoder_, encoded.data() + firstFrame * width, endFrame - firstFrame,
                                          state_, base + firstFrame);
    update.tokens = timedPieces(runtime_->model(), settled);
    stable_ += static_cast<int>(settled.size());
    update.stable = stable_;
    // The next window decodes these frames again with more context, so the guess must neither
    // advance state_ nor count in stable_.
    if (guessAhead_ && !last && endFrame < frames) {
        // What the right context holds so far, from a copy of the state: shown, then replaced.
        DecoderState guess = state_;
        const auto hypothesis = timedPieces(
            runtime_->model(),
            runtime_->decode(decoder_, encoded.data() + endFrame * width, frames - endFrame, guess, base + endFrame));
        update.tokens.insert(update.tokens.end(), hypothesis.begin(), hypothesis.end());
    }

    next_ = chunkStart + chunk_;
    update.nextChunkAt =
        static_cast<double>(next_ + chunk_ + right_) / static_cast<double>(runtime_->model().features.sampleRate);
    // Keep only what the next window's left context needs.
    const std::int64_t keepFrom = std::max<std::int64_t>(0, next_ - left_);
    if (keepFrom > audioStart_) {
        // After the last chunk next_ can lie past the end of the audio, so the drop is capped at
        // what the buffer holds.
        const auto drop = std::min<std::int64_t>(keepFrom - audioStart_, static_cast<std::int64_t>(audio_.size()));
        audio_.erase(audio_.begin(), audio_.begin() + drop);
        audioStart_ += drop;
    }
    return update;
}

} // namespace vesmar::parakeet
