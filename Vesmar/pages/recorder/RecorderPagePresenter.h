#pragma once

#include "pages/shared/MeetingLanguagePicker.h"
#include "pages/shared/Recorder.h"
#include "pages/shared/FinalPassNotice.h"
#include "pages/shared/MeetingsFolderChooser.h"
#include "pages/shared/PageEnvironment.h"
#include "recording/LiveTranscriptFile.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vesmar {

class AppSettings;
class FinalTranscriptQueue;

// Keeping the newest live text in view.
namespace TranscriptFollow {
inline constexpr double nearEdge = 24;

struct Extent {
    double content = 0;
    double offset = 0;
    double container = 0;
    double width = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
};

// Where the view should scroll after its geometry changed from previous to next: an offset
// from the top, or none to stay. Infinity stands for the bottom edge.
std::optional<double> follow(LiveTextDirection direction, const Extent& previous, const Extent& next, bool userScrolls);
} // namespace TranscriptFollow

// The recorder page: the form for the next recording, the start and stop row with the
// recording indicator, the notices and the live transcript. Every value lives in the
// recorder; this only shapes it for the view and forwards the view's actions.
class RecorderPagePresenter : public QObject {
    Q_OBJECT
    // The form.
    Q_PROPERTY(QString phase READ phase NOTIFY formChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY formChanged)
    Q_PROPERTY(QVariantList microphones READ microphones NOTIFY formChanged)
    Q_PROPERTY(int microphoneIndex READ microphoneIndex NOTIFY formChanged)
    Q_PROPERTY(bool recordsCall READ recordsCall WRITE setRecordsCall NOTIFY formChanged)
    Q_PROPERTY(QVariantList callSources READ callSources NOTIFY formChanged)
    Q_PROPERTY(int callSourceIndex READ callSourceIndex NOTIFY formChanged)
    Q_PROPERTY(QString callNote READ callNote NOTIFY formChanged)
    Q_PROPERTY(vesmar::MeetingLanguagePicker* languagePicker READ languagePicker CONSTANT)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY formChanged)
    Q_PROPERTY(QString goal READ goal WRITE setGoal NOTIFY formChanged)
    Q_PROPERTY(QVariantList extracts READ extracts NOTIFY formChanged)
    Q_PROPERTY(bool setupLocked READ setupLocked NOTIFY formChanged)
    Q_PROPERTY(bool detailsLocked READ detailsLocked NOTIFY formChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY formChanged)
    Q_PROPERTY(QString reminder READ reminder NOTIFY formChanged)
    // The recording indicator.
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY indicatorChanged)
    Q_PROPERTY(double inputMeter READ inputMeter NOTIFY indicatorChanged)
    Q_PROPERTY(double callMeter READ callMeter NOTIFY indicatorChanged)
    Q_PROPERTY(bool showsCallMeters READ showsCallMeters NOTIFY indicatorChanged)
    Q_PROPERTY(QString callBadge READ callBadge NOTIFY indicatorChanged)
    Q_PROPERTY(QString quietText READ quietText NOTIFY indicatorChanged)
    Q_PROPERTY(bool noLiveTranscript READ noLiveTranscript NOTIFY indicatorChanged)
    // The notices: each {key, symbol, tint, items: [{kind: "text"|"progress"|"buttons"|"menu", ...}]}.
    Q_PROPERTY(QVariantList notices READ notices NOTIFY noticesChanged)
    // The live transcript.
    Q_PROPERTY(QVariantList transcriptRows READ transcriptRows NOTIFY transcriptChanged)
    Q_PROPERTY(QString volatileText READ volatileText NOTIFY transcriptChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY transcriptChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY transcriptChanged)
    Q_PROPERTY(bool showsTranscript READ showsTranscript NOTIFY transcriptChanged)
    Q_PROPERTY(bool newestAtTop READ newestAtTop NOTIFY directionChanged)
    // The about-models sheet.
    Q_PROPERTY(bool showingAbout READ showingAbout WRITE setShowingAbout NOTIFY showingAboutChanged)
    Q_PROPERTY(QStringList aboutModel READ aboutModel NOTIFY formChanged)
    // The notice of the saved recording's final pass, with its send warning.
    Q_PROPERTY(vesmar::FinalPassNotice* finalNotice READ finalNotice CONSTANT)
    // The meetings folder of the notice about an unusable one.
    Q_PROPERTY(vesmar::MeetingsFolderChooser* folderChooser READ folderChooser CONSTANT)

public:
    struct Actions {
        std::function<void()> start;                         // the main window's start
        RevealFiles revealFiles;                             // in the file manager
        std::function<bool()> openSoundSettings;             // false: nothing opened
        std::function<bool()> importRunning;                 // the meetings folder stays meanwhile
    };

    // finals: the final passes whose notices the page shows; none shows none.
    RecorderPagePresenter(Recorder& recorder, AppSettings& settings, Actions actions,
                          FinalTranscriptQueue* finals = nullptr, QObject* parent = nullptr);

    QString phase() const;
    bool busy() const { return isBusy(recorder_.phase()); }
    QVariantList microphones() const;
    int microphoneIndex() const;
    bool recordsCall() const { return recorder_.recordsCall(); }
    void setRecordsCall(bool on);
    QVariantList callSources() const;
    int callSourceIndex() const;
    QString callNote() const;
    MeetingLanguagePicker* languagePicker() { return &languagePicker_; }
    QString title() const { return recorder_.title(); }
    void setTitle(const QString& title);
    QString goal() const { return recorder_.goal(); }
    void setGoal(const QString& goal);
    QVariantList extracts() const;
    bool setupLocked() const { return busy(); }
    bool detailsLocked() const { return recorder_.phase() == RecorderPhase::stopping; }
    bool canStart() const { return recorder_.canStart(); }
    QString reminder() const;

    QString elapsedText() const { return recorder_.elapsedText(); }
    double inputMeter() const;
    double callMeter() const;
    bool showsCallMeters() const;
    QString callBadge() const;
    QString quietText() const;
    bool noLiveTranscript() const { return !recorder_.hasLiveTranscript(); }

    QVariantList notices() const { return notices_; }

    QVariantList transcriptRows() const { return transcriptRows_; }
    QString volatileText() const { return volatileText_; }
    bool showsTranscript() const { return showsTranscript_; }
    QString placeholder() const { return placeholder_; }
    bool listening() const { return listening_; }
    bool newestAtTop() const;

    bool showingAbout() const { return showingAbout_; }
    void setShowingAbout(bool showing);
    QStringList aboutModel() const;
    FinalPassNotice* finalNotice() { return &finalNotice_; }
    SendWarningSheet* sendWarning() { return finalNotice_.sendWarning(); }
    MeetingsFolderChooser* folderChooser() { return &folderChooser_; }

    // Actions of the view.
    Q_INVOKABLE void chooseMicrophone(int index);
    Q_INVOKABLE void chooseCallSource(int index);
    Q_INVOKABLE void refreshCallApps() { recorder_.refreshCallApps(); }
    Q_INVOKABLE void setExtractChosen(const QString& id, bool chosen);
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // A notice's button or menu entry: the action's name and its argument.
    Q_INVOKABLE void act(const QString& action, const QString& argument = {});
    // The notices that came since the view last asked, those shown when the page was made
    // included: {first, last, shown}, places in the column (the page's notices, then the final
    // pass's), shown the one to bring into view where they do not all fit (the first that warns,
    // else the first). Empty when none came.
    Q_INVOKABLE QVariantMap takeArrivedNotices();
    // The transcript view's geometry changed; gives the offset to scroll to, NaN to stay
    // and +infinity for the bottom.
    Q_INVOKABLE double followTranscript(double content, double offset, double container, double width, bool userScrolls);

    // The identifiers of the built-in extracts, in their order.
    static QStringList builtInExtracts();

Q_SIGNALS:
    void formChanged();
    void indicatorChanged();
    void noticesChanged();
    // Notices came that the view has not brought into view yet.
    void noticesArrived();
    void transcriptChanged();
    void directionChanged();
    void showingAboutChanged();

private:
    void refresh();
    void refreshNotices();
    void noteArrivals();
    QStringList columnKeys() const;
    QVariantList buildNotices() const;
    // What the page asked the desktop to open and nothing opened, until the next try.
    void openFailed(const QString& key);
    QStringList chosenExtractIDs() const;

    Recorder& recorder_;
    AppSettings& settings_;
    Actions actions_;
    FinalTranscriptQueue* finals_;
    MeetingLanguagePicker languagePicker_;
    FinalPassNotice finalNotice_;
    MeetingsFolderChooser folderChooser_;
    bool showingAbout_ = false;
    QVariantList notices_;
    QStringList shownKeys_;  // the notices the view shows, page's and final pass's
    QStringList unseenKeys_; // those of them that came since the view last asked
    bool refreshing_ = false; // the final pass's notices change with the page's
    QVariantList transcriptRows_;
    QString volatileText_;
    QString placeholder_;
    bool listening_ = false;
    bool showsTranscript_ = true;
    std::optional<TranscriptFollow::Extent> extent_;
    std::optional<QString> openFailure_; // the key of its text
};

} // namespace vesmar
