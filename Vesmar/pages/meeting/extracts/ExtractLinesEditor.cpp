#include "pages/meeting/extracts/ExtractLinesEditor.h"

#include "base/Text.h"

#include <QVariantMap>

#include <cmath>

namespace vesmar {

ExtractLinesEditor::ExtractLinesEditor(QList<ExtractLine> lines, std::optional<QString> seen, bool editable, Play play,
                                       Save save, Draft draft, QObject* parent)
    : QObject(parent)
    , lines_(std::move(lines))
    , seen_(std::move(seen))
    , editable_(editable)
    , play_(std::move(play))
    , save_(std::move(save))
    , onDraft_(std::move(draft))
    , draft_(lines_)
    , base_(seen_)
    , baseLines_(lines_)
{
}

std::optional<QString> ExtractLinesEditor::timeMark(double seconds)
{
    // The one guard of time marks: a stored time may be any number.
    return text::timestampText(seconds);
}

QVariantList ExtractLinesEditor::rowsFor(const QList<ExtractLine>& lines, bool canPlay)
{
    QVariantList rows;
    for (const ExtractLine& line : lines) {
        const auto time = line.source ? timeMark(line.source->start) : std::nullopt;
        rows.append(QVariantMap{{"text", line.text},
                                {"time", time.value_or(QString())},
                                {"start", line.source ? line.source->start : 0.0},
                                {"hasSource", line.source.has_value()},
                                {"playable", time.has_value() && canPlay}});
    }
    return rows;
}

QVariantList ExtractLinesEditor::rows() const
{
    return rowsFor(draft_, play_ && playable_);
}

void ExtractLinesEditor::setPlayable(bool playable)
{
    if (playable == playable_)
        return;
    playable_ = playable;
    Q_EMIT rowsChanged();
}

void ExtractLinesEditor::setEditable(bool editable)
{
    if (editable == editable_)
        return;
    editable_ = editable;
    Q_EMIT editableChanged();
}

QList<ExtractLine> ExtractLinesEditor::cleanedDraft() const
{
    QList<ExtractLine> cleaned;
    for (const ExtractLine& line : draft_)
        if (!line.text.trimmed().isEmpty())
            cleaned.append(line);
    return cleaned;
}

void ExtractLinesEditor::setDraft(QList<ExtractLine> draft)
{
    draft_ = std::move(draft);
    Q_EMIT rowsChanged();
    if (onDraft_)
        onDraft_(cleanedDraft());
}

void ExtractLinesEditor::update(const QList<ExtractLine>& lines, const std::optional<QString>& seen)
{
    const bool linesChanged = lines != lines_;
    const bool seenChanged = seen != seen_;
    lines_ = lines;
    seen_ = seen;
    if (linesChanged) {
        if (sent_ && *sent_ == lines) {
            sent_.reset();
            base_ = seen;
            baseLines_ = lines;
        }
        // While a line has the focus the draft is the user's.
        if (!focused_) {
            base_ = seen;
            baseLines_ = lines;
            setDraft(lines);
        }
    } else if (seenChanged && baseLines_ && *baseLines_ == lines) {
        base_ = seen;
    }
}

void ExtractLinesEditor::close()
{
    // The fields go, and their focus with them: stored lines that come next replace the draft.
    focused_.reset();
    if (editable_)
        commit();
}

void ExtractLinesEditor::setText(int row, const QString& text)
{
    if (!editable_ || row < 0 || row >= draft_.size() || draft_[row].text == text)
        return;
    draft_[row].text = text;
    // The field shows what was typed; only the draft's listeners hear of it.
    if (onDraft_)
        onDraft_(cleanedDraft());
}

void ExtractLinesEditor::setFocused(int row)
{
    const std::optional<int> next = row >= 0 ? std::optional(row) : std::nullopt;
    const std::optional<int> previous = focused_;
    focused_ = next;
    if (focusRequest_ >= 0 && next == focusRequest_) {
        focusRequest_ = -1;
        Q_EMIT focusRequestChanged();
    }
    if (previous && previous != next)
        commit();
}

void ExtractLinesEditor::commit()
{
    if (!editable_)
        return;
    const QList<ExtractLine> cleaned = cleanedDraft();
    if (cleaned == lines_ || (sent_ && *sent_ == cleaned))
        return;
    sent_ = cleaned;
    if (save_)
        save_(cleaned, base_);
}

void ExtractLinesEditor::addLine()
{
    if (!editable_)
        return;
    QList<ExtractLine> draft = draft_;
    draft.append(ExtractLine{});
    setDraft(std::move(draft));
    focusRequest_ = int(draft_.size()) - 1;
    Q_EMIT focusRequestChanged();
}

void ExtractLinesEditor::removeLine(int row)
{
    if (!editable_ || row < 0 || row >= draft_.size())
        return;
    QList<ExtractLine> draft = draft_;
    draft.removeAt(row);
    if (focused_ && *focused_ >= draft.size())
        focused_.reset();
    setDraft(std::move(draft));
    commit();
}

void ExtractLinesEditor::play(int row)
{
    if (row < 0 || row >= draft_.size() || !draft_[row].source || !play_ || !playable_)
        return;
    if (timeMark(draft_[row].source->start))
        play_(draft_[row].source->start);
}

} // namespace vesmar
