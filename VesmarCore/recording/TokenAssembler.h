#pragma once

#include "meetings/TranscriptTypes.h"

#include <QString>

#include <span>
#include <vector>

namespace vesmar {

// One recogniser token; a leading "▁" marks the start of a word.
struct TimedToken {
    QString text;
    double start = 0;
    double end = 0;
    friend bool operator==(const TimedToken&, const TimedToken&) = default;

    // Empty text and "<unk>", "<blank>", "<pad>" carry no text.
    bool isSpecial() const;
};

struct TimedWord {
    QString text;
    double start = 0;
    double end = 0;
    friend bool operator==(const TimedWord&, const TimedWord&) = default;
};

// Closes a settled segment at a sentence end, after a pause, after maxWords words.
class SegmentGrouper {
public:
    static constexpr int maxWords = 40;
    static constexpr double maxGap = 1.0;

    std::vector<Segment> add(const TimedWord& word);
    std::optional<Segment> flush();
    const std::vector<TimedWord>& pending() const { return pending_; }

private:
    std::vector<TimedWord> pending_;
};

// Turns the recogniser's revisable token updates into settled segments and a volatile line.
class TokenAssembler {
public:
    struct Output {
        std::vector<Segment> settled;
        QString volatileText;
        friend bool operator==(const Output&, const Output&) = default;
    };

    // from: index from which the new tokens replace the old tail; stable: leading tokens
    // that will not change; final: the last update of the stream.
    Output update(int from, std::span<const TimedToken> tokens, int stable, bool final);

    // The display text of a token list.
    static QString text(std::span<const TimedToken> tokens);

    const std::vector<TimedToken>& tokens() const { return tokens_; }
    int stableCount() const { return stableCount_; }
    int consumedWords() const { return consumedWords_; }

private:
    std::vector<TimedToken> tokens_;
    int stableCount_ = 0;
    int consumedWords_ = 0;
    SegmentGrouper grouper_;
};

// Blanks and tabs (Unicode space separators) trimmed at both ends; line breaks kept.
QString trimSpaces(const QString& text);

} // namespace vesmar
