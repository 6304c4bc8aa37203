#pragma once

#include "extracts/ExtractsStore.h"
#include "meetings/MeetingLibrary.h"
#include "pages/meeting/extracts/ExtractLinesEditor.h"
#include "pages/meeting/extracts/ExtractsPassNotice.h"
#include "pages/meeting/extracts/NewExtractSheet.h"
#include "pages/shared/LatestLoad.h"
#include "pages/shared/PageEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace vesmar {

class AppSettings;
class ExtractsQueue;

// The extracts tab of a meeting: the meeting's goal, the plan of extracts to prepare, the
// pass notice, the written extracts one at a time with their versions, comparison, editor
// and regeneration, the one-off extract sheet, and what went wrong. The document is read on
// the pool, again whenever the queue completes a pass; every change goes through the store
// or the queue.
//
// Hosting: make one per shown meeting,
//     ExtractsPanel panel(summary, ExtractsPanel::Services{queue, settings, store, ...}, environment);
// hand it to QML as a property and place `ExtractsPanelView { panel: page.extractsPanel }`.
// Call close() before it goes away so an unfinished edit is saved.
class ExtractsPanel : public QObject {
    Q_OBJECT
    // "loading", "failed" or "document".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString loadProblem READ loadProblem NOTIFY changed)
    // Notices under the pass notice: problem, refused change, damaged extracts (a failed
    // load shows only the refused change).
    Q_PROPERTY(QVariantList notices READ notices NOTIFY changed)
    Q_PROPERTY(vesmar::ExtractsPassNotice* passNotice READ passNotice CONSTANT)

    // Goal field: the stored goal, and what the field shows (a typed, unsaved draft first).
    Q_PROPERTY(QString storedGoal READ storedGoal NOTIFY changed)
    Q_PROPERTY(QString goalText READ goalText WRITE setGoalText NOTIFY goalTextChanged)

    // Plan form: {id, name, checked} per option; shown while the meeting has no extracts
    // and no open pass.
    Q_PROPERTY(bool showsPlan READ showsPlan NOTIFY changed)
    Q_PROPERTY(QVariantList planOptions READ planOptions NOTIFY changed)
    Q_PROPERTY(QString planModelText READ planModelText NOTIFY changed)
    Q_PROPERTY(bool canPrepare READ canPrepare NOTIFY changed)
    Q_PROPERTY(bool needsFinal READ needsFinal NOTIFY changed)
    Q_PROPERTY(QString needsFinalText READ needsFinalText NOTIFY changed)

    // Extracts section.
    Q_PROPERTY(bool showsExtracts READ showsExtracts NOTIFY changed)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)

    // The shown extract.
    // Chips: {number, header, standing, offMac, modelLine, dateLine, shown}.
    Q_PROPERTY(QVariantList versions READ versions NOTIFY changed)
    Q_PROPERTY(bool canMakeStanding READ canMakeStanding NOTIFY changed)
    Q_PROPERTY(bool comparing READ comparing WRITE setComparing NOTIFY changed)
    Q_PROPERTY(bool readFromFile READ readFromFile NOTIFY changed)
    Q_PROPERTY(bool transcriptChanged READ transcriptChanged NOTIFY changed)
    Q_PROPERTY(bool noSourceNote READ noSourceNote NOTIFY changed)
    // Regenerate menu: {text, place, enabled, id}.
    Q_PROPERTY(QVariantList regenerateEntries READ regenerateEntries NOTIFY changed)
    Q_PROPERTY(bool canRegenerate READ canRegenerate NOTIFY changed)
    // The two compared versions, older first: {number, header, standing, offMac, rows}.
    Q_PROPERTY(QVariantList comparison READ comparison NOTIFY changed)
    // The editor of the shown version; null without one.
    Q_PROPERTY(vesmar::ExtractLinesEditor* editor READ editor NOTIFY editorChanged)

    // The one-off extract sheet.
    Q_PROPERTY(bool creating READ creating WRITE setCreating NOTIFY changed)
    Q_PROPERTY(vesmar::NewExtractSheet* sheet READ sheet CONSTANT)

public:
    struct Services {
        ExtractsQueue& queue;
        AppSettings& settings;
        // The application's one configured store (corrections, speaker names).
        ExtractsStore store;
        // Drops a plan that waited for the meeting's final pass; none: nothing waits.
        std::function<void(const MeetingFiles&)> removePendingExtractsPlans;
        // Plays the meeting's recording from a time; none: the page has no player.
        std::function<void(double seconds)> playFrom;
        // Puts text on the clipboard; none: the system clipboard.
        std::function<void(const QString&)> copyText;
    };

    ExtractsPanel(MeetingSummary meeting, Services services, PageEnvironment environment, QObject* parent = nullptr);
    ~ExtractsPanel() override;

    // The meeting page shows a new listing of the same meeting (a new duration or language).
    void setMeeting(const MeetingSummary& meeting);
    // Whether the meeting's recording can play now (the page's player); time marks play only
    // then, and show as plain times otherwise.
    void setPlayable(bool playable);
    // Saves an unfinished edit and stops following the queue; the destructor does it too.
    Q_INVOKABLE void close();
    // Its view goes while the page stays (another tab): a typed goal and an unfinished line
    // edit are saved, as leaving their fields saves them, and the one-off sheet closes.
    void viewGone();
    // Reads the document again.
    void load();

    const std::optional<MeetingExtractsDocument>& document() const { return document_; }
    const std::optional<QString>& selected() const { return selected_; }
    std::optional<MeetingExtract> shownExtract() const;
    std::optional<ExtractVersion> shownVersion() const;
    const std::optional<QString>& problem() const { return problem_; }
    int resets() const { return resets_; }
    // The compared pair by number, older first; one version when there is no other.
    QList<ExtractVersion> comparedPair() const;

    QString state() const;
    QString loadProblem() const { return loadProblem_.value_or(QString()); }
    QVariantList notices() const;
    ExtractsPassNotice* passNotice() { return &passNotice_; }
    QString storedGoal() const;
    bool showsPlan() const;
    QVariantList planOptions() const;
    QString planModelText() const;
    bool canPrepare() const;
    bool needsFinal() const;
    // Why nothing can be prepared: no final transcript, or one without words.
    QString needsFinalText() const;
    bool showsExtracts() const;
    QVariantList tabs() const;
    int selectedIndex() const;
    bool canCreate() const;
    QVariantList versions() const;
    bool canMakeStanding() const;
    bool comparing() const { return comparing_; }
    void setComparing(bool on);
    bool readFromFile() const;
    bool transcriptChanged() const;
    bool noSourceNote() const;
    QVariantList regenerateEntries() const;
    bool canRegenerate() const;
    QVariantList comparison() const;
    ExtractLinesEditor* editor() const { return editor_; }
    bool creating() const { return creating_; }
    void setCreating(bool on);
    NewExtractSheet* sheet() { return &sheet_; }
    const QStringList& chosen() const { return chosen_; }

    // Goal field: the field hands over every change; Return always saves; leaving the field,
    // closing the page, showing another meeting and quitting save a changed draft to the
    // meeting it was typed for.
    QString goalText() const { return goalDraft_.value_or(storedGoal()); }
    void setGoalText(const QString& text);
    Q_INVOKABLE void submitGoal(const QString& text);
    Q_INVOKABLE void leaveGoal(const QString& text);
    // Plan form.
    Q_INVOKABLE void setChosen(const QString& id, bool on);
    Q_INVOKABLE void prepare();
    // Extracts section and the shown extract.
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void showVersion(int number);
    Q_INVOKABLE void makeStanding();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void showInFileManager();
    Q_INVOKABLE void regenerate(const QString& modelID);
    // A source mark of a compared version.
    Q_INVOKABLE void playAt(double seconds);
    // Notice buttons: the pass notice's, and the refused change's dismissal.
    Q_INVOKABLE void act(const QString& action, const QString& argument = {});

Q_SIGNALS:
    void changed();
    void editorChanged();
    void goalTextChanged();

private:
    bool passOpen() const;
    // The model the plan form names and prepares with.
    ChosenModel planModel() const;
    void applyPreview();
    void apply(std::expected<MeetingExtractsDocument, ExtractsError> read);
    void saveGoal(const QString& text);
    void saveGoalDraft();
    void queueJob(const QList<ExtractDefinition>& definitions, const ChosenModel& model, const QStringList& skipped);
    void prepareOneOff(const NewExtractSheet::Prepared& prepared);
    void extractSaved(const MeetingExtract& extract);
    void changeRefused(const RefusedChange& change);
    void setProblem(std::optional<QString> problem);
    std::optional<TranscriptLanguage> language() const;
    double duration() const;
    QString linesKey(const ExtractVersion& version) const;
    void syncEditor();
    bool canPlay() const { return services_.playFrom && playable_; }
    QVariantMap versionHeader(const ExtractVersion& version, const MeetingExtract& extract) const;

    MeetingSummary meeting_;
    Services services_;
    PageEnvironment environment_;
    LatestLoad loads_;
    ExtractsPassNotice passNotice_;
    NewExtractSheet sheet_;
    std::optional<MeetingExtractsDocument> document_;
    std::optional<QString> loadProblem_;
    std::optional<QString> selected_;
    bool creating_ = false;
    std::optional<QString> problem_;
    int resets_ = 0;
    bool closing_ = false;
    QStringList chosen_;
    bool planFilled_ = false;
    std::optional<QString> goalDraft_;
    // The shown extract's view state; it starts afresh when another extract is shown.
    std::optional<std::int64_t> shown_;
    bool comparing_ = false;
    bool previewApplied_ = false;
    std::optional<std::pair<QString, QList<ExtractLine>>> onScreen_;
    QPointer<ExtractLinesEditor> editor_;
    bool playable_ = true;
    QString editorKey_;
};

} // namespace vesmar
