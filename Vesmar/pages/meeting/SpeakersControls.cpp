#include "pages/meeting/SpeakersControls.h"

#include "pages/shared/NoticeItems.h"
#include "speakers/SpeakersModel.h"
#include "texts/Formats.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"

namespace vesmar {

SpeakersControls::SpeakersControls(SpeakersModel* speakers, MeetingFiles files, QObject* parent)
    : QObject(parent)
    , speakers_(speakers)
    , files_(std::move(files))
{
    // Its texts are built as they are read: a switch of the run's language has them read again.
    connect(&InterfaceTexts::instance(), &InterfaceTexts::switched, this, &SpeakersControls::changed);
    if (!speakers)
        return;
    for (const auto signal : {&SpeakersModel::runningChanged, &SpeakersModel::modelPresentChanged,
                              &SpeakersModel::downloadChanged, &SpeakersModel::failuresChanged})
        connect(speakers, signal, this, &SpeakersControls::changed);
}

void SpeakersControls::setState(bool hasVoices, bool recordingRuns, bool passMayWrite)
{
    if (hasVoices == hasVoices_ && recordingRuns == recordingRuns_ && passMayWrite == passMayWrite_)
        return;
    hasVoices_ = hasVoices;
    recordingRuns_ = recordingRuns;
    passMayWrite_ = passMayWrite;
    Q_EMIT changed();
    Q_EMIT sheetChanged();
}

QString SpeakersControls::buttonText() const
{
    return localizedText(hasVoices_ ? "speakers.analyzeAgain" : "speakers.analyze");
}

bool SpeakersControls::buttonEnabled() const
{
    return speakers_ && !recordingRuns_ && !speakers_->analyzing() && !passMayWrite_;
}

QString SpeakersControls::buttonHelp() const
{
    if (!speakers_)
        return {};
    if (recordingRuns_)
        return localizedText("speakers.duringRecording");
    if (!speakers_->analyzing() || speakers_->isAnalyzing(files_))
        return {};
    return localizedText("speakers.otherRunning");
}

void SpeakersControls::setShowing(bool showing)
{
    if (showing && !buttonEnabled())
        return;
    if (showing == showing_)
        return;
    showing_ = showing;
    if (showing) {
        // Each opening starts afresh.
        people_.reset();
        callSide_ = callSide();
    }
    Q_EMIT sheetChanged();
}

bool SpeakersControls::callSide() const
{
    return speakers_ && speakers_->hasCallTrack(files_);
}

QString SpeakersControls::question() const
{
    return localizedText(callSide_ ? "speakers.peopleCall" : "speakers.people");
}

QString SpeakersControls::note() const
{
    return localizedText(callSide_ ? "speakers.peopleCallNote" : "speakers.peopleNote");
}

QVariantList SpeakersControls::peopleOptions() const
{
    QVariantList options{QVariantMap{{"text", localizedText("speakers.peopleUnknown")}, {"value", -1}, {"divider", false}},
                         QVariantMap{{"text", QString()}, {"value", -2}, {"divider", true}}};
    for (int count = callSide_ ? 1 : 2; count <= 10; ++count)
        options.append(QVariantMap{{"text", interfaceLocale().toString(count)}, {"value", count}, {"divider", false}});
    return options;
}

void SpeakersControls::setPeopleValue(int people)
{
    const std::optional<int> next = people >= 1 && people <= 10 ? std::optional(people) : std::nullopt;
    if (next == people_)
        return;
    people_ = next;
    Q_EMIT sheetChanged();
}

bool SpeakersControls::needsModel() const
{
    return speakers_ && !speakers_->modelPresent();
}

bool SpeakersControls::canStart() const
{
    return speakers_ && speakers_->modelPresent() && !speakers_->analyzing();
}

QVariantMap SpeakersControls::download() const
{
    if (!speakers_)
        return {{"state", QStringLiteral("none")}};
    const auto& download = speakers_->download();
    if (std::holds_alternative<SpeakersModel::Download::Running>(download.value))
        return {{"state", QStringLiteral("running")},
                {"fraction", speakers_->downloadFraction()},
                {"text", localizedFormat(QStringLiteral("final.downloading"), {percentText(speakers_->downloadFraction())})},
                {"button", localizedText("final.cancelDownload")}};
    if (speakers_->modelPresent())
        return {{"state", QStringLiteral("none")}};
    const auto* failed = std::get_if<SpeakersModel::Download::Failed>(&download.value);
    return {{"state", QStringLiteral("offer")},
            {"failure", failed ? speakersFailureText(failed->failure) : QString()},
            {"button", localizedFormat(QStringLiteral("models.downloadSize"), {modelSizeText(SpeakersModel::downloadSize)})}};
}

QVariantList SpeakersControls::notices() const
{
    if (!speakers_)
        return {};
    if (const auto& running = speakers_->running(); running && running->files.sameMeeting(files_))
        return {NoticeItems::notice(
            QStringLiteral("person.2.wave.2"), QStringLiteral("secondary"),
            {NoticeItems::progress(running->fraction),
             NoticeItems::text(localizedFormat(QStringLiteral("speakers.running"), {percentText(running->fraction)}),
                               false, false, true),
             NoticeItems::buttons({NoticeItems::button(localizedText("consent.cancel"), QStringLiteral("speakersCancel"))})})};
    if (const auto failure = speakers_->analysisFailure(files_))
        return {NoticeItems::notice(QStringLiteral("exclamationmark.triangle"), QStringLiteral("orange"),
                                    {NoticeItems::text(speakersFailureText(*failure))})};
    return {};
}

void SpeakersControls::start()
{
    if (!canStart())
        return;
    speakers_->analyze(files_, people_);
    setShowing(false);
}

void SpeakersControls::cancelAnalysis()
{
    if (speakers_)
        speakers_->cancel();
}

void SpeakersControls::downloadModel()
{
    if (speakers_)
        speakers_->downloadModel();
}

void SpeakersControls::cancelDownload()
{
    if (speakers_)
        speakers_->cancelDownload();
}

void SpeakersControls::act(const QString& action, const QString&)
{
    if (action == QLatin1String("speakersCancel"))
        cancelAnalysis();
}

} // namespace vesmar
