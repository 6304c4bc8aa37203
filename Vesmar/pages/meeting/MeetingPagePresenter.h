#pragma once

#include "pages/shared/Recorder.h"
#include "corrections/CorrectionDocument.h"
#include "corrections/TranscriptPlayer.h"
#include "finalpass/FinalPassJob.h"
#include "meetings/MeetingTexts.h"
#include "notifications/MeetingNotification.h"
#include "pages/meeting/extracts/ExtractsPanel.h"
#include "pages/meeting/CorrectableTranscript.h"
#include "pages/meeting/KnowledgeBaseRow.h"
#include "pages/meeting/MeetingTitleField.h"
#include "pages/meeting/PlayerBar.h"
#include "pages/meeting/SpeakersControls.h"
#include "pages/shared/AudioActionSheet.h"
#include "pages/shared/FinalPassNotice.h"
#include "pages/shared/KeyedListModel.h"
#include "pages/shared/LatestLoad.h"
#include "pages/shared/PageEnvironment.h"

#include <QFuture>
#include <QObject>
#include <QTimeZone>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <optional>

namespace vesmar {

class AppSettings;
class ExtractsQueue;
class FinalTranscriptQueue;
class MeetingTitleEditor;
class RecordingsModel;

// What the meeting page reads of a meeting's files, off the main thread.
struct MeetingPageTexts {
    MeetingLiveText live;
    std::optional<MeetingFinalText> final;
    std::optional<CorrectionDocument> correction; // finished meetings only
    bool hasExtracts = false;
};

// The page of one listed meeting: header, player row with the files menu, status notices
// and the transcript tabs. One presenter per meeting stem; the window closes it before it
// goes, so a focused title edit is saved and nothing runs for a page that is gone.
class MeetingPagePresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stem READ stem CONSTANT)
    // Header.
    Q_PROPERTY(bool canEditTitle READ canEditTitle NOTIFY meetingChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY meetingChanged)
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY meetingChanged)
    Q_PROPERTY(vesmar::MeetingTitleField* titleField READ titleField CONSTANT)
    // Null without a knowledge-base sync or when the row is not shown.
    Q_PROPERTY(vesmar::KnowledgeBaseRow* knowledgeBaseRow READ shownKnowledgeBaseRow NOTIFY meetingChanged)
    // Player row; the bar is null without a player.
    Q_PROPERTY(vesmar::PlayerBar* playerBar READ playerBar CONSTANT)
    // The files menu: each {action, text, enabled} or {divider: true}.
    Q_PROPERTY(QVariantList filesMenu READ filesMenu NOTIFY filesMenuChanged)
    Q_PROPERTY(bool filesMenuShown READ filesMenuShown CONSTANT)
    // The sheet of the pending compress or remove action; null when none is pending.
    Q_PROPERTY(vesmar::AudioActionSheet* audioSheet READ audioSheet NOTIFY audioActionChanged)
    // Status notices as notice rows, down to how the recording ended; the final pass's
    // notice and the speakers' notices follow them.
    Q_PROPERTY(QVariantList notices READ notices NOTIFY noticesChanged)
    Q_PROPERTY(vesmar::FinalPassNotice* finalNotice READ finalNotice CONSTANT)
    // Tabs.
    Q_PROPERTY(bool hasFinal READ hasFinal NOTIFY textsChanged)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY textsChanged)
    Q_PROPERTY(QString tab READ tabName WRITE setTabName NOTIFY tabChanged)
    // "extracts", "live" or "final".
    Q_PROPERTY(QString content READ content NOTIFY tabChanged)
    // The final tab shows the correctable transcript (a correction document was read).
    Q_PROPERTY(bool finalCorrectable READ finalCorrectable NOTIFY textsChanged)
    Q_PROPERTY(bool finalEditable READ finalEditable NOTIFY passChanged)
    // The extracts tab's panel; null without the extracts services.
    Q_PROPERTY(vesmar::ExtractsPanel* extractsPanel READ extractsPanel CONSTANT)
    // The correctable transcript of the final tab; null without a correction document.
    Q_PROPERTY(vesmar::CorrectableTranscript* correctable READ correctable NOTIFY textsChanged)
    Q_PROPERTY(bool showsSpeakersButton READ showsSpeakersButton NOTIFY tabChanged)
    Q_PROPERTY(vesmar::SpeakersControls* speakers READ speakers CONSTANT)
    Q_PROPERTY(QVariantMap tabNotice READ tabNotice NOTIFY tabChanged)
    Q_PROPERTY(bool liveLoaded READ liveLoaded NOTIFY textsChanged)
    Q_PROPERTY(QString liveNote READ liveNote NOTIFY textsChanged)
    Q_PROPERTY(QString liveEmpty READ liveEmpty NOTIFY textsChanged)
    // The lines of the live and final transcripts, each {time, start, text, gap}; a reload
    // changes them in place, so a list keeps its place.
    Q_PROPERTY(vesmar::KeyedListModel* liveRows READ liveRowModel CONSTANT)
    Q_PROPERTY(QString finalNote READ finalNote NOTIFY textsChanged)
    Q_PROPERTY(vesmar::KeyedListModel* finalRows READ finalRowModel CONSTANT)
    Q_PROPERTY(QString finalEmpty READ finalEmpty NOTIFY textsChanged)
    Q_PROPERTY(int livePlayedIndex READ livePlayedIndex NOTIFY playedChanged)
    Q_PROPERTY(int finalPlayedIndex READ finalPlayedIndex NOTIFY playedChanged)
    // The extracts tab may play from a time.
    Q_PROPERTY(bool canPlayFrom READ canPlayFrom NOTIFY playedChanged)

public:
    enum class Tab { extracts, final, live };
    Q_ENUM(Tab)

    using Load = std::function<QFuture<MeetingPageTexts>(const MeetingSummary&, const std::optional<QString>& me)>;

    struct Services {
        Recorder& recorder;
        AppSettings& settings;
        MeetingTitleEditor* titles = nullptr;
        FinalTranscriptQueue* finals = nullptr;
        ExtractsQueue* extracts = nullptr;
        RecordingsModel* recordings = nullptr;
        QTimeZone zone = QTimeZone::systemTimeZone();
        PageEnvironment environment;
        std::function<void()> onFilesChanged; // the listing no longer matches the files
        std::function<void()> onDelete;       // the window confirms and deletes
        // Reads the texts; absent: the meeting's files on the pool.
        Load load;
        // Whether a recording file is there; absent: the file system.
        TranscriptPlayer::Exists exists;
        // The opener without one in the environment.
        AudioPlaybackOpener systemPlayback;
        // What the extracts panel works with, given the page's play action; absent: no panel.
        std::function<ExtractsPanel::Services(std::function<void(double)> playFrom)> extractsPanel;
    };

    MeetingPagePresenter(Services services, MeetingSummary meeting, QObject* parent = nullptr);
    ~MeetingPagePresenter() override;

    // Reads the texts as the default load does; any thread.
    static MeetingPageTexts readTexts(const MeetingSummary& meeting, const std::optional<QString>& me);

    const MeetingSummary& meeting() const { return meeting_; }
    QString stem() const { return meeting_.files.stem(); }
    // The listing brought the meeting again (same stem).
    void setMeeting(const MeetingSummary& meeting);
    // An open request for this meeting; a new one (another id) is applied.
    void setRequest(const std::optional<MeetingOpenRequest>& request);
    // The page goes away: saves a focused title edit, pauses, removes the hook, forgets
    // the finish problem and starts a knowledge-base sync. Once.
    void close();

    bool canEditTitle() const;
    QString titleText() const;
    QString dateLine() const;
    MeetingTitleField* titleField() const { return titleField_; }
    KnowledgeBaseRow* knowledgeBaseRow() const { return knowledgeBaseRow_; }
    KnowledgeBaseRow* shownKnowledgeBaseRow() const;
    PlayerBar* playerBar() const { return playerBar_; }
    MeetingPlayer* player() const { return player_; }
    QVariantList filesMenu() const;
    bool filesMenuShown() const { return services_.environment.filesMenuShown; }
    AudioActionSheet* audioSheet() const { return audioSheet_; }
    QVariantList notices() const { return notices_; }
    FinalPassNotice* finalNotice() { return &finalNotice_; }

    const std::optional<MeetingLiveText>& liveText() const { return live_; }
    const std::optional<MeetingFinalText>& finalText() const { return final_; }
    const std::optional<CorrectionDocument>& correction() const { return correction_; }
    bool hasFinal() const { return final_.has_value(); }
    QVariantList tabs() const;
    Tab tab() const { return tab_; }
    // The tab once the page has chosen it (its texts read, or a tab taken over); none before.
    std::optional<Tab> chosenTab() const { return tabChosen_ ? std::optional(tab_) : std::nullopt; }
    void setTab(Tab tab);
    // A page that stands for the same meeting under a new name goes on where the old one was,
    // instead of choosing its first tab when its texts arrive.
    void continueOnTab(Tab tab);
    QString tabName() const;
    void setTabName(const QString& name);
    QString content() const;
    bool finalCorrectable() const { return correction_.has_value(); }
    bool finalEditable() const;
    CorrectableTranscript* correctable() const { return correctable_; }
    ExtractsPanel* extractsPanel() const { return extractsPanel_; }
    SpeakersControls* speakers() const { return speakers_; }
    bool showsSpeakersButton() const;
    QVariantMap tabNotice() const;
    bool liveLoaded() const { return live_.has_value(); }
    QString liveNote() const;
    QString liveEmpty() const;
    QVariantList liveRows() const;
    KeyedListModel* liveRowModel() const { return liveRows_; }
    QString finalNote() const;
    QVariantList finalRows() const;
    KeyedListModel* finalRowModel() const { return finalRows_; }
    QString finalEmpty() const;
    int livePlayedIndex() const { return livePlayed_; }
    int finalPlayedIndex() const { return finalPlayed_; }
    bool canPlayFrom() const { return player_ && player_->canPlay(); }

    // The player bar's button.
    Q_INVOKABLE void toggle();
    // Plays from a line's time.
    Q_INVOKABLE void playFrom(double seconds);
    // A files-menu entry.
    Q_INVOKABLE void menu(const QString& action);
    // A notice's button.
    Q_INVOKABLE void act(const QString& action, const QString& argument = {});

Q_SIGNALS:
    void meetingChanged();
    void filesMenuChanged();
    void audioActionChanged();
    void noticesChanged();
    void textsChanged();
    void tabChanged();
    void passChanged();
    void playedChanged();
    // The knowledge-base row's link.
    void openSettingsRequested();

private:
    void startLoad();
    void applyTexts(MeetingPageTexts texts);
    void followCorrection();
    void refreshSpeakers();
    void reloadCorrection();
    void chooseTab(bool hasExtracts);
    // The tab a request for this meeting asks for; none when it asks for none.
    std::optional<Tab> requestedTab() const;
    void checkMissing();
    void recorderChanged();
    void refreshNotices();
    void showFinalPass();
    QVariantList buildNotices() const;
    void refreshPlayed();
    void followPlayer();
    std::optional<QString> me() const;
    std::optional<QString> audioLocation() const;
    bool recorderBusy() const { return isBusy(services_.recorder.phase()); }
    bool passMayWrite() const;
    const RecordingSpace::Item* spaceItem() const;
    bool recordingActionable() const;
    // The meeting's recording as the audio action's target, with what the space measured.
    AudioTarget audioTarget() const;
    void openAudioSheet(AudioAction action);
    void closeAudioSheet();
    QString displayName() const;
    std::optional<FinalPassJob> finalStartJob() const;
    void reveal(const QStringList& paths);

    Services services_;
    MeetingSummary meeting_;
    std::optional<MeetingLiveText> live_;
    std::optional<MeetingFinalText> final_;
    std::optional<CorrectionDocument> correction_;
    Tab tab_ = Tab::final;
    bool tabChosen_ = false;
    std::optional<MeetingOpenRequest> requested_;
    AudioActionSheet* audioSheet_ = nullptr;
    MeetingPlayer* player_ = nullptr;
    std::optional<QUuid> moveHook_;
    MeetingTitleField* titleField_ = nullptr;
    KnowledgeBaseRow* knowledgeBaseRow_ = nullptr;
    PlayerBar* playerBar_ = nullptr;
    CorrectableTranscript* correctable_ = nullptr;
    ExtractsPanel* extractsPanel_ = nullptr;
    SpeakersControls* speakers_ = nullptr;
    FinalPassNotice finalNotice_;
    QVariantList notices_;
    KeyedListModel* liveRows_ = nullptr;
    KeyedListModel* finalRows_ = nullptr;
    int livePlayed_ = -1;
    int finalPlayed_ = -1;
    bool wasBusy_ = false;
    bool closed_ = false;
    bool revealFailed_ = false; // until files are asked to be shown again
    QList<QMetaObject::Connection> playerConnections_;
    LatestLoad loads_{this};
    LatestLoad correctionLoads_{this};
};

} // namespace vesmar
