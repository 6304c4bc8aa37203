#include "pages/meeting/NameVoiceForm.h"

#include "base/Tasks.h"
#include "speakers/MeetingSpeakers.h"
#include "texts/Texts.h"

namespace vesmar {

NameVoiceForm::NameVoiceForm(SpeakersModel& speakers, MeetingFiles files, int voice, QDateTime analysis,
                             std::optional<CallSide> side, std::optional<QString> me, QString name, QObject* parent)
    : QObject(parent)
    , speakers_(&speakers)
    , files_(std::move(files))
    , voice_(voice)
    , analysis_(std::move(analysis))
    , side_(side)
    , me_(std::move(me))
    , name_(std::move(name))
{
    lastProblem_ = printProblem();
    // The model's presence and the meeting's files decide whether a print can be made.
    for (const auto signal : {&SpeakersModel::modelPresentChanged, &SpeakersModel::versionChanged})
        connect(&speakers, signal, this, &NameVoiceForm::followPrintProblem);
}

void NameVoiceForm::setName(const QString& name)
{
    if (name_ == name)
        return;
    name_ = name;
    Q_EMIT changed();
}

QString NameVoiceForm::placeholder() const
{
    if (side_ != CallSide::me)
        return localizedFormat(QStringLiteral("speakers.voice"), {plainNumber(voice_)});
    return me_ ? *me_ : localizedText("speakers.side.me");
}

void NameVoiceForm::setRemember(bool remember)
{
    if (remember_ == remember)
        return;
    remember_ = remember;
    Q_EMIT changed();
}

std::optional<SpeakersModel::Failure> NameVoiceForm::printProblem() const
{
    return speakers_ ? speakers_->voicePrintProblem(files_, side_) : SpeakersModel::Failure::modelMissing;
}

void NameVoiceForm::followPrintProblem()
{
    const auto problem = printProblem();
    if (problem == lastProblem_)
        return;
    lastProblem_ = problem;
    // A print that can no longer be made turns the switch off; its return leaves it as it is.
    if (problem)
        remember_ = false;
    Q_EMIT changed();
}

bool NameVoiceForm::rememberEnabled() const
{
    return !printProblem() && cleanedSpeakerName(name_).has_value();
}

QString NameVoiceForm::note() const
{
    const auto problem = printProblem();
    if (!problem)
        return localizedText("speakers.rememberNote");
    return localizedText(*problem == SpeakersModel::Failure::noRecording ? "speakers.rememberNoRecording"
                                                                          : "speakers.rememberNoModel");
}

QString NameVoiceForm::failureText() const
{
    if (!failure_)
        return {};
    return localizedText(std::holds_alternative<SpeakersModel::NamingFailure::NotWritable>(failure_->value)
                             ? "speakers.nameFailed"
                             : "speakers.rememberFailed");
}

void NameVoiceForm::save()
{
    if (saving_ || !speakers_)
        return;
    saving_ = true;
    Q_EMIT changed();
    // A switch left on while no print can be made is sent as off.
    const bool remember = remember_ && !printProblem();
    using Result = std::expected<void, SpeakersModel::NamingFailure>;
    // The model gets the text as typed; it cleans it itself.
    whenDone(speakers_->nameVoice(voice_, files_, name_, remember, analysis_), this, [this](const QFuture<Result>& future) {
        const Result result = future.isValid() && future.resultCount() > 0
                                  ? future.result()
                                  : Result(std::unexpected(SpeakersModel::NamingFailure::notWritable()));
        saving_ = false;
        if (!result)
            failure_ = result.error();
        Q_EMIT changed();
        if (result)
            Q_EMIT closed();
    });
}

} // namespace vesmar
