#pragma once

#include "common/GgufFile.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace vesmar::llm {

// The printable character that byte-level BPE writes for a byte, as UTF-8.
const std::string& byteSymbol(unsigned char byte);

// Byte-level BPE over the vocabulary and merges of a GGUF file ("gpt2" model), with Qwen's
// pre-tokenizer rule splitting the text into words first.
class QwenTokenizer {
public:
    // A stretch of prompt text. Special-token texts are read as special tokens only in pieces
    // marked `special` (the chat template's own scaffolding); elsewhere they are plain text.
    struct Piece {
        std::string text;
        bool special = false;
    };

    static std::expected<std::shared_ptr<const QwenTokenizer>, std::string> fromFile(const engines::GgufFile& file);
    ~QwenTokenizer();

    std::vector<std::int32_t> encode(std::string_view plainText) const;
    std::vector<std::int32_t> encode(const std::vector<Piece>& pieces) const;
    // The token's bytes; control tokens give none.
    std::string piece(std::int32_t token) const;
    bool isEndOfGeneration(std::int32_t token) const;
    std::optional<std::int32_t> find(std::string_view tokenText) const;
    std::int64_t size() const { return static_cast<std::int64_t>(tokens_.size()); }

private:
    QwenTokenizer() = default;
    void encodeWord(const std::string& word, std::vector<std::int32_t>& out) const;

    std::vector<std::string> tokens_;
    std::vector<std::int32_t> types_;
    std::unordered_map<std::string, std::int32_t> ids_;
    std::unordered_map<std::string, std::int32_t> mergeRanks_;
    std::vector<std::int32_t> specials_; // control and user-defined tokens, longest text first
    std::vector<std::int32_t> endTokens_;
    std::unique_ptr<icu::RegexPattern> words_;
};

} // namespace vesmar::llm
