/*
 * Splices each token update over the revisable tail and turns the stable part into settled
 * segments, the rest into one volatile line. update() rebuilds the words of the stable tokens each
 * time and hands the grouper just those beyond consumedWords_. That count works because stable
 * tokens are never replaced, so the word list changes only at its end. Words the grouper still
 * holds open appear in the volatile line until their segment closes.
 */
#include "TokenAssembler.h"

#include <QStringList>

#include <algorithm>

namespace vesmar {

namespace {

const QChar kWordMark(0x2581);

bool isSpaceNotBreak(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

struct IndexedWord {
    TimedWord word;
    // Index in the full token list, special tokens counted, so update() can cut its tail there.
    int firstToken = 0;
};

std::vector<IndexedWord> wordsOf(std::span<const TimedToken> tokens)
{
    std::vector<IndexedWord> words;
    bool boundary = false;
    for (int i = 0; i < int(tokens.size()); ++i) {
        const TimedToken& token = tokens[i];
        if (token.isSpecial())
            continue;
        QString piece = token.text;
        piece.replace(kWordMark, QLatin1Char(' '));
        // A lone mark yields no word but sets the boundary: "▁" then "Hi" starts a new word
        // instead of gluing "Hi" to the one before.
        const bool startsWord = (!piece.isEmpty() && isSpaceNotBreak(piece.front())) || boundary || words.empty();
        if (startsWord) {
            const QString trimmed = trimSpaces(piece);
            if (!trimmed.isEmpty()) {
                words.push_back({{trimmed, token.start, token.end}, i});
                boundary = false;
            } else {
                boundary = true;
            }
        } else {
            words.back().word.text += piece;
            words.back().word.end = token.end;
            boundary = false;
        }
    }
    return words;
}

} // namespace

bool TimedToken::isSpecial() const
{
    return text.isEmpty() || text == QLatin1String("<unk>") || text == QLatin1String("<blank>")
        || text == QLatin1String("<pad>");
}

QString trimSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceNotBreak(text[begin]))
        ++begin;
    while (end > begin && isSpaceNotBreak(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::vector<Segment> SegmentGrouper::add(const TimedWord& word)
{
    std::vector<Segment> out;
    // The pause is measured before the word is added, so the word after it opens the next segment.
    if (!pending_.empty() && word.start - pending_.back().end > maxGap) {
        if (auto segment = flush())
            out.push_back(*segment);
    }
    pending_.push_back(word);
    // An empty text has no last character to look at.
    if (word.text.isEmpty())
        return out;
    const QChar last = word.text.back();
    if (last == QLatin1Char('.') || last == QLatin1Char('?') || last == QLatin1Char('!')
        || int(pending_.size()) >= maxWords) {
        if (auto segment = flush())
            out.push_back(*segment);
    }
    return out;
}

std::optional<Segment> SegmentGrouper::flush()
{
    if (pending_.empty())
        return std::nullopt;
    QStringList texts;
    for (const TimedWord& w : pending_)
        texts << w.text;
    Segment segment{pending_.front().start, pending_.back().end, texts.join(QLatin1Char(' '))};
    pending_.clear();
    return segment;
}

QString TokenAssembler::text(std::span<const TimedToken> tokens)
{
    QString joined;
    for (const TimedToken& token : tokens) {
        if (!token.isSpecial())
            joined += token.text;
    }
    joined.replace(kWordMark, QLatin1Char(' '));
    return trimSpaces(joined);
}

TokenAssembler::Output TokenAssembler::update(int from, std::span<const TimedToken> tokens, int stable, bool final)
{
    const int count = int(tokens_.size());
    // Stable tokens cannot be cut: with 8 tokens, 5 of them stable, a `from` of 3 still keeps 5.
    const int keep = std::max(std::clamp(from, 0, count), stableCount_);
    tokens_.resize(std::min(keep, count));
    tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
    const int total = int(tokens_.size());
    // The stable count never falls and never passes the end of the list.
    stableCount_ = final ? total : std::min(total, std::max(stable, stableCount_));

    const auto words = wordsOf(std::span(tokens_).first(stableCount_));
    const int wordCount = int(words.size());
    // The last stable word waits, since a later token may continue it: with "▁Hi", "▁the" stable
    // and "re" not yet, only "Hi" goes to the grouper.
    const int limit = final ? wordCount : std::max(consumedWords_, wordCount - 1);

    Output out;
    if (consumedWords_ < limit) {
        for (int i = consumedWords_; i < limit; ++i) {
            auto closed = grouper_.add(words[i].word);
            out.settled.insert(out.settled.end(), closed.begin(), closed.end());
        }
        consumedWords_ = limit;
    }
    // No more words will come, so an unfinished sentence settles too.
    if (final) {
        if (auto segment = grouper_.flush())
            out.settled.push_back(*segment);
    }

    // The tail begins at the word held back, so "▁the" and "re" show as "there"; without one it
    // begins after the stable tokens.
    const int tailStart = limit < wordCount ? words[limit].firstToken : stableCount_;
    QStringList parts;
    for (const TimedWord& w : grouper_.pending()) {
        if (!w.text.isEmpty())
            parts << w.text;
    }
    const QString tail = text(std::span(tokens_).subspan(std::min(tailStart, total)));
    if (!tail.isEmpty())
        parts << tail;
    out.volatileText = parts.join(QLatin1Char(' '));
    return out;
}

} // namespace vesmar
