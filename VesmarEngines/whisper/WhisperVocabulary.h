#pragma once

#include "whisper/WhisperModelFile.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesmar::whisper {

using Token = std::int32_t;

// The token ids of a Whisper vocabulary: byte-level BPE words first, then end of text, start of
// transcript, one token per language, the task and control tokens, and 1501 timestamps
// (0.00 s to 30.00 s in steps of 0.02 s) at the end.
class Vocabulary {
public:
    // English-only models have 51864 tokens, the multilingual ones 51865 (99 languages) or 51866 (100).
    static std::expected<Vocabulary, LoadFailure> create(std::int32_t size, std::vector<std::string> words);

    std::int32_t size() const { return size_; }
    bool multilingual() const { return multilingual_; }

    Token endOfText = 0;
    Token startOfTranscript = 0;
    Token translate = 0;
    Token transcribe = 0;
    Token startOfLm = 0;
    Token startOfPrevious = 0;
    Token noSpeech = 0;
    Token noTimestamps = 0;
    Token timestampBegin = 0;

    bool isTimestamp(Token t) const { return t >= timestampBegin; }
    // The language token of a code such as "pl"; none for an unknown code or an English-only model.
    std::optional<Token> languageToken(std::string_view code) const;
    // The bytes of a word token; empty for special tokens.
    std::string_view bytes(Token t) const;
    // The text of the word tokens (special tokens left out) as valid UTF-8; invalid byte
    // sequences become U+FFFD.
    std::string text(std::span<const Token> tokens) const;

private:
    std::int32_t size_ = 0;
    bool multilingual_ = false;
    int languageCount_ = 0;
    std::vector<std::string> words_;
};

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string validUtf8(std::string_view bytes);

} // namespace vesmar::whisper
