/*
 * Turns the state of a meeting's extracts pass into a list of notices and routes the clicks on
 * their buttons back to the queue. The pass is looked up in the queue by the meeting's files on
 * every rebuild, so no copy of it is kept between calls. Signals from the queue, the settings and
 * the interface texts all lead to refresh(), which calls build() and announces the list only when
 * it differs. Clicks come in through handle() with an action name and an argument. Sending a
 * transcript takes two steps: the review button opens the warning sheet, and the sheet's
 * confirmation gives the consent.
 */
#include "pages/meeting/extracts/ExtractsPassNotice.h"

#include "extracts/ExtractsQueue.h"
#include "pages/meeting/extracts/ExtractsModelOptions.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "pages/shared/ExtractsModelNotice.h"
#include "pages/shared/NoticeItems.h"
#include "settings/AppSettings.h"
#include "texts/ExtractsMessages.h"
#include "texts/Formats.h"
#include "texts/ModelMessages.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

namespace vesmar {

using NoticeItems::button;
using NoticeItems::buttons;
using NoticeItems::notice;
using NoticeItems::progress;
using NoticeItems::text;

namespace ExtractsNotices {

QVariantMap notWrittenNotice(const ExtractNotWritten& entry)
{
    return notice("exclamationmark.triangle", "orange",
                  {text(localizedFormat("extracts.notWritten",
                                        {extractName(entry.definition), extractsFailureText(entry.failure)}))});
}

// The dismiss action is not among those handle() knows, so whoever places this notice has to act
// on it.
QVariantMap refusedChangeNotice(const RefusedChange& change, const QString& extractName)
{
    QVariantList items{text(extractsSaveFailureText(change))};
    // Both an absent list and an empty one skip the block, leaving just the failure text and the
    // dismiss button.
    if (change.lines && !change.lines->isEmpty()) {
        items.append(text(localizedFormat("extracts.refusedLines", {extractName}), false, true));
        QStringList lines;
        for (const ExtractLine& line : *change.lines)
            lines.append(QStringLiteral("- ") + line.text);
        // All lines go into a single selectable item, so they can be selected together; lines A
        // and B become "- A" and "- B" on two rows.
        items.append(QVariantMap{{"kind", "selectable"}, {"text", lines.join(QLatin1Char('\n'))}});
    }
    items.append(buttons({button(localizedText("recording.dismiss"), QStringLiteral("extractsDismissRefused"))}));
    return notice("exclamationmark.triangle", "orange", items);
}

} // namespace ExtractsNotices

// The queue and the settings are used by reference and must outlive this object. Nothing is built
// here: the first list comes with show() or the first signal.
ExtractsPassNotice::ExtractsPassNotice(ExtractsQueue& queue, AppSettings& settings, PageEnvironment environment,
                                       std::function<void(const QString&)> onProblem, QObject* parent)
    : QObject(parent)
    , queue_(queue)
    , settings_(settings)
    , environment_(std::move(environment))
    , onProblem_(std::move(onProblem))
    , sendWarning_([this](const SendWarningSheet::Pending& pending, bool dontAskAgain) { send(pending, dontAskAgain); },
                   this)
{
    // Its texts are built here: they follow a switch of the run's language at once.
    connect(&InterfaceTexts::instance(), &InterfaceTexts::switched, this, &ExtractsPassNotice::refresh);
    // The braced list has one element type, so a signal added here needs the same signature as the
    // others.
    for (const auto signal : {&ExtractsQueue::passesChanged, &ExtractsQueue::modelDownloadChanged,
                              &ExtractsQueue::modelBrokenChanged, &ExtractsQueue::modelGenerationChanged})
        connect(&queue_, signal, this, &ExtractsPassNotice::refresh);
    // The model menu is built from the settings, so a change there can alter the entries even when
    // the pass stands still.
    connect(&settings_, &AppSettings::modelChoicesChanged, this, &ExtractsPassNotice::refresh);
    connect(&settings_, &AppSettings::offlineModeChanged, this, &ExtractsPassNotice::refresh);
    connect(&settings_, &AppSettings::interfaceLanguageChanged, this, &ExtractsPassNotice::refresh);
}

// Without files the notices are emptied and an open send warning is closed.
void ExtractsPassNotice::show(std::optional<MeetingFiles> files)
{
    files_ = std::move(files);
    refresh();
}

void ExtractsPassNotice::refresh()
{
    // The warning hangs on the notice of a pass that waits for consent: it goes with it.
    if (const auto& pending = sendWarning_.pending()) {
        // The warning stays open only while the same pass still waits: a pass that is gone, has
        // another id or has moved on to another state closes it.
        const auto pass = files_ ? queue_.pass(*files_) : std::nullopt;
        if (!pass || pass->id() != pending->id || !pass->state.is<ExtractsPassState::NeedsConsent>())
            sendWarning_.close();
    }
    QVariantList notices = build();
    if (notices != notices_) {
        notices_ = std::move(notices);
        Q_EMIT noticesChanged();
    }
}

// The notice for the state comes first, then the notes on skipped, left out and unwritten
// extracts. A state that matches no branch adds no notice of its own, but the notes can still
// appear.
QVariantList ExtractsPassNotice::build() const
{
    if (!files_)
        return {};
    const std::optional<ExtractsQueue::Pass> pass = queue_.pass(*files_);
    if (!pass)
        return {};
    const ExtractsJob& job = pass->job;
    // The id travels with the buttons as their argument, so that a click names the pass it was
    // drawn for.
    const QString id = pass->id();
    const QVariantMap title = text(extractsPassTitle(job), true);
    const QVariantMap cancel = button(localizedText("extracts.cancel"), QStringLiteral("extractsCancel"), true, id);
    const QVariantMap retry = button(localizedText("model.retry"), QStringLiteral("extractsRetry"), true, id);
    // Leaves out the job's own model, as retry covers that one; unavailable models are listed but
    // disabled. The argument of these entries is the model option's id, not the pass id.
    const auto useModel = [&] {
        QVariantList entries;
        for (const ExtractsModelOption& option : ExtractsModelOption::options(settings_))
            if (!(option.model == job.model()))
                entries.append(button(option.name, QStringLiteral("extractsUseModel"), !option.unavailable, option.id()));
        return NoticeItems::menu(localizedText("extracts.useModel"), entries);
    };

    QVariantList notices;
    const ExtractsPassState& state = pass->state;
    if (const auto* running = std::get_if<ExtractsPassState::Running>(&state.value)) {
        const ExtractsProgress& p = running->progress;
        double part = 0;
        if (p.step) {
            // Parts are counted from 1 and only finished ones count. In part 3 of 4 the share is
            // 0.9 * 2 / 4 = 0.45; any other step stands at 0.9, and no step yet at 0.
            if (const auto* inPart = std::get_if<ExtractWriter::Step::Part>(&p.step->value))
                part = 0.9 * double(inPart->index - 1) / double(std::max<std::int64_t>(inPart->count, 1));
            else
                part = 0.9;
        }
        // The share is spread over all extracts of the pass: the first of two at 0.45 shows (0 +
        // 0.45) / 2 = 0.225. The lower bound of 1 avoids a division by zero.
        const double count = double(std::max<std::int64_t>(p.count, 1));
        notices.append(notice("text.append", "accent",
                              {QVariantMap{{"kind", "header"}, {"title", title.value("text")},
                                           {"detail", extractsProgressText(p)}},
                               progress((double(p.index - 1) + part) / count), buttons({cancel})}));
    } else if (state.is<ExtractsPassState::Waiting>()) {
        notices.append(notice("clock", "secondary",
                              {title, text(localizedText("extracts.waiting"), false, true), buttons({cancel})}));
    } else if (state.is<ExtractsPassState::WaitsForRecording>()) {
        notices.append(notice("record.circle", "secondary",
                              {title, text(localizedText("extracts.waitRecording"), false, true), buttons({cancel})}));
    } else if (state.is<ExtractsPassState::NeedsModel>()) {
        QVariantList items{title, text(localizedFormat("extracts.needsModel", {BuiltInExtractsModel::name}))};
        items += ExtractsModelNotice::downloadControl(queue_);
        // The model menu stands in the row of buttons, first.
        items.append(buttons({useModel(),
                              button(localizedText("extracts.openModels"), QStringLiteral("extractsOpenModels")), cancel}));
        notices.append(notice("cpu", "orange", items));
    } else if (state.is<ExtractsPassState::NeedsConsent>()) {
        notices.append(notice(
            "exclamationmark.shield", "orange",
            {title, text(localizedText("extracts.needConsent")),
             buttons({button(localizedText("extracts.reviewSend"), QStringLiteral("extractsReviewSend"), true, id),
                      cancel})}));
    } else if (const auto* failed = std::get_if<ExtractsPassState::Failed>(&state.value);
               failed && failed->failure.kind == ExtractsFailure::Kind::noTranscript) {
        // Trying again, with this model or another, finds no more words.
        notices.append(notice("exclamationmark.triangle", "orange", {title, text(extractsFailureText(failed->failure))}));
    } else if (failed) {
        // The pointer from the previous condition is still in scope here, so this branch takes
        // every failure except a missing transcript.
        QVariantList items{title, text(extractsFailureText(failed->failure))};
        const bool broken = failed->failure.kind == ExtractsFailure::Kind::modelBroken;
        // Separates a model that is present with no download on record from one still to be
        // fetched. The first gets a redownload button while the queue reports it broken, the
        // second the download control, never both.
        const bool soundState = !queue_.modelDownload() && queue_.builtInModelPresent();
        if (broken && !soundState)
            items += ExtractsModelNotice::downloadControl(queue_);
        QVariantList row;
        if (broken && queue_.modelBroken() && soundState)
            row.append(ExtractsModelNotice::redownloadButton(queue_));
        row.append(retry);
        // The model menu stands in the row of buttons, last.
        row.append(useModel());
        items.append(buttons(row));
        notices.append(notice("exclamationmark.triangle", "orange", items));
    } else if (state.is<ExtractsPassState::Cancelled>() && queue_.isInterrupted(job.files())) {
        // Cut short by the end of an earlier run, not by the person.
        notices.append(notice("stop.circle", "secondary",
                              {title, text(localizedText("extracts.interrupted")),
                               buttons({button(localizedText("extracts.finishRest"), QStringLiteral("extractsRetry"), true, id)})}));
    } else if (state.is<ExtractsPassState::Cancelled>()) {
        // The interrupted case has to be tested before this one, since it is a cancelled pass too.
        notices.append(notice("stop.circle", "secondary",
                              {title, text(localizedText("extracts.cancelled")), buttons({retry})}));
    }

    // Known from the job itself, so it shows in every state, not just at the end.
    if (!job.skippedTemplates().isEmpty())
        notices.append(notice("info.circle", "secondary", {text(templatesSkippedText(job.skippedTemplates()))}));
    if (state.isEnded()) {
        if (!pass->leftOut.isEmpty())
            notices.append(notice("info.circle", "secondary",
                                  {text(localizedFormat("extracts.leftOut", {extractNamesText(pass->leftOut)}))}));
        for (const ExtractNotWritten& entry : pass->notWritten)
            notices.append(ExtractsNotices::notWrittenNotice(entry));
    }
    return notices;
}

// Returns whether the action belongs to this notice, not whether it had an effect: a click on an
// outdated button still gives true. False leaves the action to the caller.
bool ExtractsPassNotice::handle(const QString& action, const QString& argument)
{
    if (ExtractsModelNotice::actOnDownload(queue_, action))
        return true;
    const auto pass = files_ ? queue_.pass(*files_) : std::nullopt;
    if (action == QLatin1String("extractsCancel")) {
        queue_.cancel(argument);
    } else if (action == QLatin1String("extractsRetry")) {
        // A click meant for an earlier pass is dropped silently; a problem is reported only when
        // the queue turns the job down.
        if (pass && pass->id() == argument && !queue_.enqueue(pass->job) && onProblem_)
            onProblem_(localizedText("extracts.notQueued"));
    } else if (action == QLatin1String("extractsUseModel")) {
        // The options are read afresh, so a model that has vanished or become unavailable since
        // the menu was drawn is ignored.
        const auto option = ExtractsModelOption::find(ExtractsModelOption::options(settings_), argument);
        if (pass && option && !option->unavailable && !queue_.retry(pass->id(), option->model) && onProblem_)
            onProblem_(localizedText("extracts.notQueued"));
    } else if (action == QLatin1String("extractsOpenModels")) {
        // The pane is chosen before the settings open, so that they come up on the models.
        if (environment_.settingsPane)
            environment_.settingsPane->select(SettingsPaneSelection::Pane::models);
        if (environment_.openSettings)
            environment_.openSettings();
    } else if (action == QLatin1String("extractsReviewSend")) {
        if (!pass || pass->id() != argument)
            return true;
        // This only obtains what the warning is to show; without a request no sheet opens. The
        // consent is given later, in send().
        const auto request =
            queue_.sendRequest(argument, SendRequest::TranscriptText{extractNamesText(pass->job.definitions())});
        if (request)
            sendWarning_.open(argument, *request);
    } else {
        return false;
    }
    return true;
}

// Called by the warning sheet on confirmation. The warning is silenced only after the queue has
// accepted the consent, so a refused one reports a problem and leaves the setting as it was.
void ExtractsPassNotice::send(const SendWarningSheet::Pending& pending, bool dontAskAgain)
{
    const bool ok = queue_.consent(pending.id);
    if (!ok) {
        if (onProblem_)
            onProblem_(localizedText("extracts.notSent"));
        return;
    }
    if (dontAskAgain)
        settings_.silenceWarning(pending.request);
}

} // namespace vesmar
