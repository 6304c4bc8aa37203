#pragma once

#include "pages/shared/DeleteMeetingsSheet.h"
#include "pages/shared/OllamaOfferSheet.h"
#include "pages/shared/Recorder.h"
#include "pages/shared/WindowSelection.h"
#include "pages/shared/PageEnvironment.h"
#include "base/Clock.h"
#include "network/OllamaConnection.h"
#include "notifications/MeetingNotification.h"

#include <QObject>
#include <QQuickWindow>
#include <QTimeZone>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

namespace vesmar {

class AppSettings;
class AudioImporter;
class ExtractsQueue;
class FinalTranscriptQueue;
class MeetingLibrary;
class MeetingNotifier;
class MeetingTitleEditor;
class OllamaService;
class RecordingsModel;
struct MeetingSummary;

// The main window: the sidebar's selection and the page it routes to, the window title,
// the start of a recording through the consent reminder, the interrupted recordings found
// at launch, and the reactions that keep the meeting list fresh.
class MainWindowPresenter : public WindowSelection {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY selectionChanged)
    // "recorder", "importer", "recordings", "meeting:<stem>" or "" (nothing selected).
    Q_PROPERTY(QString selection READ selectionKey WRITE selectKey NOTIFY selectionChanged)
    // "recorder", "importer", "recordings", "meeting", "gone" (no longer listed) or "" (not loaded yet).
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY pageChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recorderChanged)
    Q_PROPERTY(bool showingConsent READ showingConsent NOTIFY sheetsChanged)
    Q_PROPERTY(bool showingInterrupted READ showingInterrupted NOTIFY sheetsChanged)
    Q_PROPERTY(QString interruptedTitle READ interruptedTitle NOTIFY sheetsChanged)
    Q_PROPERTY(QStringList interruptedLines READ interruptedLines NOTIFY sheetsChanged)
    Q_PROPERTY(QString interruptedWhy READ interruptedWhy NOTIFY sheetsChanged)
    Q_PROPERTY(QString interruptedOffer READ interruptedOffer NOTIFY sheetsChanged)
    Q_PROPERTY(QString interruptedFinish READ interruptedFinish NOTIFY sheetsChanged)
    // The offer's files were asked to be shown and nothing showed them: its text, else empty.
    Q_PROPERTY(QString interruptedRevealProblem READ interruptedRevealProblem NOTIFY sheetsChanged)
    Q_PROPERTY(bool showingOllamaOffer READ showingOllamaOffer NOTIFY sheetsChanged)
    Q_PROPERTY(bool ollamaNotRunning READ ollamaNotRunning NOTIFY sheetsChanged)
    // The offer while it is shown; null otherwise.
    Q_PROPERTY(vesmar::OllamaOfferSheet* ollamaOffer READ ollamaOffer NOTIFY sheetsChanged)
    // Where the meeting page should go for the open request it carries: "page",
    // "transcript", "extracts", or "" without one.
    Q_PROPERTY(QString pageRequestPlace READ pageRequestPlace NOTIFY pageRequestChanged)
    // The delete sheet of the deletion asked in this window; null while none is asked.
    Q_PROPERTY(QObject* deleteSheet READ deleteSheet NOTIFY deleteSheetChanged)
    // The notice of the last deletion asked in this window, until dismissed or another page
    // is shown, as a notice row; its actions "reveal" (the argument: paths, one a line) and
    // "dismiss".
    Q_PROPERTY(bool showingDeletionNotice READ showingDeletionNotice NOTIFY deletionNoticeChanged)
    Q_PROPERTY(QVariantMap deletionNotice READ deletionNotice NOTIFY deletionNoticeChanged)

public:
    struct Services {
        RevealFiles revealFiles;
        // Each optional: without it the window shows nothing of it.
        MeetingNotifier* notifier = nullptr;
        FinalTranscriptQueue* finals = nullptr;
        OllamaService* ollama = nullptr;
        // Offered to move its built-in model to the Trash after the Ollama offer was accepted.
        ExtractsQueue* extracts = nullptr;
        MeetingTitleEditor* titles = nullptr;
        // Deletions and the recordings space.
        RecordingsModel* recordings = nullptr;
        // A finished import lists its meeting.
        AudioImporter* importer = nullptr;
        // While a recording runs the space is measured again at this pace, so that its size
        // follows the files as they grow.
        std::chrono::milliseconds spaceFollowInterval{std::chrono::seconds(5)};
    };

    MainWindowPresenter(Recorder& recorder, AppSettings& settings, MeetingLibrary& library, const Clock& clock,
                        QTimeZone zone, Services services, QObject* parent = nullptr);

    std::optional<SidebarItem> selection() const override { return selection_; }
    void select(std::optional<SidebarItem> item);
    QString selectionKey() const override;
    void selectKey(const QString& key) override;
    QString title() const;
    QString page() const;
    QString pageTitle() const;
    bool recording() const { return isBusy(recorder_.phase()); }
    // The moment the sidebar judges today and yesterday by; meetingsChanged() follows it.
    QDateTime listTime() const override { return listTime_; }

    bool showingConsent() const { return showingConsent_; }
    bool showingInterrupted() const { return !recorder_.interrupted().isEmpty(); }
    QString interruptedTitle() const;
    QStringList interruptedLines() const;
    QString interruptedWhy() const;
    QString interruptedOffer() const;
    QString interruptedFinish() const;
    QString interruptedRevealProblem() const;

    bool showingOllamaOffer() const;
    bool ollamaNotRunning() const;
    OllamaOfferSheet* ollamaOffer() const { return showingOllamaOffer() ? ollamaOffer_.data() : nullptr; }
    const std::optional<MeetingOpenRequest>& pageRequest() const override { return pageRequest_; }
    QString pageRequestPlace() const;

    // The content is first shown: load the meeting list, carry out an open request made
    // before the window existed, look for a local Ollama server.
    Q_INVOKABLE void shown();
    // The window whose first frame firstFrameShown() waits for.
    Q_INVOKABLE void watchFirstFrame(QQuickWindow* window);
    // The window's first frame is on the screen (once, whatever comes after).
    void firstFrameShown();
    // The application came to the front again.
    Q_INVOKABLE void becameActive();
    // The microphones changed.
    Q_INVOKABLE void devicesChanged() { recorder_.refreshDevices(); }
    // The calendar day changed.
    void dayChanged();

    // The recorder page's start.
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void cancelConsent();
    Q_INVOKABLE void confirmConsentAndRecord();
    Q_INVOKABLE void showInterrupted();
    Q_INVOKABLE void finishInterruptedLater() { recorder_.dismissInterrupted(); }
    Q_INVOKABLE void finishInterrupted() { recorder_.finishInterrupted(); }
    // The Ollama offer: never again, or only not now.
    Q_INVOKABLE void declineOllama();
    Q_INVOKABLE void closeOllamaOffer();

    // Deleting a meeting: the sheet for one listed meeting unless it is being recorded or
    // imported; its outcome's notice until dismissed or another page is shown.
    Q_INVOKABLE bool canDelete(const QString& stem) const override;
    Q_INVOKABLE void askToDelete(const QString& stem) override;
    const std::optional<MeetingDeletionRequest>& deletion() const { return deletion_; }
    DeleteMeetingsSheet* deleteSheet() const { return deleteSheet_; }
    bool showingDeletionNotice() const;
    bool deletionNoticeWarns() const;
    QList<DeletionNoticeLine> deletionNoticeLines() const;
    QVariantMap deletionNotice() const;
    Q_INVOKABLE void dismissDeletionNotice();
    // Paths one a line.
    Q_INVOKABLE void revealFiles(const QString& paths);
    // The listed meeting's title or untitled name; its stem when it is not listed.
    QString meetingName(const MeetingFiles& files) const;

Q_SIGNALS:
    void recorderChanged();
    void sheetsChanged();
    void deleteSheetChanged();
    void deletionNoticeChanged();
    // The first frame was shown: the start's work that would hold it back may go.
    void firstFrameWasShown();

private:
    void reload();
    void recorderPhaseChanged();
    void followRecordingSpace();
    void openRequested();
    void titlesChanged();
    void offerOllama();
    void armDayTimer();
    const MeetingSummary* listed(const QString& stem) const;
    QString meetingName(const MeetingSummary& meeting) const;
    void measure();
    void recordingsChanged();
    void deletionEnded();
    void closeDeleteSheet();

    Recorder& recorder_;
    AppSettings& settings_;
    MeetingLibrary& library_;
    const Clock& clock_;
    QTimeZone zone_;
    Services services_;
    std::optional<SidebarItem> selection_ = SidebarItem{};
    bool showingConsent_ = false;
    bool wasBusy_ = false;
    bool firstFrameShown_ = false;
    RecorderPhase lastPhase_ = RecorderPhase::idle;
    QDateTime listTime_;
    QTimer dayTimer_;
    QTimer spaceTimer_;
    std::optional<MeetingOpenRequest> pageRequest_;
    std::optional<OllamaDetection> ollamaFound_;
    QPointer<OllamaOfferSheet> ollamaOffer_;
    std::optional<MeetingDeletionRequest> deletion_;
    DeleteMeetingsSheet* deleteSheet_ = nullptr;
    std::optional<qint64> dismissedDeletion_;
    // The page the last deletion's notice showed on.
    std::optional<SidebarItem> deletionShownOn_;
    // Files the offer or the deletion notice asked to be shown and nothing showed; until the
    // next time they ask.
    bool interruptedRevealFailed_ = false;
    bool deletionRevealFailed_ = false;
    std::optional<QList<MeetingSummary>> measured_; // the meetings of the last measurement started
};

} // namespace vesmar
