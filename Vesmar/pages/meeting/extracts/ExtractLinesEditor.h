#pragma once

#include "extracts/ExtractRecords.h"

#include <QObject>
#include <QVariantList>

#include <functional>
#include <optional>

namespace vesmar {

// The lines of one version of an extract, and when editable its draft: lines changed,
// added and removed, handed to the save action once an edit is finished (Return, focus
// leaving a line, a removal, the editor closing) with the file digest the draft was taken
// against. Each line shows its source's time, which plays the recording from there.
class ExtractLinesEditor : public QObject {
    Q_OBJECT
    // Per draft line: {text, time (empty: no usable time), hasSource, playable}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    // The row whose field should take the focus (a line just added); -1 for none.
    Q_PROPERTY(int focusRequest READ focusRequest NOTIFY focusRequestChanged)

public:
    using Save = std::function<void(const QList<ExtractLine>& lines, const std::optional<QString>& base)>;
    using Draft = std::function<void(const QList<ExtractLine>& cleaned)>;
    using Play = std::function<void(double seconds)>;

    ExtractLinesEditor(QList<ExtractLine> lines, std::optional<QString> seen, bool editable, Play play, Save save,
                       Draft draft = {}, QObject* parent = nullptr);

    // New stored lines or a new digest from the caller.
    void update(const QList<ExtractLine>& lines, const std::optional<QString>& seen);
    // The editor goes off screen: an unfinished edit is finished.
    void close();
    // Whether the recording can play now; the time marks play only then.
    void setPlayable(bool playable);
    // Whether the stored extracts may be changed now; the draft stays either way.
    void setEditable(bool editable);

    QVariantList rows() const;
    bool editable() const { return editable_; }
    int focusRequest() const { return focusRequest_; }
    const QList<ExtractLine>& draft() const { return draft_; }
    // The draft without lines that are blank once trimmed; the others stay as typed.
    QList<ExtractLine> cleanedDraft() const;

    // The rows of lines as the view lists them.
    static QVariantList rowsFor(const QList<ExtractLine>& lines, bool canPlay);
    // The time mark of a passage start; none for a time that is not a sane number of seconds.
    static std::optional<QString> timeMark(double seconds);

    Q_INVOKABLE void setText(int row, const QString& text);
    // The line whose field has the focus; -1 when none has it.
    Q_INVOKABLE void setFocused(int row);
    Q_INVOKABLE void commit();
    Q_INVOKABLE void addLine();
    Q_INVOKABLE void removeLine(int row);
    Q_INVOKABLE void play(int row);

Q_SIGNALS:
    void rowsChanged();
    void editableChanged();
    void focusRequestChanged();

private:
    void setDraft(QList<ExtractLine> draft);

    QList<ExtractLine> lines_;
    std::optional<QString> seen_;
    bool editable_;
    Play play_;
    bool playable_ = true;
    Save save_;
    Draft onDraft_;
    QList<ExtractLine> draft_;
    std::optional<QList<ExtractLine>> sent_;
    std::optional<QString> base_;
    std::optional<QList<ExtractLine>> baseLines_;
    std::optional<int> focused_;
    int focusRequest_ = -1;
};

} // namespace vesmar
