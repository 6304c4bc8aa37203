#include "pages/meeting/CorrectableTranscript.h"

#include "pages/shared/PageLog.h"
#include "pages/meeting/VoiceNames.h"
#include "pages/shared/CorrectionPreview.h"
#include "pages/shared/NoticeItems.h"
#include "base/Files.h"
#include "base/Text.h"
#include "speakers/SpeakersModel.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <QPointer>

#include <cerrno>
#include <utility>

namespace vesmar {

namespace {

using Assignment = TranscriptCorrections::Assignment;
using NoticeItems::notice;

const QString warning = QStringLiteral("exclamationmark.triangle");
const QString orange = QStringLiteral("orange");

QString unnamedVoice(int number)
{
    return localizedFormat(QStringLiteral("speakers.voice"), {QString::number(number)});
}

} // namespace

CorrectableTranscript::CorrectableTranscript(Services services, CorrectionDocument document, bool editable,
                                             std::optional<QString> me, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , editable_(editable)
    , me_(std::move(me))
    , rows_(new KeyedListModel(KeyedListModel::field(QStringLiteral("id")), this))
{
    // Its texts are built as they are read: a switch of the run's language has them read again.
    connect(&InterfaceTexts::instance(), &InterfaceTexts::switched, this, &CorrectableTranscript::changed);
    if (!services_.clock)
        services_.clock = &Clock::system();
    const auto& preview = services_.environment.correctionPreview;
    if (preview && preview->trashFails)
        services_.trash = [](const QString&) -> std::expected<void, PosixError> { return std::unexpected(PosixError{EPERM}); };
    else if (!services_.trash)
        services_.trash = files::systemTrash();
    use(new TranscriptCorrector(std::move(document), *services_.clock, services_.trash, &unnamedVoice, &callSideName,
                                services_.zone, this));
    corrector_->setMayWrite(editable_);

    if (services_.player) {
        connect(services_.player, &MeetingPlayer::playerChanged, this, &CorrectableTranscript::followPlayer);
        for (const auto signal : {&MeetingPlayer::canPlayChanged, &MeetingPlayer::recordingRunsChanged})
            connect(services_.player, signal, this, &CorrectableTranscript::changed);
    }
    if (SpeakersModel* speakers = services_.environment.speakers) {
        connect(speakers, &SpeakersModel::versionChanged, this, &CorrectableTranscript::reload);
        // Guesses whose remembered voice is gone are no longer offered.
        connect(&speakers->remembered(), &RememberedVoices::voicesChanged, this, &CorrectableTranscript::refreshRows);
    }

    // Shown: read from disk, then the tour's forced state.
    reload();
    if (preview) {
        const qsizetype count = corrector_->document().original.size();
        // An index outside the transcript names no line: nothing opens.
        if (preview->editing && *preview->editing >= 0 && *preview->editing < count) {
            editing_ = *preview->editing;
            draft_ = preview->draft.value_or(corrector_->document().correctedSegments().at(*editing_).text);
        }
        if (preview->trashFails)
            corrector_->replaceEditedMarkdown();
    }
    followPlayer();
}

CorrectableTranscript::~CorrectableTranscript()
{
    close();
}

void CorrectableTranscript::use(TranscriptCorrector* corrector)
{
    if (corrector_ && corrector_ != corrector) {
        corrector_->disconnect(this);
        corrector_->deleteLater();
    }
    corrector_ = corrector;
    connect(corrector_, &TranscriptCorrector::documentChanged, this, [this] {
        refreshRows();
        refreshPlayed();
        Q_EMIT changed();
    });
    for (const auto signal : {&TranscriptCorrector::markdownChanged, &TranscriptCorrector::notSavedChanged,
                              &TranscriptCorrector::trashFailedChanged, &TranscriptCorrector::mayWriteChanged})
        connect(corrector_, signal, this, &CorrectableTranscript::changed);
    refreshRows();
    Q_EMIT changed();
}

void CorrectableTranscript::reload()
{
    if (closed_)
        return;
    auto document = CorrectionDocument::load(corrector_->document().files, me_);
    if (!document) {
        qCInfo(windowLog, "The meeting's JSON does not read (moved, renamed or damaged); corrections are off on its page");
        corrector_->setMayWrite(false);
        filesUnreadable_ = true;
        Q_EMIT changed();
        return;
    }
    filesUnreadable_ = false;
    auto* corrector = new TranscriptCorrector(std::move(*document), *services_.clock, services_.trash, &unnamedVoice,
                                              &callSideName, services_.zone, this);
    corrector->setMayWrite(editable_);
    use(corrector);
    corrector_->writeMarkdown();
    refreshPlayed();
}

void CorrectableTranscript::setEditable(bool editable)
{
    if (editable == editable_)
        return;
    editable_ = editable;
    if (editable) {
        reload();
        return;
    }
    // An open edit is dropped, not recorded.
    corrector_->setMayWrite(false);
    editing_.reset();
    Q_EMIT editingChanged();
    Q_EMIT changed();
}

void CorrectableTranscript::setMe(const std::optional<QString>& me)
{
    if (me == me_)
        return;
    me_ = me;
    reload();
}

void CorrectableTranscript::close()
{
    if (closed_)
        return;
    if (!services_.environment.correctionPreview)
        commitEdit();
    closed_ = true;
}

bool CorrectableTranscript::canEdit() const
{
    return !closed_ && editable_ && corrector_->mayWrite() && corrector_->isWritable();
}

QString CorrectableTranscript::hint() const
{
    // Nothing to correct in an empty transcript.
    if (corrector_->document().original.isEmpty())
        return {};
    return localizedText(timesPlay() ? "correction.hint" : "correction.hintNoAudio");
}

QString CorrectableTranscript::emptyText() const
{
    return corrector_->document().original.isEmpty() ? localizedText("meeting.noFinalText") : QString();
}

int CorrectableTranscript::forcedHover() const
{
    const auto& preview = services_.environment.correctionPreview;
    return preview && preview->hovered ? int(*preview->hovered) : -1;
}

QVariantList CorrectableTranscript::notices() const
{
    QVariantList notices;
    const QString information = QStringLiteral("info.circle"), secondary = QStringLiteral("secondary");
    auto textNotice = [](const QString& symbol, const QString& tint, const char* key) {
        return notice(symbol, tint, {NoticeItems::text(localizedText(key))});
    };
    if (filesUnreadable_)
        notices.append(textNotice(warning, orange, "correction.filesUnreadable"));
    else if (!corrector_->isWritable())
        notices.append(textNotice(information, secondary, "correction.readOnly"));
    else if (corrector_->hasOnlyEarlierCorrections())
        notices.append(textNotice(information, secondary, "correction.earlier"));
    if (corrector_->notSaved())
        notices.append(textNotice(warning, orange,
                                  corrector_->notSavedForSpace() ? "correction.notSavedForSpace" : "correction.notSaved"));
    switch (corrector_->markdown()) {
    case TranscriptCorrector::MarkdownState::editedByHand: {
        QVariantList items{NoticeItems::text(localizedText("correction.markdownEdited"))};
        if (corrector_->trashFailed())
            items.append(NoticeItems::text(localizedText("correction.markdownTrashFailed")));
        if (revealFailed_)
            items.append(NoticeItems::text(localizedText("files.openFailed")));
        items.append(NoticeItems::buttons(
            {NoticeItems::button(localizedText("correction.replaceMarkdown"), QStringLiteral("replaceMarkdown"), canEdit()),
             NoticeItems::button(localizedText("files.showInFinder"), QStringLiteral("revealMarkdown"))}));
        notices.append(notice(warning, orange, items));
        break;
    }
    case TranscriptCorrector::MarkdownState::notWritten:
        notices.append(textNotice(warning, orange, "correction.markdownNotWritten"));
        break;
    case TranscriptCorrector::MarkdownState::trashedNotWritten:
        notices.append(notice(warning, orange,
                              {NoticeItems::text(localizedText("correction.markdownTrashedNotWritten")),
                               NoticeItems::buttons({NoticeItems::button(localizedText("model.retry"),
                                                                         QStringLiteral("writeMarkdown"))})}));
        break;
    case TranscriptCorrector::MarkdownState::current: break;
    }
    return notices;
}

QString CorrectableTranscript::assignmentName(const Assignment& assignment) const
{
    const CorrectionDocument& document = corrector_->document();
    return vesmar::assignmentName(assignment, document.speakers ? &*document.speakers : nullptr, document.me);
}

QVariantMap CorrectableTranscript::heading(const SpeakerLabel& label) const
{
    const CorrectionDocument& document = corrector_->document();
    if (const auto* person = std::get_if<SpeakerLabel::Person>(&label.value))
        return {{"kind", QStringLiteral("person")}, {"name", person->name}, {"symbol", QStringLiteral("person.fill")}};
    if (std::holds_alternative<SpeakerLabel::Me>(label.value))
        return {{"kind", QStringLiteral("side")},
                {"name", document.me.value_or(callSideName(CallSide::me))},
                {"symbol", QStringLiteral("mic.fill")}};
    if (std::holds_alternative<SpeakerLabel::Them>(label.value))
        return {{"kind", QStringLiteral("side")},
                {"name", callSideName(CallSide::them)},
                {"symbol", QStringLiteral("speaker.wave.2.fill")}};
    const int number = std::get<SpeakerLabel::Voice>(label.value).number;
    // A voice the meeting's speakers no longer hold gets no heading.
    const MeetingSpeakers::Voice* voice = document.speakers ? document.speakers->voice(number) : nullptr;
    if (!voice)
        return {};
    const MeetingSpeakers& speakers = *document.speakers;
    QVariantList guesses;
    if (SpeakersModel* model = services_.environment.speakers; model && !cleanedSpeakerName(voice->name))
        for (const QString& id : voice->suggestions.value_or(QStringList{}))
            if (const auto remembered = model->remembered().voice(id))
                guesses.append(QVariantMap{{"id", id},
                                           {"title", localizedFormat(QStringLiteral("speakers.maybe"), {remembered->name})},
                                           {"help", localizedFormat(QStringLiteral("speakers.accept"), {remembered->name})}});
    const QList<MeetingSpeakers::Turn> longest = speakers.printTurns(voice->id, 0);
    return {{"kind", QStringLiteral("voice")},
            {"voice", voice->id},
            {"name", voiceDisplayName(*voice, speakers, document.me)},
            {"symbol", voice->side == CallSide::me ? QStringLiteral("mic.fill") : QStringLiteral("person.fill")},
            {"guesses", guesses},
            {"sample", longest.isEmpty() ? -1.0 : longest.first().start},
            {"acceptFailed", acceptFailed_.contains(voice->id)}};
}

void CorrectableTranscript::refreshRows()
{
    const CorrectionDocument& document = corrector_->document();
    const CorrectionDocument::Labels heads = document.headingLabels();
    const auto assignments = document.validAssignments();
    QVariantList rows;
    for (const TranscriptCorrector::Row& row : corrector_->rows()) {
        if (const auto* gap = std::get_if<TranscriptCorrector::Row::GapRow>(&row.value)) {
            rows.append(QVariantMap{{"kind", QStringLiteral("gap")},
                                    {"id", row.id()},
                                    {"index", int(gap->index)},
                                    {"time", text::timestampText(gap->gap.start).value_or(QString())},
                                    {"text", gapText(gap->gap)}});
            continue;
        }
        const auto& segment = std::get<TranscriptCorrector::Row::SegmentRow>(row.value);
        const std::size_t at = std::size_t(segment.index);
        const QVariantMap head = at < heads.size() && heads[at] ? heading(*heads[at]) : QVariantMap();
        const auto assigned = assignments.find(segment.index);
        const QString time = text::timestampText(segment.segment.start).value_or(QString());
        rows.append(QVariantMap{
            {"kind", QStringLiteral("segment")},
            {"id", row.id()},
            {"index", int(segment.index)},
            {"time", time},
            {"start", segment.segment.start},
            {"text", segment.segment.text},
            {"empty", segment.segment.text.isEmpty()},
            {"changed", corrector_->isChanged(segment.index)},
            {"assigned", assigned != assignments.end()},
            {"personText", assigned != assignments.end()
                               ? localizedFormat(QStringLiteral("person.byHand"), {assignmentName(assigned->second)})
                               : QString()},
            {"head", head.value("name").toString()},
            {"heading", head},
            {"resetHelp", localizedFormat(QStringLiteral("correction.resetHelp"), {segment.original})},
            {"playHelp", localizedFormat(QStringLiteral("correction.playFrom"), {time})}});
    }
    if (rows_->setRows(rows)) {
        ++rowsVersion_;
        Q_EMIT rowsChanged();
    }
}

void CorrectableTranscript::followPlayer()
{
    for (const auto& connection : std::as_const(playerConnections_))
        disconnect(connection);
    playerConnections_.clear();
    if (TranscriptPlayer* player = services_.player ? services_.player->player() : nullptr)
        for (const auto signal : {&TranscriptPlayer::timeChanged, &TranscriptPlayer::playingChanged})
            playerConnections_ << connect(player, signal, this, &CorrectableTranscript::refreshPlayed);
    refreshPlayed();
    Q_EMIT changed();
}

void CorrectableTranscript::refreshPlayed()
{
    const TranscriptPlayer* player = services_.player ? services_.player->player() : nullptr;
    const auto index = player ? player->playedIndex(corrector_->document().original) : std::nullopt;
    const int played = index ? int(*index) : -1;
    if (played == playedSegment_)
        return;
    playedSegment_ = played;
    Q_EMIT playedChanged();
}

bool CorrectableTranscript::segmentIndex(int index) const
{
    return index >= 0 && index < corrector_->document().original.size();
}

void CorrectableTranscript::setDraft(const QString& draft)
{
    if (draft == draft_)
        return;
    draft_ = draft;
    Q_EMIT editingChanged();
}

void CorrectableTranscript::beginEdit(int index)
{
    if (!canEdit() || !segmentIndex(index))
        return;
    commitEdit();
    if (editing_)
        return; // the open edit was refused and stays open
    draft_ = corrector_->document().correctedSegments().at(index).text;
    editing_ = index;
    Q_EMIT editingChanged();
    Q_EMIT changed();
}

bool CorrectableTranscript::commitEdit()
{
    if (!editing_)
        return true;
    if (canEdit() && !corrector_->edit(*editing_, draft_)) {
        Q_EMIT changed();
        return false;
    }
    editing_.reset();
    Q_EMIT editingChanged();
    Q_EMIT changed();
    return true;
}

void CorrectableTranscript::viewGone()
{
    // The tour's staged state stays as staged.
    if (services_.environment.correctionPreview)
        return;
    // A refused edit goes with the view; its notice stays.
    if (!commitEdit()) {
        editing_.reset();
        Q_EMIT editingChanged();
        Q_EMIT changed();
    }
    closeChooser();
    closeNaming();
}

void CorrectableTranscript::cancelEdit()
{
    editing_.reset();
    corrector_->clearNotSaved();
    Q_EMIT editingChanged();
    Q_EMIT changed();
}

void CorrectableTranscript::reset(int index)
{
    if (canEdit() && segmentIndex(index))
        corrector_->reset(index);
}

void CorrectableTranscript::undo()
{
    if (undoEnabled())
        corrector_->undo();
}

void CorrectableTranscript::redo()
{
    if (redoEnabled())
        corrector_->redo();
}

void CorrectableTranscript::playFrom(double start)
{
    if (timesEnabled() && services_.playFrom)
        services_.playFrom(start);
}

void CorrectableTranscript::act(const QString& action, const QString&)
{
    if (action == QLatin1String("replaceMarkdown") && canEdit()) {
        corrector_->replaceEditedMarkdown();
        // The meeting's files moved away meanwhile.
        if (!corrector_->mayWrite()) {
            filesUnreadable_ = true;
            Q_EMIT changed();
        }
    } else if (action == QLatin1String("revealMarkdown")) {
        revealNotingFailure(services_.environment.revealFiles, {corrector_->document().files.transcript()}, this,
                            revealFailed_, [this] { Q_EMIT changed(); });
    } else if (action == QLatin1String("writeMarkdown")) {
        corrector_->writeMarkdown();
    }
}

QVariantList CorrectableTranscript::people(int index) const
{
    const CorrectionDocument& document = corrector_->document();
    const CorrectionDocument::Labels labels = document.speakerLabels();
    QVariantList people;
    const QList<Assignment> choices = document.choices();
    for (int key = 0; key < choices.size(); ++key) {
        if (std::holds_alternative<Assignment::Nobody>(choices[key].value))
            continue;
        people.append(QVariantMap{{"key", key},
                                  {"name", assignmentName(choices[key])},
                                  {"current", document.isChosen(choices[key], index, labels)}});
    }
    return people;
}

bool CorrectableTranscript::nobodyIsCurrent(int index) const
{
    return corrector_->document().isChosen(Assignment::nobody(), index);
}

bool CorrectableTranscript::isAssigned(int index) const
{
    return corrector_->hasAssignment(index);
}

void CorrectableTranscript::assign(int index, const Assignment& assignment)
{
    if (canEdit() && segmentIndex(index))
        corrector_->assign(index, assignment);
    closeChooser();
}

void CorrectableTranscript::choose(int index, int key)
{
    const QList<Assignment> choices = corrector_->document().choices();
    if (key >= 0 && key < choices.size())
        assign(index, choices[key]);
    else
        closeChooser();
}

bool CorrectableTranscript::nameAssignable(const QString& name) const
{
    return cleanedSpeakerName(name).has_value();
}

void CorrectableTranscript::chooseNew(int index, const QString& name)
{
    if (const auto cleaned = cleanedSpeakerName(name))
        assign(index, Assignment::named(*cleaned));
}

void CorrectableTranscript::chooseNobody(int index)
{
    assign(index, Assignment::nobody());
}

void CorrectableTranscript::restore(int index)
{
    if (canEdit() && segmentIndex(index))
        corrector_->unassign(index);
    closeChooser();
}

void CorrectableTranscript::openChooser(int index, bool newPerson)
{
    if (!canEdit() || !segmentIndex(index))
        return;
    choosingPerson_ = index;
    choosingNewPerson_ = newPerson;
    Q_EMIT choosingChanged();
}

void CorrectableTranscript::closeChooser()
{
    if (!choosingPerson_ && !choosingNewPerson_)
        return;
    choosingPerson_.reset();
    choosingNewPerson_ = false;
    Q_EMIT choosingChanged();
}

int CorrectableTranscript::namingVoice() const
{
    return nameForm_ ? nameForm_->voice() : -1;
}

void CorrectableTranscript::openNaming(int voice, int line)
{
    SpeakersModel* model = services_.environment.speakers;
    const CorrectionDocument& document = corrector_->document();
    const MeetingSpeakers::Voice* found = document.speakers ? document.speakers->voice(voice) : nullptr;
    if (!model || !found || !canEdit())
        return;
    closeNaming();
    // Built anew each time, from the voice's name as the meeting stores it now.
    nameForm_ = new NameVoiceForm(*model, document.files, voice, document.speakers->createdAt, found->side,
                                  document.me, cleanedSpeakerName(found->name).value_or(QString()), this);
    connect(nameForm_, &NameVoiceForm::closed, this, &CorrectableTranscript::closeNaming);
    namingLine_ = line;
    if (line < 0) {
        const CorrectionDocument::Labels heads = document.headingLabels();
        for (std::size_t at = 0; at < heads.size() && namingLine_ < 0; ++at)
            if (const auto* heading = heads[at] ? std::get_if<SpeakerLabel::Voice>(&heads[at]->value) : nullptr;
                heading && heading->number == voice)
                namingLine_ = int(at);
    }
    Q_EMIT namingChanged();
}

void CorrectableTranscript::closeNaming()
{
    if (!nameForm_)
        return;
    // A save under way goes on without the form; its result reaches the files all the same.
    nameForm_->disconnect(this);
    nameForm_->deleteLater();
    nameForm_ = nullptr;
    Q_EMIT namingChanged();
}

void CorrectableTranscript::acceptGuess(int voice, const QString& rememberedId)
{
    if (!canEdit())
        return;
    bool failed = false;
    if (SpeakersModel* model = services_.environment.speakers) {
        const CorrectionDocument& document = corrector_->document();
        const auto remembered = model->remembered().voice(rememberedId);
        const auto analysis = document.speakers ? std::optional(document.speakers->createdAt) : std::nullopt;
        failed = !remembered || !model->acceptSuggestion(*remembered, voice, document.files, analysis);
    }
    if (failed)
        acceptFailed_.insert(voice);
    else
        acceptFailed_.erase(voice);
    refreshRows();
}

} // namespace vesmar
