/*
 * Shows the list of meetings with the space their recordings take, and turns the user's selection
 * into compressing, removing or deleting. Little is cached: each read joins the library's meetings
 * with the measured space in tableRows(), and nearly every other method works from those rows. The
 * page's own state is the set of selected stems, the chosen age, the flag for finding no old
 * recordings, the flag for a failed reveal and the one open sheet. Signals from the models end in
 * changed(), which refills the row model and has the view read its values again. Actions collect
 * targets from the current rows and hand them to a sheet, whose callbacks come back here to close
 * it and clear the selection.
 */
#include "pages/recordings/RecordingsPagePresenter.h"

#include "finalpass/FinalTranscriptQueue.h"
#include "meetings/MeetingLibrary.h"
#include "pages/shared/CompressionNotice.h"
#include "pages/shared/NoticeItems.h"
#include "settings/AppSettings.h"
#include "texts/Formats.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace vesmar {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");
// This order is shared: ages() lists the names in it and setAgeIndex() takes an index into it, so
// index 0 is a week and index 2 three months.
constexpr RecordingSpace::Age kAges[] = {RecordingSpace::Age::week, RecordingSpace::Age::threeWeeks,
                                         RecordingSpace::Age::threeMonths};

} // namespace

// The selection, age and noneOld_ begin with the values in start_, which is kept because left()
// puts the same values back. finals may be null, so each use of finals_ is guarded.
RecordingsPagePresenter::RecordingsPagePresenter(RecordingsModel& recordings, MeetingLibrary& library,
                                                 AppSettings& settings, Recorder& recorder,
                                                 FinalTranscriptQueue* finals, QTimeZone zone, Actions actions,
                                                 Start start, QObject* parent)
    : QObject(parent)
    , recordings_(recordings)
    , library_(library)
    , settings_(settings)
    , recorder_(recorder)
    , finals_(finals)
    , zone_(std::move(zone))
    , actions_(std::move(actions))
    , start_(std::move(start))
    , selected_(start_.selected)
    , age_(start_.age)
    , noneOld_(start_.noneOld)
{
    // Its texts are built as they are read: a switch of the run's language has them read again.
    connect(&InterfaceTexts::instance(), &InterfaceTexts::switched, this, &RecordingsPagePresenter::changed);
    // Rows are told apart by their stem, which is also what the selection stores.
    rowModel_ = new KeyedListModel(KeyedListModel::field(QStringLiteral("stem")), this);
    // Connected before a view can connect to changed(), and Qt calls slots in the order of
    // connection, so the model already has the new rows when later listeners run.
    connect(this, &RecordingsPagePresenter::changed, this, [this] { rowModel_->setRows(rows()); });
    // These leave selected_ as it is. A stem whose row has stopped being selectable does no harm
    // there, since chosen() tests selectable again on each read.
    for (const auto signal : {&RecordingsModel::spaceChanged, &RecordingsModel::measureFailedChanged,
                              &RecordingsModel::compressingChanged, &RecordingsModel::progressChanged,
                              &RecordingsModel::queuedChanged, &RecordingsModel::removalOutcomeChanged,
                              &RecordingsModel::compressionOutcomeChanged, &RecordingsModel::deletingChanged,
                              &RecordingsModel::deletableChanged})
        connect(&recordings_, signal, this, &RecordingsPagePresenter::changed);
    // The selection is pruned before changed() goes out, so that listeners never read stems this
    // change made unselectable.
    connect(&recordings_, &RecordingsModel::changesChanged, this, [this] {
        pruneSelection();
        Q_EMIT changed();
    });
    // Only the meetings that were really deleted leave the selection; those that failed stay
    // selected at this point.
    connect(&recordings_, &RecordingsModel::deletionOutcomeChanged, this, [this] {
        if (const auto& outcome = recordings_.deletionOutcome())
            for (const MeetingFiles& files : outcome->deleted)
                selected_.remove(files.stem());
        Q_EMIT changed();
    });
    connect(&library_, &MeetingLibrary::contentsChanged, this, &RecordingsPagePresenter::changed);
    connect(&recorder_, &Recorder::phaseChanged, this, &RecordingsPagePresenter::changed);
    if (finals_)
        connect(finals_, &FinalTranscriptQueue::passesChanged, this, &RecordingsPagePresenter::changed);
    // No changed() has been emitted yet, so the model needs this first fill.
    rowModel_->setRows(rows());
}

// The first match wins, from the most immediate activity to the meeting's stored state: recording,
// compressing, queued, final pass, then the summary. A meeting that is queued for compression and
// was also interrupted therefore reads as queued. An empty text means there is nothing to report.
QString RecordingsPagePresenter::stateText(const MeetingSummary& meeting) const
{
    if (recorder_.isRecording(meeting.files))
        return localizedText(QStringLiteral("space.state.recording"));
    if (recordings_.compressing() && *recordings_.compressing() == meeting.files)
        return localizedFormat(QStringLiteral("space.state.compressing"), percentText(recordings_.progress()));
    if (recordings_.isQueuedForCompression(meeting.files))
        return localizedText(QStringLiteral("space.state.queued"));
    if (finals_) {
        if (finals_->usesFiles(meeting.files))
            return localizedText(QStringLiteral("space.state.transcribing"));
        // A pass waiting for a model or for consent also counts as in progress, so both are tested
        // before the general transcribing text.
        if (const auto pass = finals_->pass(meeting.files); pass && pass->state.inProgress()) {
            // Said as the sidebar says it: such a pass is not transcribing yet.
            if (pass->state.is<FinalPassState::NeedsModel>())
                return localizedText(QStringLiteral("row.finalNeedsModel"));
            if (pass->state.is<FinalPassState::NeedsConsent>())
                return localizedText(QStringLiteral("row.finalNeedsConsent"));
            return localizedText(QStringLiteral("space.state.transcribing"));
        }
    }
    switch (meeting.state) {
    case MeetingSummary::State::finished:
    // Saved once the recorder no longer runs it: the list has not read its JSON yet.
    case MeetingSummary::State::recording: return {};
    case MeetingSummary::State::interrupted: return localizedText(QStringLiteral("row.interrupted"));
    case MeetingSummary::State::incomplete: return localizedText(QStringLiteral("row.incomplete"));
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new state is not handled.
    return {};
}

// Gives one row per meeting of the library, in the library's order. A measured item without a
// meeting gets no row, and a meeting without an item gets a row whose item is empty, as all do
// before the first measurement.
QList<RecordingsPagePresenter::Row> RecordingsPagePresenter::tableRows() const
{
    QHash<QString, const RecordingSpace::Item*> items;
    if (recordings_.space())
        for (const RecordingSpace::Item& item : recordings_.space()->items)
            if (!items.contains(item.files.stem())) // the first of a stem wins
                items.insert(item.files.stem(), &item);
    QList<Row> rows;
    for (const MeetingSummary& meeting : library_.meetings()) {
        Row row{.meeting = meeting};
        // The hash holds only pointers into the measured space, so the item is copied and the row
        // can outlive it.
        if (const RecordingSpace::Item* item = items.value(meeting.files.stem()))
            row.item = *item;
        // Selecting follows whether the meeting can be deleted, which needs no measured item. A
        // row can thus be selectable while its recording cannot be compressed or removed.
        row.selectable = recordings_.isDeletable(meeting.files);
        // True only when row.item is set. canCompressAll() and compressAll() rely on this and read
        // row.item without a check of their own, so the test for the item must stay part of it.
        row.recordingChanges = row.item && row.item->isSelectable && !recordings_.isBusy(meeting.files);
        row.state = stateText(meeting);
        rows.append(row);
    }
    return rows;
}

QString RecordingsPagePresenter::detailText(const Row& row) const
{
    const MeetingSummary& meeting = row.meeting;
    QStringList parts;
    parts.append(meeting.title ? dayMonthText(meeting.startedAt, zone_) + QStringLiteral(", ") + timeText(meeting.startedAt, zone_)
                               : localizedText(QStringLiteral("row.untitled")));
    // The meeting's own duration comes first, then the measured one; when neither is known, the
    // part is left out rather than shown as zero.
    if (const auto duration = meeting.duration ? meeting.duration : row.item ? row.item->duration : std::nullopt)
        parts.append(lengthText(*duration));
    if (meeting.language)
        parts.append(languageNameText(*meeting.language));
    if (meeting.madeOffMac)
        parts.append(localizedText(QStringLiteral("row.offMac")));
    return parts.join(kSeparator);
}

// Gives one to three lines. With no measurement and a failed attempt there is only the unmeasured
// text. With no measurement and no failure the summary shows zero bytes. With an earlier
// measurement and a failed new one the old numbers stay, followed by the orange stale line.
QVariantList RecordingsPagePresenter::summary() const
{
    const auto& space = recordings_.space();
    if (!space && recordings_.measureFailed())
        return {QVariantMap{{"text", localizedText(QStringLiteral("space.unmeasured"))}, {"style", QString()}}};
    QVariantList lines;
    lines.append(QVariantMap{
        {"text", localizedFormat(QStringLiteral("space.summary"),
                                 {pathText(settings_.displayPath(settings_.meetingsFolder())), plainNumber(library_.meetings().size()),
                                  byteCountText(space ? space->totalAudioBytes() : 0),
                                  byteCountText(space ? space->totalTextBytes() : 0)})},
        {"style", QString()}});
    if (space && space->estimatedSavedBytes() > 0)
        lines.append(QVariantMap{{"text", localizedFormat(QStringLiteral("space.saving"), byteCountText(space->estimatedSavedBytes()))},
                                 {"style", QStringLiteral("secondary")}});
    if (recordings_.measureFailed())
        lines.append(QVariantMap{{"text", localizedText(QStringLiteral("space.stale"))}, {"style", QStringLiteral("orange")}});
    return lines;
}

QVariantList RecordingsPagePresenter::rows() const
{
    QVariantList list;
    for (const Row& row : tableRows()) {
        // A meeting that has not been measured reads like one whose audio is missing: secondary
        // format text, and a dash for the size, as for any size below one byte.
        const RecordingSpace::Audio audio = row.item ? row.item->audio : RecordingSpace::Audio::missing;
        list.append(QVariantMap{
            {"stem", row.meeting.files.stem()},
            {"name", AudioTarget::make(row.meeting, row.item ? &*row.item : nullptr, zone_).name},
            {"detail", detailText(row)},
            {"format", audioFormatText(audio)},
            {"formatSecondary", audio == RecordingSpace::Audio::removed || audio == RecordingSpace::Audio::missing},
            {"size", row.item && row.item->audioBytes >= 1 ? byteCountText(row.item->audioBytes) : QStringLiteral("\u2014")},
            {"state", row.state},
            {"selectable", row.selectable},
            {"selected", selected_.contains(row.meeting.files.stem())},
        });
    }
    return list;
}

// The index counts all rows, selectable or not, so it matches the places in rows(); -1 means that
// no selected stem is in the table.
int RecordingsPagePresenter::firstSelectedRow() const
{
    const QList<Row> table = tableRows();
    for (int index = 0; index < table.size(); ++index)
        if (selected_.contains(table[index].meeting.files.stem()))
            return index;
    return -1;
}

// Rows that cannot be selected do not count: with three rows, two of them selectable and both
// selected, this is true. Without any selectable row it is false, so an empty table does not read
// as fully selected.
bool RecordingsPagePresenter::allSelected() const
{
    bool any = false;
    for (const Row& row : tableRows()) {
        if (!row.selectable)
            continue;
        any = true;
        if (!selected_.contains(row.meeting.files.stem()))
            return false;
    }
    return any;
}

bool RecordingsPagePresenter::canSelectAll() const
{
    const QList<Row> all = tableRows();
    return std::any_of(all.begin(), all.end(), [](const Row& row) { return row.selectable; });
}

void RecordingsPagePresenter::toggleAll()
{
    if (allSelected()) {
        selected_.clear();
    } else {
        // Cleared first, so that stems of rows that are gone or no longer selectable do not stay
        // in the set beside the new ones.
        selected_.clear();
        for (const Row& row : tableRows())
            if (row.selectable)
                selected_.insert(row.meeting.files.stem());
    }
    Q_EMIT changed();
}

// Returns without a signal when nothing changes, so a view that writes back the value it just read
// starts no new round of updates. Whether the stem is selectable is not tested here; chosen() does
// that.
void RecordingsPagePresenter::setSelected(const QString& stem, bool on)
{
    if (on == selected_.contains(stem))
        return;
    if (on)
        selected_.insert(stem);
    else
        selected_.remove(stem);
    Q_EMIT changed();
}

// Rebuilds the set from the current rows, dropping stems that left the table or can no longer be
// selected. It emits nothing; the caller has to emit changed() afterwards.
void RecordingsPagePresenter::pruneSelection()
{
    QSet<QString> keep;
    for (const Row& row : tableRows())
        if (row.selectable && selected_.contains(row.meeting.files.stem()))
            keep.insert(row.meeting.files.stem());
    selected_ = keep;
}

QStringList RecordingsPagePresenter::ages() const
{
    QStringList names;
    for (RecordingSpace::Age age : kAges)
        names.append(ageName(age));
    return names;
}

// An index outside 0 to 2 or the age already chosen is ignored. A new age also takes away the
// notice that nothing was old enough, since that answer was for the previous age.
void RecordingsPagePresenter::setAgeIndex(int index)
{
    if (index < 0 || index >= int(std::size(kAges)) || kAges[index] == age_)
        return;
    age_ = kAges[index];
    noneOld_ = false;
    Q_EMIT changed();
}

// What the selection means for every action: selected stems that are still in the table and still
// selectable, in table order.
QList<RecordingsPagePresenter::Row> RecordingsPagePresenter::chosen() const
{
    QList<Row> list;
    for (const Row& row : tableRows())
        if (row.selectable && selected_.contains(row.meeting.files.stem()))
            list.append(row);
    return list;
}

// Narrower than chosen(): rows whose recording cannot change now are dropped. Of five chosen rows
// with two busy, three become targets.
QList<AudioTarget> RecordingsPagePresenter::targets(const QList<Row>& rows) const
{
    QList<AudioTarget> list;
    for (const Row& row : rows)
        if (row.recordingChanges)
            list.append(AudioTarget::make(row.meeting, row.item ? &*row.item : nullptr, zone_));
    return list;
}

// The count and the first size cover all chosen rows, while the saved and freed sizes cover only
// those whose recording can change. With two changeable rows of 10 and 20 MB and a busy one of 30
// MB, the text says three meetings and 60 MB, but the saved and freed sizes leave the busy one
// out.
QString RecordingsPagePresenter::selectionText() const
{
    const QList<Row> rows = chosen();
    std::int64_t bytes = 0, saved = 0, freed = 0;
    for (const Row& row : rows) {
        if (row.item)
            bytes += row.item->audioBytes;
        if (row.recordingChanges && row.item)
            saved += row.item->estimatedSavedBytes();
    }
    for (const AudioTarget& target : targets(rows))
        freed += target.bytes;
    return localizedFormat(QStringLiteral("space.selection"),
                           {plainNumber(rows.size()), byteCountText(bytes), byteCountText(saved), byteCountText(freed)});
}

// One compressible target is enough. compressSelection() then passes on all targets of the
// selection, whereas compressAll() picks only compressible rows.
bool RecordingsPagePresenter::canCompressSelection() const
{
    const QList<AudioTarget> list = targets(chosen());
    return std::any_of(list.begin(), list.end(), [](const AudioTarget& t) { return t.isCompressible; });
}

bool RecordingsPagePresenter::canRemoveSelection() const
{
    return !targets(chosen()).isEmpty();
}

bool RecordingsPagePresenter::canCompressAll() const
{
    const QList<Row> all = tableRows();
    return std::any_of(all.begin(), all.end(), [](const Row& row) { return row.recordingChanges && row.item->isCompressible; });
}

void RecordingsPagePresenter::compressAll()
{
    QList<Row> rows;
    for (const Row& row : tableRows())
        if (row.recordingChanges && row.item->isCompressible)
            rows.append(row);
    if (!rows.isEmpty())
        openAudioSheet({AudioAction::Kind::compress, targets(rows)});
}

// Works on the whole table, not on the selection. The clock can be supplied through actions_.now,
// and the time is moved to the page's zone before the cutoff is worked out from it. A meeting that
// started exactly at the cutoff is not old.
void RecordingsPagePresenter::removeOld()
{
    const QDateTime now = actions_.now ? actions_.now() : QDateTime::currentDateTimeUtc();
    const QDateTime cutoff = RecordingSpace::cutoff(age_, now.toTimeZone(zone_));
    QList<Row> old;
    for (const Row& row : tableRows())
        if (row.recordingChanges && row.meeting.startedAt < cutoff)
            old.append(row);
    // Set on each try, so a successful one also clears the notice of an earlier one. changed()
    // follows before the sheet opens, as openAudioSheet() emits only sheetsChanged() itself.
    noneOld_ = old.isEmpty();
    Q_EMIT changed();
    if (!old.isEmpty())
        openAudioSheet({AudioAction::Kind::remove, targets(old)});
}

void RecordingsPagePresenter::compressSelection()
{
    if (canCompressSelection())
        openAudioSheet({AudioAction::Kind::compress, targets(chosen())});
}

void RecordingsPagePresenter::removeSelection()
{
    if (canRemoveSelection())
        openAudioSheet({AudioAction::Kind::remove, targets(chosen())});
}

// At most one sheet of either kind is open; a request made meanwhile is dropped without a signal.
// The sheet is a child of the presenter, so it cannot outlive it.
void RecordingsPagePresenter::openAudioSheet(AudioAction action)
{
    if (audioSheet_ || deleteSheet_)
        return;
    audioSheet_ = new AudioActionSheet(
        std::move(action), recordings_,
        [this](const AudioAction& next) {
            // The sheet that asked goes once its call has returned; the new one takes its place.
            closeAudioSheet(false);
            // Works only because the close above has already set audioSheet_ to null; otherwise
            // the guard at the top would drop the new action.
            openAudioSheet(next);
        },
        [this] { closeAudioSheet(true); }, this);
    Q_EMIT sheetsChanged();
}

// Does nothing without an open sheet, so left() can call it at any time.
void RecordingsPagePresenter::closeAudioSheet(bool clearSelection)
{
    if (!audioSheet_)
        return;
    // Deletion waits for the event loop because the sheet's own callbacks lead here; deleting at
    // once would destroy the object whose code is still running. The pointer is cleared right
    // away, so listeners to sheetsChanged() find no sheet.
    audioSheet_->deleteLater();
    audioSheet_ = nullptr;
    if (clearSelection)
        selected_.clear();
    Q_EMIT sheetsChanged();
    Q_EMIT changed();
}

// Uses all chosen rows instead of targets(), because a meeting can be deleted even when its
// recording cannot be compressed or removed.
void RecordingsPagePresenter::deleteSelection()
{
    const QList<Row> rows = chosen();
    if (rows.isEmpty() || audioSheet_ || deleteSheet_)
        return;
    MeetingDeletionRequest request;
    // Marks the deletion as asked for on this page; notices() shows only outcomes with this place.
    request.place = RecordingsModel::DeletionOutcome::Place::recordings;
    for (const Row& row : rows)
        request.targets.append(DeletionTarget::make(
            row.meeting.files, AudioTarget::make(row.meeting, nullptr, zone_).name, recordings_));
    deleteSheet_ = new DeleteMeetingsSheet(
        std::move(request), recordings_,
        [this](const std::optional<RecordingsModel::DeletionOutcome>& outcome) {
            // Called from the sheet itself: it goes once its call has returned.
            deleteSheet_->deleteLater();
            deleteSheet_ = nullptr;
            // Without an outcome the selection stays as it was, ready for another try.
            if (outcome)
                selected_.clear();
            Q_EMIT sheetsChanged();
            Q_EMIT changed();
        },
        false, this);
    Q_EMIT sheetsChanged();
}

// Puts the page back to its starting state. The sheets go first, then the starting selection
// returns, which need not be empty.
void RecordingsPagePresenter::left()
{
    closeAudioSheet(false);
    if (deleteSheet_) {
        // A deletion under way runs to its end; its outcome shows on the page.
        deleteSheet_->deleteLater();
        deleteSheet_ = nullptr;
        Q_EMIT sheetsChanged();
    }
    selected_ = start_.selected;
    age_ = start_.age;
    noneOld_ = start_.noneOld;
    Q_EMIT changed();
}

// Falls back to the stem when the library does not list the meeting, so a notice about a meeting
// that has gone still has a name to show.
QString RecordingsPagePresenter::meetingName(const MeetingFiles& files) const
{
    for (const MeetingSummary& meeting : library_.meetings())
        if (meeting.files == files)
            return AudioTarget::make(meeting, nullptr, zone_).name;
    return files.stem();
}

// Gives an empty map when nothing was done, failed or cancelled; notices() tests for that and adds
// no notice. Otherwise one notice gathers up to six texts, in the order done, cancelled, changed
// in part, unchanged.
QVariantMap RecordingsPagePresenter::outcomeNotice(const RecordingsModel::Outcome& outcome) const
{
    if (outcome.done + outcome.failedCount() + outcome.cancelled <= 0)
        return {};
    QVariantList items;
    if (outcome.done >= 1)
        items.append(NoticeItems::text(localizedFormat(outcome.kind == RecordingsModel::Outcome::Kind::compressed
                                                           ? QStringLiteral("space.compressed")
                                                           : QStringLiteral("space.removed"),
                                                       {plainNumber(outcome.done), byteCountText(outcome.bytes)})));
    if (outcome.cancelled >= 1)
        items.append(NoticeItems::text(localizedFormat(QStringLiteral("space.cancelled"), plainNumber(outcome.cancelled))));
    if (const auto partial = outcome.changedInPart(); !partial.isEmpty()) {
        std::int64_t bytes = 0;
        QStringList stayed;
        // Sizes and names of kept tracks are added up over all partial failures. The failure text
        // below stands in only when no tracks are named, and then comes from the first failure
        // alone.
        for (const auto& failed : partial) {
            bytes += failed.bytes;
            stayed += failed.stayed;
        }
        items.append(NoticeItems::text(partlyRemovedText(partial.size(), bytes)));
        // What stayed behind, rather than a failure that reads as if nothing went.
        items.append(NoticeItems::text(stayed.isEmpty() ? audioFailureText(partial.first().failure) : stayedTracksText(stayed),
                                       false, true));
    }
    if (const auto full = outcome.unchanged(); !full.isEmpty()) {
        // Names the first meeting and passes the number of the others: with three unchanged
        // meetings that is the first one's name and 2. The reason below is the first one's as
        // well.
        items.append(NoticeItems::text(spaceFailureText(meetingName(full.first().files), full.size() - 1)));
        items.append(NoticeItems::text(audioFailureText(full.first().failure), false, true));
    }
    // Any failure turns the whole notice orange, even when other recordings succeeded; cancelled
    // ones alone do not.
    const bool warns = !outcome.failures.isEmpty();
    return NoticeItems::notice(warns ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark.circle"),
                               warns ? QStringLiteral("orange") : QStringLiteral("green"), items);
}

QVariantList RecordingsPagePresenter::notices() const
{
    QVariantList notices;
    if (noneOld_)
        notices.append(NoticeItems::notice(QStringLiteral("info.circle"), QStringLiteral("secondary"),
                                           {NoticeItems::text(localizedText(QStringLiteral("space.noneOld")))}));
    if (const auto& removal = recordings_.removalOutcome())
        if (const QVariantMap notice = outcomeNotice(*removal); !notice.isEmpty())
            notices.append(notice);
    if (const auto& deletion = recordings_.deletionOutcome();
        deletion && deletion->place == RecordingsModel::DeletionOutcome::Place::recordings)
        notices.append(
            deletionNotice(*deletion, [this](const MeetingFiles& files) { return meetingName(files); }, settings_, false));
    // Progress takes the place of the last compression outcome, so an earlier result does not
    // stand beside a run under way.
    if (recordings_.compressing()) {
        notices.append(CompressionNotice::notice(recordings_, [this](const MeetingFiles& files) { return meetingName(files); }));
    } else if (const auto& compression = recordings_.compressionOutcome()) {
        if (const QVariantMap notice = outcomeNotice(*compression); !notice.isEmpty())
            notices.append(notice);
    }
    if (revealFailed_)
        notices.append(NoticeItems::revealFailedNotice());
    return notices;
}

// The compression notice gets the action first, and one it handles goes no further. For reveal,
// the argument is a list of files separated by line breaks, with empty parts skipped. Other names
// do nothing.
void RecordingsPagePresenter::act(const QString& action, const QString& argument)
{
    if (CompressionNotice::act(recordings_, action))
        return;
    if (action == QLatin1String("reveal"))
        revealNotingFailure(actions_.revealFiles, argument.split(QLatin1Char('\n'), Qt::SkipEmptyParts), this,
                            revealFailed_, [this] { Q_EMIT changed(); });
}

} // namespace vesmar
