#pragma once

#include "meetings/MeetingLibrary.h"

#include <QObject>
#include <QTimeZone>

#include <optional>

namespace vesmar {

class MeetingTitleEditor;

// The editable title of a meeting's page. Saves through the title editor on Return, when
// the field loses focus and when the page closes while it has focus; never while typing.
// A title the person was told could not be saved is saved again only on Return: leaving
// the field or the page later would store it without a word. A title the listing brings
// under an unsaved edit is held back until the edit is saved or dropped. Problems are the
// page's banners, not the field's.
class MeetingTitleField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY meetingChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
    Q_PROPERTY(bool showsHint READ showsHint NOTIFY hintChanged)

public:
    MeetingTitleField(MeetingTitleEditor& titles, MeetingSummary meeting, QTimeZone zone, QObject* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QString prompt() const;
    bool focused() const { return focused_; }
    // Losing focus saves.
    void setFocused(bool focused);
    bool showsHint() const { return text_.isEmpty() && !focused_; }
    const std::optional<QString>& saved() const { return saved_; }
    bool holdsArrived() const { return arrived_.has_value(); }

    // The listing brought the meeting again.
    void setMeeting(const MeetingSummary& meeting);
    // Return.
    Q_INVOKABLE void submit() { save(Trigger::returnKey); }
    // Escape: back to the listed title; the view then drops the focus, which saves.
    Q_INVOKABLE void revert();
    // The page goes away: a focused, changed edit is saved.
    void close();

Q_SIGNALS:
    void textChanged();
    void meetingChanged();
    void focusedChanged();
    void hintChanged();
    // Escape asks the view to give up the focus.
    void focusDropped();

private:
    enum class Trigger { returnKey, leaving };
    bool unchanged() const;
    void save(Trigger trigger = Trigger::leaving);
    void setShownText(const QString& text);

    MeetingTitleEditor& titles_;
    MeetingSummary meeting_;
    QTimeZone zone_;
    QString text_;
    std::optional<QString> saved_;
    std::optional<std::optional<QString>> arrived_;
    // The cleaned title whose save failed, while its edit lasts (until a save or Escape).
    std::optional<std::optional<QString>> refused_;
    bool focused_ = false;
    bool closed_ = false;
};

} // namespace vesmar
