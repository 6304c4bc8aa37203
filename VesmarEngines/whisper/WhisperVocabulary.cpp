#include "whisper/WhisperVocabulary.h"

#include <array>

namespace vesmar::whisper {

using namespace engines;

namespace {

// Language codes in the order of their tokens.
constexpr std::array<std::string_view, 100> languageCodes = {
    "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it", "id",
    "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no", "th", "ur", "hr", "bg",
    "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv", "bn", "sr", "az", "sl", "kn", "et", "mk", "br",
    "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw", "gl", "mr", "pa", "si", "km", "sn", "yo", "so",
    "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi", "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt",
    "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue",
};

constexpr std::int32_t englishOnlySize = 51864;
constexpr int timestampCount = 1501;

} // namespace

std::expected<Vocabulary, LoadFailure> Vocabulary::create(std::int32_t size, std::vector<std::string> words)
{
    if (size < englishOnlySize || size > englishOnlySize + 2)
        return std::unexpected(LoadFailure{LoadFailure::Kind::badHyperParameters, "vocabulary size"});
    Vocabulary v;
    v.size_ = size;
    v.multilingual_ = size > englishOnlySize;
    v.languageCount_ = v.multilingual_ ? size - englishOnlySize + 98 : 0;
    v.endOfText = v.multilingual_ ? 50257 : 50256;
    v.startOfTranscript = v.endOfText + 1;
    v.timestampBegin = size - timestampCount;
    v.noTimestamps = v.timestampBegin - 1;
    v.noSpeech = v.timestampBegin - 2;
    v.startOfPrevious = v.timestampBegin - 3;
    v.startOfLm = v.timestampBegin - 4;
    v.transcribe = v.timestampBegin - 5;
    v.translate = v.timestampBegin - 6;
    if (words.size() > static_cast<std::size_t>(v.endOfText))
        words.resize(static_cast<std::size_t>(v.endOfText));
    v.words_ = std::move(words);
    return v;
}

std::optional<Token> Vocabulary::languageToken(std::string_view code) const
{
    for (int i = 0; i < languageCount_; ++i)
        if (languageCodes[static_cast<std::size_t>(i)] == code)
            return startOfTranscript + 1 + i;
    return std::nullopt;
}

std::string_view Vocabulary::bytes(Token t) const
{
    if (t < 0 || static_cast<std::size_t>(t) >= words_.size())
        return {};
    return words_[static_cast<std::size_t>(t)];
}

std::string Vocabulary::text(std::span<const Token> tokens) const
{
    std::string raw;
    for (Token t : tokens)
        if (t < endOfText)
            raw += bytes(t);
    return validUtf8(raw);
}

std::string validUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int length = 0;
        std::uint32_t lowest = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if ((c & 0xe0) == 0xc0) {
            length = 2;
            lowest = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            lowest = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            lowest = 0x10000;
        }
        bool valid = length > 0 && i + length <= s.size();
        std::uint32_t code = valid ? (c & (0x7f >> length)) : 0;
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            valid = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        valid = valid && code >= lowest && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (valid) {
            out.append(s.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
        } else {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

} // namespace vesmar::whisper
