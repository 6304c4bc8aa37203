#include "pages/shared/FinalPassNotice.h"

#include "finalpass/FinalTranscriptQueue.h"
#include "pages/shared/NoticeItems.h"
#include "settings/AppSettings.h"
#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <algorithm>

namespace vesmar {

namespace {

using NoticeItems::button;
using NoticeItems::buttons;
using NoticeItems::notice;
using NoticeItems::progress;
using NoticeItems::text;

// A failure that a pass on this machine avoids.
bool isServerFailure(const FinalPassFailure& failure)
{
    using Kind = FinalPassFailure::Kind;
    switch (failure.kind) {
    case Kind::unreadableAudio:
    case Kind::model:
    case Kind::notWritable:
    case Kind::transcriptExists:
    case Kind::other:
        return false;
    default:
        return true;
    }
}

bool downloadRuns(const FinalTranscriptQueue& queue, FinalModel model)
{
    const auto found = queue.downloads().find(model);
    return found != queue.downloads().end() && std::holds_alternative<ModelDownload::Running>(found->second.value);
}

// Whether the pass with this recording path still waits for consent: its warning may stay.
bool waitsForConsent(const FinalTranscriptQueue& queue, const QString& id)
{
    const auto& passes = queue.passes();
    return std::any_of(passes.begin(), passes.end(), [&id](const FinalTranscriptQueue::Pass& pass) {
        return pass.id() == id && pass.state.is<FinalPassState::NeedsConsent>();
    });
}

} // namespace

QVariantList FinalPassNotice::downloadControl(const FinalTranscriptQueue& queue, FinalModel model, bool needed)
{
    const QVariantMap download = buttons({button(
        localizedFormat("final.download", {modelSizeText(finalModel::downloadBytes(model))}), "finalDownload", true,
        rawValue(model))});
    const auto found = queue.downloads().find(model);
    if (found == queue.downloads().end()) {
        if (needed || !queue.hasModel(model))
            return {download};
        return {};
    }
    const QVariantMap cancel =
        buttons({button(localizedText("final.cancelDownload"), "finalCancelDownload", true, rawValue(model))});
    return std::visit(
        [&](const auto& state) -> QVariantList {
            using State = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<State, ModelDownload::Running>) {
                return NoticeItems::downloading(state.fraction) + QVariantList{cancel};
            } else if constexpr (std::is_same_v<State, ModelDownload::Failed>) {
                return {text(localizedText("final.downloadFailed")), download};
            } else {
                return {text(localizedText("final.downloadRefused")), download};
            }
        },
        found->second.value);
}

FinalPassNotice::FinalPassNotice(FinalTranscriptQueue* queue, AppSettings& settings, QObject* parent)
    : QObject(parent)
    , queue_(queue)
    , settings_(settings)
    , sendWarning_(
          [this](const SendWarningSheet::Pending& pending, bool dontAskAgain) {
              // Silenced only when the pass took the consent.
              if (queue_ && queue_->consent(pending.id) && dontAskAgain)
                  settings_.silenceWarning(pending.request);
          },
          this)
{
    // Its texts are built here: they follow a switch of the run's language at once.
    connect(&InterfaceTexts::instance(), &InterfaceTexts::switched, this, &FinalPassNotice::refresh);
    if (queue_)
        for (const auto signal : {&FinalTranscriptQueue::passesChanged, &FinalTranscriptQueue::downloadsChanged,
                                  &FinalTranscriptQueue::modelsGenerationChanged,
                                  &FinalTranscriptQueue::engineBusyChanged})
            connect(queue_, signal, this, &FinalPassNotice::refresh);
    connect(&settings_, &AppSettings::modelChoicesChanged, this, &FinalPassNotice::refresh);
    connect(&settings_, &AppSettings::finalTranscriptModelChanged, this, &FinalPassNotice::refresh);
    connect(&settings_, &AppSettings::interfaceLanguageChanged, this, &FinalPassNotice::refresh);
}

void FinalPassNotice::show(std::optional<MeetingFiles> files, std::optional<FinalPassJob> startJob, bool showsDone)
{
    files_ = std::move(files);
    startJob_ = std::move(startJob);
    showsDone_ = showsDone;
    refresh();
}

void FinalPassNotice::refresh()
{
    // The warning belongs to the notice of a pass that waits for consent: it goes with it.
    if (const auto& pending = sendWarning_.pending())
        if (!queue_ || !files_ || files_->audio() != pending->id || !waitsForConsent(*queue_, pending->id))
            sendWarning_.close();
    const QVariantList notices = queue_ && files_ ? build() : QVariantList();
    if (notices != notices_) {
        notices_ = notices;
        Q_EMIT noticesChanged();
    }
}

QVariantList FinalPassNotice::build() const
{
    const FinalTranscriptQueue& queue = *queue_;
    const std::optional<FinalTranscriptQueue::Pass> pass = queue.pass(*files_);
    if (!pass) {
        if (!startJob_)
            return {};
        return {notice("text.badge.plus", "secondary",
                       {text(localizedText("final.startNote")),
                        buttons({button(localizedText("final.start"), "finalStart")})})};
    }
    const FinalPassJob& job = pass->job;
    const QString id = pass->id();
    const QVariantMap title = text(finalPassTitle(job), true);
    const QVariantMap cancel = buttons({button(localizedText("final.cancel"), "finalCancel", true, id)});
    QVariantList keptHere;
    if (job.keptOnThisMac() && settings_.finalChoice(job.language()).server)
        keptHere.append(text(localizedText("final.keptHere"), false, true));
    QVariantList notListed;
    if (pass->keepNotListed)
        notListed.append(text(localizedText("final.keepNotListed"), false, false, false, "orange"));

    const FinalPassState& state = pass->state;
    if (const auto* running = std::get_if<FinalPassState::Running>(&state.value)) {
        if (const auto* transcribing = std::get_if<FinalPassStage::Transcribing>(&running->stage.value)) {
            QString progressText = localizedFormat("final.percent", {percentText(transcribing->progress)});
            if (const auto left = queue.timeLeft(*pass))
                progressText += QStringLiteral(" · ") + finalTimeLeftText(*left);
            return {notice("waveform", "accent",
                           QVariantList{QVariantMap{{"kind", "header"}, {"title", title.value("text")}, {"detail", progressText}},
                                        progress(transcribing->progress)}
                               + notListed + QVariantList{cancel})};
        }
        if (std::holds_alternative<FinalPassStage::LoadingModel>(running->stage.value))
            return {notice("waveform", "accent",
                           QVariantList{title, progress(std::nullopt), text(localizedText("final.loading"), false, true)}
                               + notListed + QVariantList{cancel})};
        return {notice("network", "accent",
                       {title, progress(std::nullopt), text(localizedText("final.atServer"), false, true), cancel})};
    }
    if (state.is<FinalPassState::Waiting>())
        return {notice("clock", "secondary",
                       QVariantList{title, text(localizedText("final.waiting"), false, true)} + keptHere + notListed
                           + QVariantList{cancel})};
    if (state.is<FinalPassState::NeedsModel>()) {
        QVariantList items = QVariantList{title, text(localizedFormat("final.needsModel", {finalModel::displayName(job.model())}))}
            + keptHere + notListed + downloadControl(queue, job.model(), true);
        if (!downloadRuns(queue, job.model()))
            items.append(cancel);
        return {notice("arrow.down.circle", "orange", items)};
    }
    if (state.is<FinalPassState::NeedsConsent>()) {
        QVariantList items{title, text(localizedText("final.needsConsent"))};
        if (pass->asksAnyway)
            items.append(text(localizedText("final.listUnreadable"), false, true));
        items.append(buttons({button(localizedText("final.reviewSend"), "finalReviewSend", true, id),
                              button(localizedText("final.useThisMac"), "finalUseThisMac", true, id),
                              button(localizedText("final.cancel"), "finalCancel", true, id)}));
        return {notice("exclamationmark.shield", "orange", items)};
    }
    if (state.is<FinalPassState::Done>()) {
        if (!showsDone_)
            return {};
        return {notice("checkmark.circle", "green", {text(localizedText("final.done"))})};
    }
    if (state.is<FinalPassState::Cancelled>())
        return {notice("stop.circle", "secondary",
                       {title, text(localizedText("final.cancelled")),
                        buttons({button(localizedText("final.start"), "finalRestart", true, id)})})};

    const FinalPassFailure& failure = std::get<FinalPassState::Failed>(state.value).failure;
    QVariantList items{title,
                       text(pass->brokenTokenizer ? localizedText("final.failed.load") : finalFailureText(failure))};
    items += keptHere + notListed;
    if (failure.kind != FinalPassFailure::Kind::transcriptExists) {
        QVariantList row{button(localizedText("model.retry"), "finalRetry", true, id)};
        if (isServerFailure(failure))
            row.append(button(localizedText("final.useThisMac"), "finalUseThisMac", true, id));
        if (pass->brokenTokenizer && queue.canDownloadAgain(*pass))
            row.append(button(localizedFormat("final.redownload", {modelSizeText(finalModel::redownloadBytes(
                                                                       job.model(), *pass->brokenTokenizer))}),
                              "finalRedownload", true, id));
        items.append(buttons(row));
    }
    return {notice("exclamationmark.triangle", "orange", items)};
}

bool FinalPassNotice::handle(const QString& action, const QString& argument)
{
    if (!queue_)
        return false;
    FinalTranscriptQueue& queue = *queue_;
    AppSettings& settings = settings_;
    const auto choice = [&settings](TranscriptLanguage language) { return settings.finalChoice(language); };
    if (action == QLatin1String("finalStart")) {
        if (startJob_)
            queue.enqueue(*startJob_);
    } else if (action == QLatin1String("finalRestart") || action == QLatin1String("finalRetry"))
        queue.retry(argument, choice);
    else if (action == QLatin1String("finalCancel"))
        queue.cancel(argument);
    else if (action == QLatin1String("finalUseThisMac"))
        queue.moveToThisMac(argument);
    else if (action == QLatin1String("finalReviewSend")) {
        if (const auto request = queue.sendRequest(argument))
            sendWarning_.open(argument, *request);
    } else if (action == QLatin1String("finalRedownload"))
        queue.downloadAgain(argument);
    else
        return actOnDownload(queue, action, argument);
    return true;
}

bool FinalPassNotice::actOnDownload(FinalTranscriptQueue& queue, const QString& action, const QString& argument)
{
    const bool download = action == QLatin1String("finalDownload");
    if (!download && action != QLatin1String("finalCancelDownload"))
        return false;
    if (const auto model = finalModelFromRaw(argument))
        download ? queue.downloadModel(*model) : queue.cancelDownload(*model);
    return true;
}

} // namespace vesmar
