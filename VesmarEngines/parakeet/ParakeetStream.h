#pragma once

#include "parakeet/ParakeetDecoder.h"
#include "parakeet/ParakeetEncoder.h"
#include "parakeet/ParakeetModel.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace vesmar::engines {
class ThreadPool;
}

namespace vesmar::parakeet {

// A loaded model with the threads that run it. Streams and one-shot passes made from it
// take turns on the encoder.
class ParakeetRuntime {
public:
    // threads <= 0: one per core this process may run on.
    ParakeetRuntime(std::shared_ptr<const ParakeetModel> model, int threads);
    ~ParakeetRuntime();

    const ParakeetModel& model() const { return *model_; }
    std::shared_ptr<const ParakeetModel> sharedModel() const { return model_; }
    int threadCount() const;
    // Features then encoder over the samples: encodedFrames(...) x width values.
    std::vector<float> encode(std::span<const float> samples, std::int64_t& frames);
    // The decoder's pass, on the same threads when they are free of encoder work.
    std::vector<DecodedToken> decode(ParakeetDecoder& decoder, const float* encoded, std::int64_t frames,
                                     DecoderState& state, std::int64_t firstFrame);

private:
    std::shared_ptr<const ParakeetModel> model_;
    std::unique_ptr<engines::ThreadPool> pool_;
    std::mutex mutex_;
    std::unique_ptr<ParakeetEncoder> encoder_;
};

struct TimedPiece {
    std::string text;
    double start = 0; // seconds from the first sample of the stream
    double end = 0;
    friend bool operator==(const TimedPiece&, const TimedPiece&) = default;
};

// One revision of a stream's tokens: the first `retained` stay, `tokens` replace the rest;
// the first `stable` will not change again; `terminal` marks the last revision.
struct StreamUpdate {
    int retained = 0;
    std::vector<TimedPiece> tokens;
    int stable = 0;
    bool terminal = false;
    // Seconds of audio the stream needs before its next window runs: audio beyond it waits.
    double nextChunkAt = 0;
};

struct StreamWindow {
    double chunkSeconds = 2.0;
    double leftSeconds = 2.0;
    double rightSeconds = 2.0;
    // Whether updates also carry a guess at the right context's tokens, shown until the next
    // chunk settles them.
    bool guessAhead = true;
};

// For audio that is all there already (an import's pass): with no live latency to keep,
// long chunks encode each second about 1.2 times instead of three; the contexts keep the
// chunk edges as well heard as a live window's middle. The next chunk follows within a
// fraction of a second, so a guess at the right context would be replaced before anyone
// read it.
inline constexpr StreamWindow wholeFileWindow{40.0, 4.0, 4.0, false};

// Seconds of one encoder frame (8 feature hops).
double frameSeconds(const ParakeetModel& model);

// The tokens of decoded frames, timed from `firstFrame` on.
std::vector<TimedPiece> timedPieces(const ParakeetModel& model, const std::vector<DecodedToken>& tokens);

// One-shot recognition of a short stretch: the whole of it in one encoder pass.
std::vector<TimedPiece> transcribeWhole(ParakeetRuntime& runtime, std::span<const float> samples);

// Streaming recognition: the encoder runs on [left | chunk | right] windows (lengths rounded
// to whole encoder frames) and the decoder, whose state carries over, settles only the
// chunk's frames; the right context's frames give a revisable hypothesis. One call at a
// time; cancel() may come from any thread and stops the work before the next window.
class ParakeetStream {
public:
    ParakeetStream(std::shared_ptr<ParakeetRuntime> runtime, StreamWindow window);

    // Buffers samples and returns the updates of the windows that became complete.
    std::vector<StreamUpdate> append(std::span<const float> samples);
    // Decodes what is left and returns the last updates, the final one terminal.
    std::vector<StreamUpdate> finish();
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

private:
    StreamUpdate process(std::int64_t chunkStart, bool finishing);

    std::shared_ptr<ParakeetRuntime> runtime_;
    ParakeetDecoder decoder_;
    DecoderState state_;
    std::int64_t frameSamples_ = 0;
    std::int64_t chunk_ = 0, left_ = 0, right_ = 0; // in samples, whole frames
    bool guessAhead_ = true;
    std::vector<float> audio_;
    std::int64_t audioStart_ = 0; // stream sample of audio_[0]
    std::int64_t next_ = 0;       // stream sample where the next chunk starts
    int stable_ = 0;
    bool finished_ = false;
    std::atomic<bool> cancelled_ = false;
};

} // namespace vesmar::parakeet
