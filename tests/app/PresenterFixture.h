#pragma once

#include "Staging.h"
#include "support/TestSupport.h"

#include "importing/RecordingsModel.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingTitleEditor.h"
#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"

#include <QDir>
#include <QVariantMap>

namespace vesmar::test {

// The settings and library a presenter needs, in memory and an empty temporary home.
struct PresenterServices {
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    AppSettings settings{defaults, QDir::homePath(), nullptr};
    MeetingLibrary library{[this] { return settings.currentMeetingsFolder(); }, std::nullopt, QTimeZone::utc()};
    FixedClock clock;
};

// The texts of a notice's text items, in order.
inline QStringList noticeTexts(const QVariant& notice)
{
    QStringList texts;
    for (const QVariant& item : notice.toMap().value("items").toList())
        if (item.toMap().value("kind") == "text")
            texts.append(item.toMap().value("text").toString());
    return texts;
}

// The actions of a notice's buttons, in order.
inline QStringList noticeActions(const QVariant& notice)
{
    QStringList actions;
    for (const QVariant& item : notice.toMap().value("items").toList())
        for (const QVariant& button : item.toMap().value("buttons").toList())
            if (button.toMap().value("kind") != "menu") // a menu among the buttons has entries, not an action
                actions.append(button.toMap().value("action").toString());
    return actions;
}

inline bool containsMeeting(const QList<MeetingFiles>& list, const MeetingFiles& files)
{
    return std::any_of(list.begin(), list.end(), [&](const MeetingFiles& f) { return f.sameMeeting(files); });
}

// The recorder and final passes as far as a deletion asks them; nothing else works.
struct QuietRecorder final : RecordingsModel::Recorder {
    QList<MeetingFiles> recording;
    bool isRecording(const MeetingFiles& files) const override { return containsMeeting(recording, files); }
    void forgetMeeting(const MeetingFiles&) override {}
};

struct QuietFinals final : RecordingsModel::FinalPasses {
    QList<MeetingFiles> running; // the engine works on these until the deletion begins
    std::optional<MeetingFiles> engineFiles() const override
    {
        return running.isEmpty() ? std::nullopt : std::optional(running.first());
    }
    std::optional<FinalPassState> passState(const MeetingFiles&) const override { return std::nullopt; }
    bool isOffered(const MeetingFiles&) const override { return false; }
    bool usesFiles(const MeetingFiles& files) const override { return containsMeeting(running, files); }
    bool isDeleting(const MeetingFiles&) const override { return false; }
    bool hold(const MeetingFiles&) override { return true; }
    void release(const MeetingFiles&) override {}
    void beginDeletion(const MeetingFiles& files) override
    {
        running.removeIf([&](const MeetingFiles& f) { return f.sameMeeting(files); });
    }
    void endDeletion(const MeetingFiles&) override {}
    void forgetMeeting(const MeetingFiles&) override {}
    void recordingRemoved(const MeetingFiles&) override {}
    MeetingTitleEditor::PassEnded passEnded() const override { return {}; }
    void setPassEnded(MeetingTitleEditor::PassEnded) override {}
};

// A title editor's recorder and final passes: nothing records, no pass uses any files.
struct TitleRecorder final : MeetingTitleEditor::Recorder {
    bool isRecording(const MeetingFiles&) const override { return false; }
    void followRename(const MeetingFiles&, const MeetingFiles&) override {}
};

struct TitleFinals final : MeetingTitleEditor::FinalPasses {
    bool usesFiles(const MeetingFiles&) const override { return false; }
    std::expected<void, QString> recordRename(const MeetingFiles&, const MeetingFiles&) override { return {}; }
    void clearRename(const MeetingFiles&) override {}
    void followRename(const MeetingFiles&, const MeetingFiles&) override {}
    void setOnPassEnded(MeetingTitleEditor::PassEnded) override {}
};

inline QStringList symbols(const QVariantList& notices)
{
    QStringList result;
    for (const QVariant& notice : notices)
        result.append(notice.toMap().value("symbol").toString());
    return result;
}

} // namespace vesmar::test
