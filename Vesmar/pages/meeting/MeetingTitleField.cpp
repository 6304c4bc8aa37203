#include "pages/meeting/MeetingTitleField.h"

#include "meetings/MeetingTitle.h"
#include "meetings/MeetingTitleEditor.h"
#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

namespace vesmar {

MeetingTitleField::MeetingTitleField(MeetingTitleEditor& titles, MeetingSummary meeting, QTimeZone zone, QObject* parent)
    : QObject(parent)
    , titles_(titles)
    , meeting_(std::move(meeting))
    , zone_(std::move(zone))
    , text_(meeting_.title.value_or(QString()))
    , saved_(meeting_.title)
{
}

void MeetingTitleField::setShownText(const QString& text)
{
    if (text == text_)
        return;
    const bool hint = showsHint();
    text_ = text;
    Q_EMIT textChanged();
    if (hint != showsHint())
        Q_EMIT hintChanged();
}

void MeetingTitleField::setText(const QString& text)
{
    setShownText(text);
}

QString MeetingTitleField::prompt() const
{
    return meetingName(std::nullopt, meeting_.startedAt, zone_);
}

void MeetingTitleField::setFocused(bool focused)
{
    // The view's focus loss as it goes comes after the page closed: nothing more is saved.
    if (closed_ || focused == focused_)
        return;
    const bool hint = showsHint();
    focused_ = focused;
    Q_EMIT focusedChanged();
    if (hint != showsHint())
        Q_EMIT hintChanged();
    if (!focused)
        save();
}

bool MeetingTitleField::unchanged() const
{
    return MeetingTitle::clean(text_) == saved_;
}

void MeetingTitleField::setMeeting(const MeetingSummary& meeting)
{
    const bool titleChanged = meeting.title != meeting_.title;
    const bool promptChanged = meeting.startedAt != meeting_.startedAt;
    meeting_ = meeting;
    if (promptChanged)
        Q_EMIT meetingChanged();
    if (!titleChanged)
        return;
    if (unchanged()) {
        saved_ = meeting.title;
        arrived_.reset();
        setShownText(meeting.title.value_or(QString()));
    } else {
        arrived_ = meeting.title;
    }
}

void MeetingTitleField::revert()
{
    // Escape ends the edit, refused or not: the same title typed later is a new edit.
    refused_.reset();
    setShownText(meeting_.title.value_or(QString()));
    Q_EMIT focusDropped();
}

void MeetingTitleField::close()
{
    if (closed_)
        return;
    if (focused_ && !unchanged())
        save();
    closed_ = true;
}

void MeetingTitleField::save(Trigger trigger)
{
    if (closed_)
        return;
    if (trigger == Trigger::leaving && refused_ && *refused_ == MeetingTitle::clean(text_))
        return;
    if (unchanged()) {
        if (arrived_) {
            const std::optional<QString> title = *arrived_;
            saved_ = title;
            arrived_.reset();
            setShownText(title.value_or(QString()));
            return;
        }
        if (!titles_.filesLagBehind(meeting_.files, saved_))
            return;
    }
    if (titles_.saveTitle(text_, meeting_)) {
        saved_ = MeetingTitle::clean(text_);
        arrived_.reset();
        refused_.reset();
    } else {
        refused_ = MeetingTitle::clean(text_);
    }
}

} // namespace vesmar
