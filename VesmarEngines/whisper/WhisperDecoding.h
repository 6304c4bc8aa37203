#pragma once

#include "whisper/WhisperVocabulary.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vesmar::engines {
class ThreadPool;
}

namespace vesmar::whisper {

class LogMelSpectrogram;
using engines::ThreadPool;

using CancelCheck = std::function<bool()>;

// What the decoding loop needs of a Whisper network: encode one 30 s window, then feed tokens
// one step at a time and read the logits. The transformer implements it; tests script a fake.
class WhisperNetwork {
public:
    virtual ~WhisperNetwork() = default;
    virtual std::int32_t textContext() const = 0;
    // mel: melBins x 3000 values, mel-major, already normalised. False, with the window left
    // unencoded, once cancelled says so between the encoder's layers: a large model's encoder
    // takes seconds, which a quit should not wait for.
    virtual bool encode(std::span<const float> mel, const CancelCheck& cancelled) = 0;
    // Forgets the tokens fed since the last encode or reset.
    virtual void resetText() = 0;
    // Feeds tokens after those fed so far; writes the logits after the last token into `last`
    // and, when `first` is not empty, the logits after the first token into `first`. False,
    // with nothing fed or written, while no window is encoded (none yet, or the last encode
    // was cancelled): the keys left from the window before would give that window's text.
    virtual bool decode(std::span<const Token> tokens, std::span<float> last, std::span<float> first) = 0;
};

struct DecodingOptions {
    std::string language = "en"; // transcribed in this language; the task is always transcribe
    float temperature = 0.0f;
    float temperatureIncrement = 0.2f;
    int fallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    float compressionRatioThreshold = 2.4f;
    float logProbThreshold = -1.0f;
    float firstTokenLogProbThreshold = -1.5f;
    float noSpeechThreshold = 0.6f;
    // Start and end pairs in seconds; only these spans are transcribed. An odd last start runs
    // to the end; empty means the whole recording.
    std::vector<float> clipTimestamps;
    // Seconds at the end of a clip in which no further window starts once a window of that clip
    // was decoded (the previous window already heard them). Windows under 0.1 s never start.
    float windowClipTime = 1.0f;
    std::uint64_t seed = 0; // of the sampling above temperature 0
    // Benchmarks only, never set by the product: every window decodes exactly this many tokens
    // (logits and rules computed at every step as usual, the token then taken from a fixed plan:
    // the window's first timestamp, text, its closing timestamp), without fallbacks or silence
    // skips, so that a model with random weights costs what steady speech would. 0: off.
    int fixedTokensPerWindow = 0;
};

struct Segment {
    double start = 0; // seconds
    double end = 0;
    std::string text; // as decoded, with its leading space
    std::vector<Token> tokens;
    float temperature = 0;
    float averageLogProb = 0;
    float noSpeechProb = 0;
    float compressionRatio = 0;
};

struct TranscribeFailure {
    enum class Kind { cancelled, unknownLanguage, notLoaded };
    Kind kind = Kind::cancelled;
    friend bool operator==(const TranscribeFailure&, const TranscribeFailure&) = default;
};

using SegmentCallback = std::function<void(std::span<const Segment>)>;

// Token suppression and the timestamp rules, applied to the logits before each token is
// chosen: control tokens are never sampled; the first token is a timestamp; timestamps come in
// pairs except right before the end of text, never decrease, and a segment has a nonzero length;
// when the timestamps together are likelier than any text token, a timestamp is taken.
void applyLogitRules(std::span<float> logits, const Vocabulary& vocabulary, std::span<const Token> sampled);

// zlib's compression ratio of a text: its length over its compressed length.
float compressionRatio(std::string_view text);

// Runs the windowed decoding over 16 kHz mono samples: seeks through the clips window by
// window, falls back to higher temperatures when a window's result looks wrong, skips windows
// without speech, and reports each window's segments to `found` as they are decoded.
std::expected<std::vector<Segment>, TranscribeFailure>
transcribeSamples(WhisperNetwork& network, const Vocabulary& vocabulary, const LogMelSpectrogram& mel,
                  std::span<const float> samples, const DecodingOptions& options, const SegmentCallback& found,
                  const CancelCheck& cancelled, ThreadPool* pool = nullptr);

} // namespace vesmar::whisper
