#include "whisper/WhisperDecoding.h"

#include "whisper/WhisperMel.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace vesmar::whisper {

using namespace engines;

namespace {

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
constexpr double timePrecision = 0.02;        // seconds per timestamp step
constexpr std::int64_t framesPerAudioToken = 2; // mel frames per encoder output position
constexpr std::int64_t minimumWindowFrames = 10; // 0.1 s: shorter than any word

struct Attempt {
    std::vector<Token> tokens; // sampled, without the end of text
    float temperature = 0;
    float averageLogProb = 0;
    float firstTokenLogProb = 0;
    float noSpeechProb = 0;
    float compressionRatio = 0;
};

void suppress(std::span<float> logits, Token from, Token to)
{
    std::fill(logits.begin() + std::clamp<Token>(from, 0, static_cast<Token>(logits.size())),
              logits.begin() + std::clamp<Token>(to, 0, static_cast<Token>(logits.size())), minusInfinity);
}

// log(sum(exp(v))) over a range.
double logSumExp(std::span<const float> v)
{
    float top = minusInfinity;
    for (float x : v)
        top = std::max(top, x);
    if (top == minusInfinity)
        return minusInfinity;
    double sum = 0;
    for (float x : v)
        sum += std::exp(static_cast<double>(x) - top);
    return top + std::log(sum);
}

} // namespace

void applyLogitRules(std::span<float> logits, const Vocabulary& v, std::span<const Token> sampled)
{
    suppress(logits, v.startOfTranscript, v.timestampBegin);
    const std::size_t n = sampled.size();
    const bool lastWasTimestamp = n >= 1 && v.isTimestamp(sampled[n - 1]);
    const bool penultimateWasTimestamp = n < 2 || v.isTimestamp(sampled[n - 2]);
    if (lastWasTimestamp) {
        if (penultimateWasTimestamp)
            suppress(logits, v.timestampBegin, v.size());
        else
            suppress(logits, 0, v.endOfText);
    }
    for (std::size_t i = n; i-- > 0;) {
        if (v.isTimestamp(sampled[i])) {
            const Token limit = lastWasTimestamp && !penultimateWasTimestamp ? sampled[i] : sampled[i] + 1;
            suppress(logits, v.timestampBegin, limit);
            break;
        }
    }
    if (n == 0)
        suppress(logits, 0, v.timestampBegin);

    const double timestamps = logSumExp(logits.subspan(static_cast<std::size_t>(v.timestampBegin)));
    float bestText = minusInfinity;
    for (Token t = 0; t < v.timestampBegin; ++t)
        bestText = std::max(bestText, logits[static_cast<std::size_t>(t)]);
    if (timestamps > static_cast<double>(bestText))
        suppress(logits, 0, v.timestampBegin);
}

namespace {

std::uint32_t argMax(std::span<const float> logits)
{
    return static_cast<std::uint32_t>(std::max_element(logits.begin(), logits.end()) - logits.begin());
}

// Samples among the top k tokens with the given temperature.
Token sampleTopK(std::span<const float> logits, float temperature, int k, std::mt19937_64& random)
{
    std::vector<std::pair<float, Token>> top;
    top.reserve(static_cast<std::size_t>(k) + 1);
    for (std::size_t t = 0; t < logits.size(); ++t) {
        if (logits[t] == minusInfinity)
            continue;
        if (static_cast<int>(top.size()) < k || logits[t] > top.back().first) {
            top.emplace_back(logits[t], static_cast<Token>(t));
            std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            if (static_cast<int>(top.size()) > k)
                top.pop_back();
        }
    }
    if (top.empty())
        return static_cast<Token>(argMax(logits));
    std::vector<double> weights;
    double total = 0;
    for (const auto& [logit, token] : top) {
        weights.push_back(std::exp((static_cast<double>(logit) - top.front().first) / temperature));
        total += weights.back();
    }
    const double u = static_cast<double>(random() >> 11) * 0x1.0p-53 * total;
    double acc = 0;
    for (std::size_t i = 0; i < top.size(); ++i) {
        acc += weights[i];
        if (u < acc)
            return top[i].second;
    }
    return top.back().second;
}

struct Decoder {
    WhisperNetwork& network;
    const Vocabulary& vocabulary;
    const DecodingOptions& options;
    const CancelCheck& cancelled;
    std::vector<Token> prompt;
    std::mt19937_64 random;
    std::vector<float> last, first, filtered;

    // audioFrames: the mel frames of the window that hold audio; a timestamp past them ends
    // the decoding, since nothing after it can be heard.
    std::expected<Attempt, TranscribeFailure> once(float temperature, std::int64_t audioFrames)
    {
        const Token lastAudible =
            vocabulary.timestampBegin + static_cast<Token>(std::min<std::int64_t>(
                                            audioFrames / framesPerAudioToken, vocabulary.size() - 1 - vocabulary.timestampBegin));
        const auto size = static_cast<std::size_t>(vocabulary.size());
        last.assign(size, 0.0f);
        first.assign(size, 0.0f);
        network.resetText();
        // Only a cancelled encode leaves the window unencoded.
        if (!network.decode(prompt, last, first))
            return std::unexpected(TranscribeFailure{TranscribeFailure::Kind::cancelled});

        Attempt a;
        a.temperature = temperature;
        {
            const double all = logSumExp(first);
            a.noSpeechProb = static_cast<float>(std::exp(first[static_cast<std::size_t>(vocabulary.noSpeech)] - all));
        }
        const int room = network.textContext() - static_cast<int>(prompt.size());
        const int planned = options.fixedTokensPerWindow;
        const int sampleLength = std::min(planned > 0 ? std::max(planned, 2) : options.sampleLength, room);
        double sumLogProb = 0;
        for (int i = 0; i < sampleLength; ++i) {
            if (cancelled && cancelled())
                return std::unexpected(TranscribeFailure{TranscribeFailure::Kind::cancelled});
            filtered = last;
            applyLogitRules(filtered, vocabulary, a.tokens);
            Token next = temperature > 0 ? sampleTopK(filtered, temperature, options.topK, random)
                                         : static_cast<Token>(argMax(filtered));
            if (planned > 0)
                next = i == 0                   ? vocabulary.timestampBegin
                       : i + 1 == sampleLength  ? lastAudible
                                                : static_cast<Token>(256 + i % 1000);
            const double logProb = filtered[static_cast<std::size_t>(next)] - logSumExp(filtered);
            sumLogProb += logProb;
            if (i == 0)
                a.firstTokenLogProb = static_cast<float>(logProb);
            if (next == vocabulary.endOfText)
                break;
            if (vocabulary.isTimestamp(next) && next > lastAudible) {
                // A segment that would start past the audio is dropped; one that ends past it
                // ends with the audio.
                const bool closesText = !a.tokens.empty() && !vocabulary.isTimestamp(a.tokens.back());
                if (closesText)
                    a.tokens.push_back(lastAudible);
                break;
            }
            a.tokens.push_back(next);
            if (i + 1 < sampleLength && !network.decode(std::span(&next, 1), last, {}))
                return std::unexpected(TranscribeFailure{TranscribeFailure::Kind::cancelled});
        }
        a.averageLogProb = static_cast<float>(sumLogProb / static_cast<double>(a.tokens.size() + 1));
        a.compressionRatio = compressionRatio(vocabulary.text(a.tokens));
        return a;
    }

    std::expected<Attempt, TranscribeFailure> withFallback(std::int64_t audioFrames)
    {
        std::expected<Attempt, TranscribeFailure> result;
        const int fallbacks = options.fixedTokensPerWindow > 0 ? 0 : options.fallbackCount;
        for (int attempt = 0; attempt <= fallbacks; ++attempt) {
            result = once(options.temperature + attempt * options.temperatureIncrement, audioFrames);
            if (!result)
                return result;
            const Attempt& a = *result;
            bool fallback = a.compressionRatio > options.compressionRatioThreshold ||
                            a.averageLogProb < options.logProbThreshold ||
                            a.firstTokenLogProb < options.firstTokenLogProbThreshold;
            // Silence: a low score is expected, another temperature would not help.
            if (a.noSpeechProb > options.noSpeechThreshold && a.averageLogProb < options.logProbThreshold)
                fallback = false;
            if (!fallback)
                break;
        }
        return result;
    }
};

// Timestamps may point past the audio of a short window; segments end where the audio does.
Segment makeSegment(const Vocabulary& v, const Attempt& a, double start, double end, double windowEnd,
                    std::vector<Token> tokens)
{
    Segment s;
    s.start = std::min(start, windowEnd);
    s.end = std::min(end, windowEnd);
    s.text = v.text(tokens);
    s.tokens = std::move(tokens);
    s.temperature = a.temperature;
    s.averageLogProb = a.averageLogProb;
    s.noSpeechProb = a.noSpeechProb;
    s.compressionRatio = a.compressionRatio;
    return s;
}

bool blank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

} // namespace

float compressionRatio(std::string_view text)
{
    if (text.empty())
        return 0.0f;
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<Bytef> out(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK || size == 0)
        return 0.0f;
    return static_cast<float>(text.size()) / static_cast<float>(size);
}

std::expected<std::vector<Segment>, TranscribeFailure>
transcribeSamples(WhisperNetwork& network, const Vocabulary& vocabulary, const LogMelSpectrogram& mel,
                  std::span<const float> samples, const DecodingOptions& options, const SegmentCallback& found,
                  const CancelCheck& cancelled, ThreadPool* pool)
{
    Decoder decoder{network, vocabulary, options, cancelled, {vocabulary.startOfTranscript}, std::mt19937_64(options.seed), {}, {}, {}};
    if (vocabulary.multilingual()) {
        const auto language = vocabulary.languageToken(options.language);
        if (!language)
            return std::unexpected(TranscribeFailure{TranscribeFailure::Kind::unknownLanguage});
        decoder.prompt.push_back(*language);
        decoder.prompt.push_back(vocabulary.transcribe);
    } else if (options.language != "en") {
        return std::unexpected(TranscribeFailure{TranscribeFailure::Kind::unknownLanguage});
    }

    const std::int64_t content = LogMelSpectrogram::contentFrames(samples.size());
    std::vector<std::int64_t> points;
    for (float t : options.clipTimestamps)
        points.push_back(std::isfinite(t) ? std::clamp<std::int64_t>(std::llround(t * 100.0), 0, content) : 0);
    if (points.empty())
        points.push_back(0);
    if (points.size() % 2 == 1)
        points.push_back(content);

    const std::int64_t clipTimeFrames =
        std::isfinite(options.windowClipTime) ? std::max<std::int64_t>(0, std::llround(options.windowClipTime * 100.0)) : 0;

    const float maximum = mel.maximum(samples, pool);
    std::vector<float> window;
    std::vector<Segment> all;
    std::size_t clip = 0;
    std::int64_t seek = points[0];
    while (clip < points.size() / 2) {
        if (cancelled && cancelled())
            return std::unexpected(TranscribeFailure{TranscribeFailure::Kind::cancelled});
        const std::int64_t clipStart = points[2 * clip], clipEnd = points[2 * clip + 1];
        seek = std::max(seek, clipStart);
        if (seek >= clipEnd) {
            if (++clip < points.size() / 2)
                seek = points[2 * clip];
            continue;
        }
        // A tail too short to hold a word, or shorter than the clip time after a window of the
        // same clip, would cost a whole window for nothing.
        const std::int64_t remaining = std::min(content, clipEnd) - seek;
        if (remaining < minimumWindowFrames || (seek > clipStart && remaining < clipTimeFrames)) {
            seek = clipEnd;
            continue;
        }
        const std::int64_t segmentSize = std::min({std::int64_t{windowFrames}, content - seek, clipEnd - seek});
        const double offset = static_cast<double>(seek) * hopLength / sampleRate;
        const double windowEnd = static_cast<double>(seek + segmentSize) * hopLength / sampleRate;
        mel.window(samples, seek, segmentSize, maximum, window, pool);
        if (!network.encode(window, cancelled))
            return std::unexpected(TranscribeFailure{TranscribeFailure::Kind::cancelled});
        const auto result = decoder.withFallback(segmentSize);
        if (!result)
            return std::unexpected(result.error());
        const Attempt& a = *result;
        if (options.fixedTokensPerWindow <= 0 && a.noSpeechProb > options.noSpeechThreshold &&
            !(a.averageLogProb > options.logProbThreshold)) {
            seek += segmentSize;
            continue;
        }

        const std::int64_t previous = seek;
        const auto& tokens = a.tokens;
        auto position = [&](Token t) { return static_cast<std::int64_t>(t - vocabulary.timestampBegin); };
        std::vector<Segment> current;
        const std::size_t n = tokens.size();
        const bool singleTimestampEnding = n >= 2 && !vocabulary.isTimestamp(tokens[n - 2]) && vocabulary.isTimestamp(tokens[n - 1]);
        std::vector<std::size_t> slices;
        for (std::size_t i = 1; i < n; ++i)
            if (vocabulary.isTimestamp(tokens[i - 1]) && vocabulary.isTimestamp(tokens[i]))
                slices.push_back(i);
        if (!slices.empty()) {
            if (singleTimestampEnding)
                slices.push_back(n);
            std::size_t lastSlice = 0;
            for (std::size_t slice : slices) {
                std::vector<Token> part(tokens.begin() + static_cast<std::ptrdiff_t>(lastSlice),
                                        tokens.begin() + static_cast<std::ptrdiff_t>(slice));
                const double start = offset + static_cast<double>(position(part.front())) * timePrecision;
                const double end = offset + static_cast<double>(position(part.back())) * timePrecision;
                current.push_back(makeSegment(vocabulary, a, start, end, windowEnd, std::move(part)));
                lastSlice = slice;
            }
            if (singleTimestampEnding)
                seek += segmentSize;
            else
                seek += position(tokens[lastSlice - 1]) * framesPerAudioToken;
        } else {
            double duration = static_cast<double>(segmentSize) * hopLength / sampleRate;
            for (std::size_t i = n; i-- > 0;) {
                if (vocabulary.isTimestamp(tokens[i])) {
                    if (tokens[i] != vocabulary.timestampBegin)
                        duration = static_cast<double>(position(tokens[i])) * timePrecision;
                    break;
                }
            }
            current.push_back(makeSegment(vocabulary, a, offset, offset + duration, windowEnd, tokens));
            seek += segmentSize;
        }
        seek = std::max(seek, previous + 1); // always move on

        std::erase_if(current, [](const Segment& s) { return s.start == s.end || blank(s.text); });
        if (!current.empty()) {
            if (found)
                found(current);
            all.insert(all.end(), current.begin(), current.end());
        }
    }
    return all;
}

} // namespace vesmar::whisper
