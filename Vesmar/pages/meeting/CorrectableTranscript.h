#pragma once

#include "base/Clock.h"
#include "corrections/TranscriptCorrector.h"
#include "corrections/TranscriptPlayer.h"
#include "pages/meeting/NameVoiceForm.h"
#include "pages/shared/KeyedListModel.h"
#include "pages/shared/PageEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>
#include <set>

namespace vesmar {

// The final transcript a person can correct: line editing, putting a line back, saying who
// spoke a line, undo and redo, playing from a line, and the notices about what did not
// reach the disk. Works on one corrector, replaced by every reload from disk.
class CorrectableTranscript : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList notices READ notices NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    // What the transcript box says when the final pass found no speech; empty otherwise.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
    Q_PROPERTY(bool undoEnabled READ undoEnabled NOTIFY changed)
    Q_PROPERTY(bool redoEnabled READ redoEnabled NOTIFY changed)
    // Each {kind: "segment"|"gap", id, index, time, start, text, empty, changed, assigned,
    // personText, head, heading, resetHelp}. head is the heading's name ("" for none); heading
    // is {kind: "voice"|"person"|"side", name, symbol} and for a voice also {voice, guesses
    // (each {id, title, help}), sample (start of the longest turn, -1 without one), acceptFailed}.
    // Keyed by id, so a correction changes its rows in place and the list keeps its place.
    Q_PROPERTY(vesmar::KeyedListModel* rows READ rowModel CONSTANT)
    // Moves with every change of the rows, for views that read the rows through calls.
    Q_PROPERTY(int rowsVersion READ rowsVersion NOTIFY rowsChanged)
    // Whether a line's time plays (a recording is there), and whether it may now.
    Q_PROPERTY(bool timesPlay READ timesPlay NOTIFY changed)
    Q_PROPERTY(bool timesEnabled READ timesEnabled NOTIFY changed)
    Q_PROPERTY(int editing READ editingIndex NOTIFY editingChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY editingChanged)
    Q_PROPERTY(int playedSegment READ playedSegment NOTIFY playedChanged)
    Q_PROPERTY(int choosingPerson READ choosingPerson NOTIFY choosingChanged)
    Q_PROPERTY(bool choosingNewPerson READ choosingNewPerson NOTIFY choosingChanged)
    Q_PROPERTY(int forcedHover READ forcedHover CONSTANT)
    // Voice headings: whether voices can be named here (a speakers model is there), and the
    // voice whose naming form is open with that form (null when none).
    Q_PROPERTY(bool namesVoices READ namesVoices CONSTANT)
    Q_PROPERTY(int namingVoice READ namingVoice NOTIFY namingChanged)
    // The line under the heading where the form opens (a voice heads many runs of lines).
    Q_PROPERTY(int namingLine READ namingLine NOTIFY namingChanged)
    Q_PROPERTY(vesmar::NameVoiceForm* nameForm READ nameForm NOTIFY namingChanged)

public:
    struct Services {
        MeetingPlayer* player = nullptr; // the page's; none: nothing plays
        std::function<void(double)> playFrom;
        PageEnvironment environment;
        const Clock* clock = nullptr;       // absent: the system clock
        files::Trash trash;   // absent: the freedesktop Trash
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    CorrectableTranscript(Services services, CorrectionDocument document, bool editable, std::optional<QString> me,
                          QObject* parent = nullptr);
    ~CorrectableTranscript() override;

    TranscriptCorrector& corrector() const { return *corrector_; }
    bool filesUnreadable() const { return filesUnreadable_; }
    QVariantList notices() const;
    QString hint() const;
    QString emptyText() const;
    bool canEdit() const;
    bool undoEnabled() const { return canEdit() && corrector_->canUndo() && !editing_; }
    bool redoEnabled() const { return canEdit() && corrector_->canRedo() && !editing_; }
    QVariantList rows() const { return rows_->rows(); }
    KeyedListModel* rowModel() const { return rows_; }
    int rowsVersion() const { return rowsVersion_; }
    bool timesPlay() const { return services_.player && services_.player->isAvailable(); }
    bool timesEnabled() const { return timesPlay() && !services_.player->recordingRuns(); }
    std::optional<qsizetype> editing() const { return editing_; }
    int editingIndex() const { return editing_ ? int(*editing_) : -1; }
    QString draft() const { return draft_; }
    void setDraft(const QString& draft);
    int playedSegment() const { return playedSegment_; }
    int choosingPerson() const { return choosingPerson_ ? int(*choosingPerson_) : -1; }
    bool choosingNewPerson() const { return choosingNewPerson_; }
    int forcedHover() const;
    bool namesVoices() const { return services_.environment.speakers != nullptr; }
    int namingVoice() const;
    NameVoiceForm* nameForm() const { return nameForm_; }
    int namingLine() const { return nameForm_ ? namingLine_ : -1; }

    // Reads the document again from disk; a failure keeps the old one and switches editing off.
    Q_INVOKABLE void reload();
    void setEditable(bool editable);
    void setMe(const std::optional<QString>& me);
    // The view goes away: an open edit is recorded (not for the tour's forced state).
    void close();
    // The view goes while the page stays (another tab): an open edit is recorded, and the
    // edit, chooser and naming form it held open go with it.
    void viewGone();

    Q_INVOKABLE void beginEdit(int index);
    Q_INVOKABLE bool commitEdit();
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void reset(int index);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void playFrom(double start);
    // A notice's button: "replaceMarkdown", "revealMarkdown", "writeMarkdown".
    Q_INVOKABLE void act(const QString& action, const QString& argument = {});

    // People of a line: each {key, name, current}; key is the person's place in the list.
    Q_INVOKABLE QVariantList people(int index) const;
    Q_INVOKABLE bool nobodyIsCurrent(int index) const;
    Q_INVOKABLE bool isAssigned(int index) const;
    Q_INVOKABLE void choose(int index, int key);
    // A typed name is assigned cleaned; a blank one is not.
    Q_INVOKABLE bool nameAssignable(const QString& name) const;
    Q_INVOKABLE void chooseNew(int index, const QString& name);
    Q_INVOKABLE void chooseNobody(int index);
    Q_INVOKABLE void restore(int index);
    Q_INVOKABLE void openChooser(int index, bool newPerson);
    Q_INVOKABLE void closeChooser();

    // Display name of an assignment: a voice's name or number, a person, a side, nobody.
    QString assignmentName(const TranscriptCorrections::Assignment& assignment) const;

    // A voice heading's name opens its naming form; a guess names the voice after a
    // remembered one.
    // line: the line under the clicked heading; -1: the voice's first heading.
    Q_INVOKABLE void openNaming(int voice, int line = -1);
    Q_INVOKABLE void closeNaming();
    Q_INVOKABLE void acceptGuess(int voice, const QString& rememberedId);

Q_SIGNALS:
    void changed();
    void rowsChanged();
    void editingChanged();
    void playedChanged();
    void choosingChanged();
    void namingChanged();

private:
    void use(TranscriptCorrector* corrector);
    void refresh();
    void refreshRows();
    void refreshPlayed();
    void followPlayer();
    void assign(int index, const TranscriptCorrections::Assignment& assignment);
    bool segmentIndex(int index) const;
    QVariantMap heading(const SpeakerLabel& label) const;

    Services services_;
    bool editable_;
    std::optional<QString> me_;
    TranscriptCorrector* corrector_ = nullptr;
    bool filesUnreadable_ = false;
    bool revealFailed_ = false; // the Markdown was not shown; until asked again
    std::optional<qsizetype> editing_;
    QString draft_;
    std::optional<qsizetype> choosingPerson_;
    bool choosingNewPerson_ = false;
    NameVoiceForm* nameForm_ = nullptr;
    int namingLine_ = -1;
    std::set<int> acceptFailed_; // voices whose last accepted guess was not written
    KeyedListModel* rows_;
    int rowsVersion_ = 0;
    int playedSegment_ = -1;
    bool closed_ = false;
    QList<QMetaObject::Connection> playerConnections_;
};

} // namespace vesmar
