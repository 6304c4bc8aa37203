#pragma once

#include "pages/shared/Recorder.h"
#include "base/Clock.h"
#include "importing/AudioImporter.h"
#include "pages/shared/FinalPassNotice.h"
#include "pages/shared/MeetingLanguagePicker.h"

#include <QObject>
#include <QTimeZone>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace vesmar {

class AppSettings;
class FinalTranscriptQueue;

// The import page: the choice of a file, the form that proposes its title, date and
// language, and the import that follows with its three steps, its failure or the finished
// meeting. The import itself is the importer's; the page keeps only the form's draft.
class ImportPagePresenter : public QObject {
    Q_OBJECT
    // "idle", "running", "failed" or "done".
    Q_PROPERTY(QString state READ state NOTIFY importChanged)
    // The request summary: the meeting's name and the file's name; empty without a request.
    Q_PROPERTY(QString summaryName READ summaryName NOTIFY importChanged)
    Q_PROPERTY(QString summaryFile READ summaryFile NOTIFY importChanged)
    // The three steps, each {name, status, current, before, progress}: progress is the
    // fraction under the current step, -1 for no bar and -2 for an indeterminate one.
    Q_PROPERTY(QVariantList steps READ steps NOTIFY importChanged)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY importChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY importChanged)
    Q_PROPERTY(bool liveIncomplete READ liveIncomplete NOTIFY importChanged)
    // The notice of a failed or a finished import as a notice row; its one action "show".
    Q_PROPERTY(QVariantMap outcomeNotice READ outcomeNotice NOTIFY importChanged)
    // The final pass of the imported meeting, once it is done.
    Q_PROPERTY(vesmar::FinalPassNotice* finalNotice READ finalNotice CONSTANT)
    // Why an import cannot start now; empty when it can.
    Q_PROPERTY(QString blockedBecause READ blockedBecause NOTIFY blockerChanged)
    // The form, shown while a draft exists.
    Q_PROPERTY(bool showingForm READ showingForm NOTIFY formChanged)
    Q_PROPERTY(QString formFile READ formFile NOTIFY formChanged)
    Q_PROPERTY(QString formTitle READ formTitle WRITE setFormTitle NOTIFY formChanged)
    // The draft's date in the zone's local time: {year, month (1-12), day, hour, minute}.
    Q_PROPERTY(QVariantMap formDate READ formDate NOTIFY formChanged)
    Q_PROPERTY(QString formDateText READ formDateText NOTIFY formChanged)
    // Where the proposed date came from; empty once the user chose one.
    Q_PROPERTY(QString formDateSource READ formDateSource NOTIFY formChanged)
    // The date lies after now: the form cannot start.
    Q_PROPERTY(bool formDateInFuture READ formDateInFuture NOTIFY formChanged)
    // Today in the zone, the last day the picker offers: {year, month, day}.
    Q_PROPERTY(QVariantMap today READ today NOTIFY formChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY formChanged)
    Q_PROPERTY(vesmar::MeetingLanguagePicker* languagePicker READ languagePicker CONSTANT)
    // "en" or "pl": the locale the date picker writes in.
    Q_PROPERTY(QString localeName READ localeName CONSTANT)
    // The file chooser's filter: the audio types the decoder reads, in both letter cases.
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)

public:
    struct Actions {
        std::function<void(const MeetingFiles&)> showMeeting; // selects the meeting in the window
    };

    ImportPagePresenter(AudioImporter& importer, Recorder& recorder, AppSettings& settings, const Clock& clock,
                        QTimeZone zone, Actions actions, FinalTranscriptQueue* finals = nullptr,
                        QObject* parent = nullptr);

    QString state() const;
    QString summaryName() const;
    QString summaryFile() const;
    QVariantList steps() const;
    bool canCancel() const;
    QString failureText() const;
    bool liveIncomplete() const;
    QVariantMap outcomeNotice() const;
    FinalPassNotice* finalNotice() { return &finalNotice_; }
    QString blockedBecause() const;

    bool showingForm() const { return draft_.has_value(); }
    QString formFile() const;
    QString formTitle() const { return draft_ ? draft_->title : QString(); }
    void setFormTitle(const QString& title);
    QVariantMap formDate() const;
    QString formDateText() const;
    QString formDateSource() const;
    bool formDateInFuture() const;
    QVariantMap today() const;
    bool canStart() const;
    MeetingLanguagePicker* languagePicker() { return &languagePicker_; }
    QString localeName() const;
    QStringList nameFilters() const;
    const std::optional<AudioImportRequest>& draft() const { return draft_; }

    // "Choose a file" and "choose another": the page leaves a finished import at once; the
    // view then opens its file chooser.
    Q_INVOKABLE void chooseFile();
    // Why the view's file dialog cannot be made here; empty when it can.
    Q_INVOKABLE QString dialogProblem(QObject* dialog) const;
    // The chooser's answer, or a file dropped on the page.
    Q_INVOKABLE void fileChosen(const QUrl& file);
    // Shows the form for a request proposed elsewhere (the screenshot tour's demo file, whose
    // dates come from its own lookup).
    void showDraft(const AudioImportRequest& request);
    Q_INVOKABLE void fileChoiceFailed(const QString& error);
    Q_INVOKABLE void fileDropped(const QUrl& file);
    Q_INVOKABLE void cancelImport();
    Q_INVOKABLE void showMeeting();
    // The form: a date the user picked (local time in the zone), its cancel and its start.
    Q_INVOKABLE void setFormDate(int year, int month, int day, int hour, int minute);
    Q_INVOKABLE void cancelForm();
    Q_INVOKABLE void startImport();
    // The window shows another page: the file chooser and the form go with this one, and it
    // shows next time as new. An import under way goes on.
    void left();

    // The three steps for the running stage; none reads every step done.
    static QVariantList stepsFor(const std::optional<AudioImportStage>& current);

Q_SIGNALS:
    void importChanged();
    void blockerChanged();
    void formChanged();
    // The view opens its file chooser.
    void chooseFileRequested();
    // The view closes its file chooser.
    void chooserClosed();

private:
    void showFinalPass();
    std::optional<MeetingFiles> doneFiles() const;

    AudioImporter& importer_;
    Recorder& recorder_;
    AppSettings& settings_;
    const Clock& clock_;
    QTimeZone zone_;
    Actions actions_;
    std::optional<AudioImportRequest> draft_;
    MeetingLanguagePicker languagePicker_;
    FinalPassNotice finalNotice_;
};

} // namespace vesmar
