/*
 * Turns the recorder's state into the rows, texts and notices of the recorder page, and the page's
 * actions back into recorder calls. A change in the recorder runs refresh, which rebuilds the
 * transcript and the notices and signals each of them only when it differs from what is stored.
 * The notices pass through refreshNotices, and noteArrivals then compares their keys with the
 * previous ones to collect those that are new; takeArrivedNotices gives these out once and forgets
 * them. The setters for recorder values check the phase or the lock, write to the recorder and
 * emit nothing themselves. Most other values are read from the recorder on demand.
 */
#include "pages/recorder/RecorderPagePresenter.h"

#include "pages/shared/FinalOfferNotice.h"
#include "pages/shared/NoticeItems.h"
#include "base/Text.h"
#include "finalpass/FinalTranscriptQueue.h"

#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"
#include "meetings/MeetingTexts.h"
#include "settings/AppSettings.h"

#include <QVariantMap>

#include <cmath>
#include <limits>
#include <utility>

namespace vesmar {

namespace TranscriptFollow {

// Decides where the transcript scrolls after its size changed: no value leaves it alone, a number
// is the new offset, and infinity stands for the end. With the newest line at the top, content
// growing from 1000 to 1040 while the reader is at 300 (further down than nearEdge) gives 340, so
// the lines being read stay in place.
std::optional<double> follow(LiveTextDirection direction, const Extent& previous, const Extent& next, bool userScrolls)
{
    if (previous.content == next.content)
        return std::nullopt;
    if (direction == LiveTextDirection::newestAtTop) {
        // A reader near the top is left there and sees the new lines come in. If the width or the
        // container changed, the height may have changed through rewrapping, so the difference no
        // longer tells how far the text moved.
        if (previous.offset <= nearEdge || previous.width != next.width || previous.container != next.container)
            return std::nullopt;
        return next.offset + (next.content - previous.content);
    }
    // Judged by the previous extent, because the new content has already pushed the end away. With
    // content 1000 and container 400, an offset of 600 was at the end and is followed; an offset
    // of 200 showed only up to 600, so with a nearEdge below 400 the reader had scrolled back and
    // is left in peace.
    if (previous.content - nearEdge > previous.offset + previous.container || userScrolls)
        return std::nullopt;
    return std::numeric_limits<double>::infinity();
}

} // namespace TranscriptFollow

namespace {

using NoticeItems::button;
using NoticeItems::notice;

// There is no default case, so a compiler that checks enum switches can point out a phase added
// later. The empty string after the switch is reached only by a value outside the listed phases.
QString phaseName(RecorderPhase phase)
{
    switch (phase) {
    case RecorderPhase::idle: return QStringLiteral("idle");
    case RecorderPhase::starting: return QStringLiteral("starting");
    case RecorderPhase::recording: return QStringLiteral("recording");
    case RecorderPhase::stopping: return QStringLiteral("stopping");
    case RecorderPhase::finished: return QStringLiteral("finished");
    }
    return {};
}

QString deviceLabel(const AudioInputDevice& device)
{
    return device.isDefault ? localizedFormat("main.defaultDevice", {device.name}) : device.name;
}

} // namespace

// The folder chooser takes importRunning from the member actions_, since the parameter has been
// moved from by then. Members are initialised in the order the class declares them, so actions_
// has to stay declared before folderChooser_, and recorder_ and settings_ before whatever uses
// them.
RecorderPagePresenter::RecorderPagePresenter(Recorder& recorder, AppSettings& settings, Actions actions,
                                             FinalTranscriptQueue* finals, QObject* parent)
    : QObject(parent)
    , recorder_(recorder)
    , settings_(settings)
    , actions_(std::move(actions))
    , finals_(finals)
    , languagePicker_(
          settings, [this] { return recorder_.language(); },
          [this](TranscriptLanguage language) { recorder_.setLanguage(language); }, this)
    , finalNotice_(finals, settings, this)
    , folderChooser_(settings, recorder, actions_.importRunning, this)
{
    connect(&recorder_, &Recorder::changed, this, &RecorderPagePresenter::refresh);
    // The remembered extent was measured in the other direction. Without it the next
    // followTranscript call only takes a new measurement and moves nothing.
    connect(&settings_, &AppSettings::liveTextDirectionChanged, this, [this] {
        extent_.reset();
        Q_EMIT directionChanged();
    });
    connect(&settings_, &AppSettings::extractTemplatesChanged, this, &RecorderPagePresenter::formChanged);
    // The queue of final passes is optional; every use of finals_ in this class has to allow for
    // null.
    if (finals_)
        for (const auto signal : {&FinalTranscriptQueue::offeredChanged, &FinalTranscriptQueue::offerLostChanged})
            connect(finals_, signal, this, &RecorderPagePresenter::refreshNotices);
    // refreshNotices itself makes the final notice emit this signal, at a moment when notices_
    // still holds the old rows. The flag skips that case, and refreshNotices calls noteArrivals
    // once both parts are up to date. Changes that come from the final pass on its own are noted
    // here.
    connect(&finalNotice_, &FinalPassNotice::noticesChanged, this, [this] {
        if (!refreshing_)
            noteArrivals();
    });
    refresh();
}

// The form and indicator signals go out unconditionally because their values are computed when
// read and there is no stored copy to compare with. The transcript and the notices do have one and
// are signalled only on a difference.
void RecorderPagePresenter::refresh()
{
    Q_EMIT formChanged();
    Q_EMIT indicatorChanged();
    languagePicker_.selectionChanged();

    refreshNotices();

    const std::optional<SessionFacts> session = recorder_.session();
    // The session outlives the recording, so its presence alone does not mean that something is
    // running; the phase has to be asked as well. The volatile text below depends on this and
    // disappears once the recording is no longer busy.
    const bool running = session && isBusy(recorder_.phase());
    QVariantList rows;
    QString volatileText;
    if (session) {
        // The lines of the last recording stay until the next one replaces them.
        const QList<TranscriptLine> lines = TranscriptLine::merge(session->segments, session->gaps);
        for (int number = 0; number < lines.size(); ++number) {
            const TranscriptLine& line = lines[number];
            // The number is the position in the merged list, counted from 0 and including gaps: a
            // segment, a gap and a segment get 0, 1 and 2.
            QVariantMap row{{"number", number}};
            if (const auto* segment = std::get_if<Segment>(&line.value)) {
                row["time"] = text::timestampText(segment->start).value_or(QString());
                row["text"] = segment->text;
                row["gap"] = false;
            } else {
                const auto& gap = std::get<AudioGap>(line.value);
                row["time"] = text::timestampText(gap.start).value_or(QString());
                row["text"] = gapText(gap);
                row["gap"] = true;
            }
            rows.append(row);
        }
        if (running)
            volatileText = session->volatileText;
    }
    const bool listening = recorder_.isListening();
    QString placeholder;
    // Only an empty transcript gets a placeholder. One that is empty while neither listening nor
    // idle, for example during stopping, shows no text at all.
    if (rows.isEmpty() && volatileText.isEmpty()) {
        if (listening)
            placeholder = localizedText("transcript.listening");
        else if (recorder_.phase() == RecorderPhase::idle)
            placeholder = localizedText("transcript.empty");
    }
    // A finished recording with no text leaves no empty box under its notices.
    const bool showsTranscript = recorder_.phase() != RecorderPhase::finished || !rows.isEmpty();
    // All five values share one signal, so they are compared together and stored before it is
    // sent; a listener that reads one of them then gets the new state of all.
    if (rows != transcriptRows_ || volatileText != volatileText_ || placeholder != placeholder_
        || listening != listening_ || showsTranscript != showsTranscript_) {
        transcriptRows_ = rows;
        volatileText_ = volatileText;
        placeholder_ = placeholder;
        listening_ = listening;
        showsTranscript_ = showsTranscript;
        Q_EMIT transcriptChanged();
    }
}

void RecorderPagePresenter::refreshNotices()
{
    QVariantList notices = buildNotices();
    // The failure to open something is the presenter's own state, not the recorder's, so it is
    // added after the built notices. Its text key doubles as the notice key, which makes a
    // different failure count as a new notice.
    if (openFailure_) {
        QVariantMap failure = NoticeItems::notice("exclamationmark.triangle", "orange",
                                                  {NoticeItems::text(localizedText(*openFailure_))});
        failure.insert(QStringLiteral("key"), *openFailure_);
        notices.append(failure);
    }
    // The saved recording's pass, reported when it is done; no start is offered here. The
    // notices that come with it are told once, with the page's.
    const auto outcome = recorder_.session() ? recorder_.outcome() : std::nullopt;
    refreshing_ = true;
    finalNotice_.show(outcome ? outcome->files : std::nullopt, std::nullopt, true);
    refreshing_ = false;
    if (notices != notices_) {
        notices_ = notices;
        Q_EMIT noticesChanged();
    }
    // Runs even if notices_ stayed the same, because the final pass's rows may have changed while
    // its signal was being held back.
    noteArrivals();
}

// The keys must match notices_ followed by finalNotice_.notices() in order and number, since
// takeArrivedNotices uses a key's index to look up the row.
QStringList RecorderPagePresenter::columnKeys() const
{
    // The page's notices, then the final pass's, as the view lays them out; a final-pass
    // notice is known by its symbol, which changes with what it asks.
    QStringList keys;
    for (const QVariant& entry : notices_)
        keys.append(entry.toMap().value(QStringLiteral("key")).toString());
    for (const QVariant& entry : finalNotice_.notices())
        keys.append(QStringLiteral("finalPass.") + entry.toMap().value(QStringLiteral("symbol")).toString());
    return keys;
}

// Compares the current keys with those of the last call. If files.saved was shown and now
// files.saved and call.failed are, only call.failed becomes unseen and the signal goes out. A
// notice that leaves and later returns counts as new again, because shownKeys_ holds just the
// latest set.
void RecorderPagePresenter::noteArrivals()
{
    const QStringList keys = columnKeys();
    const QStringList before = std::exchange(shownKeys_, keys);
    bool came = false;
    for (const QString& key : keys)
        if (!before.contains(key) && !unseenKeys_.contains(key)) {
            unseenKeys_.append(key);
            came = true;
        }
    // What went before the view brought it into view is no longer to show.
    unseenKeys_.removeIf([&](const QString& key) { return !keys.contains(key); });
    if (came)
        Q_EMIT noticesArrived();
}

// Reports the range of notices that came since the last call, as indexes into the whole column,
// and which of them to bring into view: the first warning, or else the first arrival. With new
// notices at 1, 2 and 3 tinted secondary, orange and green, the result is first 1, last 3, shown
// 2.
QVariantMap RecorderPagePresenter::takeArrivedNotices()
{
    const QStringList keys = columnKeys();
    const QVariantList shown = notices_ + finalNotice_.notices();
    int first = -1;
    int last = -1;
    int warning = -1;
    for (int i = 0; i < keys.size(); ++i) {
        if (!unseenKeys_.contains(keys[i]))
            continue;
        if (first < 0)
            first = i;
        last = i;
        const QString tint = shown[i].toMap().value(QStringLiteral("tint")).toString();
        if (warning < 0 && (tint == QLatin1String("orange") || tint == QLatin1String("red")))
            warning = i;
    }
    // Taking the arrivals uses them up: a second call returns an empty map until noteArrivals
    // finds something new.
    unseenKeys_.clear();
    if (first < 0)
        return {};
    return {{"first", first}, {"last", last}, {"shown", warning >= 0 ? warning : first}};
}

QString RecorderPagePresenter::phase() const
{
    return phaseName(recorder_.phase());
}

QVariantList RecorderPagePresenter::microphones() const
{
    QVariantList items;
    const auto devices = recorder_.devices();
    // With no device there is still one row, with an empty ID, to say so. microphoneIndex answers
    // 0 in that case to point at it, and chooseMicrophone rejects it because the device list is
    // empty.
    if (devices.empty())
        items.append(QVariantMap{{"id", QString()}, {"label", localizedText("main.noInputDevice")}});
    for (const AudioInputDevice& device : devices)
        items.append(QVariantMap{{"id", device.id}, {"label", deviceLabel(device)}});
    return items;
}

int RecorderPagePresenter::microphoneIndex() const
{
    const auto devices = recorder_.devices();
    if (devices.empty())
        return 0;
    const auto selected = recorder_.selectedDeviceID();
    for (int i = 0; i < int(devices.size()); ++i)
        if (selected && devices[i].id == *selected)
            return i;
    // Nothing is selected, or the selected device is not in the list at the moment; no row is
    // marked instead of a wrong one.
    return -1;
}

void RecorderPagePresenter::chooseMicrophone(int index)
{
    const auto devices = recorder_.devices();
    // The index comes from a list the view read earlier, while the devices are fetched anew here,
    // so it is checked against the current length.
    if (busy() || index < 0 || index >= int(devices.size()))
        return;
    recorder_.setSelectedDeviceID(devices[index].id);
}

void RecorderPagePresenter::setRecordsCall(bool on)
{
    if (busy() || on == recorder_.recordsCall())
        return;
    recorder_.setRecordsCall(on);
}

// The row numbers are a contract with callSourceIndex and chooseCallSource: 0 is the whole
// computer, 1 the divider, and the apps follow from 2. Two apps therefore take rows 2 and 3.
// Without apps the divider is left out too.
QVariantList RecorderPagePresenter::callSources() const
{
    QVariantList items{QVariantMap{{"label", localizedText("record.call.wholeComputer")}, {"divider", false}}};
    const auto apps = recorder_.callApps();
    if (!apps.empty())
        items.append(QVariantMap{{"label", QString()}, {"divider", true}});
    for (const CallApp& app : apps)
        items.append(QVariantMap{{"label", app.name}, {"divider", false}});
    return items;
}

int RecorderPagePresenter::callSourceIndex() const
{
    const CallScope scope = recorder_.callScope();
    if (scope.isWholeComputer())
        return 0;
    const auto apps = recorder_.callApps();
    for (int i = 0; i < int(apps.size()); ++i)
        if (apps[i] == *scope.callApp())
            return i + 2;
    // The chosen app is not among the listed ones, so no row matches.
    return -1;
}

void RecorderPagePresenter::chooseCallSource(int index)
{
    if (busy())
        return;
    const auto apps = recorder_.callApps();
    // Row 1 is the divider and falls through both branches without effect. Row 3 means apps[1],
    // provided at least two apps are still listed.
    if (index == 0)
        recorder_.setCallScope(CallScope::wholeComputer());
    else if (index >= 2 && index - 2 < int(apps.size()))
        recorder_.setCallScope(CallScope::app(apps[index - 2]));
}

QString RecorderPagePresenter::callNote() const
{
    const CallScope scope = recorder_.callScope();
    // An app scope can remain set while call recording is off, so both are checked before the note
    // names the app.
    if (recorder_.recordsCall() && scope.callApp())
        return localizedFormat("record.call.appNote", {scope.callApp()->name});
    return localizedText("record.call.note");
}

void RecorderPagePresenter::setTitle(const QString& title)
{
    // Title, goal and extracts are guarded by detailsLocked, whereas the microphone and call
    // choices are guarded by busy; the two conditions should not be swapped.
    if (detailsLocked() || title == recorder_.title())
        return;
    recorder_.setTitle(title);
}

void RecorderPagePresenter::setGoal(const QString& goal)
{
    if (detailsLocked() || goal == recorder_.goal())
        return;
    recorder_.setGoal(goal);
}

QStringList RecorderPagePresenter::builtInExtracts()
{
    return {QStringLiteral("summary"), QStringLiteral("decisions"), QStringLiteral("tasks")};
}

QStringList RecorderPagePresenter::chosenExtractIDs() const
{
    // Only an absent choice stands for the built-in set. An empty list is a choice of its own,
    // meaning no extracts, and is returned as it is.
    return recorder_.chosenExtracts().value_or(builtInExtracts());
}

QVariantList RecorderPagePresenter::extracts() const
{
    const QStringList chosen = chosenExtractIDs();
    QVariantList items;
    // The label key is put together from the ID, so each built-in ID needs a text under
    // "extracts." plus that ID.
    for (const QString& id : builtInExtracts())
        items.append(QVariantMap{{"id", id},
                                 {"label", localizedText(QStringLiteral("extracts.") + id)},
                                 {"chosen", chosen.contains(id)}});
    for (const ExtractTemplate& extract : settings_.extractTemplates())
        items.append(QVariantMap{{"id", extract.id()}, {"label", extract.name}, {"chosen", chosen.contains(extract.id())}});
    return items;
}

// With summary and tasks chosen, adding decisions gives summary, decisions, tasks: the list is
// rebuilt in display order, not appended to. Rebuilding also drops IDs that are no longer listed,
// such as that of a removed template; taking an extract away leaves the others untouched.
void RecorderPagePresenter::setExtractChosen(const QString& id, bool chosen)
{
    if (detailsLocked())
        return;
    QStringList ids = chosenExtractIDs();
    if (chosen == ids.contains(id))
        return;
    if (chosen) {
        // Kept in the order the choice lists them, so the default set reads as the default.
        QStringList ordered;
        for (const QVariant& item : extracts()) {
            const QString itemID = item.toMap().value("id").toString();
            if (itemID == id || ids.contains(itemID))
                ordered.append(itemID);
        }
        ids = ordered;
    } else {
        ids.removeAll(id);
    }
    // A set equal to the built-in one is stored as no choice, so ticking one off and on again
    // leads back to the default state. The comparison depends on order, which is why the branch
    // above sorts.
    recorder_.setChosenExtracts(ids == builtInExtracts() ? std::nullopt : std::optional<QStringList>(ids));
}

QString RecorderPagePresenter::reminder() const
{
    return localizedText(recorder_.recordsCall() ? "record.reminderWithCall" : "record.reminder");
}

double RecorderPagePresenter::inputMeter() const
{
    const auto session = recorder_.session();
    // The session stays after the recording ends and still holds a level, so without the phase
    // check the meter could stand still at the last value instead of going to 0.
    return session && isBusy(recorder_.phase()) ? InputLevelMeter::fraction(session->inputLevel) : 0;
}

double RecorderPagePresenter::callMeter() const
{
    const auto session = recorder_.session();
    return session && isBusy(recorder_.phase()) ? InputLevelMeter::fraction(session->callLevel) : 0;
}

bool RecorderPagePresenter::showsCallMeters() const
{
    const auto session = recorder_.session();
    // Asks the session whether it records the call, not the recorder's form setting as callNote
    // and reminder do, because the meters belong to the recording that is running.
    return session && isBusy(recorder_.phase()) && session->recordsCall;
}

QString RecorderPagePresenter::callBadge() const
{
    if (!showsCallMeters())
        return {};
    const CallScope scope = recorder_.callScope();
    if (scope.callApp())
        return localizedFormat("record.callBadgeApp", {scope.callApp()->name});
    return localizedText("record.callBadge");
}

QString RecorderPagePresenter::quietText() const
{
    const auto session = recorder_.session();
    if (!session || !isBusy(recorder_.phase()))
        return {};
    // Quiet input is only a line of text on the page. The graver states Zero and NoData become
    // notices in buildNotices.
    if (const auto* quiet = std::get_if<InputState::Quiet>(&session->inputState.value))
        return localizedFormat("record.quiet", {QString::number(quiet->seconds)});
    return {};
}

bool RecorderPagePresenter::newestAtTop() const
{
    return settings_.liveTextDirection() == LiveTextDirection::newestAtTop;
}

void RecorderPagePresenter::setShowingAbout(bool showing)
{
    if (showing == showingAbout_)
        return;
    showingAbout_ = showing;
    Q_EMIT showingAboutChanged();
}

QStringList RecorderPagePresenter::aboutModel() const
{
    const MeetingRecord::Model info = recorder_.liveModelInfo();
    // The entries are told apart by position alone: name, licence, attribution.
    return {info.name, info.licence, info.attribution};
}

// The key is both the text to show and the identity of the notice. It stays through later
// refreshes until the next start, reveal or attempt to open the sound settings clears it.
void RecorderPagePresenter::openFailed(const QString& key)
{
    openFailure_ = key;
    refreshNotices();
}

void RecorderPagePresenter::start()
{
    // An old failure to open something is cleared by the attempt itself, even if the recorder
    // cannot start just now.
    if (std::exchange(openFailure_, std::nullopt))
        refreshNotices();
    if (recorder_.canStart() && actions_.start)
        actions_.start();
}

void RecorderPagePresenter::stop()
{
    // A stop during starting or stopping is ignored, as is a second click once the first has
    // changed the phase.
    if (recorder_.phase() == RecorderPhase::recording)
        recorder_.stop();
}

// Takes the action names that buildNotices puts on its buttons and menus, so a name changed there
// has to change here as well. The final pass and its offers are asked first and win if a name is
// theirs; a name known to nobody does nothing.
void RecorderPagePresenter::act(const QString& action, const QString& argument)
{
    // The final pass's own actions and the offer of an earlier run's passes.
    if (finalNotice_.handle(action, argument) || (finals_ && FinalOfferNotice::act(*finals_, action)))
        return;
    if (action == QLatin1String("download"))
        recorder_.downloadSpeechModel(false);
    else if (action == QLatin1String("downloadAgain"))
        recorder_.downloadSpeechModel(true);
    else if (action == QLatin1String("retry"))
        recorder_.prepareSpeechModel();
    else if (action == QLatin1String("cancelDownload"))
        recorder_.cancelSpeechModelDownload();
    else if (action == QLatin1String("openSoundSettings")) {
        if (actions_.openSoundSettings) {
            // Cleared without a refresh, since both outcomes below bring one. A repeated failure
            // thus puts the same key back before the notices are rebuilt, and the notice stays in
            // place without counting as new.
            openFailure_.reset();
            if (!actions_.openSoundSettings())
                openFailed(QStringLiteral("settings.openFailed"));
            else
                refreshNotices();
        }
    } else if (action == QLatin1String("chooseFolder"))
        folderChooser_.open();
    else if (action == QLatin1String("switchInput"))
        recorder_.switchInput(argument);
    else if (action == QLatin1String("dismissInputChange"))
        recorder_.dismissInputChange();
    else if (action == QLatin1String("recordNew"))
        start();
    else if (action == QLatin1String("reveal")) {
        if (actions_.revealFiles) {
            if (std::exchange(openFailure_, std::nullopt))
                refreshNotices();
            // The argument is the list of paths that buildNotices joined with line breaks. The
            // callback may run after the presenter is gone, so it holds a QPointer, which turns
            // null by then, instead of a bare this.
            actions_.revealFiles(argument.split(QLatin1Char('\n'), Qt::SkipEmptyParts), [self = QPointer(this)] {
                if (self)
                    self->openFailed(QStringLiteral("files.openFailed"));
            });
        }
    }
}

// The view reports its measurements here and gets back where to scroll; NaN means to leave the
// position alone. The new extent is stored on every call, also when nothing moves, so the next
// difference is measured from the latest layout. The first call has nothing to compare with and
// returns NaN.
double RecorderPagePresenter::followTranscript(double content, double offset, double container, double width,
                                               bool userScrolls)
{
    const TranscriptFollow::Extent next{content, offset, container, width};
    const std::optional<TranscriptFollow::Extent> previous = std::exchange(extent_, next);
    if (!previous || *previous == next)
        return std::numeric_limits<double>::quiet_NaN();
    const LiveTextDirection direction = settings_.liveTextDirection();
    return TranscriptFollow::follow(direction, *previous, next, userScrolls)
        .value_or(std::numeric_limits<double>::quiet_NaN());
}

// Builds the page's notices from the current state without changing any, in the order they appear:
// speech model, offers of earlier passes, a failed start, then either interrupted recordings or
// the facts of the session. Comparing the result and noting arrivals is left to refreshNotices.
QVariantList RecorderPagePresenter::buildNotices() const
{
    QVariantList notices;
    // Each notice under a name of its own, by which the view tells one that came from one that stays.
    const auto add = [&](const char* key, QVariantMap entry) {
        entry.insert(QStringLiteral("key"), QString::fromLatin1(key));
        notices.append(entry);
    };
    const RecorderPhase phase = recorder_.phase();
    const bool isBusyNow = isBusy(phase);
    // Tells that recording works without live text. The model notices add it only while no
    // recording is busy, when it can still help to decide about starting.
    const QVariantMap withoutLive = NoticeItems::text(localizedText("model.recordWithoutLiveText"), false, true);
    const QString sizeText = modelSizeText(recorder_.speechModelBytes());

    // The live speech model.
    const ModelState model = recorder_.modelState();
    switch (model.kind) {
    case ModelState::Kind::preparing: {
        QVariantList items{NoticeItems::text(modelStateText(model.fraction)), NoticeItems::progress(model.fraction)};
        if (!isBusyNow)
            items.append(withoutLive);
        add("model.preparing", notice("arrow.down.circle", "secondary", items));
        break;
    }
    case ModelState::Kind::notDownloaded: {
        // One key picks the text and names the notice, so a download that turns from not started
        // to refused arrives as a new notice instead of quietly changing the old one.
        const char* key = !model.problem ? "model.notDownloaded"
            : *model.problem == DownloadProblem::refused ? "model.downloadRefused"
                                                         : "final.downloadFailed";
        QVariantList items{NoticeItems::text(localizedText(key))};
        if (!isBusyNow)
            items.append(withoutLive);
        items.append(NoticeItems::buttons({button(localizedFormat("final.download", {sizeText}), "download")}));
        add(key, notice(model.problem ? "exclamationmark.triangle" : "arrow.down.circle",
                        model.problem ? "orange" : "secondary", items));
        break;
    }
    case ModelState::Kind::downloading: {
        QVariantList items = NoticeItems::downloading(model.fraction);
        if (!isBusyNow)
            items.append(withoutLive);
        items.append(NoticeItems::buttons({button(localizedText("final.cancelDownload"), "cancelDownload")}));
        add("model.downloading", notice("arrow.down.circle", "secondary", items));
        break;
    }
    case ModelState::Kind::failed: {
        QVariantList items{NoticeItems::text(localizedText("model.failed"))};
        // The second line appears only if a download problem is known as well. The two buttons
        // differ in act: downloadAgain calls downloadSpeechModel with true, while retry only
        // prepares the model again.
        if (model.problem)
            items.append(NoticeItems::text(localizedText(*model.problem == DownloadProblem::refused ? "model.downloadRefused"
                                                                                           : "model.downloadAgainFailed")));
        if (!isBusyNow)
            items.append(withoutLive);
        items.append(NoticeItems::buttons({button(localizedFormat("model.downloadAgain", {sizeText}), "downloadAgain"),
                                  button(localizedText("model.retry"), "retry")}));
        add("model.failed", notice("exclamationmark.triangle", "orange", items));
        break;
    }
    case ModelState::Kind::ready:
        break;
    }

    // Final passes an earlier run left, offered while no recording is busy.
    if (finals_ && !isBusyNow) {
        const QVariantList offers = FinalOfferNotice::notices(*finals_);
        // Offers are keyed by position: a second one beside the first becomes finalOffer.1 and
        // counts as new, while other wording at position 0 keeps its key and does not.
        for (qsizetype i = 0; i < offers.size(); ++i) {
            QVariantMap offer = offers[i].toMap();
            offer.insert(QStringLiteral("key"), QStringLiteral("finalOffer.%1").arg(i));
            notices.append(offer);
        }
    }

    // A failed start.
    if (const auto failure = recorder_.startFailure()) {
        if (failure->kind == StartFailure::Kind::permissionDenied) {
            add("start.permissionDenied", notice("mic.slash", "red",
                       {NoticeItems::text(localizedText("permission.deniedTitle"), true),
                        NoticeItems::text(localizedText("permission.deniedHow")),
                        NoticeItems::buttons({button(localizedText("permission.openSettings"), "openSoundSettings")})}));
        } else {
            QVariantList items{NoticeItems::text(startFailureText(*failure))};
            // Only these two failures concern the folder, so only they offer to choose another;
            // the rest show their text alone.
            if (failure->kind == StartFailure::Kind::folderNotWritable
                || failure->kind == StartFailure::Kind::folderUnreachable)
                items.append(NoticeItems::buttons({button(localizedText("start.chooseFolder"), "chooseFolder")}));
            add("start.failed", notice("exclamationmark.triangle", "orange", items));
        }
    }

    const std::optional<SessionFacts> session = recorder_.session();
    // Without a session only recordings finished after an interruption are reported. The early
    // return also protects everything below, which reads the session without checking it again.
    if (!session) {
        const QList<MeetingFiles> finished = recorder_.finishedInterrupted();
        if (!finished.isEmpty()) {
            QStringList paths;
            for (const MeetingFiles& files : finished)
                paths.append(files.audio());
            add("interrupted.finished", notice("checkmark.circle", "green",
                       {NoticeItems::text(interruptedFinishedText(int(finished.size()))),
                        NoticeItems::buttons({button(localizedText("files.showInFinder"), "reveal", true,
                                                     paths.join(QLatin1Char('\n')))})}));
        }
        if (recorder_.interruptedFinishFailed())
            add("interrupted.failed", notice("exclamationmark.triangle", "orange",
                       {NoticeItems::text(localizedText("interrupted.failed"))}));
        return notices;
    }

    // Shared by the notices for zero input and for no data. The microphone in use is listed but
    // disabled; if the session names no input device, every entry can be chosen.
    const auto microphoneMenu = [&] {
        QVariantList entries;
        for (const AudioInputDevice& device : recorder_.listDevices())
            entries.append(button(deviceLabel(device), "switchInput",
                                  !session->inputDevice || session->inputDevice->id != device.id, device.id));
        // A menu with nothing in it would open as an empty box.
        if (entries.isEmpty())
            entries.append(button(localizedText("recording.noMicrophoneConnected"), "switchInput", false));
        return NoticeItems::menu(localizedText("recording.changeMicrophone"), entries);
    };

    // These notices ask for something to be done during the recording, so they vanish as soon as
    // it stops. Zero and NoData exclude each other as states of one variant; a silent call and a
    // changed input can come on top of either.
    if (phase == RecorderPhase::recording) {
        if (const auto* zero = std::get_if<InputState::Zero>(&session->inputState.value))
            add("input.zero", notice("mic.slash", "orange",
                       {NoticeItems::text(localizedText("recording.zeroTitle"), true),
                        NoticeItems::text(localizedFormat("recording.zeroDetail", {QString::number(zero->seconds)})),
                        microphoneMenu()}));
        else if (std::holds_alternative<InputState::NoData>(session->inputState.value))
            add("input.noData", notice("exclamationmark.triangle", "red",
                       {NoticeItems::text(localizedText("recording.noDataTitle"), true),
                        NoticeItems::text(localizedText("recording.noDataDetail")), microphoneMenu()}));
        if (session->callSilent) {
            const CallScope scope = recorder_.callScope();
            const QString title = scope.callApp() ? localizedFormat("recording.callSilentTitleApp", {scope.callApp()->name})
                                                  : localizedText("recording.callSilentTitle");
            add("call.silent", notice("speaker.slash", "orange",
                       {NoticeItems::text(title, true),
                        NoticeItems::text(localizedFormat("recording.callSilentDetail",
                                                          {QString::number(qint64(session->callSilentSeconds))})),
                        NoticeItems::buttons({button(localizedText("permission.openSettings"), "openSoundSettings")})}));
        }
        if (session->inputChange) {
            QVariantList items{
                NoticeItems::text(localizedFormat("recording.inputChanged", {session->inputChange->lost, session->inputChange->now}))};
            // The gap is mentioned only if the change of input left one.
            if (session->inputChange->gap)
                items.append(NoticeItems::text(localizedFormat("recording.inputGap", {secondsText(*session->inputChange->gap)})));
            items.append(NoticeItems::buttons({button(localizedText("recording.dismiss"), "dismissInputChange")}));
            add("input.changed", notice("mic", "secondary", items));
        }
    }

    const std::optional<RecordingOutcome> outcome = recorder_.outcome();
    if (session->stopReason == StopReason::sleep && phase == RecorderPhase::finished && outcome && outcome->files) {
        // The end is worked out from the start and the recorded length: with a duration of 90.5
        // seconds, 90500 milliseconds are added to the start time.
        const QDateTime ended = session->startedAt.addMSecs(qint64(outcome->duration * 1000));
        add("stop.sleep", notice("moon", "orange",
                   {NoticeItems::text(sleepStopTitle(ended), true),
                    NoticeItems::text(localizedFormat("recording.sleepDetail", {text::elapsedText(clockLength(outcome->duration))})),
                    NoticeItems::buttons({button(localizedText("recording.recordNew"), "recordNew", recorder_.canStart())})}));
    }
    // From here on the notices are not tied to the recording phase, so a failure during the
    // recording is still shown after it has ended.
    if (session->callFailed && phase != RecorderPhase::idle)
        add("call.failed", notice("speaker.slash", "orange", {NoticeItems::text(localizedText("recording.callFailed"))}));
    if (session->deviceDisconnected)
        add("input.disconnected", notice("cable.connector.slash", "orange",
                   {NoticeItems::text(localizedText("recording.disconnected"))}));
    if (session->recordingError)
        add("recording.failed", notice("exclamationmark.triangle", "red",
                   {NoticeItems::text(recordingFailureText(*session->recordingError))}));
    if (session->jsonWriteError) {
        QVariantList items{NoticeItems::text(localizedText("files.jsonFailed"))};
        // The reassurance that the audio is saved would contradict a recording error, so it is
        // given only without one.
        if (!session->recordingError)
            items.append(NoticeItems::text(localizedText("files.audioSaved")));
        add("files.jsonFailed", notice("exclamationmark.triangle", "red", items));
    }
    if (session->transcriptFailure) {
        // Stopping already counts as ended for the wording, but the added lines below wait for the
        // finished phase, when there is an outcome with files to speak of.
        const bool ended = phase == RecorderPhase::finished || phase == RecorderPhase::stopping;
        QVariantList items{NoticeItems::text(liveTranscriptProblemText(*session->transcriptFailure, ended))};
        if (phase == RecorderPhase::finished && outcome && outcome->files) {
            // Pointing to the transcript in the JSON file makes sense only if that file could be
            // written, so a write error suppresses the line.
            if (const auto inJSON = transcriptInJSONText(*session->transcriptFailure); inJSON && !session->jsonWriteError)
                items.append(NoticeItems::text(*inJSON));
            // "In full" is claimed only if neither a recording error nor a lost device may have
            // cut the audio short.
            if (!session->recordingError && !session->deviceDisconnected)
                items.append(NoticeItems::text(localizedText("files.audioSavedInFull")));
        }
        add("transcript.failed", notice("text.badge.xmark", "orange", items));
    }
    if (outcome) {
        // An outcome without files means that nothing was recorded, which is reported neutrally
        // and not as an error. With files, the notice names the folder and passes the audio path
        // to the reveal action.
        if (!outcome->files)
            add("files.nothingRecorded", notice("info.circle", "secondary",
                       {NoticeItems::text(localizedText("files.nothingRecorded"))}));
        else
            add("files.saved", notice("checkmark.circle", "green",
                       {NoticeItems::text(localizedFormat("files.savedIn", {pathText(settings_.displayPath(outcome->files->folder()))})),
                        NoticeItems::buttons({button(localizedText("files.showInFinder"), "reveal", true,
                                                     outcome->files->audio())})}));
    }
    return notices;
}

} // namespace vesmar
