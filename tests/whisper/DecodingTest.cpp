/*
 * Tests the decoding loop of transcribeSamples without a model, by giving it a network that plays
 * back prepared token scripts. For each window the loop encodes the mel data, resets the text
 * state for each attempt and then decodes step by step; the fake network counts these calls and
 * raises the logit of the next scripted token. The tests compare the resulting segments,
 * temperatures and call counts with values worked out by hand. Logit rules, language lookup and
 * UTF-8 repair are checked by direct calls where no full run is needed. One vocabulary is shared
 * by the scripts and the expectations.
 */
#include "whisper/WhisperDecoding.h"
#include "whisper/WhisperMel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace vesmar::whisper {

using namespace engines;
namespace {

// A token whose logit has this value can't be chosen; any greater value counts as still allowed.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// Tokens 0 to 255 stand for single raw bytes and tokens 256 to 295 for " w0" to " w39". The
// leading space is part of the word, so word(2) followed by word(3) reads " w2 w3".
Vocabulary testVocabulary()
{
    std::vector<std::string> words;
    // The constructor taking a count and a character keeps byte 0 as a string of length one;
    // building from a C string would make it empty.
    for (int i = 0; i < 256; ++i)
        words.emplace_back(1, static_cast<char>(i));
    for (int i = 0; i < 40; ++i)
        words.push_back(" w" + std::to_string(i));
    return *Vocabulary::create(51865, std::move(words));
}

const Vocabulary vocabulary = testVocabulary();

// One step is 0.02 s from the start of the window: ts(100) is 2.0 s and ts(1500) is 30.0 s, a full
// window.
Token ts(int step) { return vocabulary.timestampBegin + step; }
Token word(int i) { return 256 + i; }

// One scripted decoding attempt: the tokens to favour in order (ending with the end of text),
// how strongly, and the no-speech logit after the start token.
struct Script {
    std::vector<Token> tokens;
    float confidence = 10.0f; // logit of the scripted token; every other token has -10
    float noSpeech = -10.0f;
    // With 19 rivals only 0.5 below it, the scripted word gets a probability of 1 / (1 + 19 ·
    // e^-0.5), about 0.08, or a log-probability near -2.5. That is low enough to trigger a retry.
    bool unsure = false; // 19 other words almost as likely at every step
};

// A network that replays scripts: window w, attempt a plays windows[w][min(a, last)].
class ScriptedNetwork : public WhisperNetwork {
public:
    std::vector<std::vector<Script>> windows;
    int encodes = 0;
    // Gets one entry per encode, raised by each resetText, so both the number of windows and the
    // retries within them can be read from it.
    std::vector<int> attemptsPerWindow;
    std::vector<float> firstMelValue;
    int decodeCalls = 0;

    std::int32_t textContext() const override { return 448; }
    bool encode(std::span<const float> mel, const CancelCheck&) override
    {
        ++encodes;
        attemptsPerWindow.push_back(0);
        firstMelValue.push_back(mel[0]);
        return true;
    }
    void resetText() override
    {
        // Relies on encode having run first; without an entry for the current window, back() has
        // nothing to refer to.
        ++attemptsPerWindow.back();
        fed_ = 0;
    }
    bool decode(std::span<const Token> tokens, std::span<float> last, std::span<float> first) override
    {
        // encodes and the attempt counter are raised before decoding starts, so both are one ahead
        // of the index. Past the end the last entry is reused, which lets one script serve all
        // windows or all retries.
        const auto& attempts = windows.at(std::min<std::size_t>(encodes - 1, windows.size() - 1));
        const Script& s = attempts.at(std::min<std::size_t>(attemptsPerWindow.back() - 1, attempts.size() - 1));
        // The span is empty when the caller doesn't want the logits after the first token. With
        // noSpeech at 10 and the rest at -10, the no-speech probability comes out close to 1.
        if (!first.empty()) {
            std::fill(first.begin(), first.end(), -10.0f);
            first[vocabulary.noSpeech] = s.noSpeech;
        }
        ++decodeCalls;
        fed_ += tokens.size();
        // fed_ counts the tokens since the last reset. The prompt call brings it to 3, giving step
        // 0, and each single token after that moves one step on. A prompt of another length would
        // shift the whole script, and a shorter one would wrap this unsigned subtraction.
        const std::size_t step = fed_ - 3; // after the three prompt tokens
        std::fill(last.begin(), last.end(), -10.0f);
        if (s.unsure)
            for (int i = 20; i < 39; ++i)
                last[word(i)] = s.confidence - 0.5f;
        // Written last so that neither the fill nor the rivals can overwrite it. Once the script
        // is used up its last token repeats, so a script without an end of text never ends by
        // itself.
        last[s.tokens.at(std::min(step, s.tokens.size() - 1))] = s.confidence;
        return true;
    }

private:
    std::size_t fed_ = 0;
};

struct Outcome {
    std::expected<std::vector<Segment>, TranscribeFailure> result;
    std::vector<std::vector<Segment>> batches;
};

// The samples are a constant tone level because the scripted network ignores the sound; only the
// length matters. The filters and the spectrogram are built once and shared by all calls.
Outcome transcribe(ScriptedNetwork& network, double seconds, DecodingOptions options = {}, CancelCheck cancelled = {})
{
    static const std::vector<float> filters(80 * frequencyBins, 0.01f);
    static LogMelSpectrogram mel(filters, 80);
    const std::vector<float> samples(static_cast<std::size_t>(seconds * sampleRate), 0.1f);
    Outcome run;
    // The callback gets a view of the segments, so they are copied into a batch of their own to be
    // compared after the run.
    run.result = transcribeSamples(network, vocabulary, mel, samples, options,
                                   [&](std::span<const Segment> s) { run.batches.emplace_back(s.begin(), s.end()); },
                                   cancelled);
    return run;
}

struct Expected {
    double start, end;
    std::string text;
};

void expectSegments(const std::vector<Segment>& segments, const std::vector<Expected>& expected)
{
    // Stops before the loop could index past the shorter list. A fatal assertion leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(segments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(segments[i].start, expected[i].start, 1e-9) << i;
        EXPECT_NEAR(segments[i].end, expected[i].end, 1e-9) << i;
        EXPECT_EQ(segments[i].text, expected[i].text) << i;
    }
}

TEST(WhisperDecoding, TimestampPairsSplitSegmentsAndMoveTheWindow)
{
    ScriptedNetwork network;
    const Token eot = vocabulary.endOfText;
    network.windows = {
        // Ends in a pair: the next window starts at the last timestamp (5.0 s).
        {{{ts(0), word(1), ts(100), ts(100), word(2), word(3), ts(250), ts(250), eot}}},
        // Single timestamp at the end: the whole window is used.
        {{{ts(0), word(4), ts(100), eot}}},
        // No timestamp pair: one segment to the last timestamp.
        {{{ts(0), word(5), ts(50), eot}}},
    };
    const Outcome run = transcribe(network, 40.0);
    ASSERT_TRUE(run.result.has_value());
    // Window one starts at 0 s, and its closing pair at ts(250) moves the next start to 5.0 s.
    // Window two ends in a single timestamp, so its full 30 s are used up and window three starts
    // at 35.0 s, where ts(50) gives 36.0 s.
    expectSegments(*run.result, {{0.0, 2.0, " w1"}, {2.0, 5.0, " w2 w3"}, {5.0, 7.0, " w4"}, {35.0, 36.0, " w5"}});
    EXPECT_EQ(network.encodes, 3);
    ASSERT_EQ(run.batches.size(), 3u);
    EXPECT_EQ(run.batches[0].size(), 2u);
    // A segment keeps its opening and closing timestamps among its tokens, although they don't
    // show in its text.
    EXPECT_EQ((*run.result)[0].tokens, (std::vector<Token>{ts(0), word(1), ts(100)}));
}

TEST(WhisperDecoding, FallsBackToHigherTemperatures)
{
    const Token eot = vocabulary.endOfText;
    const Script good{{ts(0), word(1), word(2), word(3), word(4), word(5), ts(100), eot}};
    Script unsure = good;
    unsure.unsure = true;
    // As confident as the good script, so what sends it back is the text itself: " w7" forty times
    // over, 120 characters that compress to almost nothing.
    Script repetitive{{ts(0)}};
    for (int i = 0; i < 40; ++i)
        repetitive.tokens.push_back(word(7));
    repetitive.tokens.insert(repetitive.tokens.end(), {ts(100), eot});
    // The two silent scripts differ only in confidence. A high no-speech probability drops the
    // window when the text is also unlikely; a confident text overrules it.
    Script silentUnsure = unsure;
    silentUnsure.noSpeech = 10.0f;
    Script silentSure = good;
    silentSure.noSpeech = 10.0f;

    struct Case {
        const char* name;
        std::vector<Script> attempts;
        int expectedAttempts;
        float expectedTemperature;
        bool expectSegment;
    };
    // Attempt n runs at temperature 0.2 · (n - 1), so the third has 0.4 and the sixth, the last,
    // has 1.0. In the "never good" case the single script is replayed for all six attempts.
    const Case cases[] = {
        {"confident at once", {good}, 1, 0.0f, true},
        {"low log-probability", {unsure, good}, 2, 0.2f, true},
        {"too repetitive", {repetitive, repetitive, good}, 3, 0.4f, true},
        {"never good: the last attempt stands", {unsure}, 6, 1.0f, true},
        {"silence is not retried and is skipped", {silentUnsure, good}, 1, 0.0f, false},
        {"no-speech with a confident text is kept", {silentSure}, 1, 0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedNetwork network;
        network.windows = {c.attempts};
        const Outcome run = transcribe(network, 10.0);
        ASSERT_TRUE(run.result.has_value());
        // Comparing the whole vector also proves that the 10 s recording took exactly one window.
        EXPECT_EQ(network.attemptsPerWindow, std::vector<int>{c.expectedAttempts});
        ASSERT_EQ(run.result->size(), c.expectSegment ? 1u : 0u);
        if (c.expectSegment) {
            EXPECT_NEAR(run.result->front().temperature, c.expectedTemperature, 1e-6);
        }
    }
}

TEST(WhisperDecoding, ClipsAreTheOnlySpansDecoded)
{
    const Token eot = vocabulary.endOfText;
    struct Case {
        std::vector<float> clips;
        std::vector<Expected> segments;
    };
    // Clip times are pairs of start and end in seconds, and a last start without an end stays
    // open. The script speaks for 2.0 s from the start of the clip: 5.0 to 8.0 gives 5.0 to 7.0,
    // while 5.0 to 6.0 is cut at 6.0.
    const Case cases[] = {
        {{5.0f, 8.0f, 40.0f, 45.5f}, {{5.0, 7.0, " w1"}, {40.0, 42.0, " w1"}}},
        {{50.0f}, {{50.0, 52.0, " w1"}}},                   // an open clip runs to the end
        {{5.0f, 6.0f}, {{5.0, 6.0, " w1"}}},                 // times end with the clip
        {{70.0f, 80.0f}, {}},                                  // past the end
        {{10.0f, 10.0f, 20.0f, 21.0f}, {{20.0, 21.0, " w1"}}}, // empty clip skipped
    };
    for (const auto& c : cases) {
        ScriptedNetwork network;
        network.windows = {{{{ts(0), word(1), ts(100), eot}}}};
        DecodingOptions options;
        options.clipTimestamps = c.clips;
        const Outcome run = transcribe(network, 60.0, options);
        ASSERT_TRUE(run.result.has_value());
        expectSegments(*run.result, c.segments);
        // Each clip here fits in one window and yields one segment, so equal counts show that
        // nothing outside the clips, and no empty clip, was encoded.
        EXPECT_EQ(network.encodes, static_cast<int>(c.segments.size()));
    }
}

TEST(WhisperDecoding, WindowsEndWithTheirAudio)
{
    const Token eot = vocabulary.endOfText;
    // Without an end of text the scripts would repeat their last token to the sample length.
    struct Case {
        const char* name;
        double seconds;
        float clipTime;
        std::vector<Token> script;
        std::vector<Expected> segments;
        int encodes;
        // The tight limits show that decoding stops at the first timestamp past the audio. In the
        // first case three calls yield ts(0), word(1) and ts(600), which is 12.0 s in a 10 s
        // recording, and no fourth may follow. 1000 is far above the four calls per window that
        // the other scripts need.
        int maxDecodeCalls;
    };
    const Case cases[] = {
        {"a timestamp past the audio ends the segment and the decoding", 10.0, 1.0f,
         {ts(0), word(1), ts(600), ts(600), word(2), ts(700)}, {{0.0, 10.0, " w1"}}, 1, 3},
        {"a segment starting past the audio is dropped", 10.0, 1.0f,
         {ts(0), word(1), ts(250), ts(600), word(2), ts(700)}, {{0.0, 5.0, " w1"}}, 1, 4},
        {"a tail under the clip time after a window is not decoded", 30.5, 1.0f,
         {ts(0), word(1), ts(1500), eot}, {{0.0, 30.0, " w1"}}, 1, 1000},
        {"without a clip time the tail is decoded", 30.5, 0.0f,
         {ts(0), word(1), ts(1500), eot}, {{0.0, 30.0, " w1"}, {30.0, 30.5, " w1"}}, 2, 1000},
        {"a tail under 0.1 s is never decoded", 30.05, 0.0f, {ts(0), word(1), ts(1500), eot}, {{0.0, 30.0, " w1"}}, 1,
         1000},
        {"a short recording is decoded whatever the clip time", 0.5, 1.0f, {ts(0), word(1), ts(25), eot},
         {{0.0, 0.5, " w1"}}, 1, 1000},
        {"a recording under 0.1 s is not", 0.05, 1.0f, {ts(0), word(1), ts(25), eot}, {}, 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedNetwork network;
        network.windows = {{{c.script}}};
        DecodingOptions options;
        options.windowClipTime = c.clipTime;
        const Outcome run = transcribe(network, c.seconds, options);
        ASSERT_TRUE(run.result.has_value());
        expectSegments(*run.result, c.segments);
        EXPECT_EQ(network.encodes, c.encodes);
        EXPECT_LE(network.decodeCalls, c.maxDecodeCalls);
    }
}

TEST(WhisperDecoding, AFixedPlanDecodesEveryWindowToItsTokenCount)
{
    // Whatever the network says (here: a silent, unsure window ending at once, which would be
    // retried five times and then skipped), each window costs exactly the planned steps and
    // gives one segment over its audio.
    const Token eot = vocabulary.endOfText;
    Script silentUnsure{{ts(0), word(1), eot}};
    silentUnsure.unsure = true;
    silentUnsure.noSpeech = 10.0f;
    ScriptedNetwork network;
    network.windows = {{silentUnsure}};
    DecodingOptions options;
    // The script reaches its end of text at the third token, so the plan has to carry on past it
    // to fill all six.
    options.fixedTokensPerWindow = 6;
    const Outcome run = transcribe(network, 65.0, options);
    ASSERT_TRUE(run.result.has_value());
    EXPECT_EQ(network.attemptsPerWindow, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(network.decodeCalls, 3 * 6); // the prompt, then a step for each token but the last
    ASSERT_EQ(run.result->size(), 3u);
    // Windows advance by a full 30 s whatever the timestamps say; the third holds the remaining 5
    // s and ends with the audio at 65.0.
    const double ends[] = {30.0, 60.0, 65.0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR((*run.result)[i].start, 30.0 * static_cast<double>(i), 1e-9);
        EXPECT_NEAR((*run.result)[i].end, ends[i], 1e-9);
        EXPECT_EQ((*run.result)[i].tokens.size(), 6u);
    }
}

TEST(WhisperDecoding, SamplingIsRepeatableForASeed)
{
    // Five equally likely words at every step: only the seed decides.
    class Uniform : public WhisperNetwork {
    public:
        std::int32_t textContext() const override { return 448; }
        bool encode(std::span<const float>, const CancelCheck&) override { return true; }
        void resetText() override {}
        bool decode(std::span<const Token>, std::span<float> last, std::span<float> first) override
        {
            std::fill(last.begin(), last.end(), -20.0f);
            for (int i = 0; i < 5; ++i)
                last[word(i)] = 0.0f;
            // The first token has to be a timestamp, and this makes it ts(0). Later steps can't
            // take it again, since a timestamp after text must lie beyond the opening one.
            last[ts(0)] = 0.0f;
            if (!first.empty())
                std::fill(first.begin(), first.end(), 0.0f);
            return true;
        }
    };
    auto tokensFor = [](std::uint64_t seed) {
        Uniform network;
        static const std::vector<float> filters(80 * frequencyBins, 0.01f);
        static LogMelSpectrogram mel(filters, 80);
        const std::vector<float> samples(sampleRate * 5, 0.0f);
        DecodingOptions options;
        // At temperature 1 the tokens are drawn at random instead of taking the likeliest. With no
        // fallbacks the drawn attempt is the one returned, so the seed alone accounts for the
        // result.
        options.temperature = 1.0f;
        options.fallbackCount = 0;
        options.sampleLength = 30;
        options.seed = seed;
        const auto result = transcribeSamples(network, vocabulary, mel, samples, options, {}, {});
        return result->empty() ? std::vector<Token>{} : result->front().tokens;
    };
    const auto a = tokensFor(7);
    EXPECT_EQ(a.size(), 30u); // no end of text within the sample length
    EXPECT_EQ(tokensFor(7), a);
    // After the opening timestamp come 29 draws from five words, so two seeds agreeing by chance
    // is practically ruled out.
    EXPECT_NE(tokensFor(8), a);
}

TEST(WhisperDecoding, LogitRulesFollowTheTimestampGrammar)
{
    const Token eot = vocabulary.endOfText;
    // The bit order has to match the order of keeps below: text, end, ts(9), ts(10), ts(11).
    enum Allowed { text = 1, end = 2, stampBelow = 4, stampSame = 8, stampAbove = 16 };
    struct Case {
        const char* name;
        std::vector<Token> sampled;
        int allowed; // classes that keep their logit, judged around ts(10)
    };
    const Case cases[] = {
        {"first token is a timestamp", {}, stampBelow | stampSame | stampAbove},
        {"after an opening timestamp: text or end", {ts(10)}, text | end},
        {"after text: a later timestamp, text or end", {ts(9), word(1)}, text | end | stampSame | stampAbove},
        {"after a closing timestamp: its pair, a later one or end", {ts(5), word(1), ts(10)}, end | stampSame | stampAbove},
        {"after a pair: text or end", {ts(5), word(1), ts(10), ts(10)}, text | end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> logits(static_cast<std::size_t>(vocabulary.size()), 0.0f);
        // Some 1500 timestamps at logit 0 together weigh about ln 1500, or 7.3. At 30 the word
        // stays ahead of them, so the rule that prefers timestamps can't hide what the grammar
        // rules allow.
        logits[word(1)] = 30.0f; // text far likelier than the timestamps together
        logits[eot] = 30.0f;
        applyLogitRules(logits, vocabulary, c.sampled);
        const bool keeps[] = {logits[word(1)] > minusInfinity, logits[eot] > minusInfinity,
                              logits[ts(9)] > minusInfinity, logits[ts(10)] > minusInfinity,
                              logits[ts(11)] > minusInfinity};
        for (int bit = 0; bit < 5; ++bit)
            EXPECT_EQ(keeps[bit], (c.allowed & (1 << bit)) != 0) << "class " << bit;
        // Control and language tokens have to be ruled out in every state, whatever was sampled
        // before.
        for (Token control : {vocabulary.startOfTranscript, vocabulary.transcribe, vocabulary.translate,
                              vocabulary.noSpeech, vocabulary.noTimestamps, *vocabulary.languageToken("pl")})
            EXPECT_EQ(logits[control], minusInfinity);
    }
    // Timestamps likelier together than the best text token: only timestamps stay.
    std::vector<float> logits(static_cast<std::size_t>(vocabulary.size()), 0.0f);
    // Now 5 is below the timestamps' joint 7.3, although the word is still likelier than any
    // single timestamp. The comparison must use their sum for the word to be dropped.
    logits[word(1)] = 5.0f;
    applyLogitRules(logits, vocabulary, std::vector<Token>{ts(1), word(1)});
    EXPECT_EQ(logits[word(1)], minusInfinity);
    EXPECT_GT(logits[ts(3)], minusInfinity);
}

TEST(WhisperDecoding, CancellationStopsBetweenWindowsAndTokens)
{
    const Token eot = vocabulary.endOfText;
    // The first allowedChecks calls let the run continue and every later one cancels it.
    // Uncancelled, the 65 s would take three encodes, so at most two shows that the run stopped
    // early, and the outcome is an error even if segments were already handed out.
    for (int allowedChecks : {0, 1, 3, 7}) {
        ScriptedNetwork network;
        network.windows = {{{{ts(0), word(1), ts(100), eot}}}};
        int checks = 0;
        const Outcome run = transcribe(network, 65.0, {}, [&] { return checks++ >= allowedChecks; });
        ASSERT_FALSE(run.result.has_value());
        EXPECT_EQ(run.result.error().kind, TranscribeFailure::Kind::cancelled);
        EXPECT_LE(network.encodes, 2);
    }
}

TEST(WhisperDecoding, RefusesLanguagesTheModelLacks)
{
    // No scripts are set, so any decode call would throw from windows.at; the language has to be
    // refused before decoding starts.
    ScriptedNetwork network;
    DecodingOptions options;
    options.language = "xx";
    EXPECT_EQ(transcribe(network, 1.0, options).result.error().kind, TranscribeFailure::Kind::unknownLanguage);
    options.language = "yue"; // only in 100-language models
    EXPECT_EQ(transcribe(network, 1.0, options).result.error().kind, TranscribeFailure::Kind::unknownLanguage);
    EXPECT_EQ(*vocabulary.languageToken("pl"), 50269);
}

TEST(WhisperDecoding, TextIsValidUtf8)
{
    // Valid multi-byte characters must pass through unchanged. In the cases below each rejected
    // byte gets its own replacement character: two for the overlong form, three for the surrogate.
    EXPECT_EQ(validUtf8("za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87"), "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87");
    EXPECT_EQ(validUtf8("a\xc5"), "a\xef\xbf\xbd");          // cut in the middle of a character
    EXPECT_EQ(validUtf8("\xc0\xaf"), "\xef\xbf\xbd\xef\xbf\xbd"); // overlong
    EXPECT_EQ(validUtf8("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"); // surrogate
    const std::vector<Token> split{0xc5, 0xbc, word(2)}; // a character split over two byte tokens
    // The bytes have to be joined before they are checked as UTF-8. Checked token by token, 0xc5
    // and 0xbc would each be replaced instead of forming one letter.
    EXPECT_EQ(vocabulary.text(split), "\xc5\xbc w2");
}

} // namespace
} // namespace vesmar::whisper
